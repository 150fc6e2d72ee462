// A window that a picture button shows comes out on top of the others with the keyboard
// focus, on the real binary under openbox: after the settings window was closed, and
// after a double click, whose second press makes the window manager raise the window
// clicked in over the one the first click showed.

#include "app/MainButtons.h"
#include "preview/PreviewButtons.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QTest>

#include <chrono>

using testsupport::ButtonCentre;
using testsupport::RunningProgram;
using testsupport::XSession;

namespace {

const QString kMainTitle = QStringLiteral("Brivna");
const QString kPreviewTitle = QStringLiteral("Предварительный просмотр");
const QString kSettingsTitle = QStringLiteral("Настройки текста");

struct ProgramFolder : testsupport::ProgramFolder {
    ProgramFolder() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}
};

// The window is the top of the window manager's stacking order and holds the keyboard
// focus, and still does half a second later: a window that the window manager puts back
// under another one a moment after it came up does not count. Then the pointer, moved to
// the window's middle, is over it. False, the test failed, otherwise.
bool OnTopWithTheFocus(const XSession& x, const RunningProgram& program, const QString& window) {
    if (!program.waitUntilIdle())
        return false;
    int held = 0;
    const bool stays = x.waitUntil(
        [&] {
            const QStringList stacking = x.stackingOrder();
            const bool onTop = !stacking.isEmpty() && stacking.last() == window && x.focusedWindow() == window;
            held = onTop ? held + 1 : 0;
            return held >= 5;  // polled every 100 ms
        },
        QStringLiteral("the window %1 on top with the keyboard focus").arg(window), 20000);
    if (!stays) {
        testsupport::FailTest(QStringLiteral("the window %1 is not on top with the keyboard focus").arg(window));
        return false;
    }
    const QSize size = x.windowSize(window);
    return x.movePointer(window, QPoint(size.width() / 2, size.height() / 2));
}

// The user brings `front` to the front, as from a task bar, over `back`.
bool BringOver(const XSession& x, const QString& front, const QString& back) {
    return x.focus(front) && x.waitUntil(
                                 [&] {
                                     const QStringList stacking = x.stackingOrder();
                                     return stacking.contains(back) && stacking.indexOf(front) > stacking.indexOf(back);
                                 },
                                 QStringLiteral("the window %1 over the window %2").arg(front, back));
}

enum class On { MainWindow, Preview };

}  // namespace

Q_DECLARE_METATYPE(On)

class WindowOnTopTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    WindowOnTopTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private slots:
    // The settings window opened, the preview shown over it and the settings window closed;
    // the main window brought to the front, over the preview; then the PreviewButton.
    void thePreviewComesOnTopAfterTheSettingsWindowClosed() {
        ProgramFolder folder;
        QVERIFY(folder.ready());
        RunningProgram program(*mX, folder);
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());
        const QPoint previewButton = ButtonCentre(app::kMainButtons[app::kPreviewButton]);
        QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])));
        const QString settings = program.waitForWindow(kSettingsTitle);
        QVERIFY(!settings.isEmpty());
        QVERIFY(program.click(main, previewButton));
        const QString preview = program.waitForWindow(kPreviewTitle);
        QVERIFY(!preview.isEmpty());
        QVERIFY(program.requestClose(settings));
        QVERIFY(program.waitUntilClosed(settings));

        QVERIFY(BringOver(*mX, main, preview));
        QVERIFY(mX->click(main, previewButton));
        QVERIFY(OnTopWithTheFocus(*mX, program, preview));
    }

    void aDoubleClickLeavesTheWindowOnTop_data() {
        QTest::addColumn<On>("on");
        QTest::addColumn<int>("button");  // in the table of the window's buttons
        QTest::addColumn<QString>("shows");
        // Whether a click showed the window before, the user moved it aside and brought the
        // window clicked in over it: the preview comes up centred over the main window's
        // FormatAndPreviewButton, and the second press would land on the preview.
        QTest::addColumn<bool>("movedAside");
        QTest::newRow("the PreviewButton") << On::MainWindow << app::kPreviewButton << kPreviewTitle << false;
        QTest::newRow("the SettingsButton") << On::MainWindow << app::kSettingsButton << kSettingsTitle << false;
        QTest::newRow("the HelpButton") << On::MainWindow << app::kHelpButton
                                        << QStringLiteral("Системные требования и авторское право") << false;
        // Start-up ticks the RussianBox, so the click shows the preview.
        QTest::newRow("the FormatAndPreviewButton, the preview moved aside")
            << On::MainWindow << app::kFormatAndPreviewButton << kPreviewTitle << true;
        QTest::newRow("the preview's FormatButton")
            << On::Preview << preview::kFormatButton << QStringLiteral("Настройка теста") << false;
    }
    void aDoubleClickLeavesTheWindowOnTop() {
        QFETCH(On, on);
        QFETCH(int, button);
        QFETCH(QString, shows);
        QFETCH(bool, movedAside);
        ProgramFolder folder;
        QVERIFY(folder.ready());
        RunningProgram program(*mX, folder);
        QString clickedIn = program.waitForWindow(kMainTitle);
        QVERIFY(!clickedIn.isEmpty());
        QPoint at = ButtonCentre(app::kMainButtons[button]);
        if (on == On::Preview) {
            QVERIFY(program.click(clickedIn, ButtonCentre(app::kMainButtons[app::kPreviewButton])));
            clickedIn = program.waitForWindow(kPreviewTitle);
            QVERIFY(!clickedIn.isEmpty());
            at = ButtonCentre(preview::kPreviewButtons[button]);
        }
        if (movedAside) {
            QVERIFY(program.click(clickedIn, at));
            const QString shown = program.waitForWindow(shows);
            QVERIFY(!shown.isEmpty());
            // To the lower right of the 1600 x 1200 screen, below the main window's buttons.
            mX->run(QStringLiteral("xdotool"), {"windowmove", "--sync", shown, "800", "620"});
            QVERIFY(BringOver(*mX, clickedIn, shown));
        }
        QVERIFY(program.waitUntilIdle());
        QVERIFY(mX->doubleClick(clickedIn, at));
        const QString shown = program.waitForWindow(shows);
        QVERIFY(!shown.isEmpty());
        QVERIFY(OnTopWithTheFocus(*mX, program, shown));
    }
};

QTEST_GUILESS_MAIN(WindowOnTopTest)
#include "tst_window_on_top.moc"
