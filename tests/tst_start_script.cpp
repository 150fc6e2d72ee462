// The program started the way scripts/start.sh starts it (through scripts/run.sh), from
// the repository's root, where there is no Bazy: a name typed into a signatory box joins
// its list in the Bazy beside the program.

#include "app/MainButtons.h"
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

using testsupport::ButtonCentre;
using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::XSession;

namespace {

// Combo1 of the settings window, the Russian director (left, top, width, height in twips).
const QPoint kDirectorBox = testsupport::TwipsCentre(8280, 600, 3735, 315);

}  // namespace

class StartScriptTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    StartScriptTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private slots:
    void typedNameLandsInTheBazyBesideTheProgram() {
        // A checkout as the start script sees it: scripts/, and the build with its Bazy.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("scripts")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("build/bin/Bazy")));
        QVERIFY(QFile::copy(QStringLiteral(SCRIPTS_FOLDER "/run.sh"), root.filePath(QStringLiteral("scripts/run.sh"))));
        QVERIFY(QFile::copy(QStringLiteral(BRIVNA_BINARY), root.filePath(QStringLiteral("build/bin/brivna"))));
        for (const QString& name : QDir(QStringLiteral(LAID_DOWN_BAZY)).entryList(QDir::Files))
            QVERIFY(QFile::copy(QStringLiteral(LAID_DOWN_BAZY "/") + name,
                                root.filePath(QStringLiteral("build/bin/Bazy/") + name)));

        // run.sh execs the program, which so ends with the test as the script would.
        RunningProgram program(*mX, mX->start(QStringLiteral("bash"), {QStringLiteral("scripts/run.sh")}, root.path()));
        const QString main = mX->waitForWindow(QStringLiteral("Brivna"));
        QVERIFY(!main.isEmpty());

        QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])));
        const QString settingsTitle = QStringLiteral("Настройки текста");
        const QString settingsWindow = mX->waitForWindow(settingsTitle);
        QVERIFY(!settingsWindow.isEmpty());
        QVERIFY(program.click(settingsWindow, kDirectorBox));
        QVERIFY(program.typeText(settingsWindow, QStringLiteral("Seitov S.S.")));
        // The click gave the box the focus and the typing reached it.
        QCOMPARE(mX->copiedText(settingsWindow, QStringLiteral("Seitov S.S.")), QStringLiteral("Seitov S.S."));
        QVERIFY(mX->closeWindow(settingsTitle));
        // A failed list write would keep a message box of that title open.
        QVERIFY(mX->waitForNoWindow(settingsTitle));

        QCOMPARE(ReadBytes(root.filePath(QStringLiteral("build/bin/Bazy/3.txt"))), QByteArray("Seitov S.S.\r\n"));
        QVERIFY(!QDir(root.filePath(QStringLiteral("Bazy"))).exists());

        QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
        QCOMPARE(program.waitForEnd(), 0);
        const QList<QByteArray> layout = ReadBytes(root.filePath(QStringLiteral("build/bin/Bazy/1.txt"))).split('\n');
        QCOMPARE(layout.value(84), QByteArray("Seitov S.S.\r"));
    }
};

QTEST_GUILESS_MAIN(StartScriptTest)
#include "tst_start_script.moc"
