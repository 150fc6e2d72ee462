#pragma once

// The real program started in a folder of a test's own and driven through its windows
// on a private X server, as a user would; shared by the whole-program tests of a save
// cut short and of the session's end.

#include "common/HoverPictureSwap.h"
#include "tests/support/ProgramFolder.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace testsupport {

class XSession;

class RunningProgram {
public:
    RunningProgram(const XSession& x, const ProgramFolder& folder, std::function<void()> childSetUp,
                   const QStringList& environment);
    ~RunningProgram();  // killed where it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    QProcess& process() { return *mProcess; }
    pid_t pid() const { return mPid; }
    void signal(int number) const;

    enum Kind { Normal, Dialog, Either };
    // A visible window of the program with this title and kind (a message box is a dialog
    // carrying the title of the window it speaks for); empty after the timeout or once the
    // program has ended.
    QString waitForWindow(const QString& title, Kind kind = Normal, int timeoutMs = 30000) const;
    // A click at a point of the window's client area, the window raised first (another of
    // the program's windows may lie over it); the pointer then leaves, so no tool tip comes.
    void click(const QString& window, QPoint at) const;
    void type(const QString& window, const QString& text) const;
    // Through the window manager, as with the title bar's cross.
    void requestClose(const QString& window) const;
    // A message box closed as with its cross, as often as it takes; false when it stays.
    // (A key sent to a box that is already going would stay pressed for the next one.)
    bool closeBox(const QString& box) const;

private:
    QStringList visibleWindows() const;

    const XSession& mX;
    std::unique_ptr<QProcess> mProcess;
    pid_t mPid = 0;
};

// A point of a window designed in twips, at 96 dpi: the centre of a box, or of a picture button.
QPoint TwipsCentre(int left, int top, int width, int height);
QPoint ButtonCentre(const common::PictureButtonSpec& spec);

// A stored file's lines without their CR LF, and lines joined as a stored file holds them.
QList<QByteArray> StoredLines(const QByteArray& bytes);
QByteArray StoredFile(const QList<QByteArray>& lines);

}  // namespace testsupport
