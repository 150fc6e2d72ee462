#include "common/ScreenTwips.h"

#include <QWidget>

namespace common {

QSize ScreenSize(const QWidget* widget, int widthTwips, int heightTwips)
{
    return {TwipsToPixels(widthTwips, widget->logicalDpiX()),
            TwipsToPixels(heightTwips, widget->logicalDpiY())};
}

QRect ScreenRect(const QWidget* widget, int leftTwips, int topTwips, int widthTwips,
                 int heightTwips)
{
    return {QPoint(TwipsToPixels(leftTwips, widget->logicalDpiX()),
                   TwipsToPixels(topTwips, widget->logicalDpiY())),
            ScreenSize(widget, widthTwips, heightTwips)};
}

}  // namespace common
