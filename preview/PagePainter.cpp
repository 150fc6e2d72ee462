#include "preview/PagePainter.h"

#include "common/Twips.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace preview {

QColor InkOf(common::TextColour colour) {
    switch (colour) {
        case common::TextColour::Selection:
            return QColor(255, 0, 0);
        case common::TextColour::WindowText:
        case common::TextColour::ButtonText:
            break;
    }
    // The window's page is the paper's picture on its light background: the two system
    // colours a field is named in would be light text under a dark colour scheme, and
    // white on white on paper.
    return QColor(0, 0, 0);
}

QFont FieldFont(const common::PreviewField& field, const QFont& defaultFont) {
    QFont font = defaultFont;
    if (field.fontName)
        font.setFamily(*field.fontName);
    font.setBold(field.bold);
    font.setItalic(field.italic);
    double points = 0;
    if (field.pointSize && *field.pointSize > 0)
        points = *field.pointSize;
    else if (defaultFont.pointSizeF() > 0)
        points = defaultFont.pointSizeF();
    else
        points = defaultFont.pixelSize() * 72.0 / 96.0;  // a pixel-sized default: assume 96 dpi
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * common::kTwipsPerPoint))));
    return font;
}

namespace {

bool Draws(const common::PreviewField& field) { return field.visible && !field.caption.isEmpty(); }

// One field, on a painter already in page twips.
void PaintField(QPainter& painter, const common::PreviewField& field, const QFont& defaultFont) {
    const QRectF box(field.left, field.top, field.width, field.height);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(FieldFont(field, defaultFont));
    painter.setPen(InkOf(field.colour));
    painter.drawText(box, static_cast<int>(field.align) | Qt::TextWordWrap, field.caption);
    painter.restore();
}

}  // namespace

void PaintFields(QPainter& painter, const PageFields& fields, const QTransform& twipsToDevice,
                 const QFont& defaultFont) {
    painter.save();
    painter.setWorldTransform(twipsToDevice, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const common::PreviewField& field : fields)
        if (Draws(field))
            PaintField(painter, field, defaultFont);
    painter.restore();
}

QRectF FieldInk(const common::PreviewField& field, const QFont& defaultFont, int dpi) {
    if (!Draws(field) || field.width <= 0 || field.height <= 0)
        return {};
    // The field is drawn alone on an image of its box at the device's resolution, so
    // that what is measured is what the page gets: the same font, wrapping and cut.
    const double scale = dpi / common::kTwipsPerInch;
    const QRect pixels =
        QRectF(field.left * scale, field.top * scale, field.width * scale, field.height * scale).toAlignedRect();
    QImage image(pixels.size(), QImage::Format_Alpha8);
    if (image.isNull())
        return {};
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(-pixels.topLeft());
        painter.setWorldTransform(common::TwipsToDevice(dpi), true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        PaintField(painter, field, defaultFont);
    }
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0)
        return {};
    return QRectF(QPointF((pixels.left() + left) / scale, (pixels.top() + top) / scale),
                  QPointF((pixels.left() + right + 1) / scale, (pixels.top() + bottom + 1) / scale));
}

}  // namespace preview
