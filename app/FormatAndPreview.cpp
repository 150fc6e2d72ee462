#include "app/FormatAndPreview.h"

#include "preview/PrintVied.h"
#include "text_format/Format.h"

namespace app {

namespace {
constexpr int kOrgLine1Kazakh = 4;    // Label4
constexpr int kOrgLine1Russian = 37;  // Label37
}  // namespace

void ApplyFormatAndShowPreview(bool russianTicked, bool kazakhTicked) {
    text_format::ApplyStoredFormat();
    if (russianTicked) {
        preview::showPreview();
        preview::printVied().setFieldVisible(kOrgLine1Kazakh, false);
        preview::printVied().setFieldVisible(kOrgLine1Russian, true);
    }
    if (kazakhTicked) {
        preview::showPreview();
        preview::printVied().setFieldVisible(kOrgLine1Russian, false);
        preview::printVied().setFieldVisible(kOrgLine1Kazakh, true);
    }
}

}  // namespace app
