#pragma once

// The school's 16 settings values, in the order of the settings file and of lines 75 to 90
// of the layout file.

#include <QString>

#include <array>
#include <cstddef>

namespace common {

enum class SettingsValue {
    OrgLine1Russian,        // Text1
    OrgLine2Russian,        // Text2
    OrgLine1Kazakh,         // Text3
    OrgLine2Kazakh,         // Text4
    GradeWord5Russian,      // Text5
    GradeWord4Russian,      // Text6
    GradeWord3Russian,      // Text7
    GradeWord5Kazakh,       // Text8
    GradeWord4Kazakh,       // Text9
    GradeWord3Kazakh,       // Text10
    DirectorRussian,        // Combo1
    DeputyDirectorRussian,  // Combo2
    ClassTeacherRussian,    // Combo3
    DirectorKazakh,         // Combo4
    DeputyDirectorKazakh,   // Combo5
    ClassTeacherKazakh,     // Combo6
};

inline constexpr int kSettingsValues = 16;

using SettingsRecord = std::array<QString, kSettingsValues>;

// Value n of the files, n = 1..16.
constexpr SettingsValue SettingsValueNumber(int n) { return static_cast<SettingsValue>(n - 1); }

inline const QString& ValueOf(const SettingsRecord& record, SettingsValue value) {
    return record[static_cast<std::size_t>(value)];
}
inline QString& ValueOf(SettingsRecord& record, SettingsValue value) { return record[static_cast<std::size_t>(value)]; }

// The name lines and grade words stand in the text boxes Text1..Text10, the signatories
// in the drop-downs Combo1..Combo6; the box number counts within its kind.
constexpr bool HeldInDropDown(SettingsValue value) { return value >= SettingsValue::DirectorRussian; }
constexpr int BoxNumber(SettingsValue value) {
    const int n = static_cast<int>(value);
    return HeldInDropDown(value) ? n - static_cast<int>(SettingsValue::DirectorRussian) + 1 : n + 1;
}

static_assert(static_cast<int>(SettingsValue::ClassTeacherKazakh) + 1 == kSettingsValues);
static_assert(BoxNumber(SettingsValue::GradeWord3Kazakh) == 10 && BoxNumber(SettingsValue::DirectorRussian) == 1);

}  // namespace common
