// Transliteration by glibc's iconv, which spells a character in the target
// code page only under a UTF-8 character type.
#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "compose/cp437_text.h"

namespace mivo::compose {

bool UseUtf8CharacterType() {
  const auto utf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", ""})
    if (std::setlocale(LC_CTYPE, name) && utf8()) return true;
  return false;
}

std::string TransliterateToCp437(char32_t u) {
  char in[4];
  std::size_t in_left = 0;
  if (u < 0x800) {
    in[0] = static_cast<char>(0xC0 | (u >> 6));
    in[1] = static_cast<char>(0x80 | (u & 0x3F));
    in_left = 2;
  } else if (u < 0x10000) {
    in[0] = static_cast<char>(0xE0 | (u >> 12));
    in[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    in[2] = static_cast<char>(0x80 | (u & 0x3F));
    in_left = 3;
  } else {
    in[0] = static_cast<char>(0xF0 | (u >> 18));
    in[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    in[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    in[3] = static_cast<char>(0x80 | (u & 0x3F));
    in_left = 4;
  }
  // One converter for the program: opening one costs more than a page.
  static const iconv_t converter = iconv_open("IBM437//TRANSLIT", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "?";
  char out[32];
  char* in_at = in;
  char* out_at = out;
  std::size_t out_left = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1))
    return "?";
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

}  // namespace mivo::compose
