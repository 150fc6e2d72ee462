#pragma once

// The grade-table workbook as plain data: worksheets in file order, cells by
// 1-based (row, column), column widths in points. No widgets here.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <cstdint>
#include <map>
#include <vector>

namespace students {

// The largest sheet the office suite writes (Excel 2007 and later); the
// reader refuses indices beyond it.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// Width of a column that the file gives no width for, in points (Arial 10).
inline constexpr double kDefaultColumnWidth = 48.0;

inline constexpr QStringView kStudentSheetName = u"Sheet1";

enum class CellType : std::uint8_t { Empty, String, Number, Boolean, DateTime, Error };

// One cell's value as a lookup gives it back.
struct CellValue {
    CellType type = CellType::Empty;
    double number = 0.0;  // Number; Boolean as 1 or 0
    QString text;         // String, DateTime, Error: the text as stored
};

// A number as a cell's text gives it: a whole number its digits ("5", "-3",
// "100000"), others the shortest plain decimal that reads back as the same
// number ("2.5", "0.0003").
QString NumberText(double number);

struct MergedArea {
    int row = 1, column = 1;  // top-left cell, which holds the value
    int rowCount = 1, columnCount = 1;
};

class Worksheet {
public:
    explicit Worksheet(QString name = {});

    const QString& name() const { return mName; }

    // The spreadsheet control's Cells(row, column): one cell's value, empty when none is there.
    CellValue cells(int row, int column) const;
    // The text of the cell's value: empty cell "", text unchanged, numbers as
    // NumberText gives them, logical "TRUE"/"FALSE", date and error values their
    // stored text.
    QString cellText(int row, int column) const;
    // Its first `maxLength` characters, without a copy of the rest.
    QString cellText(int row, int column, qsizetype maxLength) const;
    CellType cellType(int row, int column) const;

    // A value typed by the user: kept as text; the empty text clears the cell.
    void setCellText(int row, int column, QStringView text);
    void setCell(int row, int column, const CellValue& value);
    void clearCell(int row, int column);

    // The last row and column that hold a value (0 for an empty sheet).
    int lastRow() const;
    int lastColumn() const { return mLastColumn; }

    // Calls f(row, column, const CellValue&) for every cell that holds a value,
    // in row then column order.
    template <typename F>
    void forEachCell(F&& f) const {
        for (const Row& row : mRows)
            for (const Cell& cell : row.cells)
                f(int(row.index), int(cell.column), valueOf(cell));
    }

    // Points; kDefaultColumnWidth (or the table's default) where the file gives none.
    double columnWidth(int column) const;
    double defaultColumnWidth() const { return mDefaultColumnWidth; }
    void setDefaultColumnWidth(double points) { mDefaultColumnWidth = points; }
    // A later width given for a column wins over an earlier one.
    void setColumnWidth(int firstColumn, int lastColumn, double points);
    // Columns whose width the file gives, for the view: first, last, points; in column
    // order, none over another, so never more than the sheet has columns.
    struct ColumnSpan {
        int first, last;
        double width;
    };
    std::vector<ColumnSpan> columnSpans() const;

    const std::vector<MergedArea>& mergedAreas() const { return mMerged; }
    void addMergedArea(const MergedArea& area) { mMerged.push_back(area); }
    void setMergedAreas(std::vector<MergedArea> areas) { mMerged = std::move(areas); }

private:
    friend class WorksheetBuilder;

    // 16 bytes a cell: a 50,000-pupil table holds 1.6 million of them.
    struct TextSpan {
        std::uint32_t offset, length;
    };
    struct Cell {
        union {
            double number;
            TextSpan text;
        };
        std::uint16_t column;
        CellType type;
    };
    static_assert(sizeof(Cell) == 16);
    static_assert(kMaxColumns <= 65535);
    struct Row {
        std::uint32_t index;
        std::vector<Cell> cells;  // sorted by column
    };

    const Cell* findCell(int row, int column) const;
    std::vector<Row>::iterator rowAt(int row, bool create);
    CellValue valueOf(const Cell& cell) const;
    Cell makeCell(int column, const CellValue& value);
    TextSpan storeText(QStringView text);
    void recountLastColumn();

    QString mName;
    std::vector<Row> mRows;  // sorted by index; rows without values are not kept
    QString mTexts;          // the characters of every text value, back to back
    int mLastColumn = 0;
    double mDefaultColumnWidth = kDefaultColumnWidth;
    std::map<int, ColumnSpan> mColumnSpans;  // by first column
    std::vector<MergedArea> mMerged;
};

class Workbook {
public:
    std::vector<Worksheet>& worksheets() { return mWorksheets; }
    const std::vector<Worksheet>& worksheets() const { return mWorksheets; }

    // The first worksheet of that name; sheet names compare as the office
    // suite compares them, ignoring letter case.
    const Worksheet* worksheet(QStringView name) const;
    Worksheet* worksheet(QStringView name);

    Worksheet& addWorksheet(QString name);

private:
    std::vector<Worksheet> mWorksheets;
};

// Fills a worksheet row by row as a file is read, without a lookup per cell.
class WorksheetBuilder {
public:
    explicit WorksheetBuilder(Worksheet& sheet) : mSheet(sheet) {}
    void addUtf8Text(int column, CellType type, QByteArrayView utf8);
    void addNumber(int column, CellType type, double number);
    // Ends the row whose cells were added since the last call.
    void endRow(int row);
    // Puts rows and cells given out of order in place (a later value wins).
    void finish();

private:
    Worksheet& mSheet;
    std::vector<Worksheet::Cell> mCells;
    bool mRowsInOrder = true;
    // Each text on its own; a mark at its start is a character of the value.
    QStringDecoder mUtf8{QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// The StudentSheet: the worksheet "Sheet1", or null when the workbook has none.
const Worksheet* FindStudentSheet(const Workbook& workbook);

// Column letters as the grid shows them: 1 "A", 26 "Z", 27 "AA".
QString ColumnLetters(int column);

}  // namespace students
