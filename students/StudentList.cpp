#include "students/StudentList.h"

#include "common/SortedCombo.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace students {

QString StudentKey(const Worksheet& sheet, int row) {
    return sheet.CellText(row, 1) + QLatin1Char(' ') + sheet.CellText(row, 2);
}

void AppendStudentKeys(const Worksheet* sheet, QComboBox& list) {
    if (!sheet)
        return;
    ForEachStudentRow(*sheet, [&](int row) { common::AddSortedItem(list, StudentKey(*sheet, row)); });
}

void RemoveAdjacentDuplicates(QComboBox& list) {
    // Removing items leaves the edit text as it is and raises nothing.
    const QSignalBlocker quiet(list);
    const QString text = list.currentText();
    const int n = list.count();
    for (int i = n - 2; i >= 0; --i)
        if (list.itemText(i) == list.itemText(i + 1))
            list.removeItem(i);
    if (list.isEditable() && list.currentText() != text)
        list.setEditText(text);
}

void ClearStudentList(QComboBox& list) {
    const QSignalBlocker quiet(list);
    list.clear();
    if (list.isEditable())
        list.setEditText(QString());
}

}  // namespace students
