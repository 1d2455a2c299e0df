// A link to the caller in memory: records what is sent and flushed, and
// hands out bytes the test queues; rigs for the door link's units on it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "doorlink/caller_link.h"
#include "doorlink/caller_session.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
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

// The output channel as the door link builds it, on the fake console with
// the real emulator (reset) and a recording link on port 1, not yet opened;
// with a charset, the link to a caller in that character set.
struct ChannelRig {
  explicit ChannelRig(MusicSink* music = nullptr) : emulator(fc.console, access, music) {
    emulator.EmulatorReset();
    link.SetPort(1);
  }
  ChannelRig(MusicSink* music, Charset charset)
      : emulator(fc.console, access, music),
        link(fc.console, WithCharset(opener.Opener(), charset)) {
    emulator.EmulatorReset();
    link.SetPort(1);
  }
  std::string Sent() const { return opener.link.sent; }

  FakeConsole fc;
  ScreenAccess access{fc.console};
  Emulator emulator;
  FakeLinkOpener opener;
  CallerLink link{fc.console, opener.Opener()};
  OutputChannel output{link, emulator};
};

// Music that notes, as each piece plays, what the caller had been sent by
// then; link is set once the rig that owns it is built.
struct MusicSeenByCaller : MusicSink {
  void PlayMusic(const CountedString& text) override {
    played.push_back(text.str());
    sent.push_back(link->sent);
  }
  const FakeLink* link = nullptr;
  std::vector<std::string> played, sent;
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
