#pragma once

// The one text format of the certificate page (font name, style word, size), its lists
// and its file "Bazy/2.txt", as plain data and rules: no widgets here.

#include "common/StoredFiles.h"
#include "common/StoredText.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace text_format {

// What an empty font name becomes.
inline const QString kDefaultFontName = QStringLiteral("Times New Roman");

struct FontStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

struct StyleWord {
    const char16_t* word;
    FontStyle style;
};

// FontStyleWords in the order of the style box's list.
// clang-format off
inline constexpr std::array<StyleWord, 4> kFontStyleWords{{
    {u"обычный", {false, false}},
    {u"жирный", {true, false}},
    {u"курсивный", {false, true}},
    {u"жирный курсивный", {true, true}},
}};
// clang-format on

// FontSizeChoices in points, in the order of the size box's list (numeric, not sorted
// as text).
inline constexpr std::array<int, 10> kFontSizeChoices{7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

QStringList FontStyleWordList();
QStringList FontSizeChoiceList();

// The style a text names: only one of the four words exactly, letter case and blanks
// included; any other text names none and must change nothing.
std::optional<FontStyle> StyleOfWord(const QString& text);

// The sizes a stored size may name, in points: beyond them the captions vanish or no
// longer fit the page.
inline constexpr double kSmallestFontSize = 1;
inline constexpr double kLargestFontSize = 72;

// The size in points a text names: a decimal number from 1 to 72 ("12", "10.5"). Empty
// text, text that is no number and numbers outside that range name none and set no size.
std::optional<double> ParseFontSize(const QString& text);

// What the size box may hold, however the text arrives (a pick, a paste, a drop): the
// empty text or a whole number of points from 1 to 72 in plain digits ("7", "14", "72").
bool IsSizeBoxText(const QString& text);

// The items of the font name box from the screen's font names: each by its family name
// without the maker in brackets, names KZ-1048 cannot hold left out, in the order of a
// sorted drop-down (letter case ignored, ties by the exact text), each run of identical
// names reduced to one; names that differ only in case both stay.
QStringList InstalledFontList(const QStringList& screenFonts);

// The three texts of a text format as the boxes hold them.
struct TextFormat {
    QString fontName;
    QString styleWord;
    QString size;
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// The first three lines of the file. Lines the file does not give (a missing file, a
// short one, one that cannot be read) count as empty: the empty texts have their own
// meaning (the default font name, no style, no size), so the program goes on.
TextFormat ReadTextFormat(const QString& path);

// The text format the page is to take from its store.
struct StoredFormat {
    TextFormat format;
    // How the text format file was read (its lines left out); none where `held`.
    common::StoredRead read;
    // What the last close of the text format window kept because it could not write the
    // file: the file is behind it.
    bool held = false;
};
// What a close that could not write the file had is held until a later close writes it;
// every read of the stored format then gives it. Forgotten once the file holds what was
// chosen, and for a new run.
void HoldTextFormat(const TextFormat& format);
void ForgetHeldTextFormat();
// The held text format where there is one, else the first three lines of "Bazy/2.txt",
// or of the file kept beside it (common/StoredFiles.h), as ReadTextFormat reads them.
StoredFormat ReadStoredFormat();

// What the user is told about a stored size line that is neither empty nor a size: the
// file, line 3 and the text; nullopt when the line is usable.
std::optional<common::IoError> StoredSizeProblem(const TextFormat& stored, const QString& path);

}  // namespace text_format
