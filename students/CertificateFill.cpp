#include "students/CertificateFill.h"

#include "common/FieldTable.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"
#include "students/StudentList.h"

#include <array>

namespace students {

namespace {

// Settings values (1-based) per language.
struct LanguageBoxes {
    int orgLine1;             // into field 37 (Russian) or 4 (Kazakh)
    int orgLine1Field;
    int orgLine2;
    std::array<int, 3> signatories;   // fields 33, 34, 35
    std::array<int, 3> gradeWords;    // for "5", "4", "3"
};

constexpr LanguageBoxes kRussian{1, 37, 2, {11, 12, 13}, {5, 6, 7}};
constexpr LanguageBoxes kKazakh{3, 4, 4, {14, 15, 16}, {8, 9, 10}};

const LanguageBoxes& BoxesOf(PrintLanguage language) { return language == PrintLanguage::Russian ? kRussian : kKazakh; }

// The grade fields in processing order: 6 to 32, then 36 and 38.
constexpr std::array<int, 29> kGradeFields = [] {
    std::array<int, 29> fields{};
    for (int k = 6; k <= 32; ++k)
        fields[k - 6] = k;
    fields[27] = 36;
    fields[28] = 38;
    return fields;
}();

QString Setting(int n) { return settings::nastroiki().value(n); }

void WriteRow(const Worksheet& sheet, int row, PrintLanguage language) {
    const LanguageBoxes& boxes = BoxesOf(language);
    preview::PrintVied& page = preview::printVied();
    page.setCaption(1, sheet.CellText(row, 32));
    page.setCaption(2, sheet.CellText(row, 1));
    page.setCaption(3, sheet.CellText(row, 2));
    page.setCaption(boxes.orgLine1Field, Setting(boxes.orgLine1));
    page.setCaption(5, Setting(boxes.orgLine2));
    for (int k = 6; k <= 32; ++k)
        page.setCaption(k, sheet.CellText(row, k - 3));
    for (int i = 0; i < 3; ++i)
        page.setCaption(33 + i, Setting(boxes.signatories[i]));
    page.setCaption(36, sheet.CellText(row, 30));
    page.setCaption(38, sheet.CellText(row, 31));
    GradeWordSubstitution(language);
}

}  // namespace

void FillPreviewForStudent(const Worksheet* sheet, const QString& chosenKey, PrintLanguage language) {
    if (!sheet)
        return;
    ForEachStudentRow(*sheet, [&](int row) {
        if (StudentKey(*sheet, row) == chosenKey)
            WriteRow(*sheet, row, language);
    });
}

void GradeWordSubstitution(PrintLanguage language) {
    static const std::array<QString, 3> kGrades{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")};
    const LanguageBoxes& boxes = BoxesOf(language);
    preview::PrintVied& page = preview::printVied();
    for (const int field : kGradeFields) {
        for (int g = 0; g < 3; ++g)
            if (page.caption(field) == kGrades[g])
                page.setCaption(field, Setting(boxes.gradeWords[g]));
    }
}

void ShowOrgLine1ForLanguage(PrintLanguage language) {
    preview::PrintVied& page = preview::printVied();
    const bool russian = language == PrintLanguage::Russian;
    page.setFieldVisible(russian ? 4 : 37, false);
    page.setFieldVisible(russian ? 37 : 4, true);
}

}  // namespace students
