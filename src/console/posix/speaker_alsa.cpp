// The sound card through ALSA: a background thread feeds the "default" PCM a
// square wave at the current frequency, or silence. After a stretch of
// silence it stops the stream and sleeps until the next tone.
#include <memory>
#include <string>

#include "console/posix/speaker_backends.h"

#ifdef MIVO_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "console/square_wave.h"

namespace mivo {
namespace {

constexpr unsigned kSampleRate = SquareWave::kSampleRate;
constexpr unsigned kLatencyUs = 50000;          // how far the sound may lag the music
constexpr snd_pcm_uframes_t kChunkFrames = 441;  // 10 ms per write
constexpr unsigned kIdleChunks = 50;             // 0.5 s of silence, then the stream stops

// The library reports open failures on standard error by itself; we report
// them our way.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaDevice {
 public:
  explicit AlsaDevice(snd_pcm_t* pcm) : pcm_(pcm), thread_([this] { Run(); }) {}
  ~AlsaDevice() { Close(); }

  void Tone(unsigned hz) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hz_ = hz;
    }
    wake_.notify_one();
  }

  // Stops the thread and lets the device go. Runs once.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      closed_ = true;
      hz_ = 0;
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

 private:
  void Run() {
    std::vector<std::int16_t> chunk(kChunkFrames);
    SquareWave wave;
    unsigned silent_chunks = 0;
    bool stopped = false;
    for (;;) {
      unsigned hz;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (hz_ == 0 && silent_chunks >= kIdleChunks && !closed_) {
          if (!stopped) {
            lock.unlock();
            snd_pcm_drop(pcm_);
            lock.lock();
            stopped = true;
          }
          wake_.wait(lock, [this] { return hz_ != 0 || closed_; });
        }
        if (closed_) return;
        hz = hz_;
      }
      if (stopped) {
        snd_pcm_prepare(pcm_);
        stopped = false;
      }
      wave.Tone(hz);
      silent_chunks = hz == 0 ? silent_chunks + 1 : 0;
      for (auto& sample : chunk) sample = wave.Next();
      if (!WriteChunk(chunk)) return;
    }
  }

  // Blocks until the device takes the chunk; false once the device is gone.
  bool WriteChunk(const std::vector<std::int16_t>& chunk) {
    snd_pcm_uframes_t done = 0;
    while (done < chunk.size()) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, chunk.data() + done, chunk.size() - done);
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      done += static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
  }

  snd_pcm_t* pcm_;
  std::mutex mutex_;
  std::condition_variable wake_;
  unsigned hz_ = 0;
  bool closed_ = false;
  std::thread thread_;  // last: starts once everything above is set
};

class AlsaSpeaker : public Speaker {
 public:
  explicit AlsaSpeaker(std::shared_ptr<AlsaDevice> device) : device_(std::move(device)) {}
  ~AlsaSpeaker() override { device_->Close(); }
  void ToneOn(unsigned hz) override { device_->Tone(hz); }
  void ToneOff() override { device_->Tone(0); }

 private:
  std::shared_ptr<AlsaDevice> device_;
};

}  // namespace

std::unique_ptr<Speaker> OpenAlsaSpeaker(ProgramEnd& end, std::string* error,
                                         const char* pcm_name) {
  snd_lib_error_set_handler(QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  // Non-blocking open, so a busy device fails instead of hanging; writes block.
  int err = snd_pcm_open(&pcm, pcm_name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    *error = std::string("cannot open the ALSA device \"") + pcm_name +
             "\": " + snd_strerror(err);
    return nullptr;
  }
  err = snd_pcm_nonblock(pcm, 0);
  if (err >= 0)
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                             kSampleRate, 1, kLatencyUs);
  if (err < 0) {
    *error = std::string("cannot set up the ALSA device \"") + pcm_name +
             "\": " + snd_strerror(err);
    snd_pcm_close(pcm);
    return nullptr;
  }
  auto device = std::make_shared<AlsaDevice>(pcm);
  end.AtEnd([weak = std::weak_ptr<AlsaDevice>(device)] {
    if (auto d = weak.lock()) d->Close();
  });
  return std::make_unique<AlsaSpeaker>(std::move(device));
}

}  // namespace mivo

#else  // no ALSA in this build

namespace mivo {

std::unique_ptr<Speaker> OpenAlsaSpeaker(ProgramEnd&, std::string* error, const char*) {
  *error = "this build has no ALSA support (install libasound2-dev and rebuild)";
  return nullptr;
}

}  // namespace mivo

#endif
