#pragma once

// Window designs are given in twips (1/1440 inch); on screen they become pixels at the
// screen's logical DPI. This is the one place where that conversion happens for widgets.

#include <QRect>
#include <QSize>

class QWidget;

namespace common {

inline constexpr int kTwipsPerInch = 1440;

// Rounded to the nearest pixel; at 96 dpi one pixel is 15 twips.
constexpr int TwipsToPixels(int twips, int dpi)
{
    const long long scaled = static_cast<long long>(twips) * dpi;
    const long long half = kTwipsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kTwipsPerInch
                                        : -((-scaled + half) / kTwipsPerInch));
}
static_assert(TwipsToPixels(525, 96) == 35);
static_assert(TwipsToPixels(-120, 96) == -8);

// At the logical DPI of the screen the widget is on (the primary screen before it is shown).
QSize ScreenSize(const QWidget* widget, int widthTwips, int heightTwips);
QRect ScreenRect(const QWidget* widget, int leftTwips, int topTwips, int widthTwips,
                 int heightTwips);

}  // namespace common
