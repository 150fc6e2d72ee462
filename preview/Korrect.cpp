/*
 * Holds the field slots in one store for the whole program, created on the first call to korrect()
 * and filled by the constructor with each slot's design text. Slots the switch does not name get
 * "Text1". PlacementOf turns a slot's text into a place: it parses with ParseTwips, clamps to
 * 0..maxTwips and reports whether the clamp moved the number.
 */
#include "preview/Korrect.h"

#include "common/Twips.h"

#include <QtGlobal>

#include <algorithm>

namespace preview {

namespace {
QString DesignText(int n) {
    switch (n) {
        case 35:
            return QStringLiteral("6360");
        case 36:
            return QStringLiteral("8280");
        case 71:
            return QStringLiteral("2640");
        case 72:
            return QStringLiteral("600");
        case 73:
            return QStringLiteral("1800\r\n");
        case 74:
            return QStringLiteral("2400");
        case 75:
            return QStringLiteral("Text75");
        case 76:
            return QStringLiteral("7440");
        case 77:
            return QStringLiteral("8520");
        case 78:
            return QStringLiteral("7680");
        case 79:
            return QStringLiteral("8520");
        default:
            return QStringLiteral("Text1");
    }
}
}  // namespace

// Slot n is kept at index n - 1, so slot 1 is element 0.
Korrect::Korrect() {
    for (int n = 1; n <= kSlots; ++n)
        mSlots[static_cast<std::size_t>(n - 1)] = DesignText(n);
}

// Q_ASSERT checks only in debug builds, so callers must keep n within 1..kSlots.
QString Korrect::text(int n) const {
    Q_ASSERT(n >= 1 && n <= kSlots);
    return mSlots[static_cast<std::size_t>(n - 1)];
}

void Korrect::setText(int n, const QString& t) {
    Q_ASSERT(n >= 1 && n <= kSlots);
    mSlots[static_cast<std::size_t>(n - 1)] = t;
}

SlotPlacement PlacementOf(const QString& slotText, int maxTwips) {
    const std::optional<double> stored = common::ParseTwips(slotText);
    if (!stored)
        return {};
    // std::clamp needs maxTwips >= 0. With maxTwips 8000, 9000 places at 8000 and -50 at 0, both
    // out of range.
    const double placed = std::clamp(*stored, 0.0, double(maxTwips));
    return {placed, placed != *stored};
}

Korrect& korrect() {
    static Korrect store;
    return store;
}

}  // namespace preview
