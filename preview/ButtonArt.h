#pragma once

#include <QPixmap>

namespace preview {

enum class ButtonArt { PrinterNormal, PrinterHover, PencilNormal, PencilHover };

// The preview buttons' pictures, 35 x 35 pixels: green when resting, pale blue under
// the pointer.
QPixmap ButtonPicture(ButtonArt art);

}  // namespace preview
