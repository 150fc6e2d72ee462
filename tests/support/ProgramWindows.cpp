#include "tests/support/ProgramWindows.h"

#include "tests/support/XSession.h"

#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

QStringList WindowsOf(const XSession& x, const QProcess& process) {
    return x
        .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(process.processId())})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString WaitForWindowOf(const XSession& x, const QProcess& process, const QString& title, bool dialog, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    do {
        for (const QString& id : WindowsOf(x, process)) {
            const QString type = x.run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, "_NET_WM_WINDOW_TYPE"});
            const bool isDialog = type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG"));
            if ((isDialog || type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL"))) && isDialog == dialog &&
                x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed() == title)
                return id;
        }
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs && process.state() == QProcess::Running);
    return {};
}

bool AnswerBox(const XSession& x, const QProcess& process, const QString& box) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Through the window manager, as a click on the box's close button. A key would do
        // the same, but xdotool's Return to the focused box is pressed through XTEST and let
        // go by an event to the window, which the press has closed: the key then stays down
        // in the X server, and its repeats answer every later box at once.
        x.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), box});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1000) {
            if (!WindowsOf(x, process).contains(box))
                return true;
            QThread::msleep(100);
        }
    }
    return false;
}

QSize WindowSize(const XSession& x, const QString& id) {
    QSize size;
    const QStringList lines =
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

}  // namespace testsupport
