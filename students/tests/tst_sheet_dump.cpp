/*
 * Runs the sheet-dump program as a child process and judges it only by how it exits and what it
 * writes to its two output streams. Dump rows pair each XML workbook in the test data folder with
 * a stored text file, and the dump of Sheet1 must match that file byte for byte. Count rows add
 * --count and expect a tab-separated pair of numbers. Failure rows expect a nonzero exit code,
 * empty standard output and a message on standard error. Every run gets up to 30 seconds and must
 * end by a normal exit before its code or streams are checked.
 */
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// The folder macro and the slash join as string literals at compile time, so Data("index.xml") is
// that folder followed by /index.xml.
QString Data(const QString& name) { return QStringLiteral(STUDENTS_TEST_DATA "/") + name; }

}  // namespace

class SheetDumpTest : public QObject {
    Q_OBJECT
private slots:
    void dump_data();
    void dump();
    void count_data();
    void count();
    void failures_data();
    void failures();
};

void SheetDumpTest::dump_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");
    for (const char* name :
         {"index", "merge", "types", "linebreak", "richtext", "formula", "utf16le", "libreoffice", "excel2003"}) {
        const QString base = QString::fromLatin1(name);
        // For the name merge, the row reads merge.xml and compares its output with dump/merge.txt;
        // every row dumps Sheet1.
        QTest::newRow(name) << Data(base + ".xml") << "Sheet1" << Data("dump/" + base + ".txt");
    }
}

void SheetDumpTest::dump() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    QFile want(expected);
    // The reference is opened before the process starts, so a missing reference file fails the row
    // without running the program.
    QVERIFY(want.open(QIODevice::ReadOnly));

    QProcess dump;
    dump.start(QStringLiteral(SHEET_DUMP), {file, sheet});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitStatus(), QProcess::NormalExit);
    // Standard error is compared before the exit code, so a failing run shows its message in the
    // comparison rather than only a number.
    QCOMPARE(dump.readAllStandardError(), QByteArray());
    QCOMPARE(dump.exitCode(), 0);
    QCOMPARE(dump.readAllStandardOutput(), want.readAll());
}

void SheetDumpTest::count_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");
    // Rows and cells that hold a value: index.xml has four rows, six cells.
    QTest::newRow("index") << Data("index.xml") << QByteArray("4\t6\n");
    // merge.xml yields four rows and seven cells that hold a value.
    QTest::newRow("merge") << Data("merge.xml") << QByteArray("4\t7\n");
}

void SheetDumpTest::count() {
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    QProcess dump;
    dump.start(QStringLiteral(SHEET_DUMP), {QStringLiteral("--count"), file, QStringLiteral("Sheet1")});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dump.readAllStandardError(), QByteArray());
    QCOMPARE(dump.exitCode(), 0);
    QCOMPARE(dump.readAllStandardOutput(), expected);
}

void SheetDumpTest::failures_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("truncated file") << QStringList{Data("truncated.xml"), "Sheet1"};
    QTest::newRow("not a workbook") << QStringList{Data("notworkbook.xml"), "Sheet1"};
    QTest::newRow("missing file") << QStringList{Data("no-such-file.xml"), "Sheet1"};
    QTest::newRow("missing sheet") << QStringList{Data("index.xml"), "Sheet9"};
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("count of a truncated file") << QStringList{"--count", Data("truncated.xml"), "Sheet1"};
}

void SheetDumpTest::failures() {
    QFETCH(QStringList, arguments);
    QProcess dump;
    dump.start(QStringLiteral(SHEET_DUMP), arguments);
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitStatus(), QProcess::NormalExit);
    // A crash already fails the NormalExit check, so only a deliberate nonzero exit passes here.
    QVERIFY(dump.exitCode() != 0);
    QCOMPARE(dump.readAllStandardOutput(), QByteArray());
    const QByteArray message = dump.readAllStandardError();
    QVERIFY(!message.isEmpty());
    // filter() keeps every argument that contains .xml, so the --count row still finds its file,
    // and the no-arguments row skips the name check and needs only a nonempty message.
    const QStringList files = arguments.filter(QStringLiteral(".xml"));
    if (!files.isEmpty())
        QVERIFY2(message.contains(files.front().toUtf8()), message.constData());
}

// Runs under a core application, since the program is only run and read and no widgets are made.
QTEST_GUILESS_MAIN(SheetDumpTest)
#include "tst_sheet_dump.moc"
