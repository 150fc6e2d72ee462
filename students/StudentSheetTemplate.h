#pragma once

#include "students/Workbook.h"

namespace students {

// The workbook the spreadsheet shows until a file is opened: "Sheet1" with
// the 32 headings, the column numbers and two sample pupils.
Workbook StudentSheetTemplate();

// Its place among the program's resources.
inline constexpr QStringView kStudentSheetTemplatePath = u":/students/StudentSheetTemplate.xml";

}  // namespace students
