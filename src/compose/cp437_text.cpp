#include "compose/cp437_text.h"

#include <algorithm>
#include <unordered_map>

#include "base/cp437.h"
#include "compose/latin_spelling.h"
#include "emulator/syntax.h"

namespace mivo::compose {
namespace {

constexpr char32_t kBad = 0xFFFFFFFF;

// One character from the front of text; kBad (one byte used) where the
// bytes are not UTF-8: overlong forms, surrogates and values past U+10FFFF
// included.
char32_t NextChar(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t u = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, u = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, u = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, u = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return kBad;
  }
  if (at + length > text.size()) {
    ++at;
    return kBad;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned b = byte(at + i);
    if ((b & 0xC0) != 0x80) {
      ++at;
      return kBad;
    }
    u = (u << 6) | (b & 0x3F);
  }
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
    ++at;
    return kBad;
  }
  at += length;
  return u;
}

// Characters that a page leaves out: they draw nothing on a caller's screen.
bool Invisible(char32_t u) {
  return (u >= 0x0300 && u <= 0x036F)     // combining accents: the letter stays
         || u == 0x00AD                   // soft hyphen
         || (u >= 0x200B && u <= 0x200F)  // zero widths and direction marks
         || u == 0x2060 || u == 0xFEFF;
}

// Where the library's spelling is not what a caller reads best.
const char* OwnSpelling(char32_t u) {
  switch (u) {
    case 0x2014: return "-";  // em dash: one dash, as the en dash
    case 0x2015: return "-";
    case 0x2022: return "\xF9";  // bullet: CP437's small bullet, not a letter o
    case 0x2023: return "\xF9";
    case 0x2212: return "-";  // minus sign
    default: return nullptr;
  }
}

void AppendPrintable(std::string& out, std::string_view spelt) {
  for (char c : spelt) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) out.push_back(c);
  }
}

const std::string& Spelling(char32_t u) {
  static thread_local std::unordered_map<char32_t, std::string> known;
  auto found = known.find(u);
  if (found != known.end()) return found->second;
  std::string spelt;
  if (const char* own = OwnSpelling(u)) {
    spelt = own;
  } else {
    AppendPrintable(spelt, TransliterateToCp437(u));
    if (spelt.empty()) spelt = "?";
  }
  return known.emplace(u, std::move(spelt)).first->second;
}

// The text without the control sequences in it, read as the door reads
// them (ESC and all that belongs to it, AVATAR's commands, ^Y repeats, music
// strings): none of them may steer a caller's terminal, and their printable
// bytes are no text either.
struct TextOnly : syntax::IgnoreEvents {
  std::string out;
  void Text(const std::uint8_t* p, std::size_t n, std::size_t) {
    out.append(reinterpret_cast<const char*>(p), n);
  }
  void Control(std::uint8_t c) { out.push_back(static_cast<char>(c)); }
  void Shown(const std::uint8_t* p, std::size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
  }
};

bool OpensSequence(char c) { return c == '\x1B' || c == '\x16' || c == '\x19'; }

std::string WithoutControlSequences(std::string_view text) {
  TextOnly text_only;
  Syntax syntax;
  syntax.Feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), text_only);
  return std::move(text_only.out);
}

}  // namespace

bool ValidUtf8(std::string_view text, std::size_t* bad_offset) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (NextChar(text, at) == kBad) {
      if (bad_offset) *bad_offset = start;
      return false;
    }
  }
  return true;
}

void MarkBadUtf8(std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (NextChar(text, at) == kBad) text[start] = '?';
  }
}

bool CheckUtf8(std::string_view text, std::string* error) {
  std::size_t bad = 0;
  if (ValidUtf8(text, &bad)) return true;
  if (error) *error = "not UTF-8 at byte " + std::to_string(bad);
  return false;
}

std::string ToCp437(std::string_view text) {
  std::string plain;
  if (std::find_if(text.begin(), text.end(), OpensSequence) != text.end()) {
    plain = WithoutControlSequences(text);
    text = plain;
  }
  std::string latin;
  if (std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }) !=
          text.end() &&
      ValidUtf8(text, nullptr)) {
    latin = LatinSpelling(text);
    text = latin;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t u = NextChar(text, at);
    if (u == kBad) {
      out.push_back('?');
    } else if (u < 0x80) {
      if (u == '\t') {
        out.push_back(' ');
      } else if (u == '\n' || (u >= 0x20 && u != 0x7F)) {
        out.push_back(static_cast<char>(u));
      }
    } else if (u < 0xA0 || Invisible(u)) {
      // C1 controls and marks without a glyph
    } else if (const int code = UnicodeToCp437(u); code >= 0x80) {
      out.push_back(static_cast<char>(code));
    } else {
      out += Spelling(u);
    }
  }
  return out;
}

}  // namespace mivo::compose
