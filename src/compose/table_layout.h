// A table laid out within a width: boxed in code page 437's lines, each cell
// wrapped inside its column and set by the column's alignment; a table too
// wide even so (its longest words do not fit side by side) as records, one
// a block and one field a line ("Key: value").
#pragma once

#include <functional>
#include <vector>

#include "compose/document.h"
#include "compose/layout.h"
#include "compose/style.h"

namespace mivo::compose {

// The attribute of each ink where the table stands (in a quote, say).
using InkAttribute = std::function<Attribute(Ink)>;

// table's lines (CP437, no margin), none wider than width.
std::vector<Line> TableLines(const Block& table, int width, const InkAttribute& ink_of);

}  // namespace mivo::compose
