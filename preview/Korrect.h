#pragma once

#include "common/FieldTable.h"

#include <QString>

#include <array>
#include <optional>

namespace preview {

// The store of the fields' positions: 79 text slots, numbered 1 to 79. A position
// slot holds a coordinate in twips as decimal text; slot 75 is the layout file's
// staging text and slots 71, 72 a spare pair. The store keeps text exactly as
// written and lives from its first touch to the end of the program.
class Korrect {
public:
    static constexpr int kSlots = common::kSlotCount;

    Korrect();

    QString text(int n) const;              // n = 1..79
    void setText(int n, const QString& t);  // stored unchanged

private:
    std::array<QString, kSlots> mSlots;
};

Korrect& korrect();

// Where a stored coordinate places its field, within 0..maxTwips (a slider's range), so
// that the preview and the paper show the same page. A number outside the range places
// at its nearest end; text that is no number, the empty text included, places nothing
// and the field keeps its design place. The slot's text stays as it is.
struct SlotPlacement {
    std::optional<double> twips;  // nullopt: not a number
    bool outOfRange = false;
};
SlotPlacement PlacementOf(const QString& slotText, int maxTwips);

}  // namespace preview
