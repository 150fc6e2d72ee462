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

// At the given DPI, rounding the design rectangle's edges rather than its size, so that
// rectangles that meet in twips meet on the screen.
QRect ScreenRectByEdges(double dpi, double leftTwips, double topTwips, double widthTwips, double heightTwips);

}  // namespace common
