// What the user typed is kept, on the real program in a real X server: a settings file
// that cannot be replaced (made immutable, as `chattr +i` leaves it) loses none of the
// values typed before the settings window's close, neither on the screen nor in the
// layout file that the program's close writes; and a value pasted with a line end, as a
// cell copied from a spreadsheet comes, goes into the boxes without it. Cyrillic text
// reaches the program through the clipboard (xclip), as xdotool cannot type it here.

#include "common/FieldTable.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <chrono>
#include <memory>

using testsupport::ProgramFolder;
using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::TwipsCentre;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

const QString kMainTitle = QStringLiteral("Brivna");
const QString kSettingsTitle = QStringLiteral("Настройки текста");
const QString kPreviewTitle = QStringLiteral("Предварительный просмотр");
const QString kFormatTitle = QStringLiteral("Настройка теста");

// The centre of a control in its window's client area, from its design place and size in
// twips.
const QPoint kSettingsButton = TwipsCentre(12720, 120, 525, 525);         // main window
const QPoint kPreviewButton = TwipsCentre(12120, 120, 525, 525);          // main window
const QPoint kPupilList = TwipsCentre(1800, 720, 6015, 315);              // main window, Combo1
const QPoint kFormatButton = TwipsCentre(720, 120, 525, 525);             // preview window
const QPoint kText1 = TwipsCentre(120, 600, 5775, 285);                   // settings window
const QPoint kDirectorRussian = TwipsCentre(8280, 600, 3735, 315);        // settings window, Combo1
const QPoint kDirectorKazakh = TwipsCentre(8280, 2280, 3735, 315);        // settings window, Combo4
const QPoint kFontNameBox = TwipsCentre(840, 120, 4335, 315);             // text format window, Combo1
const QPoint kFontStyleBox = TwipsCentre(6360, 120, 2295, 315);           // text format window, Combo2
const QPoint kFontSizeBox = TwipsCentre(9600, 120, 1215, 315);            // text format window, Combo3
const QPoint kFormatAndPreviewButton = TwipsCentre(7920, 600, 525, 525);  // main window, Image1

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Lines of the layout file that the test sets, by line number, KZ-1048 in hex.
using Lines = QMap<int, QByteArray>;

// The school's name and signatories on lines 75 to 78 and 85 to 90 when the program
// starts; the grade words on lines 79 to 84 stay as laid down.
const Lines kSchoolLines{
    {75, "d1f0e5e4edffff20f8eaeeebe020b92037"},  // Средняя школа № 7
    {76, "e32e20c0ebece0f2fb"},                  // г. Алматы
    {77, "b9203720eef0f2e020ece5eaf2e5ef"},      // № 7 орта мектеп
    {78, "c0ebece0f2fb209d2e"},                  // Алматы қ.
    {85, "c8e2e0edeee220c82ec82e"},              // Иванов И.И.
    {86, "cfe5f2f0eee2e020cf2ecf2e"},            // Петрова П.П.
    {87, "d1ece8f0edeee2e020c02ec02e"},          // Смирнова А.А.
    {88, "c8e2e0edeee220c82ec82e"},              // Иванов И.И.
    {89, "cfe5f2f0eee2e020cf2ecf2e"},            // Петрова П.П.
    {90, "d1ece8f0edeee2e020c02ec02e"},          // Смирнова А.А.
};

// The surname field's box on the preview, at its place in the laid-down layout file
// (lines 3 and 4: top, left), in pixels.
QRect SurnameBox() {
    const QList<QByteArray> lines = ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/1.txt")).split('\n');
    const common::FieldSpec& surname = common::Field(2);
    return QRect(testsupport::Px(lines[3].trimmed().toInt()), testsupport::Px(lines[2].trimmed().toInt()),
                 testsupport::Px(surname.width), testsupport::Px(surname.height));
}

// What the user pastes over three of them (a new Russian name line 1 and both directors),
// as the program's close must write it; every other line stays as the layout file gave
// it, none as the old settings file has it.
const Lines kTypedLines{
    {75, "d8eaeeebe02de3e8ecede0e7e8ff20b92037"},  // Школа-гимназия № 7
    {85, "d1e8e4eef0eee220d12ed12e"},              // Сидоров С.С.
    {88, "8de0f1fbeceee2e020aa2e"},                // Қасымова Ғ.
};

// An older settings file: each of its 16 lines "Старое значение".
QByteArray OldSettingsFile() {
    QByteArray bytes;
    for (int n = 1; n <= 16; ++n)
        bytes += Hex("d1f2e0f0eee520e7ede0f7e5ede8e5") + "\r\n";
    return bytes;
}

// The laid-down layout file with the lines of each set in place of its own, later sets
// over earlier ones.
QByteArray LayoutFile(const QByteArray& laidDown, const QList<Lines>& sets) {
    QList<QByteArray> lines = laidDown.split('\n');
    lines.removeLast();  // after the last line end
    for (QByteArray& line : lines)
        line.chop(1);  // its CR
    for (const Lines& set : sets)
        for (auto it = set.begin(); it != set.end(); ++it)
            lines[it.key() - 1] = Hex(it.value().constData());
    return lines.join("\r\n") + "\r\n";
}

// A file made immutable for as long as this lives, whatever the test's end.
class Immutable {
public:
    explicit Immutable(QString path) : mPath(std::move(path)) { mSet = Chattr(QStringLiteral("+i")); }
    ~Immutable() {
        if (mSet)
            Chattr(QStringLiteral("-i"));
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return mSet; }

private:
    bool Chattr(const QString& flag) const {
        QProcess chattr;
        chattr.start(QStringLiteral("chattr"), {flag, mPath});
        return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
    }
    QString mPath;
    bool mSet = false;
};

// The user at the keyboard, the mouse and the clipboard of one X session, who lets the
// program take each step before making the next.
class Desk {
public:
    Desk(const XSession& x, const RunningProgram& program) : mX(x), mProgram(program) {}

    bool click(const QString& window, QPoint at, int button = 1) const {
        // Two presses at one place within the double-click time (Qt's default is 400 ms)
        // would make a double click, which a line edit takes for no paste.
        if (mLastClick.isValid() && mLastClick.elapsed() < kDoubleClickMs)
            QThread::msleep(static_cast<unsigned long>(kDoubleClickMs - mLastClick.elapsed()));
        const bool clicked = mProgram.click(window, at, button);
        mLastClick.start();
        return clicked && mProgram.waitUntilIdle();
    }
    bool keys(const QString& window, const QStringList& names) const {
        return mProgram.pressKeys(window, names) && mProgram.waitUntilIdle();
    }
    // The window that a click on a button of another window brings up, or empty.
    QString open(const QString& from, QPoint button, const QString& title) const {
        if (!click(from, button))
            return {};
        return mProgram.waitForWindow(title);
    }
    // Puts the text on the clipboard ("clipboard") or on the selection a middle click
    // pastes ("primary"), as copying it in another program would.
    bool offer(const QString& text, const QString& selection = QStringLiteral("clipboard")) const {
        return mX.offer(text.toUtf8(), selection);
    }
    // The whole text of the box there, copied with the keys; asked until it is `expected`
    // or the wait ends.
    QString textOf(const QString& window, QPoint box, const QString& expected) const {
        if (!offer(QStringLiteral("<nothing copied>")) || !click(window, box))
            return {};
        return mX.copiedText(window, expected);
    }

private:
    static constexpr qint64 kDoubleClickMs = 500;
    const XSession& mX;
    const RunningProgram& mProgram;
    mutable QElapsedTimer mLastClick;
};

// What the user does after the settings window's failed close, before closing the program.
enum class Then { Nothing, PickAPupil, OpenTheSettingsAgain };

}  // namespace

Q_DECLARE_METATYPE(Then)

class TypedValuesKeptTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    TypedValuesKeptTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    static std::unique_ptr<ProgramFolder> newFolder() {
        return std::make_unique<ProgramFolder>(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY));
    }

private slots:
    void failedSettingsSaveKeepsTheTypedValues_data() {
        QTest::addColumn<Then>("then");
        QTest::newRow("the program closed next") << Then::Nothing;
        QTest::newRow("a pupil picked") << Then::PickAPupil;
        QTest::newRow("the settings window opened again") << Then::OpenTheSettingsAgain;
    }
    void failedSettingsSaveKeepsTheTypedValues() {
        QFETCH(Then, then);
        if (geteuid() != 0)
            QSKIP("chattr +i needs root");
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QByteArray laidDown = ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/1.txt"));
        QVERIFY(WriteBytes(folder->bazy("1.txt"), LayoutFile(laidDown, {kSchoolLines})));
        QVERIFY(WriteBytes(folder->bazy("9.txt"), OldSettingsFile()));
        RunningProgram program(*mX, *folder);
        const Desk desk(*mX, program);
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not appear");
        const QString settings = desk.open(main, kSettingsButton, kSettingsTitle);
        QVERIFY2(!settings.isEmpty(), "the settings window did not appear");

        // Each value pasted over the box's whole text, with the line end a copied cell has.
        const QList<QPair<QPoint, QString>> pasted{
            {kText1, QStringLiteral("Школа-гимназия № 7\n")},
            {kDirectorRussian, QStringLiteral("Сидоров С.С.\r\n")},
            {kDirectorKazakh, QStringLiteral("Қасымова Ғ.\n")},
        };
        for (const auto& [box, text] : pasted) {
            QVERIFY(desk.offer(text));
            QVERIFY(desk.click(settings, box));
            QVERIFY(desk.keys(settings, {"ctrl+a", "ctrl+v"}));
        }

        const Immutable locked(folder->bazy("9.txt"));
        QVERIFY2(locked.set(), "chattr +i failed");
        // Through the window manager, as the title bar's close box; the message that comes up
        // carries the same title.
        QVERIFY(program.requestClose(settings));
        const QString message = program.waitForWindow(kSettingsTitle, RunningProgram::Dialog);
        QVERIFY2(!message.isEmpty(), "no message told that the settings file was not written");
        QVERIFY(program.answerBox(message));
        QVERIFY2(mX->waitForNoWindow(kSettingsTitle), "the settings window stayed after the message");

        if (then == Then::PickAPupil) {
            QVERIFY(desk.click(main, kPupilList));
            QVERIFY(desk.keys(main, {"Down"}));
        } else if (then == Then::OpenTheSettingsAgain) {
            const QString again = desk.open(main, kSettingsButton, kSettingsTitle);
            QVERIFY2(!again.isEmpty(), "the settings window did not open again");
            QCOMPARE(desk.textOf(again, kText1, QStringLiteral("Школа-гимназия № 7")),
                     QStringLiteral("Школа-гимназия № 7"));
            QCOMPARE(desk.textOf(again, kDirectorRussian, QStringLiteral("Сидоров С.С.")),
                     QStringLiteral("Сидоров С.С."));
            QCOMPARE(desk.textOf(again, kDirectorKazakh, QStringLiteral("Қасымова Ғ.")), QStringLiteral("Қасымова Ғ."));
            // The user was told at the close, not again now: once the program waits for
            // input, a message would be up, shown or about to be.
            QVERIFY(program.waitUntilIdle());
            QVERIFY(program.windowNow(kSettingsTitle, RunningProgram::Dialog, true).isEmpty());
        }

        // The program's close tells nothing more and writes the typed values: it ends
        // without a message.
        QVERIFY(program.requestClose(main));
        QVERIFY(mX->waitUntil(
            [&] {
                return program.process().waitForFinished(0) || program.process().state() == QProcess::NotRunning ||
                       !program.windowNow(kMainTitle, RunningProgram::Dialog, true).isEmpty();
            },
            QStringLiteral("the program to end or tell something")));
        QVERIFY(program.windowNow(kMainTitle, RunningProgram::Dialog, true).isEmpty());
        QCOMPARE(program.waitForEnd(), 0);
        QCOMPARE(ReadBytes(folder->bazy("1.txt")), LayoutFile(laidDown, {kSchoolLines, kTypedLines}));
        QCOMPARE(ReadBytes(folder->bazy("9.txt")), OldSettingsFile());
    }

    // A text format file that cannot be replaced (immutable): the picks made in the text
    // format window stay on the page after its close says so, the main window's format
    // button does not put the file's older format back over them, and the window shows
    // them when it opens again.
    void failedTextFormatSaveKeepsThePicks() {
        if (geteuid() != 0)
            QSKIP("chattr +i needs root");
        auto folder = newFolder();
        QVERIFY(folder->ready());
        const QByteArray stored = ReadBytes(folder->bazy("2.txt"));  // Times New Roman, обычный, 12
        RunningProgram program(*mX, *folder);
        const Desk desk(*mX, program);
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not appear");
        // The first pupil, so that the surname field has a caption; then the stored format
        // on every field and the preview.
        QVERIFY(desk.click(main, kPupilList));
        QVERIFY(desk.keys(main, {"Down"}));
        const QString preview = desk.open(main, kFormatAndPreviewButton, kPreviewTitle);
        QVERIFY2(!preview.isEmpty(), "the preview did not appear");
        const QRect surname = SurnameBox();
        QVERIFY(testsupport::SelectPreviewField(*mX, preview, surname));
        QVERIFY(program.waitUntilIdle());
        const int storedRed = testsupport::RedPixels(mX->grab(preview), surname);

        // The next style word (жирный) and four sizes up (16), each picked with the arrow key.
        const QString format = desk.open(preview, kFormatButton, kFormatTitle);
        QVERIFY2(!format.isEmpty(), "the text format window did not appear");
        QVERIFY(desk.click(format, kFontStyleBox));
        QVERIFY(desk.keys(format, {"Down"}));
        QVERIFY(desk.click(format, kFontSizeBox));
        QVERIFY(desk.keys(format, {"Down", "Down", "Down", "Down"}));
        int pickedRed = storedRed;
        QVERIFY(
            mX->waitUntil([&] { return (pickedRed = testsupport::RedPixels(mX->grab(preview), surname)) != storedRed; },
                          QStringLiteral("the picks on the preview")));

        const Immutable locked(folder->bazy("2.txt"));
        QVERIFY2(locked.set(), "chattr +i failed");
        QVERIFY(program.requestClose(format));
        const QString message = program.waitForWindow(kFormatTitle, RunningProgram::Dialog);
        QVERIFY2(!message.isEmpty(), "no message told that the text format file was not written");
        QVERIFY(program.answerBox(message));
        QVERIFY(program.waitUntilClosed(format));

        // The format button reads the stored format again: the page keeps the picks.
        QVERIFY(desk.click(main, kFormatAndPreviewButton));
        QVERIFY(program.waitUntilIdle());
        QVERIFY(program.windowNow(kFormatTitle, RunningProgram::Dialog, true).isEmpty());
        QCOMPARE(testsupport::RedPixels(mX->grab(preview), surname), pickedRed);
        const QString again = desk.open(preview, kFormatButton, kFormatTitle);
        QVERIFY2(!again.isEmpty(), "the text format window did not open again");
        QCOMPARE(desk.textOf(again, kFontStyleBox, QStringLiteral("жирный")), QStringLiteral("жирный"));

        QVERIFY(program.requestClose(main));
        QCOMPARE(program.waitForEnd(), 0);
        QCOMPARE(ReadBytes(folder->bazy("2.txt")), stored);
    }

    // The text format window's boxes: a font name pasted with a line end goes in without
    // it; the size box refuses a paste that is no size, from the clipboard or the middle
    // button, and takes a size pasted with a line end; the close stores all three.
    void textFormatBoxesTakeWhatCanBeStored() {
        auto folder = newFolder();
        QVERIFY(folder->ready());
        // Liberation Serif, обычный, no size.
        QVERIFY(WriteBytes(folder->bazy("2.txt"), "Liberation Serif\r\n" + Hex("eee1fbf7edfbe9") + "\r\n\r\n"));
        RunningProgram program(*mX, *folder);
        const Desk desk(*mX, program);
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the main window did not appear");
        const QString preview = desk.open(main, kPreviewButton, kPreviewTitle);
        QVERIFY2(!preview.isEmpty(), "the preview did not appear");
        const QString format = desk.open(preview, kFormatButton, kFormatTitle);
        QVERIFY2(!format.isEmpty(), "the text format window did not appear");

        QVERIFY(desk.offer(QStringLiteral("Liberation Sans\r\n")));
        QVERIFY(desk.click(format, kFontNameBox));
        QVERIFY(desk.keys(format, {"ctrl+a", "ctrl+v"}));

        QVERIFY(desk.offer(QStringLiteral("14★中")));
        QVERIFY(desk.click(format, kFontSizeBox));
        QVERIFY(desk.keys(format, {"shift+Insert"}));
        QVERIFY(desk.offer(QStringLiteral("14★中"), QStringLiteral("primary")));
        QVERIFY(desk.click(format, kFontSizeBox, 2));
        QVERIFY(desk.offer(QStringLiteral("14\n"), QStringLiteral("primary")));
        QVERIFY(desk.click(format, kFontSizeBox, 2));

        // The close stores without a word: the window goes, and once the program waits for
        // input no message is up or about to be.
        QVERIFY(program.requestClose(format));
        QVERIFY(mX->waitUntil(
            [&] {
                return !program.windows().contains(format) ||
                       !program.windowNow(kFormatTitle, RunningProgram::Dialog, true).isEmpty();
            },
            QStringLiteral("the text format window to close or tell something")));
        QVERIFY(program.waitUntilIdle());
        QVERIFY2(program.windowNow(kFormatTitle, RunningProgram::Dialog, true).isEmpty(),
                 "the close told of a failure");
        QVERIFY(mX->waitForNoWindow(kFormatTitle));
        QCOMPARE(ReadBytes(folder->bazy("2.txt")), "Liberation Sans\r\n" + Hex("eee1fbf7edfbe9") + "\r\n14\r\n");

        QVERIFY(program.requestClose(main));
        QCOMPARE(program.waitForEnd(), 0);
    }
};

QTEST_GUILESS_MAIN(TypedValuesKeptTest)
#include "tst_typed_values_kept.moc"
