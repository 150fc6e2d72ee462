#include "tests/support/XSession.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace testsupport {

XSession::XSession() : mServer(std::make_unique<QProcess>()), mWindowManager(std::make_unique<QProcess>()) {
    // -displayfd 1: the server picks a free display and prints its number.
    mServer->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!mServer->waitForStarted(10000))
        return;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 15000) {
        mServer->waitForReadyRead(500);
        out += mServer->readAllStandardOutput();
    }
    const QString number = QString::fromLatin1(out).trimmed();
    if (number.isEmpty())
        return;
    mDisplay = QLatin1Char(':') + number;
    QProcessEnvironment env = environment();
    mWindowManager->setProcessEnvironment(env);
    mWindowManager->start(QStringLiteral("openbox"), {});
    mWindowManager->waitForStarted(10000);
    // The window manager is ready once it answers wmctrl.
    timer.restart();
    int code = 1;
    while (timer.elapsed() < 15000) {
        run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}, &code);
        if (code == 0)
            break;
        QThread::msleep(100);
    }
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

QString XSession::waitForWindow(const QString& title, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    do {
        const QStringList ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return ids.last().trimmed();
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return {};
}

bool XSession::waitForNoWindow(const QString& title, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    do {
        const QString ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--name"), pattern});
        if (ids.trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

void XSession::closeWindow(const QString& title) const {
    // wmctrl only knows the windows the window manager has taken on.
    const auto listed = [&] {
        const QStringList lines = run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).split(QLatin1Char('\n'));
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.endsWith(QLatin1Char(' ') + title); });
    };
    const auto waitUntil = [](const auto& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000)
                return false;
            QThread::msleep(100);
        }
        return true;
    };
    // A window can be mapped before the window manager has taken it on.
    waitUntil(listed);
    // A close that arrives while the machine is busy can go unanswered; a user would click
    // the close box again. The windows still open go to the test's log each time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), title});
        if (waitUntil([&] { return !listed(); }))
            return;
        qWarning().noquote() << "closeWindow:" << title << "is still open; windows:\n"
                             << run(QStringLiteral("wmctrl"), {QStringLiteral("-l")});
    }
}

void XSession::screenshot(const QString& windowId, const QString& pngPath) const {
    run(QStringLiteral("/usr/bin/import"), {QStringLiteral("-window"), windowId, pngPath});
}

int RunToEnd(QProcess& process, int timeoutMs) {
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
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

}  // namespace testsupport
