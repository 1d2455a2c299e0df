// The Linux PC speaker: the pcspkr input device (EV_SND / SND_TONE), or the
// KIOCSOUND ioctl of a virtual console.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/speaker_backends.h"
#include "sound/speakers.h"

namespace mivo {
namespace {

constexpr unsigned long kPitClock = 1193181;

// Asks in two steps, first whether the device has sound events at all, then whether SND_TONE is
// among them. A device that refuses either question counts as having no tone.
bool HasToneEvent(int fd) {
  unsigned long types = 0;
  unsigned long sounds = 0;
  if (ioctl(fd, EVIOCGBIT(0, sizeof types), &types) < 0) return false;
  if (!(types & (1ul << EV_SND))) return false;
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), &sounds) < 0) return false;
  return (sounds & (1ul << SND_TONE)) != 0;
}

bool NameHasPcspkr(int fd) {
  char name[256] = {};
  if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) return false;
  return std::strstr(name, "pcspkr") != nullptr;
}

// Sorted names in dir that satisfy keep, as full paths.
std::vector<std::string> Entries(const std::string& dir, bool (*keep)(const char*)) {
  std::vector<std::string> out;
  // A directory that is missing or unreadable gives an empty list, and OpenDevice moves on to its
  // next source.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (keep(e->d_name)) out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  // readdir has no fixed order; sorting makes the choice repeatable. It sorts as text, so event10
  // comes before event2.
  std::sort(out.begin(), out.end());
  return out;
}

bool IsSpeakerPath(const char* name) {
  const std::size_t n = std::strlen(name);
  constexpr char kSuffix[] = "-event-spkr";
  // sizeof counts the closing zero, hence the minus one, giving 11. "platform-pcspkr-event-spkr"
  // has 26 characters, so the comparison starts at offset 15. The suffix alone does not match.
  constexpr std::size_t kLen = sizeof kSuffix - 1;
  return n > kLen && std::strcmp(name + n - kLen, kSuffix) == 0;
}

bool IsEventNode(const char* name) { return std::strncmp(name, "event", 5) == 0; }

class BeepDevice {
 public:
  enum class Kind { kInputEvent, kConsoleIoctl };
  BeepDevice(int fd, Kind kind) : fd_(fd), kind_(kind) {}
  ~BeepDevice() { Close(); }

  void Tone(unsigned hz) {
    // Once Close has set fd_ to -1, a late tone does nothing instead of writing to a descriptor
    // number that may have been reused.
    if (fd_ < 0) return;
    if (kind_ == Kind::kInputEvent) {
      input_event ev{};
      ev.type = EV_SND;
      ev.code = SND_TONE;
      ev.value = static_cast<int>(hz);
      // A failed write loses just this tone; nothing is reported.
      [[maybe_unused]] ssize_t n = write(fd_, &ev, sizeof ev);
    } else {
      // KIOCSOUND takes a period in timer clock ticks, not a frequency: 440 Hz gives 1193181 / 440
      // = 2711. Zero means silence, so a pitch above the clock rate is held at 1 instead of
      // rounding down to 0.
      ioctl(fd_, KIOCSOUND, hz == 0 ? 0ul : std::max(1ul, kPitClock / hz));
    }
  }

  // Silences the speaker and lets the device go. Runs once.
  void Close() {
    if (fd_ < 0) return;
    // Must come before the close: a tone sounds until it is told to stop, and Tone needs the open
    // descriptor.
    Tone(0);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  Kind kind_;
};

// Tries the sources in turn and keeps the first that proves usable. Each descriptor opened is
// either handed to a BeepDevice, which then owns it, or closed before the next try. Returns
// nullptr when none serves.
std::shared_ptr<BeepDevice> OpenDevice() {
  // The speaker's own input device, by its stable path first.
  for (const std::string& path : Entries("/dev/input/by-path", IsSpeakerPath)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (HasToneEvent(fd)) return std::make_shared<BeepDevice>(fd, BeepDevice::Kind::kInputEvent);
    close(fd);
  }
  for (const std::string& path : Entries("/dev/input", IsEventNode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (NameHasPcspkr(fd) && HasToneEvent(fd))
      return std::make_shared<BeepDevice>(fd, BeepDevice::Kind::kInputEvent);
    close(fd);
  }
  // A virtual console; the silent ioctl proves it takes KIOCSOUND.
  for (const char* path : {"/dev/tty0", "/dev/console"}) {
    // O_NOCTTY keeps the console from becoming the program's controlling terminal, which would
    // bring its keyboard signals and hang-ups along.
    const int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (ioctl(fd, KIOCSOUND, 0ul) == 0)
      return std::make_shared<BeepDevice>(fd, BeepDevice::Kind::kConsoleIoctl);
    close(fd);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Speaker> OpenBeepSpeaker(ProgramEnd& end, std::string* error) {
  auto device = OpenDevice();
  if (!device) {
    *error =
        "no PC speaker could be opened (no usable pcspkr device in /dev/input, "
        "no KIOCSOUND on /dev/tty0 or /dev/console; is the pcspkr module loaded and "
        "are you allowed to write to it?)";
    return nullptr;
  }
  return SpeakerOver(std::move(device), end);
}

}  // namespace mivo
