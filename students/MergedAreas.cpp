/*
 * Keeps a sheet's merged areas from overlapping and tracks which columns of a row are covered by
 * areas merged down from above. ClippedMergedAreas sweeps the areas by top row, holding those
 * still open in a map keyed by first column and a heap keyed by end row. ColumnCover is a segment
 * tree with lazy range adds whose arrays are allocated on the first add.
 */
#include "students/MergedAreas.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <queue>

namespace students {

std::vector<MergedArea> ClippedMergedAreas(const std::vector<MergedArea>& areas, int lastRow, int lastColumn) {
    std::vector<MergedArea> clipped;
    for (MergedArea a : areas) {
        // An area starting past the last row or column is dropped; otherwise it is cut, e.g. row 5
        // with rowCount 4 and lastRow 6 gives rowCount 2.
        if (a.row > lastRow || a.column > lastColumn)
            continue;
        a.rowCount = std::min(a.rowCount, lastRow - a.row + 1);
        a.columnCount = std::min(a.columnCount, lastColumn - a.column + 1);
        // An area clipped to one cell merges nothing.
        if (a.rowCount > 1 || a.columnCount > 1)
            clipped.push_back(a);
    }
    // Stable, so areas sharing a top row keep file order and the earlier one wins a clash.
    std::stable_sort(clipped.begin(), clipped.end(),
                     [](const MergedArea& a, const MergedArea& b) { return a.row < b.row; });

    // The kept areas that reach the row being looked at, by first column: they
    // all cover that row, so their columns never overlap.
    std::map<int, MergedArea> active;
    // The reversed comparison puts the area whose end row comes first on top of the heap.
    auto endsFirst = [](const MergedArea& a, const MergedArea& b) { return a.row + a.rowCount > b.row + b.rowCount; };
    std::priority_queue<MergedArea, std::vector<MergedArea>, decltype(endsFirst)> byEnd(endsFirst);
    std::vector<MergedArea> kept;
    for (const MergedArea& a : clipped) {
        // An area ending at or above a.row no longer reaches it; `active` is keyed by first
        // column, so that key erases it.
        while (!byEnd.empty() && byEnd.top().row + byEnd.top().rowCount <= a.row) {
            active.erase(byEnd.top().column);
            byEnd.pop();
        }
        // A clash is either the next open area starting inside a's columns, or the one before
        // reaching a.column.
        auto next = active.lower_bound(a.column);
        if (next != active.end() && next->first < a.column + a.columnCount)
            continue;
        if (next != active.begin()) {
            const MergedArea& before = std::prev(next)->second;
            if (before.column + before.columnCount > a.column)
                continue;
        }
        active.emplace(a.column, a);
        byEnd.push(a);
        kept.push_back(a);
    }
    return kept;
}

void ColumnCover::add(int first, int last, int delta) {
    if (mMin.empty()) {
        mMin.assign(2 * kLeaves, 0);
        mAdd.assign(2 * kLeaves, 0);
    }
    // The net count lets firstFree answer at once when nothing covers any column.
    mAreas += delta;
    add(1, 1, kLeaves, first, last, delta);
}

int ColumnCover::firstFree(int column) const {
    if (mAreas == 0 || column > kMaxColumns)
        return column;
    const int free = firstFree(1, 1, kLeaves, column, 0);
    // The tree search gives 0 for none, since real columns start at 1.
    return free > 0 ? free : kMaxColumns + 1;
}

void ColumnCover::clear() {
    mMin.clear();
    mAdd.clear();
    mAreas = 0;
}

void ColumnCover::add(int node, int low, int high, int first, int last, int delta) {
    if (last < low || high < first)
        return;
    if (first <= low && high <= last) {
        mAdd[node] += delta;
        mMin[node] += delta;
        return;
    }
    const int middle = (low + high) / 2;
    add(2 * node, low, middle, first, last, delta);
    add(2 * node + 1, middle + 1, high, first, last, delta);
    // A node's least cover is its own added delta plus the smaller of its children's.
    mMin[node] = mAdd[node] + std::min(mMin[2 * node], mMin[2 * node + 1]);
}

int ColumnCover::firstFree(int node, int low, int high, int column, int above) const {
    // `above` sums the ancestors' adds; if a node's least cover is still above zero, no column
    // under it is free. E.g. with columns 1..3 covered, firstFree(2) gives 4.
    if (high < column || above + mMin[node] > 0)
        return 0;
    if (low == high)
        return low;
    const int middle = (low + high) / 2;
    above += mAdd[node];
    // The left half goes first, so the lowest free column is found.
    if (const int left = firstFree(2 * node, low, middle, column, above))
        return left;
    return firstFree(2 * node + 1, middle + 1, high, column, above);
}

}  // namespace students
