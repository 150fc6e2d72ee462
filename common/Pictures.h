#pragma once

// The artwork of the picture buttons and the program's window icon, drawn as SVG and
// rendered on demand. Only common_widgets links this (it needs a GUI).

#include <QIcon>
#include <QPixmap>

namespace common {

// One id for each button picture; the pairs are a button's normal and hover look.
enum class PictureId {
    // main window: green on transparent, hover in white outline on a pale ground
    FormatAndPreviewNormal,  // three persons in a circular badge
    FormatAndPreviewHover,
    OpenDataNormal,  // a sheet with a plus sign
    OpenDataHover,
    PreviewNormal,  // a frame with corner marks
    PreviewHover,
    SettingsNormal,  // a pencil
    SettingsHover,
    HelpNormal,  // an identity card
    HelpHover,
    // preview window: green, hover in pale blue
    PrintNormal,  // a printer
    PrintHover,
    FormatNormal,  // a pencil
    FormatHover,
    // settings window
    InstallNormal,  // a green gear wheel
    InstallHover,   // a white gear wheel
};
inline constexpr int kPictureCount = 16;

// Every button picture is this many pixels square (one 525-twip button at 96 dpi).
inline constexpr int kPicturePixels = 35;

// A 35 x 35 pixmap of the picture, transparent where the drawing leaves it.
QPixmap Picture(PictureId id);

// The window icon that every window of the program carries.
QIcon ProgramIcon();

}  // namespace common
