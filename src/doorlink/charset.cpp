#include "doorlink/charset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/ascii.h"
#include "console/cp437.h"
#include "console/wait.h"
#include "emulator/glyph_rules.h"

namespace mivo {
namespace {

// The byte names and classes of the tables, defined once in glyph_rules.h.
using namespace glyph_rules;  // NOLINT(google-build-using-namespace)

// A page goes through the translator in pieces, so the buffer stays small.
constexpr std::size_t kTranslatePiece = 8 * 1024;
// Keys typed while the terminal is asked are kept, up to this many bytes.
constexpr std::size_t kMaxProbeKeys = 4096;
// ESC [ row ; column R: longer is no report.
constexpr std::size_t kMaxReport = 16;
constexpr std::chrono::milliseconds kProbeTime{1000};


// AVATAR ^V commands: how many argument bytes follow; -1 for none, -2 for
// a byte that names no command (the next byte is still the command).
int AvatarArgumentCount(std::uint8_t command) {
  switch (command) {
    case 1: return 1;    // attribute
    case 8: return 2;    // row, column
    case 10: case 11: return 5;  // scroll area
    case 12: return 3;   // clear area
    case 13: return 4;   // fill area
    case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 14: return -1;
    default: return -2;  // ^Y (pattern) is handled by the caller
  }
}

}  // namespace

namespace {

// Every code's glyph as UTF-8, made once: the bytes of a glyph and its length
// in one word, which the page loop stores whole (four bytes) before moving on
// by the length.
struct Utf8Glyph {
  std::uint8_t bytes[3];
  std::uint8_t size;
};
static_assert(sizeof(Utf8Glyph) == 4);
constexpr int kSizeShift = std::endian::native == std::endian::little ? 24 : 0;

const std::array<std::uint32_t, 256>& Utf8Glyphs() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (int code = 0; code < 256; ++code) {
      const std::string_view glyph = Cp437ToUtf8(static_cast<std::uint8_t>(code));
      Utf8Glyph g{};
      g.size = static_cast<std::uint8_t>(glyph.size());
      std::copy(glyph.begin(), glyph.end(), g.bytes);
      std::memcpy(&t[code], &g, sizeof g);
    }
    return t;
  }();
  return table;
}

// One glyph at o, stored as four bytes: those past its length are scratch.
inline std::uint8_t* PutGlyph(const std::uint32_t* glyphs, std::uint8_t code, std::uint8_t* o) {
  const std::uint32_t g = glyphs[code];
  std::memcpy(o, &g, sizeof g);
  return o + ((g >> kSizeShift) & 0xFF);
}

constexpr std::uint64_t kOnes = 0x0101010101010101;

// Eight bytes of which none is below 32: Ground draws each as a glyph.
inline bool AllText8(std::uint64_t x) { return ((x - kOnes * 32) & ~x & (kOnes * 0x80)) == 0; }

// Eight bytes from 32 to 126, whose glyphs are the bytes themselves (127 is
// the house). Once no top bit is set, a byte below 32 borrows into its own
// top bit, as none below it borrows first, and 127 carries into its own.
inline bool AllAscii8(std::uint64_t x) {
  return ((x | (x - kOnes * 32) | (x + kOnes)) & (kOnes * 0x80)) == 0;
}

}  // namespace

std::size_t Utf8Translator::Translate(const std::uint8_t* bytes, std::size_t n,
                                      std::uint8_t* out) {
  const std::uint32_t* const glyphs = Utf8Glyphs().data();
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + n;
  std::uint8_t* o = out;
  // The two states most bytes of a page are in have loops of their own that
  // keep everything in registers (the stores may alias members).
  while (p < end) {
    if (state_ == State::kGround) {
      // Text eight bytes at a time while eight are text: plain ASCII copied
      // whole, anything else each byte its glyph.
      while (end - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, sizeof x);
        if (AllAscii8(x)) {
          std::memcpy(o, &x, sizeof x);
          o += 8;
        } else if (AllText8(x)) {
          // Written out: the compiler leaves the loop rolled.
          o = PutGlyph(glyphs, p[0], o);
          o = PutGlyph(glyphs, p[1], o);
          o = PutGlyph(glyphs, p[2], o);
          o = PutGlyph(glyphs, p[3], o);
          o = PutGlyph(glyphs, p[4], o);
          o = PutGlyph(glyphs, p[5], o);
          o = PutGlyph(glyphs, p[6], o);
          o = PutGlyph(glyphs, p[7], o);
        } else {
          break;
        }
        p += 8;
      }
      while (p < end && *p >= 32) o = PutGlyph(glyphs, *p++, o);
      if (p == end) break;
      // What ends most runs of text: a line end, or ESC [ (colours).
      if (*p == kReturn || *p == kLineFeed) {
        *o++ = *p++;
        continue;
      }
      if (*p == kEsc && end - p >= 2 && p[1] == '[') {
        *o++ = *p++;
        *o++ = *p++;
        EnterCsi();
        continue;
      }
    } else if (state_ == State::kCsi) {
      // A sequence's parameters and the byte that ends them, unchanged. Only
      // an ESC [ M needs their value, and only the end of the buffer needs
      // it kept: otherwise they are just copied.
      const std::uint8_t* const params = p;
      while (p < end && (static_cast<std::uint8_t>(*p - '0') <= 9 || *p == ';')) *o++ = *p++;
      if (p == end || *p == 'M') {
        std::uint8_t first = first_param_;
        bool more = more_params_;
        for (const std::uint8_t* q = params; q < p; ++q) CsiParameter(*q, first, more);
        first_param_ = first;
        more_params_ = more;
      }
      if (p == end) break;
      EndCsi(*p);
      *o++ = *p++;
      continue;
    }
    const std::uint8_t ch = *p++;
    if (Step(ch))
      o = PutGlyph(glyphs, ch, o);
    else
      *o++ = ch;
  }
  return static_cast<std::size_t>(o - out);
}

void Utf8Translator::Translate(const std::uint8_t* bytes, std::size_t n,
                               std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + MaxWireBytes(n));
  out.resize(start + Translate(bytes, n, out.data() + start));
}

bool Utf8Translator::Step(std::uint8_t ch) {
  switch (state_) {
    case State::kGround:
      if (ch >= 32) return true;
      switch (ch) {
        case kEsc: state_ = State::kEscape; return false;
        case kCtrlY: state_ = State::kRepeatChar; return false;
        case kCtrlV: state_ = State::kAvatarCommand; return false;
        case kTab: case kFormFeed: return false;
        case 7: case 8: case kLineFeed: case kReturn: return false;  // the console's controls
        default: return true;  // the PC's symbols for the other control codes
      }
    case State::kEscape:
      switch (ch) {
        case kEsc: return false;
        case '[':
          EnterCsi();
          return false;
        case kCtrlY: state_ = State::kRepeatChar; return false;
        case kCtrlV: state_ = State::kAvatarCommand; return false;
        default: state_ = State::kGround; return false;
      }
    case State::kCsi:
      if (!CsiParameter(ch, first_param_, more_params_)) EndCsi(ch);
      return false;
    case State::kRepeatChar:
      state_ = State::kRepeatCount;
      return false;
    case State::kRepeatCount:
      state_ = State::kGround;
      return false;
    case State::kAvatarCommand: {
      if (ch == kCtrlY) {
        state_ = State::kPatternLength;
        return false;
      }
      const int count = AvatarArgumentCount(ch);
      if (count == -1) state_ = State::kGround;
      if (count > 0) {
        args_left_ = count;
        state_ = State::kAvatarArgs;
      }
      return false;
    }
    case State::kAvatarArgs:
      if (--args_left_ == 0) state_ = State::kGround;
      return false;
    case State::kPatternLength: {
      // L + 1 pattern bytes and the count; the 8-bit counter makes 0 of 256.
      const std::uint8_t left = static_cast<std::uint8_t>(ch + 2);
      args_left_ = left == 0 ? 256 : left;
      state_ = State::kAvatarArgs;
      return false;
    }
    case State::kMusicStart:
      state_ = State::kMusic;
      if (ch != 'F' && ch != 'B') MusicByte(AsciiUpper(ch));
      return false;
    case State::kMusic:
      MusicByte(AsciiUpper(ch));
      return false;
  }
  return false;
}

void Utf8Translator::MusicByte(std::uint8_t c) {
  if (c == kEsc) {
    state_ = State::kEscape;
  } else if (c == kCtrlN) {
    state_ = State::kGround;
  } else if (c != kReturn && c != kLineFeed && !InMusicCharSet(c)) {
    state_ = State::kGround;  // the byte that ends the string
  }
}

std::optional<std::uint8_t> Utf8KeyReader::Feed(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xC0) {
    if (left_ == 0) return kNoGlyph;  // a continuation byte with no start
    code_ = (code_ << 6) | (byte & 0x3F);
    if (--left_ > 0) return std::nullopt;
    if (code_ < lowest_ || (code_ >= 0xD800 && code_ <= 0xDFFF) || code_ > 0x10FFFF)
      return kNoGlyph;
    const int code = UnicodeToCp437(code_);
    return code < 0 ? kNoGlyph : static_cast<std::uint8_t>(code);
  }
  left_ = 0;
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_ = byte & 0x1F;
    left_ = 1;
    lowest_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_ = byte & 0x0F;
    left_ = 2;
    lowest_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_ = byte & 0x07;
    left_ = 3;
    lowest_ = 0x10000;
  } else {
    return kNoGlyph;
  }
  return std::nullopt;
}

CharsetLink::CharsetLink(std::unique_ptr<Link> inner, bool utf8)
    : inner_(std::move(inner)), utf8_(utf8) {}

void CharsetLink::Probe() {
  // The first screen's clear erases what the probe shows.
  static constexpr std::uint8_t kAsk[] = {kEsc, '[', '6', 'n', 0xC3, 0xA9, kEsc, '[', '6', 'n'};
  inner_->Send(kAsk, sizeof kAsk);
  inner_->Flush();
  probing_ = true;
  reports_due_ = 2;
  const auto deadline = std::chrono::steady_clock::now() + kProbeTime;
  while (reports_due_ > 0) {
    if (inner_->CharReady()) {
      Take(inner_->ReadChar());
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    WaitForInput({inner_->WaitHandle()}, static_cast<int>(left.count()) + 1);
    inner_->CheckHangUp();
  }
  probing_ = false;
  utf8_ = reports_.size() == 2 && reports_[0].first == reports_[1].first &&
          reports_[1].second - reports_[0].second == 1;
  reports_.clear();
  std::deque<std::uint8_t> kept;
  kept.swap(probe_keys_);
  for (std::uint8_t byte : kept) Key(byte);
}

void CharsetLink::Send(const std::uint8_t* bytes, std::size_t n) {
  if (!utf8_) return inner_->Send(bytes, n);
  // Sized once: the translator writes into it without clearing it first.
  if (wire_.empty()) wire_.resize(Utf8Translator::MaxWireBytes(kTranslatePiece));
  while (n > 0) {
    const std::size_t piece = std::min(n, kTranslatePiece);
    inner_->Send(wire_.data(), translator_.Translate(bytes, piece, wire_.data()));
    bytes += piece;
    n -= piece;
  }
}

void CharsetLink::Key(std::uint8_t byte) {
  if (probing_) {
    if (probe_keys_.size() < kMaxProbeKeys) probe_keys_.push_back(byte);
  } else if (!utf8_) {
    keys_.push_back(byte);
  } else if (const std::optional<std::uint8_t> key = key_reader_.Feed(byte)) {
    keys_.push_back(*key);
  }
}

void CharsetLink::Release() {
  std::vector<std::uint8_t> held;
  held.swap(held_);
  for (std::uint8_t byte : held) Key(byte);
}

void CharsetLink::Take(std::uint8_t byte) {
  if (reports_due_ == 0) return Key(byte);
  const std::size_t n = held_.size();
  const bool report_byte = n == 0   ? byte == kEsc
                           : n == 1 ? byte == '['
                                    : n < kMaxReport && ((byte >= '0' && byte <= '9') ||
                                                         byte == ';' || byte == 'R');
  if (!report_byte) {
    Release();
    if (byte == kEsc) {
      held_.push_back(byte);
    } else {
      Key(byte);
    }
    return;
  }
  held_.push_back(byte);
  if (byte != 'R') return;
  // ESC [ digits ; digits R
  const std::string_view text(reinterpret_cast<const char*>(held_.data()) + 2, held_.size() - 3);
  const std::size_t semicolon = text.find(';');
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 4 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (semicolon == std::string_view::npos || !digits(text.substr(0, semicolon)) ||
      !digits(text.substr(semicolon + 1))) {
    Release();
    return;
  }
  if (probing_)
    reports_.emplace_back(std::stoi(std::string(text.substr(0, semicolon))),
                          std::stoi(std::string(text.substr(semicolon + 1))));
  --reports_due_;
  held_.clear();
}

bool CharsetLink::CharReady() {
  while (keys_.empty() && inner_->CharReady()) Take(inner_->ReadChar());
  // Nothing follows a report's first bytes now: they were keys.
  if (keys_.empty() && !held_.empty()) Release();
  return !keys_.empty();
}

std::uint8_t CharsetLink::ReadChar() {
  while (!CharReady()) Take(inner_->ReadChar());
  const std::uint8_t byte = keys_.front();
  keys_.pop_front();
  return byte;
}

LinkOpener WithCharset(LinkOpener opener, Charset charset) {
  if (charset == Charset::kCp437) return opener;
  return [opener = std::move(opener), charset](int port, std::string* error) -> std::unique_ptr<Link> {
    std::unique_ptr<Link> link = opener ? opener(port, error) : nullptr;
    if (!link) return nullptr;
    auto wrapped = std::make_unique<CharsetLink>(std::move(link), charset == Charset::kUtf8);
    if (charset == Charset::kAuto) wrapped->Probe();
    return wrapped;
  };
}

}  // namespace mivo
