/*
 * Turns what the caller types into CP437 keys and, when asked to, finds out whether the caller's
 * terminal reads UTF-8. Each byte read from the inner link goes through Take, which picks out
 * cursor position reports, then through Key, which decodes it if needed and queues it for
 * ReadChar. Probe changes that path while it runs: keys are set aside raw until the answer decides
 * how to decode them. It has to run before the link is handed out, as WithCharset does.
 */
#include "doorlink/charset.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/cp437.h"
#include "console/wait.h"
#include "emulator/glyph_rules.h"

namespace mivo {
namespace {

// The byte names and classes of the tables, defined once in glyph_rules.h.
using namespace glyph_rules;  // NOLINT(google-build-using-namespace)

// Keys typed while the terminal is asked are kept, up to this many bytes.
constexpr std::size_t kMaxProbeKeys = 4096;
// ESC [ row ; column R: longer is no report.
constexpr std::size_t kMaxReport = 16;
constexpr std::chrono::milliseconds kProbeTime{1000};

}  // namespace

// Gives nullopt while a character is incomplete. C3 A9 leaves 3 in code_, then makes (3 << 6) |
// 29h = E9h, which is 82h in CP437.
std::optional<std::uint8_t> Utf8KeyReader::Feed(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xC0) {
    if (left_ == 0) return kNoGlyph;  // a continuation byte with no start
    code_ = (code_ << 6) | (byte & 0x3F);
    if (--left_ > 0) return std::nullopt;
    // The start byte alone cannot rule these out: E0 80 AF would give 2Fh, below 800h, and F4 90
    // 80 80 would give 110000h.
    if (code_ < lowest_ || (code_ >= 0xD800 && code_ <= 0xDFFF) || code_ > 0x10FFFF)
      return kNoGlyph;
    const int code = UnicodeToCp437(code_);
    return code < 0 ? kNoGlyph : static_cast<std::uint8_t>(code);
  }
  // A new character ends an unfinished one, so a plain key after a cut sequence still counts.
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
  // Stays above zero when time runs out, so Take goes on filtering out reports that come late.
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
    // The cast rounds down; the extra millisecond keeps the wait from ending just short of the
    // deadline.
    WaitForInput({inner_->WaitHandle()}, static_cast<int>(left.count()) + 1);
    inner_->CheckHangUp();
  }
  probing_ = false;
  // Columns 1 and 2 mean the two bytes showed as one character; 1 and 3 mean they showed as two.
  utf8_ = reports_.size() == 2 && reports_[0].first == reports_[1].first &&
          reports_[1].second - reports_[0].second == 1;
  reports_.clear();
  std::deque<std::uint8_t> kept;
  kept.swap(probe_keys_);
  // Only now, with probing_ off and utf8_ settled, does Key decode these instead of setting them
  // aside again.
  for (std::uint8_t byte : kept) Key(byte);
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
  // The count of held bytes is the filter's state: Esc first, then the bracket, then digits,
  // semicolon or R.
  const bool report_byte = n == 0   ? byte == kEsc
                           : n == 1 ? byte == '['
                                    : n < kMaxReport && ((byte >= '0' && byte <= '9') ||
                                                         byte == ';' || byte == 'R');
  if (!report_byte) {
    Release();
    // An Esc that breaks off one candidate may begin the next: of Esc Esc [ the first is a key,
    // the second is held.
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
    // One to four digits keep std::stoi from throwing. A second semicolon fails here too, as part
    // of the column.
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

// One byte may yield no key, such as the start of a UTF-8 character, so reading goes on until one
// is queued.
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
    // Each link opened is probed afresh, before the door can send anything through it.
    if (charset == Charset::kAuto) wrapped->Probe();
    return wrapped;
  };
}

}  // namespace mivo
