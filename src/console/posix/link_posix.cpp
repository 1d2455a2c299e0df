#include "console/posix/link_posix.h"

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

#include "console/posix/signals.h"
#include "console/program_end.h"

namespace mivo {

// What one link owns: its descriptors, the modes to put back, both buffers.
// Shared with the program-end hook, which may outlive the PosixLink.
struct LinkCore {
  struct SavedModes {
    int fd;
    int flags;  // file status flags before O_NONBLOCK
    bool has_termios;
    termios tio;
  };

  ProgramEnd* end = nullptr;  // what a hang-up or an end signal ends
  int in_fd = -1;
  int out_fd = -1;
  bool in_socket = false;
  bool out_socket = false;
  bool owns_fd = false;  // serial: closed with the link
  bool watch_carrier = false;  // a terminal: loss of DCD is a hang-up
  bool modem_lines = false;    // the terminal reports them (a serial line, not a pty)
  bool carrier_seen = false;
  // A descriptor handed over in a drop file: closed at the end, never shut
  // down, after the farewell bytes, so the BBS goes on with its caller.
  bool close_at_end = false;
  std::string farewell;
  std::string name;

  bool activated = false;
  bool restored = false;
  std::vector<SavedModes> saved;

  std::vector<std::uint8_t> out;
  std::uint8_t in[4096];
  std::size_t in_pos = 0;
  std::size_t in_len = 0;

  bool hung_up = false;   // nothing more is sent once the caller is gone
  bool writing = false;   // a write loop is running (a signal may end us inside it)
  bool ending = false;    // the program-end flush: never end the program again
  std::size_t write_calls = 0;
  std::uint32_t stall_ms = 0;  // output not taken for this long calls on_stall
  std::function<void()> on_stall;

  ~LinkCore() {
    Restore();
    if (owns_fd && in_fd >= 0) {
      ::ioctl(in_fd, TIOCNXCL);
      ::close(in_fd);
    }
  }

  void Activate();
  void Restore();
  void WriteOut(const std::uint8_t* p, std::size_t n, int budget_ms);
  void Flush(int budget_ms = -1);
  bool Fill(bool block);
  void EndFlush();
  [[noreturn]] void HangUp(const char* line = "Caller hung up");
  void CheckHangUp();
  void CheckCarrier();
  [[noreturn]] void Fail(const char* what, int err);
  int Poll(int fd, short events, int timeout_ms, bool act_on_signals);
};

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

std::shared_ptr<LinkCore> MakeCore(int in_fd, int out_fd, std::string name, bool owns_fd,
                                   ProgramEnd& end) {
  auto core = std::make_shared<LinkCore>();
  core->end = &end;
  core->in_fd = in_fd;
  core->out_fd = out_fd;
  core->in_socket = IsSocket(in_fd);
  core->out_socket = out_fd == in_fd ? core->in_socket : IsSocket(out_fd);
  core->owns_fd = owns_fd;
  // Any terminal may be a serial line; one without modem lines (a pty) is
  // never found without carrier.
  core->watch_carrier = !core->in_socket && ::isatty(in_fd) != 0;
  int lines = 0;
  core->modem_lines = core->watch_carrier && ::ioctl(in_fd, TIOCMGET, &lines) == 0;
  core->name = std::move(name);
  return core;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Waits for events on fd, or for SIGTERM/SIGHUP (through the signal
// self-pipe, so one that arrives just before the poll is not missed). Gives
// fd's revents, 0 when the time is up (or, with act_on_signals false, when a
// signal cut the wait short), -1 with errno when poll fails.
int LinkCore::Poll(int fd, short events, int timeout_ms, bool act_on_signals) {
  const int wake = timeout_ms != 0 ? SignalWakeHandle() : -1;
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  const nfds_t count = wake >= 0 ? 2 : 1;
  for (;;) {
    if (act_on_signals) CheckEndSignals(*end);
    const int pr = ::poll(fds, count, timeout_ms);
    if (pr < 0) {
      if (errno != EINTR) return -1;
      if (!act_on_signals) return 0;
      continue;
    }
    if (pr == 0) return 0;
    if (fds[0].revents != 0) return fds[0].revents;
    // Only the self-pipe: a Ctrl-Break stays counted for the keyboard.
    DrainSignalWake();
    if (!act_on_signals) return 0;
  }
}

void LinkCore::Activate() {
  if (activated) return;
  activated = true;
  out.reserve(kOutputBufferSize);  // only a session that reaches the caller needs it
  const int fds[2] = {in_fd, out_fd};
  for (int i = 0; i < 2; ++i) {
    const int fd = fds[i];
    if (i == 1 && fd == fds[0]) break;
    // Sockets get MSG_DONTWAIT per call and keep their modes; other
    // descriptors are switched to non-blocking so a write never hangs past a
    // hang-up.
    const bool socket = i == 0 ? in_socket : out_socket;
    if (socket) continue;
    SavedModes m{fd, ::fcntl(fd, F_GETFL), false, {}};
    if (m.flags >= 0 && !(m.flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, m.flags | O_NONBLOCK);
    if (::isatty(fd) && ::tcgetattr(fd, &m.tio) == 0) {
      m.has_termios = true;
      termios raw = m.tio;
      MakeRaw(raw);
      ::tcsetattr(fd, TCSANOW, &raw);
    }
    saved.push_back(m);
    // A pipe whose reader is gone must give EPIPE, not kill the door.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) std::signal(SIGPIPE, SIG_IGN);
  }
}

void LinkCore::Restore() {
  if (restored || !activated) return;
  restored = true;
  // Newest first: stdin and stdout may share one open file description.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->has_termios) ::tcsetattr(it->fd, TCSANOW, &it->tio);
    if (it->flags >= 0) ::fcntl(it->fd, F_SETFL, it->flags);
  }
}

void LinkCore::HangUp(const char* line) {
  hung_up = true;
  out.clear();
  end->End(1, line, "hang-up");
}

void LinkCore::CheckCarrier() {
  if (!watch_carrier || hung_up || ending) return;
  int lines = 0;
  const bool reported = ::ioctl(in_fd, TIOCMGET, &lines) == 0;
  if (CarrierLost(reported ? std::optional<int>(lines) : std::nullopt, carrier_seen))
    HangUp("Caller hung up (carrier lost)");
}

void LinkCore::Fail(const char* what, int err) {
  hung_up = true;
  out.clear();
  end->End(1, "Link to the caller (" + name + "): " + what + " failed: " + Reason(err));
}

// Returns when the kernel has taken all n bytes. budget_ms < 0: no limit;
// otherwise gives up (silently) when the time is spent, for the last flush.
void LinkCore::WriteOut(const std::uint8_t* p, std::size_t n, int budget_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  writing = true;
  while (n > 0 && !hung_up) {
    const ssize_t r = out_socket ? ::send(out_fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : ::write(out_fd, p, n);
    ++write_calls;
    if (r > 0) {
      p += r;
      n -= static_cast<std::size_t>(r);
      continue;
    }
    const int err = r < 0 ? errno : EIO;
    if (err == EINTR) {
      if (!ending) CheckEndSignals(*end);
      continue;
    }
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // The caller is slow: wait for room, watching for a hang-up meanwhile.
      const bool stall_watch = budget_ms < 0 && stall_ms > 0 && on_stall && !ending;
      const int timeout = stall_watch ? static_cast<int>(stall_ms)
                          : budget_ms < 0 ? -1
                                          : RemainingMs(deadline);
      if (budget_ms >= 0 && timeout == 0) break;
      const int revents = Poll(out_fd, POLLOUT, timeout, !ending);
      if (revents == 0 && stall_watch) {
        // The caller takes nothing: the session ends; what is queued is dropped.
        writing = false;
        hung_up = true;
        on_stall();
        return;
      }
      if (revents == 0) continue;
      if (revents < 0 || (revents & POLLNVAL)) {
        if (ending) break;
        writing = false;
        Fail("poll", revents < 0 ? errno : EBADF);
      }
      if ((revents & POLLHUP) && !(revents & POLLOUT)) {
        if (ending) break;
        writing = false;
        HangUp();
      }
      continue;  // POLLOUT or POLLERR: the next write tells
    }
    if (ending) break;
    writing = false;
    if (IsHangUpError(err)) HangUp();
    Fail("write", err);
  }
  writing = false;
}

void LinkCore::Flush(int budget_ms) {
  if (out.empty()) return;
  if (hung_up) {
    out.clear();
    return;
  }
  WriteOut(out.data(), out.size(), budget_ms);
  out.clear();
}

// At a regular end what is still buffered goes out, but never after a
// hang-up (SIGTERM and SIGHUP too), never inside a write that a signal
// interrupted, and never for longer than a second.
void LinkCore::EndFlush() {
  if (end->How() == "hang-up") {
    hung_up = true;
    out.clear();
  }
  if (!hung_up && !writing && activated) {
    ending = true;
    out.insert(out.end(), farewell.begin(), farewell.end());
    Flush(1000);
  }
  Restore();
  if (close_at_end && in_fd >= 0) {
    ::close(in_fd);
    in_fd = out_fd = -1;
  }
}

void LinkCore::CheckHangUp() {
  if (hung_up || ending) return;
  CheckCarrier();
  pollfd p{in_fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP))) HangUp();
}

// Reads what is there into the read-ahead buffer. block: wait for it.
bool LinkCore::Fill(bool block) {
  if (hung_up) return false;
  // A line with local mode on gives no sign when carrier drops: a blocking
  // read looks at DCD again every second.
  const int timeout = !block ? 0 : watch_carrier ? static_cast<int>(kCarrierCheckMs) : -1;
  for (;;) {
    CheckCarrier();
    const int revents = Poll(in_fd, POLLIN, timeout, true);
    if (revents == 0) {
      if (block) continue;
      return false;
    }
    if (revents < 0 || (revents & POLLNVAL)) Fail("poll", revents < 0 ? errno : EBADF);
    // POLLIN, POLLHUP or POLLERR: the read says which.
    const ssize_t n = in_socket ? ::recv(in_fd, in, sizeof in, MSG_DONTWAIT)
                                : ::read(in_fd, in, sizeof in);
    if (n > 0) {
      in_pos = 0;
      in_len = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) HangUp();
    const int err = errno;
    if (err == EINTR) {
      CheckEndSignals(*end);
      continue;
    }
    if (err == EAGAIN || err == EWOULDBLOCK) {
      if (revents & POLLHUP) HangUp();
      if (!block) return false;
      continue;
    }
    if (IsHangUpError(err)) HangUp();
    Fail("read", err);
  }
}

namespace {

// The end hook only holds a weak reference: a link closed earlier (another
// port) is simply skipped.
void RegisterEndHook(const std::shared_ptr<LinkCore>& core) {
  std::weak_ptr<LinkCore> weak = core;
  core->end->AtEnd([weak] {
    if (auto c = weak.lock()) c->EndFlush();
  });
}

void ActivateCore(const std::shared_ptr<LinkCore>& core) {
  if (core->activated) return;
  core->Activate();
  RegisterEndHook(core);
}

}  // namespace

PosixLink::PosixLink(std::shared_ptr<LinkCore> core) : core_(std::move(core)) {}

PosixLink::~PosixLink() {
  // Closing a link (another port) sends what it holds first.
  Flush();
}

void PosixLink::Send(const std::uint8_t* bytes, std::size_t n) { SendBuffered(*core_, bytes, n); }

void PosixLink::Flush() { core_->Flush(); }

bool PosixLink::CharReady() { return CharBuffered(*core_); }

std::uint8_t PosixLink::ReadChar() { return ReadBuffered(*core_); }

int PosixLink::WaitHandle() const { return core_->in_fd; }

void PosixLink::CheckHangUp() { core_->CheckHangUp(); }

// With local mode on, DCD dropping wakes no poll: a key wait looks again
// every second.
std::uint32_t PosixLink::HangUpCheckMs() const {
  return core_->modem_lines ? kCarrierCheckMs : 0;
}

void PosixLink::SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) {
  core_->stall_ms = ms;
  core_->on_stall = std::move(on_stall);
}

std::size_t PosixLink::WriteCalls() const { return core_->write_calls; }

bool CarrierLost(std::optional<int> modem_lines, bool& carrier_seen) {
  if (!modem_lines) return false;
  if ((*modem_lines & TIOCM_CD) != 0) {
    carrier_seen = true;
    return false;
  }
  return carrier_seen;
}

std::string SerialDeviceForPort(int port_number) {
  return "/dev/ttyS" + std::to_string(port_number - 1);
}

std::unique_ptr<PosixLink> OpenSerialLink(const std::string& device, ProgramEnd& end,
                                          std::string* error) {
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
  auto core = MakeCore(fd, fd, device, /*owns_fd=*/true, end);
  ActivateCore(core);
  return std::make_unique<PosixLink>(std::move(core));
}

std::unique_ptr<PosixLink> OpenDescriptorLink(int in_fd, int out_fd, const std::string& name,
                                              ProgramEnd& end, std::string* error) {
  if (!CheckDescriptor(in_fd, name, error)) return nullptr;
  if (out_fd != in_fd && !CheckDescriptor(out_fd, name, error)) return nullptr;
  auto core = MakeCore(in_fd, out_fd, name, /*owns_fd=*/false, end);
  ActivateCore(core);
  return std::make_unique<PosixLink>(std::move(core));
}

LinkOpener MakeHandedOverOpener(int fd, bool socket_required, ProgramEnd& end,
                                std::string* error) {
  const std::string name = "drop file handle " + std::to_string(fd);
  if (::fcntl(fd, F_GETFD) < 0) {
    *error = name + ": not an open descriptor (" + Reason(errno) + ")";
    return nullptr;
  }
  if (socket_required && !IsSocket(fd)) {
    *error = name + ": not a socket";
    return nullptr;
  }
  if (!CheckDescriptor(fd, name, error)) return nullptr;
  std::shared_ptr<LinkCore> core = MakeCore(fd, fd, name, /*owns_fd=*/false, end);
  core->close_at_end = true;
  core->farewell = "\x1b[0m";  // the BBS's screen goes on in plain colours
  return [core](int, std::string*) -> std::unique_ptr<Link> {
    ActivateCore(core);
    return std::make_unique<PosixLink>(core);  // one for each port the door names
  };
}

LinkOpener MakeLinkOpener(const LinkOption& link, ProgramEnd& end, std::string* error) {
  using Kind = LinkOption::Kind;
  if (link.kind == Kind::kSerialForPort) {
    return [&end](int port, std::string* err) -> std::unique_ptr<Link> {
      if (port < 1) {
        *err = "COM" + std::to_string(port) + ": no such port";
        return nullptr;
      }
      return OpenSerialLink(SerialDeviceForPort(port), end, err);
    };
  }
  if (link.kind == Kind::kSerialDevice) {
    return [device = link.device, &end](int, std::string* err) -> std::unique_ptr<Link> {
      return OpenSerialLink(device, end, err);
    };
  }
  int in_fd = link.fd;
  int out_fd = link.fd;
  std::string name = "descriptor " + std::to_string(link.fd);
  if (link.kind == Kind::kStdio) {
    if (!CheckDescriptor(0, "standard input", error)) return nullptr;
    if (!CheckDescriptor(1, "standard output", error)) return nullptr;
    in_fd = 0;
    out_fd = 1;
    name = "standard input and output";
  } else if (!CheckDescriptor(link.fd, name, error)) {
    return nullptr;
  }
  // Checked now, put in raw mode only once a session really uses a port.
  std::shared_ptr<LinkCore> core = MakeCore(in_fd, out_fd, name, /*owns_fd=*/false, end);
  return [core](int, std::string*) -> std::unique_ptr<Link> {
    ActivateCore(core);
    return std::make_unique<PosixLink>(core);  // one for each port the door names
  };
}

}  // namespace mivo
