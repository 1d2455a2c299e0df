// The program's own signal dispositions, set aside while a child program runs
// and put back afterwards: the host's form of exchanging the saved interrupt
// vectors around a program start.
#pragma once

#include <memory>

namespace mivo {

class SavedSignals {
 public:
  SavedSignals();
  ~SavedSignals();
  SavedSignals(const SavedSignals&) = delete;
  SavedSignals& operator=(const SavedSignals&) = delete;

  // The first call records the current dispositions of the signals a program
  // of ours handles (hang-up, Ctrl-C, Ctrl-\, broken pipe, termination, job
  // control, window size, file-size limit); the second puts them back
  // exactly, and so on in turn.
  void Swap();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mivo
