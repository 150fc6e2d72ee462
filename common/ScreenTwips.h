#pragma once

// Window designs are given in twips (1/1440 inch); on screen they become pixels at the
// screen's logical DPI, through common::TwipsToPixels.

#include "common/Twips.h"

#include <QRect>
#include <QSize>

class QWidget;

namespace common {

// At the logical DPI of the screen the widget is on (the primary screen before it is shown).
QSize ScreenSize(const QWidget* widget, int widthTwips, int heightTwips);
QRect ScreenRect(const QWidget* widget, int leftTwips, int topTwips, int widthTwips,
                 int heightTwips);

}  // namespace common
