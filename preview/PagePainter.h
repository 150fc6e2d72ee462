#pragma once

#include "common/FieldTable.h"
#include "common/PreviewField.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QTransform>

#include <array>

class QPainter;

namespace preview {

using PageFields = std::array<common::PreviewField, common::kFieldCount>;

// The ink a field is drawn in, on the screen as on paper, whatever the desktop's colours:
// black, and pure red for the selected field (which a print never shows).
QColor InkOf(common::TextColour colour);

// The font a field is drawn in, sized in twips (its pixel size is 20 per point) so
// that it scales with the page: the default font's properties unless the field set
// its own.
QFont FieldFont(const common::PreviewField& field, const QFont& defaultFont);

// Draws every visible field with a caption, each wrapped at word breaks inside its
// box and cut off at the box's edges. twipsToDevice maps page twips to the painter's
// device; it is combined with the painter's current transform. Draws no background.
void PaintFields(QPainter& painter, const PageFields& fields, const QTransform& twipsToDevice,
                 const QFont& defaultFont);

// Where the ink of one field lies in page twips, as PaintFields draws it on a device of
// the given resolution (dots per inch): its text wrapped and aligned in its box and cut
// off at the box's edges. Empty for a field that leaves nothing on the page: hidden,
// without a caption, or with blanks only.
QRectF FieldInk(const common::PreviewField& field, const QFont& defaultFont, int dpi);

}  // namespace preview
