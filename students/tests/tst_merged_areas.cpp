// The rules of merged areas on their own: which areas the grid is given once a sheet is
// read, and where a cell without an index lands past the areas merged down over its row.

#include "students/MergedAreas.h"

#include <QRegularExpression>
#include <QTest>

using namespace students;

namespace {

// "row,column rowsxcolumns", as "3,4 2x1" for D3:D4.
MergedArea Area(const QString& text) {
    // Static, so the pattern is built once. Text of any other form aborts the whole run through
    // qFatal, rather than failing one row.
    static const QRegularExpression form(QStringLiteral("^(\\d+),(\\d+) (\\d+)x(\\d+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        qFatal("not an area: %s", qPrintable(text));
    // The order is row, column, rowCount, columnCount.
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

// This is the inverse of Area, so expected and actual lists compare as text and a failure prints
// readable areas.
QStringList Text(const std::vector<MergedArea>& areas) {
    QStringList text;
    for (const MergedArea& a : areas)
        text << QStringLiteral("%1,%2 %3x%4").arg(a.row).arg(a.column).arg(a.rowCount).arg(a.columnCount);
    return text;
}

}  // namespace

class MergedAreasTest : public QObject {
    Q_OBJECT

private slots:
    void clipped_data();
    void clipped();
    void columnCover_data();
    void columnCover();
};

void MergedAreasTest::clipped_data() {
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastColumn");
    // kept holds the areas after clipping, in the order ClippedMergedAreas returns them.
    QTest::addColumn<QStringList>("areas");  // in file order
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("none") << 6 << 5 << QStringList{} << QStringList{};
    QTest::newRow("inside the values") << 6 << 5 << QStringList{"2,2 3x2"} << QStringList{"2,2 3x2"};
    // Rows 4 to 1003 are cut at row 6, leaving rows 4 to 6.
    QTest::newRow("merged down past the last row") << 6 << 5 << QStringList{"4,1 1000x1"} << QStringList{"4,1 3x1"};
    // 6 + 1048571 - 1 = 1048576, a sheet's last row. Clipped to row 6 the area is one row high but
    // still two wide, so it stays.
    QTest::newRow("merged down to the sheet's end") << 6 << 5 << QStringList{"6,2 1048571x2"} << QStringList{"6,2 1x2"};
    // Columns 3 to 16002 are cut at column 5, leaving 3 columns.
    QTest::newRow("merged across past the last column")
        << 6 << 5 << QStringList{"1,3 1x16000"} << QStringList{"1,3 1x3"};
    // Cut at row 6 and column 5, the area is a single cell and is dropped.
    QTest::newRow("from the last cell, cut to one cell") << 6 << 5 << QStringList{"6,5 3x3"} << QStringList{};
    QTest::newRow("below the last row, right of the last column")
        << 6 << 5 << QStringList{"7,1 2x2", "1,6 2x2"} << QStringList{};
    // With 0 as both the last row and the last column, no area survives.
    QTest::newRow("a sheet without values") << 0 << 0 << QStringList{"1,1 2x2"} << QStringList{};
    // The second area shares cells (1,3) and (2,3) with the first and is dropped.
    QTest::newRow("over one to its left") << 6 << 5 << QStringList{"1,1 2x3", "1,3 2x2"} << QStringList{"1,1 2x3"};
    QTest::newRow("over one to its right") << 6 << 5 << QStringList{"1,4 2x2", "1,2 2x3"} << QStringList{"1,4 2x2"};
    QTest::newRow("inside another") << 6 << 5 << QStringList{"1,1 5x5", "2,2 2x2"} << QStringList{"1,1 5x5"};
    // Row 3, columns 1 to 3, meets column 2 of the first area on row 3.
    QTest::newRow("into one merged down from above")
        << 6 << 5 << QStringList{"1,2 4x1", "3,1 1x3"} << QStringList{"1,2 4x1"};
    // Taken by top row: the area that starts higher is kept, though the file gives it later.
    QTest::newRow("by top row, not file order")
        << 6 << 5 << QStringList{"3,1 1x3", "1,2 4x1"} << QStringList{"1,2 4x1"};
    // Both start on row 2; the one given first in the file wins column 3.
    QTest::newRow("same top row, file order") << 6 << 5 << QStringList{"2,3 1x2", "2,2 1x2"} << QStringList{"2,3 1x2"};
    // The first ends on row 2 and the second starts on row 3, so they share no cell and both stay.
    QTest::newRow("below one that has ended")
        << 6 << 5 << QStringList{"1,1 2x2", "3,1 2x2"} << QStringList{"1,1 2x2", "3,1 2x2"};
    QTest::newRow("side by side") << 6 << 5 << QStringList{"1,1 3x2", "1,3 3x2"} << QStringList{"1,1 3x2", "1,3 3x2"};
    // The second is dropped over the first; the third overlaps only the dropped one.
    QTest::newRow("a dropped area holds no room")
        << 6 << 5 << QStringList{"1,1 1x3", "1,3 3x1", "2,3 1x2"} << QStringList{"1,1 1x3", "2,3 1x2"};
    // Cut to its first cell, the first area is no area: the second, to its left, stays.
    QTest::newRow("cut to one cell, it holds no room")
        << 6 << 5 << QStringList{"6,5 1x3", "6,4 1x2"} << QStringList{"6,4 1x2"};
    // The areas at rows 1, 2 and 3 each run down to row 1048576 and are cut at row 6. The area 5,1
    // 1x4 reaches column 1 on row 5, inside the first area, and is dropped. The area 6,4 1x2 lies
    // right of the staircase and stays.
    QTest::newRow("a staircase merged down to the end")
        << 6 << 6 << QStringList{"1,1 1048576x1", "2,2 1048575x1", "3,3 1048574x1", "6,4 1x2", "5,1 1x4"}
        << QStringList{"1,1 6x1", "2,2 5x1", "3,3 4x1", "6,4 1x2"};
}

void MergedAreasTest::clipped() {
    QFETCH(int, lastRow);
    QFETCH(int, lastColumn);
    QFETCH(QStringList, areas);
    QFETCH(QStringList, kept);
    std::vector<MergedArea> given;
    for (const QString& area : areas)
        given.push_back(Area(area));
    QCOMPARE(Text(ClippedMergedAreas(given, lastRow, lastColumn)), kept);
}

void MergedAreasTest::columnCover_data() {
    // Steps in order: "+3..5" an area starts to cover columns 3 to 5, "-3..5" it ends,
    // "clear", and "?3=6": the first free column from column 3 is 6.
    QTest::addColumn<QStringList>("steps");

    // With nothing covered every column is free, and a query past column 16384 returns its own
    // column.
    QTest::newRow("no area") << QStringList{"?1=1", "?16384=16384", "?16385=16385"};
    QTest::newRow("one area") << QStringList{"+3..5", "?1=1", "?2=2", "?3=6", "?4=6", "?5=6", "?6=6"};
    QTest::newRow("on column 1") << QStringList{"+1..1", "?1=2", "?2=2"};
    // Covers are kept apart: ending 3..5 frees column 3, while column 4 still runs on to 9.
    QTest::newRow("over one another") << QStringList{"+3..5", "+4..8", "?3=9",  "-3..5",
                                                     "?3=3",  "?4=9",  "-4..8", "?4=4"};
    // A range added twice needs two ends before column 3 is free again.
    QTest::newRow("the same area twice") << QStringList{"+3..5", "+3..5", "-3..5", "?3=6", "-3..5", "?3=3"};
    // Adjacent areas add up: from column 1 the first free column lies past all three, at 6.
    QTest::newRow("side by side") << QStringList{"+1..2", "+3..4", "+5..5", "?1=6", "?4=6"};
    QTest::newRow("a gap of one column") << QStringList{"+1..2", "+4..9", "?1=3", "?2=3", "?3=3", "?4=10"};
    // The range crosses column 8192, half of 16384; column 8189, just before it, stays free.
    QTest::newRow("across the middle column") << QStringList{"+8190..8200", "?8190=8201", "?8193=8201", "?8189=8189"};
    // Covering column 16384 makes 16385, one past the last column, the answer.
    QTest::newRow("to the end of the row") << QStringList{"+16383..16384", "?16383=16385", "?16384=16385", "?1=1"};
    QTest::newRow("the whole row") << QStringList{"+1..16384", "?1=16385", "?16385=16385"};
    // Ending the whole-row area leaves only column 10 covered.
    QTest::newRow("the whole row ended over another")
        << QStringList{"+1..16384", "+10..10", "-1..16384", "?1=1", "?10=11"};
    // clear drops every cover at once, and later adds start from nothing.
    QTest::newRow("cleared") << QStringList{"+1..100", "clear", "?1=1", "?50=50", "+5..5", "?5=6", "?1=1"};
}

void MergedAreasTest::columnCover() {
    QFETCH(QStringList, steps);
    static const QRegularExpression change(QStringLiteral("^([+-])(\\d+)\\.\\.(\\d+)$"));
    static const QRegularExpression query(QStringLiteral("^\\?(\\d+)=(\\d+)$"));
    ColumnCover cover;
    for (const QString& step : steps) {
        if (step == QLatin1String("clear")) {
            cover.clear();
        } else if (const QRegularExpressionMatch m = change.match(step); m.hasMatch()) {
            // The sign of the step gives the change, +1 or -1, applied over the columns.
            cover.add(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(1) == QLatin1String("+") ? 1 : -1);
        } else if (const QRegularExpressionMatch m = query.match(step); m.hasMatch()) {
            // On failure the message gives the step and the column actually returned.
            QVERIFY2(cover.firstFree(m.captured(1).toInt()) == m.captured(2).toInt(),
                     qPrintable(QStringLiteral("%1: %2").arg(step).arg(cover.firstFree(m.captured(1).toInt()))));
        } else {
            // A malformed step fails the row, so a typo in the data cannot pass unnoticed.
            QFAIL(qPrintable(QStringLiteral("not a step: ") + step));
        }
    }
}

// QTEST_APPLESS_MAIN runs the slots with no application object created.
QTEST_APPLESS_MAIN(MergedAreasTest)
#include "tst_merged_areas.moc"
