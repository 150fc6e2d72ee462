#pragma once

// A private X server (Xvfb) with the openbox window manager for whole-program tests:
// the real binary runs in it and xdotool / wmctrl drive it as a user would.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ready() const { return !mDisplay.isEmpty(); }
    const QString& display() const { return mDisplay; }
    // The environment for a program under test: this display, the xcb platform.
    QProcessEnvironment environment() const;

    // Runs a tool (xdotool, wmctrl, import, ...) on this display; its standard output.
    QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) const;
    // The id of a visible window whose title matches `title` exactly, or empty after the timeout.
    QString waitForWindow(const QString& title, int timeoutMs = 15000) const;
    bool waitForNoWindow(const QString& title, int timeoutMs = 15000) const;
    // Closes a window as the user would: through the window manager.
    void closeWindow(const QString& title) const;
    void screenshot(const QString& windowId, const QString& pngPath) const;

private:
    std::unique_ptr<QProcess> mServer;
    std::unique_ptr<QProcess> mWindowManager;
    QString mDisplay;
};

// Starts `program` in `workingFolder` and waits for it to end; its exit code, or -1 on a
// timeout (the process is then killed).
int RunToEnd(QProcess& process, int timeoutMs);
// Writes the stacks of every thread of a running program to the test's log (through gdb,
// where it is installed), so that a program found stuck can be told apart from a slow one.
void LogStacks(const QProcess& process);

}  // namespace testsupport
