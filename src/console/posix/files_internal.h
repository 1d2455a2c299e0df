// Between the file layer and the program end: half-written replacement files
// are removed on every way out, so an old file is never lost to a crash.
#pragma once

namespace mivo {

// Removes every file CreateTextReplacing is still writing.
void DiscardPendingReplacements();

}  // namespace mivo
