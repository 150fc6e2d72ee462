#include "common/Kz1048Validator.h"

#include "common/StoredText.h"

#include <QString>

#include <algorithm>

namespace common {

namespace {

bool IsLineEnd(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

}  // namespace

void FoldLineBreaks(QString& text, int& cursor) {
    cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
    int end = cursor;
    while (end > 0 && IsLineEnd(text[end - 1]))
        --end;
    text.remove(end, cursor - end);
    cursor = end;
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return;
    QString folded;
    folded.reserve(text.size());
    int foldedCursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLineEnd(text[i])) {
            folded.append(text[i]);
            continue;
        }
        folded.append(QLatin1Char(' '));
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i;  // CR LF is one break
            if (i < cursor)
                --foldedCursor;
        }
    }
    text = folded;
    cursor = foldedCursor;
}

QValidator::State Kz1048Validator::validate(QString& input, int& pos) const {
    FoldLineBreaks(input, pos);
    return common::IsKz1048Representable(input) ? Acceptable : Invalid;
}

}  // namespace common
