#pragma once

// Window designs are given in twips (1/1440 inch); on screen they become pixels at the
// screen's logical DPI, through common::TwipsToPixels.

#include "common/Twips.h"

#include <QRect>
#include <QSize>

class QWidget;

namespace common {

// The primary screen's logical DPI (96 where there is no screen), for windows placed
// before they are shown.
double ScreenDpi();

// At the logical DPI of the screen the widget is on (the primary screen before it is shown).
QSize ScreenSize(const QWidget* widget, int widthTwips, int heightTwips);
QRect ScreenRect(const QWidget* widget, int leftTwips, int topTwips, int widthTwips, int heightTwips);

// A window's design on the screen it is placed on before it is shown: lengths and, edge by
// edge, rectangles in pixels at that screen's DPI.
struct DesignScale {
    double dpi = ScreenDpi();

    int px(double twips) const { return TwipsToPixels(twips, dpi); }
    // The design rectangle's edges rounded rather than its size, so that rectangles that
    // meet in twips meet on the screen.
    QRect rect(double leftTwips, double topTwips, double widthTwips, double heightTwips) const;
};

}  // namespace common
