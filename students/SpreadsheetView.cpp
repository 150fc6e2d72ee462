#include "students/SpreadsheetView.h"

#include "common/RefusalTip.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace students {

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetModel::setWorksheet(Worksheet* sheet) {
    beginResetModel();
    mSheet = sheet;
    mRows = std::min(std::max(kMinRows, (sheet ? sheet->lastRow() : 0) + kSpareRows), kMaxRows);
    mColumns = std::min(std::max(kMinColumns, (sheet ? sheet->lastColumn() : 0) + kSpareColumns), kMaxColumns);
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : mRows; }

int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : mColumns; }

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!mSheet || !index.isValid())
        return {};
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return shownText(row, column);
        case Qt::TextAlignmentRole: {
            const CellType type = mSheet->cellType(row, column);
            const Qt::Alignment horizontal = type == CellType::Number                               ? Qt::AlignRight
                                             : type == CellType::Boolean || type == CellType::Error ? Qt::AlignHCenter
                                                                                                    : Qt::AlignLeft;
            return QVariant::fromValue(horizontal | Qt::AlignBottom);
        }
        default:
            return {};
    }
}

QString SheetModel::shownText(int row, int column) const {
    QString text = mSheet->cellText(row, column, kMaxShownLength);
    // Not half of a character outside the Basic Multilingual Plane.
    if (text.size() == kMaxShownLength && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!mSheet || !index.isValid() || role != Qt::EditRole)
        return false;
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    // Only the shown start could be put back: the rest would be lost.
    if (isCutShort(index))
        return false;
    mSheet->setCellText(row, column, value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::TextAlignmentRole});
    return true;
}

bool SheetModel::isCutShort(const QModelIndex& index) const {
    if (!mSheet || !index.isValid())
        return false;
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    const qsizetype shown = shownText(row, column).size();
    return mSheet->cellText(row, column, shown + 1).size() > shown;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (mSheet && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? QVariant(ColumnLetters(section + 1)) : QVariant(section + 1);
}

bool SheetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && mSheet && mRows < kMaxRows;
}

void SheetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const int more = std::min(kFetchRows, kMaxRows - mRows);
    beginInsertRows({}, mRows, mRows + more - 1);
    mRows += more;
    endInsertRows();
}

namespace {

// A cell longer than the grid shows opens for reading only: its editor holds only the
// start, and an edit would drop the rest (nor does the model take it back). The editor
// opens all the same, so that typing over such a cell lands in it rather than moving to
// another cell whose text begins with the letter typed, and the user is told at the cell.
class CellEditors : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const auto* model = qobject_cast<const SheetModel*>(index.model());
        if (!model || !model->isCutShort(index))
            return editor;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setReadOnly(true);
        common::ShowRefusalTip(*parent, option.rect,
                               QStringLiteral("В ячейке больше %1 знаков, а таблица показывает только первые %1:\n"
                                              "правка здесь потеряла бы остальной текст, поэтому эту ячейку здесь "
                                              "можно только просмотреть.\nИсправьте её в табличном редакторе и "
                                              "откройте файл снова.")
                                   .arg(SheetModel::kMaxShownLength));
        return editor;
    }
};

}  // namespace

SpreadsheetView::SpreadsheetView(QWidget* parent)
    : QWidget(parent), mModel(new SheetModel(this)), mGrid(new QTableView(this)), mTabs(new QTabBar(this)) {
    setObjectName(QStringLiteral("Spreadsheet1"));
    // The workbooks the program shows are laid out for Arial 10.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    mGrid->setFont(font);
    mGrid->setModel(mModel);
    mGrid->setItemDelegate(new CellEditors(mGrid));
    mGrid->setObjectName(QStringLiteral("grid"));
    mGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    mGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    // Rows are one line high: a wrapped text would show its last line cut off, so a long
    // text shows its start and ends in an ellipsis instead.
    mGrid->setWordWrap(false);
    mGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    mTabs->setObjectName(QStringLiteral("sheetTabs"));
    mTabs->setShape(QTabBar::RoundedSouth);
    mTabs->setExpanding(false);
    mTabs->setDrawBase(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mGrid, 1);
    layout->addWidget(mTabs, 0, Qt::AlignLeft);

    connect(mTabs, &QTabBar::currentChanged, this, &SpreadsheetView::showSheet);
    connect(mGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpreadsheetView::showSpans);
    connect(mGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &SpreadsheetView::showSpans);
    connect(mGrid->horizontalHeader(), &QHeaderView::sectionResized, this, &SpreadsheetView::showSpans);
    mGrid->viewport()->installEventFilter(this);
}

bool SpreadsheetView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mGrid->viewport() && event->type() == QEvent::Resize)
        showSpans();
    return QWidget::eventFilter(watched, event);
}

SpreadsheetView::~SpreadsheetView() {
    // The viewport still sends events while the grid goes, from a grid that is no longer
    // a table view: the filter would call into what is left of it.
    mGrid->viewport()->removeEventFilter(this);
    // The grid may still commit an open editor while it goes; it must go
    // before the workbook does.
    delete mGrid;
    mModel->setWorksheet(nullptr);
}

void SpreadsheetView::setWorkbook(Workbook workbook) {
    mModel->setWorksheet(nullptr);
    mWorkbook = std::move(workbook);
    {
        const QSignalBlocker blocker(mTabs);
        while (mTabs->count() > 0)
            mTabs->removeTab(mTabs->count() - 1);
        for (const Worksheet& sheet : mWorkbook.worksheets())
            mTabs->addTab(sheet.name());
        mTabs->setCurrentIndex(mWorkbook.worksheets().empty() ? -1 : 0);
    }
    showSheet(mTabs->currentIndex());
}

int SpreadsheetView::currentSheet() const { return mTabs->currentIndex(); }

void SpreadsheetView::setCurrentSheet(int index) { mTabs->setCurrentIndex(index); }

void SpreadsheetView::showSheet(int index) {
    std::vector<Worksheet>& sheets = mWorkbook.worksheets();
    Worksheet* sheet = index >= 0 && std::size_t(index) < sheets.size() ? &sheets[std::size_t(index)] : nullptr;
    mGrid->clearSpans();
    mSpanWindow = {};
    const double pixelsPerPoint = logicalDpiX() / 72.0;
    auto pixels = [pixelsPerPoint](double points) { return int(std::lround(points * pixelsPerPoint)); };
    QHeaderView* header = mGrid->horizontalHeader();
    // Set before the model's reset, which lays every column out at this size.
    header->setDefaultSectionSize(pixels(sheet ? sheet->defaultColumnWidth() : kDefaultColumnWidth));
    mModel->setWorksheet(sheet);
    // The header's new default size has handed over the areas of the sheet shown before.
    mGrid->clearSpans();
    mSpanWindow = {};
    if (!sheet)
        return;
    {
        // Each resize of a shown header would lay out every section again.
        header->setUpdatesEnabled(false);
        for (const Worksheet::ColumnSpan& span : sheet->columnSpans())
            for (int c = span.first; c <= std::min(span.last, mModel->columnCount()); ++c)
                header->resizeSection(c - 1, pixels(span.width));
        header->setUpdatesEnabled(true);
    }
    showSpans();
}

void SpreadsheetView::showSpans() {
    const Worksheet* sheet = mModel->worksheet();
    if (!sheet || sheet->mergedAreas().empty())
        return;
    const int rows = mModel->rowCount();
    const int columns = mModel->columnCount();
    // What the grid shows, in cells; a grid not laid out yet shows its first cell.
    const QSize size = mGrid->viewport()->size().expandedTo(QSize(1, 1));
    auto lastOf = [](int at, int count) { return at < 0 ? count - 1 : at; };
    const int top = std::max(mGrid->rowAt(0), 0);
    const int left = std::max(mGrid->columnAt(0), 0);
    const int bottom = std::min(lastOf(mGrid->rowAt(size.height() - 1), rows), top + kMaxSpanWindow - 1);
    const int right = std::min(lastOf(mGrid->columnAt(size.width() - 1), columns), left + kMaxSpanWindow - 1);
    const QRect shown(QPoint(left, top), QPoint(right, bottom));
    if (mSpanWindow.contains(shown))
        return;
    // A screenful more on every side, so that scrolling hands them over a page at a time.
    const int marginRows = std::min(shown.height(), (kMaxSpanWindow - shown.height()) / 2);
    const int marginColumns = std::min(shown.width(), (kMaxSpanWindow - shown.width()) / 2);
    const QRect window =
        shown.adjusted(-marginColumns, -marginRows, marginColumns, marginRows).intersected(QRect(0, 0, columns, rows));
    mGrid->clearSpans();
    for (const MergedArea& area : sheet->mergedAreas())
        if (QRect(area.column - 1, area.row - 1, area.columnCount, area.rowCount).intersects(window))
            mGrid->setSpan(area.row - 1, area.column - 1, area.rowCount, area.columnCount);
    mSpanWindow = window;
}

const Worksheet* GetStudentSheet(const SpreadsheetView& spreadsheet) {
    return FindStudentSheet(spreadsheet.workbook());
}

}  // namespace students
