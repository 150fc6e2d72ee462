/*
 * Looks up a certificate field's spec by its number k, 1 to 38.
 */
#include "common/FieldTable.h"

#include <QtGlobal>

namespace common {

const FieldSpec& Field(int k) {
    Q_ASSERT(k >= 1 && k <= kFieldCount);
    // Field k sits at index k - 1, since fields are numbered in order.
    return kFields[static_cast<std::size_t>(k - 1)];
}

}  // namespace common
