/*
 * Turns twip designs into pixels at the logical DPI of the primary screen, or of a widget's screen
 * with a separate DPI for each axis.
 */
#include "common/ScreenTwips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace common {

double ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

QSize ScreenSize(const QWidget* widget, int widthTwips, int heightTwips) {
    return {TwipsToPixels(widthTwips, widget->logicalDpiX()), TwipsToPixels(heightTwips, widget->logicalDpiY())};
}

QRect ScreenRect(const QWidget* widget, int leftTwips, int topTwips, int widthTwips, int heightTwips) {
    return {QPoint(TwipsToPixels(leftTwips, widget->logicalDpiX()), TwipsToPixels(topTwips, widget->logicalDpiY())),
            ScreenSize(widget, widthTwips, heightTwips)};
}

// Both corners are rounded from twip positions and the bottom-right is made inclusive: at 96 dpi,
// left 0 and width 525 twips give edges 0 and 34, a 35-pixel width.
QRect DesignScale::rect(double leftTwips, double topTwips, double widthTwips, double heightTwips) const {
    return {QPoint(TwipsToPixels(leftTwips, dpi), TwipsToPixels(topTwips, dpi)),
            QPoint(TwipsToPixels(leftTwips + widthTwips, dpi) - 1, TwipsToPixels(topTwips + heightTwips, dpi) - 1)};
}

}  // namespace common
