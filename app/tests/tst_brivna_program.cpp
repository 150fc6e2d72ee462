// The real program in a real X server, started and closed as a user would.

#include "common/StoredText.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::XSession;

namespace {

const QString kTitle = QStringLiteral("Brivna");

struct ProgramFolder : testsupport::ProgramFolder {
    ProgramFolder() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}
};

}  // namespace

class BrivnaProgramTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    BrivnaProgramTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    QTemporaryDir mOtherTemp;

    // A program that stops at start-up with a message box titled "Brivna": the box is
    // answered as a user would, and the program's exit code given (-1 where no box came
    // or the program did not end).
    static int answerStartUpBox(RunningProgram& program) {
        const QString box = program.waitForWindow(kTitle, RunningProgram::Dialog);
        if (box.isEmpty() || !program.answerBox(box))
            return -1;
        return program.waitForEnd();
    }

private slots:
    void closingTheMainWindowWritesTheLayoutBack() {
        ProgramFolder folder;
        const QByteArray before = ReadBytes(folder.bazy(QStringLiteral("1.txt")));
        QFile::remove(folder.bazy(QStringLiteral("1.txt")));
        QFile out(folder.bazy(QStringLiteral("1.txt")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(before + "line 95\r\n");
        out.close();
        RunningProgram program(*mX, folder);
        QVERIFY(!mX->waitForWindow(kTitle).isEmpty());
        QVERIFY(mX->closeWindow(kTitle));
        QCOMPARE(program.waitForEnd(), 0);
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
        RunningProgram first(*mX, folder);
        const QString window = mX->waitForWindow(kTitle);
        QVERIFY(!window.isEmpty());
        QFile::remove(folder.bazy(QStringLiteral("1.txt")));  // a second run that read it would fail loudly
        RunningProgram second(*mX, folder, {}, environment);
        QCOMPARE(second.waitForEnd(), 0);
        QVERIFY(!QFile::exists(folder.bazy(QStringLiteral("1.txt"))));
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(mX->run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Brivna$"}).trimmed(),
                 window);
        QVERIFY(mX->closeWindow(kTitle));
        QCOMPARE(first.waitForEnd(), 0);
        QVERIFY(QFile::exists(folder.bazy(QStringLiteral("1.txt"))));
    }

    // A missing layout file stops nothing: a message over the shown window tells it, and
    // the close writes the file whole.
    void aMissingLayoutFileIsToldAndWrittenAtTheClose() {
        ProgramFolder folder;
        QFile::remove(folder.bazy(QStringLiteral("1.txt")));
        RunningProgram program(*mX, folder);
        const QString main = program.waitForWindow(kTitle);
        QVERIFY(!main.isEmpty());
        const QString box = program.waitForWindow(kTitle, RunningProgram::Dialog);
        QVERIFY(!box.isEmpty());
        QVERIFY(program.answerBox(box));
        QVERIFY(program.requestClose(main));
        QCOMPARE(program.waitForEnd(), 0);
        QCOMPARE(common::SplitStoredLines(ReadBytes(folder.bazy(QStringLiteral("1.txt")))).size(), 94);
    }

    // The temporary folder plays no part in the one-copy rule: one that does not exist
    // stops nothing.
    void aTemporaryFolderThatIsNotThereStopsNothing() {
        ProgramFolder folder;
        RunningProgram program(*mX, folder, {}, {QStringLiteral("TMPDIR=%1/not-there").arg(mOtherTemp.path())});
        QVERIFY(!mX->waitForWindow(kTitle).isEmpty());
        QVERIFY(mX->closeWindow(kTitle));
        QCOMPARE(program.waitForEnd(), 0);
    }

    // A data folder that cannot be taken for another reason than a running copy stops
    // the program with a message, not silently; nothing is written.
    void aDataFolderThatCannotBeTakenStopsWithAMessage() {
        ProgramFolder folder;
        const QString bazy = folder.path() + QStringLiteral("/Bazy");
        QVERIFY(QDir(bazy).removeRecursively());
        QVERIFY(testsupport::WriteBytes(bazy, "not a folder\r\n"));
        RunningProgram program(*mX, folder);
        QCOMPARE(answerStartUpBox(program), 1);
        QCOMPARE(ReadBytes(bazy), QByteArray("not a folder\r\n"));
    }
};

QTEST_GUILESS_MAIN(BrivnaProgramTest)
#include "tst_brivna_program.moc"
