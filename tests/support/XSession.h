#pragma once

// A private X server (Xvfb) with the openbox window manager for whole-program tests:
// the real binary runs in it and xdotool / wmctrl drive it as a user would. The server and
// the window manager end with the test process however it ends: a failed check, a
// watchdog's abort, a kill by ctest.

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

// How long a test waits for what the program shows, in ms: generous, since a loaded
// machine takes seconds for a window; only a failing test waits this long.
inline constexpr int kScreenTimeoutMs = 60000;

// What becomes of a started program's output: passed on to the test's own output, so
// that it stands in the test's log, or its standard error kept for the test to read.
enum class ProgramOutput { Forwarded, ErrorsKept };

class XSession {
public:
    // Starts the server and the window manager and waits until the window manager owns
    // the screen; when it does not, the reason and the window manager's output go to the
    // test's log (and to failure()), and ready() is false.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ready() const { return mFailure.isEmpty(); }
    const QString& failure() const { return mFailure; }
    const QString& display() const { return mDisplay; }
    // The environment for a program under test: this display, the xcb platform.
    QProcessEnvironment environment() const;

    // Runs a tool (xdotool, wmctrl, import, ...) on this display; its standard output.
    QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) const;
    // Starts a program under test on this display in `workingFolder`; it gets SIGTERM when
    // the test process ends. `childSetUp` runs in the child between fork and exec (limits,
    // signal dispositions, another user); `environment` adds or replaces variables
    // ("TMPDIR=/elsewhere").
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments, const QString& workingFolder,
                                    std::function<void()> childSetUp = {}, const QStringList& environment = {},
                                    ProgramOutput output = ProgramOutput::Forwarded) const;
    // The id of a visible window whose title matches `title` exactly, or empty after the
    // timeout (the screen is then logged).
    QString waitForWindow(const QString& title, int timeoutMs = kScreenTimeoutMs) const;
    bool waitForNoWindow(const QString& title, int timeoutMs = kScreenTimeoutMs) const;
    // Waits until the window manager lists the window (an id as xdotool gives it): a
    // window can be mapped before the window manager has taken it on, and a close request
    // for it would then go unheard. The test fails (with the screen in its log) and false
    // is returned after the timeout.
    bool waitForManaged(const QString& windowId) const;
    // Whether the window manager lists the window now.
    bool isManaged(const QString& windowId) const;
    // Closes a window as the user would: through the window manager, sent again while the
    // window stays. The test fails (with the screen in its log) and false is returned when
    // no window manager lists the window or it never closes.
    bool closeWindow(const QString& title) const;
    // Moves the pointer to a point of the window's client area and makes sure that it is
    // over that window there: where another window lies over the point, the test fails at
    // once with the stacking order and the screen in its log, and false is returned. A window
    // still moving into place is waited for a while.
    bool movePointer(const QString& window, QPoint at) const;
    // A click of a mouse button (1 the left, 2 the middle, 3 the right) at a point of the
    // window's client area, made only once movePointer has found the pointer over it (false,
    // the test failed and nothing clicked, otherwise). A click at the place of the one before
    // waits until the two cannot make a double click, as two clicks of a user would not.
    // The pointer then leaves the windows, so that no tool tip comes up over the point of
    // the next click.
    bool click(const QString& window, QPoint at, int button = 1) const;
    // Two clicks of the left button at a point, as quick as a user's double click; checked
    // as a click is.
    bool doubleClick(const QString& window, QPoint at) const;
    // Presses or releases a mouse button where the pointer is, through the server's test
    // pointer.
    void pressButton(int button) const;
    void releaseButton(int button) const;
    // Moves the pointer into the screen's bottom right corner, where no window of a test
    // comes up.
    void movePointerAway() const;
    // The windows the window manager has taken on, bottom to top (ids as xdotool gives them).
    QStringList stackingOrder() const;
    // The window that holds the keyboard focus; empty for none.
    QString focusedWindow() const;
    // Gives `window` the keyboard focus through the window manager, then presses and
    // releases `keys` (xdotool key names) through the server's test keyboard, which
    // delivers them to the focus. The test fails and false is returned when the window
    // does not take the focus or a key is still down afterwards.
    bool pressKeys(const QString& window, const QStringList& keys) const;
    // Types `text` into `window` the same way, once it holds the focus.
    bool typeText(const QString& window, const QString& text) const;
    // True once `window` holds the keyboard focus, activating it through the window manager.
    bool focus(const QString& window) const;
    // Waits until the program waits for input in its event loop: its main thread found
    // asleep in poll() in three samples a tenth of a second apart. From then on it takes
    // input in order, while a program at work may drop it (a grade table loading behind a
    // progress box takes no input). False, with the screen logged, after the timeout.
    bool waitUntilIdle(const QProcess& program, int timeoutMs = kScreenTimeoutMs) const;
    // The text of the window's focused field, selected and copied with the keys as a user
    // would copy it, then read from the clipboard. The clipboard's owner answers once it
    // has taken the keys, so it is asked until it gives `expected` or the wait ends; the
    // last answer is returned.
    QString copiedText(const QString& window, const QString& expected, int timeoutMs = 15000) const;
    // Puts `text` on a selection ("clipboard", or "primary", which a middle click pastes)
    // as copying it in another program would; true once the selection gives it.
    bool offer(const QByteArray& text, const QString& selection = QStringLiteral("clipboard")) const;
    // The key codes the server holds down; nullopt when it cannot be asked.
    std::optional<QList<int>> keysDown() const;
    void screenshot(const QString& windowId, const QString& pngPath) const;
    // The window's client area as it shows now (null when it cannot be taken).
    QImage grab(const QString& windowId) const;
    // The window's size on the screen, in pixels, without the window manager's frame.
    QSize windowSize(const QString& windowId) const;
    // What the screen shows, for a failure's log: the window manager's name, the windows
    // it lists, every visible window's title, the focus, the keys held down and the path
    // of a screenshot of the whole screen. Runs only tools, so any thread may ask.
    QString describeScreen() const;
    // Polls `condition` until it holds or the timeout passes; on a timeout logs `what`
    // with the screen. `condition` may act again each round (a user's second click).
    bool waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs = kScreenTimeoutMs) const;

private:
    QString start();
    QString windowManagerLog() const;
    // movePointer's work: the pointer's place on the root window, or nullopt (the test failed).
    std::optional<QPoint> pointTo(const QString& window, QPoint at) const;
    // Clicks with xdotool's `clicks` once the pointer is over the point.
    bool clickAt(const QString& window, QPoint at, const QStringList& clicks) const;
    QString named(const QString& window) const;  // its id and title, for a log
    QString stackingDescription() const;
    bool noKeyLeftDown(const QString& what) const;
    QString keySymbol(int code) const;  // "Return"; empty when unknown
    QString keyNames(const QList<int>& codes) const;

    std::unique_ptr<QProcess> mServer;
    std::unique_ptr<QProcess> mWindowManager;
    mutable QByteArray mWindowManagerOutput;  // all it wrote so far
    QString mDisplay;
    QString mFailure;
    mutable QElapsedTimer mSinceClick;  // invalid before the first click
    mutable QPoint mClickedAt;          // on the root window
};

// For QProcess::setChildProcessModifier: the child gets SIGTERM when the test process
// ends, however it ends, and does not start at all when the test has ended already.
// Call it where the child is started (the signal follows the thread that started it).
std::function<void()> EndsWithThisProcess();

// Waits for a started process to end; its exit code, or -1 when it does not start within
// kScreenTimeoutMs or end within `timeoutMs` (it is then killed, its stacks logged first),
// each said in the log.
int RunToEnd(QProcess& process, int timeoutMs);
// Writes the stacks of every thread of a running program to the test's log (through gdb,
// where it is installed), so that a program found stuck can be told apart from a slow one.
void LogStacks(const QProcess& process);
// Fails the running test with `message` (outside a test, logs it).
void FailTest(const QString& message);

}  // namespace testsupport
