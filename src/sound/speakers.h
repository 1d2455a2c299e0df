// The speakers every platform has, and the choice of a speaker by its
// --speaker= word (MakeSpeaker in platform/host.h, written once): silence and
// the WAV file here, the devices (the PC speaker, the sound card) from the
// platform's OpenSpeakerDevice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/program_end.h"
#include "cli/device_options.h"
#include "console/services.h"

namespace mivo {

// A speaker over a device that the program's end may close before the
// speaker goes: whichever comes first closes it. Device: Tone(hz), 0 for
// silence; Close(), which a second call leaves alone; and Elapse(ms) where
// the device keeps the music's time itself (the WAV file).
template <typename Device>
std::unique_ptr<Speaker> SpeakerOver(std::shared_ptr<Device> device, ProgramEnd& end) {
  class DeviceSpeaker : public Speaker {
   public:
    explicit DeviceSpeaker(std::shared_ptr<Device> d) : device_(std::move(d)) {}
    ~DeviceSpeaker() override { device_->Close(); }
    void ToneOn(unsigned hz) override { device_->Tone(hz); }
    void ToneOff() override { device_->Tone(0); }
    void Elapse(std::uint32_t ms) override {
      if constexpr (requires { device_->Elapse(ms); }) device_->Elapse(ms);
    }

   private:
    std::shared_ptr<Device> device_;
  };
  end.AtEnd([weak = std::weak_ptr<Device>(device)] {
    if (auto d = weak.lock()) d->Close();
  });
  return std::make_unique<DeviceSpeaker>(std::move(device));
}

// Silent; the console still waits every duration on its clock.
class NoSpeaker : public Speaker {
 public:
  void ToneOn(unsigned) override {}
  void ToneOff() override {}
};

// The music's exact timeline as a 16-bit mono WAV file (C library only),
// finished when end ends the program. nullptr and *error when the file
// cannot be made.
std::unique_ptr<Speaker> OpenWavSpeaker(const std::string& path, ProgramEnd& end,
                                        std::string* error);

// Each platform's devices for kBeep, kAlsa, kWave and kAuto: nullptr and
// *error when the device cannot be opened, or is not on this platform (the
// other platform's sound card: the line names this one's). For kAuto the
// first device that opens, or nullptr.
std::unique_ptr<Speaker> OpenSpeakerDevice(SpeakerOption::Kind kind, ProgramEnd& end,
                                           std::string* error);

}  // namespace mivo
