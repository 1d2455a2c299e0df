#include "doorlink/key_input.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "console/wait.h"

namespace mivo {

std::optional<KeyCode> KeyInput::ReadCallerKey() {
  for (;;) {
    if (const std::optional<KeyCode> key = decoder_.Feed(link_.RemoteReadChar())) return key;
    if (link_.RemoteCharReady()) continue;
    // ESC stands alone unless the next byte is already here when it is read;
    // after bytes that were no key the wait for one goes on.
    if (const std::optional<KeyCode> key = decoder_.NothingWaiting()) return key;
    if (decoder_.BetweenKeys()) return std::nullopt;
  }
}

KeyCode KeyInput::ReadKeyEither() {
  if (have_kept_key_) {
    have_kept_key_ = false;
    return kept_key_;
  }
  Clock& clock = *console_.GetServices().clock;
  std::optional<std::uint64_t> idle_deadline;
  if (limits_.idle_ms > 0) idle_deadline = clock.NowMs() + limits_.idle_ms;
  for (;;) {
    bool caller_has_key = false;
    KeyCode caller_key = 0;
    if (link_.RemoteCharReady()) {
      if (const std::optional<KeyCode> key = ReadCallerKey()) {
        caller_key = *key;
        caller_has_key = true;
      }
    }
    if (console_.KeyWaiting()) {
      const std::uint8_t k = console_.GetKey();
      const KeyCode sysop_key = k != 0 ? k : static_cast<KeyCode>(256 + console_.GetKey());
      // The caller's key of the same pass is kept, not lost.
      if (caller_has_key) {
        have_kept_key_ = true;
        kept_key_ = caller_key;
      }
      return sysop_key;
    }
    if (caller_has_key) return caller_key;

    // Nothing from either side: flush, refresh the mirror, and sleep until
    // the link or the keyboard has something.
    console_.BeforeWait();
    Wait(idle_deadline);
  }
}

void KeyInput::Wait(std::optional<std::uint64_t> idle_deadline) {
  const int link_handle = link_.WaitHandle();
  const Keyboard* keyboard = console_.GetServices().keyboard;
  const int key_handle = keyboard != nullptr ? keyboard->WaitHandle() : -1;
  std::optional<std::uint64_t> deadline = idle_deadline;
  bool time_up = false;
  if (limits_.time_up_at_ms && (!deadline || *limits_.time_up_at_ms <= *deadline)) {
    deadline = limits_.time_up_at_ms;
    time_up = true;
  }
  if (!limits_.on_limit) deadline.reset();
  const std::uint32_t check_ms = link_.HangUpCheckMs();
  if (!deadline && check_ms == 0) {
    WaitForInput({link_handle, key_handle});
    return;
  }
  Clock& clock = *console_.GetServices().clock;
  for (;;) {
    const std::uint64_t now = clock.NowMs();
    if (deadline && now >= *deadline) {
      limits_.on_limit(time_up);
      return;
    }
    const std::uint64_t left = deadline ? *deadline - now : UINT64_MAX;
    // A link that cannot signal its hang-up is looked at between slices.
    const bool slice = check_ms > 0 && check_ms < left;
    const std::uint32_t ms =
        slice ? check_ms : static_cast<std::uint32_t>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF);
    if (clock.WaitForInputMs({link_handle, key_handle}, ms) >= 0 || !slice) return;
    // Woken early (a signal): the keyboard and the link are asked again.
    if (clock.NowMs() - now < ms) return;
    link_.CheckHangUp();
  }
}

}  // namespace mivo
