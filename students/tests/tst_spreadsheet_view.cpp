/*
 * Exercises SpreadsheetView on workbooks built from XML Spreadsheet text: its tabs, the grid
 * model's headers and extent, column widths, merged areas turned into grid spans, and edits made
 * through the model or the cell editor. Workbooks come from ReadWorkbook, either inline through
 * OneSheet, BesideANeighbour and TwoSheets or from a file. They reach the view through
 * setWorkbook, which a test may call again to replace what is shown. Model indexes are 0-based
 * while Worksheet::cellText and cellType take a 1-based row and column, so model row 2, column 0
 * is cellText(3, 1). Tests that need painting, spans kept up on scroll or a real editor show the
 * view and wait for its window first.
 */
#include "students/SpreadsheetView.h"
#include "students/StudentSheetTemplate.h"
#include "students/WorkbookReader.h"

#include "settings/tests/PasteAndDrop.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QWindow>

using namespace students;

namespace {

// A workbook of one sheet "Sheet1" whose Table holds `table`.
Workbook OneSheet(const QByteArray& table) {
    Workbook workbook;
    // The Table fragment is spliced in as raw bytes, so it must be well-formed markup;
    // ReadWorkbook fills workbook and returns an error value that tests false on success.
    const auto error = ReadWorkbook(
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sheet1\"><Table>" +
            table + "</Table></Worksheet></Workbook>",
        "one.xml", workbook);
    Q_ASSERT(!error);
    return workbook;
}

// A sheet whose cell A1 holds `text` and B1 "рядом".
Workbook BesideANeighbour(const QString& text) {
    // The text is spliced in unescaped and UTF-8 encoded, so it must hold no markup characters;
    // the B1 neighbour lets the long-cell tests check that an edit of A1 never spills into it.
    return OneSheet("<Row><Cell><Data ss:Type=\"String\">" + text.toUtf8() +
                    "</Data></Cell><Cell><Data ss:Type=\"String\">рядом</Data></Cell></Row>");
}

Workbook TwoSheets() {
    // Positions the tests rely on: on Оценки, MergeAcross of 1 spans A1 and B1, and the first
    // Column sets A to 100 points; on Sheet1, the Column with Index 2 sets B to 150, Row Index 3
    // puts Иванов at model row 2, and Row 200 with Cell Index 40 puts 2.5 at model row 199, column
    // 39 (AN200).
    const QByteArray xml = R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="Оценки"><Table><Column ss:Width="100"/>
  <Row><Cell ss:MergeAcross="1"><Data ss:Type="String">шапка</Data></Cell></Row>
  <Row><Cell ss:Index="2"><Data ss:Type="String">под шапкой</Data></Cell></Row></Table></Worksheet>
 <Worksheet ss:Name="Sheet1"><Table><Column ss:Index="2" ss:Width="150"/>
  <Row ss:Index="3"><Cell><Data ss:Type="String">Иванов</Data></Cell><Cell><Data ss:Type="Number">5</Data></Cell></Row>
  <Row ss:Index="200"><Cell ss:Index="40"><Data ss:Type="Number">2.5</Data></Cell></Row></Table></Worksheet>
</Workbook>)";
    Workbook workbook;
    const auto error = ReadWorkbook(xml, "two.xml", workbook);
    Q_ASSERT(!error);
    return workbook;
}

}  // namespace

class SpreadsheetViewTest : public QObject {
    Q_OBJECT
private slots:
    void tabsPerSheet();
    void headersAndExtent();
    void columnWidthsFromFile();
    void typingChangesTheCell();
    void typingThroughTheEditor();
    void newWorkbookDropsTypedValues();
    void hostileMergesKeepTheGrid();
    void mergedAreasFollowTheScroll();
    void aLongCellShowsItsStart_data();
    void aLongCellShowsItsStart();
    void aLongCellIsNotCutByAnEdit_data();
    void aLongCellIsNotCutByAnEdit();
};

void SpreadsheetViewTest::tabsPerSheet() {
    SpreadsheetView view;
    // A view with no workbook yet already has its object name.
    QCOMPARE(view.objectName(), QString("Spreadsheet1"));
    view.setWorkbook(TwoSheets());
    QCOMPARE(view.tabs()->count(), 2);
    QCOMPARE(view.tabs()->tabText(0), QString("Оценки"));
    QCOMPARE(view.tabs()->tabText(1), QString("Sheet1"));
    QCOMPARE(view.currentSheet(), 0);
    QAbstractItemModel* model = view.grid()->model();
    QCOMPARE(model->index(0, 0).data().toString(), QString("шапка"));
    // MergeAcross="1" adds one column to the first, giving a span of 2.
    QCOMPARE(view.grid()->columnSpan(0, 0), 2);

    // The model pointer taken above stays valid across the tab switch, and the Оценки merge is no
    // longer a span on Sheet1.
    view.tabs()->setCurrentIndex(1);
    QCOMPARE(model->index(2, 0).data().toString(), QString("Иванов"));
    QCOMPARE(model->index(2, 1).data().toString(), QString("5"));
    QCOMPARE(view.grid()->columnSpan(0, 0), 1);

    view.setWorkbook(StudentSheetTemplate());
    QCOMPARE(view.tabs()->count(), 1);
    QCOMPARE(view.tabs()->tabText(0), QString("Sheet1"));
    // The template puts its heading for column 32 in model row 0, column 31; its row 2 holds the
    // column numbers, so cellText(2, 32) reads 32.
    QCOMPARE(model->index(0, 31).data().toString(), QString("Номер аттестата"));
    QVERIFY(GetStudentSheet(view));
    QCOMPARE(GetStudentSheet(view)->cellText(2, 32), QString("32"));

    // An empty workbook clears the tabs and the student sheet, and the same model then reads empty
    // text.
    view.setWorkbook(Workbook{});
    QCOMPARE(view.tabs()->count(), 0);
    QVERIFY(!GetStudentSheet(view));
    QCOMPARE(model->index(0, 0).data().toString(), QString());
}

void SpreadsheetViewTest::headersAndExtent() {
    SpreadsheetView view;
    view.setWorkbook(TwoSheets());
    view.setCurrentSheet(1);
    QAbstractItemModel* model = view.grid()->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("A"));
    QCOMPARE(model->headerData(25, Qt::Horizontal).toString(), QString("Z"));
    // Letters count in base 26 with no zero digit: index 26 is column 27, AA, and index 39 is
    // column 40, which is 26 + 14, so AN.
    QCOMPARE(model->headerData(26, Qt::Horizontal).toString(), QString("AA"));
    QCOMPARE(model->headerData(39, Qt::Horizontal).toString(), QString("AN"));
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QString("1"));
    QCOMPARE(model->headerData(199, Qt::Vertical).toString(), QString("200"));
    // ColumnLetters takes a 1-based number: 702 = 26 × 26 + 26 reads ZZ, 703 is the first
    // three-letter column, and kMaxColumns reads XFD.
    QCOMPARE(ColumnLetters(702), QString("ZZ"));
    QCOMPARE(ColumnLetters(703), QString("AAA"));
    QCOMPARE(ColumnLetters(kMaxColumns), QString("XFD"));

    // Room beyond the data to type into.
    QVERIFY(model->rowCount() > 200);
    // Beyond row 200 and column 40 the model leaves empty rows and columns to type into.
    QVERIFY(model->columnCount() > 40);
    QCOMPARE(model->index(199, 39).data().toString(), QString("2.5"));
    // The Number cell is right aligned; only the horizontal bits of its alignment are compared.
    QCOMPARE(model->index(199, 39).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    const int rows = model->rowCount();
    // Rows grow on demand: fetchMore on the root adds rows past the current count, as a scroll to
    // the bottom asks for.
    QVERIFY(model->canFetchMore({}));
    model->fetchMore({});
    QVERIFY(model->rowCount() > rows);
}

void SpreadsheetViewTest::columnWidthsFromFile() {
    SpreadsheetView view;
    view.setWorkbook(StudentSheetTemplate());
    // Widths in the file are in points, and logicalDpiX pixels per inch over 72 points per inch
    // gives pixels per point, so 100 points at 96 dpi come to 133 pixels.
    const double perPoint = view.logicalDpiX() / 72.0;
    QHeaderView* header = view.grid()->horizontalHeader();
    QCOMPARE(header->sectionSize(0), qRound(172.5 * perPoint));
    QCOMPARE(header->sectionSize(1), qRound(207.0 * perPoint));
    QCOMPARE(header->sectionSize(2), qRound(48.0 * perPoint));
    QCOMPARE(header->sectionSize(31), qRound(48.0 * perPoint));

    view.setWorkbook(TwoSheets());
    QCOMPARE(header->sectionSize(0), qRound(100 * perPoint));
    view.setCurrentSheet(1);
    // Sheet1 sets only column B, so A falls back to kDefaultColumnWidth and the widths from Оценки
    // do not carry over.
    QCOMPARE(header->sectionSize(0), qRound(kDefaultColumnWidth * perPoint));
    QCOMPARE(header->sectionSize(1), qRound(150 * perPoint));
    // 40 Column elements over every column: the last one's width.
    QByteArray columns;
    // Each of the 40 elements starts at column 1 and spans 16383 more, so every one covers all
    // columns, with widths from 10 to 49; the last one, 49, holds everywhere.
    for (int i = 0; i < 40; ++i)
        columns += "<Column ss:Index=\"1\" ss:Span=\"16383\" ss:Width=\"" + QByteArray::number(10 + i) + "\"/>";
    view.setWorkbook(
        OneSheet(columns + "<Row><Cell ss:Index=\"16384\"><Data ss:Type=\"String\">XFD1</Data></Cell></Row>"));
    QCOMPARE(view.grid()->model()->columnCount(), kMaxColumns);
    for (const int column : {0, 8000, kMaxColumns - 1})
        QCOMPARE(header->sectionSize(column), qRound(49 * perPoint));
    // The grid uses Arial at 10 points.
    QCOMPARE(view.grid()->font().family(), QString("Arial"));
    QCOMPARE(view.grid()->font().pointSize(), 10);
}

void SpreadsheetViewTest::typingChangesTheCell() {
    SpreadsheetView view;
    view.setWorkbook(StudentSheetTemplate());
    QAbstractItemModel* model = view.grid()->model();
    // Template cells are editable through the model.
    QVERIFY(model->flags(model->index(2, 0)) & Qt::ItemIsEditable);

    QVERIFY(model->setData(model->index(2, 0), "Петров", Qt::EditRole));
    QVERIFY(model->setData(model->index(4, 1), "Новая ученица", Qt::EditRole));
    // An empty string clears the cell, so cellType reads Empty rather than an empty String.
    QVERIFY(model->setData(model->index(2, 2), "", Qt::EditRole));
    const Worksheet* sheet = GetStudentSheet(view);
    QCOMPARE(sheet->cellText(3, 1), QString("Петров"));
    QCOMPARE(sheet->cellText(5, 2), QString("Новая ученица"));
    QCOMPARE(sheet->cellType(5, 2), CellType::String);
    QCOMPARE(sheet->cellType(3, 3), CellType::Empty);
    // Edits land in the view's own workbook: the sheet found by name is the same object that
    // GetStudentSheet returns.
    QCOMPARE(view.workbook().worksheet(u"Sheet1"), sheet);
}

void SpreadsheetViewTest::typingThroughTheEditor() {
    SpreadsheetView view;
    // The window is sized and shown because the grid opens a real editor on key input only in a
    // shown view.
    view.resize(800, 400);
    view.setWorkbook(StudentSheetTemplate());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* grid = view.grid();
    grid->setCurrentIndex(grid->model()->index(2, 1));
    grid->setFocus();
    // A typed letter opens the editor, as in the office suite.
    QTest::sendKeyEvent(QTest::Click, grid, Qt::Key_unknown, QStringLiteral("Ж"), Qt::NoModifier);
    QLineEdit* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    for (const QChar c : QStringLiteral("анна"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // The opening letter plus the four typed ones make Жанна.
    QCOMPARE(editor->text(), QString("Жанна"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on Return through a queued call.
    QTRY_COMPARE(GetStudentSheet(view)->cellText(3, 2), QString("Жанна"));
    // The model reads back the committed value at the same cell, model row 2, column 1.
    QCOMPARE(grid->model()->index(2, 1).data().toString(), QString("Жанна"));
}

void SpreadsheetViewTest::newWorkbookDropsTypedValues() {
    SpreadsheetView view;
    view.setWorkbook(StudentSheetTemplate());
    // cellText(3, 1) is model row 2, column 0, the cell overwritten next.
    const QString before = GetStudentSheet(view)->cellText(3, 1);
    view.grid()->model()->setData(view.grid()->model()->index(2, 0), "Петров", Qt::EditRole);
    // Loading a fresh template replaces the edited workbook, so the typed value does not carry
    // over into it.
    view.setWorkbook(StudentSheetTemplate());
    QCOMPARE(GetStudentSheet(view)->cellText(3, 1), before);
}

void SpreadsheetViewTest::hostileMergesKeepTheGrid() {
    // One area a million rows down and one as wide as the sheet, among areas
    // over one another: the grid keeps the size the values need, and the
    // areas end at the last row and column that hold a value.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("span cannot overlap")));
    Workbook workbook;
    QVERIFY(!ReadWorkbookFile(QStringLiteral(STUDENTS_TEST_DATA "/merge-hostile.xml"), workbook));
    SpreadsheetView view;
    view.resize(800, 400);
    view.setWorkbook(std::move(workbook));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* grid = view.grid();
    // Areas that reach a million rows down or across the whole sheet do not grow the grid beyond
    // its minimum size.
    QCOMPARE(grid->model()->rowCount(), SheetModel::kMinRows);
    QCOMPARE(grid->model()->columnCount(), SheetModel::kMinColumns);
    QCOMPARE(grid->rowSpan(0, 0), 3);
    QCOMPARE(grid->columnSpan(0, 0), 3);
    QCOMPARE(grid->rowSpan(2, 3), 4);
    // The area at A4 that reaches to the last column spans only one column, because it is cut at
    // the last column that holds a value.
    QCOMPARE(grid->columnSpan(3, 0), 1);
    QCOMPARE(grid->model()->index(3, 0).data().toString(), QString("a4 to the last column"));
}

void SpreadsheetViewTest::mergedAreasFollowTheScroll() {
    // 3,000 rows, each one cell merged down to the last row: row k's at column k.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("span")));
    QByteArray rows;
    // Cells under a merge from above are skipped, so row k's only cell lands in column k. Cut at
    // the last row, that cell spans 3000 − k + 1 rows, so row 2's spans 2999.
    for (int k = 1; k <= 3000; ++k)
        rows += "<Row><Cell ss:MergeDown=\"1048000\"><Data ss:Type=\"String\">s" + QByteArray::number(k) +
                "</Data></Cell></Row>";
    SpreadsheetView view;
    view.resize(800, 400);
    view.setWorkbook(OneSheet(rows));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* grid = view.grid();
    QCOMPARE(grid->rowSpan(0, 0), 3000);
    QCOMPARE(grid->rowSpan(1, 1), 2999);
    QCOMPARE(grid->columnSpan(1, 1), 1);
    QCOMPARE(grid->model()->index(2, 2).data().toString(), QString("s3"));

    // At the last row, the first areas still reach into what is shown.
    grid->scrollTo(grid->model()->index(2999, 0), QAbstractItemView::PositionAtBottom);
    QVERIFY(grid->rowAt(0) > 2900);
    QCOMPARE(grid->rowSpan(0, 0), 3000);
    QCOMPARE(grid->rowSpan(4, 4), 2996);
    // At the last row and column, the last ones.
    grid->scrollTo(grid->model()->index(2999, 2999), QAbstractItemView::PositionAtBottom);
    QVERIFY(grid->columnAt(0) > 2900);
    QCOMPARE(grid->rowSpan(2995, 2995), 5);
    QCOMPARE(grid->rowSpan(2999, 2999), 1);
    QCOMPARE(grid->model()->index(2995, 2995).data().toString(), QString("s2996"));
    // Back at the top left.
    grid->scrollToTop();
    grid->horizontalScrollBar()->setValue(0);
    // Back at the top left, the area at row 3 again spans 2998 rows.
    QCOMPARE(grid->rowSpan(2, 2), 2998);
}

void SpreadsheetViewTest::aLongCellShowsItsStart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    // 32766 letters plus one more make 32767 UTF-16 units, the count the grid shows; the б letters
    // pad the text out to 100,000 units.
    const QString a32766(32766, QChar(u'а'));
    QTest::newRow("100,000 letters") << a32766 + QStringLiteral("а") + QString(67233, QChar(u'б'))
                                     << a32766 + QStringLiteral("а");
    // A character outside the Basic Multilingual Plane, two UTF-16 units, across the bound.
    QTest::newRow("a pair at the bound") << a32766 + QStringLiteral("😀") + QString(1000, QChar(u'б')) << a32766;
}

void SpreadsheetViewTest::aLongCellShowsItsStart() {
    QFETCH(QString, text);
    QFETCH(QString, start);
    SpreadsheetView view;
    view.resize(800, 400);
    view.setWorkbook(BesideANeighbour(text));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* grid = view.grid();
    const QModelIndex cell = grid->model()->index(0, 0);
    // Both the shown text and the text handed to the editor are only the start.
    QCOMPARE(cell.data().toString(), start);
    QCOMPARE(cell.data(Qt::EditRole).toString(), start);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("рядом"));
    // A forced repaint draws the long cell before the test checks that the sheet still holds the
    // whole text.
    grid->viewport()->repaint();
    QCOMPARE(GetStudentSheet(view)->cellText(1, 1), text);

    // The editor opens for reading only: closed with or without a try at a change, it
    // leaves the whole text.
    for (const bool change : {false, true}) {
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The grid deletes its editor once it has closed it.
        const QPointer<QLineEdit> editor = grid->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), start);
        if (change) {
            // A Delete at position 0 would drop the first letter if the editor accepted changes.
            editor->setCursorPosition(0);
            QTest::keyClick(editor, Qt::Key_Delete);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor counts as closed once it is deleted or hidden.
        QTRY_VERIFY(!editor || !editor->isVisible());
        QCOMPARE(GetStudentSheet(view)->cellText(1, 1), text);
    }
}

void SpreadsheetViewTest::aLongCellIsNotCutByAnEdit_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("double click") << "double click";
    QTest::newRow("F2") << "F2";
    QTest::newRow("a letter typed over it") << "letter";
}

// Whichever way the user starts to edit a cell longer than the grid shows, its editor
// shows the start and takes nothing, the user is told at the cell why, and the whole text
// stays. A letter typed over it goes to that editor, not on to the next cell that begins
// with it (which the keys after it would then overwrite).
void SpreadsheetViewTest::aLongCellIsNotCutByAnEdit() {
    QFETCH(QString, how);
    const QString text = QString(40000, QChar(u'а'));
    SpreadsheetView view;
    view.resize(800, 400);
    view.setWorkbook(BesideANeighbour(text));
    view.show();
    // The window must be active for the focus and keys used below to reach the grid.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QTableView* grid = view.grid();
    const QModelIndex cell = grid->model()->index(0, 0);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    const QRect at = grid->visualRect(cell);
    const testpaste::TipWatch tips;
    if (how == QLatin1String("double click")) {
        // The second press held: the tip waits for the release, which would take it down.
        QWindow* window = view.windowHandle();
        const QPoint point = grid->viewport()->mapTo(&view, at.center());
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
        // QTest adds the double-click interval to its timestamp after each click so that separate
        // clicks never pair; taking it back makes the next press the second press of a double
        // click.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mousePress(window, Qt::LeftButton, {}, point);
        // The editor opens on the second press, before any release.
        QTRY_VERIFY(grid->findChild<QLineEdit*>());
        QTest::qWait(200);
        // No tip may appear while the second press is held, even 200 ms after the editor opened.
        QCOMPARE(tips.shown(), 0);
        QTest::mouseRelease(window, Qt::LeftButton, {}, point);
    } else if (how == QLatin1String("F2")) {
        QTest::keyClick(grid, Qt::Key_F2);
    } else {
        QTest::sendKeyEvent(QTest::Click, grid, Qt::Key_unknown, QStringLiteral("р"), Qt::NoModifier);
    }
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    // Whichever way the edit started, the editor holds only the first kMaxShownLength characters.
    QCOMPARE(editor->text(), text.left(SheetModel::kMaxShownLength));
    QTRY_VERIFY(testpaste::ShownTip());
    QCOMPARE(testpaste::ShownTip()->text(),
             QStringLiteral("В ячейке больше 32767 знаков, а таблица показывает только первые 32767:\nправка здесь "
                            "потеряла бы остальной текст, поэтому эту ячейку здесь можно только просмотреть.\n"
                            "Исправьте её в табличном редакторе и откройте файл снова."));
    // The tip stands at the cell's rectangle in the viewport.
    QVERIFY(testpaste::TipIsAt(*grid->viewport(), at));
    // After 400 ms the tip must still be up, and the warning is a tip, not a modal dialog.
    QTest::qWait(400);
    QVERIFY2(testpaste::ShownTip(), "the tip went at once");
    QVERIFY(!QApplication::activeModalWidget());

    // Text typed in, then Backspace: the editor's text stays as it was.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("яд"), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), text.left(SheetModel::kMaxShownLength));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editor->isVisible());
    QCOMPARE(GetStudentSheet(view)->cellText(1, 1), text);
    QCOMPARE(GetStudentSheet(view)->cellText(1, 2), QStringLiteral("рядом"));
    // The current cell has not moved, so a typed letter did not jump to another cell.
    QCOMPARE(grid->currentIndex(), cell);
}

// Widgets need a full QApplication.
QTEST_MAIN(SpreadsheetViewTest)
#include "tst_spreadsheet_view.moc"
