/*
 * Fills one pupil's certificate page from the worksheet and the settings. LastMatchingStudentRow
 * picks the row. FillPreviewForStudent then takes each field's caption from that row's cell, or
 * from the field's setting in the print language. Last, the captions of the grade fields whose
 * text is a grade digit are swapped for the grade word in that language.
 */
#include "students/CertificateFill.h"

#include "students/StudentList.h"

namespace students {

namespace {

using common::SettingsValue;

// Ties a grade's exact caption text to the setting keys that hold its word in Russian and in
// Kazakh.
struct GradeWord {
    const char* grade;
    SettingsValue russian, kazakh;
};

// clang-format off
constexpr std::array<GradeWord, 3> kGradeWords{{
    {"5", SettingsValue::GradeWord5Russian, SettingsValue::GradeWord5Kazakh},
    {"4", SettingsValue::GradeWord4Russian, SettingsValue::GradeWord4Kazakh},
    {"3", SettingsValue::GradeWord3Russian, SettingsValue::GradeWord3Kazakh},
}};
// clang-format on

}  // namespace

std::optional<int> LastMatchingStudentRow(const Worksheet& sheet, const QString& chosenKey) {
    std::optional<int> found;
    // Visits every student row and overwrites `found` on each match, so the last matching row
    // wins; no match leaves nullopt.
    ForEachStudentRow(sheet, [&](int row) {
        if (StudentKey(sheet, row) == chosenKey)
            found = row;
    });
    return found;
}

PageCaptions FillPreviewForStudent(const Worksheet& sheet, int row, const common::SettingsRecord& settings,
                                   PrintLanguage language) {
    PageCaptions captions;
    for (const common::FieldSpec& field : common::kFields) {
        // Field numbers start at 1, so field k lands at index k - 1.
        std::optional<QString>& caption = captions[static_cast<std::size_t>(field.number - 1)];
        // Column 0 marks a field with no cell source; when its setting also gives nullopt for this
        // language, the caption stays nullopt.
        if (field.source.column != 0)
            caption = sheet.cellText(row, field.source.column);
        else if (const std::optional<SettingsValue> value = field.source.setting(language))
            caption = common::ValueOf(settings, *value);
    }
    // Runs after the first loop, so each grade caption already holds its cell or setting text.
    for (const int k : common::kGradeFields) {
        std::optional<QString>& caption = captions[static_cast<std::size_t>(k - 1)];
        caption = GradeWordSubstitution(*caption, settings, language);
    }
    return captions;
}

QString GradeWordSubstitution(const QString& caption, const common::SettingsRecord& settings, PrintLanguage language) {
    QString result = caption;
    // Each test sees the result of the one before: "5" becomes the word for 5, and that word is
    // changed again only if it is exactly "4" or "3".
    for (const GradeWord& word : kGradeWords)
        if (result == QLatin1String(word.grade))
            result = common::ValueOf(settings, language == PrintLanguage::Russian ? word.russian : word.kazakh);
    return result;
}

}  // namespace students
