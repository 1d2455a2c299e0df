/*
 * Formats whole numbers as counted text.
 */
#include "base/counted_string.h"

#include <string>

namespace mivo {

// A 64-bit value needs at most 20 characters, so nothing is cut.
CountedString DecimalText(long long value) { return CountedString(std::to_string(value)); }

}  // namespace mivo
