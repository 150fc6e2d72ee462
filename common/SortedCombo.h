#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

namespace common {

// The order of a sorted drop-down: alphabetical in the Kazakh alphabet (which holds the
// Russian one), letter case ignored, equal texts side by side (the exact comparison
// breaks ties), so duplicates can be found as neighbours.
bool SortedBefore(const QString& a, const QString& b);
// Adds an item at its sorted place; raises no Click (`activated`).
int AddSortedItem(QComboBox& box, const QString& text);

// The backward pass over sorted items: from the end towards the start, item i is removed
// where it equals item i + 1 exactly, so of each run of equal neighbours the last stays.
void RemoveAdjacentDuplicates(QStringList& items);
// The same over a drop-down's items; its edit text stays and no signal is raised.
void RemoveAdjacentDuplicates(QComboBox& box);

// An editable drop-down whose Click (`activated`) comes only from a pick from its list:
// typing adds no item and completes nothing, and Return or leaving the box is no pick,
// nor is the mouse wheel over the closed box.
void MakeEditableForPicksOnly(QComboBox& box);

// The mouse wheel over the closed box changes nothing: a user scrolling past it must not
// pick another item. The open list scrolls as usual.
void IgnoreWheelWhileClosed(QComboBox& box);

}  // namespace common
