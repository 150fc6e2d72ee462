// The real program in a real X server, started and closed as a user would.

#include "common/StoredText.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ProgramWindows.h"
#include "tests/support/RowBound.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using testsupport::ReadBytes;
using testsupport::XSession;

namespace {

std::unique_ptr<QProcess> Start(const XSession& x, const testsupport::ProgramFolder& folder) { return folder.start(x); }

struct ProgramFolder : testsupport::ProgramFolder {
    ProgramFolder() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}
};

}  // namespace

class BrivnaProgramTest : public QObject {
    Q_OBJECT
    std::unique_ptr<XSession> mX;
    testsupport::RowBound mBound{std::chrono::seconds(BRIVNA_ROW_SECONDS)};
    QTemporaryDir mOtherTemp;

    // A program that stops at start-up with a message box titled "Brivna": the box is
    // answered with Return as a user would, and the program's exit code given (-1 where
    // no box came or the program did not end).
    int answerStartUpBox(QProcess& program) const {
        const QString box = mX->waitForWindow(QStringLiteral("Brivna"));
        if (box.isEmpty() || program.state() != QProcess::Running) {
            testsupport::LogStacks(program);
            return -1;
        }
        if (!mX->pressKeys(box, {QStringLiteral("Return")}))
            return -1;
        return testsupport::RunToEnd(program, testsupport::kScreenTimeoutMs);
    }

private slots:
    void initTestCase() {
        mX = std::make_unique<XSession>();
        QVERIFY2(mX->ready(), qPrintable(mX->failure()));
    }
    void cleanupTestCase() { mX.reset(); }
    void init() { mBound.start(mX.get()); }
    void cleanup() { mBound.stop(); }

    void closingTheMainWindowWritesTheLayoutBack() {
        ProgramFolder folder;
        const QByteArray before = ReadBytes(folder.bazy(QStringLiteral("1.txt")));
        QFile::remove(folder.bazy(QStringLiteral("1.txt")));
        QFile out(folder.bazy(QStringLiteral("1.txt")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(before + "line 95\r\n");
        out.close();
        auto program = Start(*mX, folder);
        QVERIFY(!mX->waitForWindow(QStringLiteral("Brivna")).isEmpty());
        QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
        QCOMPARE(testsupport::RunToEnd(*program, testsupport::kScreenTimeoutMs), 0);
        QCOMPARE(ReadBytes(folder.bazy(QStringLiteral("1.txt"))), before);
    }

    // The second copy finds the first whatever temporary folder its environment names.
    void aSecondStartEndsAtOnceAndTouchesNothing_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("same environment") << QStringList{};
        QTest::newRow("another temporary folder") << QStringList{QStringLiteral("TMPDIR=%1").arg(mOtherTemp.path())};
    }
    void aSecondStartEndsAtOnceAndTouchesNothing() {
        QFETCH(QStringList, environment);
        ProgramFolder folder;
        auto first = Start(*mX, folder);
        const QString window = mX->waitForWindow(QStringLiteral("Brivna"));
        QVERIFY(!window.isEmpty());
        QFile::remove(folder.bazy(QStringLiteral("1.txt")));  // a second run that read it would fail loudly
        auto second = folder.start(*mX, {}, environment);
        QCOMPARE(testsupport::RunToEnd(*second, testsupport::kScreenTimeoutMs), 0);
        QVERIFY(!QFile::exists(folder.bazy(QStringLiteral("1.txt"))));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(mX->run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Brivna$"}).trimmed(),
                 window);
        QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
        QCOMPARE(testsupport::RunToEnd(*first, testsupport::kScreenTimeoutMs), 0);
        QVERIFY(QFile::exists(folder.bazy(QStringLiteral("1.txt"))));
    }

    // A missing layout file stops nothing: a message over the shown window tells it, and
    // the close writes the file whole.
    void aMissingLayoutFileIsToldAndWrittenAtTheClose() {
        ProgramFolder folder;
        QFile::remove(folder.bazy(QStringLiteral("1.txt")));
        auto program = Start(*mX, folder);
        QVERIFY(!testsupport::WaitForWindowOf(*mX, *program, QStringLiteral("Brivna"), false).isEmpty());
        const QString box = testsupport::WaitForWindowOf(*mX, *program, QStringLiteral("Brivna"), true);
        QVERIFY(!box.isEmpty());
        QVERIFY(testsupport::AnswerBox(*mX, *program, box));
        mX->closeWindow(QStringLiteral("Brivna"));
        QCOMPARE(testsupport::RunToEnd(*program, 20000), 0);
        QCOMPARE(common::SplitStoredLines(ReadBytes(folder.bazy(QStringLiteral("1.txt")))).size(), 94);
    }

    // The temporary folder plays no part in the one-copy rule: one that does not exist
    // stops nothing.
    void aTemporaryFolderThatIsNotThereStopsNothing() {
        ProgramFolder folder;
        auto program = folder.start(*mX, {}, {QStringLiteral("TMPDIR=%1/not-there").arg(mOtherTemp.path())});
        QVERIFY(!mX->waitForWindow(QStringLiteral("Brivna")).isEmpty());
        QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
        QCOMPARE(testsupport::RunToEnd(*program, testsupport::kScreenTimeoutMs), 0);
    }

    // A data folder that cannot be taken for another reason than a running copy stops
    // the program with a message, not silently; nothing is written.
    void aDataFolderThatCannotBeTakenStopsWithAMessage() {
        ProgramFolder folder;
        const QString bazy = folder.path() + QStringLiteral("/Bazy");
        QVERIFY(QDir(bazy).removeRecursively());
        QVERIFY(testsupport::WriteBytes(bazy, "not a folder\r\n"));
        auto program = Start(*mX, folder);
        QCOMPARE(answerStartUpBox(*program), 1);
        QCOMPARE(ReadBytes(bazy), QByteArray("not a folder\r\n"));
    }
};

QTEST_GUILESS_MAIN(BrivnaProgramTest)
#include "tst_brivna_program.moc"
