// The caller's keys from any bytes: link bytes arrive in chunks (the input
// decides where one chunk ends). A model of the key rules predicts every key.
// First the key decoder alone is fed the chunks, told after each that nothing
// more is waiting; checked: the keys and their order, and the state it is
// left in. Then the whole key path: the sysop may press keys in between, and
// ReadKeyEither is called until everything is used up; checked: the keys and
// their order, no link byte lost or invented, no wait except after ESC [
// (where the next chunk is then delivered), and a sysop key never swallows a
// caller key.
//
// Input: byte 0 is the mode; the rest is split in half, link bytes first,
// then control bytes. Mode bits 0-1: 0 = every byte its own chunk, 1 = all
// bytes in one chunk, 2 and 3 = a chunk ends after link byte i when control
// byte i (cyclically) has bit 0 set. Mode bit 2: before call j the sysop
// presses a key when control byte j has bit 1 set; control byte j + 1 gives
// the key (below 10h: an extended key with scan code 3Bh plus it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/fuzz_check.h"
#include "doorlink/door_info.h"
#include "doorlink/caller_session.h"
#include "doorlink/key_decoder.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"

namespace {

// The caller has hung up in the middle of ESC [: the door would wait for
// ever, so the run stops there.
struct EndOfInput {};

// Delivers the bytes chunk by chunk: CharReady sees only what has arrived.
// A read of a byte that has not arrived is a wait; it is allowed only right
// after ESC [, and the next chunk then arrives.
class ChunkedLink : public mivo::Link {
 public:
  void Reset(const std::string& bytes, const std::vector<std::size_t>& chunk_ends) {
    bytes_ = bytes;
    ends_ = chunk_ends;
    next_end_ = 0;
    arrived_ = 0;
    pos_ = 0;
    waits = 0;
  }
  // The next chunk arrives; false when there is none.
  bool Arrive() {
    if (next_end_ >= ends_.size()) return false;
    arrived_ = ends_[next_end_++];
    return true;
  }
  std::size_t Consumed() const { return pos_; }
  bool AfterEscBracket() const {
    return pos_ >= 2 && bytes_[pos_ - 2] == '\x1B' && bytes_[pos_ - 1] == '[';
  }
  bool AllConsumed() const { return pos_ == bytes_.size(); }

  using Link::Send;
  void Send(const std::uint8_t*, std::size_t) override {}
  void Flush() override {}
  bool CharReady() override { return pos_ < arrived_; }
  std::uint8_t ReadChar() override {
    if (pos_ >= arrived_) {
      CHECK(AfterEscBracket());
      ++waits;
      if (!Arrive()) throw EndOfInput{};
    }
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  int waits = 0;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::size_t next_end_ = 0;
  std::size_t arrived_ = 0;
  std::size_t pos_ = 0;
};

// The rules, independently of the door's code: what the next caller key is
// when `arrived` bytes have arrived and `pos` have been read.
struct KeyModel {
  const std::string& bytes;
  const std::vector<std::size_t>& ends;
  std::size_t pos = 0;
  std::size_t next_end = 0;
  std::size_t arrived = 0;
  int waits = 0;

  bool Arrive() {
    if (next_end >= ends.size()) return false;
    arrived = ends[next_end++];
    return true;
  }
  // false when the input ends inside ESC [.
  bool CallerKey(mivo::KeyCode& key) {
    const char c = bytes[pos++];
    key = static_cast<std::uint8_t>(c);
    if (c != '\x1B') return true;
    if (pos >= arrived) return true;  // a lone ESC
    const char c2 = bytes[pos++];
    key = mivo::kKeyOtherSequence;
    if (c2 != '[') return true;
    if (pos >= arrived) {
      ++waits;
      if (!Arrive()) return false;
    }
    switch (bytes[pos++]) {
      case 'A': key = mivo::kKeyUp; break;
      case 'B': key = mivo::kKeyDown; break;
      case 'C': key = mivo::kKeyRight; break;
      case 'D': key = mivo::kKeyLeft; break;
      default: key = mivo::kKeyOtherSequence;
    }
    return true;
  }
};

bool IsAllowedKey(mivo::KeyCode key, bool sysop) {
  if (key <= 255) return true;
  if (key == mivo::kKeyUp || key == mivo::kKeyDown || key == mivo::kKeyLeft ||
      key == mivo::kKeyRight)
    return true;
  return sysop && key >= 256 + 0x3B && key < 256 + 0x3B + 0x10;
}

// The decoder alone: each chunk byte by byte, then nothing more waiting.
// Afterwards a 'z' tells its state: a key of its own between keys, the final
// byte of a sequence after ESC [.
void CheckDecoder(const std::string& bytes, const std::vector<std::size_t>& ends) {
  KeyModel model{bytes, ends};
  std::vector<mivo::KeyCode> expected;
  bool inside_sequence = false;
  for (;;) {
    if (model.pos == model.arrived && !model.Arrive()) break;
    // A NUL between keys is no key (a pump's filler once its caller is gone).
    if (bytes[model.pos] == '\0') {
      ++model.pos;
      continue;
    }
    mivo::KeyCode key = 0;
    if (!model.CallerKey(key)) {
      inside_sequence = true;
      break;
    }
    expected.push_back(key);
  }

  mivo::KeyDecoder decoder;
  std::vector<mivo::KeyCode> keys;
  std::size_t start = 0;
  for (std::size_t end : ends) {
    for (std::size_t i = start; i < end; ++i)
      if (const auto key = decoder.Feed(static_cast<std::uint8_t>(bytes[i]))) keys.push_back(*key);
    if (const auto key = decoder.NothingWaiting()) keys.push_back(*key);
    start = end;
  }
  CHECK(keys == expected);
  CHECK(decoder.Feed('z') ==
        std::optional<mivo::KeyCode>(inside_sequence ? mivo::kKeyOtherSequence : 'z'));
}

struct Rig {
  Rig() {
    // The door waits only for the byte after ESC [; any other wait would
    // block for ever, since here something is always there to read.
    no_idle_wait = fc.console.AddWaitHook([this] {
      if (link.CharReady() || !link.AfterEscBracket())
        mivo::testing::FuzzFail(__FILE__, "the door waits with input ready");
    });
    emulator.EmulatorReset();
    door.StartDoorLink();
    door.UseDoorInfo(mivo::ParseDoorInfo("B\r\nS\r\nO\r\nCOM1\r\n2400\r\n0\r\nA\r\nB\r\n"));
    CHECK(door.PortNumber() == 1);
  }
  mivo::testing::FakeConsole fc;
  mivo::ScreenAccess access{fc.console};
  mivo::Emulator emulator{fc.console, access, nullptr};
  ChunkedLink link;
  int opens = 0;
  mivo::ConsoleHook no_idle_wait;
  mivo::CallerSession door{fc.console, emulator,
                      [this](int, std::string*) -> std::unique_ptr<mivo::Link> {
                        ++opens;
                        struct Handle : mivo::Link {
                          explicit Handle(ChunkedLink* l) : link(l) {}
                          using Link::Send;
                          void Send(const std::uint8_t* b, std::size_t n) override {
                            link->Send(b, n);
                          }
                          void Flush() override {}
                          bool CharReady() override { return link->CharReady(); }
                          std::uint8_t ReadChar() override { return link->ReadChar(); }
                          ChunkedLink* link;
                        };
                        return std::make_unique<Handle>(&link);
                      }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig rig;  // a new caller for every input
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string bytes = rest.substr(0, (rest.size() + 1) / 2);
  const std::string control = rest.substr(bytes.size());

  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bool end = i + 1 == bytes.size();
    switch (mode & 3) {
      case 0: end = true; break;
      case 1: break;
      default:
        if (!control.empty() && (control[i % control.size()] & 1)) end = true;
    }
    if (end) ends.push_back(i + 1);
  }
  CheckDecoder(bytes, ends);

  // The whole key path reads a key for every call, so a NUL, which is no key
  // and would leave the door waiting, is another control byte here; the
  // decoder's check above and key_input_test's waits cover the NULs.
  std::string path_bytes = bytes;
  std::replace(path_bytes.begin(), path_bytes.end(), '\0', '\x01');
  rig.link.Reset(path_bytes, ends);
  KeyModel model{path_bytes, ends};
  const bool sysop_keys = (mode & 4) != 0 && !control.empty();

  mivo::testing::FakeKeyboard& keyboard = rig.fc.keyboard;
  bool model_kept = false;
  mivo::KeyCode model_kept_key = 0;
  std::deque<mivo::KeyCode> sysop_queue;  // the model's view of the keyboard

  for (std::size_t call = 0;; ++call) {
    // Time passes until something is there to read.
    if (call < 4 * bytes.size() + 4 && sysop_keys && (control[call % control.size()] & 2)) {
      const std::uint8_t k = static_cast<std::uint8_t>(control[(call + 1) % control.size()]);
      if (k < 0x10) {
        keyboard.TypeExtended(static_cast<std::uint8_t>(0x3B + k));
        sysop_queue.push_back(static_cast<mivo::KeyCode>(256 + 0x3B + k));
      } else {
        keyboard.keys.push_back(k);
        sysop_queue.push_back(k);
      }
    }
    if (model.pos == model.arrived) {
      const bool more = model.Arrive();
      CHECK(rig.link.Arrive() == more);
    }
    const bool caller_ready = model.pos < model.arrived;
    if (!model_kept && !caller_ready && sysop_queue.empty()) break;

    // What the rules say this call gives.
    mivo::KeyCode expected = 0;
    bool expect_end = false;
    if (model_kept) {
      expected = model_kept_key;
      model_kept = false;
    } else {
      mivo::KeyCode caller_key = 0;
      if (caller_ready) expect_end = !model.CallerKey(caller_key);
      if (!expect_end && !sysop_queue.empty()) {
        expected = sysop_queue.front();
        sysop_queue.pop_front();
        if (caller_ready) {
          model_kept = true;
          model_kept_key = caller_key;
        }
      } else {
        expected = caller_key;
      }
    }

    mivo::KeyCode key = 0;
    bool ended = false;
    try {
      key = rig.door.ReadKeyEither();
    } catch (const EndOfInput&) {
      ended = true;
    }
    CHECK(ended == expect_end);
    CHECK(rig.link.waits == model.waits);
    CHECK(rig.link.Consumed() == model.pos);
    if (ended) {
      // The half-read sequence is gone with the caller, and the sysop's
      // keys not yet read with the session.
      CHECK(rig.link.AllConsumed());
      keyboard.keys.clear();
      break;
    }
    CHECK(IsAllowedKey(key, true));
    CHECK(key == expected);
  }
  CHECK(rig.link.AllConsumed());
  CHECK(keyboard.keys.empty());
  CHECK(rig.opens == 1);
  return 0;
}
