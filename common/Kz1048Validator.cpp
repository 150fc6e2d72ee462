#include "common/Kz1048Validator.h"

#include "common/StoredText.h"

#include <algorithm>

namespace common {

namespace {

bool IsLineEnd(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

bool IsBreak(QChar c) { return IsLineEnd(c) || c == QLatin1Char('\t'); }

// Formatting characters that carry no letter and that KZ-1048 lacks: word processors and
// web pages leave them in copied text, where nobody sees them.
bool IsInvisibleFormatting(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x200B && u <= 0x200F)      // zero-width space, non-joiner, joiner; LRM, RLM
           || u == 0x2060 || u == 0xFEFF     // word joiner; byte-order mark (zero-width no-break space)
           || u == 0x061C                    // Arabic letter mark
           || (u >= 0x202A && u <= 0x202E)   // direction embeddings and overrides
           || (u >= 0x2066 && u <= 0x2069);  // direction isolates
}

// A character KZ-1048 lacks whose plain form it holds, changing no letter; the character
// itself otherwise.
QChar StandIn(QChar c) {
    switch (c.unicode()) {
        case 0x2010:  // hyphen
        case 0x2011:  // non-breaking hyphen
            return QLatin1Char('-');
        case 0x2012:               // figure dash
        case 0x2212:               // minus sign
            return QChar(0x2013);  // en dash, byte 96
        default:
            return c;
    }
}

bool NeedsStandIn(QChar c) { return IsInvisibleFormatting(c) || StandIn(c) != c; }

// Builds text[from, to) anew, `step` appending what stands for text[i] (it may take more
// characters, moving i on); the cursor keeps its place among what was built.
template <typename Step>
void Rebuild(QString& text, int& cursor, qsizetype from, qsizetype to, Step step) {
    QString built;
    built.reserve(to - from);
    qsizetype builtCursor = -1;
    for (qsizetype i = from; i < to; ++i) {
        if (builtCursor < 0 && i >= cursor)
            builtCursor = built.size();
        step(text, i, built);
    }
    cursor = static_cast<int>(builtCursor < 0 ? built.size() : builtCursor);
    text = std::move(built);
}

}  // namespace

void FoldLineBreaks(QString& text, int& cursor) {
    cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
    int end = cursor;
    while (end > 0 && IsLineEnd(text[end - 1]))
        --end;
    text.remove(end, cursor - end);
    cursor = end;
    if (std::none_of(text.cbegin(), text.cend(), IsBreak))
        return;
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBreak(text[first]))
        ++first;
    while (last > first && IsBreak(text[last - 1]))
        --last;
    Rebuild(text, cursor, first, last, [](const QString& from, qsizetype& i, QString& built) {
        if (!IsBreak(from[i])) {
            built.append(from[i]);
            return;
        }
        built.append(QLatin1Char(' '));
        if (from[i] == QLatin1Char('\r') && i + 1 < from.size() && from[i + 1] == QLatin1Char('\n'))
            ++i;  // CR LF is one break
    });
}

void MendArrivingText(QString& text, int& cursor) {
    FoldLineBreaks(text, cursor);
    if (std::any_of(text.cbegin(), text.cend(), NeedsStandIn))
        Rebuild(text, cursor, 0, text.size(), [](const QString& from, qsizetype& i, QString& built) {
            if (!IsInvisibleFormatting(from[i]))
                built.append(StandIn(from[i]));
        });
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed == text)
        return;
    // After as many characters as the text before the cursor has once composed.
    cursor =
        static_cast<int>(std::min(text.left(cursor).normalized(QString::NormalizationForm_C).size(), composed.size()));
    text = composed;
}

QValidator::State Kz1048Validator::validate(QString& input, int& pos) const {
    MendArrivingText(input, pos);
    mRefused.clear();
    if (IsKz1048Representable(input))
        return Acceptable;
    for (qsizetype i = 0; i < input.size();) {
        const qsizetype length =
            input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = input.mid(i, length);
        if (!IsKz1048Representable(character)) {
            mRefused = character;
            break;
        }
        i += length;
    }
    return Invalid;
}

}  // namespace common
