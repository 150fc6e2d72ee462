#pragma once

// Stored text is single-byte KZ-1048: a character the code page cannot hold would be
// lost at the next save, so a box refuses it, typed or pasted, and keeps its text.
// The boxes hold one line each: a line break that a paste or a drop brings is mended
// (FoldLineBreaks) rather than refused, since a cell copied from a table or a line of a
// document comes with a line end.

#include <QValidator>

namespace common {

// Line breaks in a box's text after an insertion that ends at `cursor`: those that end
// the inserted text, just before the cursor, are dropped, and every other one (CR LF,
// LF or CR) becomes one blank. The cursor stays after the inserted text.
void FoldLineBreaks(QString& text, int& cursor);

class Kz1048Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace common
