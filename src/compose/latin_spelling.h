// Text of other scripts made readable in code page 437: normalised to NFC
// (a letter and its combining accent become the one letter the code page
// may have), and each run of letters of a script other than Latin that the
// code page cannot show spelt in Latin by ICU (Any-Latin; Latin-ASCII), a
// whole run at a time: Cyrillic "\u041F\u0440\u0438\u0432\u0435\u0442" becomes "Privet", Greek
// "\u03A3\u03BF\u03C6\u03AF\u03B1" "Sophia".
#pragma once

#include <string>
#include <string_view>

namespace mivo::compose {

// utf8 (valid UTF-8) so spelt; what needs neither comes back as it was. ICU's
// transliterator is opened at the first run that needs it, once a program.
std::string LatinSpelling(std::string_view utf8);

}  // namespace mivo::compose
