// Start-up on whatever the data folder holds: the real program in a real X server. A
// layout file that is missing, short or cannot be read, or another stored file that is
// not a plain file, never stops the program: its window shows, a message over it tells
// what stands in place, and the close keeps what the user had. A stored file the
// program's user cannot read is never written over: what the user does meanwhile is kept
// in the file beside it ("Bazy/1-new.txt" beside "Bazy/1.txt"), and once an administrator
// makes the file readable again (chmod 644) the next run goes on from the newer of the
// two, says so, and puts it back into the file itself. A data folder that may be entered
// but not listed is guarded against a second copy like any other.

#include "app/MainButtons.h"
#include "common/FieldTable.h"
#include "common/StoredText.h"
#include "preview/PreviewButtons.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/LayoutFixtures.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

using testsupport::ButtonCentre;
using testsupport::OwnLayout;
using testsupport::Px;
using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::SchoolValues;
using testsupport::StoredFile;
using testsupport::StoredLines;
using testsupport::TwipsCentre;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

const QString kTitle = QStringLiteral("Brivna");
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

QByteArray Stored(const QStringList& lines) { return common::JoinStoredLines(lines).value(); }

// The first `given` lines of OwnLayout(), then design places and the school's values.
QByteArray Completed(int given) {
    QStringList lines = testsupport::DesignLayout(SchoolValues());
    const QStringList own = OwnLayout();
    for (int n = 1; n <= given; ++n)
        lines[n - 1] = own[n - 1];
    return Stored(lines);
}

constexpr uid_t kNobody = 65534;
bool IsRoot() { return geteuid() == 0; }

// The address sanitizer reserves terabytes of address space at the program's start: in a
// build under it, the bound is the sanitizer's own, on the memory the program uses, in
// place of one on its address space.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif
#ifdef UNDER_ADDRESS_SANITIZER
const QStringList kMemoryBound{QStringLiteral("ASAN_OPTIONS=hard_rss_limit_mb=4096")};
#else
const QStringList kMemoryBound;
#endif

// What the program's process starts with: a bound on its memory, so that a program that
// read an endless file would fail within seconds instead of filling the machine's memory
// (with kMemoryBound in its environment); and, where the test needs a user whom the file
// system may refuse, another user than root (root may read and list anything).
std::function<void()> ChildSetUp(bool asAnotherUser) {
    return [asAnotherUser] {
#ifndef UNDER_ADDRESS_SANITIZER
        const rlimit memory{rlim_t(4) << 30, rlim_t(4) << 30};
        setrlimit(RLIMIT_AS, &memory);
#endif
        if (asAnotherUser && geteuid() == 0)
            testsupport::AsUser(kNobody)();
    };
}

// Hands the program folder to the user the program runs as: the folder itself may be
// entered by all, and Bazy with its files belongs to that user.
void HandOver(const testsupport::ProgramFolder& folder) {
    if (!IsRoot())
        return;
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
    const QString bazy = folder.bazy(QString());
    QVERIFY(chown(QFile::encodeName(bazy).constData(), kNobody, kNobody) == 0);
    for (const QString& name : QDir(bazy).entryList(QDir::Files))
        QVERIFY(chown(QFile::encodeName(folder.bazy(name)).constData(), kNobody, kNobody) == 0);
}

// The laid-down settings file's 16 lines.
QList<QByteArray> LaidDownSettings() { return StoredLines(ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/9.txt"))); }

// Write-only for its owner: the program's user may replace it but not read it; or
// readable again, as an administrator's chmod 644 leaves it.
bool CloseToReading(const QString& path, bool closed) {
    return ::chmod(QFile::encodeName(path).constData(), closed ? 0200 : 0644) == 0;
}

// The stored file the test closes to reading, and what the user does to it meanwhile.
enum class Closed { Settings, TextFormat, DirectorsList };

}  // namespace

Q_DECLARE_METATYPE(Closed)

class StartUpTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    StartUpTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    std::unique_ptr<testsupport::ProgramFolder> newFolder() const {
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
        return program.waitUntilIdle() && program.windowNow(kTitle, RunningProgram::Dialog, true).isEmpty() &&
               program.windowNow(kSettingsTitle, RunningProgram::Dialog, true).isEmpty() &&
               program.windowNow(kFormatTitle, RunningProgram::Dialog, true).isEmpty();
    }

    bool paste(const RunningProgram& program, const QString& window, QPoint box, const QString& text) const {
        return mX->offer(text.toUtf8()) && program.click(window, box) &&
               program.pressKeys(window, {"ctrl+a", "ctrl+v"}) && program.waitUntilIdle();
    }

private slots:
    // The main window shows whatever the layout file is, with one message over it; after
    // the close the layout file is whole, or, where it could not be read, left as it was
    // with the layout written beside it (and the close says so in a second message).
    void startsWhateverTheStoredFilesAre_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("written");        // the layout file after the close
        QTest::addColumn<QByteArray>("writtenBeside");  // the file beside it, "<missing>" for none
        const QByteArray none("<missing>");
        QTest::newRow("no layout file") << "no layout file" << Completed(0) << none;
        QTest::newRow("59 lines") << "59 lines" << Completed(59) << none;
        QTest::newRow("80 lines") << "80 lines" << Completed(80) << none;
        QTest::newRow("layout file a link to /dev/zero") << "link to /dev/zero" << QByteArray() << Completed(0);
        QTest::newRow("layout file a FIFO") << "fifo" << QByteArray() << Completed(0);
        QTest::newRow("layout file another user may not read")
            << "no read permission" << Stored(OwnLayout()) << Completed(0);
        QTest::newRow("layout file of 100 MB") << "100 MB" << QByteArray() << Completed(0);
        QStringList hugeLine = OwnLayout();
        hugeLine[0] = QString(1 << 20, QLatin1Char('7'));
        QTest::newRow("a position line of a million digits") << "huge line" << Stored(hugeLine) << none;
        QTest::newRow("settings file a FIFO") << "settings fifo" << Stored(OwnLayout()) << none;
        QTest::newRow("director's name list a FIFO") << "name list fifo" << Stored(OwnLayout()) << none;
    }
    void startsWhateverTheStoredFilesAre() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, writtenBeside);
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QString layout = folder->bazy(QStringLiteral("1.txt"));
        QVERIFY(WriteBytes(folder->bazy(QStringLiteral("9.txt")), Stored(SchoolValues())));
        QVERIFY(WriteBytes(layout, Stored(OwnLayout())));
        const auto makeFifo = [](const QString& path) {
            QFile::remove(path);
            return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        };
        if (setup == "no layout file") {
            QVERIFY(QFile::remove(layout));
        } else if (setup.endsWith(QLatin1String(" lines"))) {
            QVERIFY(WriteBytes(layout, Stored(OwnLayout().mid(0, setup.section(QLatin1Char(' '), 0, 0).toInt()))));
        } else if (setup == "link to /dev/zero") {
            QVERIFY(QFile::remove(layout));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), layout));
        } else if (setup == "fifo") {
            QVERIFY(makeFifo(layout));
        } else if (setup == "100 MB") {
            QFile file(layout);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(100 << 20));  // zero bytes after the 94 lines, up to 100 MB
        } else if (setup == "huge line") {
            QVERIFY(WriteBytes(layout, written));
        } else if (setup == "settings fifo") {
            QVERIFY(makeFifo(folder->bazy(QStringLiteral("9.txt"))));
        } else if (setup == "name list fifo") {
            QVERIFY(makeFifo(folder->bazy(QStringLiteral("3.txt"))));
        }
        const bool anotherUser = setup == "no read permission";
        if (anotherUser) {
            HandOver(*folder);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(QFile::setPermissions(layout, QFileDevice::WriteOwner));
        }
        const QFileInfo before(layout);

        RunningProgram program(*mX, *folder, ChildSetUp(anotherUser), kMemoryBound);
        const QString main = program.waitForWindow(kTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not show");
        const QString box = program.waitForWindow(kTitle, RunningProgram::Dialog);
        QVERIFY2(!box.isEmpty(), "no message told what start-up found");
        QVERIFY(program.windows().contains(main));
        // A message of a few lines: it fits the screen, however long the file's lines.
        const QSize size = mX->windowSize(box);
        QVERIFY2(size.width() < 1200 && size.height() < 500,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QVERIFY(program.answerBox(box));
        QCOMPARE(program.process().state(), QProcess::Running);

        QVERIFY(program.requestClose(main));
        if (writtenBeside != "<missing>") {
            const QString shutDown = program.waitForWindow(kTitle, RunningProgram::Dialog);
            QVERIFY2(!shutDown.isEmpty(), "the close did not tell where the layout went");
            QVERIFY(program.answerBox(shutDown));
        }
        QCOMPARE(program.waitForEnd(), 0);

        QCOMPARE(ReadBytes(folder->bazy(QStringLiteral("1-new.txt"))), writtenBeside);
        if (writtenBeside == "<missing>") {
            QCOMPARE(ReadBytes(layout), written);
        } else {
            // Left as it was: the same kind of file, link and size.
            const QFileInfo after(layout);
            QCOMPARE(after.isSymLink(), before.isSymLink());
            QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
            QCOMPARE(after.isFile(), before.isFile());
            QCOMPARE(after.size(), before.size());
            QCOMPARE(after.permissions(), before.permissions());
            if (after.isFile() && !after.isSymLink() && !written.isEmpty())
                QCOMPARE(ReadBytes(layout), written);
        }
        if (setup == "settings fifo" || setup == "name list fifo") {
            struct stat info {};
            const QString name = setup == "settings fifo" ? QStringLiteral("9.txt") : QStringLiteral("3.txt");
            QCOMPARE(lstat(QFile::encodeName(folder->bazy(name)).constData(), &info), 0);
            QVERIFY(S_ISFIFO(info.st_mode));
        }
    }

    // A text format file that is no plain file is told when the format is applied, and
    // the preview still opens; the file stays as it was.
    void aTextFormatFileThatIsNoFileIsTold() {
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QString textFormat = folder->bazy(QStringLiteral("2.txt"));
        QVERIFY(QFile::remove(textFormat));
        QCOMPARE(mkfifo(QFile::encodeName(textFormat).constData(), 0644), 0);
        RunningProgram program(*mX, *folder, ChildSetUp(false), kMemoryBound);
        const QString main = program.waitForWindow(kTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not show");
        QVERIFY(program.click(main, testsupport::ButtonCentre(app::kMainButtons[app::kFormatAndPreviewButton])));
        const QString box = program.waitForWindow(QStringLiteral("Настройка теста"), RunningProgram::Dialog);
        QVERIFY2(!box.isEmpty(), "no message told of the text format file");
        QVERIFY(program.answerBox(box));
        QVERIFY(!program.waitForWindow(QStringLiteral("Предварительный просмотр")).isEmpty());
        QVERIFY(program.requestClose(main));
        QCOMPARE(program.waitForEnd(), 0);
        struct stat info {};
        QCOMPARE(lstat(QFile::encodeName(textFormat).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    // Run 1: the layout file cannot be read; a field is moved and the director typed; the
    // close writes them beside it. Run 2, the file readable again: they are taken from
    // there, and that close writes them into the layout file and removes the other.
    void workDoneWhileTheLayoutFileCannotBeReadGoesBackIntoIt() {
        if (!IsRoot())
            QSKIP("the program runs as another user than the files' owner: the test needs root");
        auto folder = newFolder();
        QVERIFY(folder->ready());
        HandOver(*folder);
        if (QTest::currentTestFailed())
            return;
        const QString layout = folder->bazy(QStringLiteral("1.txt"));
        const QString beside = folder->bazy(QStringLiteral("1-new.txt"));
        const QByteArray laidDown = ReadBytes(layout);
        QVERIFY(CloseToReading(layout, true));
        {
            RunningProgram program(*mX, *folder, ChildSetUp(true));
            const QString main = program.waitForWindow(kTitle);
            QVERIFY2(!main.isEmpty(), "the main window did not show");
            QVERIFY2(answer(program, kTitle), "start-up told nothing of the layout file");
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
            QVERIFY2(answer(program, kTitle), "the close did not tell where the layout went");
            QCOMPARE(program.waitForEnd(), 0);
        }
        // The design places, field 2 at X 420; the laid-down settings, the director typed.
        QList<QByteArray> done;
        for (const QString& line : testsupport::DesignPositionLines())
            done << line.toLatin1();
        done[3] = "420";
        QList<QByteArray> settings = LaidDownSettings();
        settings[10] = Hex("d1e8e4eef0eee220d12ed12e");  // Сидоров С.С.
        for (int i = 0; i < 16; ++i)
            done.insert(74 + i, settings[i]);
        QCOMPARE(ReadBytes(beside), StoredFile(done));
        QVERIFY(CloseToReading(layout, false));
        QCOMPARE(ReadBytes(layout), laidDown);

        RunningProgram program(*mX, *folder, ChildSetUp(true));
        const QString main = program.waitForWindow(kTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not show again");
        QVERIFY2(answer(program, kTitle), "start-up did not tell which file it took");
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
        if (!IsRoot())
            QSKIP("the program runs as another user than the files' owner: the test needs root");
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QByteArray oldList = Hex("cfe5f2f0eee2e020cf2ecf2e0d0a");  // Петрова П.П.
        QVERIFY(WriteBytes(folder->bazy(QStringLiteral("3.txt")), oldList));
        HandOver(*folder);
        if (QTest::currentTestFailed())
            return;
        const QString name = closed == Closed::Settings     ? QStringLiteral("9")
                             : closed == Closed::TextFormat ? QStringLiteral("2")
                                                            : QStringLiteral("3");
        const QString file = folder->bazy(name + QStringLiteral(".txt"));
        const QString beside = folder->bazy(name + QStringLiteral("-new.txt"));
        const QByteArray old = ReadBytes(file);
        const QString windowTitle = closed == Closed::TextFormat ? kFormatTitle : kSettingsTitle;
        QList<QByteArray> settings = LaidDownSettings();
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
                if (!answer(program, kTitle) ||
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
            RunningProgram program(*mX, *folder, ChildSetUp(true));
            const QString main = program.waitForWindow(kTitle);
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

        RunningProgram program(*mX, *folder, ChildSetUp(true));
        const QString main = program.waitForWindow(kTitle);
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
    // A data folder that may be entered and written but not listed (mode 0311) takes a
    // run and guards it: a second start ends at once, without a window or a message.
    void aFolderThatCannotBeListedIsGuarded() {
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QByteArray laidDown = ReadBytes(folder->bazy(QStringLiteral("1.txt")));
        HandOver(*folder);
        if (QTest::currentTestFailed())
            return;
        const QString bazy = folder->bazy(QString());
        QVERIFY(chmod(QFile::encodeName(bazy).constData(), 0311) == 0);

        RunningProgram first(*mX, *folder, ChildSetUp(true), kMemoryBound);
        const QString main = first.waitForWindow(kTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not show");
        // Once the program waits for input, start-up has put up whatever it had to tell,
        // shown or about to be shown.
        QVERIFY(first.waitUntilIdle());
        QVERIFY2(first.windowNow(kTitle, RunningProgram::Dialog, true).isEmpty(), "start-up told of a fault");

        RunningProgram second(*mX, *folder, ChildSetUp(true), kMemoryBound);
        QCOMPARE(second.waitForEnd(), 0);
        QCOMPARE(first.process().state(), QProcess::Running);

        QVERIFY(first.requestClose(main));
        QCOMPARE(first.waitForEnd(), 0);
        QVERIFY(chmod(QFile::encodeName(bazy).constData(), 0755) == 0);
        QCOMPARE(ReadBytes(folder->bazy(QStringLiteral("1.txt"))), laidDown);
    }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "tst_start_up.moc"
