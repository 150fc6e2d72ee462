#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace common {

// The text colour of a field as the window names it; the painter turns it into ink
// (black for the two system colours whatever the desktop's scheme, red for the selection).
enum class TextColour {
    WindowText,  // the design colour, until the first selection or print
    ButtonText,  // every field a selection does not pick, and all fields on a print
    Selection,   // the selected field: pure red
};

// One positioned text field of the certificate page, as plain data: what the preview
// draws on the screen and the print draws on paper.
struct PreviewField {
    QString caption;
    double left = 0;  // twips from the page's left edge
    double top = 0;   // twips from the page's top edge
    int width = 0;    // twips
    int height = 0;   // twips
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    // Unset font properties fall back to the toolkit's default font.
    std::optional<QString> fontName;
    bool bold = false;
    bool italic = false;
    std::optional<double> pointSize;
    TextColour colour = TextColour::WindowText;
    bool visible = true;
};

}  // namespace common
