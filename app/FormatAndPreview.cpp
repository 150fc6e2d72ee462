/*
 * Applies the stored text format, then calls the preview once per ticked language with that
 * language's school-name line; with both ticked Kazakh comes last.
 */
#include "app/FormatAndPreview.h"

#include "app/CertificatePage.h"
#include "preview/PrintVied.h"
#include "text_format/Format.h"

namespace app {

void ApplyFormatAndShowPreview(bool russianTicked, bool kazakhTicked) {
    text_format::ApplyStoredFormat();
    if (russianTicked) {
        preview::ShowPreview();
        ShowOrgLine1ForLanguage(common::PrintLanguage::Russian);
    }
    if (kazakhTicked) {
        preview::ShowPreview();
        ShowOrgLine1ForLanguage(common::PrintLanguage::Kazakh);
    }
}

}  // namespace app
