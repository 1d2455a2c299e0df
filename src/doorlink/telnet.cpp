#include "doorlink/telnet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace mivo {
namespace {

using namespace telnet;

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
// A page goes through the protocol in pieces of this size, so the wire
// buffer stays small whatever the page measures.
constexpr std::size_t kSendPiece = 16 * 1024;

// What we do for the caller, and what we let the caller do; everything else
// is refused.
bool WeOffer(std::uint8_t option) {
  return option == kBinary || option == kEcho || option == kSga;
}
bool WeAccept(std::uint8_t option) { return option == kBinary || option == kSga; }

}  // namespace

void TelnetProtocol::Start(Bytes& out) {
  for (std::uint8_t option : {kEcho, kSga, kBinary}) {
    us_[option] = Q::kWantYes;
    out.insert(out.end(), {kIac, kWill, option});
  }
  him_[kBinary] = Q::kWantYes;
  out.insert(out.end(), {kIac, kDo, kBinary});
}

std::optional<std::uint8_t> TelnetProtocol::Receive(std::uint8_t byte, Bytes& out) {
  switch (in_) {
    case In::kCr:
      in_ = In::kData;
      if (byte == 0 || byte == kLf) return std::nullopt;  // CR NUL and CR LF are one CR
      [[fallthrough]];
    case In::kData:
      if (byte == kIac) {
        in_ = In::kIac;
        return std::nullopt;
      }
      if (byte == kCr) in_ = In::kCr;
      return byte;
    case In::kIac:
      return Command(byte);
    case In::kOption:
      in_ = In::kData;
      Negotiate(verb_, byte, out);
      return std::nullopt;
    case In::kSb:
      if (byte == kIac) in_ = In::kSbIac;
      return std::nullopt;
    case In::kSbIac:
      if (byte == kSe) {
        in_ = In::kData;
      } else if (byte == kIac) {
        in_ = In::kSb;  // a doubled FF inside the subnegotiation
      } else {
        // Any other command ends the subnegotiation and counts as a command.
        return Command(byte);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> TelnetProtocol::Command(std::uint8_t byte) {
  in_ = In::kData;
  switch (byte) {
    case kIac:
      return kIac;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      in_ = In::kOption;
      break;
    case kSb:
      in_ = In::kSb;
      break;
    default:  // NOP, GA, AYT, BRK, ...: nothing for the door
      break;
  }
  return std::nullopt;
}

void TelnetProtocol::Negotiate(std::uint8_t verb, std::uint8_t option, Bytes& out) {
  const bool about_him = verb == kWill || verb == kWont;
  const bool enable = verb == kWill || verb == kDo;
  Q& q = about_him ? him_[option] : us_[option];
  const bool wanted = about_him ? WeAccept(option) : WeOffer(option);
  const std::uint8_t yes = about_him ? kDo : kWill;
  const std::uint8_t no = about_him ? kDont : kWont;
  auto answer = [&](std::uint8_t v) { out.insert(out.end(), {kIac, v, option}); };
  if (enable) {
    switch (q) {
      case Q::kNo:
        if (wanted) {
          q = Q::kYes;
          answer(yes);
        } else {
          answer(no);
        }
        break;
      case Q::kYes:
        break;
      case Q::kWantNo:  // our refusal answered by an enable: it stays off
        q = Q::kNo;
        break;
      case Q::kWantYes:
        q = Q::kYes;
        break;
    }
  } else {
    switch (q) {
      case Q::kNo:
        break;
      case Q::kYes:
        q = Q::kNo;
        answer(no);
        break;
      case Q::kWantNo:
      case Q::kWantYes:
        q = Q::kNo;
        break;
    }
  }
}

void TelnetProtocol::Send(const std::uint8_t* bytes, std::size_t n, Bytes& out) {
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + n;
  // The next IAC and (while BINARY is off) the next CR, each found by
  // memchr and looked for again only once passed.
  const auto next = [end](const std::uint8_t* from, std::uint8_t byte) {
    if (from == end) return end;
    const void* at = std::memchr(from, byte, static_cast<std::size_t>(end - from));
    return at != nullptr ? static_cast<const std::uint8_t*>(at) : end;
  };
  const std::uint8_t* iac = next(p, kIac);
  const std::uint8_t* cr = SendingBinary() ? end : next(p, kCr);
  while (p < end) {
    if (cr_held_) {
      cr_held_ = false;
      out.push_back(kCr);
      if (*p != kLf) out.push_back(0);
    }
    // The run up to the next byte that needs care goes out as it is.
    const std::uint8_t* const care = std::min(iac, cr);
    out.insert(out.end(), p, care);
    if (care == end) break;
    if (care == iac) {
      out.insert(out.end(), {kIac, kIac});
      iac = next(care + 1, kIac);
    } else {
      cr_held_ = true;
      cr = next(care + 1, kCr);
    }
    p = care + 1;
  }
}

bool TelnetProtocol::SendsAsIs(const std::uint8_t* bytes, std::size_t n) const {
  if (cr_held_ || n == 0 || std::memchr(bytes, kIac, n) != nullptr) return false;
  if (SendingBinary()) return true;
  const std::uint8_t* const end = bytes + n;
  for (const std::uint8_t* p = bytes;;) {
    const void* cr = std::memchr(p, kCr, static_cast<std::size_t>(end - p));
    if (cr == nullptr) return true;
    p = static_cast<const std::uint8_t*>(cr) + 1;
    if (p == end || *p != kLf) return false;  // held, or CR NUL
  }
}

void TelnetProtocol::EndOfOutput(Bytes& out) {
  if (!cr_held_) return;
  cr_held_ = false;
  out.insert(out.end(), {kCr, 0});
}

TelnetMode HandedOverSocketTelnet(std::string_view bbs_id) {
  return bbs_id.starts_with("Synchronet") ? TelnetMode::kRaw : TelnetMode::kAnswer;
}

TelnetLink::TelnetLink(std::unique_ptr<Link> inner, TelnetMode mode) : inner_(std::move(inner)) {
  if (mode != TelnetMode::kOffer) return;
  protocol_.Start(wire_);
  SendWire();
  inner_->Flush();
}

void TelnetLink::SendWire() {
  if (wire_.empty()) return;
  inner_->Send(wire_.data(), wire_.size());
  wire_.clear();
}

void TelnetLink::Send(const std::uint8_t* bytes, std::size_t n) {
  // Most of a page needs no care: it goes on as it is, with no copy.
  if (wire_.empty() && protocol_.SendsAsIs(bytes, n)) return inner_->Send(bytes, n);
  while (n > 0) {
    const std::size_t piece = std::min(n, kSendPiece);
    protocol_.Send(bytes, piece, wire_);
    SendWire();
    bytes += piece;
    n -= piece;
  }
}

void TelnetLink::Flush() {
  protocol_.EndOfOutput(wire_);
  SendWire();
  inner_->Flush();
}

void TelnetLink::Take(std::uint8_t byte) {
  data_ = protocol_.Receive(byte, wire_);
  if (wire_.empty()) return;
  // An answer goes out at once: the caller may be waiting for it.
  SendWire();
  inner_->Flush();
}

bool TelnetLink::CharReady() {
  while (!data_ && inner_->CharReady()) Take(inner_->ReadChar());
  return data_.has_value();
}

std::uint8_t TelnetLink::ReadChar() {
  while (!data_) Take(inner_->ReadChar());
  const std::uint8_t byte = *data_;
  data_.reset();
  return byte;
}

LinkOpener WithTelnet(LinkOpener opener, TelnetMode mode) {
  if (mode == TelnetMode::kRaw) return opener;
  return [opener = std::move(opener), mode](int port,
                                            std::string* error) -> std::unique_ptr<Link> {
    std::unique_ptr<Link> link = opener ? opener(port, error) : nullptr;
    if (!link) return nullptr;
    return std::make_unique<TelnetLink>(std::move(link), mode);
  };
}

}  // namespace mivo
