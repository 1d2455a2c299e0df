#include "platform/posix/link_channels.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix/signals.h"

namespace mivo {
namespace {

bool IsHangUpError(int err) {
  switch (err) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESHUTDOWN:
    case EIO:
    case ENXIO:
      return true;
    default:
      return false;
  }
}

bool IsSocket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void MakeRaw(termios& t) {
  // No echo, no line editing, no signals, no CR/LF translation, 8 bits.
  // CLOCAL and the line speed stay as the BBS set them.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8 | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

std::string Reason(int err) { return std::strerror(err); }

// How long after its last write the door stays on a pty at a regular end:
// a BBS that stops reading the pty's master once the door has exited (WWIV
// reads it a byte at a time) loses what it has not read by then, and the
// slave side cannot see how much that is. With such a pump on two loaded
// cores 5 ms lost the last bytes in 5 of 20 runs and 10 ms in none: five
// times that. Its cost is in docs/performance.md.
constexpr auto kPtySettle = std::chrono::milliseconds(50);
// How long a serial line's output queue may take to empty at the end.
constexpr auto kSerialDrainLimit = std::chrono::milliseconds(1000);
constexpr int kSerialDrainLookMs = 10;

// Waits up to ms for the self-pipe (a signal) or a hang-up on fd; true when
// either came.
bool WokenOrHungUp(int fd, int ms) {
  const int wake = SignalWakeHandle();
  pollfd fds[2] = {{fd, 0, 0}, {wake, POLLIN, 0}};
  const int pr = ::poll(fds, wake >= 0 ? 2 : 1, ms);
  return pr != 0;
}

// A read or write that moved nothing: what errno says.
long Unmoved(int err, std::string* why) {
  if (err == EINTR || err == EAGAIN || err == EWOULDBLOCK) return LinkChannel::kNothingYet;
  if (IsHangUpError(err)) return LinkChannel::kHungUp;
  *why = Reason(err);
  return LinkChannel::kFailed;
}

// Whole milliseconds until the deadline, rounded up so a wait never ends
// before it; -1 for none.
int PollTimeout(LinkChannel::Deadline deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Open, connected, and something a caller can be on.
bool CheckDescriptor(int fd, const std::string& name, std::string* error) {
  if (::fcntl(fd, F_GETFD) < 0) {
    *error = name + ": not an open descriptor (" + Reason(errno) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = name + ": " + Reason(errno);
    return false;
  }
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
      *error = name + ": socket not connected (" + Reason(errno) + ")";
      return false;
    }
    return true;
  }
  if (::isatty(fd) || S_ISFIFO(st.st_mode)) return true;
  *error = name + ": not a socket, terminal or pipe";
  return false;
}

// Descriptors (one, or standard input and output): sockets get MSG_DONTWAIT
// per call and keep their modes; other descriptors are non-blocking while in
// use, a terminal raw, so a write never hangs past a hang-up.
class DescriptorChannel : public LinkChannel {
 public:
  enum class Close {
    kNever,    // the BBS's or the shell's: left open
    kAtEnd,    // handed over in a drop file, or the door's own socket
    kWithIt,   // a serial device the door opened: exclusive until closed
  };

  DescriptorChannel(int in_fd, int out_fd, Close close)
      : in_fd_(in_fd), out_fd_(out_fd), close_(close) {
    in_socket_ = IsSocket(in_fd);
    out_socket_ = out_fd == in_fd ? in_socket_ : IsSocket(out_fd);
    // Any terminal may be a serial line; one without modem lines (a pty) is
    // never found without carrier.
    watch_carrier_ = !in_socket_ && ::isatty(in_fd) != 0;
    int lines = 0;
    modem_lines_ = watch_carrier_ && ::ioctl(in_fd, TIOCMGET, &lines) == 0;
    out_terminal_ = !out_socket_ && ::isatty(out_fd) != 0;
    out_serial_ = out_terminal_ && ::ioctl(out_fd, TIOCMGET, &lines) == 0;
  }

  ~DescriptorChannel() override {
    Restore();
    if (close_ == Close::kWithIt && in_fd_ >= 0) {
      ::ioctl(in_fd_, TIOCNXCL);
      ::close(in_fd_);
    }
  }

  long Read(std::uint8_t* buf, std::size_t n, std::string* why) override {
    if (CarrierGone()) {
      *why = "carrier lost";
      return kHungUp;
    }
    const ssize_t r = in_socket_ ? ::recv(in_fd_, buf, n, MSG_DONTWAIT) : ::read(in_fd_, buf, n);
    if (r > 0) return static_cast<long>(r);
    if (r == 0) return kHungUp;
    return Unmoved(errno, why);
  }

  long Write(const std::uint8_t* bytes, std::size_t n, std::string* why) override {
    const ssize_t r = out_socket_ ? ::send(out_fd_, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(out_fd_, bytes, n);
    if (r > 0) {
      if (out_terminal_) last_write_ = std::chrono::steady_clock::now();
      return static_cast<long>(r);
    }
    return Unmoved(r < 0 ? errno : EIO, why);
  }

  // poll() on the descriptor and the signal self-pipe, so a signal that
  // arrives just before the wait is not missed.
  Waited Wait(Awaited what, Deadline deadline, std::string* why) override {
    const short events = what == Awaited::kInput ? POLLIN : POLLOUT;
    const int wake = SignalWakeHandle();
    pollfd fds[2] = {{what == Awaited::kInput ? in_fd_ : out_fd_, events, 0}, {wake, POLLIN, 0}};
    const int pr = ::poll(fds, wake >= 0 ? 2 : 1, PollTimeout(deadline));
    if (pr < 0) {
      if (errno == EINTR) return Waited::kWoken;
      *why = Reason(errno);
      return Waited::kFailed;
    }
    const short revents = fds[0].revents;
    if (revents & POLLNVAL) {
      *why = Reason(EBADF);
      return Waited::kFailed;
    }
    if ((revents & POLLHUP) && !(revents & events)) return Waited::kHungUp;
    if (revents != 0) return Waited::kReady;  // POLLERR too: the next call tells
    // Only the self-pipe: a Ctrl-Break stays counted for the keyboard.
    if (fds[1].revents != 0) DrainSignalWake();
    return Waited::kWoken;
  }

  bool HungUp(std::string* why) override {
    if (CarrierGone()) {
      *why = "carrier lost";
      return true;
    }
    pollfd p{in_fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP));
  }

  // With local mode on, DCD dropping wakes no poll: waits look again.
  std::uint32_t HangUpCheckMs() const override { return modem_lines_ ? kCarrierCheckMs : 0; }

  int WaitHandle() const override { return in_fd_; }

  void CheckEnd(ProgramEnd& end) override { CheckEndRequest(end); }

  void Start() override {
    const int fds[2] = {in_fd_, out_fd_};
    for (int i = 0; i < 2; ++i) {
      const int fd = fds[i];
      if (i == 1 && fd == fds[0]) break;
      if (i == 0 ? in_socket_ : out_socket_) continue;
      SavedModes m{fd, ::fcntl(fd, F_GETFL), false, {}};
      if (m.flags >= 0 && !(m.flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, m.flags | O_NONBLOCK);
      if (::isatty(fd) && ::tcgetattr(fd, &m.tio) == 0) {
        m.has_termios = true;
        termios raw = m.tio;
        MakeRaw(raw);
        ::tcsetattr(fd, TCSANOW, &raw);
      }
      saved_.push_back(m);
      // A pipe whose reader is gone must give EPIPE, not kill the door.
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) std::signal(SIGPIPE, SIG_IGN);
    }
    started_ = true;
  }

  void Settle() override {
    if (!out_terminal_ || out_fd_ < 0) return;
    if (out_serial_) {
      // tcdrain once the queue is empty, so flow control held shut cannot
      // keep the door from ending.
      const auto give_up = std::chrono::steady_clock::now() + kSerialDrainLimit;
      int queued = 0;
      while (::ioctl(out_fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (std::chrono::steady_clock::now() >= give_up ||
            WokenOrHungUp(out_fd_, kSerialDrainLookMs))
          return;
      }
      ::tcdrain(out_fd_);
      return;
    }
    if (!last_write_) return;
    const auto left = *last_write_ + kPtySettle - std::chrono::steady_clock::now();
    if (left > left.zero())
      WokenOrHungUp(out_fd_,
                    static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }

  void Finish() override {
    Restore();
    if (close_ == Close::kAtEnd && in_fd_ >= 0) {
      ::close(in_fd_);
      in_fd_ = out_fd_ = -1;
    }
  }

 private:
  struct SavedModes {
    int fd;
    int flags;  // file status flags before O_NONBLOCK
    bool has_termios;
    termios tio;
  };

  bool CarrierGone() {
    if (!watch_carrier_) return false;
    int lines = 0;
    const bool reported = ::ioctl(in_fd_, TIOCMGET, &lines) == 0;
    return CarrierLost(reported ? std::optional<int>(lines) : std::nullopt, carrier_);
  }

  void Restore() {
    if (!started_) return;
    started_ = false;
    // Newest first: stdin and stdout may share one open file description.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->has_termios) ::tcsetattr(it->fd, TCSANOW, &it->tio);
      if (it->flags >= 0) ::fcntl(it->fd, F_SETFL, it->flags);
    }
    saved_.clear();
  }

  int in_fd_;
  int out_fd_;
  Close close_;
  bool in_socket_ = false;
  bool out_socket_ = false;
  bool watch_carrier_ = false;  // a terminal: loss of DCD is a hang-up
  bool modem_lines_ = false;    // the terminal reports them (a serial line, not a pty)
  bool out_terminal_ = false;   // output to a terminal: a pty or a serial line
  bool out_serial_ = false;     // that terminal reports modem lines
  std::optional<std::chrono::steady_clock::time_point> last_write_;
  CarrierWatch carrier_;
  bool started_ = false;
  std::vector<SavedModes> saved_;
};

}  // namespace

bool CarrierLost(std::optional<int> modem_lines, CarrierWatch& watch) {
  return modem_lines && watch.Lost((*modem_lines & TIOCM_CD) != 0);
}

std::string SerialDeviceForPort(int port_number) {
  return "/dev/ttyS" + std::to_string(port_number - 1);
}

std::unique_ptr<LinkChannel> OpenSerialChannel(const std::string& device, std::string* error) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "Cannot open the caller's link " + device + ": " + Reason(errno);
    return nullptr;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    *error = "Cannot open the caller's link " + device + ": not a serial device";
    return nullptr;
  }
  // Exclusive use: a second door on the same port fails with EBUSY.
  ::ioctl(fd, TIOCEXCL);
  return std::make_unique<DescriptorChannel>(fd, fd, DescriptorChannel::Close::kWithIt);
}

NamedChannel OptionChannel(const LinkOption& link, std::string* error) {
  if (link.kind == LinkOption::Kind::kStdio) {
    if (!CheckDescriptor(0, "standard input", error)) return {};
    if (!CheckDescriptor(1, "standard output", error)) return {};
    return {std::make_unique<DescriptorChannel>(0, 1, DescriptorChannel::Close::kNever),
            "standard input and output"};
  }
  std::string name = "descriptor " + std::to_string(link.fd);
  if (!CheckDescriptor(link.fd, name, error)) return {};
  return {std::make_unique<DescriptorChannel>(link.fd, link.fd, DescriptorChannel::Close::kNever),
          std::move(name)};
}

std::unique_ptr<LinkChannel> HandedOverChannel(int fd, bool socket_required,
                                               const std::string& name, std::string* error) {
  if (::fcntl(fd, F_GETFD) < 0) {
    *error = name + ": not an open descriptor (" + Reason(errno) + ")";
    return nullptr;
  }
  if (socket_required && !IsSocket(fd)) {
    *error = name + ": not a socket";
    return nullptr;
  }
  if (!CheckDescriptor(fd, name, error)) return nullptr;
  return std::make_unique<DescriptorChannel>(fd, fd, DescriptorChannel::Close::kAtEnd);
}

std::unique_ptr<LinkChannel> OwnSocketChannel(int fd, const std::string& name,
                                              std::string* error) {
  if (!IsSocket(fd)) {
    *error = name + ": not a socket";
    return nullptr;
  }
  if (!CheckDescriptor(fd, name, error)) return nullptr;
  return std::make_unique<DescriptorChannel>(fd, fd, DescriptorChannel::Close::kAtEnd);
}

std::unique_ptr<BufferedLink> OpenDescriptorLink(int in_fd, int out_fd, const std::string& name,
                                                 ProgramEnd& end, std::string* error) {
  if (!CheckDescriptor(in_fd, name, error)) return nullptr;
  if (out_fd != in_fd && !CheckDescriptor(out_fd, name, error)) return nullptr;
  return std::make_unique<BufferedLink>(BufferedLink::Share(
      std::make_unique<DescriptorChannel>(in_fd, out_fd, DescriptorChannel::Close::kNever), name,
      end));
}

}  // namespace mivo
