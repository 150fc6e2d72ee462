/*
 * Tests the text format rules and window with Qt Test, each test in a fresh temporary program
 * folder that holds an empty Bazy subfolder. A test writes the format file there byte by byte,
 * drives the window, the preview and ApplyStoredFormat, and then compares the box texts, the look
 * of every preview field and the file's bytes. init and cleanup run around each test: they delete
 * leftover windows, point the program at the new folder, put a counter in place of the beep and
 * reset the held format and stored-file reads, so no test inherits another's program-wide state.
 * The helpers stand in for the user: Pick chooses through the open list, TypeInto types key by
 * key, and CloseNextMessageBox catches the next modal message, so it must be called before the
 * step that shows it.
 */
#include "text_format/Format.h"
#include "text_format/TextFormat.h"

#include "common/FieldTable.h"
#include "common/Paths.h"
#include "common/StoredFiles.h"
#include "common/StoredText.h"
#include "preview/Korrect.h"
#include "preview/PrintVied.h"
#include "settings/tests/PasteAndDrop.h"
#include "tests/support/ProgramFolder.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>
#include <sys/stat.h>

using namespace text_format;
using testsupport::ReadBytes;

namespace {

// KZ-1048 bytes of the style words, as they stand in the file.
const QByteArray kRegular = "\xEE\xE1\xFB\xF7\xED\xFB\xE9";                                         // обычный
const QByteArray kBold = "\xE6\xE8\xF0\xED\xFB\xE9";                                                // жирный
const QByteArray kBoldItalic = "\xE6\xE8\xF0\xED\xFB\xE9\x20\xEA\xF3\xF0\xF1\xE8\xE2\xED\xFB\xE9";  // жирный курсивный

// The style words as the boxes and TextFormat hold them; the byte constants above are the same
// words as the file holds them, so each test can check both sides.
const QString kWordRegular = QStringLiteral("обычный");
const QString kWordBold = QStringLiteral("жирный");
const QString kWordItalic = QStringLiteral("курсивный");
const QString kWordBoldItalic = QStringLiteral("жирный курсивный");

void DestroyWindows() {
    // Deleting, not closing: a test's leftover window must not write its file.
    if (FormatExists())
        delete &format();
    if (preview::PrintViedExists())
        delete &preview::printVied();
    // A window a test closed is only deleted when posted deletions run; running them here makes
    // FormatExists and PrintViedExists report false before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A user's pick: the drop-down opened, the item chosen in it with Return.
void Pick(QComboBox& box, const QString& item) {
    // QVERIFY2 returns only from this helper, so a missing item fails the test with the item's
    // text as the message, and the calling test stops at its next check.
    const int row = box.findText(item, Qt::MatchExactly);
    QVERIFY2(row >= 0, qPrintable(item));
    box.showPopup();
    QAbstractItemView* list = box.view();
    // The popup appears through the event loop, so the check waits for it instead of assuming it
    // is already shown.
    QTRY_VERIFY(list->isVisible());
    // Setting the current index alone applies nothing; the Return below makes the box emit
    // activated, the signal the window's Apply handlers are connected to, as a real pick does.
    list->setCurrentIndex(box.model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
}

void TypeInto(QComboBox& box, const QString& text) {
    // Key events reach the edit field only in an active window, so the helper waits for activation
    // before it sends anything.
    box.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box.window()));
    box.lineEdit()->setFocus();
    // The selection makes the first typed key replace the whole text rather than add to it.
    box.lineEdit()->selectAll();
    // Key by key with the typed character, Cyrillic letters included.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, box.lineEdit(),
                            ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
}

// A snapshot of every property of one preview field, compared whole, so a test can prove that a
// step changed only font, style and size, or nothing at all.
struct FieldLook {
    std::optional<QString> fontName;
    bool bold;
    bool italic;
    std::optional<double> pointSize;
    QString caption;
    double left;
    double top;
    bool visible;
    friend bool operator==(const FieldLook&, const FieldLook&) = default;
};

FieldLook LookOf(int k) {
    const common::PreviewField& f = preview::printVied().field(k);
    return {f.fontName, f.bold, f.italic, f.pointSize, f.caption, f.left, f.top, f.visible};
}

std::vector<FieldLook> AllLooks() {
    std::vector<FieldLook> looks;
    for (int k = 1; k <= common::kFieldCount; ++k)
        looks.push_back(LookOf(k));
    return looks;
}

// Every field's style, hidden school-name field included.
void SetAllFields(bool bold, bool italic, double size, const QString& name) {
    for (int k = 1; k <= common::kFieldCount; ++k) {
        preview::printVied().setFieldBold(k, bold);
        preview::printVied().setFieldItalic(k, italic);
        preview::printVied().setFieldFontSize(k, size);
        preview::printVied().setFieldFontName(k, name);
    }
}

// Closes whatever message box comes up next and keeps its text.
QString* CloseNextMessageBox() {
    // The string is on the heap because the timer's lambda writes it after this function returns;
    // the caller owns it and the tests hold it in a unique_ptr.
    auto* text = new QString;
    // A zero timer fires on the next turn of any event loop, including the modal loop
    // QMessageBox::warning runs, so the box is read while it is open; when no box is open by then,
    // the marker text is kept, which is why tests expecting none call processEvents after the
    // step.
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            *text = box->text();
            box->close();
        } else {
            *text = QStringLiteral("<no message box>");
        }
    });
    return text;
}

}  // namespace

// Qt Test runs each private slot in turn between init and cleanup; a slot with a _data twin runs
// once per row that the twin adds.
class TestTextFormat : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void styleRule_data();
    void styleRule();
    void sizeLine_data();
    void sizeLine();
    void emptyFirstLine();
    void fileOfFourLines();
    void missingOrShortFile_data();
    void missingOrShortFile();
    void twoClicksLeaveFourAndTenItems();
    void installedFontList_data();
    void installedFontList();

    void loadFillsListsAndShowsStoredFormat();
    void openingRestylesNoField();
    void picksReachAllFields();
    void typingAppliesNothing();
    void erasingFontNameGivesDefault();
    void sizeBoxRefusesTyping();
    void sizeBoxTakesOnlyASize_data();
    void sizeBoxTakesOnlyASize();
    void pastedLineEndsInFontAndStyleBoxes();
    void arrowKeysGoOnFromTheShownItem_data();
    void arrowKeysGoOnFromTheShownItem();
    void wheelOverAClosedBoxChangesNothing();
    void wheelScrollsTheOpenList();
    void unsavedPicksReplacedByStoredFormat();
    void pickWithPreviewClosedCreatesItHidden();
    void storedFormatShowsNoWindowAndWritesNoFile();

    void closeWritesThreeLinesByteExact();
    void closeWithoutChoiceRewritesSameValues();
    void boxesRefuseWhatTheFileCannotHold();
    void refusedPasteIsToldAtTheBox_data();
    void refusedPasteIsToldAtTheBox();
    void storedSizeThatIsNoSizeShowsNoTip_data();
    void storedSizeThatIsNoSizeShowsNoTip();
    void unwritableFileIsToldAndCloseGoesOn_data();
    void unwritableFileIsToldAndCloseGoesOn();
    void failedCloseKeepsThePicksUntilAWriteTakesThem();
    void fileThatCannotBeReadIsWrittenBeside();

private:
    void writeFile(const QByteArray& bytes);
    QByteArray fileBytes() const;
    QString filePath() const { return mDir->filePath(QStringLiteral("Bazy/2.txt")); }

    // Removed in cleanup, which deletes the folder and every file a test wrote into it.
    std::unique_ptr<QTemporaryDir> mDir;
    // Counts calls of the beep that init puts in place, so a test can tell how many key presses
    // the size box refused.
    int mBeeps = 0;
};

void TestTextFormat::init() {
    // Deleting first guards against windows a failed earlier test left behind.
    DestroyWindows();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    QVERIFY(QDir(mDir->path()).mkdir(QStringLiteral("Bazy")));
    // Every stored-file path the program builds then lies inside the temporary folder; filePath
    // gives the same Bazy/2.txt.
    common::SetProgramFolder(mDir->path());
    mBeeps = 0;
    SetBeep([this] { ++mBeeps; });
}

void TestTextFormat::cleanup() {
    DestroyWindows();
    // Cleared along with the stored-file reads because both are program-wide state that would
    // otherwise carry a failed close or a read from one test into the next.
    ForgetHeldTextFormat();  // each test is a new run
    common::ForgetStoredFileReads();
    mDir.reset();
}

void TestTextFormat::writeFile(const QByteArray& bytes) {
    // Raw bytes, with no encoding or line-end conversion, so a test controls exactly what the
    // program reads.
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestTextFormat::fileBytes() const {
    QFile file(filePath());
    // A marker instead of an empty result, so a file that vanished never compares equal to an
    // expected empty content.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// In every row the fields start with a different style from the one the exact word sets; rows of
// text that is no style word expect the same flags before and after, which proves that nothing was
// set.
void TestTextFormat::styleRule_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("bold");  // the fields' style before and after
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("boldAfter");
    QTest::addColumn<bool>("italicAfter");
    QTest::newRow("обычный") << kRegular << true << true << false << false;
    QTest::newRow("жирный") << kBold << false << true << true << false;
    QTest::newRow("курсивный") << QByteArray("\xEA\xF3\xF0\xF1\xE8\xE2\xED\xFB\xE9") << true << false << false << true;
    QTest::newRow("жирный курсивный") << kBoldItalic << false << false << true << true;
    // Only the exact word: capitals, a trailing blank, an empty line set nothing.
    QTest::newRow("capital first") << QByteArray("\xC6\xE8\xF0\xED\xFB\xE9") << true << false << true << false;
    QTest::newRow("all capitals") << QByteArray("\xC6\xC8\xD0\xCD\xDB\xC9") << false << true << false << true;
    QTest::newRow("trailing blank") << kBold + ' ' << false << true << false << true;
    QTest::newRow("empty") << QByteArray() << true << true << true << true;
}

void TestTextFormat::styleRule() {
    QFETCH(QByteArray, line);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, boldAfter);
    QFETCH(bool, italicAfter);
    writeFile("Liberation Serif\r\n" + line + "\r\n12\r\n");
    SetAllFields(bold, italic, 9, QStringLiteral("DejaVu Sans"));
    // A hidden field still takes the style: the loop below checks every field from 1 to
    // kFieldCount, the hidden one included.
    preview::printVied().setFieldVisible(37, false);

    const TextFormat applied = ApplyStoredFormat();

    // The box shows the stored line as it was decoded even when it names no style, and the
    // function returns it unchanged.
    QCOMPARE(format().fontStyleBox().currentText(), common::DecodeKz1048(line));
    QCOMPARE(applied.styleWord, common::DecodeKz1048(line));
    for (int k = 1; k <= common::kFieldCount; ++k) {
        QCOMPARE(preview::printVied().field(k).bold, boldAfter);
        QCOMPARE(preview::printVied().field(k).italic, italicAfter);
        // The font name applies in every row, whatever the style line gives.
        QCOMPARE(preview::printVied().field(k).fontName, QStringLiteral("Liberation Serif"));
    }
}

void TestTextFormat::sizeLine_data() {
    QTest::addColumn<QByteArray>("line");
    // Rows where the line names no size expect the fields to keep 9 points, the value SetAllFields
    // gave them.
    QTest::addColumn<double>("points");  // 9 is what the fields had
    QTest::addColumn<bool>("told");      // line 3 of the file named in a message
    QTest::newRow("16") << QByteArray("16") << 16.0 << false;
    QTest::newRow("7") << QByteArray("7") << 7.0 << false;
    QTest::newRow("fraction") << QByteArray("10.5") << 10.5 << false;
    QTest::newRow("smallest") << QByteArray("1") << 1.0 << false;
    QTest::newRow("largest") << QByteArray("72") << 72.0 << false;
    QTest::newRow("empty") << QByteArray() << 9.0 << false;
    QTest::newRow("not a number") << QByteArray("twelve") << 9.0 << true;
    QTest::newRow("zero") << QByteArray("0") << 9.0 << true;
    QTest::newRow("negative") << QByteArray("-3") << 9.0 << true;
    QTest::newRow("below the smallest") << QByteArray("0.5") << 9.0 << true;
    QTest::newRow("above the largest") << QByteArray("72.5") << 9.0 << true;
    QTest::newRow("huge") << QByteArray("100000") << 9.0 << true;
    QTest::newRow("infinite") << QByteArray("inf") << 9.0 << true;
    // ParseFontSize converts the whole trimmed text, so a number followed by letters fails to
    // convert at all.
    QTest::newRow("number and text") << QByteArray("12pt") << 9.0 << true;
}

void TestTextFormat::sizeLine() {
    QFETCH(QByteArray, line);
    QFETCH(double, points);
    QFETCH(bool, told);
    writeFile("Liberation Serif\r\n" + kBold + "\r\n" + line + "\r\n");
    SetAllFields(false, false, 9, QStringLiteral("DejaVu Sans"));
    const QString expected =
        told ? QStringLiteral("Файл \"%1\", строка 3: размер шрифта «%2» — не число от 1 до 72, он не применён")
                   .arg(common::ProgramFile("Bazy/2.txt"), QString::fromLatin1(line))
             : QStringLiteral("<no message box>");

    // Through the format-and-preview road, which creates the window and runs its load.
    std::unique_ptr<QString> message(CloseNextMessageBox());
    // With no window yet, ApplyStoredFormat creates it and the window's load shows the message;
    // ApplyStoredFormat itself does not repeat it because the window did not exist before, so
    // exactly one message appears.
    ApplyStoredFormat();
    // Lets the zero timer fire in the rows where no message box opened, so the marker text is
    // written before the compare.
    QCoreApplication::processEvents();
    QCOMPARE(*message, expected);
    // The size box shows the stored line even where it was refused, so the close would write it
    // back unchanged.
    QCOMPARE(format().fontSizeBox().currentText(), QString::fromLatin1(line));
    for (int k = 1; k <= common::kFieldCount; ++k) {
        QCOMPARE(preview::printVied().field(k).pointSize, std::optional<double>(points));
        QVERIFY(preview::printVied().field(k).bold);  // the other lines still apply
    }

    // Again with the window open: the format road tells once more.
    message.reset(CloseNextMessageBox());
    // The window now exists, so its load does not run again and ApplyStoredFormat shows the
    // message itself, once.
    ApplyStoredFormat();
    QCoreApplication::processEvents();
    QCOMPARE(*message, expected);
}

void TestTextFormat::emptyFirstLine() {
    writeFile("\r\n" + kRegular + "\r\n12\r\n");
    // The first touch creates the window and runs its load; the empty first line leads
    // EnsureFontName to put the default name.
    format();
    QCOMPARE(format().fontNameBox().currentText(), kDefaultFontName);

    format().fontNameBox().setEditText(QStringLiteral("Liberation Sans"));
    // The typed name is replaced by what the file gives, and since its empty first line becomes
    // the default name again, the fields get that name too.
    ApplyStoredFormat();
    QCOMPARE(format().fontNameBox().currentText(), kDefaultFontName);
    for (int k = 1; k <= common::kFieldCount; ++k)
        QCOMPARE(preview::printVied().field(k).fontName, kDefaultFontName);

    format().close();
    // The close writes what the box shows, so the empty line comes back as the default name.
    QCOMPARE(fileBytes(), "Times New Roman\r\n" + kRegular + "\r\n12\r\n");
}

void TestTextFormat::fileOfFourLines() {
    writeFile("Liberation Mono\r\n" + kBold + "\r\n14\r\nextra line\r\n");
    // Only the first three lines are read; the fourth is ignored.
    const TextFormat applied = ApplyStoredFormat();
    QCOMPARE(applied, (TextFormat{QStringLiteral("Liberation Mono"), kWordBold, QStringLiteral("14")}));
    QCOMPARE(preview::printVied().field(1).pointSize, std::optional<double>(14));

    format().close();
    // The close writes three lines only, so the extra line disappears from the file.
    QCOMPARE(fileBytes(), "Liberation Mono\r\n" + kBold + "\r\n14\r\n");
}

void TestTextFormat::missingOrShortFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("styleWord");
    // A missing file, an empty one and a short one all leave the missing lines empty: the default
    // font name, no style, no size.
    QTest::newRow("missing") << false << QByteArray() << kDefaultFontName << QString();
    QTest::newRow("empty file") << true << QByteArray() << kDefaultFontName << QString();
    QTest::newRow("one line") << true << QByteArray("Liberation Sans\r\n") << QStringLiteral("Liberation Sans")
                              << QString();
    QTest::newRow("two lines, no last CR LF")
        << true << "Liberation Sans\r\n" + kBold << QStringLiteral("Liberation Sans") << kWordBold;
}

void TestTextFormat::missingOrShortFile() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fontName);
    QFETCH(QString, styleWord);
    if (exists)
        writeFile(bytes);
    // The fields start italic and not bold at 9 points, so an empty style line, which names no
    // style, leaves them italic, and an empty size line leaves 9 points.
    SetAllFields(false, true, 9, QStringLiteral("DejaVu Sans"));

    // The window's own load first, then the button reading the file again.
    QCOMPARE(format().texts(), (TextFormat{fontName, styleWord, QString()}));
    ApplyStoredFormat();
    QCOMPARE(format().texts(), (TextFormat{fontName, styleWord, QString()}));
    const bool bold = styleWord == kWordBold;
    for (int k = 1; k <= common::kFieldCount; ++k) {
        QCOMPARE(preview::printVied().field(k).fontName, fontName);
        QCOMPARE(preview::printVied().field(k).bold, bold);
        // Only the bold row changes the style, setting bold and clearing italic; every other row
        // keeps the italic the fields started with, hence the negation.
        QCOMPARE(preview::printVied().field(k).italic, !bold);
        QCOMPARE(preview::printVied().field(k).pointSize, std::optional<double>(9));
    }
}

void TestTextFormat::twoClicksLeaveFourAndTenItems() {
    writeFile("Liberation Serif\r\n" + kBold + "\r\n12\r\n");
    ApplyStoredFormat();
    // ApplyStoredFormat refills only the style and size lists; the font name list is left alone,
    // so its count must stay the same.
    const int fonts = format().fontNameBox().count();
    ApplyStoredFormat();

    QStringList styles;
    for (int i = 0; i < format().fontStyleBox().count(); ++i)
        styles << format().fontStyleBox().itemText(i);
    QCOMPARE(styles, (QStringList{kWordRegular, kWordBold, kWordItalic, kWordBoldItalic}));
    QStringList sizes;
    for (int i = 0; i < format().fontSizeBox().count(); ++i)
        sizes << format().fontSizeBox().itemText(i);
    // refillList empties a box before adding, so two applies leave the four words and ten sizes
    // once each, the sizes in numeric order.
    QCOMPARE(sizes, QStringList({"7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}));
    QCOMPARE(format().fontNameBox().count(), fonts);
    QCOMPARE(format().texts(), (TextFormat{QStringLiteral("Liberation Serif"), kWordBold, QStringLiteral("12")}));
}

void TestTextFormat::installedFontList_data() {
    QTest::addColumn<QStringList>("screen");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("one") << QStringList{"Arial"} << QStringList{"Arial"};
    QTest::newRow("sorted, case ignored") << QStringList{"times", "Arial", "Courier", "arial black"}
                                          << QStringList{"Arial", "arial black", "Courier", "times"};
    QTest::newRow("one name three times")
        << QStringList{"Serif", "Sans", "Serif", "Serif"} << QStringList{"Sans", "Serif"};
    QTest::newRow("Cyrillic in the Kazakh alphabet, then Latin")
        << QStringList{"Яхонт", "Arial", "Өрнек", "Ёлка", "Әріп", "Еркін", "Оюлы", "Іргелі", "Ыбырай"}
        << QStringList{"Әріп", "Еркін", "Ёлка", "Оюлы", "Өрнек", "Ыбырай", "Іргелі", "Яхонт", "Arial"};
    // The bracketed maker is removed first, giving three plain C059 names; the stable
    // case-insensitive sort puts them next to each other, and removing adjacent duplicates keeps
    // one.
    QTest::newRow("one family from several makers")
        << QStringList{"C059 [urw]", "Arial", "C059 [UKWN]", "Nimbus Sans [urw]", "C059"}
        << QStringList{"Arial", "C059", "Nimbus Sans"};
    QTest::newRow("names the file cannot hold are left out")
        << QStringList{"文泉驿正黑", "Arial", "Ārija"} << QStringList{"Arial"};
    // Ties under the case-blind order fall to the exact text, where an upper-case letter comes
    // first: ARIAL, Arial, Arial, arial; the two identical Arial names then become one.
    QTest::newRow("names differing in case stay")
        << QStringList{"Arial", "ARIAL", "Arial", "arial"} << QStringList{"ARIAL", "Arial", "arial"};
}

void TestTextFormat::installedFontList() {
    QFETCH(QStringList, screen);
    QFETCH(QStringList, items);
    QCOMPARE(InstalledFontList(screen), items);
}

void TestTextFormat::loadFillsListsAndShowsStoredFormat() {
    writeFile("Liberation Sans\r\n" + kBoldItalic + "\r\n11\r\n");
    Format& window = format();
    // format() creates the window hidden; only OpenFormatWindow shows it.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.texts(), (TextFormat{QStringLiteral("Liberation Sans"), kWordBoldItalic, QStringLiteral("11")}));
    QVERIFY(window.fontNameBox().findText(QStringLiteral("Liberation Serif"), Qt::MatchExactly) >= 0);
    // The count comes from the fonts installed on the machine running the test, which must include
    // the Liberation families that the tests pick by name.
    QCOMPARE(window.fontNameBox().count(), InstalledFontList(QFontDatabase::families()).size());
    // Each family once, by the name the fields are then set with.
    for (int i = 0; i < window.fontNameBox().count(); ++i)
        QVERIFY2(!window.fontNameBox().itemText(i).endsWith(']'), qPrintable(window.fontNameBox().itemText(i)));
    QCOMPARE(window.fontStyleBox().count(), 4);
    QCOMPARE(window.fontSizeBox().count(), 10);
    // The load applies nothing and leaves the preview alone.
    QVERIFY(!preview::PrintViedExists());
}

void TestTextFormat::openingRestylesNoField() {
    writeFile("Liberation Mono\r\n" + kBoldItalic + "\r\n16\r\n");
    SetAllFields(false, false, 9, QStringLiteral("DejaVu Sans"));
    const std::vector<FieldLook> before = AllLooks();

    OpenFormatWindow();
    QVERIFY(format().isVisible());
    QCOMPARE(format().windowTitle(), QStringLiteral("Настройка теста"));
    // Showing the window applies nothing, so every field looks exactly as before.
    QVERIFY(AllLooks() == before);

    // Hidden after the button created it: shown with the contents it has.
    format().fontStyleBox().setEditText(QStringLiteral("typed"));
    format().hide();
    // The window already exists, so it is shown without a new load and keeps the text typed into
    // it.
    OpenFormatWindow();
    QVERIFY(format().isVisible());
    QCOMPARE(format().fontStyleBox().currentText(), QStringLiteral("typed"));
}

void TestTextFormat::picksReachAllFields() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    preview::ShowPreview();
    // Captions and one hidden field give the snapshot properties that no pick may touch.
    for (int k = 1; k <= common::kFieldCount; ++k)
        preview::printVied().setCaption(k, QStringLiteral("field %1").arg(k));
    preview::printVied().setFieldVisible(4, false);
    OpenFormatWindow();
    Format& window = format();
    const std::vector<FieldLook> before = AllLooks();

    // Field 1's name and size stand for every field, since the test gave all fields the same
    // start; every other property of each field must match its own snapshot.
    const auto expect = [&](const std::optional<QString>& name, bool bold, bool italic, std::optional<double> size) {
        for (int k = 1; k <= common::kFieldCount; ++k) {
            FieldLook want = before[k - 1];
            want.fontName = name;
            want.bold = bold;
            want.italic = italic;
            want.pointSize = size;
            QVERIFY2(LookOf(k) == want, qPrintable(QStringLiteral("field %1").arg(k)));
        }
    };

    Pick(window.fontStyleBox(), kWordBold);
    expect(before[0].fontName, true, false, before[0].pointSize);
    Pick(window.fontStyleBox(), kWordRegular);
    expect(before[0].fontName, false, false, before[0].pointSize);
    Pick(window.fontStyleBox(), kWordBoldItalic);
    expect(before[0].fontName, true, true, before[0].pointSize);
    Pick(window.fontSizeBox(), QStringLiteral("16"));
    expect(before[0].fontName, true, true, 16);
    Pick(window.fontNameBox(), QStringLiteral("Liberation Mono"));
    expect(QStringLiteral("Liberation Mono"), true, true, 16);
    // The item the box already shows applies again and changes nothing.
    Pick(window.fontNameBox(), QStringLiteral("Liberation Mono"));
    expect(QStringLiteral("Liberation Mono"), true, true, 16);
    QVERIFY(!preview::printVied().isFieldVisible(4));
    QCOMPARE(window.texts(), (TextFormat{QStringLiteral("Liberation Mono"), kWordBoldItalic, QStringLiteral("16")}));
    // Picks change the fields only; the file is written at the close, not at a pick.
    QCOMPARE(fileBytes(), "Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
}

void TestTextFormat::typingAppliesNothing() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    preview::ShowPreview();
    OpenFormatWindow();
    Format& window = format();
    const std::vector<FieldLook> before = AllLooks();

    // Even a word or a name that is an item of the list, with Return or leaving the box.
    TypeInto(window.fontNameBox(), QStringLiteral("Liberation Mono"));
    QTest::keyClick(window.fontNameBox().lineEdit(), Qt::Key_Return);
    TypeInto(window.fontStyleBox(), kWordBold);
    QTest::keyClick(window.fontStyleBox().lineEdit(), Qt::Key_Return);
    // A beginning of a name stays as typed: the box completes nothing.
    TypeInto(window.fontNameBox(), QStringLiteral("DejaVu Sa"));
    QCOMPARE(window.fontNameBox().currentText(), QStringLiteral("DejaVu Sa"));
    // Blanks are not the empty text, so EnsureFontName leaves them as they are.
    TypeInto(window.fontNameBox(), QStringLiteral("   "));

    QVERIFY(AllLooks() == before);
    QCOMPARE(window.fontNameBox().currentText(), QStringLiteral("   "));
    QCOMPARE(window.fontStyleBox().currentText(), kWordBold);
    // Return in the edit field adds no item to the font list.
    QCOMPARE(window.fontNameBox().count(), InstalledFontList(QFontDatabase::families()).size());

    window.close();
    // The close writes whatever the boxes show, typed text included, blanks and all.
    QCOMPARE(fileBytes(), "   \r\n" + kBold + "\r\n12\r\n");
}

void TestTextFormat::erasingFontNameGivesDefault() {
    writeFile("Ab\r\n" + kRegular + "\r\n12\r\n");
    SetAllFields(false, false, 9, QStringLiteral("DejaVu Sans"));
    OpenFormatWindow();
    QComboBox& box = format().fontNameBox();
    box.lineEdit()->setFocus();
    box.lineEdit()->end(false);
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    QCOMPARE(box.currentText(), QStringLiteral("A"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    // The second Backspace empties the box; EnsureFontName runs on that change and puts the
    // default name.
    QCOMPARE(box.currentText(), kDefaultFontName);
    // Setting an empty text in code does the same.
    box.setEditText(QString());
    QCOMPARE(box.currentText(), kDefaultFontName);
    // The change handler only fills the box; it applies nothing, so the fields keep DejaVu Sans.
    QCOMPARE(preview::printVied().field(1).fontName, QStringLiteral("DejaVu Sans"));
}

void TestTextFormat::sizeBoxRefusesTyping() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    SetAllFields(false, false, 9, QStringLiteral("DejaVu Sans"));
    OpenFormatWindow();
    QComboBox& box = format().fontSizeBox();
    box.lineEdit()->setFocus();
    box.lineEdit()->end(false);

    // Space and Period bring text with them; Backspace, Delete, Return and Escape count as typing
    // whatever their text, so every key in this list is refused.
    const std::vector<Qt::Key> keys{Qt::Key_5,      Qt::Key_A,      Qt::Key_Space,  Qt::Key_Backspace,
                                    Qt::Key_Delete, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Period};
    // Typed as the user types: into the box that has the focus, and into its edit field.
    for (QWidget* target : {static_cast<QWidget*>(&box), static_cast<QWidget*>(box.lineEdit())})
        for (const Qt::Key key : keys)
            QTest::keyClick(target, key);
    QTest::keyClicks(&box, QStringLiteral("9"));
    // Eight keys sent to two targets give 16 beeps, and the typed "9" one more: 17.
    QCOMPARE(mBeeps, 2 * int(keys.size()) + 1);
    QCOMPARE(box.currentText(), QStringLiteral("12"));
    QCOMPARE(preview::printVied().field(1).pointSize, std::optional<double>(9));

    // Choosing from the list still works, with the arrow keys as with the mouse.
    QTest::keyClick(box.lineEdit(), Qt::Key_Down);
    QVERIFY(box.currentText() != QStringLiteral("12"));
    const double picked = box.currentText().toDouble();
    for (int k = 1; k <= common::kFieldCount; ++k)
        QCOMPARE(preview::printVied().field(k).pointSize, std::optional<double>(picked));
    Pick(box, QStringLiteral("15"));
    QCOMPARE(preview::printVied().field(38).pointSize, std::optional<double>(15));
    // The pick goes through the open list, which the filters do not watch, so it adds no beep.
    QCOMPARE(mBeeps, 2 * int(keys.size()) + 1);
}

// However a text arrives without typing, the size box takes only a size of whole points
// from 1 to 72 and refuses the rest whole, without applying anything; a line end that
// comes with a size is dropped. The close then stores all three values.
void TestTextFormat::sizeBoxTakesOnlyASize_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("size with other characters") << ""
                                                << "14★中"
                                                << "";
    QTest::newRow("size") << ""
                          << "14"
                          << "14";
    QTest::newRow("size from a cell") << ""
                                      << "14\r\n"
                                      << "14";
    QTest::newRow("largest") << ""
                             << "72"
                             << "72";
    QTest::newRow("smallest") << ""
                              << "1"
                              << "1";
    QTest::newRow("too large") << ""
                               << "73"
                               << "";
    QTest::newRow("zero") << ""
                          << "0"
                          << "";
    QTest::newRow("leading zero") << ""
                                  << "07"
                                  << "";
    QTest::newRow("three digits") << ""
                                  << "100"
                                  << "";
    QTest::newRow("with a point") << ""
                                  << "10.5"
                                  << "";
    QTest::newRow("blank before") << ""
                                  << " 14"
                                  << "";
    QTest::newRow("line break inside") << ""
                                       << "1\n4"
                                       << "";
    QTest::newRow("other digits") << ""
                                  << "١٤"
                                  << "";
    QTest::newRow("digit after one") << "1"
                                     << "2"
                                     << "12";
    QTest::newRow("digit after a size") << "12"
                                        << "4"
                                        << "12";
    QTest::newRow("word after a size") << "12"
                                       << "pt"
                                       << "12";
}

void TestTextFormat::sizeBoxTakesOnlyASize() {
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    SetAllFields(false, false, 9, QStringLiteral("DejaVu Sans"));
    OpenFormatWindow();
    // The picked name differs from the file's, so the file check at the end shows that the close
    // wrote every box, not only the size.
    Pick(format().fontNameBox(), QStringLiteral("Liberation Sans"));
    QComboBox& box = format().fontSizeBox();
    QLineEdit& edit = *box.lineEdit();
    for (const testpaste::Delivery how : testpaste::kDeliveries) {
        // Each delivery starts again from the row's text, so one way's result never feeds the
        // next.
        box.setEditText(before);
        edit.setFocus();
        edit.end(false);
        testpaste::Deliver(edit, pasted, how);
        QVERIFY2(box.currentText() == after,
                 qPrintable(testpaste::NameOf(how) + QStringLiteral(" gave \"") + box.currentText() + '"'));
    }
    // A paste or drop changes only the text; nothing is applied, and none of the deliveries beeps.
    QCOMPARE(preview::printVied().field(1).pointSize, std::optional<double>(9));  // nothing applied
    QCOMPARE(mBeeps, 0);

    QVERIFY(format().close());
    // The sizes are plain ASCII digits, so toLatin1 gives their bytes; a refused row leaves the
    // size box empty and the file's third line with it.
    QCOMPARE(fileBytes(), "Liberation Sans\r\n" + kRegular + "\r\n" + after.toLatin1() + "\r\n");
}

// A font name or a style word copied from a table or a document comes with a line end:
// it goes in without it, and the close stores it.
void TestTextFormat::pastedLineEndsInFontAndStyleBoxes() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    OpenFormatWindow();
    QComboBox& name = format().fontNameBox();
    QComboBox& style = format().fontStyleBox();
    for (const testpaste::Delivery how : testpaste::kDeliveries) {
        style.setEditText(QString());
        style.lineEdit()->setFocus();
        testpaste::Deliver(*style.lineEdit(), kWordBoldItalic + QStringLiteral("\r\n"), how);
        QVERIFY2(style.currentText() == kWordBoldItalic, qPrintable(testpaste::NameOf(how)));
        name.setEditText(QStringLiteral("Liberation"));
        name.lineEdit()->setFocus();
        name.lineEdit()->end(false);
        // The assertion shows the line end before the word arriving as a blank and the one after
        // it dropped, which joins the two parts into one name.
        testpaste::Deliver(*name.lineEdit(), QStringLiteral("\nSans\n"), how);
        QVERIFY2(name.currentText() == QStringLiteral("Liberation Sans"), qPrintable(testpaste::NameOf(how)));
    }
    QVERIFY(format().close());
    QCOMPARE(fileBytes(), "Liberation Sans\r\n" + kBoldItalic + "\r\n12\r\n");
}

void TestTextFormat::arrowKeysGoOnFromTheShownItem_data() {
    // When a row is re-applied, picks first move each box's current item away from the stored
    // value, and ApplyStoredFormat must put it back.
    QTest::addColumn<bool>("reapplied");  // the stored format put in again by the main window's button
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    for (const bool reapplied : {false, true}) {
        const char* road = reapplied ? "re-applied" : "opened";
        // The stored size is 12, so Down gives 13 and Up gives 11; the stored style is the second
        // word of four, so Down gives the third and Up the first.
        QTest::addRow("%s, size, Down", road) << reapplied << "Combo3" << int(Qt::Key_Down) << "13";
        QTest::addRow("%s, size, Up", road) << reapplied << "Combo3" << int(Qt::Key_Up) << "11";
        QTest::addRow("%s, style, Down", road) << reapplied << "Combo2" << int(Qt::Key_Down) << kWordItalic;
        QTest::addRow("%s, style, Up", road) << reapplied << "Combo2" << int(Qt::Key_Up) << kWordRegular;
    }
}

void TestTextFormat::arrowKeysGoOnFromTheShownItem() {
    QFETCH(bool, reapplied);
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(QString, shown);
    writeFile("Liberation Serif\r\n" + kBold + "\r\n12\r\n");
    OpenFormatWindow();
    if (reapplied) {
        Pick(format().fontSizeBox(), QStringLiteral("7"));
        Pick(format().fontStyleBox(), kWordBoldItalic);
        // The picks made 7 and the bold italic word current; putStoredFormat makes the stored
        // texts' items current again, so the arrow key goes on from 12 and from the stored word.
        ApplyStoredFormat();
    }
    QComboBox& combo = *format().findChild<QComboBox*>(box);
    QTest::keyClick(combo.lineEdit(), Qt::Key(key));
    QCOMPARE(combo.currentText(), shown);
    // Only the size box's key changes the size; in the style rows it stays at the stored 12.
    QCOMPARE(format().texts().size, box == "Combo3" ? shown : QStringLiteral("12"));
    // The new item is applied to every field, as a pick.
    for (int k = 1; k <= common::kFieldCount; ++k) {
        const common::PreviewField& f = preview::printVied().field(k);
        if (box == "Combo3") {
            QCOMPARE(f.pointSize, std::optional<double>(shown.toDouble()));
        } else {
            // Neither the regular nor the italic word is bold, and only the italic one sets
            // italic.
            QVERIFY(!f.bold);
            QCOMPARE(f.italic, shown == kWordItalic);
        }
    }
}

void TestTextFormat::wheelOverAClosedBoxChangesNothing() {
    writeFile("Liberation Serif\r\n" + kBold + "\r\n12\r\n");
    SetAllFields(false, true, 9, QStringLiteral("DejaVu Sans"));
    OpenFormatWindow();
    const std::vector<FieldLook> before = AllLooks();
    for (QComboBox* box : {&format().fontNameBox(), &format().fontStyleBox(), &format().fontSizeBox()}) {
        for (QWidget* target : {static_cast<QWidget*>(box), static_cast<QWidget*>(box->lineEdit())}) {
            // Three notches, down, up and down, each sent to the closed box and to its edit field.
            for (const int notch : {-120, 120, -120}) {
                const QPointF at(target->width() / 2.0, target->height() / 2.0);
                QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &wheel);
            }
        }
    }
    QCOMPARE(format().texts(), (TextFormat{QStringLiteral("Liberation Serif"), kWordBold, QStringLiteral("12")}));
    // No wheel notch changed a box's text or applied anything to a field.
    QVERIFY(AllLooks() == before);
}

void TestTextFormat::wheelScrollsTheOpenList() {
    OpenFormatWindow();
    QComboBox& box = format().fontNameBox();
    // The list can only scroll when it holds more fonts than it shows at once, which depends on
    // the fonts installed on the machine.
    QVERIFY2(box.count() > box.maxVisibleItems(), "needs more fonts than the open list shows");
    box.showPopup();
    QAbstractItemView* list = box.view();
    QTRY_VERIFY(list->isVisible());
    const int top = list->verticalScrollBar()->value();
    QWidget* viewport = list->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // A negative vertical delta scrolls down, so the scroll bar's value must grow.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QVERIFY(list->verticalScrollBar()->value() > top);
    box.hidePopup();
}

void TestTextFormat::unsavedPicksReplacedByStoredFormat() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    preview::ShowPreview();
    OpenFormatWindow();
    Format& window = format();
    Pick(window.fontStyleBox(), kWordBoldItalic);
    Pick(window.fontSizeBox(), QStringLiteral("16"));
    Pick(window.fontNameBox(), QStringLiteral("Liberation Mono"));

    // Nothing is held, since no close failed, so the file is read again and its values replace the
    // picks in the same open window and in every field.
    ApplyStoredFormat();

    QCOMPARE(&format(), &window);
    QVERIFY(window.isVisible());
    QCOMPARE(window.texts(), (TextFormat{QStringLiteral("Liberation Serif"), kWordRegular, QStringLiteral("12")}));
    for (int k = 1; k <= common::kFieldCount; ++k) {
        const common::PreviewField& f = preview::printVied().field(k);
        QCOMPARE(f.fontName, QStringLiteral("Liberation Serif"));
        QVERIFY(!f.bold);
        QVERIFY(!f.italic);
        QCOMPARE(f.pointSize, std::optional<double>(12));
    }
}

void TestTextFormat::pickWithPreviewClosedCreatesItHidden() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    // The positions are set in korrect before any preview exists, so the preview created later can
    // be checked for taking them.
    const common::FieldSpec& spec = common::kFields[6];
    preview::korrect().setText(spec.ySlot, QStringLiteral("2345"));
    preview::korrect().setText(spec.xSlot, QStringLiteral("6789"));
    preview::ShowPreview();
    // Closing deletes the preview once posted deletions run, which the next line forces.
    preview::printVied().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!preview::PrintViedExists());

    OpenFormatWindow();
    // The pick touches the preview, which creates it hidden, and applies only the size; name,
    // style and caption keep their empty start values.
    Pick(format().fontSizeBox(), QStringLiteral("14"));

    QVERIFY(preview::PrintViedExists());
    QVERIFY(!preview::printVied().isVisible());
    for (int k = 1; k <= common::kFieldCount; ++k) {
        const common::PreviewField& f = preview::printVied().field(k);
        QCOMPARE(f.pointSize, std::optional<double>(14));
        QCOMPARE(f.fontName, std::nullopt);
        QVERIFY(!f.bold);
        QVERIFY(!f.italic);
        QVERIFY(f.caption.isEmpty());
        QVERIFY(f.visible);
    }
    // The recreated preview places the field at the positions korrect holds.
    QCOMPARE(preview::printVied().fieldTop(spec.number), 2345.0);
    QCOMPARE(preview::printVied().fieldLeft(spec.number), 6789.0);
}

void TestTextFormat::storedFormatShowsNoWindowAndWritesNoFile() {
    // An empty first line, which the boxes turn into the default name, and still the bytes must
    // stay untouched.
    const QByteArray bytes = "\r\n" + kBold + "\r\n13\r\n";
    writeFile(bytes);
    QVERIFY(!FormatExists());
    QVERIFY(!preview::PrintViedExists());

    // Neither window exists: both are created hidden, the format window's load shows nothing, and
    // the stored format is applied.
    ApplyStoredFormat();

    QVERIFY(FormatExists());
    QVERIFY(!format().isVisible());
    QVERIFY(preview::PrintViedExists());
    QVERIFY(!preview::printVied().isVisible());
    QCOMPARE(preview::printVied().field(20).pointSize, std::optional<double>(13));
    QCOMPARE(fileBytes(), bytes);
}

void TestTextFormat::closeWritesThreeLinesByteExact() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    OpenFormatWindow();
    Pick(format().fontNameBox(), QStringLiteral("Liberation Sans"));
    Pick(format().fontStyleBox(), kWordBoldItalic);
    Pick(format().fontSizeBox(), QStringLiteral("7"));

    // close() returns true because closeEvent accepts even when the write fails; the window is
    // deleted only when posted deletions run.
    QVERIFY(format().close());
    QCOMPARE(fileBytes(), "Liberation Sans\r\n" + kBoldItalic + "\r\n7\r\n");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FormatExists());

    // The next touch creates it again from that file.
    QCOMPARE(format().texts(), (TextFormat{QStringLiteral("Liberation Sans"), kWordBoldItalic, QStringLiteral("7")}));
}

// Letters KZ-1048 lacks (Latvian ā, German ß, Chinese), typed or pasted, are refused,
// and the close writes the rest; Kazakh letters are kept.
void TestTextFormat::boxesRefuseWhatTheFileCannotHold() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    OpenFormatWindow();
    // Characters the file cannot hold are refused key by key while every other key goes in; each
    // refused character leaves the blanks around it, so two blanks stand where the middle
    // character was.
    TypeInto(format().fontNameBox(), QStringLiteral("Māra ßerif 字 Әріп"));
    QCOMPARE(format().fontNameBox().currentText(), QStringLiteral("Mra erif  Әріп"));
    QComboBox& style = format().fontStyleBox();
    style.lineEdit()->setFocus();
    style.lineEdit()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("жирный ā"));
    QTest::keyClick(style.lineEdit(), Qt::Key_V, Qt::ControlModifier);
    // A paste holding even one character the file cannot hold is refused whole, and the box keeps
    // its earlier text.
    QCOMPARE(style.currentText(), kWordRegular);  // the whole paste refused, the text kept
    QApplication::clipboard()->setText(kWordBold);
    QTest::keyClick(style.lineEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(style.currentText(), kWordBold);

    QVERIFY(format().close());
    // The Kazakh letters reach the file in its own encoding; the written bytes are compared
    // exactly.
    QCOMPARE(fileBytes(), "Mra erif  \xA3\xF0\xB3\xEF\r\n" + kBold + "\r\n12\r\n");
}

// A paste or a drop that a box refuses is told at the box, without a message box and
// without a beep: in the font and style boxes the character the file cannot hold, in the
// size box the sizes it takes. Typing in the size box only beeps, as before.
void TestTextFormat::refusedPasteIsToldAtTheBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("told");
    const QString size = QStringLiteral(
        "Вставленный текст не принят: размер шрифта — целое число от 1 до 72.\nВыберите размер из списка.");
    // The expected notice names the refused character and its code point as the helper formats
    // them.
    QTest::newRow("font name") << "Combo1" << u" Māra"_qs << testpaste::UnstorableNotice(u"ā"_qs, "0101");
    QTest::newRow("style word") << "Combo2" << u" ₸"_qs << testpaste::UnstorableNotice(u"₸"_qs, "20B8");
    QTest::newRow("size with a sign") << "Combo3" << u"4★"_qs << size;
    // Pasted at the end of "12", the "3" would make 123, which is over 72, so the validator
    // refuses it and inputRejected shows the size tip.
    QTest::newRow("size too large") << "Combo3" << u"3"_qs << size;
}

void TestTextFormat::refusedPasteIsToldAtTheBox() {
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, told);
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    OpenFormatWindow();
    // The tip is placed relative to the edit field on the screen, so the window must be exposed
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&format()));
    auto* combo = format().findChild<QComboBox*>(box);
    QVERIFY(combo);
    QLineEdit& edit = *combo->lineEdit();
    const QString before = combo->currentText();
    for (const testpaste::Delivery how : testpaste::kDeliveries) {
        edit.setFocus();
        edit.end(false);
        testpaste::Deliver(edit, pasted, how);
        QVERIFY2(combo->currentText() == before, qPrintable(testpaste::NameOf(how)));
        QTRY_VERIFY2(testpaste::ShownTip(), qPrintable(testpaste::NameOf(how) + QStringLiteral(": no tool tip")));
        QCOMPARE(testpaste::ShownTip()->text(), told);
        QVERIFY2(testpaste::TipIsAt(edit), qPrintable(testpaste::NameOf(how)));
        // A refusal is told only by the tip: no modal box comes up.
        QVERIFY(!QApplication::activeModalWidget());
        testpaste::HideTip();
    }
    QCOMPARE(mBeeps, 0);
    if (box == QLatin1String("Combo3")) {
        // A typed key is dropped by the event filter before the validator sees it, so it only
        // beeps and inputRejected, the source of the tip, never fires.
        QTest::keyClick(&edit, Qt::Key_5);
        QCOMPARE(mBeeps, 1);
        QTest::qWait(200);
        QVERIFY(!testpaste::ShownTip());
    }
    QVERIFY(format().close());
    // Nothing refused reached the box, so the close writes the file's old values back.
    QCOMPARE(fileBytes(), "Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
}

// A stored size that is no size is told in a message about the file, and the size box,
// which shows it, tells nothing of its own: not in the window created hidden to apply the
// stored format, nor in the window on the screen.
void TestTextFormat::storedSizeThatIsNoSizeShowsNoTip_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("window created to apply it") << false;
    QTest::newRow("window on the screen") << true;
}

void TestTextFormat::storedSizeThatIsNoSizeShowsNoTip() {
    QFETCH(bool, shown);
    // A valid file at first, so opening the window tells nothing; the bad size is written only
    // after that.
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    if (shown) {
        OpenFormatWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&format()));
    }
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12 pt\r\n");
    // Read a while after it comes up, as a user reads it.
    QString message;
    // The timer fires inside the message box's modal loop, half a second after the call starts,
    // and reads the text before closing it.
    QTimer::singleShot(500, [&message] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->close();
        }
    });
    const testpaste::TipWatch tips;
    ApplyStoredFormat();
    QVERIFY2(message.contains(filePath()), qPrintable(message));
    // The box shows the refused size as stored; the check below shows that no tip comes from
    // putting it there.
    QCOMPARE(format().fontSizeBox().currentText(), QStringLiteral("12 pt"));
    QTest::qWait(200);
    QCOMPARE(tips.shown(), 0);
}

void TestTextFormat::closeWithoutChoiceRewritesSameValues() {
    // A style line that is no word goes back unchanged; the stray CR LF-less end is mended.
    const QByteArray odd = "Liberation Serif\r\n\xC6\xE8\xF0\xED\xFB\xE9 \r\n10";
    writeFile(odd);
    OpenFormatWindow();
    // The closed window lives on until the event loop deletes it.
    Format& closed = format();
    closed.close();
    QCOMPARE(fileBytes(), odd + "\r\n");
    // The staging text joins the three lines with CR LF and adds none after the last, so it equals
    // the old bytes decoded, without the added line end.
    QCOMPARE(closed.stagingText(), common::DecodeKz1048(odd));
}

void TestTextFormat::unwritableFileIsToldAndCloseGoesOn_data() {
    QTest::addColumn<bool>("removeFolder");
    QTest::addColumn<QString>("typedStyle");
    QTest::newRow("no Bazy folder") << true << kWordBold;
    // The text is set through code, so the box's own refusal does not stop it; the file cannot
    // encode it and the write fails.
    QTest::newRow("a letter KZ-1048 lacks") << false << QStringLiteral("жирный ★");
}

void TestTextFormat::unwritableFileIsToldAndCloseGoesOn() {
    QFETCH(bool, removeFolder);
    QFETCH(QString, typedStyle);
    const QByteArray old = "Liberation Serif\r\n" + kRegular + "\r\n12\r\n";
    writeFile(old);
    OpenFormatWindow();
    format().fontStyleBox().setEditText(typedStyle);
    if (removeFolder)
        QVERIFY(QDir(mDir->filePath(QStringLiteral("Bazy"))).removeRecursively());

    std::unique_ptr<QString> message(CloseNextMessageBox());
    QVERIFY(format().close());
    // The message names the file's path followed by the reason after a colon.
    QVERIFY2(message->contains(filePath()), qPrintable(*message));
    QVERIFY2(message->contains(QStringLiteral(": ")), qPrintable(*message));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The close goes on despite the failure: the window is deleted as after any close.
    QVERIFY(!FormatExists());
    if (!removeFolder)
        QCOMPARE(fileBytes(), old);
}

// A close that cannot write the file keeps the picks in effect: the fields keep them, the
// main window's format button puts them back rather than the file's older values, the
// window created again shows them; a later close that writes the file ends that.
void TestTextFormat::failedCloseKeepsThePicksUntilAWriteTakesThem() {
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    OpenFormatWindow();
    Pick(format().fontStyleBox(), kWordBoldItalic);
    Pick(format().fontSizeBox(), QStringLiteral("16"));
    const QString bazy = mDir->filePath(QStringLiteral("Bazy"));
    QVERIFY(QDir(bazy).removeRecursively());

    std::unique_ptr<QString> message(CloseNextMessageBox());
    // The write fails because the folder is gone, so SaveTextFormat holds the three box texts and
    // shows the message checked below.
    QVERIFY(format().close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(*message,
             QStringLiteral("Файл \"%1\": не удалось открыть файл для записи (нет такого файла или папки)\n"
                            "Выбранные шрифт, начертание и размер остаются в силе: страница и предварительный "
                            "просмотр сохраняют их, и кнопка «Обновление списка» их не заменит, пока файл не удастся "
                            "записать при следующем закрытии этого окна. При закрытии программы они не сохранятся.")
                 .arg(filePath()));

    // The folder back with the old file, as it was before the picks.
    QVERIFY(QDir().mkpath(bazy));
    writeFile("Liberation Serif\r\n" + kRegular + "\r\n12\r\n");
    const TextFormat picked{QStringLiteral("Liberation Serif"), kWordBoldItalic, QStringLiteral("16")};
    // ApplyStoredFormat reads the held format instead of the restored file and tells nothing,
    // since the close already told; the picks go back into every field.
    QCOMPARE(ApplyStoredFormat(), picked);
    for (int k = 1; k <= common::kFieldCount; ++k) {
        QVERIFY(LookOf(k).bold && LookOf(k).italic);
        QCOMPARE(LookOf(k).pointSize, std::optional<double>(16));
    }
    QCOMPARE(format().texts(), picked);
    // A new window's load reads the held format too, so it shows the picks, not the file's older
    // values.
    delete &format();
    OpenFormatWindow();
    QCOMPARE(format().texts(), picked);

    // This close writes them; from then on the file is read again.
    QVERIFY(format().close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fileBytes(), "Liberation Serif\r\n" + kBoldItalic + "\r\n16\r\n");
    writeFile("Liberation Sans\r\n" + kBold + "\r\n9\r\n");
    QCOMPARE(ApplyStoredFormat(), TextFormat({QStringLiteral("Liberation Sans"), kWordBold, QStringLiteral("9")}));
}

// A file that is there but cannot be read is told and left as it is: the close writes
// the text format beside it and says so, and the format is then read from there.
void TestTextFormat::fileThatCannotBeReadIsWrittenBeside() {
    // A named pipe stands where the file should be: the path exists but is no regular file, so the
    // read is refused without blocking.
    QCOMPARE(mkfifo(QFile::encodeName(filePath()).constData(), 0644), 0);
    const QString beside = mDir->filePath(QStringLiteral("Bazy/2-new.txt"));
    std::unique_ptr<QString> loaded(CloseNextMessageBox());
    // The window's load shows the read problem together with the notice naming the file beside it
    // that the close will write.
    OpenFormatWindow();
    QCOMPARE(*loaded, QStringLiteral("Файл \"%1\": это не обычный файл, а устройство, канал или сокет\n"
                                     "Шрифт, начертание и размер из него не взяты: шрифт по умолчанию.\n"
                                     "Файл \"%1\" программа не перезапишет: при закрытии окна «Настройка теста» "
                                     "шрифт, начертание и размер будут записаны в файл \"%2\".")
                          .arg(filePath(), beside));
    Pick(format().fontStyleBox(), kWordBold);
    std::unique_ptr<QString> closed(CloseNextMessageBox());
    QVERIFY(format().close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(*closed, QStringLiteral("Файл \"%1\" не читается, и программа его не перезаписала: шрифт, начертание и "
                                     "размер записаны в файл \"%2\". Пока \"%1\" не читается, программа берёт их "
                                     "оттуда; когда его снова можно будет прочитать, программа возьмёт более новый из "
                                     "двух файлов.")
                          .arg(filePath(), beside));
    // Nothing was read, so the name box had the default name and the size box stayed empty; the
    // file beside gets those with the picked style, and its third line is empty.
    QCOMPARE(ReadBytes(beside), "Times New Roman\r\n" + kBold + "\r\n\r\n");
    struct stat info {};
    QCOMPARE(lstat(QFile::encodeName(filePath()).constData(), &info), 0);
    // The pipe is still there and still a pipe: the close did not replace it.
    QVERIFY(S_ISFIFO(info.st_mode));

    // Read from there, without a word: the close has told so.
    std::unique_ptr<QString> applied(CloseNextMessageBox());
    // The close wrote successfully, so nothing is held; the format is read from the file beside
    // and the size stays empty.
    QCOMPARE(ApplyStoredFormat(), TextFormat({QStringLiteral("Times New Roman"), kWordBold, QString()}));
    QCoreApplication::processEvents();
    QCOMPARE(*applied, QStringLiteral("<no message box>"));
    QVERIFY(LookOf(1).bold && !LookOf(1).italic);
}

// QTEST_MAIN creates the application object that the widgets, the clipboard and the message boxes
// need, then runs every slot.
QTEST_MAIN(TestTextFormat)
#include "tst_text_format.moc"
