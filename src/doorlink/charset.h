// --charset: what the caller's terminal reads. Utf8Translator sends every
// byte the door draws as a glyph as the UTF-8 of its CP437 glyph, and every
// other byte (escape sequences, music strings, AVATAR commands, the console's
// BEL, BS, LF and CR) unchanged; its states follow the local emulator's, so
// the caller sees what the sysop's mirror shows. Utf8KeyReader makes one key
// of a UTF-8 character the caller types. CharsetLink puts both under the
// door as a Link; for auto it first asks the caller's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/link.h"

namespace mivo {

enum class Charset : std::uint8_t { kCp437, kUtf8, kAuto };

class Utf8Translator {
 public:
  // Room the wire bytes of n door bytes may take (a glyph is at most three
  // bytes, and each is stored four at a time).
  static constexpr std::size_t MaxWireBytes(std::size_t n) { return 3 * n + 1; }
  // The wire bytes of n door bytes into out, which has room for
  // MaxWireBytes(n); how many were written.
  std::size_t Translate(const std::uint8_t* bytes, std::size_t n, std::uint8_t* out);
  // The same, appended to out.
  void Translate(const std::uint8_t* bytes, std::size_t n, std::vector<std::uint8_t>& out);
  // No sequence, command or music string is open (as Emulator::InGround).
  bool InGround() const { return state_ == State::kGround; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,
    kCsi,
    kRepeatChar,
    kRepeatCount,
    kAvatarCommand,
    kAvatarArgs,
    kPatternLength,
    kMusicStart,
    kMusic,
  };
  // The state after ch; true when ch is drawn as a glyph.
  bool Step(std::uint8_t ch);
  // A digit or ';' of a CSI, noted in first and more; false for any other byte.
  static bool CsiParameter(std::uint8_t ch, std::uint8_t& first, bool& more) {
    if (ch >= '0' && ch <= '9') {
      if (!more) first = static_cast<std::uint8_t>(first * 10 + ch - '0');
      return true;
    }
    if (ch != ';') return false;
    more = true;
    return true;
  }
  void MusicByte(std::uint8_t ch);
  void EnterCsi() {
    state_ = State::kCsi;
    first_param_ = 0;
    more_params_ = false;
  }
  // The byte that ends a CSI's parameters: ESC opens another sequence, a
  // bare ESC [ M a music string; anything else ends the sequence.
  void EndCsi(std::uint8_t ch) {
    if (ch == 0x1B) {
      state_ = State::kEscape;
    } else if (ch == 'M' && !more_params_ && first_param_ == 0) {
      state_ = State::kMusicStart;
    } else {
      state_ = State::kGround;
    }
  }

  State state_ = State::kGround;
  // The CSI's first parameter as the emulator keeps it (8 bits), and whether
  // a second one began: ESC [ M with a first parameter of 0 alone opens music.
  std::uint8_t first_param_ = 0;
  bool more_params_ = false;
  int args_left_ = 0;
};

// The byte a caller's UTF-8 key gives: its CP437 code, or SUB (1Ah) for a
// character code page 437 has no glyph for and for a byte that is no valid
// UTF-8 (a sequence cut short by a new character is dropped).
class Utf8KeyReader {
 public:
  static constexpr std::uint8_t kNoGlyph = 0x1A;
  std::optional<std::uint8_t> Feed(std::uint8_t byte);

 private:
  char32_t code_ = 0;
  int left_ = 0;       // continuation bytes still due
  char32_t lowest_ = 0;  // the least code point of this length (no overlong forms)
};

class CharsetLink : public Link {
 public:
  // A link in utf8 (true) or cp437.
  CharsetLink(std::unique_ptr<Link> inner, bool utf8);

  // auto: a cursor position report before and after a two-byte UTF-8
  // character; one column apart means UTF-8. Anything else within a second
  // means cp437; keys that arrive meanwhile are kept, late reports dropped.
  void Probe();
  bool Utf8() const { return utf8_; }

  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override;
  void Flush() override { inner_->Flush(); }
  bool CharReady() override;
  std::uint8_t ReadChar() override;
  int WaitHandle() const override { return inner_->WaitHandle(); }
  void CheckHangUp() override { inner_->CheckHangUp(); }
  std::uint32_t HangUpCheckMs() const override { return inner_->HangUpCheckMs(); }

 private:
  void Take(std::uint8_t byte);
  // What the report filter holds goes on as keys.
  void Release();
  void Key(std::uint8_t byte);

  std::unique_ptr<Link> inner_;
  bool utf8_;
  bool probing_ = false;
  Utf8Translator translator_;
  Utf8KeyReader key_reader_;
  std::vector<std::uint8_t> wire_;
  std::deque<std::uint8_t> keys_;
  std::deque<std::uint8_t> probe_keys_;  // raw key bytes taken while probing
  // Cursor position reports still expected (ESC [ row ; column R).
  int reports_due_ = 0;
  std::vector<std::uint8_t> held_;  // a report's first bytes
  std::vector<std::pair<int, int>> reports_;  // row and column reported while probing
};

// Every link the opener opens, for a caller whose terminal reads charset
// (cp437 leaves the opener as it is).
LinkOpener WithCharset(LinkOpener opener, Charset charset);

}  // namespace mivo
