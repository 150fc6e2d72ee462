#include "common/StoredText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace common;

namespace {
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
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
        QTest::newRow("all kazakh letters")
            << QStringLiteral("ӘәҒғҚқҢңӨөҰұҮүҺһІі") << QByteArray();  // round trip only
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
    }
    void charactersOutsideTheCodePageAreRefused() {
        QFETCH(QString, text);
        QVERIFY(!EncodeKz1048(text).has_value());
        QVERIFY(!IsKz1048Representable(text));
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
        QTest::newRow("more lines ignored") << QByteArray("1\r\n2\r\n3\r\n4\r\n") << 3 << 0 << QStringList{"1", "2", "3"};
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
        WriteBytes(path, content);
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
        QTest::newRow("read-only folder") << "readonly";
    }
    void failedWriteLeavesTheOldFile() {
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString path = dir.filePath("f.txt");
        QStringList values{"new"};
        if (why == "nofolder") {
            path = dir.filePath("Bazy/f.txt");
        } else {
            WriteBytes(path, "old\r\n");
        }
        if (why == "badchar")
            values = {"new", QStringLiteral("学")};
        if (why == "readonly") {
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const auto error = WriteLinesAtomically(path, values);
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
};

QTEST_GUILESS_MAIN(StoredTextTest)
#include "tst_stored_text.moc"
