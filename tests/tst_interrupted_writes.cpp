// A shared install, as users who are not its owner use it: the data folder refuses new
// files, so the main window's close writes "Bazy/1.txt" in place. The real program is
// killed during that write, at a byte of the test's choosing (the file size limit's
// signal), at moments timed on the write's own file events, and at its system calls on
// the file (strace's fault injection); the next start must find every position and
// setting as before the write or as the write meant them, and say so when it had to put
// the old file back. Where somebody else's work or another folder's file stands there by
// then, it is left as it is.

#include "app/MainButtons.h"
#include "tests/support/LayoutFixtures.h"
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

// The install's users, each with a cache, temporary and runtime folder of its own; setpriv
// needs no entry in the user list for them.
struct User {
    uid_t uid;
    const char* name;
};
const User kFirstUser{65534, "nobody"};
const User kSecondUser{64123, "second"};

const QPoint kSettingsText1 = testsupport::TwipsCentre(120, 600, 5775, 285);  // settings window

const QString kMainTitle = QStringLiteral("Brivna");

// The program's folder as a shared install has it: the folder and its files the test's
// (root's), Bazy closed to new files of others, its files writable by all.
struct SharedInstall : testsupport::ProgramFolder {
    SharedInstall() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}

    QString home(const User& user, const QString& name) const {
        return path() + QStringLiteral("/home/%1/").arg(QLatin1String(user.name)) + name;
    }
    QString copies(const User& user = kFirstUser) const { return home(user, "cache") + QStringLiteral("/brivna"); }
    QStringList copyFiles(const User& user = kFirstUser) const {
        return QDir(copies(user)).entryList(QDir::Files | QDir::Hidden);
    }
    QStringList environment(const User& user) const {
        return {"XDG_CACHE_HOME=" + home(user, "cache"), "TMPDIR=" + home(user, "tmp"),
                "XDG_RUNTIME_DIR=" + home(user, "runtime"), "SESSION_MANAGER="};
    }

    bool share() const {
        if (geteuid() != 0)
            return false;
        for (const User& user : {kFirstUser, kSecondUser}) {
            for (const QString& folder : {home(user, "cache"), copies(user), home(user, "tmp"), home(user, "runtime")})
                if (!QDir().mkpath(folder) || chown(QFile::encodeName(folder).constData(), user.uid, user.uid) != 0)
                    return false;
            // Fontconfig's cache, which would be written at the first start, is closed to
            // the program: nothing but the program's own saves meets the file size limit.
            if (!QDir().mkpath(home(user, "cache") + QStringLiteral("/fontconfig")) ||
                !QFile::setPermissions(home(user, "runtime"),
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                return false;
        }
        return shareBazy();
    }
    // Bazy and its files as the install has them, also for a folder laid there later.
    bool shareBazy() const {
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        const auto enter = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QString& name : QDir(bazy(QString())).entryList(QDir::Files))
            if (!QFile::setPermissions(bazy(name), everyone))
                return false;
        return QFile::setPermissions(path(), enter) && QFile::setPermissions(bazy(QString()), enter);
    }
};

// The program, run as `user` through setpriv. A file size limit ends it with SIGXFSZ at the
// limit, the signal's own way, in the middle of a write. Under strace, where `killAt`
// names a system call, the program's first such call on the layout file ends it with
// SIGKILL before the call is made; strace's -D keeps the program's own pid, which its
// windows carry.
std::unique_ptr<QProcess> Start(const XSession& x, const SharedInstall& install, const User& user, rlim_t fileSizeLimit,
                                const QString& killAt) {
    QString program = QStringLiteral("setpriv");
    QStringList arguments{QStringLiteral("--reuid=%1").arg(user.uid), QStringLiteral("--regid=%1").arg(user.uid),
                          "--clear-groups", "--", install.binary()};
    if (!killAt.isEmpty()) {
        arguments = QStringList{"-D",
                                "-f",
                                "-qq",
                                "-o",
                                "/dev/null",
                                "-P",
                                install.bazy("1.txt"),
                                "-e",
                                "trace=" + killAt,
                                "-e",
                                "inject=" + killAt + ":signal=KILL:when=1",
                                "--",
                                program} +
                    arguments;
        program = QStringLiteral("strace");
    }
    return x.start(
        program, arguments, install.path(),
        [fileSizeLimit] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const rlimit fileSize{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
            std::signal(SIGXFSZ, SIG_DFL);
        },
        install.environment(user));
}

struct Program : testsupport::RunningProgram {
    Program(const XSession& x, const SharedInstall& install, const User& user = kFirstUser,
            rlim_t fileSizeLimit = RLIM_INFINITY, const QString& killAt = {})
        : RunningProgram(x, Start(x, install, user, fileSizeLimit, killAt)) {}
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

// What happens to the layout file after a kill, before the killed user starts again.
enum class Then { Nothing, SecondUserSaves, WrittenByHand, SavedThroughNewFile, AnotherSchool };

// A stored file of ASCII lines.
QByteArray Stored(const QStringList& lines) {
    QList<QByteArray> bytes;
    for (const QString& line : lines)
        bytes << line.toLatin1();
    return StoredFile(bytes);
}

// "Гимназия №3 г. Павлодара" in KZ-1048.
const QByteArray kSchoolName = QByteArray::fromHex("c3e8ecede0e7e8ff20b93320e32e20cfe0e2ebeee4e0f0e0");

}  // namespace

Q_DECLARE_METATYPE(KillAt)
Q_DECLARE_METATYPE(Then)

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

    // The second user starts on the file the first one's cut left empty: start-up tells
    // what is missing, the user types the school's name into the settings window (pasted:
    // the X server's keyboard has no Cyrillic letters) and closes the main window.
    bool secondUserSaves(const SharedInstall& install) {
        Program program(*mX, install, kSecondUser);
        const QString notice = program.waitForWindow(kMainTitle, Program::Dialog);
        if (notice.isEmpty() || !program.answerBox(notice))
            return false;
        const QString main = program.waitForWindow(kMainTitle);
        if (main.isEmpty() || !program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])))
            return false;
        const QString settings = program.waitForWindow(QStringLiteral("Настройки текста"));
        const QString name = QStringLiteral("Гимназия №3 г. Павлодара");
        if (settings.isEmpty() || !mX->offer(name.toUtf8()) || !program.click(settings, kSettingsText1) ||
            !program.pressKeys(settings, {"ctrl+v"}) || mX->copiedText(settings, name) != name)
            return false;
        return program.requestClose(main) && program.waitForEnd() == 0;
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
        Program program(*mX, install, kFirstUser, 1200);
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

    // The first user's close is killed at a system call of its write in place (before the
    // truncation, at its first write, after its last byte), then somebody else's work may
    // come over the file; the first user's next start puts the old file back only where
    // the file is still what the cut left.
    void cutWriteIsPutRightOnlyWhereNobodyChangedTheFile_data() {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<QByteArray>("left");  // the layout file after the kill
        QTest::addColumn<Then>("then");
        QTest::addColumn<QByteArray>("found");  // the layout file at the next start
        QTest::addColumn<bool>("told");
        QTest::addColumn<QByteArray>("closed");  // the layout file after that start's close
        const QStringList own = testsupport::OwnLayout();
        const QByteArray meant = Stored(own);
        const QByteArray old = meant + "line 95\r\n";
        QTest::newRow("killed before the truncation") << "ftruncate" << old << Then::Nothing << old << false << meant;
        QTest::newRow("killed at its first byte") << "write" << QByteArray() << Then::Nothing << old << true << meant;
        QTest::newRow("killed after its last byte") << "fsync" << meant << Then::Nothing << meant << false << meant;

        // The design places and the settings file's values, the school's name typed.
        QList<QByteArray> second;
        for (const QString& line : testsupport::DesignPositionLines())
            second << line.toLatin1();
        QList<QByteArray> settings = StoredLines(ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/9.txt")));
        settings[0] = kSchoolName;
        for (int i = 0; i < 16; ++i)
            second.insert(74 + i, settings[i]);
        QTest::newRow("another user saved since")
            << "write" << QByteArray() << Then::SecondUserSaves << StoredFile(second) << false << StoredFile(second);

        QStringList byHand = own;
        byHand[0] = QStringLiteral("1234");
        QTest::newRow("written whole by hand since")
            << "write" << QByteArray() << Then::WrittenByHand << Stored(byHand) << false << Stored(byHand);
        QTest::newRow("saved by an editor through a new file since")
            << "write" << QByteArray() << Then::SavedThroughNewFile << Stored(byHand) << false << Stored(byHand);
        QStringList otherSchool = own;
        otherSchool[74] = QStringLiteral("other school");
        QTest::newRow("another school's data folder at its path since")
            << "write" << QByteArray() << Then::AnotherSchool << Stored(otherSchool) << false << Stored(otherSchool);
    }
    void cutWriteIsPutRightOnlyWhereNobodyChangedTheFile() {
        QFETCH(QString, killAt);
        QFETCH(QByteArray, left);
        QFETCH(Then, then);
        QFETCH(QByteArray, found);
        QFETCH(bool, told);
        QFETCH(QByteArray, closed);
        SharedInstall install;
        QVERIFY(install.ready());
        const QByteArray old = Stored(testsupport::OwnLayout()) + "line 95\r\n";
        QVERIFY(WriteBytes(install.bazy("1.txt"), old));
        QVERIFY(install.share());

        Program first(*mX, install, kFirstUser, RLIM_INFINITY, killAt);
        const QString main = first.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());
        QVERIFY(first.requestClose(main));
        QVERIFY(first.process().waitForFinished(kScreenTimeoutMs));
        QCOMPARE(first.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(ReadBytes(install.bazy("1.txt")), left);
        QCOMPARE(install.copyFiles().size(), 1);

        if (then == Then::SecondUserSaves) {
            QVERIFY(secondUserSaves(install));
            QCOMPARE(ReadBytes(install.bazy("1.txt")), found);
            QCOMPARE(install.copyFiles(kSecondUser), QStringList());
        } else if (then == Then::WrittenByHand) {
            QVERIFY(WriteBytes(install.bazy("1.txt"), found));
        } else if (then == Then::SavedThroughNewFile) {
            QVERIFY(WriteBytes(install.bazy("1.txt~"), found));
            QCOMPARE(::rename(QFile::encodeName(install.bazy("1.txt~")).constData(),
                              QFile::encodeName(install.bazy("1.txt")).constData()),
                     0);
            QVERIFY(install.shareBazy());
        } else if (then == Then::AnotherSchool) {
            QVERIFY(QDir(install.path()).rename("Bazy", "Bazy-first"));
            QVERIFY(QDir(install.path()).mkdir("Bazy"));
            for (const QString& name : {"2.txt", "9.txt"})
                QVERIFY(QFile::copy(QStringLiteral(LAID_DOWN_BAZY "/") + name, install.bazy(name)));
            QVERIFY(WriteBytes(install.bazy("1.txt"), found));
            QVERIFY(install.shareBazy());
        }

        QCOMPARE(startAgain(install, told), found);
        QCOMPARE(install.copyFiles(), QStringList());
        QCOMPARE(ReadBytes(install.bazy("1.txt")), closed);
    }
};

QTEST_GUILESS_MAIN(InterruptedWritesTest)
#include "tst_interrupted_writes.moc"
