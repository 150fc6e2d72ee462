#include "students/StudentSheetTemplate.h"

#include "students/WorkbookReader.h"

#include <QtGlobal>

// The resources of a static library are registered by name from inside it;
// Q_INIT_RESOURCE must stand outside any namespace.
static void InitTemplateResource() { Q_INIT_RESOURCE(template); }

namespace students {

Workbook StudentSheetTemplate() {
    InitTemplateResource();
    Workbook workbook;
    const std::optional<WorkbookError> error = ReadWorkbookFile(kStudentSheetTemplatePath.toString(), workbook);
    // The file is built into the program; failing to read it is a build fault.
    Q_ASSERT_X(!error, "StudentSheetTemplate", error ? qPrintable(error->message()) : "");
    return workbook;
}

}  // namespace students
