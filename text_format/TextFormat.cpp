#include "text_format/TextFormat.h"

#include "common/SortedCombo.h"
#include "common/StoredText.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace text_format {

QStringList FontStyleWordList() {
    QStringList words;
    for (const StyleWord& entry : kFontStyleWords)
        words << QString::fromUtf16(entry.word);
    return words;
}

QStringList FontSizeChoiceList() {
    QStringList sizes;
    for (const int points : kFontSizeChoices)
        sizes << QString::number(points);
    return sizes;
}

std::optional<FontStyle> StyleOfWord(const QString& text) {
    for (const StyleWord& entry : kFontStyleWords) {
        if (text == QString::fromUtf16(entry.word))
            return entry.style;
    }
    return std::nullopt;
}

std::optional<double> ParseFontSize(const QString& text) {
    bool ok = false;
    // Digits with a point, whatever the user's locale; "inf" and "nan" are no sizes.
    const double points = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(points) || points < kSmallestFontSize || points > kLargestFontSize)
        return std::nullopt;
    return points;
}

bool IsSizeBoxText(const QString& text) {
    if (text.isEmpty())
        return true;
    if (text.front() == QLatin1Char('0'))
        return false;
    int points = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        points = points * 10 + (c.unicode() - '0');
        if (points > kLargestFontSize)
            return false;
    }
    return points >= kSmallestFontSize;
}

QStringList InstalledFontList(const QStringList& screenFonts) {
    // A family that several makers supply comes as "C059 [UKWN]", "C059 [urw]": the
    // plain name is the one the fields are set with, and it is listed once.
    static const QRegularExpression maker(QStringLiteral(" \\[[^\\[\\]]*\\]$"));
    QStringList items;
    for (QString name : screenFonts) {
        name.remove(maker);
        // A name the text format file cannot hold would be lost with every pick at the close.
        if (common::IsKz1048Representable(name))
            items.append(name);
    }
    std::stable_sort(items.begin(), items.end(), common::SortedBefore);
    common::RemoveAdjacentDuplicates(items);
    return items;
}

namespace {

TextFormat FirstThreeLines(const QStringList& lines) {
    const auto line = [&lines](int n) { return n < lines.size() ? lines[n] : QString(); };
    return TextFormat{line(0), line(1), line(2)};
}

std::optional<TextFormat>& Held() {
    static std::optional<TextFormat> held;
    return held;
}

}  // namespace

TextFormat ReadTextFormat(const QString& path) { return FirstThreeLines(common::ReadAllLines(path).lines); }

void HoldTextFormat(const TextFormat& format) { Held() = format; }
void ForgetHeldTextFormat() { Held().reset(); }

StoredFormat ReadStoredFormat() {
    StoredFormat stored;
    if (Held()) {
        stored.format = *Held();
        stored.held = true;
        return stored;
    }
    // Read like any stored file, and like ReadTextFormat: lines it does not give count as empty.
    stored.read = common::ReadStoredFile(common::kTextFormatFile);
    stored.format = FirstThreeLines(stored.read.read.lines);
    stored.read.read.lines.clear();
    return stored;
}

std::optional<common::IoError> StoredSizeProblem(const TextFormat& stored, const QString& path) {
    if (stored.size.isEmpty() || ParseFontSize(stored.size))
        return std::nullopt;
    return common::IoError{path, 3,
                           QStringLiteral("размер шрифта «%1» — не число от %2 до %3, он не применён")
                               .arg(stored.size)
                               .arg(kSmallestFontSize)
                               .arg(kLargestFontSize)};
}

}  // namespace text_format
