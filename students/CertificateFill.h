#pragma once

// Writing the certificate page for the chosen pupil: the captions of the 38 fields
// from the pupil's row and the school's settings, then the grade words.

#include "students/Workbook.h"

#include <QString>

namespace students {

enum class PrintLanguage { Russian, Kazakh };

// Every StudentRow whose key equals `chosenKey` exactly writes the captions of its
// language, then the grade words; the last matching row wins. Without a match nothing
// is written and no window is touched.
void FillPreviewForStudent(const Worksheet* sheet, const QString& chosenKey, PrintLanguage language);

// The 29 grade fields whose caption is exactly "5", "4" or "3" take the language's
// grade word, the three tests run in turn on the current caption.
void GradeWordSubstitution(PrintLanguage language);

// Russian hides field 4 and shows field 37; Kazakh the other way round.
void ShowOrgLine1ForLanguage(PrintLanguage language);

}  // namespace students
