#include "common/Kz1048Validator.h"

#include "common/StoredText.h"

namespace common {

QValidator::State Kz1048Validator::validate(QString& input, int& /*pos*/) const {
    if (input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r')))
        return Invalid;
    return common::IsKz1048Representable(input) ? Acceptable : Invalid;
}

}  // namespace common
