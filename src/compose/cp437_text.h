// UTF-8 text as the door's callers see it, code page 437: a character the code
// page has becomes its byte; another is spelt with the nearest the code page
// has (transliterated), never left as a silent "?" where a plain letter would do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivo::compose {

// The CP437 spelling of one character that the code page lacks, by the
// platform's transliteration (posix/transliterate.cpp); "?" when it has none.
std::string TransliterateToCp437(char32_t u);

// Makes the transliteration work whatever locale the program was started in
// (cron starts it in "C"); false when no UTF-8 character type can be had.
bool UseUtf8CharacterType();

// Decodes UTF-8; false and *bad_offset at the first byte that is not UTF-8.
bool ValidUtf8(std::string_view text, std::size_t* bad_offset);
// Each byte that is not UTF-8 made a '?' (bytes from anywhere, such as a
// feed's base64).
void MarkBadUtf8(std::string& text);
// The readers' check: false and *error ("not UTF-8 at byte N").
bool CheckUtf8(std::string_view text, std::string* error);

// text (UTF-8, valid or with each bad byte as one unknown character) in
// CP437. Control characters never reach a page: a tab becomes a blank, the
// rest are left out, and the PC glyphs of the control codes (the smiley, the bullet, ...) are
// spelt as printable characters, since their bytes would steer the terminal.
std::string ToCp437(std::string_view text);

}  // namespace mivo::compose
