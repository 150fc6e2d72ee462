#pragma once

#include <QString>

#include <array>

namespace preview {

// The store of the fields' positions: 79 text slots, numbered 1 to 79. A position
// slot holds a coordinate in twips as decimal text; slot 75 is the layout file's
// staging text and slots 71, 72 a spare pair. The store keeps text exactly as
// written and lives from its first touch to the end of the program.
class Korrect {
public:
    static constexpr int kSlots = 79;

    Korrect();

    QString text(int n) const;                 // n = 1..79
    void setText(int n, const QString& t);     // stored unchanged

private:
    std::array<QString, kSlots> mSlots;
};

Korrect& korrect();

}  // namespace preview
