// The speaker as a WAV file: 16-bit mono PCM, a square wave while a tone
// sounds, silence otherwise. Time passes only through Elapse, so the file is
// the exact music timeline, not the program's wall-clock time.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/speakers.h"
#include "sound/square_wave.h"

namespace mivo {
namespace {

constexpr std::uint32_t kSampleRate = SquareWave::kSampleRate;
constexpr std::size_t kHeaderBytes = 44;
// The RIFF size fields are 32 bits: the data stops growing where they end.
constexpr std::uint64_t kMaxSamples = (0xFFFFFFFFull - kHeaderBytes) / 2;
constexpr std::size_t kChunkSamples = 8192;

using Header = std::array<std::uint8_t, kHeaderBytes>;

Header WavHeader(std::uint32_t data_bytes) {
  Header h{};
  std::size_t at = 0;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h[at++] = static_cast<std::uint8_t>(t[i]);
  };
  auto le = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at++] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  tag("RIFF");
  le(36 + data_bytes, 4);
  tag("WAVE");
  tag("fmt ");
  le(16, 4);               // fmt chunk size
  le(1, 2);                // PCM
  le(1, 2);                // mono
  le(kSampleRate, 4);
  le(kSampleRate * 2, 4);  // bytes per second
  le(2, 2);                // bytes per frame
  le(16, 2);               // bits per sample
  tag("data");
  le(data_bytes, 4);
  return h;
}

// The file and the timeline; shared with the program-end hook so the file is
// finished whichever comes first, the speaker's end or the program's.
class WavWriter {
 public:
  WavWriter(std::FILE* file, std::string path, ProgramEnd& end)
      : file_(file), path_(std::move(path)), end_(end) {
    chunk_.reserve(kChunkSamples * 2);
  }
  ~WavWriter() { Close(); }

  bool WriteHeader() { return Put(WavHeader(0)); }

  void Tone(unsigned hz) { wave_.Tone(hz); }

  void Elapse(std::uint32_t ms) {
    if (!file_) return;
    elapsed_ms_ += ms;
    std::uint64_t target = elapsed_ms_ * kSampleRate / 1000;
    if (target > kMaxSamples) target = kMaxSamples;
    while (written_ < target) {
      const std::int16_t sample = wave_.Next();
      chunk_.push_back(static_cast<std::uint8_t>(sample & 0xFF));
      chunk_.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
      ++written_;
      if (chunk_.size() >= kChunkSamples * 2) Flush();
    }
  }

  // Writes what is buffered, patches the sizes and closes. Runs once.
  void Close() {
    if (!file_) return;
    Flush();
    const auto data_bytes = static_cast<std::uint32_t>(written_ * 2);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || !Put(WavHeader(data_bytes))) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_)
      end_.SysopLine("speaker: the WAV file " + path_ + " could not be written completely");
  }

 private:
  template <typename Bytes>
  bool Put(const Bytes& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }
  void Flush() {
    if (!chunk_.empty() && !Put(chunk_)) failed_ = true;
    chunk_.clear();
  }

  std::FILE* file_;
  std::string path_;
  ProgramEnd& end_;  // outlives the writer: made first, at the composition root
  std::vector<std::uint8_t> chunk_;
  SquareWave wave_;
  std::uint64_t elapsed_ms_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Speaker> OpenWavSpeaker(const std::string& path, ProgramEnd& end,
                                        std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot create the WAV file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto writer = std::make_shared<WavWriter>(file, path, end);
  if (!writer->WriteHeader()) {
    *error = "cannot write the WAV file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return SpeakerOver(std::move(writer), end);
}

}  // namespace mivo
