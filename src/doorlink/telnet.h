// Telnet (RFC 854) between the caller's link and the door. TelnetProtocol is
// the byte-level protocol alone, no I/O: the caller's bytes in, data bytes
// and answers out; the door's bytes in, the escaped stream out. Options are
// negotiated by the Q method of RFC 1143 (one answer per request, never a
// loop). A subnegotiation is skipped byte by byte, so it costs no memory
// however long it is. TelnetLink wraps any Link with it, and WithTelnet an
// opener, so the key path above sees caller data only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "link/link.h"

namespace mivo {

namespace telnet {
constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr std::uint8_t kSb = 250, kSe = 240;
constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3;
}  // namespace telnet

class TelnetProtocol {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // The offers a session starts with: WILL ECHO, WILL SGA, WILL BINARY,
  // DO BINARY (a stock client then goes to character mode).
  void Start(Bytes& out);

  // One byte from the caller: the data byte it completes, if any; answers to
  // the caller's requests are appended to out.
  std::optional<std::uint8_t> Receive(std::uint8_t byte, Bytes& out);

  // The door's bytes as they go on the wire: IAC doubled; while BINARY is not
  // in force on our side, a CR not followed by LF becomes CR NUL. A CR at
  // the end is held until the next byte or EndOfOutput.
  void Send(const std::uint8_t* bytes, std::size_t n, Bytes& out);
  // True when Send would put bytes[0..n) on the wire unchanged (no IAC, no
  // CR held or to be held, every CR followed by LF), so that they need no
  // copy.
  bool SendsAsIs(const std::uint8_t* bytes, std::size_t n) const;
  // What a held CR needs (CR NUL), before a flush.
  void EndOfOutput(Bytes& out);

  bool SendingBinary() const { return us_[telnet::kBinary] == Q::kYes; }
  bool ReceivingBinary() const { return him_[telnet::kBinary] == Q::kYes; }
  bool Echoing() const { return us_[telnet::kEcho] == Q::kYes; }

 private:
  // RFC 1143 option states; we never ask twice, so no queue bit is needed.
  enum class Q : std::uint8_t { kNo, kYes, kWantNo, kWantYes };
  enum class In : std::uint8_t { kData, kCr, kIac, kOption, kSb, kSbIac };

  std::optional<std::uint8_t> Command(std::uint8_t byte);
  void Negotiate(std::uint8_t verb, std::uint8_t option, Bytes& out);

  std::array<Q, 256> us_{};   // options we perform (WILL/WONT from us)
  std::array<Q, 256> him_{};  // options the caller performs (DO/DONT from us)
  In in_ = In::kData;
  std::uint8_t verb_ = 0;
  bool cr_held_ = false;
};

// How a link speaks telnet: not at all; answering only (the BBS that
// handed the caller over has negotiated already); or making the offers at
// the start, as a telnet server does.
enum class TelnetMode : std::uint8_t { kRaw, kAnswer, kOffer };

// The telnet of a DOOR32.SYS socket, by its line 4 (the BBS's name and
// version): Synchronet's socket is a pass-through that has removed the
// caller's telnet and doubles FF itself, so raw; any other BBS hands over the
// caller's own connection, negotiated: answered.
TelnetMode HandedOverSocketTelnet(std::string_view bbs_id);

class TelnetLink : public Link {
 public:
  // kOffer sends the offers at once.
  TelnetLink(std::unique_ptr<Link> inner, TelnetMode mode);

  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override;
  void Flush() override;
  // Reads what the link holds until a data byte turns up (answering requests
  // on the way); never blocks.
  bool CharReady() override;
  std::uint8_t ReadChar() override;
  int WaitHandle() const override { return inner_->WaitHandle(); }
  void CheckHangUp() override { inner_->CheckHangUp(); }
  std::uint32_t HangUpCheckMs() const override { return inner_->HangUpCheckMs(); }

  const TelnetProtocol& Protocol() const { return protocol_; }

 private:
  void Take(std::uint8_t byte);
  void SendWire();

  std::unique_ptr<Link> inner_;
  TelnetProtocol protocol_;
  TelnetProtocol::Bytes wire_;
  std::optional<std::uint8_t> data_;
};

// Every link the opener opens, wrapped in telnet of that mode (kRaw: the
// opener as it is).
LinkOpener WithTelnet(LinkOpener opener, TelnetMode mode);

}  // namespace mivo
