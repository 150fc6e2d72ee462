#pragma once

#include "common/PrintLanguage.h"
#include "common/SettingsRecord.h"

#include <Qt>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace common {

enum class FieldRole {
    CertificateNumber,
    Surname,
    GivenNames,
    OrgLine1Kazakh,
    OrgLine2,
    Grade,
    Director,
    DeputyDirector,
    ClassTeacher,
    OrgLine1Russian,
};

// Where a fill takes a field's caption from: a column of the pupil's row, the same in
// both languages, or a settings value of each language. A language without a value
// leaves the field's caption as it stands.
struct CaptionSource {
    int column;  // StudentRow column 1..32, 0 where the caption is a settings value
    std::optional<SettingsValue> russian, kazakh;

    constexpr std::optional<SettingsValue> setting(PrintLanguage language) const {
        return language == PrintLanguage::Russian ? russian : kazakh;
    }
};

constexpr CaptionSource Column(int column) { return {column, std::nullopt, std::nullopt}; }
constexpr CaptionSource Settings(SettingsValue russian, SettingsValue kazakh) { return {0, russian, kazakh}; }
constexpr CaptionSource RussianOnly(SettingsValue russian) { return {0, russian, std::nullopt}; }
constexpr CaptionSource KazakhOnly(SettingsValue kazakh) { return {0, std::nullopt, kazakh}; }

// One field of the certificate page: its number k (the control Label k), what it shows
// and where its caption comes from, its design box in twips from the top-left corner of
// the page, the caption's alignment in the box, and the two position slots of the store
// (top in ySlot, left in xSlot). A Grade field's "5", "4" or "3" becomes the language's
// grade word.
struct FieldSpec {
    int number;
    FieldRole role;
    CaptionSource source;
    int left, top, width, height;
    Qt::Alignment align;
    int ySlot, xSlot;
};

inline constexpr int kFieldCount = 38;
inline constexpr int kSlotCount = 79;
// The slot that takes the layout file's whole text just before it is written.
inline constexpr int kStagingSlot = 75;

// Captions sit at the top of their box; only the horizontal alignment differs.
inline constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignTop;
inline constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;
inline constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;

// clang-format off
inline constexpr std::array<FieldSpec, kFieldCount> kFields{{
    { 1, FieldRole::CertificateNumber, Column(32), 1440,  480, 2655, 375, kCentred,  1,  2},
    { 2, FieldRole::Surname, Column(1),  360,  960, 5175, 375, kCentred,  3,  4},
    { 3, FieldRole::GivenNames, Column(2),  360, 1320, 5175, 375, kCentred,  5,  6},
    { 4, FieldRole::OrgLine1Kazakh, KazakhOnly(SettingsValue::OrgLine1Kazakh),  360, 1680, 5175, 375, kCentred,  7,  8},
    { 5, FieldRole::OrgLine2, Settings(SettingsValue::OrgLine2Russian, SettingsValue::OrgLine2Kazakh),  360, 2040, 5175, 375, kCentred,  9, 10},
    { 6, FieldRole::Grade, Column(3), 2160, 2520, 3435, 345, kRight, 11, 12},
    { 7, FieldRole::Grade, Column(4), 2160, 2880, 3435, 345, kRight, 13, 14},
    { 8, FieldRole::Grade, Column(5), 2160, 3240, 3435, 345, kRight, 15, 16},
    { 9, FieldRole::Grade, Column(6), 2160, 3600, 3435, 345, kRight, 17, 18},
    {10, FieldRole::Grade, Column(7), 2160, 3960, 3435, 345, kRight, 19, 20},
    {11, FieldRole::Grade, Column(8), 2160, 4320, 3435, 345, kRight, 21, 22},
    {12, FieldRole::Grade, Column(9), 2160, 4680, 3435, 345, kRight, 23, 24},
    {13, FieldRole::Grade, Column(10), 2160, 5040, 3435, 345, kRight, 25, 26},
    {14, FieldRole::Grade, Column(11), 2160, 5400, 3435, 345, kRight, 27, 28},
    {15, FieldRole::Grade, Column(12), 2160, 5760, 3435, 345, kRight, 29, 30},
    {16, FieldRole::Grade, Column(13), 2160, 6120, 3435, 345, kRight, 31, 32},
    {17, FieldRole::Grade, Column(14), 2160, 6480, 3435, 345, kRight, 33, 34},
    {18, FieldRole::Grade, Column(15), 2160, 6840, 3435, 345, kRight, 35, 36},
    {19, FieldRole::Grade, Column(16), 2130, 7200, 3435, 345, kRight, 37, 38},
    {20, FieldRole::Grade, Column(17), 8040,  840, 3435, 345, kRight, 39, 40},
    {21, FieldRole::Grade, Column(18), 8040, 1200, 3405, 315, kRight, 41, 42},
    {22, FieldRole::Grade, Column(19), 8040, 1560, 3405, 315, kRight, 43, 44},
    {23, FieldRole::Grade, Column(20), 8040, 1920, 3435, 345, kRight, 45, 46},
    {24, FieldRole::Grade, Column(21), 8040, 2280, 3435, 345, kRight, 47, 48},
    {25, FieldRole::Grade, Column(22), 8040, 2640, 3435, 345, kRight, 49, 50},
    {26, FieldRole::Grade, Column(23), 8040, 3000, 3435, 345, kRight, 51, 52},
    {27, FieldRole::Grade, Column(24), 8040, 3360, 3435, 345, kRight, 53, 54},
    {28, FieldRole::Grade, Column(25), 8040, 3720, 3435, 345, kRight, 55, 56},
    {29, FieldRole::Grade, Column(26), 8040, 4080, 3435, 345, kRight, 57, 58},
    {30, FieldRole::Grade, Column(27), 8040, 4440, 3435, 345, kRight, 59, 60},
    {31, FieldRole::Grade, Column(28), 8040, 4800, 3435, 345, kRight, 61, 62},
    {32, FieldRole::Grade, Column(29), 8040, 5160, 3435, 345, kRight, 63, 64},
    {33, FieldRole::Director, Settings(SettingsValue::DirectorRussian, SettingsValue::DirectorKazakh), 7680, 6600, 3435, 345, kRight, 65, 66},
    {34, FieldRole::DeputyDirector, Settings(SettingsValue::DeputyDirectorRussian, SettingsValue::DeputyDirectorKazakh), 7680, 6960, 3435, 345, kRight, 67, 68},
    {35, FieldRole::ClassTeacher, Settings(SettingsValue::ClassTeacherRussian, SettingsValue::ClassTeacherKazakh), 7680, 7320, 3435, 345, kRight, 69, 70},
    {36, FieldRole::Grade, Column(30), 8040, 5520, 3435, 375, kRight, 76, 77},
    {37, FieldRole::OrgLine1Russian, RussianOnly(SettingsValue::OrgLine1Russian), 8040,  240, 3495, 375, kLeft, 73, 74},
    {38, FieldRole::Grade, Column(31), 8040, 5880, 3435, 375, kRight, 78, 79},
}};
// clang-format on

// Slots 71 and 72 are a spare pair and 75 is the layout file's staging text; no
// field may use them.
inline constexpr bool IsReservedSlot(int slot) { return slot == 71 || slot == 72 || slot == kStagingSlot; }

// The fields whose grades become grade words, in table order: 6 to 32, then 36 and 38.
inline constexpr int kGradeFieldCount = static_cast<int>(
    std::count_if(kFields.begin(), kFields.end(), [](const FieldSpec& f) { return f.role == FieldRole::Grade; }));
inline constexpr std::array<int, kGradeFieldCount> kGradeFields = [] {
    std::array<int, kGradeFieldCount> fields{};
    std::size_t i = 0;
    for (const FieldSpec& f : kFields)
        if (f.role == FieldRole::Grade)
            fields[i++] = f.number;
    return fields;
}();

// The field of the first line of the school's name in that language; the other
// language's field is hidden while it is shown.
constexpr int OrgLine1Field(PrintLanguage language) {
    const FieldRole role = language == PrintLanguage::Russian ? FieldRole::OrgLine1Russian : FieldRole::OrgLine1Kazakh;
    for (const FieldSpec& f : kFields)
        if (f.role == role)
            return f.number;
    return 0;
}

namespace detail {
constexpr bool NumberedInOrder() {
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (kFields[i].number != static_cast<int>(i) + 1)
            return false;
    return true;
}

constexpr bool SlotsUniqueAndInRange() {
    std::array<int, kSlotCount + 1> uses{};
    for (const FieldSpec& f : kFields) {
        for (int slot : {f.ySlot, f.xSlot}) {
            if (slot < 1 || slot > kSlotCount || IsReservedSlot(slot))
                return false;
            ++uses[static_cast<std::size_t>(slot)];
        }
    }
    for (int n : uses)
        if (n > 1)
            return false;
    return true;
}

constexpr bool BoxesHaveSize() {
    for (const FieldSpec& f : kFields)
        if (f.width <= 0 || f.height <= 0 || f.left < 0 || f.top < 0)
            return false;
    return true;
}
constexpr bool SourcesAreColumnsOrSettings() {
    for (const FieldSpec& f : kFields) {
        const bool fromSettings = f.source.russian || f.source.kazakh;
        if (f.source.column != 0 ? (fromSettings || f.source.column > 32) : !fromSettings)
            return false;
        if (f.role == FieldRole::Grade && f.source.column == 0)
            return false;
    }
    return true;
}
}  // namespace detail

static_assert(detail::NumberedInOrder(), "fields are numbered 1 to 38 in order");
static_assert(detail::SlotsUniqueAndInRange(), "every position slot belongs to one field");
static_assert(detail::BoxesHaveSize(), "every field has a box on the page");
static_assert(detail::SourcesAreColumnsOrSettings(), "a caption comes from a column or from settings values");
static_assert(kGradeFieldCount == 29, "29 grade fields");
static_assert(kFields[35].ySlot == 76 && kFields[35].xSlot == 77, "field 36 keeps its own slots");
static_assert(kFields[36].ySlot == 73 && kFields[36].xSlot == 74, "field 37 keeps its own slots");
static_assert(OrgLine1Field(PrintLanguage::Russian) == 37 && OrgLine1Field(PrintLanguage::Kazakh) == 4,
              "line 1 of the school's name: field 37 in Russian, field 4 in Kazakh");
static_assert(kFields[37].ySlot == 78 && kFields[37].xSlot == 79, "field 38 keeps its own slots");

// k = 1 to 38.
const FieldSpec& Field(int k);

}  // namespace common
