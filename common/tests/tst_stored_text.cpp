#include "common/StoredText.h"

#include "tests/support/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace common;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

constexpr uid_t kNobody = 65534;
constexpr QFileDevice::Permissions kEveryoneReadsAndWrites = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                             QFileDevice::ReadOther | QFileDevice::WriteOther;

// A shared install, as a user who is not its owner meets it: a data folder that refuses
// new files, a stored file that anybody may write, and that user's own cache and temporary
// folders. Root's children become "nobody" to be that user; another user's tests run as
// themselves with the folder closed to their own writes.
struct SharedInstall {
    QTemporaryDir dir;
    bool root = geteuid() == 0;
    QString folder() const { return dir.filePath("Bazy"); }
    QString file() const { return dir.filePath("Bazy/1.txt"); }
    QString cache() const { return dir.filePath("cache"); }
    QString temp() const { return dir.filePath("tmp"); }
    // Where the copies of old bytes go: the cache folder's own folder of the program's.
    QString copies() const { return cache() + "/brivna"; }
    QString tempCopies() const { return temp() + QStringLiteral("/brivna-%1").arg(root ? kNobody : geteuid()); }

    bool lay(const QByteArray& old) {
        if (!QDir().mkpath(folder()) || !QDir().mkpath(cache()) || !QDir().mkpath(temp()))
            return false;
        QFile f(file());
        if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size())
            return false;
        f.close();
        const QByteArray cacheName = QFile::encodeName(cache()), tempName = QFile::encodeName(temp());
        if (root &&
            (chown(cacheName.constData(), kNobody, kNobody) != 0 || chown(tempName.constData(), kNobody, kNobody) != 0))
            return false;
        return QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther) &&
               QFile::setPermissions(file(), kEveryoneReadsAndWrites) && refuseNewFiles(true);
    }
    bool refuseNewFiles(bool refuse) const {
        const auto ownerWrites = !refuse || root ? QFileDevice::WriteOwner : QFileDevice::Permissions();
        return QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | ownerWrites |
                                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    QStringList copyFiles() const {
        return QDir(copies()).entryList(QDir::Files | QDir::Hidden) +
               QDir(tempCopies()).entryList(QDir::Files | QDir::Hidden);
    }
    ~SharedInstall() { refuseNewFiles(false); }
};

// How a child process ended, the message its work returned ("" for none) and the bytes
// of the file it was asked about, read by the child at its end.
struct ChildEnd {
    int exitCode = -1;  // -1 when it did not exit
    int signal = 0;     // the signal that ended it
    QString message;
    QByteArray file;
};

struct ChildRun {
    bool privateMounts = false;     // a mount namespace of its own, for the set-up's mounts
    std::function<bool()> setUp;    // as the test's user, before becoming the install's user
    bool asInstallUser = false;     // root's child becomes "nobody"
    qint64 fileSizeLimit = -1;      // bytes a file may grow to; -1 for no limit
    bool killedAtTheLimit = false;  // SIGXFSZ left to end the child, or ignored (the write fails)
    QStringList environment;        // NAME=value
    QString reportFile;
};

ChildEnd RunChild(const ChildRun& run, const std::function<QString()>& work) {
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (run.privateMounts &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            _exit(90);
        if (run.setUp && !run.setUp())
            _exit(91);
        if (run.asInstallUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(92);
        for (const QString& variable : run.environment)
            qputenv(qPrintable(variable.section('=', 0, 0)), variable.section('=', 1).toUtf8());
        std::signal(SIGXFSZ, run.killedAtTheLimit ? SIG_DFL : SIG_IGN);
        if (run.fileSizeLimit >= 0) {
            const rlimit limit{rlim_t(run.fileSizeLimit), rlim_t(run.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const QByteArray message = work().toUtf8();  // before the file is read
        const QByteArray out = message + '\0' + (run.reportFile.isEmpty() ? QByteArray() : ReadBytes(run.reportFile));
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = write(channel[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                _exit(93);
            done += n;
        }
        _exit(0);
    }
    close(channel[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            out.append(buffer, n);
        else if (errno != EINTR)
            break;
    close(channel[0]);
    ChildEnd end;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return end;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    const qsizetype split = out.indexOf('\0');
    end.message = QString::fromUtf8(out.left(split));
    end.file = split < 0 ? QByteArray() : out.mid(split + 1);
    return end;
}

QString Message(const std::optional<IoError>& error) { return error ? error->message() : QString(); }

// A tmpfs of `kib` KiB over `folder`, in the child's own mount namespace.
bool MountSmallDisk(const QString& folder, int kib) {
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    return mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}
}  // namespace

class StoredTextTest : public QObject {
    Q_OBJECT
private slots:
    void kazakhGradeWordsHaveTheirCodePageBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("5") << QStringLiteral("5 (үздік)") << QByteArray::fromHex("352028BFE7E4B3EA29");
        QTest::newRow("4") << QStringLiteral("4 (жақсы)") << QByteArray::fromHex("342028E6E09DF1FB29");
        QTest::newRow("3") << QStringLiteral("3 (қанағат)") << QByteArray::fromHex("3320289DE0EDE0BAE0F229");
        QTest::newRow("russian") << QStringLiteral("5 (отлично)") << QByteArray::fromHex("352028EEF2EBE8F7EDEE29");
        QTest::newRow("all kazakh letters") << QStringLiteral("ӘәҒғҚқҢңӨөҰұҮүҺһІі") << QByteArray();  // round trip only
    }
    void kazakhGradeWordsHaveTheirCodePageBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto encoded = EncodeKz1048(text);
        QVERIFY(encoded.has_value());
        if (!bytes.isEmpty())
            QCOMPARE(*encoded, bytes);
        QCOMPARE(DecodeKz1048(*encoded), text);
    }

    void everyByteSurvivesARoundTrip() {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all.append(static_cast<char>(b));
        const auto back = EncodeKz1048(DecodeKz1048(all));
        QVERIFY(back.has_value());
        QCOMPARE(*back, all);
    }

    void charactersOutsideTheCodePageAreRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << QStringLiteral("школа 学");
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("greek") << QStringLiteral("α");
        // Private-use characters other than the undefined byte's own stand-in: stored as
        // their low byte they would put a line break or another letter into the file.
        QTest::newRow("private-use line feed") << (QStringLiteral("a") + QChar(0xF70A) + QStringLiteral("b"));
        QTest::newRow("private-use carriage return") << QString(QChar(0xF70D));
        QTest::newRow("private-use letter") << QString(QChar(0xF741));
        QTest::newRow("private-use cyrillic byte") << QString(QChar(0xF7E0));
    }
    void charactersOutsideTheCodePageAreRefused() {
        QFETCH(QString, text);
        QVERIFY(!EncodeKz1048(text).has_value());
        QVERIFY(!IsKz1048Representable(text));
        int bad = -1;
        QVERIFY(!JoinStoredLines({"1", text, "3"}, &bad).has_value());
        QCOMPARE(bad, 1);
    }

    void splitsLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{QString()};
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("last line without crlf") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lf only") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("blank values kept") << QByteArray(" a \r\n\r\n") << QStringList{" a ", ""};
    }
    void splitsLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitStoredLines(bytes), lines);
    }

    void joinsWithCrLfAndFlattensLineBreaks() {
        const auto bytes = JoinStoredLines({"a", "", "two\r\nlines", "x\ny"});
        QVERIFY(bytes.has_value());
        QCOMPARE(*bytes, QByteArray("a\r\n\r\ntwo lines\r\nx y\r\n"));
    }

    void readExactLines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("missingLine");  // 0: no error
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("exact") << QByteArray("1\r\n2\r\n3\r\n") << 3 << 0 << QStringList{"1", "2", "3"};
        QTest::newRow("more lines ignored")
            << QByteArray("1\r\n2\r\n3\r\n4\r\n") << 3 << 0 << QStringList{"1", "2", "3"};
        QTest::newRow("last without crlf") << QByteArray("1\r\n2\r\n3") << 3 << 0 << QStringList{"1", "2", "3"};
        QTest::newRow("short") << QByteArray("1\r\n2\r\n") << 3 << 3 << QStringList{"1", "2"};
        QTest::newRow("empty file") << QByteArray() << 3 << 1 << QStringList();
    }
    void readExactLines() {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        QFETCH(int, missingLine);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        QVERIFY(WriteBytes(path, content));
        const LinesRead read = ReadExactLines(path, count);
        QCOMPARE(read.lines, lines);
        if (missingLine == 0) {
            QVERIFY(!read.error);
        } else {
            QVERIFY(read.error);
            QCOMPARE(read.error->line, missingLine);
            QVERIFY(read.error->message().contains(path));
        }
    }

    void missingFileIsReportedAsMissing() {
        QTemporaryDir dir;
        const LinesRead read = ReadAllLines(dir.filePath("none.txt"));
        QVERIFY(read.missing);
        QVERIFY(read.error);
        QVERIFY(read.error->message().contains("none.txt"));
    }

    // What is no stored file is refused at once and not read: it gives no line, an error
    // that names the file and says why, and is not taken for a missing file.
    void refusesWhatIsNoStoredFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "на месте файла — папка";
        QTest::newRow("a link to an endless device") << "/dev/zero"
                                                     << "это не обычный файл, а устройство, канал или сокет";
        QTest::newRow("a FIFO no program writes to") << "fifo"
                                                     << "это не обычный файл, а устройство, канал или сокет";
        QTest::newRow("a value file of 16 MB and a byte") << "value file over"
                                                          << "файл больше 16 МБ, такой файл программа не читает";
        QTest::newRow("a name list of 16 MB and a byte") << "name list over"
                                                         << "файл больше 16 МБ, такой файл программа не читает";
    }
    void refusesWhatIsNoStoredFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        const QByteArray name = QFile::encodeName(path);
        if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("f.txt"));
        } else if (kind == "/dev/zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "fifo") {
            QCOMPARE(mkfifo(name.constData(), 0644), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\r\n2\r\n3\r\n");
            QVERIFY(file.resize((16 << 20) + 1));  // sparse
        }
        // A reader that waits in open() for a writer is let go by one, so that the test
        // ends either way; it then counts as a failure.
        std::atomic<bool> done = false;
        std::atomic<bool> readerWaited = false;
        std::thread writer;
        if (kind == "fifo")
            writer = std::thread([&] {
                for (int i = 0; i < 100 && !done; ++i) {
                    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        readerWaited = true;
                        ::close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        QElapsedTimer timer;
        timer.start();
        const LinesRead read = kind == "name list over" ? ReadAllLines(path) : ReadExactLines(path, 3);
        const qint64 elapsed = timer.elapsed();
        done = true;
        if (writer.joinable())
            writer.join();
        QVERIFY(!readerWaited);
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
        QVERIFY(read.error);
        QCOMPARE(read.error->message(), QStringLiteral("Файл \"%1\": %2").arg(path, reason));
        QVERIFY(read.lines.isEmpty());
        QVERIFY(!read.missing);
        QVERIFY(read.unreadable());
    }

    // Up to the bound a file is read as any other: a file of just 16 MB, a name list of the
    // 300,000 names of the benchmark (3.3 MB).
    void readsFilesUpToTheirBound() {
        QTemporaryDir dir;
        const QString values = dir.filePath("values.txt");
        {
            QFile file(values);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("5520\r\n8040\r\n");
            QVERIFY(file.resize(16 << 20));  // the rest of the file is one line of zero bytes
        }
        const LinesRead exact = ReadExactLines(values, 2);
        QVERIFY(!exact.error);
        QCOMPARE(exact.lines, (QStringList{"5520", "8040"}));

        const QString list = dir.filePath("names.txt");
        QByteArray names;
        for (int i = 0; i < 300000; ++i)
            names += "Name " + QByteArray::number(100000 + i) + "\r\n";
        QVERIFY(names.size() > 3000000);
        QVERIFY(WriteBytes(list, names));
        const LinesRead all = ReadAllLines(list);
        QVERIFY(!all.error);
        QCOMPARE(all.lines.size(), 300000);
        QCOMPARE(all.lines.first(), QStringLiteral("Name 100000"));
        QCOMPARE(all.lines.last(), QStringLiteral("Name 399999"));
    }

    // A file the user may not read: told so in Russian. The read runs as a user who is
    // not the file's owner (root's child becomes "nobody"; root may read anything).
    void fileWithoutReadPermissionIsToldSo() {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        QVERIFY(WriteBytes(path, "1\r\n"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeOther));
        const QString expected = QStringLiteral("Файл \"%1\": не удалось открыть файл (нет прав доступа)").arg(path);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            const LinesRead read = ReadAllLines(path);
            _exit(read.unreadable() && read.error->message() == expected ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void writeThenReadIsByteExact() {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        const QStringList values{"5 (үздік)", "", " x ", "10800"};
        QVERIFY(!WriteLinesAtomically(path, values));
        QCOMPARE(ReadBytes(path), QByteArray::fromHex("352028BFE7E4B3EA290D0A0D0A2078200D0A31303830300D0A"));
        QCOMPARE(ReadAllLines(path).lines, values);
    }

    // A folder, a FIFO or a link to one in a stored file's place is told and left as it
    // is, without waiting for a writer that never comes.
    void writeLeavesWhatIsNoStoredFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "на месте файла — папка";
        QTest::newRow("a FIFO") << "fifo"
                                << "это не обычный файл, а устройство, канал или сокет";
        QTest::newRow("a link to a FIFO") << "link"
                                          << "это не обычный файл, а устройство, канал или сокет";
    }
    void writeLeavesWhatIsNoStoredFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        const QString fifo = kind == "link" ? dir.filePath("fifo") : path;
        if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("f.txt"));
        } else {
            QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
            if (kind == "link")
                QVERIFY(QFile::link(fifo, path));
        }
        // A writer that waits in open() for the other end is let go, so that the test ends
        // either way; it then counts as a failure.
        std::atomic<bool> done = false;
        std::atomic<bool> waited = false;
        std::thread other;
        if (kind != "folder")
            other = std::thread([&] {
                for (int i = 0; i < 100 && !done; ++i) {
                    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        waited = true;
                        ::close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        const auto error = WriteLinesAtomically(path, {"new"});
        done = true;
        if (other.joinable())
            other.join();
        QVERIFY(!waited);
        QVERIFY(error);
        QCOMPARE(error->message(),
                 QStringLiteral("Файл \"%1\": не удалось открыть файл для записи (%2)").arg(path, reason));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        if (kind == "folder")
            QVERIFY(S_ISDIR(info.st_mode));
        else if (kind == "fifo")
            QVERIFY(S_ISFIFO(info.st_mode));
        else
            QVERIFY(S_ISLNK(info.st_mode));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                 kind == "link" ? QStringList({"f.txt", "fifo"}) : QStringList({"f.txt"}));
    }

    void failedWriteLeavesTheOldFile_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("folder missing") << "nofolder";
        QTest::newRow("unstorable character") << "badchar";
        QTest::newRow("read-only folder and file") << "readonly";
        QTest::newRow("disk full") << "diskfull";
    }
    void failedWriteLeavesTheOldFile() {
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString path = dir.filePath("f.txt");
        QStringList values{"new"};
        if (why == "nofolder") {
            path = dir.filePath("Bazy/f.txt");
        } else {
            QVERIFY(WriteBytes(path, "old\r\n"));
        }
        if (why == "badchar")
            values = {"new", QStringLiteral("学")};
        if (why == "readonly") {
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            // A file that may be written is written in place: here neither may be.
            QFile::setPermissions(path, QFileDevice::ReadOwner);
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        rlimit fileSize{};
        getrlimit(RLIMIT_FSIZE, &fileSize);
        if (why == "diskfull") {
            // Files may grow to 100 bytes: the write then fails with EFBIG, as on a full disk.
            values = {QString(300, QLatin1Char('n'))};
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{100, fileSize.rlim_max};
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        const auto error = WriteLinesAtomically(path, values);
        setrlimit(RLIMIT_FSIZE, &fileSize);
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(error);
        QVERIFY(error->message().contains(path));
        if (why == "nofolder") {
            QVERIFY(!QFile::exists(path));
            QVERIFY(!QDir(dir.filePath("Bazy")).exists());
        } else {
            QCOMPARE(ReadBytes(path), QByteArray("old\r\n"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), why == "nofolder" ? 0 : 1);
    }

    // A shared install: the folder lets nobody but its owner add a file, the stored file
    // may be written by all. The write runs in a child process as a user who is not the
    // folder's owner (root's child becomes "nobody"; root itself may add files anywhere).
    void folderThatRefusesNewFilesGetsTheFileWrittenInPlace_data() {
        QTest::addColumn<int>("room");  // bytes a file may grow to; 0 for no limit
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("told");
        QTest::newRow("written in place") << 0 << QByteArray("5 (\xBF\xE7\xE4\xB3\xEA)\r\nnew\r\n") << "";
        QTest::newRow("in-place write stops short, old bytes back")
            << 12 << QByteArray("old line\r\n")
            << "не удалось записать файл (файл больше, чем позволено: превышен предел размера файла); прежнее "
               "содержимое файла восстановлено";
    }
    void folderThatRefusesNewFilesGetsTheFileWrittenInPlace() {
        QFETCH(int, room);
        QFETCH(QByteArray, after);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        QVERIFY(WriteBytes(path, "old line\r\n"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther));
        const bool root = geteuid() == 0;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      (root ? QFileDevice::WriteOwner : QFileDevice::Permissions()) |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
        // The user's own cache and temporary folders, where the old bytes are kept during the write.
        const QString cache = dir.filePath("cache");
        const QString temp = dir.filePath("tmp");
        for (const QString& folder : {cache, temp}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(!root || chown(QFile::encodeName(folder).constData(), kNobody, kNobody) == 0);
        }
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (root && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
            qputenv("TMPDIR", QFile::encodeName(temp));
            if (room > 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{rlim_t(room), rlim_t(room)};
                setrlimit(RLIMIT_FSIZE, &small);
            }
            // The folder really refuses: a new file cannot be made beside the old one.
            QFile probe(dir.filePath("probe"));
            if (probe.open(QIODevice::WriteOnly))
                _exit(4);
            const auto error = WriteLinesAtomically(path, {QStringLiteral("5 (үздік)"), "new"});
            if (!error)
                _exit(0);
            if (!told.isEmpty() && error->message().contains(told) && error->message().contains(path))
                _exit(1);
            _exit(2);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), told.isEmpty() ? 0 : 1);
        QCOMPARE(ReadBytes(path), after);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.txt"});
        QCOMPARE(QDir(cache + "/brivna").entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Each failure told with the system's reason, as the user's own disk gives it. The
    // small disks are tmpfs mounts in a mount namespace of the child's own (they need root).
    void failureSaysWhatTheSystemSaid_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("asInstallUser");
        QTest::addColumn<QString>("message");  // %1: the file
        QTest::newRow("written in place, disk full")
            << "full" << true
            << "Файл \"%1\": не удалось записать файл (нет свободного места на диске); прежнее содержимое файла "
               "восстановлено";
        QTest::newRow("replaced, disk full")
            << "full" << false << "Файл \"%1\": не удалось записать файл (нет свободного места на диске)";
        QTest::newRow("read-only disk")
            << "read-only" << false
            << "Файл \"%1\": не удалось открыть файл для записи (диск доступен только для чтения)";
        QTest::newRow("file that may not be written")
            << "not writable" << true << "Файл \"%1\": не удалось открыть файл для записи (нет прав на запись)";
    }
    void failureSaysWhatTheSystemSaid() {
        QFETCH(QString, condition);
        QFETCH(bool, asInstallUser);
        QFETCH(QString, message);
        SharedInstall install;
        const QByteArray old = "old line\r\n";
        QVERIFY(install.lay(old));
        if (condition != "not writable" && !install.root)
            QSKIP("mounting a small disk needs root");
        ChildRun run;
        run.asInstallUser = asInstallUser;
        run.environment = {"XDG_CACHE_HOME=" + install.cache(), "TMPDIR=" + install.temp()};
        run.reportFile = install.file();
        if (condition == "not writable") {
            QVERIFY(QFile::setPermissions(install.file(),
                                          QFileDevice::ReadOwner | QFileDevice::ReadOther |
                                              (install.root ? QFileDevice::WriteOwner : QFileDevice::Permissions())));
        } else {
            // 16 KiB, of which the filler takes two pages and the old file one: one page
            // is free, and the old file's page once it is emptied.
            run.privateMounts = true;
            run.setUp = [&] {
                if (!MountSmallDisk(install.folder(), 16))
                    return false;
                QFile filler(install.folder() + "/filler");
                QFile file(install.file());
                if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(8192, 'f')) != 8192 ||
                    !file.open(QIODevice::WriteOnly) || file.write(old) != old.size())
                    return false;
                filler.close();
                file.close();
                if (!QFile::setPermissions(install.file(), kEveryoneReadsAndWrites))
                    return false;
                return condition != "read-only" || mount(nullptr, QFile::encodeName(install.folder()).constData(),
                                                         nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
            };
        }
        const ChildEnd end = RunChild(
            run, [&] { return Message(WriteLinesAtomically(install.file(), {QString(9998, QLatin1Char('n'))})); });
        if (end.exitCode == 90 || end.exitCode == 91)
            QSKIP("this machine does not let the test mount a small disk");
        QCOMPARE(end.exitCode, 0);
        QCOMPARE(end.message, message.arg(install.file()));
        QCOMPARE(end.file, old);
        QCOMPARE(install.copyFiles(), QStringList());
    }

    // A write in place cut off by the end of its process (the file size limit's signal
    // ends it at a byte of the test's choosing), then the next start of the program. The
    // copy of the old bytes lies in the user's cache folder, or in the temporary folder
    // where the cache folder cannot be used. Where the file was changed otherwise before
    // that start, or the copy is one of the earlier version, the file is left as it
    // stands, the copy dropped, nothing said.
    void cutOffWriteInPlaceIsPutRightAtTheNextStart_data() {
        QTest::addColumn<qint64>("writeLimit");  // bytes a file may reach before its writer dies
        QTest::addColumn<bool>("cacheUsable");
        QTest::addColumn<bool>("fileCut");         // the file holds the new bytes' start after the kill
        QTest::addColumn<QString>("then");         // what happens to the file or its copy before the start
        QTest::addColumn<qint64>("restoreLimit");  // the restore itself cut off there; -1 not
        QTest::addColumn<bool>("told");
        QTest::addColumn<QByteArray>("ends");  // the file at the end
        const QByteArray old = QByteArray("old line\r\n").repeated(30);
        const QByteArray fresh = QByteArray("0123456789\r\n").repeated(400);
        const QByteArray cut = fresh.left(2000);
        QTest::newRow("killed while the copy is written") << 100LL << true << false << "" << -1LL << false << old;
        QTest::newRow("killed between the truncation and the last byte")
            << 2000LL << true << true << "" << -1LL << true << old;
        QTest::newRow("the same, the cache folder unusable") << 2000LL << false << true << "" << -1LL << true << old;
        // As a kill right after the truncation leaves it.
        QTest::newRow("killed right after the truncation")
            << 2000LL << true << true << "emptied" << -1LL << true << old;
        QTest::newRow("killed after the last byte") << 2000LL << true << true << "whole" << -1LL << false << fresh;
        QTest::newRow("the restore killed too") << 2000LL << true << true << "" << 100LL << true << old;
        QTest::newRow("the bytes the cut left, put there as a new file")
            << 2000LL << true << true << "new file" << -1LL << false << cut;
        QTest::newRow("emptied by hand once the cut write had settled")
            << 2000LL << true << true << "emptied later" << -1LL << false << QByteArray();
        QTest::newRow("a copy of the earlier version, which kept no more than the old bytes")
            << 2000LL << true << true << "earlier copy" << -1LL << false << cut;
    }
    void cutOffWriteInPlaceIsPutRightAtTheNextStart() {
        QFETCH(qint64, writeLimit);
        QFETCH(bool, cacheUsable);
        QFETCH(bool, fileCut);
        QFETCH(QString, then);
        QFETCH(qint64, restoreLimit);
        QFETCH(bool, told);
        QFETCH(QByteArray, ends);
        SharedInstall install;
        const QByteArray old = QByteArray("old line\r\n").repeated(30);
        const QByteArray fresh = QByteArray("0123456789\r\n").repeated(400);
        QVERIFY(install.lay(old));
        ChildRun run;
        run.asInstallUser = true;
        run.killedAtTheLimit = true;
        // A file where the cache folder should be: its folder for copies cannot be made.
        run.environment = {"XDG_CACHE_HOME=" + (cacheUsable ? install.cache() : install.file()),
                           "TMPDIR=" + install.temp()};
        run.fileSizeLimit = writeLimit;
        const ChildEnd write = RunChild(run, [&] {
            return Message(WriteLinesAtomically(install.file(), QStringList(400, QStringLiteral("0123456789"))));
        });
        QCOMPARE(write.signal, SIGXFSZ);
        QCOMPARE(ReadBytes(install.file()), fileCut ? fresh.left(writeLimit) : old);
        QCOMPARE(install.copyFiles().size(), 1);
        if (then == "emptied") {
            QVERIFY(WriteBytes(install.file(), QByteArray()));
        } else if (then == "whole") {
            QVERIFY(WriteBytes(install.file(), fresh));
        } else if (then == "new file") {
            const QString beside = install.folder() + "/1.txt.new";
            QVERIFY(WriteBytes(beside, fresh.left(writeLimit)));
            QCOMPARE(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(install.file()).constData()), 0);
            QVERIFY(QFile::setPermissions(install.file(), kEveryoneReadsAndWrites));
        } else if (then == "emptied later") {
            // Beyond the 10 s within which the cut write's own change may still land.
            QTest::qSleep(11000);
            QVERIFY(WriteBytes(install.file(), QByteArray()));
        } else if (then == "earlier copy") {
            // Its first line, the stored file's path, the new and the old bytes' length and
            // hash, then the old bytes.
            const auto fingerprint = [](const QByteArray& bytes) {
                return QByteArray::number(bytes.size()) + ' ' +
                       QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
            };
            const QString key = QFileInfo(install.folder()).canonicalFilePath() + "/1.txt";
            QVERIFY(WriteBytes(install.copies() + '/' + install.copyFiles().first(),
                               "brivna: old bytes of a file written in place, v1\n" + key.toUtf8().toPercentEncoding() +
                                   '\n' + fingerprint(fresh) + '\n' + fingerprint(old) + '\n' + old));
        }

        run.fileSizeLimit = restoreLimit;
        if (restoreLimit >= 0) {
            const ChildEnd cut = RunChild(run, [&] { return RestoreInterruptedWrite(install.file()).value_or(""); });
            QCOMPARE(cut.signal, SIGXFSZ);
            QCOMPARE(ReadBytes(install.file()), old.left(restoreLimit));
            QCOMPARE(install.copyFiles().size(), 1);
        }
        run.fileSizeLimit = -1;
        run.reportFile = install.file();
        const ChildEnd restore = RunChild(run, [&] { return RestoreInterruptedWrite(install.file()).value_or(""); });
        QCOMPARE(restore.exitCode, 0);
        QCOMPARE(restore.message, told ? QStringLiteral("Файл \"%1\" был записан не до конца: программа прервалась во "
                                                        "время записи. Его прежнее содержимое восстановлено из копии, "
                                                        "сделанной перед записью; то, что тогда сохранялось, не "
                                                        "сохранено.")
                                             .arg(install.file())
                                       : QString());
        QCOMPARE(restore.file, ends);
        QCOMPARE(install.copyFiles(), QStringList());
        // Nothing is left to do at the start after.
        QCOMPARE(RunChild(run, [&] { return RestoreInterruptedWrite(install.file()).value_or(""); }).message,
                 QString());
        QCOMPARE(ReadBytes(install.file()), ends);
    }

    // Two data folders of one user, both cut off: each gets its own old bytes back.
    void copiesOfTwoDataFoldersDoNotMix() {
        SharedInstall first, second;
        const QByteArray firstOld = QByteArray("first\r\n").repeated(40);
        const QByteArray secondOld = QByteArray("second\r\n").repeated(40);
        QVERIFY(first.lay(firstOld));
        QVERIFY(second.lay(secondOld));
        ChildRun run;
        run.asInstallUser = true;
        run.killedAtTheLimit = true;
        run.environment = {"XDG_CACHE_HOME=" + first.cache(), "TMPDIR=" + first.temp()};
        run.fileSizeLimit = 2000;
        for (const SharedInstall* install : {&first, &second})
            QCOMPARE(RunChild(run,
                              [&] {
                                  return Message(
                                      WriteLinesAtomically(install->file(), QStringList(1000, QStringLiteral("x"))));
                              })
                         .signal,
                     SIGXFSZ);
        QCOMPARE(ReadBytes(first.file()).size(), 2000);
        QCOMPARE(ReadBytes(second.file()).size(), 2000);
        QCOMPARE(first.copyFiles().size(), 2);
        run.fileSizeLimit = -1;
        QVERIFY(!RunChild(run, [&] { return RestoreInterruptedWrite(second.file()).value_or(""); }).message.isEmpty());
        QCOMPARE(ReadBytes(second.file()), secondOld);
        QCOMPARE(ReadBytes(first.file()).size(), 2000);
        QVERIFY(!RunChild(run, [&] { return RestoreInterruptedWrite(first.file()).value_or(""); }).message.isEmpty());
        QCOMPARE(ReadBytes(first.file()), firstOld);
        QCOMPARE(first.copyFiles(), QStringList());
    }

    // A folder of copies that others may write into could hold a copy that is not the
    // user's: nothing in it is written into a stored file.
    void copiesInAFolderOthersMayWriteAreNotUsed() {
        SharedInstall install;
        const QByteArray old = QByteArray("old line\r\n").repeated(30);
        QVERIFY(install.lay(old));
        ChildRun run;
        run.asInstallUser = true;
        run.killedAtTheLimit = true;
        run.environment = {"XDG_CACHE_HOME=" + install.cache(), "TMPDIR=" + install.temp()};
        run.fileSizeLimit = 2000;
        QCOMPARE(
            RunChild(
                run,
                [&] { return Message(WriteLinesAtomically(install.file(), QStringList(1000, QStringLiteral("y")))); })
                .signal,
            SIGXFSZ);
        const QByteArray cut = ReadBytes(install.file());
        QCOMPARE(cut, QByteArray("y\r\n").repeated(1000).left(2000));
        run.fileSizeLimit = -1;
        QVERIFY(QFile::setPermissions(install.copies(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                                            QFileDevice::ExeOther));
        QCOMPARE(RunChild(run, [&] { return RestoreInterruptedWrite(install.file()).value_or(""); }).message,
                 QString());
        QCOMPARE(ReadBytes(install.file()), cut);
        QVERIFY(QFile::setPermissions(install.copies(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(!RunChild(run, [&] { return RestoreInterruptedWrite(install.file()).value_or(""); }).message.isEmpty());
        QCOMPARE(ReadBytes(install.file()), old);
    }
};

QTEST_GUILESS_MAIN(StoredTextTest)
#include "tst_stored_text.moc"
