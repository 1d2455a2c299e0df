#include "doorlink/key_input.h"

#include <optional>

#include "console/wait.h"

namespace mivo {

KeyCode KeyInput::ReadCallerKey() {
  for (;;) {
    if (const std::optional<KeyCode> key = decoder_.Feed(link_.RemoteReadChar())) return *key;
    // ESC stands alone unless the next byte is already here when it is read.
    if (!link_.RemoteCharReady())
      if (const std::optional<KeyCode> key = decoder_.NothingWaiting()) return *key;
  }
}

KeyCode KeyInput::ReadKeyEither() {
  if (have_kept_key_) {
    have_kept_key_ = false;
    return kept_key_;
  }
  for (;;) {
    bool caller_has_key = false;
    KeyCode caller_key = 0;
    if (link_.RemoteCharReady()) {
      caller_key = ReadCallerKey();
      caller_has_key = true;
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
    const int link_handle = link_.WaitHandle();
    const Keyboard* keyboard = console_.GetServices().keyboard;
    const int key_handle = keyboard != nullptr ? keyboard->WaitHandle() : -1;
    WaitForInput({link_handle, key_handle});
  }
}

}  // namespace mivo
