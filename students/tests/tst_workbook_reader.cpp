/*
 * Exercises the workbook XML reader from end to end. ReadWorkbookFile and ReadWorkbook parse
 * fixture files, in-memory byte arrays or a custom QIODevice into a Workbook, and the tests then
 * query the resulting Worksheet for cell text, cell types, column widths and merged areas. A
 * failed read returns an error value that tests true, and the tests check its reason, path, line
 * and message() for an expected fragment. Helpers in the anonymous namespace build oversized or
 * pathological input in memory, so the reader's limits on depth, tag length, total size and sheet,
 * row and column counts are reached without large fixture files. Each slot ending in _data
 * supplies the rows for the slot of the same name, following QtTest's naming rule.
 */
#include "students/StudentSheetTemplate.h"
#include "students/WorkbookReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace students;

namespace {

// Joins the test data folder, which the build supplies through STUDENTS_TEST_DATA, with the
// fixture's name. The macro is pasted next to "/" inside QStringLiteral, so it must expand to a
// plain string literal.
QString Fixture(const char* name) { return QStringLiteral(STUDENTS_TEST_DATA "/") + QLatin1String(name); }

// Attributes a0="1" a1="1" ...: no two alike.
QByteArray ManyAttributes(int count) {
    // Each attribute is a space, "a", its index and ="1", so a count of 3 gives a0, a1 and a2.
    // Because the names differ, the tag stays well-formed XML whatever the count.
    QByteArray attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    return attributes;
}

// A class table of `pupils` rows, one a line, pupil k on line 4 + k: "Pk" and "Имя Отчество".
QString LongTable(int pupils, const char* encoding) {
    QString xml = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                      " <Worksheet ss:Name=\"Sheet1\">\n  <Table>\n")
                      .arg(QLatin1String(encoding));
    // Each row ends with a newline, so a line number in an error maps directly to one pupil.
    for (int k = 1; k <= pupils; ++k)
        xml += QStringLiteral(
                   "   <Row><Cell><Data ss:Type=\"String\">P%1</Data></Cell>"
                   "<Cell><Data ss:Type=\"String\">Имя Отчество</Data></Cell></Row>\n")
                   .arg(k);
    return xml + QStringLiteral("  </Table>\n </Worksheet>\n</Workbook>\n");
}

// A source that does not end where a file of the largest size would: a table's start,
// then blanks, 64 MB past that size.
class EndlessTable : public QIODevice {
public:
    // Opens itself on construction, so the reader can read from it at once without calling open().
    EndlessTable() { open(QIODevice::ReadOnly); }
    // Reports itself as a stream, so no total size is known before reading; the reader has to stop
    // on its own byte count.
    bool isSequential() const override { return true; }
    // Bytes handed out so far. endlessSource reads this after the read attempt to see how far the
    // reader went.
    qint64 given = 0;

protected:
    // Serves the Table start tag first and blanks after it. Each request is clamped so the total
    // never exceeds kMaxWorkbookFileSize plus 64 MB. Once given reaches that total, size becomes 0
    // and the call returns 0, which ends the stream, so a reader with no limit would still
    // terminate.
    qint64 readData(char* data, qint64 size) override {
        size = std::min(size, kMaxWorkbookFileSize + (64 << 20) - given);
        static const QByteArray head =
            "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><Table>";
        qint64 n = 0;
        // Copies whatever part of head has not been given yet. Once given has passed head.size(),
        // this loop copies nothing.
        for (; n < size && given + n < head.size(); ++n)
            data[n] = head[given + n];
        // The rest of the request is spaces. They are valid whitespace that never closes the
        // Table, so only a size limit can stop the reader.
        std::memset(data + n, ' ', size_t(size - n));
        // Counts the full request, head bytes included, so the clamp above sees the true total.
        given += size;
        return size;
    }
    // Writing always fails with -1, because the device is opened read-only.
    qint64 writeData(const char*, qint64) override { return -1; }
};

// The expected heading row of the student template, with column 1 at index 0 through column 32 at
// index 31. Entries are compared by position, so both the order and the repeated entries matter.
const QStringList kHeadings = {"ФИО",
                               "ФИО",
                               "Казахский язык",
                               "Казахская литература",
                               "Русский язык",
                               "Русская литература",
                               "Родной язык",
                               "Литература",
                               "Иностранный язык",
                               "Алгебра и начала анализа",
                               "Геометрия",
                               "Информатика",
                               "География",
                               "Биология",
                               "Физика",
                               "Химия",
                               "Всемирная история",
                               "История Казахстана",
                               "Основы права",
                               "Самопознание",
                               "Музыка",
                               "Художественный труд",
                               "Физическая культура",
                               "Курсы по выбору",
                               "Курсы по выбору",
                               "ВППФК",
                               "ВППФК",
                               "пустое поле",
                               "пустое поле",
                               "пустое поле",
                               "пустое поле",
                               "Номер аттестата"};

}  // namespace

// Each slot is one QtTest case. A slot with a _data twin runs once for every row its twin adds.
class WorkbookReaderTest : public QObject {
    Q_OBJECT
private slots:
    void cellText_data();
    void cellText();
    void sheetsInFileOrder_data();
    void sheetsInFileOrder();
    void cellTypes();
    void columnWidths();
    void mergedAreas();
    void refused_data();
    void refused();
    void deepNesting();
    void badCharacterPastTheFirstPieces_data();
    void badCharacterPastTheFirstPieces();
    void longStartTags();
    void endlessSource();
    void hostileSizes_data();
    void hostileSizes();
    void binaryWorkbooks_data();
    void binaryWorkbooks();
    void missingAndHugeFiles();
    void failureKeepsWorkbook();
    void numberText_data();
    void numberText();
    void typedValues();
    void studentSheetTemplate();
};

// Each row names a fixture, a sheet, a 1-based row and column, and the text cellText must return.
// Empty expected text covers cells that were skipped, covered by a merge, or beyond the data.
void WorkbookReaderTest::cellText_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // Wraps QTest::newRow so each case fits on one line. Sheet names go through fromUtf8 because
    // several are Cyrillic.
    auto add = [](const char* tag, const char* file, const char* sheet, int row, int column, const QString& text) {
        QTest::newRow(tag) << Fixture(file) << QString::fromUtf8(sheet) << row << column << text;
    };
    // A file as Excel 2003 writes it: styles, names, options, filter, validation.
    add("excel heading", "excel2003.xml", "Sheet1", 1, 3, "Казахский язык");
    add("excel indexed heading", "excel2003.xml", "Sheet1", 1, 32, "Номер аттестата");
    // A column the row skips reads as empty text; asking for it is not an error.
    add("excel skipped column", "excel2003.xml", "Sheet1", 1, 4, "");
    add("excel number", "excel2003.xml", "Sheet1", 2, 31, "31");
    add("excel styled empty cell", "excel2003.xml", "Sheet1", 3, 4, "");
    // The cell after a styled empty cell still gets the next column: an empty cell takes its place
    // like any other.
    add("excel after styled empty", "excel2003.xml", "Sheet1", 3, 5, "4");
    add("excel certificate text", "excel2003.xml", "Sheet1", 3, 32, "ЖОБ 0012345");
    add("excel certificate number", "excel2003.xml", "Sheet1", 4, 32, "112233");
    add("excel second sheet", "excel2003.xml", "Лист2", 1, 1, "другой лист");
    add("excel beyond data", "excel2003.xml", "Sheet1", 5, 2, "");
    // LibreOffice's "Microsoft Excel 2003 XML" export.
    add("libreoffice text", "libreoffice.xml", "Sheet1", 3, 2, "Ерлан Болатович");
    add("libreoffice formula value", "libreoffice.xml", "Sheet1", 3, 3, "4.5");
    add("libreoffice after formula", "libreoffice.xml", "Sheet1", 3, 5, "5");
    add("libreoffice kazakh letters", "libreoffice.xml", "Sheet1", 4, 2, "Әсел Қанатқызы");
    add("libreoffice empty formula text", "libreoffice.xml", "Sheet1", 4, 3, "");
    add("libreoffice boolean", "libreoffice.xml", "Sheet2", 1, 2, "TRUE");
    // ss:Index on cells and rows, and the places after them.
    add("index first", "index.xml", "Sheet1", 1, 1, "a1");
    add("index gap", "index.xml", "Sheet1", 1, 2, "");
    add("index cell", "index.xml", "Sheet1", 1, 4, "d1");
    add("index after cell", "index.xml", "Sheet1", 1, 5, "e1");
    add("index row", "index.xml", "Sheet1", 5, 2, "b5");
    add("index after row", "index.xml", "Sheet1", 6, 1, "a6");
    add("index row span", "index.xml", "Sheet1", 11, 3, "c11");
    // Merged areas: the value in the top-left cell, the next cell after the area.
    add("merge across value", "merge.xml", "Sheet1", 1, 1, "a1:c1");
    add("merge across covered", "merge.xml", "Sheet1", 1, 2, "");
    add("merge across next", "merge.xml", "Sheet1", 1, 4, "d1");
    add("merge down value", "merge.xml", "Sheet1", 2, 1, "a2:b3");
    // Row 2's 2-by-2 area covers columns 1 and 2, so the row's next cell lands in column 3.
    // mergedAreas confirms this area as row 2, 2 rows by 2 columns.
    add("merge down next", "merge.xml", "Sheet1", 2, 3, "c2");
    // In row 3, columns 1 and 2 are still covered from above, so the first cell without an index
    // is placed in column 3.
    add("merge down skipped", "merge.xml", "Sheet1", 3, 3, "c3");
    add("merge down covered", "merge.xml", "Sheet1", 3, 1, "");
    add("merge down indexed", "merge.xml", "Sheet1", 3, 5, "e3");
    add("merge down ended", "merge.xml", "Sheet1", 4, 1, "a4");
    add("merge down skipped twice", "merge-down.xml", "Sheet1", 2, 2, "b2");
    add("merge down wide", "merge-down.xml", "Sheet1", 2, 5, "e2");
    add("merge down still covering", "merge-down.xml", "Sheet1", 3, 2, "b3");
    add("merge down ended above", "merge-down.xml", "Sheet1", 3, 3, "c3");
    add("merge down all ended", "merge-down.xml", "Sheet1", 4, 1, "a4");
    // Each row past every area merged down from the rows above it, a chain at a time.
    add("staircase first", "merge-staircase.xml", "Sheet1", 1, 1, "a1");
    add("staircase step", "merge-staircase.xml", "Sheet1", 2, 2, "b2");
    add("staircase covered", "merge-staircase.xml", "Sheet1", 2, 1, "");
    add("staircase third step", "merge-staircase.xml", "Sheet1", 3, 3, "c3");
    add("past three areas", "merge-staircase.xml", "Sheet1", 4, 4, "d4");
    add("past them again", "merge-staircase.xml", "Sheet1", 5, 4, "d5");
    add("merged across past them", "merge-staircase.xml", "Sheet1", 6, 4, "d6:e6");
    add("after the merge across", "merge-staircase.xml", "Sheet1", 6, 6, "f6");
    add("side by side", "merge-staircase.xml", "Side by side", 1, 3, "3");
    add("past the side by side", "merge-staircase.xml", "Side by side", 2, 4, "d2");
    add("past them on the last row", "merge-staircase.xml", "Side by side", 3, 4, "d3");
    add("below the side by side", "merge-staircase.xml", "Side by side", 4, 1, "a4");
    // Rows and cells out of order are put in place; a later value wins.
    add("unordered first row", "unordered.xml", "Sheet1", 1, 1, "a1");
    add("unordered cell", "unordered.xml", "Sheet1", 3, 5, "e3");
    add("repeated cell", "unordered.xml", "Sheet1", 3, 2, "b3 later");
    add("repeated row", "unordered.xml", "Sheet1", 3, 3, "c3");
    // Values of every type.
    add("whole number", "types.xml", "Sheet1", 1, 1, "5");
    // 5.0 is written back as 5. The same rule that numberText checks drops needless decimals and
    // exponents.
    add("whole number with decimals", "types.xml", "Sheet1", 1, 2, "5");
    add("whole number with exponent", "types.xml", "Sheet1", 1, 3, "100000");
    add("negative number", "types.xml", "Sheet1", 1, 4, "-3");
    add("fraction", "types.xml", "Sheet1", 1, 5, "2.5");
    add("small fraction", "types.xml", "Sheet1", 1, 6, "0.0003");
    add("six digits", "types.xml", "Sheet1", 1, 7, "112233");
    add("tenth", "types.xml", "Sheet1", 1, 8, "0.1");
    add("negative zero", "types.xml", "Sheet1", 1, 9, "0");
    // The expected value is the shortest text that reads back to the same double, not a fixed
    // number of digits.
    add("shortest text", "types.xml", "Sheet1", 1, 10, "3.0000000000000004");
    // Whole numbers above 2^53 are written as all their digits, with no exponent.
    add("large whole number", "types.xml", "Sheet1", 1, 11, "100000000000000000000");
    // Blanks around a Number value are dropped. Text values keep theirs, as the "text with blanks"
    // row shows.
    add("number with blanks", "types.xml", "Sheet1", 1, 12, "4");
    add("true", "types.xml", "Sheet1", 2, 1, "TRUE");
    add("false", "types.xml", "Sheet1", 2, 2, "FALSE");
    add("date", "types.xml", "Sheet1", 2, 3, "2024-05-25T00:00:00.000");
    add("error", "types.xml", "Sheet1", 2, 4, "#DIV/0!");
    add("error n/a", "types.xml", "Sheet1", 2, 5, "#N/A");
    add("text with blanks", "types.xml", "Sheet1", 2, 6, "  Иванов  Иван ");
    add("empty text", "types.xml", "Sheet1", 2, 7, "");
    // A digit stored as text stays text; cellTypes checks that its type is String.
    add("digit as text", "types.xml", "Sheet1", 2, 8, "5");
    // Character references are decoded once in the stored text.
    add("escaped characters", "types.xml", "Sheet1", 2, 9, "<a&b> \"c\"");
    // Rich text: the text of the inner elements; a comment is no value.
    add("rich text", "richtext.xml", "Sheet1", 1, 1, "Жирный и красный");
    add("nested rich text", "richtext.xml", "Sheet1", 1, 2, "Иванов");
    add("cdata number", "richtext.xml", "Sheet1", 1, 3, "4");
    add("line break", "linebreak.xml", "Sheet1", 1, 1, "Алгебра и\nначала анализа");
    add("backslash and tab", "linebreak.xml", "Sheet1", 1, 2, "обратная \\ черта\tи табуляция");
    // Formulas: their stored value, never evaluated.
    add("formula number", "formula.xml", "Sheet1", 1, 2, "4");
    add("formula without value", "formula.xml", "Sheet1", 1, 3, "");
    add("formula empty text", "formula.xml", "Sheet1", 1, 4, "");
    add("formula text", "formula.xml", "Sheet1", 1, 5, "2 шт.");
    add("formula logical", "formula.xml", "Sheet1", 1, 6, "TRUE");
    // Encodings.
    add("utf-16le surname", "utf16le.xml", "Sheet1", 1, 1, "Үкібаев");
    add("utf-16le given names", "utf16le.xml", "Sheet1", 1, 2, "Ғалым Өмірұлы");
    add("utf-16le number", "utf16le.xml", "Sheet1", 1, 3, "5");
    add("utf-16be", "utf16be.xml", "Sheet1", 1, 2, "Ғалым Өмірұлы");
    add("utf-8 bom", "utf8bom.xml", "Sheet1", 1, 1, "Үкібаев");
    // In the EUC-JP fixture, pupils start at row 3 after two heading rows, so pupil 20 is on row
    // 22 and pupil 40 on row 42.
    add("euc-jp first pupil", "eucjp.xml", "Sheet1", 3, 2, "Мария Андреевна");
    add("euc-jp pupil 20", "eucjp.xml", "Sheet1", 22, 1, "Попов20");
    add("euc-jp last pupil", "eucjp.xml", "Sheet1", 42, 1, "Иванов40");
    // The namespace counts, not the prefix.
    add("other prefix", "prefix.xml", "Sheet1", 1, 1, "префикс t");
    add("data of another namespace", "prefix.xml", "Sheet1", 1, 2, "");
    add("after foreign data", "prefix.xml", "Sheet1", 1, 3, "7");
    add("unprefixed attributes", "prefix.xml", "Plain", 1, 2, "9");
    // What other readers of the format read: blanks and line ends before the
    // declaration, a byte order mark written twice.
    add("after leading blanks", "leading-blanks.xml", "Sheet1", 1, 1, "Үкібаев");
    add("after leading blanks, second", "leading-blanks.xml", "Sheet1", 1, 2, "после пробелов");
    add("after two marks", "two-boms.xml", "Sheet1", 1, 1, "Үкібаев");
    add("after two marks, second", "two-boms.xml", "Sheet1", 1, 2, "две метки");
    // A table placed at TopCell 3, LeftCell 2: its indices count from there.
    add("top-left cell", "topcell.xml", "Sheet1", 3, 2, "b3");
    add("nothing above the table", "topcell.xml", "Sheet1", 1, 1, "");
    add("nothing left of the table", "topcell.xml", "Sheet1", 3, 1, "");
    // Cell indices count from LeftCell 2, so an index in the file lands two columns to the right
    // of a plain count from column 1.
    add("cell index from the left cell", "topcell.xml", "Sheet1", 3, 4, "d3");
    add("after an indexed cell", "topcell.xml", "Sheet1", 3, 5, "e3");
    add("after a merge across", "topcell.xml", "Sheet1", 4, 4, "5");
    add("row index from the top cell", "topcell.xml", "Sheet1", 6, 2, "b6");
    add("indexed row's first cell", "topcell.xml", "Sheet1", 6, 1, "");
}

// Reads the whole file for every row, then looks the sheet up by name. A missing sheet fails
// QVERIFY before cellText is asked.
void WorkbookReaderTest::cellText() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);

    Workbook workbook;
    const auto error = ReadWorkbookFile(file, workbook);
    // The ternary keeps message() from being called when there is no error, because QVERIFY2's
    // message argument is evaluated even when the check passes.
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    const Worksheet* ws = workbook.worksheet(sheet);
    QVERIFY(ws);
    QCOMPARE(ws->cellText(row, column), text);
}

// Expected sheet names in the order they appear in each file.
void WorkbookReaderTest::sheetsInFileOrder_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("excel") << Fixture("excel2003.xml") << QStringList{"Sheet1", "Лист2", "Лист3"};
    QTest::newRow("libreoffice") << Fixture("libreoffice.xml") << QStringList{"Sheet1", "Sheet2"};
    // A Worksheet element of another namespace is no worksheet.
    QTest::newRow("prefix") << Fixture("prefix.xml") << QStringList{"Sheet1", "Plain"};
    // The third expected name keeps the characters of a character reference as plain text, so
    // unescaping has to happen exactly once.
    QTest::newRow("escaped names") << Fixture("escaped-names.xml")
                                   << QStringList{"Sheet1", "9 А&Б <2024>", "&#38; \"в кавычках\""};
}

// Collects names in the order worksheets() yields them. The test then requires FindStudentSheet to
// return the address of the first stored sheet in each fixture, not some other matching sheet.
void WorkbookReaderTest::sheetsInFileOrder() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(file, workbook));
    QStringList got;
    for (const Worksheet& sheet : workbook.worksheets())
        got << sheet.name();
    QCOMPARE(got, names);
    QVERIFY(FindStudentSheet(workbook));
    QCOMPARE(FindStudentSheet(workbook), &workbook.worksheets().front());
}

// Checks the stored type of each kind of value in types.xml. Row 3 appears in no Row element, so
// it reads as Empty.
void WorkbookReaderTest::cellTypes() {
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(Fixture("types.xml"), workbook));
    const Worksheet& sheet = workbook.worksheets().front();
    QCOMPARE(sheet.cellType(1, 5), CellType::Number);
    QCOMPARE(sheet.cells(1, 5).number, 2.5);
    QCOMPARE(sheet.cellType(2, 1), CellType::Boolean);
    QCOMPARE(sheet.cellType(2, 3), CellType::DateTime);
    QCOMPARE(sheet.cellType(2, 4), CellType::Error);
    QCOMPARE(sheet.cellType(2, 7), CellType::String);  // a text of length zero
    QCOMPARE(sheet.cellType(2, 8), CellType::String);
    QCOMPARE(sheet.cellType(3, 1), CellType::Empty);
    // lastRow and lastColumn reflect only cells that hold values: two rows, and twelve columns in
    // row 1.
    QCOMPARE(sheet.lastRow(), 2);
    QCOMPARE(sheet.lastColumn(), 12);
}

// In columns.xml, Span n covers n + 1 columns, so Span 2 at Index 3 covers columns 3 to 5. Columns
// with no width of their own take the table's default.
void WorkbookReaderTest::columnWidths() {
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(Fixture("columns.xml"), workbook));
    const Worksheet& sheet = workbook.worksheets().front();
    QCOMPARE(sheet.columnWidth(1), 172.5);
    QCOMPARE(sheet.columnWidth(2), 60.0);  // the table's default
    QCOMPARE(sheet.columnWidth(3), 30.0);
    QCOMPARE(sheet.columnWidth(5), 30.0);   // Span="2": columns 3 to 5
    QCOMPARE(sheet.columnWidth(6), 12.75);  // the column after the span
    QCOMPARE(sheet.columnWidth(7), 60.0);
    QCOMPARE(sheet.columnWidth(10), 60.0);  // no width given

    Workbook excel;
    QVERIFY(!ReadWorkbookFile(Fixture("excel2003.xml"), excel));
    const Worksheet& sheet1 = excel.worksheets().front();
    QCOMPARE(sheet1.columnWidth(2), 207.0);
    QCOMPARE(sheet1.columnWidth(32), 48.0);
    // Past the last Column element, excel2003.xml gives no width, so the reader falls back to
    // kDefaultColumnWidth.
    QCOMPARE(sheet1.columnWidth(33), kDefaultColumnWidth);

    // Column elements over one another: the later width wins, and the spans come back
    // in column order, none over another.
    auto spans = [](const QByteArray& columns) {
        Workbook workbook;
        // Wraps the given Column elements in a minimal one-sheet workbook that declares both
        // namespaces.
        const auto error = ReadWorkbook(
            "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sheet1\"><Table>" +
                columns + "</Table></Worksheet></Workbook>",
            "columns.xml", workbook);
        QStringList out;
        // On failure the reason becomes the only entry, so a QCOMPARE failure shows why the read
        // failed.
        if (error)
            return QStringList{error->reason};
        for (const Worksheet::ColumnSpan& span : workbook.worksheets().front().columnSpans())
            out << QStringLiteral("%1-%2 %3").arg(span.first).arg(span.last).arg(span.width);
        return out;
    };
    // Worked example: Index 1 Span 9 covers 1-10 at width 10. Index 3 Span 2 then overwrites 3-5
    // at 20, Index 5 Span 16379 overwrites 5-16384 at 30, and Index 8 overwrites column 8 at 40.
    // What remains is 1-2 at 10, 3-4 at 20, 5-7 at 30, 8 at 40, and 9-16384 at 30.
    QCOMPARE(spans("<Column ss:Index=\"1\" ss:Span=\"9\" ss:Width=\"10\"/>"
                   "<Column ss:Index=\"3\" ss:Span=\"2\" ss:Width=\"20\"/>"
                   "<Column ss:Index=\"5\" ss:Span=\"16379\" ss:Width=\"30\"/>"
                   "<Column ss:Index=\"8\" ss:Width=\"40\"/>"),
             (QStringList{"1-2 10", "3-4 20", "5-7 30", "8-8 40", "9-16384 30"}));
    // Forty elements each cover all 16,384 columns, with widths 10 to 49. The last one wins,
    // leaving a single span at 49, so repeated overlap collapses instead of piling up spans.
    QByteArray everyColumn;
    for (int i = 0; i < 40; ++i)
        everyColumn += "<Column ss:Index=\"1\" ss:Span=\"16383\" ss:Width=\"" + QByteArray::number(10 + i) + "\"/>";
    QCOMPARE(spans(everyColumn), QStringList{"1-16384 49"});
}

// merge.xml holds an area across row 1 and a 2-by-2 area starting at row 2. Areas come back in the
// order they start.
void WorkbookReaderTest::mergedAreas() {
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(Fixture("merge.xml"), workbook));
    const std::vector<MergedArea>& areas = workbook.worksheets().front().mergedAreas();
    QCOMPARE(areas.size(), std::size_t(2));
    QCOMPARE(areas[0].row, 1);
    QCOMPARE(areas[0].columnCount, 3);
    QCOMPARE(areas[0].rowCount, 1);
    QCOMPARE(areas[1].row, 2);
    QCOMPARE(areas[1].rowCount, 2);
    QCOMPARE(areas[1].columnCount, 2);

    // Areas reaching past the cells that hold values are cut back to them,
    // and one that overlaps an area above it or to its left is dropped.
    auto text = [](const std::vector<MergedArea>& list) {
        QStringList out;
        for (const MergedArea& a : list)
            out << QStringLiteral("%1,%2 %3x%4").arg(a.row).arg(a.column).arg(a.rowCount).arg(a.columnCount);
        return out;
    };
    Workbook hostile;
    QVERIFY(!ReadWorkbookFile(Fixture("merge-hostile.xml"), hostile));
    // The hostile fixture's areas are reduced to three that neither overlap nor reach past the
    // data.
    QCOMPARE(text(hostile.worksheets().front().mergedAreas()), (QStringList{"1,1 3x3", "1,4 1x2", "3,4 4x1"}));
    QCOMPARE(hostile.worksheets().front().cellText(4, 1), QString("a4 to the last column"));

    Workbook placed;
    QVERIFY(!ReadWorkbookFile(Fixture("topcell.xml"), placed));
    // Areas are stored in sheet coordinates: the table's TopCell 3 and LeftCell 2 are already
    // added in. The 1-by-2 area at row 4, column 2 covers columns 2 and 3, which is why
    // cellText(4, 4) is the next value.
    QCOMPARE(text(placed.worksheets().front().mergedAreas()), (QStringList{"4,2 1x2"}));
    QCOMPARE(placed.worksheets().front().columnWidth(2), 100.0);
    QCOMPARE(placed.worksheets().front().columnWidth(3), 48.0);
    QCOMPARE(placed.worksheets().front().columnWidth(4), 30.0);

    Workbook staircase;
    QVERIFY(!ReadWorkbookFile(Fixture("merge-staircase.xml"), staircase));
    QCOMPARE(text(staircase.worksheets().front().mergedAreas()),
             (QStringList{"1,1 6x1", "2,2 5x1", "3,3 4x1", "6,4 1x2"}));
    // The second sheet's three areas sit side by side on the same rows, so none of them overlaps
    // another and all three are kept.
    QCOMPARE(text(staircase.worksheets().back().mergedAreas()), (QStringList{"1,1 3x1", "1,2 3x1", "1,3 3x1"}));

    // 2,000 areas over one another, each from its own row down past the last.
    QByteArray rows;
    // Worked example: row 1's area covers rows 1 to 2001 and columns 1 and 2. It is cut back to
    // row 2000, the last row that holds values, giving 2000x2. Every later area starts inside it
    // and is dropped.
    for (int row = 1; row <= 2000; ++row)
        rows += "<Row><Cell ss:Index=\"1\" ss:MergeDown=\"2000\" ss:MergeAcross=\"1\"><Data ss:Type=\"Number\">" +
                QByteArray::number(row) + "</Data></Cell><Cell><Data ss:Type=\"String\">b</Data></Cell></Row>";
    Workbook overlapping;
    QVERIFY(!ReadWorkbook(
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sheet1\"><Table>" +
            rows + "</Table></Worksheet></Workbook>",
        "overlapping.xml", overlapping));
    QCOMPARE(text(overlapping.worksheets().front().mergedAreas()), (QStringList{"1,1 2000x2"}));
}

// Each row gives a fixture, a fragment the reason must contain, and the expected line. A line of 0
// means no line is checked.
void WorkbookReaderTest::refused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reasonPart");
    QTest::addColumn<int>("line");

    // An empty file is refused before any XML is parsed, so no line is expected.
    QTest::newRow("empty file") << Fixture("empty.xml") << "пуст" << 0;
    QTest::newRow("not xml") << Fixture("notxml.xml") << "не является правильным документом XML" << 1;
    QTest::newRow("mismatched tags") << Fixture("mismatched.xml") << "не является правильным документом XML" << 3;
    QTest::newRow("truncated") << Fixture("truncated.xml") << "оборван" << 5;
    QTest::newRow("not a workbook") << Fixture("notworkbook.xml") << "не книга Excel" << 0;
    QTest::newRow("workbook without namespace") << Fixture("nonamespace.xml") << "не книга Excel" << 0;
    QTest::newRow("utf-16 mark before utf-8")
        << Fixture("bad-utf16-bom.xml") << "не является правильным документом XML" << 1;
    // Refused at the declaration itself, before a single entity is declared.
    QTest::newRow("external entity") << Fixture("external-entity.xml") << "DOCTYPE" << 2;
    QTest::newRow("billion laughs") << Fixture("billion-laughs.xml") << "DOCTYPE" << 2;
    QTest::newRow("billion laughs in a default") << Fixture("billion-laughs-attlist.xml") << "DOCTYPE" << 2;
    // An entity that is used but never declared is a plain XML error at the line where it appears.
    QTest::newRow("undeclared entity") << Fixture("undeclared-entity.xml") << "XML" << 3;
    // An ss:Index beyond the sheet's limits is refused with the line of the element that carries
    // it.
    QTest::newRow("index beyond the sheet") << Fixture("bad-index.xml") << "за пределы листа" << 3;
    // A character the file's encoding cannot read, in pupil 20's given names: refused
    // whole, at its line, rather than read up to pupil 19.
    QTest::newRow("broken UTF-16 pair") << Fixture("utf16-broken-pair.xml") << "кодировке (UTF-16LE)" << 26;
    QTest::newRow("bad EUC-JP byte") << Fixture("eucjp-bad-byte.xml") << "кодировке (EUC-JP)" << 26;
    // The place counts the line ends before the declaration.
    QTest::newRow("broken after leading blanks")
        << Fixture("leading-blanks-broken.xml") << "не является правильным документом XML" << 5;
}

// Checks that the error keeps the path exactly as passed in, that the reason holds the fragment,
// and, when a line is given, that both the line field and the reason text carry it.
void WorkbookReaderTest::refused() {
    QFETCH(QString, file);
    QFETCH(QString, reasonPart);
    QFETCH(int, line);

    Workbook workbook;
    const auto error = ReadWorkbookFile(file, workbook);
    QVERIFY(error);
    QCOMPARE(error->path, file);
    QVERIFY2(error->reason.contains(reasonPart), qPrintable(error->reason));
    // The reason must spell out the same line number as the field, so a user reading the message
    // sees where to look.
    if (line > 0) {
        QCOMPARE(error->line, qint64(line));
        QVERIFY2(error->reason.contains(QStringLiteral("строка %1").arg(line)), qPrintable(error->reason));
    }
    QVERIFY(error->message().contains(file));
    QVERIFY(!error->reason.contains("root:"));  // nothing of the outside file is read
}

// Nesting 100,000 elements deep must be refused with a depth reason in every place it can occur,
// not just where values are read.
void WorkbookReaderTest::deepNesting() {
    // 100,000 nested elements inside a cell's value, and inside a part that is skipped.
    const int depth = 100000;
    // Reserving three and four bytes per level matches the lengths of <B> and </B>.
    QByteArray open, close;
    open.reserve(depth * 3);
    close.reserve(depth * 4);
    for (int i = 0; i < depth; ++i) {
        open += "<B>";
        close += "</B>";
    }
    const QByteArray head =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">";
    // The four inputs put the deep nesting in a cell's Data, inside Styles, directly under
    // Workbook, and in a file cut off while still open.
    const QList<QByteArray> files = {
        head + "<Worksheet ss:Name=\"Sheet1\"><Table><Row><Cell><Data ss:Type=\"String\">" + open + "x" + close +
            "</Data></Cell></Row></Table></Worksheet></Workbook>",
        head + "<Styles>" + open + close + "</Styles></Workbook>", head + open + close + "</Workbook>",
        head + "<Worksheet ss:Name=\"Sheet1\"><Table><Row><Cell><Data ss:Type=\"String\">" + open,  // and cut off
    };
    for (const QByteArray& bytes : files) {
        Workbook workbook;
        const auto error = ReadWorkbook(bytes, "deep.xml", workbook);
        QVERIFY(error);
        QVERIFY2(error->reason.contains("слишком глубоко"), qPrintable(error->reason));
    }
}

// Builds two class tables of about 2 to 5 MB, each with one bad character on pupil 15,000's line,
// so the fault lies well past the start of the input.
void WorkbookReaderTest::badCharacterPastTheFirstPieces_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    // 20,000 pupils, 1 to 5 MB; the bad character in pupil 15,000's given names, on line 15,004.
    const QString table = LongTable(20000, "UTF-16");
    // Writes UTF-16LE by hand: the FF FE byte order mark, then the low byte and high byte of each
    // code unit. The declaration says UTF-16, so the byte order must come from the mark; the
    // expected reason names UTF-16LE.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : table)
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    // The locator is encoded the same way as the table, so indexOf finds it in the raw UTF-16
    // bytes; the insertion then falls right after "Им".
    const QByteArray pupil = QStringLiteral("P15000</Data></Cell><Cell><Data ss:Type=\"String\">Им").toUtf8();
    QByteArray pupilUtf16;
    for (const QChar c : QString::fromUtf8(pupil))
        pupilUtf16 += char(c.unicode() & 0xFF), pupilUtf16 += char(c.unicode() >> 8);
    utf16.insert(utf16.indexOf(pupilUtf16) + pupilUtf16.size(), QByteArray("\x3D\xD8", 2));  // a lone high surrogate
    QTest::newRow("UTF-16") << utf16 << "UTF-16LE";
    // Declared EUC-JP, written in plain ASCII but for one byte that starts no character.
    QByteArray euc =
        LongTable(20000, "EUC-JP").replace(QStringLiteral("Имя Отчество"), QStringLiteral("Imya")).toLatin1();
    // The byte is inserted 48 bytes after the start of the locator, which keeps it on pupil
    // 15,000's line, 15,004.
    euc.insert(euc.indexOf("P15000</Data></Cell><Cell><Data ss:Type=\"String\">Im") + 48, '\xFF');
    QTest::newRow("EUC-JP") << euc << "EUC-JP";
}

// The read must fail with the encoding named in the reason and the bad character's line, and must
// leave the workbook with no sheets.
void WorkbookReaderTest::badCharacterPastTheFirstPieces() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    // Guards the premise of the test: the input is larger than 1 MiB, so the bad character is not
    // in the first bytes the reader takes.
    QVERIFY(bytes.size() > 1024 * 1024);
    Workbook workbook;
    const auto error = ReadWorkbook(bytes, "class.xml", workbook);
    QVERIFY(error);
    QVERIFY2(error->reason.contains(QStringLiteral("кодировке (%1)").arg(encoding)), qPrintable(error->reason));
    QCOMPARE(error->line, qint64(15004));
    QVERIFY(workbook.worksheets().empty());
}

// A start tag carrying many unknown attributes, but still below the reader's tag limit, must be
// read normally, with the Data inside it intact.
void WorkbookReaderTest::longStartTags() {
    // 5,000 attributes Excel never writes (38 KB) are passed over; the cell is read.
    const QByteArray xml =
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sheet1\"><Table><Row>"
        "<Cell" +
        ManyAttributes(5000) +
        "><Data ss:Type=\"String\">после атрибутов</Data></Cell></Row></Table></Worksheet></Workbook>";
    Workbook workbook;
    const auto error = ReadWorkbook(xml, "class.xml", workbook);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(workbook.worksheets().front().cellText(1, 1), QStringLiteral("после атрибутов"));
}

// The source never ends on its own. The reader must stop by its own size limit and say the file is
// too large.
void WorkbookReaderTest::endlessSource() {
    // Read no further than a file may be long.
    EndlessTable source;
    Workbook workbook;
    const auto error = ReadWorkbook(source, "endless.xml", workbook);
    QVERIFY(error);
    QVERIFY2(error->reason.contains("слишком большой"), qPrintable(error->reason));
    // The reader may read ahead of the limit only a little: at most 1 MiB past
    // kMaxWorkbookFileSize.
    QVERIFY(source.given <= kMaxWorkbookFileSize + 1024 * 1024);
}

// Each body is placed inside a Workbook root by hostileSizes. The fragment names the limit the
// reason must mention.
void WorkbookReaderTest::hostileSizes_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reasonPart");
    // One more empty Worksheet than kMaxWorksheets allows.
    QTest::newRow("too many worksheets") << QByteArray("<Worksheet/>").repeated(kMaxWorksheets + 1) << "листов";
    // The indexed Row sits at kMaxRows, so the Row after it would be row kMaxRows + 1.
    QTest::newRow("row past the sheet") << "<Worksheet><Table><Row ss:Index=\"" + QByteArray::number(kMaxRows) +
                                               "\"/><Row/></Table></Worksheet>"
                                        << "строк";
    // The same pattern for cells: a Cell at kMaxColumns, then one more Cell after it.
    QTest::newRow("cells past the row") << "<Worksheet><Table><Row><Cell ss:Index=\"" +
                                               QByteArray::number(kMaxColumns) + "\"/><Cell/></Row></Table></Worksheet>"
                                        << "ячеек";
    // MergeAcross 16383 from column 1 reaches column 16,384, so the next Cell starts past the last
    // column the row can hold.
    QTest::newRow("merge past the row")
        << QByteArray("<Worksheet><Table><Row><Cell ss:MergeAcross=\"16383\"/><Cell/></Row></Table></Worksheet>")
        << "ячеек";
    // The attributes come to about 1.09 MB in a single start tag, far above the 64 KB named in the
    // expected reason.
    QTest::newRow("100,000 attributes in a start tag")
        << "<Worksheet ss:Name=\"Sheet1\"><Table><Row><Cell " + ManyAttributes(100000) +
               "><Data ss:Type=\"String\">x</Data></Cell></Row></Table></Worksheet>"
        << "тег длиннее 64 КБ";
    // An ss:Index that is not an integer is refused rather than read as zero or skipped.
    QTest::newRow("index not a number")
        << QByteArray("<Worksheet><Table><Row><Cell ss:Index=\"B\"/></Row></Table></Worksheet>") << "целого числа";
}

// Wraps each body in a root that declares both namespaces, so the body is the only thing that can
// make the read fail.
void WorkbookReaderTest::hostileSizes() {
    QFETCH(QByteArray, body);
    QFETCH(QString, reasonPart);
    const QByteArray xml =
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">" +
        body + "</Workbook>";
    Workbook workbook;
    const auto error = ReadWorkbook(xml, "big.xml", workbook);
    QVERIFY(error);
    QVERIFY2(error->reason.contains(reasonPart), qPrintable(error->reason));
}

// Leading bytes of files in other formats, paired with the extension the reason must mention. Nul
// bytes alone are refused as not XML.
void WorkbookReaderTest::binaryWorkbooks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("xlsx") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << ".xlsx";
    QTest::newRow("xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << ".xls";
    QTest::newRow("nul bytes") << QByteArray(64, '\0') << "XML";
}

void WorkbookReaderTest::binaryWorkbooks() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reasonPart);
    Workbook workbook;
    const auto error = ReadWorkbook(bytes, "class.xml", workbook);
    QVERIFY(error);
    QVERIFY2(error->reason.contains(reasonPart), qPrintable(error->reason));
    // Even when ReadWorkbook reads bytes rather than a file, the message carries the name it was
    // given.
    QVERIFY(error->message().contains("class.xml"));
}

// Each case reuses the same Workbook; only the returned error is checked.
void WorkbookReaderTest::missingAndHugeFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Workbook workbook;

    // A file that does not exist must produce a message that names it.
    auto missing = ReadWorkbookFile(dir.filePath("нет такого.xml"), workbook);
    QVERIFY(missing);
    QVERIFY(missing->message().contains("нет такого.xml"));

    // A folder is refused with its own reason, not treated as a file that cannot be read.
    auto folder = ReadWorkbookFile(dir.path(), workbook);
    QVERIFY(folder);
    QVERIFY(folder->reason.contains("папка"));

    // A sparse file: no disk space, and refused before a byte is read.
    QFile huge(dir.filePath("huge.xml"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // resize makes the file one byte over the limit without writing data. The refusal must come
    // from the size alone.
    QVERIFY(huge.resize(kMaxWorkbookFileSize + 1));
    huge.close();
    auto tooBig = ReadWorkbookFile(huge.fileName(), workbook);
    QVERIFY(tooBig);
    QVERIFY2(tooBig->reason.contains("слишком большой"), qPrintable(tooBig->reason));

    // Not a file: a device that gives bytes for ever.
    QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.xml")));
    // The link points to a Unix device that never ends. The reader must refuse it as not a regular
    // file instead of reading from it.
    auto device = ReadWorkbookFile(dir.filePath("zero.xml"), workbook);
    QVERIFY(device);
    QVERIFY2(device->reason.contains("канал, устройство"), qPrintable(device->reason));
    QVERIFY(device->message().contains("zero.xml"));

    QFile locked(dir.filePath("locked.xml"));
    QVERIFY(locked.open(QIODevice::WriteOnly));
    locked.write("<x/>");
    locked.close();
    // Leaves only the owner's write permission, so an ordinary user cannot open the file for
    // reading.
    locked.setPermissions(QFileDevice::WriteOwner);
    // Probes with QFile first. Only when that open fails is the reader expected to report that it
    // cannot read the file.
    if (!locked.open(QIODevice::ReadOnly)) {  // not when the tests run as root
        auto unreadable = ReadWorkbookFile(locked.fileName(), workbook);
        QVERIFY(unreadable);
        QVERIFY(unreadable->reason.contains("прочитать"));
    }
}

// A failed read must leave the workbook exactly as the previous successful read filled it.
void WorkbookReaderTest::failureKeepsWorkbook() {
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(Fixture("excel2003.xml"), workbook));
    // The truncated file fails, yet all three sheets of excel2003.xml, and their cells, are still
    // there afterwards.
    QVERIFY(ReadWorkbookFile(Fixture("truncated.xml"), workbook));
    QCOMPARE(workbook.worksheets().size(), std::size_t(3));
    QCOMPARE(workbook.worksheets().front().cellText(4, 1), QString("Ким"));

    // MissingStudentSheetError builds an error without reading anything. It names the file and the
    // sheet it expected.
    const WorkbookError noSheet = MissingStudentSheetError("class.xml");
    QVERIFY(noSheet.message().contains("class.xml"));
    QVERIFY(noSheet.reason.contains("Sheet1"));
}

// Doubles paired with the exact text NumberText must produce: no exponent, no trailing zeros, and
// a leading minus where needed.
void WorkbookReaderTest::numberText_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("5") << 5.0 << "5";
    QTest::newRow("-3") << -3.0 << "-3";
    QTest::newRow("2.5") << 2.5 << "2.5";
    QTest::newRow("0.0003") << 0.0003 << "0.0003";
    // Small values are written as positional digits, never in exponent form.
    QTest::newRow("1e-7") << 1e-7 << "0.0000001";
    QTest::newRow("-0.5") << -0.5 << "-0.5";
    QTest::newRow("2^53") << 9007199254740992.0 << "9007199254740992";
    QTest::newRow("1e300 whole") << 1e22 << "10000000000000000000000";
    QTest::newRow("123456.789") << 123456.789 << "123456.789";
}

void WorkbookReaderTest::numberText() {
    QFETCH(double, number);
    QFETCH(QString, text);
    QCOMPARE(NumberText(number), text);
    // The text must also parse back to the very same double, so no digits are lost.
    QCOMPARE(text.toDouble(), number);
}

// Edits index.xml's first sheet through setCellText and checks stored types, the extent of the
// data, and the order of iteration.
void WorkbookReaderTest::typedValues() {
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(Fixture("index.xml"), workbook));
    Worksheet& sheet = workbook.worksheets().front();
    sheet.setCellText(1, 2, u"между");
    // Text that looks like a number, but has a leading blank, is stored as String, blank included.
    sheet.setCellText(7, 30, u" 5");
    // Setting empty text removes the cell, so it reads as Empty rather than as a String of length
    // zero.
    sheet.setCellText(1, 1, u"");
    QCOMPARE(sheet.cellText(1, 2), QString("между"));
    QCOMPARE(sheet.cellText(1, 4), QString("d1"));
    QCOMPARE(sheet.cellText(7, 30), QString(" 5"));
    QCOMPARE(sheet.cellType(7, 30), CellType::String);
    QCOMPARE(sheet.cellText(1, 1), QString());
    QCOMPARE(sheet.cellType(1, 1), CellType::Empty);
    QCOMPARE(sheet.lastColumn(), 30);
    // Clearing the farthest cell shrinks lastColumn back to 5, the widest column still holding a
    // value (e1 in row 1).
    sheet.setCellText(7, 30, u"");
    QCOMPARE(sheet.lastColumn(), 5);
    QCOMPARE(sheet.cellText(11, 3), QString("c11"));

    // Cells keep their order whatever order they were typed in.
    QStringList seen;
    // forEachCell visits cells row by row and left to right, whatever order they were set in.
    // Column 1 of row 1 is absent because it was cleared above.
    sheet.forEachCell([&](int row, int column, const CellValue&) {
        seen << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(sheet.cellText(row, column));
    });
    QCOMPARE(seen, (QStringList{"1,2=между", "1,4=d1", "1,5=e1", "5,2=b5", "6,1=a6", "11,3=c11"}));
}

// Checks the built-in student template: the heading row, the row numbering columns 1 to 32, two
// sample pupils, and the column widths.
void WorkbookReaderTest::studentSheetTemplate() {
    const Workbook workbook = StudentSheetTemplate();
    QCOMPARE(workbook.worksheets().size(), std::size_t(1));
    const Worksheet* sheet = FindStudentSheet(workbook);
    QVERIFY(sheet);
    QCOMPARE(sheet->name(), QString("Sheet1"));
    // Row 2 holds each column's own number as a Number cell, so its text is that column's index.
    for (int column = 1; column <= 32; ++column) {
        QCOMPARE(sheet->cellType(1, column), CellType::String);
        QCOMPARE(sheet->cellText(1, column), kHeadings[column - 1]);
        QCOMPARE(sheet->cellType(2, column), CellType::Number);
        QCOMPARE(sheet->cellText(2, column), QString::number(column));
    }
    // Two sample pupils, then the end of the rows.
    for (int row = 3; row <= 4; ++row) {
        QVERIFY(!sheet->cellText(row, 1).isEmpty());
        QVERIFY(!sheet->cellText(row, 2).isEmpty());
        QCOMPARE(sheet->cellType(row, 3), CellType::Number);
        QCOMPARE(sheet->cellType(row, 32), CellType::Number);
        // Counts empty subject cells in a sample pupil's row; at least one must be empty.
        int empty = 0;
        for (int column = 3; column <= 31; ++column)
            empty += sheet->cellType(row, column) == CellType::Empty;
        QVERIFY(empty > 0);
    }
    // Nothing below the two sample pupils: row 5 is empty, and lastRow stops at 4.
    QCOMPARE(sheet->cellText(5, 2), QString());
    QCOMPARE(sheet->lastRow(), 4);
    // Column 1 is 172.5, column 2 is 207, and every subject column from 3 to 32 is 48.
    QCOMPARE(sheet->columnWidth(1), 172.5);
    QCOMPARE(sheet->columnWidth(2), 207.0);
    for (int column = 3; column <= 32; ++column)
        QCOMPARE(sheet->columnWidth(column), 48.0);

    // The shipped file itself says Arial 10.
    QFile file(kStudentSheetTemplatePath.toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("ss:FontName=\"Arial\" x:CharSet=\"204\" ss:Size=\"10\""));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(WorkbookReaderTest)
#include "tst_workbook_reader.moc"
