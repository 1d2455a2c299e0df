// Any bytes as a Markdown file (GitHub's tables, task lists and front
// matter among them), a text file, a feed (every text construct: HTML,
// xhtml, escaped, base64) and, read as UTF-16, Markdown again, laid out and
// made pages: no line wider than 79 columns, no page taller than its rows, and
// nothing but CR LF, ESC's colour and cursor sequences and printable bytes in
// a page file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compose/cp437_text.h"
#include "compose/feed.h"
#include "compose/layout.h"
#include "compose/markdown.h"
#include "compose/sources.h"
#include "support/fuzz_check.h"

namespace {

void CheckPages(const mivo::compose::Document& document) {
  using namespace mivo::compose;
  const Style style;
  const std::vector<Line> lines = LayOut(document, style);
  for (const Line& line : lines) {
    CHECK(line.chars.size() <= static_cast<std::size_t>(kPageColumns));
    CHECK(line.chars.size() == line.attrs.size());
  }
  for (const Page& page : Paginate(lines, PageRows(style))) {
    CHECK(!page.lines.empty() && page.lines.size() <= static_cast<std::size_t>(PageRows(style)));
    const std::string file = PageFile(page, style, HeaderColumn(99));
    CHECK(file.back() == '\x1A');
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
      const auto b = static_cast<unsigned char>(file[i]);
      if (b == 0x1B) {
        CHECK(file[i + 1] == '[');
        continue;
      }
      if (b == '\r') CHECK(file[i + 1] == '\n');
      if (b == '\n') CHECK(i > 0 && file[i - 1] == '\r');
      CHECK(b >= 0x20 || b == '\r' || b == '\n');
      CHECK(b != 0x7F);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool utf8 = mivo::compose::UseUtf8CharacterType();
  (void)utf8;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)mivo::compose::KindOf("fuzz.md", bytes);
  for (int kind = 0; kind < 4; ++kind) {
    mivo::compose::Document document;
    bool read = false;
    if (kind == 0) read = mivo::compose::ReadMarkdown(bytes, document, nullptr);
    if (kind == 1) read = mivo::compose::ReadPlainText(bytes, document, nullptr);
    if (kind == 2) read = mivo::compose::ReadFeed(bytes, 20, document, nullptr);
    if (kind == 3) {
      std::string utf8 = "\xFF\xFE";
      utf8.append(bytes);
      std::string decoded;
      read = mivo::compose::Utf16ToUtf8(utf8, decoded, nullptr) &&
             mivo::compose::ReadMarkdown(decoded, document, nullptr);
    }
    if (read) CheckPages(document);
  }
  return 0;
}
