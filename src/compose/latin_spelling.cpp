#include "compose/latin_spelling.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <memory>

#include "base/cp437.h"

namespace mivo::compose {
namespace {

bool InCodePage(UChar32 c) { return c < 0x80 || UnicodeToCp437(static_cast<char32_t>(c)) >= 0x80; }

// What a run of another script is made of: its letters, the marks on them,
// and the signs between them that the code page lacks (CJK's punctuation,
// the kana's length mark); a blank or an ASCII sign ends it.
enum class Part { kNone, kLetter, kBetween };

Part PartOf(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  if (U_FAILURE(status)) return Part::kNone;
  switch (script) {
    case USCRIPT_LATIN: return Part::kNone;
    case USCRIPT_INHERITED: return Part::kBetween;
    case USCRIPT_COMMON:
    case USCRIPT_UNKNOWN: return InCodePage(c) ? Part::kNone : Part::kBetween;
    default: return Part::kLetter;
  }
}

const icu::Transliterator* ToLatin() {
  static const std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return transliterator.get();
}

void AppendUtf8(std::string& out, const icu::UnicodeString& text) { text.toUTF8String(out); }

}  // namespace

std::string LatinSpelling(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  std::string normalised;
  if (U_SUCCESS(status) &&
      !nfc->isNormalizedUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                             status) &&
      U_SUCCESS(status)) {
    icu::StringByteSink<std::string> sink(&normalised);
    nfc->normalizeUTF8(0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), sink,
                       nullptr, status);
    if (U_SUCCESS(status)) utf8 = normalised;
  }

  // The runs: each from its first character of another script (or a sign
  // between) to its last; spelt anew when a letter in it has no byte in
  // the code page.
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0x80 || PartOf(c) == Part::kNone) continue;
    bool needed = PartOf(c) == Part::kLetter && !InCodePage(c);
    int32_t end = at;
    while (end < length) {
      int32_t next = end;
      UChar32 d;
      U8_NEXT(bytes, next, length, d);
      if (d < 0x80) break;
      const Part part = PartOf(d);
      if (part == Part::kNone) break;
      needed = needed || (part == Part::kLetter && !InCodePage(d));
      end = next;
    }
    at = end;
    const icu::Transliterator* to_latin = needed ? ToLatin() : nullptr;
    if (to_latin == nullptr) continue;
    icu::UnicodeString run =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data() + start, end - start));
    to_latin->transliterate(run);
    out.append(utf8.substr(copied, static_cast<std::size_t>(start) - copied));
    AppendUtf8(out, run);
    copied = static_cast<std::size_t>(end);
    changed = true;
  }
  if (!changed) return std::string(utf8);
  out.append(utf8.substr(copied));
  return out;
}

}  // namespace mivo::compose
