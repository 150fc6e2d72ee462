#pragma once

// A refusal of what the user put into a control is told where it happened, in a tool tip
// as Qt programs tell a refused input: a message box on each refused key would stop the
// typing.

#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

namespace common {

// Shows `why` by `where` (the control's own coordinates) once the event that was refused
// is done and no mouse button is held: Qt takes a tool tip down at the release of a
// button and when the focus comes back from a context menu. A control that is not on the
// screen then (a box of a hidden window, given a value by code) shows nothing, nor does
// one under a message box of another window.
void ShowRefusalTip(QWidget& control, const QRect& where, const QString& why);

// The box takes only text that the stored files can hold: what arrives is mended
// (MendArrivingText), and a text with a character KZ-1048 lacks is refused, the box
// keeping its text, with a tip at the box that names the character.
void AcceptOnlyStorableText(QLineEdit& box);

}  // namespace common
