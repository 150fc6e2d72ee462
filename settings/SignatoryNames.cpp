#include "settings/SignatoryNames.h"

#include <QSet>

#include <algorithm>

namespace settings {

bool SameName(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

int FindNameExact(const QStringList& list, const QString& name) {
    const int n = static_cast<int>(list.size());
    for (int i = 1; i < n; ++i)
        if (SameName(list[i], name))
            return i;
    if (n > 0 && SameName(list[0], name))
        return 0;
    return -1;
}

namespace {

// The form under which SameName compares: each character's simple case folding, as the
// case-blind comparison folds it, so equal keys mean SameName and nothing else.
QString NameKey(const QString& name) {
    QString key;
    key.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < n && name[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[i + 1]));
            key.append(QChar::highSurrogate(folded));
            key.append(QChar::lowSurrogate(folded));
            ++i;
        } else {
            key.append(QChar(static_cast<char16_t>(QChar::toCaseFolded(c.unicode()))));
        }
    }
    return key;
}

}  // namespace

void RemoveDuplicateNames(QStringList& list) {
    if (list.isEmpty())
        return;
    // From the end towards entry 1, so the first occurrence met is a name's last one.
    QSet<QString> seen;
    seen.reserve(list.size());
    if (!list[0].isEmpty())
        seen.insert(NameKey(list[0]));
    QStringList kept;
    kept.reserve(list.size());
    for (qsizetype i = list.size() - 1; i >= 1; --i) {
        const QString& name = list[i];
        if (name.isEmpty()) {
            kept.append(name);
            continue;
        }
        QString key = NameKey(name);
        if (seen.contains(key))
            continue;
        seen.insert(std::move(key));
        kept.append(name);
    }
    kept.append(list[0]);
    std::reverse(kept.begin(), kept.end());
    list = std::move(kept);
}

QStringList WithSignatoryName(QStringList list, const QString& name) {
    if (name.isEmpty())
        return list;
    list.append(name);
    RemoveDuplicateNames(list);
    return list;
}

}  // namespace settings
