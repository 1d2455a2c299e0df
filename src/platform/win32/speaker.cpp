// The speaker devices on Windows: wave-out (`wave`, a square wave fed by a
// thread of its own) and Beep. ALSA is the POSIX sound card: `alsa` is refused
// with a line naming `wave`, as a device that cannot open is.
// windows.h first: the wave-out header needs its types.
#include "platform/win32/win32.h"

#include <mmsystem.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "sound/speakers.h"
#include "sound/square_wave.h"

namespace mivo {
namespace {

constexpr unsigned kChunkFrames = 441;  // 10 ms per buffer
constexpr std::size_t kBuffers = 5;     // how far the sound may lag the music

class WaveOutDevice {
 public:
  WaveOutDevice(HWAVEOUT device, HANDLE done) : device_(device), done_(done) {
    for (auto& b : buffers_) {
      b.samples.assign(kChunkFrames, 0);
      b.header.lpData = reinterpret_cast<LPSTR>(b.samples.data());
      b.header.dwBufferLength = kChunkFrames * sizeof(std::int16_t);
      waveOutPrepareHeader(device_, &b.header, sizeof b.header);
      b.header.dwFlags |= WHDR_DONE;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~WaveOutDevice() { Close(); }

  void Tone(unsigned hz) { hz_.store(hz > 18 ? hz : 0); }

  void Close() {
    if (closed_.exchange(true)) return;
    SetEvent(done_);
    if (thread_.joinable()) thread_.join();
    waveOutReset(device_);
    for (auto& b : buffers_) waveOutUnprepareHeader(device_, &b.header, sizeof b.header);
    waveOutClose(device_);
    CloseHandle(done_);
  }

 private:
  struct Buffer {
    WAVEHDR header{};
    std::vector<std::int16_t> samples;
  };

  void Run() {
    while (!closed_.load()) {
      for (auto& b : buffers_) {
        if (!(b.header.dwFlags & WHDR_DONE)) continue;
        wave_.Tone(hz_.load());
        for (auto& s : b.samples) s = wave_.Next();
        b.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        waveOutWrite(device_, &b.header, sizeof b.header);
      }
      WaitForSingleObject(done_, 100);
    }
  }

  HWAVEOUT device_;
  HANDLE done_;
  std::array<Buffer, kBuffers> buffers_;
  SquareWave wave_;
  std::atomic<unsigned> hz_{0};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

std::unique_ptr<Speaker> OpenWaveOutSpeaker(ProgramEnd& end, std::string* error) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = SquareWave::kSampleRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = SquareWave::kSampleRate * 2;
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device = nullptr;
  const MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done),
                                 0, CALLBACK_EVENT);
  if (r != MMSYSERR_NOERROR) {
    CloseHandle(done);
    *error = "no wave-out device opens (" + std::to_string(r) + ")";
    return nullptr;
  }
  return SpeakerOver(std::make_shared<WaveOutDevice>(device, done), end);
}

// Beep blocks for its whole length: a thread sounds the tone in short beeps
// while it is on.
class BeepDevice {
 public:
  BeepDevice() : thread_([this] { Run(); }) {}
  ~BeepDevice() { Close(); }
  void Tone(unsigned hz) {
    hz_.store(hz > 36 && hz < 32768 ? hz : 0);
    SetEvent(wake_);
  }
  void Close() {
    if (closed_.exchange(true)) return;
    hz_.store(0);
    SetEvent(wake_);
    if (thread_.joinable()) thread_.join();
    CloseHandle(wake_);
  }

 private:
  void Run() {
    while (!closed_.load()) {
      const unsigned hz = hz_.load();
      if (hz == 0) {
        WaitForSingleObject(wake_, INFINITE);
        continue;
      }
      ::Beep(hz, 20);
    }
  }

  HANDLE wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<unsigned> hz_{0};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Speaker> OpenSpeakerDevice(SpeakerOption::Kind kind, ProgramEnd& end,
                                           std::string* error) {
  switch (kind) {
    case SpeakerOption::Kind::kBeep: return SpeakerOver(std::make_shared<BeepDevice>(), end);
    case SpeakerOption::Kind::kWave: return OpenWaveOutSpeaker(end, error);
    case SpeakerOption::Kind::kAlsa:
      *error = "ALSA is the sound card on Linux; on Windows it is --speaker=wave";
      return nullptr;
    default: break;
  }
  // The sound card when there is one.
  if (waveOutGetNumDevs() == 0) return nullptr;
  return OpenWaveOutSpeaker(end, error);
}

}  // namespace mivo
