#pragma once

// The main window's spreadsheet: shows a workbook for viewing and typing,
// one tab per worksheet. What is typed changes the workbook in memory only.

#include "students/Workbook.h"

#include <QAbstractTableModel>
#include <QWidget>

class QTabBar;
class QTableView;

namespace students {

// One worksheet as a grid, with room to type beyond its last row and column.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Empty rows and columns shown beyond the data, and the least shown.
    static constexpr int kSpareRows = 50;
    static constexpr int kSpareColumns = 10;
    static constexpr int kMinRows = 100;
    static constexpr int kMinColumns = 26;
    static constexpr int kFetchRows = 100;
    // The most of a cell's text the grid shows and edits: the office suite's own limit
    // of a cell. Painting a text lays out every character of it, and 157 million of
    // them crash the text layout; the fill still reads the whole text. A longer cell opens
    // for reading only, since the editor would hold only its start.
    static constexpr qsizetype kMaxShownLength = 32767;

    explicit SheetModel(QObject* parent = nullptr);

    // The sheet must outlive the model's use of it; null shows an empty grid.
    void setWorksheet(Worksheet* sheet);
    Worksheet* worksheet() const { return mSheet; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Whether the cell holds more than the grid shows of it.
    bool isCutShort(const QModelIndex& index) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // The start of the cell's text that the grid shows, at most kMaxShownLength long.
    QString shownText(int row, int column) const;

    Worksheet* mSheet = nullptr;
    int mRows = kMinRows;
    int mColumns = kMinColumns;
};

class SpreadsheetView : public QWidget {
    Q_OBJECT
public:
    explicit SpreadsheetView(QWidget* parent = nullptr);
    ~SpreadsheetView() override;

    // Replaces the whole workbook, and with it everything typed so far.
    void setWorkbook(Workbook workbook);
    const Workbook& workbook() const { return mWorkbook; }
    const Worksheet* worksheet(const QString& name) const { return mWorkbook.worksheet(name); }

    // The worksheet shown, by its place in the workbook (-1 when there is none).
    int currentSheet() const;
    void setCurrentSheet(int index);

    QTableView* grid() const { return mGrid; }
    QTabBar* tabs() const { return mTabs; }

    // The merged areas handed to the grid lie in a window of at most this many rows and
    // columns around what it shows: the grid's index of merged areas costs the square of
    // their number, so a table of 16,000 areas over one another would take minutes and
    // gigabytes. Where each cell's value lands does not depend on it.
    static constexpr int kMaxSpanWindow = 300;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSheet(int index);
    // Hands the grid the merged areas that reach into its window, when what it shows
    // has left the window they were handed for.
    void showSpans();

    Workbook mWorkbook;
    SheetModel* mModel;
    QTableView* mGrid;
    QTabBar* mTabs;
    QRect mSpanWindow;  // columns (x) and rows (y) from 0; empty when none are handed
};

// The StudentSheet of the spreadsheet at this moment; null when the workbook
// it holds has no worksheet "Sheet1".
const Worksheet* GetStudentSheet(const SpreadsheetView& spreadsheet);

}  // namespace students
