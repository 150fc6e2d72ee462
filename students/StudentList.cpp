/*
 * Builds each pupil's key from columns 1 and 2 of the StudentRows, adds the keys to a combo box in
 * their sorted places, and empties the box.
 */
#include "students/StudentList.h"

#include "common/SortedCombo.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace students {

QString StudentKey(const Worksheet& sheet, int row) {
    return sheet.cellText(row, 1) + QLatin1Char(' ') + sheet.cellText(row, 2);
}

void AppendStudentKeys(const Worksheet* sheet, QComboBox& list) {
    if (!sheet)
        return;
    ForEachStudentRow(*sheet, [&](int row) { common::AddSortedItem(list, StudentKey(*sheet, row)); });
}

void ClearStudentList(QComboBox& list) {
    // The list sends no signal while it is emptied.
    const QSignalBlocker quiet(list);
    list.clear();
    if (list.isEditable())
        list.setEditText(QString());
}

}  // namespace students
