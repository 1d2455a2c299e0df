// Page file display: a news page or closing screen, byte for byte up to the
// first 1Ah, through the output channel.
#pragma once

#include "base/counted_string.h"
#include "doorlink/output_channel.h"

namespace mivo {

// A file that cannot be opened shows nothing.
void ShowPageFile(OutputChannel& output, const CountedString& path);

}  // namespace mivo
