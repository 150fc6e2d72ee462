#pragma once

#include <QString>

class QComboBox;

namespace common {

// The order of a sorted drop-down: letter case ignored, equal texts side by side
// (the exact comparison breaks ties), so duplicates can be found as neighbours.
bool SortedBefore(const QString& a, const QString& b);
// Adds an item at its sorted place; raises no Click (`activated`).
int AddSortedItem(QComboBox& box, const QString& text);

}  // namespace common
