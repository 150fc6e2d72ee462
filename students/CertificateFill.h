#pragma once

// The certificate page for the chosen pupil as plain values: the captions of the 38
// fields from the pupil's row and the school's settings, with the grade words put in.

#include "common/FieldTable.h"
#include "common/PrintLanguage.h"
#include "common/SettingsRecord.h"
#include "students/Workbook.h"

#include <QString>

#include <array>
#include <optional>

namespace students {

using common::PrintLanguage;

// Caption of field k at index k - 1; nullopt where the fill leaves the caption as it stands
// (field 4 in Russian, field 37 in Kazakh).
using PageCaptions = std::array<std::optional<QString>, common::kFieldCount>;

// The last StudentRow whose key equals `chosenKey` exactly. Every matching row rewrites all
// the fields of its language, so the page ends as the last one leaves it.
std::optional<int> LastMatchingStudentRow(const Worksheet& sheet, const QString& chosenKey);

// The captions the row gives in `language`, each field from its source in the field table,
// then the grade words in the grade fields.
PageCaptions FillPreviewForStudent(const Worksheet& sheet, int row, const common::SettingsRecord& settings,
                                   PrintLanguage language);

// A grade field's caption after the three tests for "5", "4" and "3", run in turn on the
// caption as the test before left it.
QString GradeWordSubstitution(const QString& caption, const common::SettingsRecord& settings, PrintLanguage language);

}  // namespace students
