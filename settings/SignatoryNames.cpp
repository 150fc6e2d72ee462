#include "settings/SignatoryNames.h"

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

void RemoveDuplicateNames(QStringList& list) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        const int m = static_cast<int>(list.size());
        for (int pass = 0; pass < m; ++pass) {
            if (i >= list.size() || list[i].isEmpty())
                break;   // no name to look for: empty entries are never removed
            const int found = FindNameExact(list, list[i]);
            if (found == -1 || found == i)
                break;   // the list is unchanged, so the remaining passes would find the same
            list.removeAt(found);
        }
    }
}

QStringList WithSignatoryName(QStringList list, const QString& name) {
    if (name.isEmpty())
        return list;
    list.append(name);
    RemoveDuplicateNames(list);
    return list;
}

}  // namespace settings
