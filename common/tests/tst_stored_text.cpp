#include "common/StoredText.h"

#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace common;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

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

    void writeThenReadIsByteExact() {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        const QStringList values{"5 (үздік)", "", " x ", "10800"};
        QVERIFY(!WriteLinesAtomically(path, values));
        QCOMPARE(ReadBytes(path), QByteArray::fromHex("352028BFE7E4B3EA290D0A0D0A2078200D0A31303830300D0A"));
        QCOMPARE(ReadAllLines(path).lines, values);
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
            << 12 << QByteArray("old line\r\n") << "прежнее содержимое файла восстановлено";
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
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (root && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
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
    }
};

QTEST_GUILESS_MAIN(StoredTextTest)
#include "tst_stored_text.moc"
