#include "app/SessionEnd.h"

#include "app/Brivna.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace app {

namespace {

constexpr std::array kEndSignals{SIGTERM, SIGHUP, SIGINT};

// The signal handler only writes a byte into this pipe; the event loop reads it and
// saves, outside the handler.
int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

Brivna* gWindow = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

bool DisplayLost() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection());
}

// Qt's X11 platform ends the program from inside its event loop when the connection to
// the X server breaks, right after it has warned of it: the warning is the last moment
// at which the windows still hold their values. The program ends here, after the save,
// so that nothing of the toolkit runs on without its display.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
    if (type == QtDebugMsg || type == QtInfoMsg || !gWindow || !qApp || QThread::currentThread() != qApp->thread() ||
        !DisplayLost())
        return;
    Brivna* window = std::exchange(gWindow, nullptr);  // a warning during the save does not start it again
    const int status = window->EndSession();
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

SessionEnd::SessionEnd() {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        mNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, &SessionEnd::onSignal);
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : kEndSignals)
            ::sigaction(number, &action, nullptr);
    }
    // A checkpoint or the start of a log-out: the session may still go on (another
    // program may cancel the log-out), so the program saves and stays. The session
    // manager's order to end comes as the application's Quit event.
    connect(
        qGuiApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager&) {
            if (mWindow)
                mWindow->SaveStoredLayoutUnattended();
        },
        Qt::DirectConnection);
    qApp->installEventFilter(this);
    gPreviousHandler = qInstallMessageHandler(OnQtMessage);
}

void SessionEnd::saveFrom(Brivna& window) {
    mWindow = &window;
    gWindow = &window;
}

SessionEnd::~SessionEnd() {
    qInstallMessageHandler(gPreviousHandler);
    gWindow = nullptr;
    if (mNotifier) {
        // The program is ending, its save behind it: the rest of a burst of signals (a
        // terminal that closes sends SIGHUP after the session manager's SIGTERM) must not
        // turn the end into a kill.
        for (const int number : kEndSignals)
            std::signal(number, SIG_IGN);
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
}

// Left to Qt, the Quit event would close every window, running the settings and text
// format windows' own saves, which a program end does not run: it ends the program as a
// close of the main window does. Nothing in the program asks for Quit itself.
bool SessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != qApp || event->type() != QEvent::Quit)
        return false;
    end();
    return true;
}

void SessionEnd::onSignal() {
    char bytes[16];
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    end();
}

// Ends every event loop, a message box's of start-up as well: main then ends the program.
void SessionEnd::end() {
    if (!mEndStatus)
        mEndStatus = mWindow ? mWindow->EndSession() : 0;
    QCoreApplication::exit(*mEndStatus);
}

}  // namespace app
