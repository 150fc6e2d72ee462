#pragma once

// The remembered names of one signatory box, as a plain list in the order of its file.
// Entry 0 has a part of its own: the search for a name starts after it, so the first
// stored name keeps its place and its form, and any other name keeps its last occurrence.

#include <QString>
#include <QStringList>

namespace settings {

// Two names are the same when they differ only in letter case (Latin, Russian and
// Kazakh letters alike).
bool SameName(const QString& a, const QString& b);

// The number of the first entry equal to `name` as a whole text, searching entries 1 to
// n - 1 and then entry 0; -1 when none is equal or the list is empty.
int FindNameExact(const QStringList& list, const QString& name);

// Keeps each name once: entry 0's name at entry 0, every other name at its last
// occurrence, the rest in their order. Empty entries, which only a file edited by hand
// can hold, are not names: they stay where they are.
void RemoveDuplicateNames(QStringList& list);

// The list after the name standing in the box joined it; an empty name changes nothing.
QStringList WithSignatoryName(QStringList list, const QString& name);

}  // namespace settings
