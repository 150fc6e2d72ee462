/*
 * Gives the student panel one stateless page that reads the settings window's record and writes
 * into the preview window's fields; every call reaches those windows through their accessors.
 */
#include "app/CertificatePage.h"

#include "common/FieldTable.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"

namespace app {

namespace {

using common::PrintLanguage;

class WindowPage final : public students::CertificatePage {
public:
    common::SettingsRecord settings() override { return settings::nastroiki().record(); }

    void setCaptions(const students::PageCaptions& captions) override {
        preview::PrintVied& page = preview::printVied();
        // Fields count from 1 and the caption array from 0, so field k takes captions[k - 1]; an
        // empty caption leaves its field's text unchanged.
        for (int k = 1; k <= common::kFieldCount; ++k)
            if (const std::optional<QString>& caption = captions[static_cast<std::size_t>(k - 1)])
                page.setCaption(k, *caption);
    }

    void showOrgLine1ForLanguage(PrintLanguage language) override { ShowOrgLine1ForLanguage(language); }
};

}  // namespace

students::CertificatePage& PreviewWindowPage() {
    // A function-local static, built on the first call and shared by every later one.
    static WindowPage page;
    return page;
}

void ShowOrgLine1ForLanguage(PrintLanguage language) {
    // Any language but Russian pairs with Russian, so Kazakh hides Russian's field.
    const PrintLanguage other = language == PrintLanguage::Russian ? PrintLanguage::Kazakh : PrintLanguage::Russian;
    preview::printVied().setFieldVisible(common::OrgLine1Field(other), false);
    preview::printVied().setFieldVisible(common::OrgLine1Field(language), true);
}

}  // namespace app
