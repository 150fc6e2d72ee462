#include "preview/PagePainter.h"

#include "common/Twips.h"

#include <QPainter>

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

void PaintFields(QPainter& painter, const PageFields& fields, const QTransform& twipsToDevice,
                 const QFont& defaultFont) {
    painter.save();
    painter.setWorldTransform(twipsToDevice, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const common::PreviewField& field : fields) {
        if (!field.visible || field.caption.isEmpty())
            continue;
        const QRectF box(field.left, field.top, field.width, field.height);
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.setFont(FieldFont(field, defaultFont));
        painter.setPen(InkOf(field.colour));
        painter.drawText(box, static_cast<int>(field.align) | Qt::TextWordWrap, field.caption);
        painter.restore();
    }
    painter.restore();
}

}  // namespace preview
