#pragma once

// The real program started in a folder of a test's own and driven through its windows on
// a private X server, as a user would: its windows found by title and kind, clicks, keys,
// a close through the window manager, a message box answered, its end waited for. Every
// wait is bounded; one whose effect does not show fails the test with the screen (and,
// where the program still runs, its stacks) in the log.

#include "tests/support/ProgramFolder.h"
#include "tests/support/XSession.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace testsupport {

class RunningProgram {
public:
    // The folder's program, started there.
    RunningProgram(const XSession& x, const ProgramFolder& folder, std::function<void()> childSetUp = {},
                   const QStringList& environment = {}, ProgramOutput output = ProgramOutput::Forwarded);
    // A program started otherwise (a script that execs it).
    RunningProgram(const XSession& x, std::unique_ptr<QProcess> process);
    // Killed where it still runs; after a failed check its stacks are logged first.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    QProcess& process() { return *mProcess; }
    pid_t pid() const { return mPid; }
    void signal(int number) const;
    // From now on no file of the program may grow beyond `bytes`; -1 lifts the limit.
    bool limitFileSize(qint64 bytes) const;

    enum Kind { Normal, Dialog, Either };
    // The program's visible windows; with `alsoHidden` also those it has made and not (or
    // not yet) shown.
    QStringList windows(bool alsoHidden = false) const;
    // A visible window of the program with this title and kind (a message box is a dialog
    // carrying the title of the window it speaks for), as the screen shows it now; empty
    // when there is none. With `alsoHidden` also one that is made but not shown: a box the
    // program has just put up, which the window manager has yet to show.
    QString windowNow(const QString& title, Kind kind = Normal, bool alsoHidden = false) const;
    // The same, waited for: empty after the timeout (the screen and the program's stacks
    // are then logged) or once the program has ended.
    QString waitForWindow(const QString& title, Kind kind = Normal, int timeoutMs = kScreenTimeoutMs) const;
    // Until the window is no longer shown; false, with the screen logged, after the timeout.
    bool waitUntilClosed(const QString& window, int timeoutMs = kScreenTimeoutMs) const;
    // Until the program waits for input (XSession::waitUntilIdle).
    bool waitUntilIdle() const;

    // A click at a point of the window's client area, the window given the focus first
    // (another of the program's windows may lie over the point). False, the test failed,
    // when the window does not take the focus or another window lies over the point
    // (XSession::click).
    bool click(const QString& window, QPoint at, int button = 1) const;
    bool pressKeys(const QString& window, const QStringList& keys) const { return mX.pressKeys(window, keys); }
    bool typeText(const QString& window, const QString& text) const { return mX.typeText(window, text); }
    // Asks the window manager to close the window, as with the title bar's cross, once it
    // has taken the window on (else the request would go unheard). Whatever the close does
    // is for the caller to wait for. False, the test failed, when no window manager lists
    // the window.
    bool requestClose(const QString& window) const;
    // Answers a message box as with its close button (every box of the program has OK
    // alone, which the close gives), the request sent again while the box stays: asked
    // by id, a box that has gone takes no harm from it. No key is sent, so none can be
    // left down for the next box. False, the test failed, when the box stays.
    bool answerBox(const QString& box) const;
    // Waits for the program to end by itself; its exit code, or -1 after the timeout (the
    // program is then killed, its stacks logged first) or when it crashed.
    int waitForEnd(int timeoutMs = kScreenTimeoutMs);

private:
    bool isKind(const QString& window, Kind kind) const;

    const XSession& mX;
    std::unique_ptr<QProcess> mProcess;
    pid_t mPid = 0;
};

// A point of a window designed in twips, at 96 dpi (15 twips to the pixel): the centre of
// a box, or of a picture button (525 twips square) by its top-left corner or its spec.
constexpr int Px(int twips) { return twips / 15; }
QPoint TwipsCentre(int left, int top, int width, int height);
QPoint ButtonCentre(int leftTwips, int topTwips);
template <typename ButtonSpec>
QPoint ButtonCentre(const ButtonSpec& spec) {
    return ButtonCentre(spec.leftTwips, spec.topTwips);
}

// How many pixels of a region are pure red, the colour of the preview's selected field's
// caption (anti-aliased edges blend into the background).
int RedPixels(const QImage& image, const QRect& region);
// A click at a point of the window, until `shown` holds: a click the busy machine lost is
// made again after a while, as a user who saw nothing happen would. Only for a click whose
// repeat changes nothing more. False, the test failed, when `what` never shows or a click
// would reach another window (XSession::click).
bool ClickUntilShown(const XSession& x, const QString& window, QPoint at, const std::function<bool()>& shown,
                     const QString& what);
// Selects the preview's field whose box (in the window's pixels) is given, with a click on
// it, and waits until its caption shows red (a second click on the selected field changes
// nothing). False, the test failed, when it never shows red.
bool SelectPreviewField(const XSession& x, const QString& preview, const QRect& box);

}  // namespace testsupport
