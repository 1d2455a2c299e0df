/*
 * Keeps one saved action per signal, at the same index as in a fixed table, and a flag that tells
 * Swap whether to record the actions or restore them.
 */
#include "platform/posix/saved_signals.h"

#include <signal.h>

#include <array>

namespace mivo {
namespace {

constexpr std::array kSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,  SIGTERM,
                                 SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGXFSZ};

}  // namespace

struct SavedSignals::Impl {
  std::array<struct sigaction, kSignals.size()> actions{};
  bool holding = false;
};

SavedSignals::SavedSignals() : impl_(std::make_unique<Impl>()) {}
SavedSignals::~SavedSignals() = default;

void SavedSignals::Swap() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (impl_->holding)
      sigaction(kSignals[i], &impl_->actions[i], nullptr);
    else
      sigaction(kSignals[i], nullptr, &impl_->actions[i]);
  }
  // Flipped after the loop, so one call treats the whole table alike.
  impl_->holding = !impl_->holding;
}

}  // namespace mivo
