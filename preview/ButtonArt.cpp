/*
 * Paints each button picture on a transparent 35-pixel square with antialiasing. The enum value
 * picks a printer or a pencil, and green or pale blue. Each shape is drawn in the chosen ink with
 * a 2-pixel pen, and white fills pick out its inner parts.
 */
#include "ButtonArt.h"

#include <QPainter>
#include <QPainterPath>

namespace preview {

namespace {
constexpr int kSize = 35;

void DrawPrinter(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 4, 15, 9));              // paper in
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(4, 13, 27, 12), 2, 2); // body
    p.setBrush(Qt::white);
    // This is drawn after the body so its white fill covers the lower part of the body.
    p.drawRect(QRectF(10, 21, 15, 10));             // paper out
}

void DrawPencil(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 2));
    p.setBrush(ink);
    QPainterPath body;
    body.moveTo(24, 5);
    body.lineTo(30, 11);
    body.lineTo(12, 29);
    body.lineTo(6, 23);
    body.closeSubpath();
    p.drawPath(body);
    QPainterPath tip;
    tip.moveTo(6, 23);
    tip.lineTo(12, 29);
    tip.lineTo(4, 31);
    tip.closeSubpath();
    // The tip is filled white inside the ink outline, over the body's corner it shares.
    p.setBrush(Qt::white);
    p.drawPath(tip);
}
}  // namespace

QPixmap ButtonPicture(ButtonArt art)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 150, 70);
    const QColor paleBlue(150, 200, 240);
    switch (art) {
    case ButtonArt::PrinterNormal: DrawPrinter(p, green); break;
    case ButtonArt::PrinterHover: DrawPrinter(p, paleBlue); break;
    case ButtonArt::PencilNormal: DrawPencil(p, green); break;
    case ButtonArt::PencilHover: DrawPencil(p, paleBlue); break;
    }
    return pixmap;
}

}  // namespace preview
