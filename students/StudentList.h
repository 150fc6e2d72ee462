#pragma once

// The pupils of the grade table: the rows of the StudentSheet, the key that names a
// pupil, and the sorted pupil list of the main window built from them.

#include "students/Workbook.h"

#include <QString>

class QComboBox;

namespace students {

inline constexpr int kFirstStudentRow = 3;

// The StudentKey of a row: column 1, one blank, column 2, joined as they stand.
QString StudentKey(const Worksheet& sheet, int row);

// The StudentRows: from row 3 down to the first row whose column 2 gives the empty text,
// or to the last row of the sheet that holds anything.
template <typename F>
void ForEachStudentRow(const Worksheet& sheet, F&& f) {
    const int last = sheet.lastRow();
    for (int row = kFirstStudentRow; row <= last && !sheet.cellText(row, 2).isEmpty(); ++row)
        f(row);
}

// One new item in its sorted place per StudentRow; removes nothing, leaves the text.
void AppendStudentKeys(const Worksheet* sheet, QComboBox& list);
// Removes every item and empties the text.
void ClearStudentList(QComboBox& list);

}  // namespace students
