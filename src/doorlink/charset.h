// --charset: what the caller's terminal reads. Utf8KeyReader makes one key
// of a UTF-8 character the caller types. CharsetLink puts it under the door
// as a Link that says whether the caller reads UTF-8 (the door's output is
// translated in the emulator's own pass, utf8_writer.h, and passes it as it
// is); for auto it first asks the caller's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/link.h"

namespace mivo {

enum class Charset : std::uint8_t { kCp437, kUtf8, kAuto };

// The byte a caller's UTF-8 key gives: its CP437 code, or SUB (1Ah) for a
// character code page 437 has no glyph for and for a byte that is no valid
// UTF-8 (a sequence cut short by a new character is dropped).
class Utf8KeyReader {
 public:
  static constexpr std::uint8_t kNoGlyph = 0x1A;
  std::optional<std::uint8_t> Feed(std::uint8_t byte);

 private:
  char32_t code_ = 0;
  int left_ = 0;         // continuation bytes still due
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

  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override { inner_->Send(bytes, n); }
  bool ReadsUtf8() const override { return utf8_; }
  // The inner link's: the caller's copy is written there in UTF-8.
  std::uint8_t* Room(std::size_t least, std::size_t* size) override {
    return inner_->Room(least, size);
  }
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
  Utf8KeyReader key_reader_;
  std::deque<std::uint8_t> keys_;
  std::deque<std::uint8_t> probe_keys_;  // raw key bytes taken while probing
  // Cursor position reports still expected (ESC [ row ; column R).
  int reports_due_ = 0;
  std::vector<std::uint8_t> held_;            // a report's first bytes
  std::vector<std::pair<int, int>> reports_;  // row and column reported while probing
};

// Every link the opener opens, for a caller whose terminal reads charset
// (cp437 leaves the opener as it is).
LinkOpener WithCharset(LinkOpener opener, Charset charset);

}  // namespace mivo
