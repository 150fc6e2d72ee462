/*
 * Wraps one started program's QProcess together with the session it runs on. Windows are found
 * through xdotool and xprop, clicks, keys and closes go through XSession, and each wait runs
 * through XSession::waitUntil, which logs the screen on timeout. The destructor kills a program
 * that still runs and logs its stacks and unread standard error only when the current test has
 * failed. Free helpers turn twip positions into pixel points, count the red pixels of a grab, and
 * repeat a click until its effect shows.
 */
#include "tests/support/RunningProgram.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

RunningProgram::RunningProgram(const XSession& x, const ProgramFolder& folder, std::function<void()> childSetUp,
                               const QStringList& environment, ProgramOutput output)
    : RunningProgram(x, folder.start(x, std::move(childSetUp), environment, output)) {}

RunningProgram::RunningProgram(const XSession& x, std::unique_ptr<QProcess> process)
    : mX(x), mProcess(std::move(process)), mPid(static_cast<pid_t>(mProcess->processId())) {}

RunningProgram::~RunningProgram() {
    // Read first, so that a failure earlier in the test decides whether the stacks and standard
    // error are logged.
    const bool failed = QTest::currentTestFailed();
    if (mProcess->state() != QProcess::NotRunning) {
        // A row that failed left the program running: what it was doing tells slow from stuck.
        if (failed)
            LogStacks(*mProcess);
        ::kill(mPid, SIGKILL);
        mProcess->waitForFinished(10000);
    }
    // What it wrote to a kept standard error and the test did not read.
    const QByteArray errors = mProcess->readAllStandardError();
    if (failed && !errors.isEmpty())
        qWarning().noquote() << "the program's standard error:" << QString::fromLocal8Bit(errors);
}

void RunningProgram::signal(int number) const { ::kill(mPid, number); }

bool RunningProgram::limitFileSize(qint64 bytes) const {
    rlimit now{};
    if (prlimit(mPid, RLIMIT_FSIZE, nullptr, &now) != 0)
        return false;
    // A negative size restores the hard maximum, read just above, so only the soft limit changes;
    // 4096 lets each file grow to 4096 bytes.
    now.rlim_cur = bytes < 0 ? now.rlim_max : rlim_t(bytes);
    return prlimit(mPid, RLIMIT_FSIZE, &now, nullptr) == 0;
}

QStringList RunningProgram::windows(bool alsoHidden) const {
    QStringList arguments{"search", "--pid", QString::number(mPid)};
    // Inserted right after search, giving "search --onlyvisible --pid N".
    if (!alsoHidden)
        arguments.insert(1, QStringLiteral("--onlyvisible"));
    return mX.run(QStringLiteral("xdotool"), arguments).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool RunningProgram::isKind(const QString& window, Kind kind) const {
    const QString type = mX.run(QStringLiteral("xprop"), {"-id", window, "_NET_WM_WINDOW_TYPE"});
    const bool isDialog = type.contains("_NET_WM_WINDOW_TYPE_DIALOG");
    // Only windows typed NORMAL or DIALOG count, so a window with neither type matches no kind,
    // Either included.
    return (isDialog || type.contains("_NET_WM_WINDOW_TYPE_NORMAL")) &&
           (kind == Either || isDialog == (kind == Dialog));
}

QString RunningProgram::windowNow(const QString& title, Kind kind, bool alsoHidden) const {
    // When several windows share the title and kind, the first one in xdotool's order is returned.
    for (const QString& id : windows(alsoHidden))
        if (isKind(id, kind) && mX.run(QStringLiteral("xdotool"), {"getwindowname", id}).trimmed() == title)
            return id;
    return {};
}

QString RunningProgram::waitForWindow(const QString& title, Kind kind, int timeoutMs) const {
    // Indexed by Kind, which relies on Normal, Dialog and Either being 0, 1 and 2.
    static const char* const kKinds[] = {"window", "dialog", "window or dialog"};
    QString found;
    const bool shown = mX.waitUntil(
        [&] {
            found = windowNow(title, kind);
            // An ended program ends the wait early with found empty, which is logged below by its
            // exit code rather than as a timeout.
            return !found.isEmpty() || mProcess->state() != QProcess::Running;
        },
        QStringLiteral("a %1 titled \"%2\"").arg(QLatin1String(kKinds[kind]), title), timeoutMs);
    // Only a timeout logs the stacks; waitUntil has already logged the screen.
    if (!shown)
        LogStacks(*mProcess);
    else if (found.isEmpty())
        qWarning().noquote() << QStringLiteral("the program ended (exit code %1) before a window titled \"%2\" showed")
                                    .arg(mProcess->exitCode())
                                    .arg(title);
    return found;
}

bool RunningProgram::waitUntilClosed(const QString& window, int timeoutMs) const {
    return mX.waitUntil([&] { return !windows().contains(window); },
                        QStringLiteral("the window %1 to close").arg(window), timeoutMs);
}

bool RunningProgram::waitUntilIdle() const { return mX.waitUntilIdle(*mProcess); }

bool RunningProgram::click(const QString& window, QPoint at, int button) const {
    // focus reports a window that has gone as not focused, so a gone window also fails the test
    // here.
    if (!mX.focus(window)) {
        FailTest(
            QStringLiteral("a click on the window %1: it did not take the focus; %2").arg(window, mX.describeScreen()));
        return false;
    }
    return mX.click(window, at, button);
}

bool RunningProgram::requestClose(const QString& window) const {
    // waitForManaged has already failed the test, with the window manager's log, when it returns
    // false.
    if (!mX.waitForManaged(window))
        return false;
    mX.run(QStringLiteral("wmctrl"), {"-i", "-c", window});
    return true;
}

bool RunningProgram::answerBox(const QString& box) const {
    QElapsedTimer sinceRequest;
    if (mX.waitUntil(
            [&] {
                if (!windows().contains(box))
                    return true;
                // The window manager must have taken the box on, or the request goes unheard.
                if ((!sinceRequest.isValid() || sinceRequest.elapsed() > 5000) && mX.isManaged(box)) {
                    mX.run(QStringLiteral("wmctrl"), {"-i", "-c", box});
                    sinceRequest.start();
                }
                return false;
            },
            QStringLiteral("the message box %1 to close").arg(box)))
        return true;
    LogStacks(*mProcess);
    FailTest(QStringLiteral("the message box %1 stayed open").arg(box));
    return false;
}

int RunningProgram::waitForEnd(int timeoutMs) {
    // A program that has already ended skips the wait and goes straight to its exit status.
    if (mProcess->state() != QProcess::NotRunning && !mProcess->waitForFinished(timeoutMs)) {
        qWarning().noquote() << QStringLiteral("the program did not end within %1 s;").arg(timeoutMs / 1000)
                             << mX.describeScreen();
        LogStacks(*mProcess);
        mProcess->kill();
        mProcess->waitForFinished(10000);
        return -1;
    }
    if (mProcess->exitStatus() != QProcess::NormalExit) {
        qWarning("the program ended by signal %d", mProcess->exitCode());
        return -1;
    }
    return mProcess->exitCode();
}

// Half the width and height are added in twips before the division by 15: left 300 and width 525
// give 300 + 262 = 562, which is 37 pixels.
QPoint TwipsCentre(int left, int top, int width, int height) { return {Px(left + width / 2), Px(top + height / 2)}; }

// A 525-twip button is 35 pixels square; one whose corner is at 0,0 has its centre at 17,17.
QPoint ButtonCentre(int leftTwips, int topTwips) { return TwipsCentre(leftTwips, topTwips, 525, 525); }

int RedPixels(const QImage& image, const QRect& region) {
    int red = 0;
    // Clipped to the image, so only the part of the region inside the image is counted, which is
    // zero for a null image.
    const QRect r = region & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The comparison adds 0 or 1 for each pixel with red at least 220 and both green and
            // blue at most 40.
            red += qRed(p) >= 220 && qGreen(p) <= 40 && qBlue(p) <= 40;
        }
    return red;
}

bool ClickUntilShown(const XSession& x, const QString& window, QPoint at, const std::function<bool()>& shown,
                     const QString& what) {
    QElapsedTimer sinceClick;
    // A failed click ends the wait at once through !clicked, and the check below tells that case
    // apart from a timeout.
    bool clicked = true;
    if (x.waitUntil(
            [&] {
                // The first poll always clicks; later polls click again only after 10 s without
                // the effect.
                if (!sinceClick.isValid() || sinceClick.elapsed() > 10000) {
                    clicked = x.click(window, at);
                    sinceClick.start();
                }
                return !clicked || shown();
            },
            what) &&
        clicked)
        return true;
    if (!clicked)
        return false;  // the click's own failure is in the log
    FailTest(
        QStringLiteral("a click at %1,%2 of the window %3: %4 never showed").arg(at.x()).arg(at.y()).arg(window, what));
    return false;
}

bool SelectPreviewField(const XSession& x, const QString& preview, const QRect& box) {
    // Each poll grabs the preview window afresh and counts the red pixels within the box.
    return ClickUntilShown(
        x, preview, box.center(), [&] { return RedPixels(x.grab(preview), box) > 0; },
        QStringLiteral("the field at %1,%2 shown as selected").arg(box.x()).arg(box.y()));
}

}  // namespace testsupport
