// A link to the caller in memory: records what is sent and flushed, and
// hands out bytes the test queues; rigs for the door link's units on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doorlink/caller_link.h"
#include "doorlink/caller_session.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "link/link.h"
#include "support/emulator_rig.h"
#include "support/fakes.h"

namespace mivo::testing {

class FakeLink : public Link {
 public:
  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override {
    sent.append(reinterpret_cast<const char*>(bytes), n);
  }
  void Flush() override {
    ++flushes;
    flushed = sent.size();
  }
  bool CharReady() override { return !input.empty(); }
  // On an empty queue the test's on_block runs (it may queue more); still
  // empty afterwards is a test error and gives 0.
  std::uint8_t ReadChar() override {
    if (input.empty()) {
      ++blocked_reads;
      unflushed_at_block.push_back(sent.size() - flushed);
      if (on_block) on_block();
    }
    if (input.empty()) return 0;
    const std::uint8_t b = input.front();
    input.pop_front();
    return b;
  }

  int WaitHandle() const override { return wait_handle; }
  void CheckHangUp() override {
    ++hang_up_checks;
    if (on_hang_up_check) on_hang_up_check();
  }
  std::uint32_t HangUpCheckMs() const override { return hang_up_check_ms; }

  void Type(const std::string& s) {
    for (char c : s) input.push_back(static_cast<std::uint8_t>(c));
  }

  std::string sent;          // every byte sent, in order
  std::size_t flushed = 0;   // how much of `sent` had been flushed
  int flushes = 0;
  std::deque<std::uint8_t> input;
  int blocked_reads = 0;
  std::vector<std::size_t> unflushed_at_block;
  std::function<void()> on_block;
  int wait_handle = -1;  // what WaitHandle gives
  int hang_up_checks = 0;
  std::function<void()> on_hang_up_check;  // may end the program, as a hang-up does
  std::uint32_t hang_up_check_ms = 0;      // what HangUpCheckMs gives
};

// Hands out one FakeLink (owned here) for whatever port the door opens, and
// records the ports; fail_with makes every open fail with that text.
class FakeLinkOpener {
 public:
  LinkOpener Opener() {
    return [this](int port, std::string* error) -> std::unique_ptr<Link> {
      opened_ports.push_back(port);
      if (!fail_with.empty()) {
        *error = fail_with;
        return nullptr;
      }
      return std::make_unique<Handle>(&link);
    };
  }

  FakeLink link;
  std::vector<int> opened_ports;
  std::string fail_with;

 private:
  class Handle : public Link {
   public:
    explicit Handle(FakeLink* link) : link_(link) {}
    using Link::Send;
    void Send(const std::uint8_t* bytes, std::size_t n) override { link_->Send(bytes, n); }
    void Flush() override { link_->Flush(); }
    bool CharReady() override { return link_->CharReady(); }
    std::uint8_t ReadChar() override { return link_->ReadChar(); }
    int WaitHandle() const override { return link_->WaitHandle(); }
    void CheckHangUp() override { link_->CheckHangUp(); }
    std::uint32_t HangUpCheckMs() const override { return link_->HangUpCheckMs(); }

   private:
    FakeLink* link_;
  };
};

// The output channel as the door link builds it, on the emulator rig, to a
// recording link on port 1 (not yet opened) for a caller in a character set
// (cp437: the link as the opener gives it), AVATAR commands by the charset,
// passed or as ANSI, music passed or not; the rig's music notes what the
// caller had been sent as each piece played.
struct ChannelRig {
  explicit ChannelRig(Charset charset = Charset::kCp437,
                      EmulatorRig::Start start = EmulatorRig::Start::kBlank,
                      AvatarMode mode = AvatarMode::kByTerminal,
                      TerminalKind terminal = TerminalKind::kByCharset,
                      MusicMode music = MusicMode::kByAvatar)
      : rig(start), link(rig.f.console, WithCharset(opener.Opener(), charset)) {
    link.SetPort(1);
    output.SetAvatarMode(mode);
    output.SetTerminal(terminal);
    output.SetMusicMode(music);
    rig.music.caller = &opener.link.sent;
  }
  // bytes in one SendBoth, or in pieces of piece bytes.
  void Send(const std::string& bytes, std::size_t piece = std::string::npos) {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      output.SendBoth(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                      std::min(piece, bytes.size() - at));
  }
  std::string Sent() const { return opener.link.sent; }

  EmulatorRig rig;
  FakeLinkOpener opener;
  CallerLink link;
  OutputChannel output{link, rig.emu};
};

// A door link as the door starts it, on the fake console with the real
// emulator and a recording link: emulator reset, status line drawn.
// Take it apart with auto& [fc, access, emulator, opener, door] = rig.
struct DoorRig {
  explicit DoorRig(MusicSink* music = nullptr) : emulator(fc.console, access, music) {
    emulator.EmulatorReset();
    door.StartDoorLink();
  }
  FakeConsole fc;
  ScreenAccess access{fc.console};
  Emulator emulator;
  FakeLinkOpener opener;
  CallerSession door{fc.console, emulator, opener.Opener()};
};

}  // namespace mivo::testing
