#pragma once

// The windows of one program under test in an XSession, as xdotool and xprop see them:
// its ordinary windows and its dialogs. A message box carries the title of the window it
// speaks for, so the two are told apart by their window type.

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testsupport {

class XSession;

// The visible windows of the process.
QStringList WindowsOf(const XSession& x, const QProcess& process);
// The id of a visible window of the process titled `title` exactly, a dialog or an
// ordinary window as asked; empty after the timeout or once the process has ended.
QString WaitForWindowOf(const XSession& x, const QProcess& process, const QString& title, bool dialog,
                        int timeoutMs = 15000);
// Answers a message box as a user would, by its close button, again while the box stays
// (a busy machine may lose the first). True when the box has gone.
bool AnswerBox(const XSession& x, const QProcess& process, const QString& box);
// The window's size on the screen, in pixels, without the window manager's frame.
QSize WindowSize(const XSession& x, const QString& id);

}  // namespace testsupport
