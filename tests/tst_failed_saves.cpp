// What a save leaves on disk when it cannot finish: the real program in a real X server,
// the save started by a user's close. A disk that fills up during the write must leave
// the old file whole and tell the user; a program killed during the save must leave
// every file either as it was or as the save meant it, never cut short.

#include "tests/support/ProgramFolder.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>

using testsupport::ProgramFolder;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

const QString kMain = QStringLiteral("Brivna");

std::unique_ptr<ProgramFolder> NewFolder() {
    return std::make_unique<ProgramFolder>(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY));
}

// In the child: no file may grow beyond `bytes`, and going beyond fails the write with
// EFBIG instead of killing the process, as on a full disk.
std::function<void()> FileSizeLimit(rlim_t bytes) {
    return [bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

QStringList VisibleWindows(const XSession& x, const QString& title) {
    return x.run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^" + title + "$"})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A visible window titled `title` other than `except`, or empty after the timeout.
QString WaitForAnotherWindow(const XSession& x, const QString& title, const QString& except, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    do {
        for (const QString& id : VisibleWindows(x, title))
            if (id.trimmed() != except)
                return id.trimmed();
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return {};
}

bool IsDialog(const XSession& x, const QString& id) {
    return x.run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_WINDOW_TYPE"}).contains("_NET_WM_WINDOW_TYPE_DIALOG");
}

QStringList BazyFiles(const ProgramFolder& folder) {
    return QDir(folder.bazy(QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A layout file the close will write differently: the laid-down one with a line too many
// (the close writes back exactly 94), and with the two spare slots, lines 71 and 72, long
// enough that the write takes a while.
struct LayoutFiles {
    QByteArray old;
    QByteArray saved;
};
LayoutFiles MakeLayoutFiles(const QByteArray& laidDown, qsizetype spareSlotLength) {
    QList<QByteArray> lines = laidDown.split('\n');
    lines.removeLast();   // after the last line end
    if (spareSlotLength > 0) {
        lines[70] = QByteArray(spareSlotLength, 'x') + '\r';
        lines[71] = QByteArray(spareSlotLength, 'y') + '\r';
    }
    LayoutFiles files;
    files.saved = lines.join('\n') + '\n';
    files.old = files.saved + "line 95\r\n";
    return files;
}

// When the program is killed: a while after the save's first write into Bazy, at the
// moment the new file takes the layout file's name, or a while after the close request.
enum class KillAt { AfterFirstWrite, FinalNameAppears, AfterClose };

}  // namespace

Q_DECLARE_METATYPE(KillAt)

class FailedSavesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<XSession> mX;
    QByteArray mLaidDownLayout;

private slots:
    void initTestCase() {
        mX = std::make_unique<XSession>();
        QVERIFY2(mX->ready(), "Xvfb with openbox did not start");
        mLaidDownLayout = ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/1.txt"));
        QVERIFY(mLaidDownLayout.endsWith("\r\n"));
    }
    void cleanupTestCase() { mX.reset(); }

    void diskFullWhileClosingKeepsTheOldLayoutAndTellsTheUser_data() {
        QTest::addColumn<int>("room");   // bytes the file may take, short of the whole text
        QTest::newRow("half the file") << int(mLaidDownLayout.size() / 2);
        QTest::newRow("all but the last byte") << int(mLaidDownLayout.size() - 1);
    }
    void diskFullWhileClosingKeepsTheOldLayoutAndTellsTheUser() {
        QFETCH(int, room);
        const LayoutFiles layout = MakeLayoutFiles(mLaidDownLayout, 0);
        QVERIFY(room < layout.saved.size());
        auto folder = NewFolder();
        QVERIFY(folder->ready());
        QVERIFY(WriteBytes(folder->bazy("1.txt"), layout.old));
        const QStringList filesBefore = BazyFiles(*folder);

        auto program = folder->start(*mX, FileSizeLimit(rlim_t(room)));
        const QString main = mX->waitForWindow(kMain);
        QVERIFY2(!main.isEmpty(), "the main window did not appear");
        mX->closeWindow(kMain);

        // The program waits on a message box about the failed save.
        const QString box = WaitForAnotherWindow(*mX, kMain, main, 15000);
        QVERIFY2(!box.isEmpty(), "no message told the user that the save failed");
        QVERIFY(IsDialog(*mX, box));
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(ReadBytes(folder->bazy("1.txt")), layout.old);
        QCOMPARE(BazyFiles(*folder), filesBefore);   // no half-written file left beside it

        // Closing cannot be cancelled: once the user has read the message the program ends.
        mX->run(QStringLiteral("xdotool"), {"windowactivate", "--sync", box});
        mX->run(QStringLiteral("xdotool"), {"key", "--window", box, "Return"});
        QCOMPARE(testsupport::RunToEnd(*program, 20000), 0);
        QCOMPARE(ReadBytes(folder->bazy("1.txt")), layout.old);
        QCOMPARE(BazyFiles(*folder), filesBefore);
    }

    void killedWhileClosingLeavesTheOldOrTheNewLayout_data() {
        QTest::addColumn<KillAt>("at");
        QTest::addColumn<int>("delayMs");
        for (const int ms : {0, 1, 3, 10, 30})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms after the first write").arg(ms))) << KillAt::AfterFirstWrite << ms;
        QTest::newRow("as the file takes its name") << KillAt::FinalNameAppears << 0;
        QTest::newRow("at once after the close") << KillAt::AfterClose << 0;
        QTest::newRow("a random moment after the close")
            << KillAt::AfterClose << int(QRandomGenerator::global()->bounded(400));
    }
    void killedWhileClosingLeavesTheOldOrTheNewLayout() {
        QFETCH(KillAt, at);
        QFETCH(int, delayMs);
        // About 8 MB, so that the write itself lasts long enough to be hit.
        const LayoutFiles layout = MakeLayoutFiles(mLaidDownLayout, 4 * 1024 * 1024);
        auto folder = NewFolder();
        QVERIFY(folder->ready());
        QVERIFY(WriteBytes(folder->bazy("1.txt"), layout.old));

        auto program = folder->start(*mX);
        QVERIFY2(!mX->waitForWindow(kMain, 30000).isEmpty(), "the main window did not appear");
        const pid_t pid = static_cast<pid_t>(program->processId());

        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder->bazy(QString())).constData(),
                                  IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);

        // The close request is sent without waiting for wmctrl, so the kill can come early.
        QProcess closer;
        closer.setProcessEnvironment(mX->environment());
        closer.start(QStringLiteral("wmctrl"), {"-c", kMain});
        QVERIFY(closer.waitForStarted(10000));

        // Every event the save causes in Bazy, with its time after the close request.
        QString seen;
        QElapsedTimer sinceClose;
        sinceClose.start();
        if (at == KillAt::AfterClose) {
            QThread::msleep(static_cast<unsigned long>(delayMs));
        } else {
            bool hit = false;
            alignas(inotify_event) char buffer[4096];
            while (!hit && sinceClose.elapsed() < 20000) {
                pollfd p{watch, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = read(watch, buffer, sizeof buffer);
                for (ssize_t off = 0; n > 0 && off < n && !hit;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                    const QString name = event->len ? QFile::decodeName(event->name) : QString();
                    seen += QStringLiteral(" %1:%2@%3ms").arg(name).arg(event->mask, 0, 16).arg(sinceClose.elapsed());
                    if (at == KillAt::AfterFirstWrite) {
                        hit = true;
                        if (delayMs > 0)
                            QThread::msleep(static_cast<unsigned long>(delayMs));
                        ::kill(pid, SIGKILL);
                    } else if (name == QLatin1String("1.txt") && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                        hit = true;
                        ::kill(pid, SIGKILL);
                    }
                    off += ssize_t(sizeof(inotify_event)) + event->len;
                }
            }
            QVERIFY2(hit, qPrintable("the save touched no file in Bazy:" + seen));
        }
        ::kill(pid, SIGKILL);
        close(watch);
        program->waitForFinished(10000);
        closer.waitForFinished(10000);

        const QByteArray now = ReadBytes(folder->bazy("1.txt"));
        const char* state = now == layout.old ? "old" : now == layout.saved ? "new" : "neither";
        qInfo("layout file after the kill: %s (%lld bytes;%s)", state, static_cast<long long>(now.size()),
              qPrintable(seen));
        QVERIFY2(now == layout.old || now == layout.saved, "the layout file is neither the old nor the new one");

        // The next start reads whichever file is there.
        auto next = folder->start(*mX);
        QVERIFY2(!mX->waitForWindow(kMain, 30000).isEmpty(), "the program did not start again");
        mX->closeWindow(kMain);
        QCOMPARE(testsupport::RunToEnd(*next, 30000), 0);
        QCOMPARE(ReadBytes(folder->bazy("1.txt")), layout.saved);
    }
};

QTEST_GUILESS_MAIN(FailedSavesTest)
#include "tst_failed_saves.moc"
