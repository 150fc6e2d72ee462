// A shared install, as a user who is not its owner uses it: the data folder refuses new
// files, so the main window's close writes "Bazy/1.txt" in place. The real program is
// killed during that write, at a byte of the test's choosing (the file size limit's
// signal) and at moments timed on the write's own file events; the next start must find
// every position and setting as before the write or as the write meant them, and say
// so when it had to put the old file back.

#include "app/MainButtons.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>

using testsupport::ButtonCentre;
using testsupport::kScreenTimeoutMs;
using testsupport::ReadBytes;
using testsupport::StoredFile;
using testsupport::StoredLines;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

constexpr uid_t kNobody = 65534;

const QPoint kSettingsText1 = testsupport::TwipsCentre(120, 600, 5775, 285);  // settings window

const QString kMainTitle = QStringLiteral("Brivna");

// The program's folder as a shared install has it: the folder and its files the test's
// (root's), Bazy closed to new files of others, its files writable by all; the program
// runs as "nobody" with a cache, temporary and runtime folder of its own.
struct SharedInstall : testsupport::ProgramFolder {
    SharedInstall() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}

    QString home(const QString& name) const { return path() + QStringLiteral("/home/") + name; }
    QString copies() const { return home("cache") + QStringLiteral("/brivna"); }
    QStringList copyFiles() const { return QDir(copies()).entryList(QDir::Files | QDir::Hidden); }

    bool share() const {
        if (geteuid() != 0)
            return false;
        for (const QString& folder : {home("cache"), copies(), home("tmp"), home("runtime")})
            if (!QDir().mkpath(folder) || chown(QFile::encodeName(folder).constData(), kNobody, kNobody) != 0)
                return false;
        // Fontconfig's cache, which would be written at the first start, is closed to the
        // program: nothing but the program's own saves meets the file size limit.
        if (!QDir().mkpath(home("cache") + QStringLiteral("/fontconfig")))
            return false;
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        const auto enter = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QString& name : QDir(bazy(QString())).entryList(QDir::Files))
            if (!QFile::setPermissions(bazy(name), everyone))
                return false;
        return QFile::setPermissions(path(), enter) && QFile::setPermissions(bazy(QString()), enter) &&
               QFile::setPermissions(home("runtime"),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// The program, run as "nobody". A file size limit ends it with SIGXFSZ at the limit, the
// signal's own way, in the middle of a write.
struct Program : testsupport::RunningProgram {
    Program(const XSession& x, const SharedInstall& install, rlim_t fileSizeLimit = RLIM_INFINITY)
        : RunningProgram(x, install, testsupport::AsUser(kNobody, fileSizeLimit),
                         {"XDG_CACHE_HOME=" + install.home("cache"), "TMPDIR=" + install.home("tmp"),
                          "XDG_RUNTIME_DIR=" + install.home("runtime"), "SESSION_MANAGER="}) {}
};

// File events in a folder: the name and the kind of each, in order.
class FolderWatch {
public:
    FolderWatch(const QString& folder, uint32_t mask) : mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (mFd >= 0)
            inotify_add_watch(mFd, QFile::encodeName(folder).constData(), mask);
    }
    ~FolderWatch() {
        if (mFd >= 0)
            close(mFd);
    }
    int fd() const { return mFd; }
    // The next event's file name and mask, waiting up to `timeoutMs`; empty name on none.
    QPair<QString, uint32_t> next(int timeoutMs) {
        if (mPending.isEmpty()) {
            pollfd p{mFd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                return {};
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = read(mFd, buffer, sizeof buffer);
            for (ssize_t off = 0; n > 0 && off < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                mPending.append({event->len ? QFile::decodeName(event->name) : QString(), event->mask});
                off += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return mPending.isEmpty() ? QPair<QString, uint32_t>{} : mPending.takeFirst();
    }

private:
    int mFd;
    QList<QPair<QString, uint32_t>> mPending;
};

// When the program is killed during the close's write in place.
enum class KillAt { Truncation, CopyNamed, AfterClose };

}  // namespace

Q_DECLARE_METATYPE(KillAt)

class InterruptedWritesTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    InterruptedWritesTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    QList<QByteArray> mLaidDown;

    // The next start after a cut-off write: the old file is put back, and the user told,
    // before the main window shows; or, where nothing was cut off, the main window comes
    // without a word. The program is then closed again. The layout file as the main window
    // found it.
    QByteArray startAgain(const SharedInstall& install, bool told) {
        Program program(*mX, install);
        if (told) {
            const QString box = program.waitForWindow(kMainTitle, Program::Dialog);
            if (box.isEmpty() || !program.answerBox(box))
                return "<no message about the restored file>";
        }
        const QString main = program.waitForWindow(kMainTitle);
        if (main.isEmpty())
            return "<no main window>";
        const QByteArray found = ReadBytes(install.bazy("1.txt"));
        // Once the program waits for input, start-up has put up whatever it had to tell.
        if (!told && (!program.waitUntilIdle() || !program.windowNow(kMainTitle, Program::Dialog, true).isEmpty()))
            return "<a message where nothing was cut off>";
        if (!program.requestClose(main))
            return "<the main window could not be closed>";
        if (program.waitForEnd() != 0)
            return "<the close did not end the program>";
        return found;
    }

    void prepare() override {
        if (geteuid() != 0)
            QSKIP("the program runs as another user than the install's owner: the test needs root");
        mLaidDown = StoredLines(ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/1.txt")));
        QCOMPARE(mLaidDown.size(), 94);
        QCOMPARE(mLaidDown[74], QByteArray());  // the Russian school name, line 1
    }

private slots:
    // A long school name pasted into the settings window, then the main window closed,
    // files limited to 1200 bytes: the copy of the old 553-byte file (with its
    // header, about 800 bytes) fits, the new file of 1553 bytes does not.
    void killedHalfwayThroughTheWriteTheNextStartPutsTheOldFileBack() {
        SharedInstall install;
        QVERIFY(install.ready());
        QVERIFY(install.share());
        const QByteArray old = StoredFile(mLaidDown);
        QCOMPARE(old.size(), 553);
        Program program(*mX, install, 1200);
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());
        QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])));
        const QString settings = program.waitForWindow(QStringLiteral("Настройки текста"));
        QVERIFY(!settings.isEmpty());
        const QByteArray name(1000, 'a');
        QVERIFY(mX->offer(name));
        QVERIFY(program.click(settings, kSettingsText1));
        QVERIFY(program.pressKeys(settings, {"ctrl+v"}));
        // The box holds the pasted name (copied back with the keys, as a user would look).
        QCOMPARE(mX->copiedText(settings, QString::fromLatin1(name)), QString::fromLatin1(name));
        // The preview shown: the paste before it has been taken.
        QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kPreviewButton])));
        QVERIFY(!program.waitForWindow(QStringLiteral("Предварительный просмотр")).isEmpty());

        QVERIFY(program.requestClose(main));
        QVERIFY(program.process().waitForFinished(kScreenTimeoutMs));
        QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);  // ended by SIGXFSZ
        QList<QByteArray> meant = mLaidDown;
        meant[74] = QByteArray(1000, 'a');
        QCOMPARE(ReadBytes(install.bazy("1.txt")), StoredFile(meant).left(1200));
        QCOMPARE(install.copyFiles().size(), 1);

        QCOMPARE(startAgain(install, true), old);
        QCOMPARE(install.copyFiles(), QStringList());
        QCOMPARE(ReadBytes(install.bazy("1.txt")), old);
    }

    void killedDuringTheWriteTheNextStartFindsTheOldOrTheNewFile_data() {
        QTest::addColumn<KillAt>("at");
        QTest::addColumn<int>("delayMs");
        for (const int ms : {0, 1, 3})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms after the truncation").arg(ms))) << KillAt::Truncation << ms;
        QTest::newRow("as the copy takes its name") << KillAt::CopyNamed << 0;
        QTest::newRow("a random moment after the close")
            << KillAt::AfterClose << int(QRandomGenerator::global()->bounded(1500));
    }
    // The layout file made about 8 MB long (its spare lines 71 and 72), so that the write
    // lasts long enough to be hit, with a 95th line, which the close drops.
    void killedDuringTheWriteTheNextStartFindsTheOldOrTheNewFile() {
        QFETCH(KillAt, at);
        QFETCH(int, delayMs);
        SharedInstall install;
        QVERIFY(install.ready());
        QList<QByteArray> lines = mLaidDown;
        lines[70] = QByteArray(4 * 1024 * 1024, 'x');
        lines[71] = QByteArray(4 * 1024 * 1024, 'y');
        const QByteArray meant = StoredFile(lines);
        const QByteArray old = meant + "line 95\r\n";
        QVERIFY(WriteBytes(install.bazy("1.txt"), old));
        QVERIFY(install.share());

        Program program(*mX, install);
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());
        FolderWatch bazy(install.bazy(QString()), IN_MODIFY);
        FolderWatch copies(install.copies(), IN_MOVED_TO);
        // The window manager must have taken the window on, or the close goes unheard.
        QVERIFY(mX->waitForManaged(main));
        QProcess closer;  // not waited for, so that the kill can come early
        closer.setProcessEnvironment(mX->environment());
        closer.start(QStringLiteral("wmctrl"), {"-i", "-c", main});
        QVERIFY(closer.waitForStarted(10000));
        if (at == KillAt::AfterClose) {
            QThread::msleep(static_cast<unsigned long>(delayMs));
        } else {
            FolderWatch& watch = at == KillAt::Truncation ? bazy : copies;
            const QString name = at == KillAt::Truncation ? QStringLiteral("1.txt") : QString();
            QElapsedTimer timer;
            timer.start();
            bool hit = false;
            while (!hit && timer.elapsed() < kScreenTimeoutMs) {
                const auto [file, mask] = watch.next(100);
                hit = !file.isEmpty() && (name.isEmpty() || file == name);
            }
            QVERIFY2(hit, "the close made no write in place");
            if (delayMs > 0)
                QThread::msleep(static_cast<unsigned long>(delayMs));
        }
        ::kill(program.pid(), SIGKILL);
        program.process().waitForFinished(10000);
        closer.waitForFinished(10000);

        const QByteArray left = ReadBytes(install.bazy("1.txt"));
        const bool cut = left != old && left != meant;
        qInfo("after the kill the layout file is %s (%lld bytes)",
              left == old     ? "old"
              : left == meant ? "new"
                              : "cut",
              static_cast<long long>(left.size()));
        const QByteArray found = startAgain(install, cut);
        QVERIFY2(found == (cut ? old : left), found.left(80).constData());
        QCOMPARE(install.copyFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(InterruptedWritesTest)
#include "tst_interrupted_writes.moc"
