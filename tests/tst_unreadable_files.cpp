// Stored files that the program's user cannot read, on the real program in a real X
// server, run as another user than the files' owner (root reads anything): what the user
// does meanwhile is kept in the file beside each ("Bazy/1-new.txt" beside "Bazy/1.txt"),
// the file itself is never written over, and once an administrator makes it readable
// again (chmod 644) the next run goes on from the newer of the two, says so, and puts it
// back into the file itself, after which the file beside it is gone.

#include "app/MainButtons.h"
#include "common/FieldTable.h"
#include "preview/PreviewButtons.h"
#include "tests/support/LayoutFixtures.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

using testsupport::ButtonCentre;
using testsupport::Px;
using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::StoredFile;
using testsupport::StoredLines;
using testsupport::TwipsCentre;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

constexpr uid_t kNobody = 65534;

const QString kMainTitle = QStringLiteral("Brivna");
const QString kPreviewTitle = QStringLiteral("Предварительный просмотр");
const QString kSettingsTitle = QStringLiteral("Настройки текста");
const QString kFormatTitle = QStringLiteral("Настройка теста");

// Places in the windows' client areas, from their designs in twips.
const QPoint kPupilList = TwipsCentre(1800, 720, 6015, 315);        // main window, Combo1
const QPoint kText1 = TwipsCentre(120, 600, 5775, 285);             // settings window
const QPoint kDirectorRussian = TwipsCentre(8280, 600, 3735, 315);  // settings window, Combo1
const QPoint kStyleBox = TwipsCentre(6360, 120, 2295, 315);         // text format window, Combo2
const QPoint kRightArrow(Px(11655) - 6, Px(8280 + 255 / 2));        // preview window, HScroll1

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// The program as "nobody", who owns the data folder but may not read the file the test
// closes to it.
std::function<void()> AsNobody() {
    return [] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(120);
    };
}

// The folder handed to "nobody": the program's folder may be entered, Bazy and its files
// are that user's.
bool HandOver(const testsupport::ProgramFolder& folder) {
    if (!QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther))
        return false;
    const QString bazy = folder.bazy(QString());
    if (chown(QFile::encodeName(bazy).constData(), kNobody, kNobody) != 0)
        return false;
    for (const QString& name : QDir(bazy).entryList(QDir::Files))
        if (chown(QFile::encodeName(folder.bazy(name)).constData(), kNobody, kNobody) != 0)
            return false;
    return true;
}

// Write-only for its owner: "nobody" may replace it but not read it; or readable again.
bool CloseToReading(const QString& path, bool closed) {
    return ::chmod(QFile::encodeName(path).constData(), closed ? 0200 : 0644) == 0;
}

// The stored file the test closes to reading, and what the user does to it meanwhile.
enum class Closed { Settings, TextFormat, DirectorsList };

}  // namespace

Q_DECLARE_METATYPE(Closed)

class UnreadableFilesTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    UnreadableFilesTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    QList<QByteArray> mLaidDownSettings;

    void prepare() override {
        if (geteuid() != 0)
            QSKIP("the program runs as another user than the files' owner: the test needs root");
        mLaidDownSettings = StoredLines(ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/9.txt")));
        QCOMPARE(mLaidDownSettings.size(), 16);
    }

    static std::unique_ptr<testsupport::ProgramFolder> newFolder() {
        return std::make_unique<testsupport::ProgramFolder>(QStringLiteral(BRIVNA_BINARY),
                                                            QStringLiteral(LAID_DOWN_BAZY));
    }

    // A message box with this title, answered; false, the test failed, when none comes.
    static bool answer(const RunningProgram& program, const QString& title) {
        const QString box = program.waitForWindow(title, RunningProgram::Dialog);
        return !box.isEmpty() && program.answerBox(box);
    }

    // Once the program waits for input, nothing it had to tell is up or about to be.
    static bool toldNothing(const RunningProgram& program) {
        return program.waitUntilIdle() && program.windowNow(kMainTitle, RunningProgram::Dialog, true).isEmpty() &&
               program.windowNow(kSettingsTitle, RunningProgram::Dialog, true).isEmpty() &&
               program.windowNow(kFormatTitle, RunningProgram::Dialog, true).isEmpty();
    }

    bool paste(const RunningProgram& program, const QString& window, QPoint box, const QString& text) const {
        return mX->offer(text.toUtf8()) && program.click(window, box) &&
               program.pressKeys(window, {"ctrl+a", "ctrl+v"}) && program.waitUntilIdle();
    }

private slots:
    // Run 1: the layout file cannot be read; a field is moved and the director typed; the
    // close writes them beside it. Run 2, the file readable again: they are taken from
    // there, and that close writes them into the layout file and removes the other.
    void workDoneWhileTheLayoutFileCannotBeReadGoesBackIntoIt() {
        auto folder = newFolder();
        QVERIFY(folder->ready());
        QVERIFY(HandOver(*folder));
        const QString layout = folder->bazy(QStringLiteral("1.txt"));
        const QString beside = folder->bazy(QStringLiteral("1-new.txt"));
        const QByteArray laidDown = ReadBytes(layout);
        QVERIFY(CloseToReading(layout, true));
        {
            RunningProgram program(*mX, *folder, AsNobody());
            const QString main = program.waitForWindow(kMainTitle);
            QVERIFY2(!main.isEmpty(), "the main window did not show");
            QVERIFY2(answer(program, kMainTitle), "start-up told nothing of the layout file");
            // The first pupil of the sheet, so that the surname field has a caption to select.
            QVERIFY(program.click(main, kPupilList));
            QVERIFY(program.pressKeys(main, {"Down"}));
            QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kPreviewButton])));
            const QString preview = program.waitForWindow(kPreviewTitle);
            QVERIFY2(!preview.isEmpty(), "the preview did not show");
            // The surname field at its design place (left 360, top 960), three steps right.
            const common::FieldSpec& surname = common::Field(2);
            QVERIFY(testsupport::SelectPreviewField(*mX, preview,
                                                    QRect(Px(360), Px(960), Px(surname.width), Px(surname.height))));
            for (int i = 0; i < 3; ++i)
                QVERIFY(program.click(preview, kRightArrow));
            QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])));
            const QString settings = program.waitForWindow(kSettingsTitle);
            QVERIFY2(!settings.isEmpty(), "the settings window did not show");
            QVERIFY(paste(program, settings, kDirectorRussian, QStringLiteral("Сидоров С.С.")));

            QVERIFY(program.requestClose(main));
            QVERIFY2(answer(program, kMainTitle), "the close did not tell where the layout went");
            QCOMPARE(program.waitForEnd(), 0);
        }
        // The design places, field 2 at X 420; the laid-down settings, the director typed.
        QList<QByteArray> done;
        for (const QString& line : testsupport::DesignPositionLines())
            done << line.toLatin1();
        done[3] = "420";
        QList<QByteArray> settings = mLaidDownSettings;
        settings[10] = Hex("d1e8e4eef0eee220d12ed12e");  // Сидоров С.С.
        for (int i = 0; i < 16; ++i)
            done.insert(74 + i, settings[i]);
        QCOMPARE(ReadBytes(beside), StoredFile(done));
        QVERIFY(CloseToReading(layout, false));
        QCOMPARE(ReadBytes(layout), laidDown);

        RunningProgram program(*mX, *folder, AsNobody());
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not show again");
        QVERIFY2(answer(program, kMainTitle), "start-up did not tell which file it took");
        QVERIFY(program.requestClose(main));
        QCOMPARE(program.waitForEnd(), 0);
        QCOMPARE(ReadBytes(layout), StoredFile(done));
        QVERIFY(!QFileInfo::exists(beside));
    }

    // The same for the settings file, the text format file and a name list, each closed
    // to reading in turn: what the user types into that window reaches the file beside
    // it at the window's close, and goes back into the file itself in the next run.
    void workDoneWhileAWindowsFileCannotBeReadGoesBackIntoIt_data() {
        QTest::addColumn<Closed>("closed");
        QTest::newRow("settings file") << Closed::Settings;
        QTest::newRow("text format file") << Closed::TextFormat;
        QTest::newRow("director's name list") << Closed::DirectorsList;
    }
    void workDoneWhileAWindowsFileCannotBeReadGoesBackIntoIt() {
        QFETCH(Closed, closed);
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QByteArray oldList = Hex("cfe5f2f0eee2e020cf2ecf2e0d0a");  // Петрова П.П.
        QVERIFY(WriteBytes(folder->bazy(QStringLiteral("3.txt")), oldList));
        QVERIFY(HandOver(*folder));
        const QString name = closed == Closed::Settings     ? QStringLiteral("9")
                             : closed == Closed::TextFormat ? QStringLiteral("2")
                                                            : QStringLiteral("3");
        const QString file = folder->bazy(name + QStringLiteral(".txt"));
        const QString beside = folder->bazy(name + QStringLiteral("-new.txt"));
        const QByteArray old = ReadBytes(file);
        const QString windowTitle = closed == Closed::TextFormat ? kFormatTitle : kSettingsTitle;
        QList<QByteArray> settings = mLaidDownSettings;
        settings[0] = Hex("d8eaeeebe02de3e8ecede0e7e8ff20b92037");  // Школа-гимназия № 7
        const QByteArray written = closed == Closed::Settings ? StoredFile(settings)
                                   : closed == Closed::TextFormat
                                       ? "Times New Roman\r\n" +
                                             Hex("e6e8f0edfbe920eaf3f0f1e8e2edfbe9") +  // жирный курсивный
                                             "\r\n\r\n"
                                       : Hex("d1e8e4eef0eee220d12ed12e0d0a");  // Сидоров С.С.

        // Brings up the window whose file is closed, once what was found is told: at
        // start-up, or, for the text format, at the click of the main window's format
        // button, which reads the file first.
        const auto openWindow = [&](const RunningProgram& program, const QString& main) {
            if (closed != Closed::TextFormat) {
                if (!answer(program, kMainTitle) ||
                    !program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])))
                    return QString();
                return program.waitForWindow(kSettingsTitle);
            }
            if (!program.click(main, ButtonCentre(app::kMainButtons[app::kFormatAndPreviewButton])) ||
                !answer(program, kFormatTitle))
                return QString();
            const QString preview = program.waitForWindow(kPreviewTitle);
            if (preview.isEmpty() ||
                !program.click(preview, ButtonCentre(preview::kPreviewButtons[preview::kFormatButton])))
                return QString();
            return program.waitForWindow(kFormatTitle);
        };

        QVERIFY(CloseToReading(file, true));
        {
            RunningProgram program(*mX, *folder, AsNobody());
            const QString main = program.waitForWindow(kMainTitle);
            QVERIFY2(!main.isEmpty(), "the main window did not show");
            const QString window = openWindow(program, main);
            QVERIFY2(!window.isEmpty(), "the window did not show after the file was told");
            if (closed == Closed::Settings)
                QVERIFY(paste(program, window, kText1, QStringLiteral("Школа-гимназия № 7")));
            else if (closed == Closed::TextFormat)
                QVERIFY(paste(program, window, kStyleBox, QStringLiteral("жирный курсивный")));
            else
                QVERIFY(paste(program, window, kDirectorRussian, QStringLiteral("Сидоров С.С.")));
            QVERIFY(program.requestClose(window));
            QVERIFY2(answer(program, windowTitle), "the close did not tell where the file went");
            QVERIFY(program.waitUntilClosed(window));
            QVERIFY(program.requestClose(main));
            QCOMPARE(program.waitForEnd(), 0);
        }
        QCOMPARE(ReadBytes(beside), written);
        QVERIFY(CloseToReading(file, false));
        QCOMPARE(ReadBytes(file), old);

        RunningProgram program(*mX, *folder, AsNobody());
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not show again");
        const QString window = openWindow(program, main);
        QVERIFY2(!window.isEmpty(), "the window did not show again after which file was taken was told");
        QVERIFY(program.requestClose(window));
        QVERIFY(program.waitUntilClosed(window));
        QVERIFY2(toldNothing(program), "the close that put the file back told something");
        QCOMPARE(ReadBytes(file), closed == Closed::DirectorsList ? oldList + written : written);
        QVERIFY(!QFileInfo::exists(beside));
        QVERIFY(program.requestClose(main));
        QCOMPARE(program.waitForEnd(), 0);
    }
};

QTEST_GUILESS_MAIN(UnreadableFilesTest)
#include "tst_unreadable_files.moc"
