// Any bytes as a source through the composer's own entry point (a picture,
// told by its first bytes, through the decoders and the block art; else a
// feed or Markdown: GitHub's tables, task lists and front matter among them),
// and as a text file, a feed (every text construct: HTML, xhtml, escaped,
// base64) and, read as UTF-16, Markdown again, laid out and made pages: no
// line wider than 79 columns, no page taller than its rows, and nothing but
// CR LF, ESC's colour and cursor sequences and printable bytes in a page
// file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compose/composer.h"
#include "compose/cp437_text.h"
#include "compose/feed.h"
#include "compose/layout.h"
#include "compose/markdown.h"
#include "compose/sources.h"
#include "support/fuzz_check.h"

namespace {

void CheckPages(const std::vector<mivo::compose::Page>& pages) {
  using namespace mivo::compose;
  const Style style;
  for (const Page& page : pages) {
    for (const Line& line : page.lines) {
      CHECK(line.chars.size() <= static_cast<std::size_t>(kPageColumns));
      CHECK(line.chars.size() == line.attrs.size());
      for (char attr : line.attrs) CHECK(static_cast<unsigned char>(attr) < 0x80);
    }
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

void CheckPages(const mivo::compose::Document& document) {
  using namespace mivo::compose;
  const Style style;
  CheckPages(Paginate(LayOut(document, style), PageRows(style)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool utf8 = mivo::compose::UseUtf8CharacterType();
  (void)utf8;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    // No picture a document names is read: the fuzzer's bytes are the source.
    const mivo::compose::ComposeOptions options;
    const mivo::compose::Style style;
    mivo::compose::PictureReader pictures(0, 1);
    mivo::compose::Composition composition;
    if (mivo::compose::ComposeBytes("fuzz.md", bytes, options, style,
                                    mivo::compose::PictureOrigin{}, pictures, composition,
                                    nullptr))
      CheckPages(composition.pages);
  }
  for (int kind = 1; kind < 4; ++kind) {
    mivo::compose::Document document;
    bool read = false;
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
