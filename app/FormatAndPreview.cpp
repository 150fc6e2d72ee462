#include "app/FormatAndPreview.h"

#include "preview/PrintVied.h"
#include "students/CertificateFill.h"
#include "text_format/Format.h"

namespace app {

void ApplyFormatAndShowPreview(bool russianTicked, bool kazakhTicked) {
    text_format::ApplyStoredFormat();
    if (russianTicked) {
        preview::showPreview();
        students::ShowOrgLine1ForLanguage(students::PrintLanguage::Russian);
    }
    if (kazakhTicked) {
        preview::showPreview();
        students::ShowOrgLine1ForLanguage(students::PrintLanguage::Kazakh);
    }
}

}  // namespace app
