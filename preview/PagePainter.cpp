#include "preview/PagePainter.h"

#include "common/Twips.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace preview {

PageInks ApplicationInks() {
    const QPalette palette = QGuiApplication::palette();
    return {palette.color(QPalette::WindowText), palette.color(QPalette::ButtonText), QColor(255, 0, 0)};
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

void PaintFields(QPainter& painter, const PageFields& fields, const QTransform& twipsToDevice, const QFont& defaultFont,
                 const PageInks& inks) {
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
        switch (field.colour) {
            case common::TextColour::WindowText:
                painter.setPen(inks.windowText);
                break;
            case common::TextColour::ButtonText:
                painter.setPen(inks.buttonText);
                break;
            case common::TextColour::Selection:
                painter.setPen(inks.selection);
                break;
        }
        painter.drawText(box, static_cast<int>(field.align) | Qt::TextWordWrap, field.caption);
        painter.restore();
    }
    painter.restore();
}

}  // namespace preview
