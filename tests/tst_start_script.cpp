// The program started the way scripts/start.sh starts it (through scripts/run.sh), from
// the repository's root, where there is no Bazy: a name typed into a signatory box joins
// its list in the Bazy beside the program.

#include "app/MainButtons.h"
#include "tests/support/ProgramFolder.h"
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

constexpr int Px(int twips) { return twips / 15; }  // 96 dpi

QPoint ButtonCentre(const common::PictureButtonSpec& spec) {
    return {Px(spec.leftTwips + common::kPictureButtonTwips / 2), Px(spec.topTwips + common::kPictureButtonTwips / 2)};
}

// Combo1 of the settings window, the Russian director (left, top, width, height in twips).
constexpr QRect kDirectorBox(8280, 600, 3735, 315);

}  // namespace

class StartScriptTest : public QObject {
    Q_OBJECT
    std::unique_ptr<XSession> mX;
    testsupport::RowBound mBound{std::chrono::seconds(BRIVNA_ROW_SECONDS)};

private slots:
    void initTestCase() {
        mX = std::make_unique<XSession>();
        QVERIFY2(mX->ready(), qPrintable(mX->failure()));
    }
    void cleanupTestCase() { mX.reset(); }
    void init() { mBound.start(mX.get()); }
    void cleanup() { mBound.stop(); }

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

        QProcess program;
        program.setProcessEnvironment(mX->environment());
        program.setWorkingDirectory(root.path());
        program.setChildProcessModifier(testsupport::EndsWithThisProcess());  // run.sh execs the program
        program.start(QStringLiteral("bash"), {QStringLiteral("scripts/run.sh")});
        QVERIFY(program.waitForStarted(10000));
        const QString main = mX->waitForWindow(QStringLiteral("Brivna"));
        QVERIFY(!main.isEmpty());

        mX->click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton]));
        const QString settingsTitle = QStringLiteral("Настройки текста");
        const QString settingsWindow = mX->waitForWindow(settingsTitle);
        QVERIFY(!settingsWindow.isEmpty());
        mX->click(settingsWindow, QPoint(Px(kDirectorBox.left() + kDirectorBox.width() / 2),
                                         Px(kDirectorBox.top() + kDirectorBox.height() / 2)));
        QVERIFY(mX->typeText(settingsWindow, QStringLiteral("Seitov S.S.")));
        // The click gave the box the focus and the typing reached it.
        QCOMPARE(mX->copiedText(settingsWindow, QStringLiteral("Seitov S.S.")), QStringLiteral("Seitov S.S."));
        QVERIFY(mX->closeWindow(settingsTitle));
        // A failed list write would keep a message box of that title open.
        QVERIFY(mX->waitForNoWindow(settingsTitle));

        QCOMPARE(ReadBytes(root.filePath(QStringLiteral("build/bin/Bazy/3.txt"))), QByteArray("Seitov S.S.\r\n"));
        QVERIFY(!QDir(root.filePath(QStringLiteral("Bazy"))).exists());

        QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
        QCOMPARE(testsupport::RunToEnd(program, testsupport::kScreenTimeoutMs), 0);
        const QList<QByteArray> layout = ReadBytes(root.filePath(QStringLiteral("build/bin/Bazy/1.txt"))).split('\n');
        QCOMPARE(layout.value(84), QByteArray("Seitov S.S.\r"));
    }
};

QTEST_GUILESS_MAIN(StartScriptTest)
#include "tst_start_script.moc"
