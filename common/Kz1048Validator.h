#pragma once

// Stored text is single-byte KZ-1048: a character the code page cannot hold would be
// lost at the next save, so a box refuses it, typed or pasted, and keeps its text.
// The boxes hold one line each, so a pasted line break is refused too.

#include <QValidator>

namespace common {

class Kz1048Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace common
