// The grade table's size on the real main window under a window manager: at the first
// showing, maximised and restored, it is the window's outer size less 500 by less 2200
// twips, at 120, 1680 twips.
//
// The program runs with every widget a native window (QT_USE_NATIVE_WINDOWS), so the
// sheet is an X window of its own whose place and size xwininfo reads.

#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using testsupport::RunningProgram;
using testsupport::XSession;

class MainWindowFitTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    MainWindowFitTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    // The size of the main window's child window at the sheet's place (8, 112 px: 120,
    // 1680 twips at 15 twips a pixel), as "WxH"; empty when there is none.
    QString sheetSize(const QString& window) const {
        static const QRegularExpression kChild(QStringLiteral("\\s(\\d+x\\d+)\\+8\\+112\\s"));
        const QString children = mX->run(QStringLiteral("xwininfo"), {"-children", "-id", window});
        return kChild.match(children).captured(1);
    }
    // The frame the window manager has put round the window: left, right, top, bottom.
    QString frameExtents(const QString& window) const {
        const QString line = mX->run(QStringLiteral("xprop"), {"-id", window, "_NET_FRAME_EXTENTS"});
        return line.section(QLatin1Char('='), 1).trimmed();
    }
    // What `read` gives once it gives `expected`, or what it gave last when the wait ends
    // (the screen is then logged). `ask` asks the window manager again for the state the
    // step wants, now and then while the wait lasts: a request is idempotent, and one that
    // came while openbox was busy may have gone unheard.
    QString settled(const std::function<QString()>& read, const QString& expected,
                    const std::function<void()>& ask) const {
        QString seen;
        QElapsedTimer sinceAsked;
        mX->waitUntil(
            [&] {
                if (ask && (!sinceAsked.isValid() || sinceAsked.elapsed() > 10000)) {
                    ask();
                    sinceAsked.start();
                }
                seen = read();
                return seen == expected;
            },
            QStringLiteral("\"%1\"").arg(expected));
        return seen;
    }

private slots:
    void theSheetFollowsTheOuterSize() {
        testsupport::ProgramFolder folder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY));
        QVERIFY(folder.ready());
        RunningProgram program(*mX, folder, {}, {QStringLiteral("QT_USE_NATIVE_WINDOWS=1")});
        const QString window = program.waitForWindow(QStringLiteral("Brivna"));
        QVERIFY2(!window.isEmpty(), "no main window");

        // The client area is 13950 x 9450 twips, 930 x 630 px; openbox's default theme puts
        // a frame of 1, 1, 20, 5 px round it (none at the sides and bottom when maximised,
        // a title bar of 19), and the screen is 1600 x 1200 px.
        //   normal:    outer 932 x 655 px = 13980 x 9825 twips; sheet 13480 x 7625 twips
        //   maximised: outer 1600 x 1200 px = 24000 x 18000 twips; sheet 23500 x 15800 twips
        // Before the mend the first showing took the client area for the outer size:
        // 13450 x 7250 twips, 897 x 483 px.
        struct Step {
            const char* name;
            const char* wmState;  // what wmctrl asks of the window manager first
            const char* frame;
            const char* sheet;
        };
        const Step steps[] = {
            {"first showing", nullptr, "1, 1, 20, 5", "899x508"},
            {"maximised", "add,maximized_vert,maximized_horz", "0, 0, 19, 0", "1567x1053"},
            {"restored", "remove,maximized_vert,maximized_horz", "1, 1, 20, 5", "899x508"},
        };
        for (const Step& step : steps) {
            std::function<void()> ask;
            if (step.wmState)
                ask = [&] {
                    mX->run(QStringLiteral("wmctrl"), {"-i", "-r", window, "-b", QString::fromLatin1(step.wmState)});
                };
            const QString frame = QString::fromLatin1(step.frame);
            QVERIFY2(settled([&] { return frameExtents(window); }, frame, ask) == frame, step.name);
            const QString sheet = QString::fromLatin1(step.sheet);
            const QString seen = settled([&] { return sheetSize(window); }, sheet, {});
            QVERIFY2(
                seen == sheet,
                qPrintable(
                    QStringLiteral("%1: the sheet is %2, not %3").arg(QString::fromLatin1(step.name), seen, sheet)));
        }

        QVERIFY(program.requestClose(window));
        QCOMPARE(program.waitForEnd(), 0);
    }
};

QTEST_GUILESS_MAIN(MainWindowFitTest)
#include "tst_main_window_fit.moc"
