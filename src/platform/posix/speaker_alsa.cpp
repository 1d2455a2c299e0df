// The sound card through ALSA: a background thread feeds the "default" PCM a
// square wave at the current frequency, or silence. After a stretch of
// silence it stops the stream and sleeps until the next tone. The library is
// loaded with dlopen when the speaker is opened: a session without the sound
// card neither maps it nor needs it installed.
#include <memory>
#include <string>

#include "platform/posix/speaker_backends.h"

#ifdef MIVO_HAVE_ALSA

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/speakers.h"
#include "sound/square_wave.h"

namespace mivo {
namespace {

constexpr unsigned kSampleRate = SquareWave::kSampleRate;
constexpr unsigned kLatencyUs = 50000;          // how far the sound may lag the music
constexpr snd_pcm_uframes_t kChunkFrames = 441;  // 10 ms per write
constexpr unsigned kIdleChunks = 50;             // 0.5 s of silence, then the stream stops

// The library reports open failures on standard error by itself; we report
// them our way.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The few entry points the speaker uses, from libasound.so.2.
struct AlsaLibrary {
  decltype(&::snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&::snd_pcm_open) pcm_open;
  decltype(&::snd_pcm_nonblock) pcm_nonblock;
  decltype(&::snd_pcm_set_params) pcm_set_params;
  decltype(&::snd_pcm_writei) pcm_writei;
  decltype(&::snd_pcm_recover) pcm_recover;
  decltype(&::snd_pcm_prepare) pcm_prepare;
  decltype(&::snd_pcm_drop) pcm_drop;
  decltype(&::snd_pcm_close) pcm_close;
  decltype(&::snd_strerror) strerror;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(handle, name));
  return f != nullptr;
}

// Loaded once, on first use, and kept; nullptr (with *error) when it cannot be.
const AlsaLibrary* LoadAlsa(std::string* error) {
  static std::string why;
  static const AlsaLibrary* loaded = []() -> const AlsaLibrary* {
    void* h = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      why = std::string("cannot load the ALSA library: ") + ::dlerror();
      return nullptr;
    }
    static AlsaLibrary lib;
    if (Resolve(h, "snd_lib_error_set_handler", lib.lib_error_set_handler) &&
        Resolve(h, "snd_pcm_open", lib.pcm_open) &&
        Resolve(h, "snd_pcm_nonblock", lib.pcm_nonblock) &&
        Resolve(h, "snd_pcm_set_params", lib.pcm_set_params) &&
        Resolve(h, "snd_pcm_writei", lib.pcm_writei) &&
        Resolve(h, "snd_pcm_recover", lib.pcm_recover) &&
        Resolve(h, "snd_pcm_prepare", lib.pcm_prepare) &&
        Resolve(h, "snd_pcm_drop", lib.pcm_drop) && Resolve(h, "snd_pcm_close", lib.pcm_close) &&
        Resolve(h, "snd_strerror", lib.strerror))
      return &lib;
    why = std::string("the ALSA library lacks a function: ") + ::dlerror();
    ::dlclose(h);
    return nullptr;
  }();
  if (loaded == nullptr) *error = why;
  return loaded;
}

class AlsaDevice {
 public:
  AlsaDevice(const AlsaLibrary& alsa, snd_pcm_t* pcm)
      : alsa_(alsa), pcm_(pcm), thread_([this] { Run(); }) {}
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
    alsa_.pcm_drop(pcm_);
    alsa_.pcm_close(pcm_);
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
            alsa_.pcm_drop(pcm_);
            lock.lock();
            stopped = true;
          }
          wake_.wait(lock, [this] { return hz_ != 0 || closed_; });
        }
        if (closed_) return;
        hz = hz_;
      }
      if (stopped) {
        alsa_.pcm_prepare(pcm_);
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
      snd_pcm_sframes_t n = alsa_.pcm_writei(pcm_, chunk.data() + done, chunk.size() - done);
      if (n < 0) {
        if (alsa_.pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      done += static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
  }

  const AlsaLibrary& alsa_;
  snd_pcm_t* pcm_;
  std::mutex mutex_;
  std::condition_variable wake_;
  unsigned hz_ = 0;
  bool closed_ = false;
  std::thread thread_;  // last: starts once everything above is set
};

}  // namespace

std::unique_ptr<Speaker> OpenAlsaSpeaker(ProgramEnd& end, std::string* error,
                                         const char* pcm_name) {
  const AlsaLibrary* alsa = LoadAlsa(error);
  if (alsa == nullptr) return nullptr;
  alsa->lib_error_set_handler(QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  // Non-blocking open, so a busy device fails instead of hanging; writes block.
  int err = alsa->pcm_open(&pcm, pcm_name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    *error = std::string("cannot open the ALSA device \"") + pcm_name +
             "\": " + alsa->strerror(err);
    return nullptr;
  }
  err = alsa->pcm_nonblock(pcm, 0);
  if (err >= 0)
    err = alsa->pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               kSampleRate, 1, kLatencyUs);
  if (err < 0) {
    *error = std::string("cannot set up the ALSA device \"") + pcm_name +
             "\": " + alsa->strerror(err);
    alsa->pcm_close(pcm);
    return nullptr;
  }
  auto device = std::make_shared<AlsaDevice>(*alsa, pcm);
  return SpeakerOver(std::move(device), end);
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
