// ReadKeyEither: the next key from the caller (over the link, through the key
// decoder) or from the sysop at the local keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/console.h"
#include "doorlink/caller_link.h"
#include "doorlink/key_code.h"
#include "doorlink/key_decoder.h"

namespace mivo {

class KeyInput {
 public:
  KeyInput(Console& console, CallerLink& link) : console_(console), link_(link) {}

  // Blocks (without spinning) until the caller or the sysop gives a key; the
  // caller is asked first in each pass. When both give one in the same pass,
  // the sysop's is returned and the caller's comes with the next call.
  KeyCode ReadKeyEither();

  // While a limit is set, a wait for a key that outlasts it calls on_limit
  // (which ends the program): idle_ms after the wait began (0: none), or the
  // clock's time_up_at_ms (nullopt: none), whichever comes first.
  struct Limits {
    std::uint32_t idle_ms = 0;
    std::optional<std::uint64_t> time_up_at_ms;
    std::function<void(bool time_up)> on_limit;
  };
  void SetLimits(Limits limits) { limits_ = std::move(limits); }

 private:
  // Sleeps until the link or the keyboard has something, or a limit is
  // reached (idle_deadline: when this key wait runs out).
  void Wait(std::optional<std::uint64_t> idle_deadline);

  // One whole key from the caller; called when a byte is waiting. None when
  // the bytes waiting were no key (NULs).
  std::optional<KeyCode> ReadCallerKey();

  Console& console_;
  CallerLink& link_;
  KeyDecoder decoder_;
  Limits limits_;
  bool have_kept_key_ = false;  // a caller key held back for the next call
  KeyCode kept_key_ = 0;
};

}  // namespace mivo
