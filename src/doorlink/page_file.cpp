/*
 * Streams a page to the output channel in blocks of at most 8192 bytes until a read returns none.
 */
#include "doorlink/page_file.h"

#include <cstdint>

#include "dos/dos.h"

namespace mivo {

void ShowPageFile(OutputChannel& output, const CountedString& path) {
  TextFile file;
  if (OpenText(file, path) != 0) return;
  std::uint8_t block[8192];
  while (const std::size_t n = ReadTextBlock(file, block, sizeof block)) output.SendBoth(block, n);
  CloseText(file);
}

}  // namespace mivo
