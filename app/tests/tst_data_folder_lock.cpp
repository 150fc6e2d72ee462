// The data folder's lock within one process: a second lock on a folder finds the first
// as a copy would, a name taken in any other way is told with its holder, and the message
// names the holder as far as it is known.

#include "app/DataFolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>
#include <thread>

using app::DataFolderLock;
using Outcome = app::DataFolderLock::Outcome;

namespace {

// A socket bound to the name the lock takes for `folder`: "brivna-bazy-" and the
// folder's device and inode in hexadecimal, in the abstract namespace.
int BindLockName(const QString& folder) {
    // The lock name comes from the folder's device and inode, not its path. Two paths that lead to
    // the same folder therefore meet on one name.
    struct stat info {};
    if (stat(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    // Both numbers are written in hexadecimal without padding. For example, st_dev 0x803 and
    // st_ino 0x1a2b give "brivna-bazy-803-1a2b".
    const QByteArray name = QStringLiteral("brivna-bazy-%1-%2")
                                .arg(static_cast<qulonglong>(info.st_dev), 0, 16)
                                .arg(static_cast<qulonglong>(info.st_ino), 0, 16)
                                .toLatin1();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address leaves the first byte of sun_path at zero, which puts the name in Linux's
    // abstract namespace. No file appears on disk, and the name is freed when its last descriptor
    // closes. The name is not terminated, so its length comes only from the size passed to bind.
    std::memcpy(address.sun_path + 1, name.constData(), name.size());
    // The size is the header offset, plus one byte for the leading zero, plus the name's bytes.
    // Counting a terminating zero here would make that zero part of the abstract name.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    // A failed socket call reaches this point with fd -1, so one branch handles both failures.
    // bind also fails when something already holds the name.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// How the test holds the name in place of a copy of the program.
enum class Holding { Bound, ListeningSilently, AnsweringOtherWords };

}  // namespace

// Q_DECLARE_METATYPE lets addColumn and QFETCH carry these types in the data table.
Q_DECLARE_METATYPE(Holding)
Q_DECLARE_METATYPE(app::LockHolder)

class DataFolderLockTest : public QObject {
    Q_OBJECT

private slots:
    // Both locks live in the same process. The second must report the first as a running copy,
    // while a lock on another folder is not affected.
    void aSecondLockOnTheFolderFindsACopyAndTheLockGoesWithIt() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        {
            const DataFolderLock first(folder.path());
            QCOMPARE(first.outcome(), Outcome::Held);
            const DataFolderLock second(folder.path());
            QCOMPARE(second.outcome(), Outcome::RunningCopy);
            QTemporaryDir another;
            // Another temporary folder has its own inode and so its own name.
            QCOMPARE(DataFolderLock(another.path()).outcome(), Outcome::Held);
        }
        // Both locks were destroyed at the closing brace, so Held here shows that destroying a
        // lock frees its name.
        QCOMPARE(DataFolderLock(folder.path()).outcome(), Outcome::Held);
    }

    // The name held by this very process, so the holder found is this test.
    void aNameHeldOtherwiseIsToldWithItsHolder_data() {
        QTest::addColumn<Holding>("holding");
        QTest::newRow("bound, no one listening") << Holding::Bound;
        QTest::newRow("listened on, never answered") << Holding::ListeningSilently;
        QTest::newRow("answered with other words") << Holding::AnsweringOtherWords;
    }
    void aNameHeldOtherwiseIsToldWithItsHolder() {
        QFETCH(Holding, holding);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The test binds the lock's name itself, so the lock meets a name it did not take.
        const int name = BindLockName(folder.path());
        QVERIFY(name >= 0);
        // Listening with a backlog of 4 lets the lock's connect attempt wait in the queue. In the
        // Bound case nothing listens on the name.
        if (holding != Holding::Bound)
            QCOMPARE(listen(name, 4), 0);
        std::thread answering;
        if (holding == Holding::AnsweringOtherWords)
            answering = std::thread([name] {
                pollfd wait{name, POLLIN, 0};
                if (poll(&wait, 1, 10000) == 1) {
                    const int peer = accept(name, nullptr, nullptr);
                    [[maybe_unused]] const ssize_t sent = send(peer, "brivna\n", 7, MSG_NOSIGNAL);
                    close(peer);
                }
            });
        // The constructor does all its work before it returns. Joining only after it, and closing
        // the name only after the join, keeps the name held for the whole time the lock is looking
        // at it.
        const DataFolderLock lock(folder.path());
        if (answering.joinable())
            answering.join();
        close(name);
        QCOMPARE(lock.outcome(), Outcome::TakenByAnother);
        // The holder found is this test process: its pid, its effective uid, and its arguments
        // joined by spaces.
        QCOMPARE(lock.holder().pid, getpid());
        QCOMPARE(lock.holder().uid, std::optional<uid_t>(geteuid()));
        QCOMPARE(lock.holder().commandLine, QCoreApplication::arguments().join(QLatin1Char(' ')));
    }

    void whatIsNotAFolderIsTold() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A path where nothing exists gives NoFolder, not Failed.
        QCOMPARE(DataFolderLock(folder.filePath("Bazy")).outcome(), Outcome::NoFolder);
        QFile file(folder.filePath("Bazy"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An ordinary file where the folder should be gives Failed, and the message quotes the
        // path as given.
        const DataFolderLock lock(file.fileName());
        QCOMPARE(lock.outcome(), Outcome::Failed);
        QCOMPARE(lock.message(),
                 QStringLiteral("Папку \"%1\" не удалось закрепить за этой копией программы "
                                "(часть пути — не папка). На месте папки данных должна быть папка: переименуйте "
                                "то, что там лежит, и верните папку \"Bazy\" с файлами программы.")
                     .arg(file.fileName()));
    }

    // Each part of the holder the system may keep from this user: the process number (of
    // another user's socket that does not listen), the command line (hidden processes),
    // the user's name (a user the system has no name for), or everything.
    void theMessageNamesWhatIsKnownOfTheHolder_data() {
        QTest::addColumn<app::LockHolder>("holder");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("whatToDo");
        const QString askNobody = QStringLiteral(
            "Закройте ту программу или попросите пользователя nobody либо администратора компьютера её закрыть, "
            "затем запустите программу снова.");
        QTest::newRow("everything") << app::LockHolder{4242, 65534, QStringLiteral("/usr/bin/nc -lU brivna")}
                                    << QStringLiteral("процесс 4242 пользователя nobody, «/usr/bin/nc -lU brivna»")
                                    << askNobody;
        QTest::newRow("no command line") << app::LockHolder{4242, 65534, QString()}
                                         << QStringLiteral("процесс 4242 пользователя nobody") << askNobody;
        // A pid of 0 is treated as unknown, so the message names only the user.
        QTest::newRow("the user alone") << app::LockHolder{0, 65534, QString()}
                                        << QStringLiteral(
                                               "программа пользователя nobody (номер её процесса узнать не удалось)")
                                        << askNobody;
        QTest::newRow("a user without a name")
            << app::LockHolder{4242, 54321, QString()} << QStringLiteral("процесс 4242 пользователя с номером 54321")
            << QStringLiteral(
                   "Закройте ту программу или попросите пользователя с номером 54321 либо администратора компьютера её "
                   "закрыть, затем запустите программу снова.");
        // A default LockHolder has nothing known about it, so the request goes to the
        // administrator alone.
        QTest::newRow("nothing") << app::LockHolder{} << QStringLiteral("программа, которую узнать не удалось")
                                 << QStringLiteral(
                                        "Закройте ту программу или попросите администратора компьютера её закрыть, "
                                        "затем запустите программу снова.");
        // The name is looked up when the test runs, so the row fits whatever the system calls the
        // test's user. For this user's own program the message asks only to close it.
        QTest::newRow("this user's own program")
            << app::LockHolder{4242, geteuid(), QStringLiteral("sleep 100")}
            << QStringLiteral("процесс 4242 пользователя %1, «sleep 100»")
                   .arg(QString::fromLocal8Bit(getpwuid(geteuid())->pw_name))
            << QStringLiteral("Закройте ту программу и запустите программу снова.");
    }
    void theMessageNamesWhatIsKnownOfTheHolder() {
        QFETCH(app::LockHolder, holder);
        QFETCH(QString, who);
        QFETCH(QString, whatToDo);
        // Both slots are filled in one arg call, so a percent sign inside the holder's text is not
        // read as a slot.
        QCOMPARE(app::FolderTakenMessage(QStringLiteral("/opt/brivna/Bazy"), holder),
                 QStringLiteral("Папку \"/opt/brivna/Bazy\" уже заняла другая программа, и не удалось убедиться, что "
                                "это копия этой программы, работающая с той же папкой: %1.\nПока папка занята, "
                                "программа не начинает работу: две программы, которые пишут в одну папку, затирали "
                                "бы файлы друг друга. %2")
                     .arg(who, whatToDo));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, which is what lets QCoreApplication::arguments
// return the test's own arguments for the holder check.
QTEST_GUILESS_MAIN(DataFolderLockTest)
#include "tst_data_folder_lock.moc"
