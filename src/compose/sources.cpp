/*
 * Tells what kind a source is and turns raw bytes into text for a document. The kind is settled by
 * tests in a fixed order: picture signature, URL, XML opening, file extension, and plain text for
 * what remains. UTF-16 bytes are converted for that look, and only their start. Files are read in
 * pieces against a limit, and plain text is checked as UTF-8 before it goes line by line to the
 * builder.
 */
#include "compose/sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/ascii.h"
#include "compose/cp437_text.h"
#include "compose/picture.h"

namespace mivo::compose {
namespace {

bool EndsWithIgnoringCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && SameIgnoringCase(s.substr(s.size() - end.size()), end);
}

}  // namespace

bool IsUrl(std::string_view name) {
  return name.starts_with("http://") || name.starts_with("https://");
}

namespace {

// Where the root element starts, past what XML lets come before it: a
// byte-order mark, blanks, comments, processing instructions (the XML
// declaration among them) and a document type declaration; npos when
// something else comes first.
std::size_t RootStart(std::string_view text) {
  // Offsets count from the start of text, byte-order mark included, so a caller can cut text at
  // the result.
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (text.substr(at, 4) == "<!--") {
      const std::size_t end = text.find("-->", at + 4);
      if (end == text.npos) return text.npos;
      at = end + 3;
    } else if (text.substr(at, 2) == "<?") {
      const std::size_t end = text.find("?>", at + 2);
      if (end == text.npos) return text.npos;
      at = end + 2;
    } else if (text.substr(at, 9) == "<!DOCTYPE") {
      // Up to its '>', past quoted names and an internal subset in brackets.
      char quote = 0;
      // A '>' ends the declaration only outside quotes and brackets: in <!DOCTYPE rss [<!ENTITY a
      // "b>">]> it is the last one.
      int brackets = 0;
      for (at += 9; at < text.size(); ++at) {
        const char d = text[at];
        // Tested before the quotes, so that an apostrophe inside a comment does not open a quoted
        // name.
        if (quote == 0 && brackets > 0 && text.substr(at, 4) == "<!--") {
          const std::size_t end = text.find("-->", at + 4);
          if (end == text.npos) return text.npos;
          // This is the comment's own '>', which the loop's ++at then steps past.
          at = end + 2;
        } else if (quote != 0) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '[') {
          ++brackets;
        } else if (d == ']') {
          --brackets;
        } else if (d == '>' && brackets <= 0) {
          break;
        }
      }
      if (at == text.size()) return text.npos;
      ++at;
    } else {
      return c == '<' ? at : text.npos;
    }
  }
  return text.npos;
}

}  // namespace

bool StartsUtf16(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

bool Utf16ToUtf8(std::string_view bytes, std::string& utf8, std::string* error) {
  // Whatever does not start with FF FE is read as big-endian, so callers check StartsUtf16 first.
  // The two bytes of the mark are skipped unseen.
  const bool little = bytes.starts_with("\xFF\xFE");
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? static_cast<char32_t>(a | b << 8) : static_cast<char32_t>(a << 8 | b);
  };
  utf8.clear();
  std::size_t at = 2;
  for (; at + 1 < bytes.size(); at += 2) {
    char32_t u = unit(at);
    // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The extra step of 2 here and the loop's own pass all four bytes.
    if (u >= 0xD800 && u <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
        unit(at + 2) <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Leaves at on the lone surrogate, short of the end, so the check after the loop reports it.
      // An odd last byte is caught there as well, since the loop needs two bytes to go on.
      break;
    }
    if (u < 0x80) {
      utf8.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      // Six bits go into each trailing byte: 0xE9 becomes C3 A9.
      utf8.push_back(static_cast<char>(0xC0 | (u >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (u >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (u >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  if (at < bytes.size()) {
    if (error) *error = "not UTF-16 at byte " + std::to_string(at);
    return false;
  }
  return true;
}

SourceKind KindOf(std::string_view name, std::string_view bytes) {
  // Bytes come before the name, so a URL that delivered a picture is a picture and not a feed.
  if (PictureFormatOf(bytes) != PictureFormat::kNone) return SourceKind::kPicture;
  if (IsUrl(name)) return SourceKind::kFeed;
  // Declared outside the branch because bytes is made to view it for the rest of the function. A
  // failed conversion is no matter: what was converted up to that point stays in utf8, and the
  // even cut avoids splitting a unit.
  std::string utf8;
  if (StartsUtf16(bytes)) {
    // Enough of it to see its start by.
    Utf16ToUtf8(bytes.substr(0, std::min<std::size_t>(bytes.size(), 64 * 1024) & ~std::size_t{1}),
                utf8, nullptr);
    bytes = utf8;
  }
  std::string_view start = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  while (!start.empty() && (start.front() == ' ' || start.front() == '\t' ||
                            start.front() == '\r' || start.front() == '\n'))
    start.remove_prefix(1);
  // An XML declaration is enough by itself; the root element is then not looked at.
  if (start.starts_with("<?xml")) return SourceKind::kFeed;
  if (const std::size_t root = RootStart(bytes); root != std::string_view::npos) {
    const std::string_view element = bytes.substr(root);
    // The character after the name must end it, so "<feedback>" is not taken for "<feed".
    for (std::string_view feed : {"<rss", "<feed", "<rdf:RDF", "<RDF"})
      if (element.starts_with(feed) && element.size() > feed.size() &&
          (element[feed.size()] == '>' || element[feed.size()] == ' ' ||
           element[feed.size()] == '\t' || element[feed.size()] == '\r' ||
           element[feed.size()] == '\n' || element[feed.size()] == '/'))
        return SourceKind::kFeed;
  }
  if (EndsWithIgnoringCase(name, ".md") || EndsWithIgnoringCase(name, ".markdown"))
    return SourceKind::kMarkdown;
  return SourceKind::kText;
}

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes,
                   std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::error_code ec;
  // The error_code form does not throw; when the lookup itself fails, the open below decides.
  if (std::filesystem::is_directory(path, ec)) return fail("is a directory");
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return fail("cannot be read");
  bytes.clear();
  char piece[64 * 1024];
  // The last read usually comes up short and fails, yet gcount() still tells of bytes to keep.
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    bytes.append(piece, static_cast<std::size_t>(file.gcount()));
    // Tested after the append, so bytes may overshoot limit by up to one piece before the refusal,
    // and it keeps that content.
    if (bytes.size() > limit)
      return fail("bigger than the limit of " + std::to_string(limit / (1024 * 1024)) + " MiB");
  }
  if (file.bad()) return fail("cannot be read");
  return true;
}

bool ReadPlainText(std::string_view utf8, Document& out, std::string* error) {
  // Comes before the builder is made, so refused text adds nothing to out.
  if (!CheckUtf8(utf8, error)) return false;
  DocumentBuilder builder(out);
  AddPlainText(utf8, builder);
  return true;
}

void AddPlainText(std::string_view utf8, DocumentBuilder& builder) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    utf8 = end == utf8.npos ? std::string_view() : utf8.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t\f\v") == line.npos) {
      builder.EndBlock();
      continue;
    }
    // Lines of one paragraph are joined by a blank: "a\nb\n\nc" gives the blocks "a b" and "c".
    if (builder.InBlock()) builder.AddText(" ");
    builder.AddText(line);
  }
  builder.EndBlock();
}

}  // namespace mivo::compose
