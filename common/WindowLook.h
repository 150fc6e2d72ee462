#pragma once

// What every window of the program shares in its look and its place on the screen.

#include <QColor>
#include <QFont>

class QWidget;

namespace common {

// &H00FBE3C8&, the light blue behind every window's controls.
inline const QColor kWindowBackground(200, 227, 251);
// &H00404040&, the dark grey of the windows' captions and of the settings window's lines.
inline const QColor kTextGrey(64, 64, 64);

// The face of the windows' captions and boxes; points as in the designs (9.75, 11.25, 12).
QFont TimesBold(double points);

// The window's own area filled with kWindowBackground; controls without a background of
// their own show it.
void FillWithWindowBackground(QWidget& window);

// What is centred on the available area of the window's screen: the client area, placed
// by its own geometry, or the frame, placed by its top left corner (before the window is
// shown the frame is taken as the client area).
enum class Centring { ClientArea, Frame };
void CentreOnScreen(QWidget& window, Centring what);

}  // namespace common
