// The grade-table reader on arbitrary bytes, read from memory as from a file the user
// opened: it either refuses the file with a reason or gives a workbook whose every cell
// lies on the sheet and reads back as it was stored, and whose pupils can be listed.

#include "fuzz/FuzzCheck.h"
#include "students/StudentList.h"
#include "students/Workbook.h"
#include "students/WorkbookReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool SameValue(const students::CellValue& a, const students::CellValue& b) {
    if (a.type != b.type || a.text != b.text)
        return false;
    return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
}

// A cell's text is its stored text, a logical value's word, or a number's decimal that
// reads back as the same number.
bool TextSaysValue(const QString& text, const students::CellValue& value) {
    switch (value.type) {
        case students::CellType::Empty:
            return text.isEmpty();
        case students::CellType::Boolean:
            return text == (value.number != 0.0 ? u"TRUE" : u"FALSE");
        case students::CellType::Number: {
            bool ok = false;
            const double number = text.toDouble(&ok);
            return !std::isfinite(value.number) || (ok && number == value.number);
        }
        case students::CellType::String:
        case students::CellType::DateTime:
        case students::CellType::Error:
            return text == value.text;
    }
    return false;
}

void CheckSheet(const students::Worksheet& sheet) {
    int lastRow = 0;
    int lastColumn = 0;
    int previousRow = 0;
    int previousColumn = 0;
    sheet.forEachCell([&](int row, int column, const students::CellValue& value) {
        FUZZ_CHECK(row >= 1 && row <= students::kMaxRows);
        FUZZ_CHECK(column >= 1 && column <= students::kMaxColumns);
        FUZZ_CHECK(row > previousRow || (row == previousRow && column > previousColumn));
        FUZZ_CHECK(value.type != students::CellType::Empty);
        previousRow = row;
        previousColumn = column;
        lastRow = std::max(lastRow, row);
        lastColumn = std::max(lastColumn, column);
        // A lookup gives the same value, and its text says that value.
        FUZZ_CHECK(SameValue(sheet.cells(row, column), value));
        FUZZ_CHECK(TextSaysValue(sheet.cellText(row, column), value));
    });
    FUZZ_CHECK(sheet.lastRow() == lastRow);
    FUZZ_CHECK(sheet.lastColumn() == lastColumn);
    FUZZ_CHECK(sheet.cells(lastRow + 1, 1).type == students::CellType::Empty);

    for (const students::MergedArea& area : sheet.mergedAreas()) {
        FUZZ_CHECK(area.row >= 1 && area.column >= 1 && area.rowCount >= 1 && area.columnCount >= 1);
        FUZZ_CHECK(area.row + area.rowCount - 1 <= students::kMaxRows);
        FUZZ_CHECK(area.column + area.columnCount - 1 <= students::kMaxColumns);
    }
    FUZZ_CHECK(std::isfinite(sheet.defaultColumnWidth()) && sheet.defaultColumnWidth() >= 0);
    // In column order, none over another, each column's width the span's.
    int previousLast = 0;
    for (const students::Worksheet::ColumnSpan& span : sheet.columnSpans()) {
        FUZZ_CHECK(span.first > previousLast && span.first <= span.last && span.last <= students::kMaxColumns);
        FUZZ_CHECK(std::isfinite(span.width) && span.width >= 0);
        FUZZ_CHECK(sheet.columnWidth(span.first) == span.width && sheet.columnWidth(span.last) == span.width);
        previousLast = span.last;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    students::Workbook workbook;
    if (const auto error = students::ReadWorkbook(bytes, QStringLiteral("Класс.xml"), workbook)) {
        FUZZ_CHECK(!error->reason.isEmpty());
        FUZZ_CHECK(error->message().contains(QStringLiteral("Класс.xml")));
        return 0;
    }
    FUZZ_CHECK(workbook.worksheets().size() <= std::size_t(students::kMaxWorksheets));
    for (const students::Worksheet& sheet : workbook.worksheets())
        CheckSheet(sheet);

    // The pupil list is built from the StudentSheet's rows.
    if (const students::Worksheet* sheet = students::FindStudentSheet(workbook)) {
        FUZZ_CHECK(sheet->name().compare(students::kStudentSheetName, Qt::CaseInsensitive) == 0);
        int rows = 0;
        students::ForEachStudentRow(*sheet, [&](int row) {
            FUZZ_CHECK(row == students::kFirstStudentRow + rows);
            FUZZ_CHECK(!students::StudentKey(*sheet, row).isEmpty());
            ++rows;
        });
    }
    return 0;
}
