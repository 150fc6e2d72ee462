// From the grade table to the page: the pupil list, the language boxes and the fill,
// through the real controls and real XML files, onto a page held as plain values.

#include "common/Paths.h"
#include "students/SpreadsheetView.h"
#include "students/StudentPanel.h"
#include "students/StudentSheetTemplate.h"
#include "students/WorkbookReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace students;

namespace {

// An XML Spreadsheet workbook laid out as the grade table; a value written "#5" is a
// number cell, a null value no cell.
QByteArray Workbook2003(const QList<QStringList>& rows, const QString& sheetName = QStringLiteral("Sheet1")) {
    // Rows 1 and 2 hold the heading ФИО and the number 1 as the template does, so the given rows
    // start at sheet row 3.
    QByteArray xml = R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name=")" +
                     sheetName.toUtf8() + R"("><Table>
  <Row><Cell><Data ss:Type="String">ФИО</Data></Cell></Row>
  <Row><Cell><Data ss:Type="Number">1</Data></Cell></Row>
)";
    for (const QStringList& row : rows) {
        xml += "  <Row>";
        for (int c = 0; c < row.size(); ++c) {
            QString value = row[c];
            // A null entry, the default in a Row, writes no cell; an empty but non-null entry such
            // as "" writes an empty String cell.
            if (value.isNull())
                continue;
            // A leading # marks a Number cell and is dropped, so #5.0 writes 5.0 as a Number.
            const bool number = value.startsWith(QLatin1Char('#'));
            if (number)
                value = value.mid(1);
            // ss:Index puts each cell in its own column even after skipped entries. The two-string
            // arg fills %2 and %3 in one pass, so a value that contains %-markers is not
            // substituted again, and toHtmlEscaped keeps <, > and & from breaking the markup.
            xml += QStringLiteral("<Cell ss:Index=\"%1\"><Data ss:Type=\"%2\">%3</Data></Cell>")
                       .arg(c + 1)
                       .arg(number ? "Number" : "String", value.toHtmlEscaped())
                       .toUtf8();
        }
        xml += "</Row>\n";
    }
    xml += " </Table></Worksheet>\n</Workbook>\n";
    return xml;
}

// A row: surname, names, and further columns by number.
QStringList Row(const QString& surname, const QString& names, const QMap<int, QString>& columns = {}) {
    // Holds 32 null entries, one per column the tests use; column keys are 1-based, so {3, text}
    // lands in row[2] and is written with ss:Index 3.
    QStringList row(32);
    row[0] = surname;
    row[1] = names;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row[it.key() - 1] = it.value();
    return row;
}

// The page as plain values, as a new preview window starts: empty captions, both line 1
// fields shown. It counts every touch, as a window would be created by the first one.
class PlainPage : public CertificatePage {
public:
    std::array<QString, 38> captions;
    std::array<bool, 38> visible;
    common::SettingsRecord record;
    int touches = 0;

    PlainPage() { visible.fill(true); }
    QString caption(int k) const { return captions[k - 1]; }
    bool isFieldVisible(int k) const { return visible[k - 1]; }

    common::SettingsRecord settings() override {
        ++touches;
        return record;
    }
    // Only entries the panel sets overwrite a caption, and the others keep what they held, which
    // is how the markers show that a caption was left untouched.
    void setCaptions(const PageCaptions& given) override {
        ++touches;
        for (int i = 0; i < 38; ++i)
            if (given[i])
                captions[i] = *given[i];
    }
    // Field 4 is shown only for Kazakh and field 37 only for Russian, while a fresh page shows
    // both.
    void showOrgLine1ForLanguage(PrintLanguage language) override {
        ++touches;
        visible[4 - 1] = language == PrintLanguage::Kazakh;
        visible[37 - 1] = language == PrintLanguage::Russian;
    }
};

// Gives the item texts in list order, for comparing whole lists.
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

}  // namespace

// Every test gets a fresh temporary folder, window, sheet view, pupil list, language boxes, panel
// and page from init, and cleanup drops them.
class StudentRoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mFolder;
    std::unique_ptr<QWidget> mWindow;
    SpreadsheetView* mSheet = nullptr;
    QComboBox* mList = nullptr;
    QCheckBox* mRussian = nullptr;
    QCheckBox* mKazakh = nullptr;
    StudentPanel* mPanel = nullptr;
    std::unique_ptr<PlainPage> mPage;

    // Writes into the test's own temporary folder and returns the full path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = mFolder->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    void open(const QString& path) {
        // Replacing the chooser makes OpenDataFile take this path instead of asking the user.
        mPanel->dialog().setChooser([path](QWidget*, const QString&) { return path; });
        mPanel->OpenDataFile();
    }

    // Through the window system, as a user's click comes: a window blocked by a modal
    // dialog drops it.
    void clickKazakhBox() {
        // Five pixels in from the left at half height lands on the box's indicator, given in
        // window coordinates for the window handle.
        const QPoint at = mKazakh->mapTo(mWindow.get(), QPoint(5, mKazakh->height() / 2));
        QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, at);
    }

    void loadSheet(const QList<QStringList>& rows) {
        Workbook workbook;
        // Goes straight to setWorkbook, with no file dialog and no chosen file path.
        QVERIFY(!ReadWorkbook(Workbook2003(rows), QStringLiteral("t.xml"), workbook));
        mSheet->setWorkbook(std::move(workbook));
    }

    void pick(const QString& key) {
        // Only an exact, case-sensitive match counts, since keys that differ in case or by a
        // trailing blank are distinct items.
        const int index = mList->findText(key, Qt::MatchExactly | Qt::MatchCaseSensitive);
        QVERIFY2(index >= 0, qPrintable(key));
        mList->setCurrentIndex(index);
        // setCurrentIndex alone does not raise activated, which Qt emits only for user choices, so
        // the test emits it.
        emit mList->activated(index);  // what a pick from the popup raises
    }

    void setSettings() {
        mPage->record = {"RU line 1",  "RU line 2", "KZ line 1", "KZ line 2", "отлично", "хорошо",
                         "удовл",      "үздік",     "жақсы",     "қанағат",   "RU dir",  "RU dep",
                         "RU teacher", "KZ dir",    "KZ dep",    "KZ teacher"};
    }

private slots:
    void init() {
        mFolder = std::make_unique<QTemporaryDir>();
        // The program folder points at the fresh temporary folder, so each test starts from an
        // empty one.
        common::SetProgramFolder(mFolder->path());
        mPage = std::make_unique<PlainPage>();
        mWindow = std::make_unique<QWidget>();
        mSheet = new SpreadsheetView(mWindow.get());
        // The sheet starts on the template, whose two pupils fill the list once a language is
        // ticked.
        mSheet->setWorkbook(StudentSheetTemplate());
        mList = new QComboBox(mWindow.get());
        mList->setEditable(true);
        // Typed text is never added as an item.
        mList->setInsertPolicy(QComboBox::NoInsert);
        mRussian = new QCheckBox(mWindow.get());
        mKazakh = new QCheckBox(mWindow.get());
        mPanel = new StudentPanel(*mSheet, *mList, *mRussian, *mKazakh, *mPage, *mWindow);
        auto* layout = new QVBoxLayout(mWindow.get());
        for (QWidget* w : std::initializer_list<QWidget*>{mRussian, mKazakh, mList, mSheet})
            layout->addWidget(w);
        mWindow->show();
        setSettings();
    }
    void cleanup() {
        // The window and the controls on it go before the page that the panel was handed.
        mWindow.reset();
        mPage.reset();
    }

    void keysAndTheEndOfTheRows_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("items");
        // Row 3 has empty names, so the list ends there and row 4 is never read.
        QTest::newRow("no pupil: row 3 without names")
            << QList<QStringList>{Row("A", ""), Row("B", "C")} << QStringList{};
        // Z's empty names end the rows, so C is not listed, and the rows before it are sorted.
        QTest::newRow("rows end at the first empty names")
            << QList<QStringList>{Row("B", "x"), Row("A", "y"), Row("Z", ""), Row("C", "z")}
            << QStringList{"A y", "B x"};
        // A key is the surname, a space and the names, so A with single-blank names gives A
        // followed by two blanks.
        QTest::newRow("a blank is a name") << QList<QStringList>{Row("A", " ")} << QStringList{"A  "};
        QTest::newRow("empty surname") << QList<QStringList>{Row("", "Y")} << QStringList{" Y"};
        // Number cells join as their digits: 7 stays 7 and 5.0 becomes 5.
        QTest::newRow("numbers join as digits")
            << QList<QStringList>{Row("#7", "Y"), Row("X", "#5.0")} << QStringList{"7 Y", "X 5"};
        QTest::newRow("duplicates listed twice on open")
            << QList<QStringList>{Row("A", "B"), Row("A", "B")} << QStringList{"A B", "A B"};
        // Kazakh letters sit at their places in the alphabet, Latin names come after Cyrillic, and
        // case is ignored, so ёж comes before Ёлка because ж comes before л.
        QTest::newRow("alphabetical in Kazakh, case ignored")
            << QList<QStringList>{Row("Яков", "Я"),  Row("Үміт", "Ү"),  Row("Омар", "О"),   Row("Ёлка", "Ё"),
                                  Row("Smith", "J"), Row("Қасым", "Қ"), Row("Ұзақ", "Ұ"),   Row("Алма", "А"),
                                  Row("Һарун", "Һ"), Row("Ңа", "Ң"),    Row("ёж", "ё"),     Row("Іле", "І"),
                                  Row("Гүл", "Г"),   Row("Ғали", "Ғ"),  Row("Нұр", "Н"),    Row("Кенже", "К"),
                                  Row("Ушақ", "У"),  Row("Өмір", "Ө"),  Row("Жук", "Ж"),    Row("Әсел", "Ә"),
                                  Row("Еркін", "Е"), Row("Ұлан", "Ұ"),  Row("Ыбырай", "Ы"), Row("alpha", "a")}
            << QStringList{"Алма А",  "Әсел Ә",  "Гүл Г",   "Ғали Ғ",   "Еркін Е", "ёж ё",   "Ёлка Ё",  "Жук Ж",
                           "Кенже К", "Қасым Қ", "Нұр Н",   "Ңа Ң",     "Омар О",  "Өмір Ө", "Ушақ У",  "Ұзақ Ұ",
                           "Ұлан Ұ",  "Үміт Ү",  "Һарун Һ", "Ыбырай Ы", "Іле І",   "Яков Я", "alpha a", "Smith J"};
        // Keys that differ only in case or by a trailing blank stay three separate items.
        QTest::newRow("case and trailing blank differ")
            << QList<QStringList>{Row("a", "b"), Row("A", "B"), Row("A", "B ")} << QStringList{"A B", "a b", "A B "};
    }
    void keysAndTheEndOfTheRows() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, items);
        mRussian->setChecked(true);
        // Text typed into the list before the open is cleared by it.
        mList->setEditText(QStringLiteral("left by the user"));
        open(writeFile("class.xml", Workbook2003(rows)));
        QCOMPARE(Items(*mList), items);
        QCOMPARE(mList->currentText(), QString());
        // The opened file becomes the chosen file path.
        QCOMPARE(mPanel->chosenFilePath(), mFolder->filePath("class.xml"));
    }

    void aLongLoadShowsItsProgressAndTakesNoInput() {
        // A table of several pieces, its progress shown from the first piece on, as a
        // large table's is after half a second.
        QList<QStringList> rows;
        for (int i = 1; i <= 6000; ++i)
            rows << Row(QStringLiteral("Ученик%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Имя Отчество"));
        const QByteArray bytes = Workbook2003(rows);
        // The generated file must stay over three times 256 KiB for the load to run in several
        // pieces.
        QVERIFY(bytes.size() > 3 * 256 * 1024);
        const QString path = writeFile("large.xml", bytes);
        // A zero delay shows the progress at once.
        mPanel->setProgressDelay(0);

        // What the user sees while the load runs, and a click on the Kazakh box then.
        bool seen = false, busyCursor = false, barShown = false;
        QTimer during;
        // A 0 ms timer fires only when an event loop runs, so it fires during open() only if the
        // load hands control back to events while it works; seen limits the checks to that first
        // firing.
        during.setInterval(0);
        connect(&during, &QTimer::timeout, [&] {
            if (seen)
                return;
            seen = true;
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            barShown = dialog && dialog->isVisible() && dialog->findChild<QProgressBar*>() &&
                       dialog->findChild<QProgressBar*>()->isVisible() && dialog->value() < dialog->maximum();
            // The click comes while the progress dialog is modal and must be dropped.
            clickKazakhBox();
        });
        mRussian->setChecked(true);
        during.start();
        open(path);
        during.stop();

        QVERIFY(seen);
        QVERIFY(busyCursor);
        QVERIFY(barShown);
        // The dropped click left Kazakh unticked and Russian ticked.
        QVERIFY(!mKazakh->isChecked());
        QVERIFY(mRussian->isChecked());
        const QStringList items = Items(*mList);
        QCOMPARE(items.size(), 6000);
        // Numbers are padded to four digits, so alphabetical order equals numeric order: 0001
        // comes first and 6000 last.
        QCOMPARE(items.front(), QStringLiteral("Ученик0001 Имя Отчество"));
        QCOMPARE(items.back(), QStringLiteral("Ученик6000 Имя Отчество"));
        // Both the busy cursor and the modal dialog are gone after the load.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!QApplication::activeModalWidget());
        // The same click after the load ticks the box.
        clickKazakhBox();
        QVERIFY(mKazakh->isChecked());
    }

    void aLanguageSwitchLeavesEachKeyOnce() {
        mRussian->setChecked(true);
        // On open, the duplicate A B is listed twice, giving four items.
        open(writeFile("class.xml", Workbook2003({Row("A", "B"), Row("A", "B"), Row("a", "b"), Row("C", "D")})));
        QCOMPARE(Items(*mList).size(), 4);
        mKazakh->setChecked(true);
        // A language switch rebuilds the list with each key once and keeps A B and a b apart.
        QCOMPARE(Items(*mList), (QStringList{"A B", "a b", "C D"}));
        mRussian->setChecked(true);
        QCOMPARE(Items(*mList), (QStringList{"A B", "a b", "C D"}));
    }

    void cancelBeforeAndAfterAChoice() {
        mRussian->setChecked(true);
        const QStringList templateKeys = Items(*mList);
        // The template lists two pupils.
        QCOMPARE(templateKeys.size(), 2);
        mPanel->dialog().setChooser([](QWidget*, const QString& filter) {
            // QCOMPARE returns from its enclosing function on failure, so it runs inside an inner
            // lambda that returns void, while the chooser itself returns a QString.
            [&] { QCOMPARE(filter, QStringLiteral("XML|*.xml;")); }();
            // An empty path is how a cancel reaches OpenDataFile.
            return QString();
        });
        mPanel->OpenDataFile();  // Cancel before any choice: nothing loaded, list rebuilt
        QCOMPARE(Items(*mList), templateKeys);
        QCOMPARE(mPanel->chosenFilePath(), QString());
        const QString path = writeFile("class.xml", Workbook2003({Row("A", "B")}));
        open(path);
        QCOMPARE(Items(*mList), QStringList{"A B"});
        // Writes into the loaded sheet directly, as typing would, through a const_cast of the
        // returned sheet.
        const_cast<Worksheet*>(GetStudentSheet(*mSheet))->setCellText(3, 1, u"typed");
        mPanel->dialog().setChooser([](QWidget*, const QString&) { return QString(); });
        mPanel->OpenDataFile();  // Cancel after a choice: the same file again, typing gone
        // Cancelling after a choice keeps the chosen path and reloads that file.
        QCOMPARE(mPanel->chosenFilePath(), path);
        QCOMPARE(Items(*mList), QStringList{"A B"});
    }

    void neitherBoxTickedLoadsButListsNothing() {
        open(writeFile("class.xml", Workbook2003({Row("A", "B")})));
        // With no language ticked, the file still loads into the sheet.
        QCOMPARE(GetStudentSheet(*mSheet)->cellText(3, 1), QStringLiteral("A"));
        QCOMPARE(mList->count(), 0);
    }

    void aFileThatCannotBeLoadedKeepsTheWorkbook_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");  // file, missing or pipe
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("says");
        // Reads a stored data file, or gives an empty array if it cannot be read, which the test
        // then refuses for a file row.
        auto fixture = [](const char* name) {
            QFile file(QStringLiteral(STUDENTS_TEST_DATA "/") + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTest::newRow("not xml") << "class.xml"
                                 << "file" << QByteArray("hello") << QStringList{"class.xml"};
        QTest::newRow("no Sheet1") << "class.xml"
                                   << "file" << Workbook2003({Row("A", "B")}, QStringLiteral("Лист1"))
                                   << QStringList{"class.xml", "Sheet1"};
        QTest::newRow("missing file") << "nothere.xml"
                                      << "missing" << QByteArray() << QStringList{"nothere.xml"};
        // Refused whole, with the place of the bad character (pupil 20's line), not cut
        // after pupil 19.
        QTest::newRow("broken UTF-16 pair")
            << "class.xml"
            << "file" << fixture("utf16-broken-pair.xml") << QStringList{"class.xml", "UTF-16", "строка 26"};
        QTest::newRow("bad EUC-JP byte") << "class.xml"
                                         << "file" << fixture("eucjp-bad-byte.xml")
                                         << QStringList{"class.xml", "EUC-JP", "строка 26"};
        // Refused at once, before anyone writes into it.
        QTest::newRow("a pipe") << "pipe.xml"
                                << "pipe" << QByteArray() << QStringList{"pipe.xml", "канал"};
    }
    void aFileThatCannotBeLoadedKeepsTheWorkbook() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, says);
        // A file row with empty content would test an empty file rather than the intended one.
        if (kind == "file")
            QVERIFY(!content.isEmpty());
        mRussian->setChecked(true);
        // The list as it stood before, to show that a failed open leaves it as it was.
        const QStringList before = Items(*mList);
        const QString path = kind == "file" ? writeFile(name, content) : mFolder->filePath(name);
        std::thread writer;
        std::promise<void> opened;
        if (kind == "pipe") {
            // mkfifo creates a named pipe at the path, readable and writable only by its owner,
            // and must succeed for the row to test anything.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            // Should the open wait for a writer, one comes after 3 s with a table that
            // is not one, so that the test ends either way.
            writer = std::thread([path, done = opened.get_future()] {
                if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready)
                    return;
                // A nonblocking write-open fails when no reader has the pipe open, which the fd
                // check absorbs; with a reader waiting, the five bytes and the close end its read.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    [[maybe_unused]] const auto written = ::write(fd, "hello", 5);
                    ::close(fd);
                }
            });
        }
        // The row's own timer: one left from a row that failed would take this row's box.
        auto text = std::make_shared<QString>();
        QTimer answer;
        // A single shot at 0 ms fires on the next pass of an event loop, which is the message
        // box's own loop if open() shows one; it records the box's text and accepts it.
        answer.setSingleShot(true);
        // The text lives in a shared pointer captured by value, so the slot writes to storage that
        // outlives the lambda and is read after open() returns.
        connect(&answer, &QTimer::timeout, [text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *text = box->text();
                box->accept();
            }
        });
        answer.start(0);
        open(path);
        if (writer.joinable()) {
            // Releases the writer if it is still waiting, then waits for it to end.
            opened.set_value();
            writer.join();
        }
        // Every expected part must appear in the box's text, which is printed on failure.
        for (const QString& part : says)
            QVERIFY2(text->contains(part), qPrintable(*text));
        QCOMPARE(Items(*mList), before);
        QVERIFY(GetStudentSheet(*mSheet));
        // A1 still reads the template's ФИО, so the failed file did not replace the workbook.
        QCOMPARE(GetStudentSheet(*mSheet)->cellText(1, 1), QStringLiteral("ФИО"));  // the template's
    }

    void theFillTakesACellWholeBeyondWhatTheGridShows() {
        // 40,000 letters in column 3: the grid shows the first 32,767 of them, field 6
        // all.
        const QString text = QString(40000, QChar(u'Ж'));
        loadSheet({Row("Иванов", "Иван", {{3, text}})});
        mRussian->setChecked(true);
        pick(QStringLiteral("Иванов Иван"));
        // The fill reads the sheet, not the model's shown text, so field 6 gets all 40,000
        // letters.
        QCOMPARE(mPage->caption(6).size(), 40000);
        QCOMPARE(mPage->caption(6), text);
        const QModelIndex cell = mSheet->grid()->model()->index(2, 2);
        // Model row 2, column 2 is that same cell, shown cut to 32,767 letters.
        QCOMPARE(cell.data().toString(), QString(32767, QChar(u'Ж')));
    }

    // The traced runs: before, what the user does, then boxes, fields 4 and 37, and
    // which language's captions stand on the page.
    void languageSwitch_data() {
        QTest::addColumn<QString>("before");  // none, ru, kz
        QTest::addColumn<QString>("action");  // tick ru / tick kz / untick ru / untick kz
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("visible");   // "4", "37" or "both"
        QTest::addColumn<QString>("captions");  // ru, kz or marker (untouched)
        QTest::newRow("A none, tick Russian") << "none"
                                              << "tick ru"
                                              << "ru"
                                              << "37"
                                              << "ru";
        QTest::newRow("B none, tick Kazakh") << "none"
                                             << "tick kz"
                                             << "kz"
                                             << "4"
                                             << "kz";
        QTest::newRow("C Russian, tick Kazakh") << "ru"
                                                << "tick kz"
                                                << "kz"
                                                << "4"
                                                << "kz";
        QTest::newRow("D Kazakh, tick Russian") << "kz"
                                                << "tick ru"
                                                << "ru"
                                                << "37"
                                                << "ru";
        QTest::newRow("E Russian, untick it") << "ru"
                                              << "untick ru"
                                              << "none"
                                              << "37"
                                              << "marker";
        QTest::newRow("F Kazakh, untick it") << "kz"
                                             << "untick kz"
                                             << "none"
                                             << "4"
                                             << "marker";
        QTest::newRow("kazakh, none, russian") << "kz-none"
                                               << "tick ru"
                                               << "ru"
                                               << "37"
                                               << "ru";
    }
    void languageSwitch() {
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, after);
        QFETCH(QString, visible);
        QFETCH(QString, captions);
        // Ivanov's column 3 holds the text 5 and column 4 the number 4, which fill the grade words
        // in fields 6 and 7; column 32 fills field 1.
        loadSheet({Row("Ivanov", "Ivan", {{3, "5"}, {4, "#4"}, {32, "A-1"}}), Row("Petrov", "Pyotr")});
        // startsWith also matches kz-none, so that row ticks Kazakh and unticks it just after,
        // leaving no box ticked with Kazakh as the last language.
        if (before.startsWith("ru"))
            mRussian->setChecked(true);
        if (before.startsWith("kz"))
            mKazakh->setChecked(true);
        if (before == "kz-none")
            mKazakh->setChecked(false);
        if (before == "none") {  // the list is built, then no language is left
            mRussian->setChecked(true);
            mRussian->setChecked(false);
        }
        // The pick fills the page in the ticked language, if any is ticked.
        pick(QStringLiteral("Ivanov Ivan"));
        PlainPage& page = *mPage;
        // Markers set in fields 5 and 6 after the pick show whether the click below writes
        // captions again, since they stay wherever it does not.
        page.captions[5 - 1] = QStringLiteral("marker");
        page.captions[6 - 1] = QStringLiteral("marker");
        QCheckBox* box = action.endsWith("ru") ? mRussian : mKazakh;
        // Six pixels in at half height hits the indicator rather than the label.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));  // on the box itself
        QCOMPARE(box->isChecked(), action.startsWith("tick"));
        // Ticking one box unticks the other, as rows C and D check.
        QCOMPARE(mRussian->isChecked(), after == "ru");
        QCOMPARE(mKazakh->isChecked(), after == "kz");
        // When no box is left ticked, the field of the last language stays the one shown, as rows
        // E and F check.
        QCOMPARE(page.isFieldVisible(4), visible != "37");
        QCOMPARE(page.isFieldVisible(37), visible != "4");
        const QString line2 = captions == "ru" ? "RU line 2" : captions == "kz" ? "KZ line 2" : "marker";
        const QString grade = captions == "ru" ? "отлично" : captions == "kz" ? "үздік" : "marker";
        QCOMPARE(page.caption(5), line2);
        QCOMPARE(page.caption(6), grade);
        if (captions != "marker") {
            QCOMPARE(page.caption(7), captions == "ru" ? QStringLiteral("хорошо") : QStringLiteral("жақсы"));
            QCOMPARE(page.caption(1), QStringLiteral("A-1"));
            QCOMPARE(page.caption(33), captions == "ru" ? QStringLiteral("RU dir") : QStringLiteral("KZ dir"));
        }
        // The click leaves the list's items and the picked text as they were.
        QCOMPARE(Items(*mList), (QStringList{"Ivanov Ivan", "Petrov Pyotr"}));
        QCOMPARE(mList->currentText(), QStringLiteral("Ivanov Ivan"));
    }

    // Ticking a language with only the template loaded lists its two pupils; no pupil is picked,
    // so every caption stays empty and only the visibility follows Russian.
    void startUpTickListsTheTemplateAndWritesNoCaption() {
        mRussian->setChecked(true);
        QCOMPARE(Items(*mList).size(), 2);
        const PlainPage& page = *mPage;
        for (int k = 1; k <= 38; ++k)
            QCOMPARE(page.caption(k), QString());
        QVERIFY(!page.isFieldVisible(4));
        QVERIFY(page.isFieldVisible(37));
    }

    void aFillLeavesTheOtherLanguagesLine1Field() {
        loadSheet({Row("A", "B")});
        mKazakh->setChecked(true);
        pick(QStringLiteral("A B"));
        const PlainPage& page = *mPage;
        QCOMPARE(page.caption(4), QStringLiteral("KZ line 1"));
        QCOMPARE(page.caption(37), QString());
        mRussian->setChecked(true);
        // Switching to Russian writes field 37 and keeps field 4's Kazakh text.
        QCOMPARE(page.caption(37), QStringLiteral("RU line 1"));
        QCOMPARE(page.caption(4), QStringLiteral("KZ line 1"));
    }

    void anUnsavedSettingsEditCountsAtTheNextPick() {
        loadSheet({Row("A", "B", {{3, "5"}})});
        mRussian->setChecked(true);
        pick(QStringLiteral("A B"));
        // ValueOf gives a reference into the record, so these edits reach the next settings() call
        // without any save.
        common::ValueOf(mPage->record, common::SettingsValue::GradeWord5Russian) = QStringLiteral("five, just typed");
        common::ValueOf(mPage->record, common::SettingsValue::DirectorRussian) = QStringLiteral("new director");
        // The page keeps what the last pick wrote until another pick.
        QCOMPARE(mPage->caption(6), QStringLiteral("отлично"));
        pick(QStringLiteral("A B"));
        // The second pick reads the settings again and takes both changed values.
        QCOMPARE(mPage->caption(6), QStringLiteral("five, just typed"));
        QCOMPARE(mPage->caption(33), QStringLiteral("new director"));
    }

    void aPickWithoutAMatchTouchesNoWindow() {
        mRussian->setChecked(true);
        const int touches = mPage->touches;
        // Text that matches no item.
        mList->setEditText(QStringLiteral("nobody"));
        // selectStudent is called directly on the typed text, with no activated signal.
        mPanel->selectStudent();
        // With no match, none of settings(), setCaptions or the visibility call runs.
        QCOMPARE(mPage->touches, touches);
        pick(mList->itemText(0));
        QCOMPARE(mPage->touches, touches + 2);  // the settings read, then the captions written
    }
};

// Widgets need a full QApplication.
QTEST_MAIN(StudentRoadTest)
#include "tst_student_road.moc"
