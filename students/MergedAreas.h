#pragma once

// The rules of a worksheet's merged areas: which of them the grid is given, and where a
// cell without an index lands in a row that areas merged down from above reach into.

#include "students/Workbook.h"

#include <vector>

namespace students {

// Drops merged areas that overlap an area kept before them (the areas are taken
// by top row, then in file order) and clips the rest to the rows and columns
// that hold values, so that no area grows the grid: O(n log n) in the areas.
std::vector<MergedArea> ClippedMergedAreas(const std::vector<MergedArea>& areas, int lastRow, int lastColumn);

// How many areas merged down from the rows above cover each column of the row being
// read: a segment tree over the sheet's columns with a range add and a search for the
// first column that none covers, each O(log columns), so that a cell without an index
// finds its place at once however many areas stand to its left.
class ColumnCover {
public:
    // first..last are columns 1 to kMaxColumns; delta +1 when an area starts to cover
    // them, -1 when it ends.
    void add(int first, int last, int delta);
    // The first column at or after `column` that no area covers; kMaxColumns + 1 when
    // every one to the end of the row is covered.
    int firstFree(int column) const;
    void clear();

private:
    static constexpr int kLeaves = kMaxColumns;
    static_assert((kLeaves & (kLeaves - 1)) == 0, "the tree wants a power of two");

    void add(int node, int low, int high, int first, int last, int delta);
    int firstFree(int node, int low, int high, int column, int above) const;

    // mAdd: what was added to the whole of a node's columns; mMin: the least cover of
    // its columns, counting its own mAdd but none of its parents'.
    std::vector<int> mMin, mAdd;  // empty until an area is added
    int mAreas = 0;
};

}  // namespace students
