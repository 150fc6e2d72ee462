#pragma once

// The layout file "Bazy/1.txt" (common::kLayoutFile): which line holds which value. Its
// load and its save both walk this one map, line by line.

#include "common/FieldTable.h"
#include "common/SettingsRecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>

namespace common {
struct StoredRead;
}

namespace settings {
class Nastroiki;
}

namespace app {

inline constexpr int kLayoutLines = 94;

// Who holds a line's value while the program runs.
enum class LayoutHolder {
    PositionStore,  // a slot of the position store
    Settings,       // a value of the settings record, 1 to 16 in its order
};

// A run of consecutive lines held by consecutive slots or values from `first` on.
struct LayoutRun {
    int firstLine, lastLine;
    LayoutHolder holder;
    int first;
};

// clang-format off
inline constexpr std::array<LayoutRun, 3> kLayoutMap{{
    { 1, 74, LayoutHolder::PositionStore,  1},
    {75, 90, LayoutHolder::Settings,       1},
    {91, 94, LayoutHolder::PositionStore, 76},
}};
// clang-format on

// The lines of the settings record.
inline constexpr LayoutRun kSettingsLines = kLayoutMap[1];
static_assert(kSettingsLines.holder == LayoutHolder::Settings);

// Where the value of a line stands: its holder and the slot or value number there.
struct LayoutPlace {
    LayoutHolder holder;
    int index;
};

// line = 1 to kLayoutLines.
constexpr LayoutPlace PlaceOfLayoutLine(int line) {
    for (const LayoutRun& run : kLayoutMap)
        if (line >= run.firstLine && line <= run.lastLine)
            return {run.holder, run.first + line - run.firstLine};
    return {LayoutHolder::PositionStore, 0};
}

// The line that holds a slot of the position store; nullopt for the one slot the file
// does not keep (the staging text of the file itself).
constexpr std::optional<int> LayoutLineOfSlot(int slot) {
    for (const LayoutRun& run : kLayoutMap)
        if (run.holder == LayoutHolder::PositionStore && slot >= run.first &&
            slot <= run.first + run.lastLine - run.firstLine)
            return run.firstLine + slot - run.first;
    return std::nullopt;
}

namespace detail {
constexpr bool LayoutRunsCoverTheFile() {
    int next = 1;
    for (const LayoutRun& run : kLayoutMap) {
        if (run.firstLine != next || run.lastLine < run.firstLine)
            return false;
        next = run.lastLine + 1;
    }
    return next == kLayoutLines + 1;
}

// Every slot but the staging text once, every settings value once, in range.
constexpr bool LayoutHoldsEachValueOnce() {
    std::array<int, common::kSlotCount + 1> slotUses{};
    std::array<int, common::kSettingsValues + 1> valueUses{};
    for (int line = 1; line <= kLayoutLines; ++line) {
        const LayoutPlace place = PlaceOfLayoutLine(line);
        const auto index = static_cast<std::size_t>(place.index);
        if (place.holder == LayoutHolder::Settings) {
            if (place.index < 1 || place.index > common::kSettingsValues)
                return false;
            ++valueUses[index];
        } else {
            if (place.index < 1 || place.index > common::kSlotCount)
                return false;
            ++slotUses[index];
        }
    }
    for (int slot = 1; slot <= common::kSlotCount; ++slot)
        if (slotUses[static_cast<std::size_t>(slot)] != (slot == common::kStagingSlot ? 0 : 1))
            return false;
    for (int n = 1; n <= common::kSettingsValues; ++n)
        if (valueUses[static_cast<std::size_t>(n)] != 1)
            return false;
    return true;
}
}  // namespace detail

static_assert(detail::LayoutRunsCoverTheFile(), "the runs cover lines 1 to 94 in order");
static_assert(detail::LayoutHoldsEachValueOnce(), "each slot but the staging text and each setting on one line");
static_assert(!LayoutLineOfSlot(common::kStagingSlot), "the staging text is not kept in the file");

// The lines read into the position store and the settings window, line by line. A line
// they do not give takes its field's design place, or, for lines 75 to 90, leaves what
// the settings window's load put there (its file's value, else its design text). The
// first touch of the settings window creates it with its load.
void PutLayoutLines(const QStringList& lines);
// The 94 values in line order as the program holds them now; a settings window the user
// closed is created again from its files for them.
QStringList GatherLayoutLines();

// What start-up tells the user once the main window is there: where the layout came from
// when that is not the layout file itself, its lines that were missing and what stands in
// their place, the settings window's files that could not be read, and stored positions
// that cannot be used as they stand; empty when there is nothing.
QString StartUpNotice(const common::StoredRead& layout, settings::Nastroiki& window);

// One message naming the layout file and each position line that is not a number or lies
// outside its slider's range, with where that field stands; empty when all are usable.
QString BadPositionsNotice(const QString& path);

}  // namespace app
