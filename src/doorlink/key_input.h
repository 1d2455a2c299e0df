// ReadKeyEither: the next key from the caller (over the link, through the key
// decoder) or from the sysop at the local keyboard.
#pragma once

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

 private:
  // One whole key from the caller; called when a byte is waiting.
  KeyCode ReadCallerKey();

  Console& console_;
  CallerLink& link_;
  KeyDecoder decoder_;
  bool have_kept_key_ = false;  // a caller key held back for the next call
  KeyCode kept_key_ = 0;
};

}  // namespace mivo
