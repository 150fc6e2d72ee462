#include "tests/support/XSession.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, KeyPress...) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace testsupport {

namespace {

// The private screen every test runs in.
constexpr QSize kScreenSize(1600, 1200);

// Polls `condition` every 100 ms until it holds or `timeoutMs` has passed; it is always
// asked at least once, and once more at the end.
bool Poll(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QThread::msleep(100);
    }
    return true;
}

// Whether the process's main thread sleeps in poll(), where Qt's event loop waits. Where
// the kernel does not name the wait (wchan "0" when its symbols are hidden), asleep at all.
bool AsleepInPoll(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !wchan.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold spaces and brackets, the state follows the last ')'.
    const QByteArray fields = stat.readAll();
    const qsizetype nameEnd = fields.lastIndexOf(')');
    const bool sleeping = nameEnd > 0 && fields.mid(nameEnd + 2, 1) == "S";
    const QByteArray where = wchan.readAll().trimmed();
    return sleeping && (where == "0" || (where.contains("poll") && !where.contains("epoll")));
}

QString TitlePattern(const QString& title) {
    return QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
}

// Where the pointer is, as the X server tells it.
struct PointerPlace {
    QPoint onRoot;
    QPoint inWindow;  // in the asked window's own coordinates
    // The windows under the pointer from the root's child (a window manager's frame) down
    // to the deepest, and whether the asked window is one of them.
    QList<unsigned long> path;
    bool over = false;
};

// nullopt where the server does not answer or the window does not exist. Xlib's default
// handler of a protocol error (a window that is gone) would end the test process: a
// handler of its own counts the errors while it asks.
std::optional<PointerPlace> PointerOver(const QString& display, unsigned long window) {
    static std::atomic<int> errors{0};
    Display* connection = XOpenDisplay(display.toLatin1().constData());
    if (!connection)
        return std::nullopt;
    errors = 0;
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++errors;
        return 0;
    });
    PointerPlace place;
    const Window root = DefaultRootWindow(connection);
    Window current = root;
    bool answered = true;
    for (int depth = 0; answered && depth < 32; ++depth) {
        Window rootReturn = 0;
        Window child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        answered = XQueryPointer(connection, current, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
        if (depth == 0)
            place.onRoot = QPoint(rootX, rootY);
        if (!answered || child == 0)
            break;
        place.path.append(child);
        current = child;
    }
    int x = 0, y = 0;
    Window child = 0;
    const bool translated = XTranslateCoordinates(connection, root, static_cast<Window>(window), place.onRoot.x(),
                                                  place.onRoot.y(), &x, &y, &child);
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    if (!answered || !translated || errors > 0)
        return std::nullopt;
    place.inWindow = QPoint(x, y);
    place.over = place.path.contains(window);
    return place;
}

}  // namespace

XSession::XSession() : mServer(std::make_unique<QProcess>()), mWindowManager(std::make_unique<QProcess>()) {
    mFailure = start();
    if (!mFailure.isEmpty())
        qWarning().noquote() << "the X session did not start:" << mFailure;
}

QString XSession::start() {
    // -noreset: the server would otherwise reset whenever its last client leaves (a
    // wmctrl that asked too early), and a window manager connecting meanwhile would lose
    // its connection and end, leaving a session that closes no window.
    // -displayfd 1: the server picks a free display and prints its number.
    mServer->setChildProcessModifier(EndsWithThisProcess());
    mServer->start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreenSize.width()).arg(kScreenSize.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!mServer->waitForStarted(10000))
        return QStringLiteral("Xvfb did not start: ") + mServer->errorString();
    QByteArray out;
    const bool numbered = Poll(
        [&] {
            mServer->waitForReadyRead(100);
            out += mServer->readAllStandardOutput();
            return out.contains('\n') || mServer->state() != QProcess::Running;
        },
        kScreenTimeoutMs);
    const QString number = QString::fromLatin1(out).trimmed();
    if (!numbered || number.isEmpty())
        return QStringLiteral("Xvfb gave no display number; its output: ") +
               QString::fromLocal8Bit(mServer->readAllStandardError());
    mDisplay = QLatin1Char(':') + number;

    mWindowManager->setProcessEnvironment(environment());
    mWindowManager->setProcessChannelMode(QProcess::MergedChannels);
    mWindowManager->setChildProcessModifier(EndsWithThisProcess());
    mWindowManager->start(QStringLiteral("openbox"), {});
    if (!mWindowManager->waitForStarted(10000))
        return QStringLiteral("openbox did not start: ") + mWindowManager->errorString();
    // The window manager owns the screen once the root window names it (wmctrl reads the
    // name through _NET_SUPPORTING_WM_CHECK) while openbox still runs.
    QString answer;
    const bool owned = Poll(
        [&] {
            if (mWindowManager->waitForFinished(0) || mWindowManager->state() != QProcess::Running)
                return true;
            int code = 1;
            answer = run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}, &code);
            return code == 0 && answer.contains(QLatin1String("Name: Openbox"));
        },
        kScreenTimeoutMs);
    if (!owned || mWindowManager->state() != QProcess::Running)
        return QStringLiteral("openbox did not take the screen %1; wmctrl -m said \"%2\"; %3")
            .arg(mDisplay, answer.trimmed(), windowManagerLog());
    return {};
}

XSession::~XSession() {
    for (QProcess* p : {mWindowManager.get(), mServer.get()}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}

QString XSession::windowManagerLog() const {
    mWindowManager->waitForFinished(0);  // takes note of an end not yet seen, without an event loop
    mWindowManagerOutput += mWindowManager->readAll();
    const QString output = QString::fromLocal8Bit(mWindowManagerOutput).trimmed();
    const QString state = mWindowManager->state() == QProcess::Running
                              ? QStringLiteral("openbox runs")
                              : QStringLiteral("openbox ended with exit code %1").arg(mWindowManager->exitCode());
    return state + QStringLiteral(", its output: ") + (output.isEmpty() ? QStringLiteral("(none)") : output);
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), mDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

QString XSession::run(const QString& program, const QStringList& arguments, int* exitCode) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, arguments);
    const int code = RunToEnd(p, 20000);
    if (exitCode)
        *exitCode = code;
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::unique_ptr<QProcess> XSession::start(const QString& program, const QStringList& arguments,
                                          const QString& workingFolder, std::function<void()> childSetUp,
                                          const QStringList& environment, ProgramOutput output) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment variables = this->environment();
    for (const QString& variable : environment)
        variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(variables);
    process->setWorkingDirectory(workingFolder);
    process->setProcessChannelMode(output == ProgramOutput::Forwarded ? QProcess::ForwardedChannels
                                                                      : QProcess::ForwardedOutputChannel);
    process->setChildProcessModifier([endsWithTest = EndsWithThisProcess(), childSetUp = std::move(childSetUp)] {
        endsWithTest();
        if (childSetUp)
            childSetUp();
    });
    process->start(program, arguments);
    if (!process->waitForStarted(kScreenTimeoutMs))
        FailTest(QStringLiteral("%1 did not start: %2").arg(program, process->errorString()));
    return process;
}

bool XSession::waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs) const {
    if (Poll(condition, timeoutMs))
        return true;
    qWarning().noquote() << QStringLiteral("waited %1 s in vain for %2;").arg(timeoutMs / 1000).arg(what)
                         << describeScreen();
    return false;
}

QString XSession::waitForWindow(const QString& title, int timeoutMs) const {
    QString id;
    waitUntil(
        [&] {
            const QStringList ids =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), TitlePattern(title)})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            id = ids.isEmpty() ? QString() : ids.last().trimmed();
            return !id.isEmpty();
        },
        QStringLiteral("a visible window titled \"%1\"").arg(title), timeoutMs);
    return id;
}

bool XSession::waitForNoWindow(const QString& title, int timeoutMs) const {
    return waitUntil(
        [&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), TitlePattern(title)})
                .trimmed()
                .isEmpty();
        },
        QStringLiteral("no visible window titled \"%1\"").arg(title), timeoutMs);
}

bool XSession::isManaged(const QString& windowId) const {
    bool isNumber = false;
    const QString listed = QStringLiteral("0x%1 ").arg(windowId.toULong(&isNumber), 8, 16, QLatin1Char('0'));
    return isNumber && run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).contains(listed);
}

bool XSession::waitForManaged(const QString& windowId) const {
    if (waitUntil([&] { return isManaged(windowId); },
                  QStringLiteral("the window manager to list the window %1").arg(windowId)))
        return true;
    FailTest(QStringLiteral("no window manager lists the window %1; %2").arg(windowId, windowManagerLog()));
    return false;
}

bool XSession::closeWindow(const QString& title) const {
    // wmctrl only knows the windows the window manager has taken on, and a window can be
    // mapped before the window manager has taken it on.
    const auto listed = [&] {
        const QStringList lines = run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).split(QLatin1Char('\n'));
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.endsWith(QLatin1Char(' ') + title); });
    };
    if (!waitUntil(listed, QStringLiteral("the window manager to list \"%1\"").arg(title))) {
        FailTest(QStringLiteral("closeWindow: no window manager lists a window titled \"%1\"; %2")
                     .arg(title, windowManagerLog()));
        return false;
    }
    // A close that arrives while the machine is busy can go unanswered; a user would click
    // the close box again. -F: the title as a whole, not a window whose title contains it.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        run(QStringLiteral("wmctrl"), {QStringLiteral("-F"), QStringLiteral("-c"), title});
        if (waitUntil([&] { return !listed(); },
                      QStringLiteral("\"%1\" to close after close request %2").arg(title).arg(attempt), 20000))
            return true;
    }
    FailTest(QStringLiteral("closeWindow: \"%1\" stayed open after three close requests; %2")
                 .arg(title, windowManagerLog()));
    return false;
}

std::optional<QPoint> XSession::pointTo(const QString& window, QPoint at) const {
    bool isNumber = false;
    const unsigned long id = window.toULong(&isNumber);
    std::optional<PointerPlace> place;
    // xdotool places the pointer by where the window is now; a window just shown may still
    // be moving into place (the window manager centres it), so the pointer is placed again
    // until it lands on the point.
    const bool landed =
        isNumber && Poll(
                        [&] {
                            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                                            window, QString::number(at.x()), QString::number(at.y())});
                            place = PointerOver(mDisplay, id);
                            return !place || place->inWindow == at;
                        },
                        10000);
    const QString where = QStringLiteral("the pointer at %1,%2 of the window %3").arg(at.x()).arg(at.y()).arg(window);
    if (!place) {
        FailTest(QStringLiteral("%1: the X server cannot tell where the pointer is (the window gone?); %2")
                     .arg(where, describeScreen()));
        return std::nullopt;
    }
    if (!landed) {
        FailTest(QStringLiteral("%1: it stays at %2,%3 of the window; %4")
                     .arg(where)
                     .arg(place->inWindow.x())
                     .arg(place->inWindow.y())
                     .arg(describeScreen()));
        return std::nullopt;
    }
    if (!place->over) {
        QStringList path;
        for (const unsigned long w : place->path)
            path << named(QString::number(w));
        FailTest(QStringLiteral("%1 is not over that window but over %2 (from the root down); %3")
                     .arg(where, path.join(QStringLiteral(" > ")), describeScreen()));
        return std::nullopt;
    }
    return place->onRoot;
}

bool XSession::movePointer(const QString& window, QPoint at) const { return pointTo(window, at).has_value(); }

bool XSession::clickAt(const QString& window, QPoint at, const QStringList& clicks) const {
    const std::optional<QPoint> onRoot = pointTo(window, at);
    if (!onRoot)
        return false;
    // Qt takes a press within 400 ms and 5 pixels of the press before for the second of a
    // double click, which is not a second click: a picture button gives no click for it,
    // a text box selects a word. Two clicks of a user at one place lie further apart.
    constexpr int kDoubleClickMs = 400;
    constexpr int kDoubleClickPixels = 5;
    if (mSinceClick.isValid() && (*onRoot - mClickedAt).manhattanLength() <= 2 * kDoubleClickPixels) {
        const qint64 left = kDoubleClickMs + 100 - mSinceClick.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
    int code = 0;
    run(QStringLiteral("xdotool"), clicks, &code);
    mSinceClick.start();
    mClickedAt = *onRoot;
    if (code != 0) {
        FailTest(QStringLiteral("xdotool %1 at %2,%3 of the window %4 failed (exit code %5); %6")
                     .arg(clicks.join(QLatin1Char(' ')))
                     .arg(at.x())
                     .arg(at.y())
                     .arg(window)
                     .arg(code)
                     .arg(describeScreen()));
        return false;
    }
    movePointerAway();
    return true;
}

bool XSession::click(const QString& window, QPoint at, int button) const {
    return clickAt(window, at, {QStringLiteral("click"), QString::number(button)});
}

bool XSession::doubleClick(const QString& window, QPoint at) const {
    return clickAt(window, at,
                   {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                    QStringLiteral("50"), QStringLiteral("1")});
}

void XSession::pressButton(int button) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QString::number(button)});
}

void XSession::releaseButton(int button) const {
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QString::number(button)});
}

void XSession::movePointerAway() const {
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(kScreenSize.width() - 1),
                                    QString::number(kScreenSize.height() - 1)});
}

QStringList XSession::stackingOrder() const {
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600004"
    const QString answer =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList ids;
    for (const QString& hex : answer.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const qulonglong id = hex.trimmed().toULongLong(&isNumber, 16);
        if (isNumber)
            ids << QString::number(id);
    }
    return ids;
}

QString XSession::focusedWindow() const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

QString XSession::named(const QString& window) const {
    const QString title = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).trimmed();
    return title.isEmpty() ? window : QStringLiteral("%1 \"%2\"").arg(window, title);
}

QString XSession::stackingDescription() const {
    QStringList windows;
    for (const QString& id : stackingOrder())
        windows << named(id);
    return QStringLiteral("stacking order, bottom to top: ") +
           (windows.isEmpty() ? QStringLiteral("(none)") : windows.join(QStringLiteral(", ")));
}

bool XSession::focus(const QString& window) const {
    const auto focused = [&] { return focusedWindow() == window; };
    return Poll(
               [&] {
                   if (focused())
                       return true;
                   int exists = 0;
                   run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, &exists);
                   if (exists != 0)
                       return true;  // the window is gone: asked no further, answered below
                   run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
                   return focused();
               },
               kScreenTimeoutMs) &&
           focused();
}

bool XSession::pressKeys(const QString& window, const QStringList& keys) const {
    const QString what = QStringLiteral("the keys %1 for the window %2").arg(keys.join(QLatin1Char(' ')), window);
    if (!focus(window)) {
        FailTest(QStringLiteral("%1: the window did not take the keyboard focus; %2").arg(what, describeScreen()));
        return false;
    }
    // Without --window xdotool sends both press and release through the test keyboard, to
    // the focus. With --window it chooses per event by where the focus is then: a window
    // that closes on the press gets its release as a sent event, which the server does
    // not count, so the key stays down and auto-repeats into the next window.
    run(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys);
    return noKeyLeftDown(what);
}

bool XSession::typeText(const QString& window, const QString& text) const {
    const QString what = QStringLiteral("typing \"%1\" into the window %2").arg(text, window);
    if (!focus(window)) {
        FailTest(QStringLiteral("%1: the window did not take the keyboard focus; %2").arg(what, describeScreen()));
        return false;
    }
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
    return noKeyLeftDown(what);
}

bool XSession::waitUntilIdle(const QProcess& program, int timeoutMs) const {
    int asleep = 0;
    return waitUntil(
        [&] {
            asleep = AsleepInPoll(program.processId()) ? asleep + 1 : 0;
            return asleep >= 3;
        },
        QStringLiteral("the program %1 to wait for input").arg(program.processId()), timeoutMs);
}

QString XSession::copiedText(const QString& window, const QString& expected, int timeoutMs) const {
    if (!pressKeys(window, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}))
        return {};
    QString text;
    Poll(
        [&] {
            text = run(QStringLiteral("xclip"),
                       {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                        QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
            return text == expected;
        },
        timeoutMs);
    return text;
}

bool XSession::offer(const QByteArray& text, const QString& selection) const {
    // xclip keeps serving the selection after the call has returned, until another
    // program takes it over.
    QProcess xclip;
    xclip.setProcessEnvironment(environment());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-i")});
    if (!xclip.waitForStarted(kScreenTimeoutMs))
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    if (RunToEnd(xclip, kScreenTimeoutMs) != 0)
        return false;
    return waitUntil(
        [&] {
            return run(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-o"),
                                                 QStringLiteral("-target"), QStringLiteral("UTF8_STRING")})
                       .toUtf8() == text;
        },
        QStringLiteral("the %1 selection to give \"%2\"").arg(selection, QString::fromUtf8(text.left(80))));
}

bool XSession::noKeyLeftDown(const QString& what) const {
    std::optional<QList<int>> down;
    // xdotool has sent every release before it ends; the server may take a moment.
    if (Poll(
            [&] {
                down = keysDown();
                return down && down->isEmpty();
            },
            5000))
        return true;
    FailTest(QStringLiteral("%1: %2; %3")
                 .arg(what,
                      down ? QStringLiteral("keys left down: ") + keyNames(*down)
                           : QStringLiteral("the server could not be asked which keys are down"),
                      describeScreen()));
    // Released, so that they do not repeat into the steps and tests after this one.
    for (const int code : down.value_or(QList<int>()))
        run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), keySymbol(code)});
    return false;
}

std::optional<QList<int>> XSession::keysDown() const {
    Display* display = XOpenDisplay(mDisplay.toLatin1().constData());
    if (!display)
        return std::nullopt;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XCloseDisplay(display);
    QList<int> down;
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            down.append(code);
    return down;
}

QString XSession::keySymbol(int code) const {
    Display* display = XOpenDisplay(mDisplay.toLatin1().constData());
    if (!display)
        return {};
    const char* name = XKeysymToString(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
    XCloseDisplay(display);
    return name ? QString::fromLatin1(name) : QString();
}

QString XSession::keyNames(const QList<int>& codes) const {
    QStringList names;
    for (const int code : codes) {
        const QString name = keySymbol(code);
        names << QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("?") : name).arg(code);
    }
    return names.join(QStringLiteral(", "));
}

void XSession::screenshot(const QString& windowId, const QString& pngPath) const {
    run(QStringLiteral("/usr/bin/import"), {QStringLiteral("-window"), windowId, pngPath});
}

QImage XSession::grab(const QString& windowId) const {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grab.png"));
    screenshot(windowId, path);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QSize XSession::windowSize(const QString& windowId) const {
    QSize size;
    const QStringList lines =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId})
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

QString XSession::describeScreen() const {
    static std::atomic<int> shots{0};
    const auto xdotool = [&](const QStringList& arguments) {
        return run(QStringLiteral("xdotool"), arguments).trimmed();
    };
    QStringList lines;
    int code = 1;
    const QString manager = run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}, &code);
    lines << (code == 0 ? QStringLiteral("window manager: ") + manager.section(QLatin1Char('\n'), 0, 0)
                        : QStringLiteral("no window manager answers wmctrl -m"));
    lines
        << QStringLiteral("windows it lists (id, desktop, pid, x, y, width, height, host, title):")
        << run(QStringLiteral("wmctrl"), {QStringLiteral("-l"), QStringLiteral("-p"), QStringLiteral("-G")}).trimmed();
    lines << stackingDescription();
    lines << QStringLiteral("visible titled windows:");
    const QString visible = xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
    for (const QString& id : visible.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << QStringLiteral("  ") + named(id);
    const QString focus = focusedWindow();
    lines << QStringLiteral("keyboard focus: ") + (focus.isEmpty() ? QStringLiteral("none") : named(focus));
    const std::optional<QList<int>> down = keysDown();
    lines << QStringLiteral("keys down: ") + (!down             ? QStringLiteral("(not known)")
                                              : down->isEmpty() ? QStringLiteral("none")
                                                                : keyNames(*down));
    const QString shot = QDir::temp().filePath(
        QStringLiteral("brivna-screen-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(++shots));
    screenshot(QStringLiteral("root"), shot);
    lines << QStringLiteral("screenshot: ") + (QFile::exists(shot) ? shot : QStringLiteral("(none taken)"));
    return lines.join(QLatin1Char('\n'));
}

std::function<void()> EndsWithThisProcess() {
    const pid_t parent = getpid();
    return [parent] {
        // Only async-signal-safe calls here: this runs between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
    };
}

int RunToEnd(QProcess& process, int timeoutMs) {
    // The start is given as long as a window: on a machine busy with its disk the exec of a
    // tool can wait seconds, and a tool given up on would leave its work (a click) undone.
    if (!process.waitForStarted(kScreenTimeoutMs)) {
        qWarning().noquote() << QStringLiteral("%1 %2 did not start: %3")
                                    .arg(process.program(), process.arguments().join(QLatin1Char(' ')),
                                         process.errorString());
        return -1;
    }
    if (!process.waitForFinished(timeoutMs)) {
        qWarning().noquote() << QStringLiteral("%1 %2 did not end within %3 s")
                                    .arg(process.program(), process.arguments().join(QLatin1Char(' ')))
                                    .arg(timeoutMs / 1000);
        LogStacks(process);
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void LogStacks(const QProcess& process) {
    if (process.state() != QProcess::Running || QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return;
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"),
              {QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(process.processId()),
               QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!gdb.waitForFinished(60000))
        gdb.kill();
    qWarning().noquote() << "stacks of the program still running:\n" << gdb.readAll();
}

void FailTest(const QString& message) {
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    else
        qWarning().noquote() << message;
}

}  // namespace testsupport
