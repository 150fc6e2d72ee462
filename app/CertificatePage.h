#pragma once

// The fill's page in the program: the preview window's fields and the settings window's
// boxes, each window created hidden with its load on its first touch.

#include "common/PrintLanguage.h"
#include "students/StudentPanel.h"

namespace app {

// The one page of the program's windows; it holds nothing of its own.
students::CertificatePage& PreviewWindowPage();

// ShowOrgLine1ForLanguage on the preview window: the other language's line 1 field hidden
// first, then the language's own shown.
void ShowOrgLine1ForLanguage(common::PrintLanguage language);

}  // namespace app
