/*
 * Starts the program through a ProgramFolder and drives its windows as a user would, by running
 * xdotool, xprop and wmctrl through mX.run on the XSession. The pid taken at start is what window
 * searches and signals use, and the destructor sends SIGKILL where the process still runs. The
 * free helpers turn twips into pixels and convert a stored file between CR LF bytes and its lines.
 */
#include "tests/RunningProgram.h"

#include "tests/support/XSession.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace testsupport {

RunningProgram::RunningProgram(const XSession& x, const ProgramFolder& folder, std::function<void()> childSetUp,
                               const QStringList& environment)
    : mX(x), mProcess(folder.start(x, std::move(childSetUp), environment)) {
    // Read once right after start; visibleWindows and signal keep using this value even after the
    // process has ended.
    mPid = static_cast<pid_t>(mProcess->processId());
}

RunningProgram::~RunningProgram() {
    if (mProcess->state() != QProcess::NotRunning) {
        ::kill(mPid, SIGKILL);
        // Waits up to 10 seconds for the killed child to finish before mProcess is destroyed.
        mProcess->waitForFinished(10000);
    }
}

void RunningProgram::signal(int number) const { ::kill(mPid, number); }

QStringList RunningProgram::visibleWindows() const {
    return mX.run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(mPid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString RunningProgram::waitForWindow(const QString& title, Kind kind, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    do {
        for (const QString& id : visibleWindows()) {
            const QString type = mX.run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_WINDOW_TYPE"});
            const bool isDialog = type.contains("_NET_WM_WINDOW_TYPE_DIALOG");
            // A window matches when its type is dialog or normal, its kind fits and its trimmed
            // name equals title; with kind Normal a dialog fails, since isDialog is true but kind
            // == Dialog is false.
            if ((isDialog || type.contains("_NET_WM_WINDOW_TYPE_NORMAL")) &&
                (kind == Either || isDialog == (kind == Dialog)) &&
                mX.run(QStringLiteral("xdotool"), {"getwindowname", id}).trimmed() == title)
                return id;
        }
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs && mProcess->state() == QProcess::Running);
    return {};
}

void RunningProgram::click(const QString& window, QPoint at) const {
    mX.run(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
    mX.run(QStringLiteral("xdotool"),
           {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click", "1"});
    // Moves the pointer to a fixed point away from the window, so no tool tip stays up.
    mX.run(QStringLiteral("xdotool"), {"mousemove", "1599", "1199"});
}

void RunningProgram::type(const QString& window, const QString& text) const {
    mX.run(QStringLiteral("xdotool"), {"type", "--window", window, "--delay", "20", text});
}

void RunningProgram::requestClose(const QString& window) const {
    mX.run(QStringLiteral("wmctrl"), {"-i", "-c", window});
}

bool RunningProgram::closeBox(const QString& box) const {
    // Up to 10 requests, 300 ms apart, about 3 seconds in all.
    for (int attempt = 0; attempt < 10; ++attempt) {
        requestClose(box);
        QThread::msleep(300);
        if (!visibleWindows().contains(box))
            return true;
    }
    return false;
}

QPoint TwipsCentre(int left, int top, int width, int height) {
    // 1440 twips per inch at 96 dpi gives 15 twips per pixel; left 480 and width 360 give (480 +
    // 180) / 15 = 44, with integer division truncating.
    return {(left + width / 2) / 15, (top + height / 2) / 15};
}

QPoint ButtonCentre(const common::PictureButtonSpec& spec) {
    return TwipsCentre(spec.leftTwips, spec.topTwips, common::kPictureButtonTwips, common::kPictureButtonTwips);
}

QList<QByteArray> StoredLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    // A trailing LF leaves an empty last element, which is dropped, so "a\r\nb\r\n" gives two
    // lines; empty input gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// An empty list gives a single "\r\n".
QByteArray StoredFile(const QList<QByteArray>& lines) { return lines.join("\r\n") + "\r\n"; }

}  // namespace testsupport
