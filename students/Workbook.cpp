/*
 * Stores worksheet cells compactly. Rows are sorted by index, and each row's cells are sorted by
 * column. The characters of every text value go into one shared buffer, and a cell points into it
 * by offset and length. Lookups go through findCell, which tries the direct position before a
 * binary search, while setCell and clearCell keep both orders and the last column current. Column
 * widths live as spans keyed by first column, none over another. WorksheetBuilder appends rows as
 * a file is read and sorts them in finish, which must run last.
 */
#include "students/Workbook.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace students {

QString NumberText(double number) {
    // NaN is the only value unequal to itself, so this test picks it out before the sign chooses
    // between INF and -INF.
    if (!std::isfinite(number))
        return number != number ? QStringLiteral("NaN") : (number > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    // Whole numbers get no decimal point: 5.0 gives "5" and -3.0 gives "-3".
    if (std::trunc(number) == number) {
        // Below 2^53 every whole double is exact in 64 bits; above it 'f' gives
        // the digits of the stored double.
        if (std::fabs(number) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(number));
        // The 'f' format never uses an exponent, so 1e20 gives all 21 digits.
        return QString::number(number, 'f', 0);
    }
    // With 'f', FloatingPointShortest gives the fewest digits that read back as the same double,
    // in plain notation: 0.1 gives "0.1".
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

namespace {

QString TextOf(const CellValue& value) {
    switch (value.type) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            return NumberText(value.number);
        case CellType::Boolean:
            // Any nonzero stored number counts as TRUE.
            return value.number != 0.0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case CellType::String:
        case CellType::DateTime:
        case CellType::Error:
            return value.text;
    }
    // Reached only for a type value outside the enum.
    return {};
}

}  // namespace

Worksheet::Worksheet(QString name) : mName(std::move(name)) {}

// Gives null for indices below 1 and for cells that are not stored; it finds the row first, then
// the column inside that row.
const Worksheet::Cell* Worksheet::findCell(int row, int column) const {
    if (row < 1 || column < 1 || mRows.empty())
        return nullptr;
    const Row* found = nullptr;
    // Most sheets have a row for every index from 1, so try the direct place first.
    if (std::size_t(row) <= mRows.size() && mRows[row - 1].index == std::uint32_t(row)) {
        found = &mRows[row - 1];
    } else {
        // With rows 1, 2 and 5 stored, row 5 lies beyond the three entries, so the binary search
        // over the sorted indices finds it at position 2.
        auto it = std::lower_bound(mRows.begin(), mRows.end(), std::uint32_t(row),
                                   [](const Row& r, std::uint32_t i) { return r.index < i; });
        if (it == mRows.end() || it->index != std::uint32_t(row))
            return nullptr;
        found = &*it;
    }
    const std::vector<Cell>& cells = found->cells;
    // Same shortcut for columns: a row holding columns 1..n has column c at c-1. A row with
    // columns 2 and 4 falls through to the search.
    if (std::size_t(column) <= cells.size() && cells[column - 1].column == column)
        return &cells[column - 1];
    auto it =
        std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int col) { return c.column < col; });
    if (it == cells.end() || it->column != column)
        return nullptr;
    return &*it;
}

// Text-typed cells copy their characters out of mTexts by offset and length; numbers and booleans
// carry the double.
CellValue Worksheet::valueOf(const Cell& cell) const {
    CellValue value;
    value.type = cell.type;
    switch (cell.type) {
        case CellType::Number:
        case CellType::Boolean:
            value.number = cell.number;
            break;
        case CellType::String:
        case CellType::DateTime:
        case CellType::Error:
            value.text = QString(mTexts.constData() + cell.text.offset, qsizetype(cell.text.length));
            break;
        case CellType::Empty:
            break;
    }
    return value;
}

CellValue Worksheet::cells(int row, int column) const {
    const Cell* cell = findCell(row, column);
    // An absent cell comes back Empty, with number 0 and no text.
    return cell ? valueOf(*cell) : CellValue{};
}

QString Worksheet::cellText(int row, int column) const { return TextOf(cells(row, column)); }

QString Worksheet::cellText(int row, int column, qsizetype maxLength) const {
    const Cell* cell = findCell(row, column);
    if (!cell)
        return {};
    // Text types are cut straight from the shared buffer, so a huge cell costs only maxLength
    // characters; other types are formatted whole, then cut.
    if (cell->type == CellType::String || cell->type == CellType::DateTime || cell->type == CellType::Error)
        return QString(mTexts.constData() + cell->text.offset, std::min(qsizetype(cell->text.length), maxLength));
    return TextOf(valueOf(*cell)).left(maxLength);
}

CellType Worksheet::cellType(int row, int column) const {
    const Cell* cell = findCell(row, column);
    return cell ? cell->type : CellType::Empty;
}

// Appends the characters at the end of the shared buffer; the span records where they start and
// how many there are.
Worksheet::TextSpan Worksheet::storeText(QStringView text) {
    TextSpan span{std::uint32_t(mTexts.size()), std::uint32_t(text.size())};
    mTexts.append(text);
    return span;
}

// Only the union member for the type is set: the double for numbers and booleans, a span of stored
// text for the rest.
Worksheet::Cell Worksheet::makeCell(int column, const CellValue& value) {
    Cell cell;
    cell.column = std::uint16_t(column);
    cell.type = value.type;
    if (value.type == CellType::Number || value.type == CellType::Boolean)
        cell.number = value.number;
    else
        cell.text = storeText(value.text);
    return cell;
}

// Binary search by row index; with create, a missing row is inserted empty at its sorted place.
// setCell, the only caller that creates, puts a cell in it at once.
std::vector<Worksheet::Row>::iterator Worksheet::rowAt(int row, bool create) {
    auto it = std::lower_bound(mRows.begin(), mRows.end(), std::uint32_t(row),
                               [](const Row& r, std::uint32_t i) { return r.index < i; });
    if (it != mRows.end() && it->index == std::uint32_t(row))
        return it;
    if (!create)
        return mRows.end();
    return mRows.insert(it, Row{std::uint32_t(row), {}});
}

void Worksheet::setCell(int row, int column, const CellValue& value) {
    // Out-of-range indices are ignored; the column cap also keeps the column within Cell's 16-bit
    // field.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return;
    // An Empty value is never stored; it removes the cell, so every stored cell holds a value.
    if (value.type == CellType::Empty) {
        clearCell(row, column);
        return;
    }
    std::vector<Cell>& cells = rowAt(row, true)->cells;
    auto it =
        std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int col) { return c.column < col; });
    const Cell cell = makeCell(column, value);
    if (it != cells.end() && it->column == column)
        *it = cell;
    else
        cells.insert(it, cell);
    // Setting only widens the last column; clearCell is where it can shrink.
    mLastColumn = std::max(mLastColumn, column);
}

void Worksheet::setCellText(int row, int column, QStringView text) {
    // Typing "" clears the cell; a typed "5" is kept as the String "5", not as a Number.
    if (text.isEmpty()) {
        clearCell(row, column);
        return;
    }
    setCell(row, column, CellValue{CellType::String, 0.0, text.toString()});
}

void Worksheet::clearCell(int row, int column) {
    auto rowIt = rowAt(row, false);
    // A missing row or cell leaves the sheet unchanged.
    if (rowIt == mRows.end())
        return;
    std::vector<Cell>& cells = rowIt->cells;
    auto it =
        std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int col) { return c.column < col; });
    if (it == cells.end() || it->column != column)
        return;
    cells.erase(it);
    // An emptied row is dropped, so lastRow stays the last row that holds a value.
    if (cells.empty())
        mRows.erase(rowIt);
    // Only removing a cell of the last column can lower it.
    if (column == mLastColumn)
        recountLastColumn();
}

void Worksheet::recountLastColumn() {
    mLastColumn = 0;
    // Each row's cells are sorted, so its back cell has its largest column.
    for (const Row& row : mRows)
        if (!row.cells.empty())
            mLastColumn = std::max(mLastColumn, int(row.cells.back().column));
}

// Rows are sorted and never empty, so the back row is the last one with a value.
int Worksheet::lastRow() const { return mRows.empty() ? 0 : int(mRows.back().index); }

double Worksheet::columnWidth(int column) const {
    // upper_bound finds the first span starting after the column, so only the span before it can
    // cover the column. With spans 1-3 and 6-8, column 4 steps back to 1-3, and since 3 < 4 it
    // gets the default width.
    auto it = mColumnSpans.upper_bound(column);
    if (it == mColumnSpans.begin() || std::prev(it)->second.last < column)
        return mDefaultColumnWidth;
    return std::prev(it)->second.width;
}

void Worksheet::setColumnWidth(int firstColumn, int lastColumn, double points) {
    // An empty range after clamping to 1..kMaxColumns changes nothing.
    firstColumn = std::max(firstColumn, 1);
    lastColumn = std::min(lastColumn, kMaxColumns);
    if (firstColumn > lastColumn)
        return;
    // The spans it lies over keep what stands outside it: each span given adds at most
    // three and is taken away at most once, however many Column elements the file has.
    std::vector<ColumnSpan> outside;
    // Starts at the first span beginning at or after firstColumn and steps back one when the span
    // before reaches into the range. With span 1-10 at 40 pt, setting 4-6 at 60 pt erases 1-10 and
    // keeps 1-3 and 7-10 at 40 pt.
    auto it = mColumnSpans.lower_bound(firstColumn);
    if (it != mColumnSpans.begin() && std::prev(it)->second.last >= firstColumn)
        --it;
    while (it != mColumnSpans.end() && it->second.first <= lastColumn) {
        const ColumnSpan over = it->second;
        it = mColumnSpans.erase(it);
        if (over.first < firstColumn)
            outside.push_back({over.first, firstColumn - 1, over.width});
        if (over.last > lastColumn)
            outside.push_back({lastColumn + 1, over.last, over.width});
    }
    for (const ColumnSpan& span : outside)
        mColumnSpans.emplace(span.first, span);
    // No span starting at firstColumn survives the loop, and the pieces start elsewhere, so this
    // emplace always inserts.
    mColumnSpans.emplace(firstColumn, ColumnSpan{firstColumn, lastColumn, points});
}

std::vector<Worksheet::ColumnSpan> Worksheet::columnSpans() const {
    std::vector<ColumnSpan> spans;
    spans.reserve(mColumnSpans.size());
    // Map order gives the spans sorted by first column.
    for (const auto& [first, span] : mColumnSpans)
        spans.push_back(span);
    return spans;
}

void WorksheetBuilder::addUtf8Text(int column, CellType type, QByteArrayView utf8) {
    Worksheet::Cell cell;
    cell.column = std::uint16_t(column);
    cell.type = type;
    // Decoded in place at the end of the sheet's texts: never more characters than bytes.
    QString& texts = mSheet.mTexts;
    const qsizetype offset = texts.size();
    // UTF-8 never decodes to more UTF-16 units than it has bytes. So the buffer grows by the byte
    // count, the decoder writes straight into it, and the buffer then shrinks to the units
    // written.
    texts.resize(offset + utf8.size());
    const QChar* end = mUtf8.appendToBuffer(texts.data() + offset, utf8);
    texts.resize(end - texts.constData());
    cell.text = {std::uint32_t(offset), std::uint32_t(texts.size() - offset)};
    mCells.push_back(cell);
}

void WorksheetBuilder::addNumber(int column, CellType type, double number) {
    Worksheet::Cell cell;
    cell.column = std::uint16_t(column);
    cell.type = type;
    cell.number = number;
    mCells.push_back(cell);
}

void WorksheetBuilder::endRow(int row) {
    // A row without cells adds nothing, so every kept row holds values.
    if (mCells.empty())
        return;
    auto byColumn = [](const Worksheet::Cell& a, const Worksheet::Cell& b) { return a.column < b.column; };
    // The <= test also counts a repeated column as out of order, so it reaches the dedupe: columns
    // 1, 3, 3 sort stably and the second 3 replaces the first.
    if (!std::is_sorted(mCells.begin(), mCells.end(),
                        [](const Worksheet::Cell& a, const Worksheet::Cell& b) { return a.column <= b.column; })) {
        std::stable_sort(mCells.begin(), mCells.end(), byColumn);
        // Of two values for one cell the later one wins.
        std::vector<Worksheet::Cell> unique;
        for (const Worksheet::Cell& c : mCells) {
            if (!unique.empty() && unique.back().column == c.column)
                unique.back() = c;
            else
                unique.push_back(c);
        }
        mCells.swap(unique);
    }
    std::vector<Worksheet::Row>& rows = mSheet.mRows;
    // A row index not above the previous one leaves sorting and merging to finish; endRow only
    // appends.
    if (!rows.empty() && rows.back().index >= std::uint32_t(row))
        mRowsInOrder = false;
    // mCells is sorted here, so its back cell has the row's largest column.
    mSheet.mLastColumn = std::max(mSheet.mLastColumn, int(mCells.back().column));
    // Copied at its exact size: no spare capacity in 50,000 rows.
    rows.push_back(Worksheet::Row{std::uint32_t(row), std::vector<Worksheet::Cell>(mCells.begin(), mCells.end())});
    mCells.clear();
}

void WorksheetBuilder::finish() {
    std::vector<Worksheet::Row>& rows = mSheet.mRows;
    // Rows 5, 3, 5 sort stably to 3, 5, 5, and the later row 5's cells merge into the earlier one,
    // replacing cells of the same column.
    if (!mRowsInOrder) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Worksheet::Row& a, const Worksheet::Row& b) { return a.index < b.index; });
        std::vector<Worksheet::Row> merged;
        for (Worksheet::Row& row : rows) {
            if (merged.empty() || merged.back().index != row.index) {
                merged.push_back(std::move(row));
                continue;
            }
            std::vector<Worksheet::Cell>& into = merged.back().cells;
            for (const Worksheet::Cell& c : row.cells) {
                auto it = std::lower_bound(into.begin(), into.end(), c.column,
                                           [](const Worksheet::Cell& x, int col) { return x.column < col; });
                if (it != into.end() && it->column == c.column)
                    *it = c;
                else
                    into.insert(it, c);
            }
        }
        rows.swap(merged);
        mRowsInOrder = true;
    }
    // Drops the spare capacity of the row list and the text buffer once reading is done.
    rows.shrink_to_fit();
    mSheet.mTexts.squeeze();
}

const Worksheet* Workbook::worksheet(QStringView name) const {
    // An exact match anywhere wins over an earlier case-insensitive one: with sheets "sheet1" then
    // "Sheet1", a lookup of "Sheet1" gets the second.
    for (const Worksheet& sheet : mWorksheets)
        if (sheet.name() == name)
            return &sheet;
    for (const Worksheet& sheet : mWorksheets)
        if (sheet.name().compare(name, Qt::CaseInsensitive) == 0)
            return &sheet;
    return nullptr;
}

Worksheet* Workbook::worksheet(QStringView name) {
    // Reuses the const lookup; the cast returns a sheet of this non-const workbook.
    return const_cast<Worksheet*>(std::as_const(*this).worksheet(name));
}

// emplace_back may reallocate the vector, which leaves pointers from worksheet() to earlier sheets
// dangling.
Worksheet& Workbook::addWorksheet(QString name) { return mWorksheets.emplace_back(std::move(name)); }

const Worksheet* FindStudentSheet(const Workbook& workbook) { return workbook.worksheet(kStudentSheetName); }

QString ColumnLetters(int column) {
    QString letters;
    // Bijective base 26: subtracting 1 before each step makes 26 give "Z" and 27 "AA". For 28, the
    // digit 1 gives "B", then 1 gives "A", so "AB". Zero or less gives the empty text.
    while (column > 0) {
        const int digit = (column - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

}  // namespace students
