// The link to the caller on Windows: a socket (inherited from the BBS, or
// accepted by --listen), a COM port (by name or inherited), or pipes on
// standard input and output. Output is buffered and written whenever the
// buffer fills and at Flush; a hang-up ends the door at once through the
// program's end (nothing more sent, "Caller hung up", exit 1).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/host.h"
#include "console/win32/link_win32.h"
#include "console/win32/win32.h"

namespace mivo {
namespace {

using Steady = std::chrono::steady_clock;

// What TryRead and TryWrite give besides a count of bytes.
constexpr long kNothingYet = 0;
constexpr long kHungUp = -1;
constexpr long kFailed = -2;

// One kind of handle: reads and writes that never block, events to wait on.
class Channel {
 public:
  virtual ~Channel() = default;
  // Bytes read, kNothingYet, kHungUp, or kFailed with *err.
  virtual long TryRead(std::uint8_t* buf, std::size_t n, DWORD* err) = 0;
  // Bytes taken, kNothingYet (no room now), kHungUp, or kFailed with *err.
  virtual long TryWrite(const std::uint8_t* p, std::size_t n, DWORD* err) = 0;
  // Signalled when TryRead may give something (or tell a hang-up).
  virtual HANDLE ReadEvent() = 0;
  // Waits up to ms for room to write; false when the time ran out.
  virtual bool WaitWritable(DWORD ms) = 0;
  // True once the caller is known to be gone; reads nothing.
  virtual bool HungUp() = 0;
  // The end of the session: the handle is closed (never shut down).
  virtual void Close() = 0;
};

bool IsHangUpError(DWORD err) {
  switch (err) {
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
    case WSAENETRESET:
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_NETNAME_DELETED:
    case ERROR_OPERATION_ABORTED:
      return true;
    default:
      return false;
  }
}

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

class SocketChannel : public Channel {
 public:
  // s is this process's own socket; original, when set, the handle the BBS
  // handed over, closed with it.
  SocketChannel(SOCKET s, SOCKET original) : s_(s), original_(original) {
    event_ = WSACreateEvent();
    // Also makes the socket non-blocking.
    WSAEventSelect(s_, event_, FD_READ | FD_CLOSE);
  }
  ~SocketChannel() override { Close(); }

  long TryRead(std::uint8_t* buf, std::size_t n, DWORD* err) override {
    TakeEvents();
    const int r = recv(s_, reinterpret_cast<char*>(buf), static_cast<int>(n), 0);
    if (r > 0) return r;
    if (r == 0) return kHungUp;
    *err = static_cast<DWORD>(WSAGetLastError());
    if (*err == WSAEWOULDBLOCK) return closed_ ? kHungUp : kNothingYet;
    return IsHangUpError(*err) ? kHungUp : kFailed;
  }

  long TryWrite(const std::uint8_t* p, std::size_t n, DWORD* err) override {
    const int chunk = n > 0x10000000 ? 0x10000000 : static_cast<int>(n);
    const int r = send(s_, reinterpret_cast<const char*>(p), chunk, 0);
    if (r >= 0) return r;
    *err = static_cast<DWORD>(WSAGetLastError());
    if (*err == WSAEWOULDBLOCK) return kNothingYet;
    return IsHangUpError(*err) ? kHungUp : kFailed;
  }

  HANDLE ReadEvent() override { return event_; }

  bool WaitWritable(DWORD ms) override {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s_, &writable);
    FD_SET(s_, &failed);
    timeval tv{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    return select(0, nullptr, &writable, &failed, &tv) != 0;
  }

  bool HungUp() override {
    TakeEvents();
    return closed_;
  }

  void Close() override {
    if (s_ == INVALID_SOCKET) return;
    WSAEventSelect(s_, nullptr, 0);
    closesocket(s_);
    s_ = INVALID_SOCKET;
    if (original_ != INVALID_SOCKET && closesocket(original_) != 0)
      CloseHandle(reinterpret_cast<HANDLE>(original_));
    original_ = INVALID_SOCKET;
  }

 private:
  // Reads and resets the socket's events; bytes still waiting keep the
  // event set, so a wait for the next key does not miss them.
  void TakeEvents() {
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(s_, event_, &events) != 0) return;
    if (events.lNetworkEvents & FD_CLOSE) closed_ = true;
    u_long waiting = 0;
    if (ioctlsocket(s_, FIONREAD, &waiting) == 0 && waiting > 0) WSASetEvent(event_);
  }

  SOCKET s_;
  SOCKET original_;
  WSAEVENT event_ = WSA_INVALID_EVENT;
  bool closed_ = false;
};

// A COM port in raw 8-bit mode, its speed as the BBS set it. Overlapped I/O:
// reads return what is there at once; a pending WaitCommEvent signals bytes
// and carrier changes.
class SerialChannel : public Channel {
 public:
  SerialChannel(HANDLE h, bool owned) : h_(h), owned_(owned) {
    read_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wait_.hEvent = read_event_;
    SetCommMask(h_, kEvents);
    ArmWait();
  }
  ~SerialChannel() override { Close(); }

  static bool MakeRaw(HANDLE h) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) return false;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.fOutX = dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) return false;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;  // a read takes what is there
    return SetCommTimeouts(h, &timeouts) != 0;
  }

  long TryRead(std::uint8_t* buf, std::size_t n, DWORD* err) override {
    if (HungUp()) return kHungUp;
    // Only what is there: not every system honours the timeouts that say so.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(h_, &errors, &status)) {
      *err = GetLastError();
      return IsHangUpError(*err) ? kHungUp : kFailed;
    }
    if (status.cbInQue == 0) {
      ArmWait();
      // A byte that came before the wait was armed signals nothing: look again.
      if (ClearCommError(h_, &errors, &status) && status.cbInQue > 0) SetEvent(read_event_);
      return kNothingYet;
    }
    if (n > status.cbInQue) n = status.cbInQue;
    OVERLAPPED o{};
    o.hEvent = io_event_;
    DWORD got = 0;
    if (!ReadFile(h_, buf, static_cast<DWORD>(n), &got, &o)) {
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(h_, &o, &got, TRUE)) {
        *err = GetLastError();
        return IsHangUpError(*err) ? kHungUp : kFailed;
      }
    }
    if (got == 0) ArmWait();
    return static_cast<long>(got);
  }

  long TryWrite(const std::uint8_t* p, std::size_t n, DWORD* err) override {
    // Some systems queue a write behind the pending event wait: it is ended
    // first (its event stays set, so the next wait for a key reads and re-arms).
    Disarm();
    OVERLAPPED o{};
    o.hEvent = io_event_;
    DWORD put = 0;
    const DWORD chunk = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
    if (!WriteFile(h_, p, chunk, &put, &o)) {
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(h_, &o, &put, TRUE)) {
        *err = GetLastError();
        return IsHangUpError(*err) ? kHungUp : kFailed;
      }
    }
    return static_cast<long>(put);
  }

  HANDLE ReadEvent() override { return read_event_; }
  bool WaitWritable(DWORD) override { return true; }

  // Carrier: loss of DCD after it was once up is a hang-up; a line that
  // never had it (no DCD wired) is not.
  bool HungUp() override {
    DWORD status = 0;
    if (!GetCommModemStatus(h_, &status)) return false;
    if (status & MS_RLSD_ON) {
      carrier_seen_ = true;
      return false;
    }
    return carrier_seen_;
  }

  void Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return;
    SetCommMask(h_, 0);  // ends the pending WaitCommEvent
    CancelIo(h_);
    CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    (void)owned_;
  }

 private:
  void Disarm() {
    if (!armed_) return;
    armed_ = false;
    SetCommMask(h_, kEvents);  // completes the pending WaitCommEvent
    DWORD ignored = 0;
    GetOverlappedResult(h_, &wait_, &ignored, TRUE);
    SetEvent(read_event_);
  }

  void ArmWait() {
    if (armed_) {
      DWORD ignored = 0;
      if (!GetOverlappedResult(h_, &wait_, &ignored, FALSE)) return;  // still pending
    }
    ResetEvent(read_event_);
    armed_ = true;
    if (WaitCommEvent(h_, &mask_, &wait_)) SetEvent(read_event_);
    else if (GetLastError() != ERROR_IO_PENDING) SetEvent(read_event_);
  }

  static constexpr DWORD kEvents = EV_RXCHAR | EV_RLSD | EV_ERR;

  HANDLE h_;
  bool owned_;
  HANDLE read_event_;
  HANDLE io_event_;
  OVERLAPPED wait_{};
  DWORD mask_ = 0;
  bool armed_ = false;
  bool carrier_seen_ = false;
};

// Pipes or files (standard input and output behind a plain front): a thread
// reads ahead, since a pipe cannot be waited on; writes block until taken.
class PipeChannel : public Channel {
 public:
  PipeChannel(HANDLE in, HANDLE out) : in_(in), out_(out) {
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader_ = std::thread([this] { ReadAhead(); });
    reader_.detach();  // blocked in ReadFile until the caller goes; the end takes it
  }

  long TryRead(std::uint8_t* buf, std::size_t n, DWORD* err) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes_.empty()) {
      if (ended_) {
        *err = end_error_;
        return end_error_ == 0 || IsHangUpError(end_error_) ? kHungUp : kFailed;
      }
      ResetEvent(event_);
      return kNothingYet;
    }
    std::size_t take = 0;
    while (take < n && !bytes_.empty()) {
      buf[take++] = bytes_.front();
      bytes_.pop_front();
    }
    if (bytes_.empty() && !ended_) ResetEvent(event_);
    room_.notify_one();
    return static_cast<long>(take);
  }

  long TryWrite(const std::uint8_t* p, std::size_t n, DWORD* err) override {
    DWORD put = 0;
    const DWORD chunk = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
    if (!WriteFile(out_, p, chunk, &put, nullptr)) {
      *err = GetLastError();
      return IsHangUpError(*err) ? kHungUp : kFailed;
    }
    return static_cast<long>(put);
  }

  HANDLE ReadEvent() override { return event_; }
  bool WaitWritable(DWORD) override { return true; }

  bool HungUp() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && (end_error_ == 0 || IsHangUpError(end_error_));
  }

  void Close() override {}

 private:
  void ReadAhead() {
    std::uint8_t buf[4096];
    for (;;) {
      {
        // Reads ahead a little only: keys are read as the door asks for them.
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return bytes_.size() < 65536; });
      }
      DWORD got = 0;
      const BOOL ok = ReadFile(in_, buf, sizeof buf, &got, nullptr);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ok || got == 0) {
        ended_ = true;
        end_error_ = ok ? 0 : GetLastError();
        SetEvent(event_);
        return;
      }
      bytes_.insert(bytes_.end(), buf, buf + got);
      SetEvent(event_);
    }
  }

  HANDLE in_;
  HANDLE out_;
  HANDLE event_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::uint8_t> bytes_;
  bool ended_ = false;
  DWORD end_error_ = 0;
  std::thread reader_;
};

}  // namespace

// What one link owns: its channel and both buffers. Shared with the
// program-end hook, which may outlive the Win32Link.
struct LinkCore {
  ProgramEnd* end = nullptr;
  std::unique_ptr<Channel> channel;
  std::string name;
  bool close_at_end = false;
  std::string farewell;
  bool activated = false;

  std::vector<std::uint8_t> out;
  std::uint8_t in[4096];
  std::size_t in_pos = 0;
  std::size_t in_len = 0;

  bool hung_up = false;
  bool writing = false;
  bool ending = false;
  std::size_t write_calls = 0;
  std::uint32_t stall_ms = 0;
  std::function<void()> on_stall;

  [[noreturn]] void HangUp(const char* line = "Caller hung up") {
    hung_up = true;
    out.clear();
    end->End(1, line, "hang-up");
  }

  [[noreturn]] void Fail(const char* what, DWORD err) {
    hung_up = true;
    out.clear();
    end->End(1, "Link to the caller (" + name + "): " + what + " failed: " + WindowsReason(err));
  }

  // Returns when every byte is taken. budget_ms < 0: no limit; otherwise
  // gives up (silently) when the time is spent, for the last flush.
  void WriteOut(const std::uint8_t* p, std::size_t n, int budget_ms) {
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(budget_ms);
    Steady::time_point stalled_since = Steady::now();
    writing = true;
    while (n > 0 && !hung_up) {
      DWORD err = 0;
      const long r = channel->TryWrite(p, n, &err);
      ++write_calls;
      if (r > 0) {
        p += r;
        n -= static_cast<std::size_t>(r);
        stalled_since = Steady::now();
        continue;
      }
      if (r == kNothingYet) {
        // The caller is slow: wait for room in short steps, watching for the
        // console's close and the stall limit meanwhile.
        if (budget_ms >= 0 && Steady::now() >= deadline) break;
        const bool stall_watch = budget_ms < 0 && stall_ms > 0 && on_stall && !ending;
        if (stall_watch &&
            Steady::now() - stalled_since >= std::chrono::milliseconds(stall_ms)) {
          writing = false;
          hung_up = true;
          on_stall();
          return;
        }
        if (!ending) CheckEndRequest(*end);
        channel->WaitWritable(100);
        continue;
      }
      if (ending) break;
      writing = false;
      if (r == kHungUp) HangUp();
      Fail("write", err);
    }
    writing = false;
  }

  void Flush(int budget_ms = -1) {
    if (out.empty()) return;
    if (hung_up) {
      out.clear();
      return;
    }
    WriteOut(out.data(), out.size(), budget_ms);
    out.clear();
  }

  // At a regular end what is still buffered goes out, but never after a
  // hang-up, never inside an interrupted write, never for longer than a second.
  void EndFlush() {
    if (!hung_up && !writing && activated) {
      ending = true;
      out.insert(out.end(), farewell.begin(), farewell.end());
      Flush(1000);
    }
    if (close_at_end) channel->Close();
  }

  void CheckHangUp() {
    if (hung_up || ending) return;
    if (channel->HungUp()) HangUp();
  }

  // Reads what is there into the read-ahead buffer. block: wait for it.
  bool Fill(bool block) {
    if (hung_up) return false;
    for (;;) {
      CheckEndRequest(*end);
      DWORD err = 0;
      const long n = channel->TryRead(in, sizeof in, &err);
      if (n > 0) {
        in_pos = 0;
        in_len = static_cast<std::size_t>(n);
        return true;
      }
      if (n == kHungUp) HangUp();
      if (n == kFailed) Fail("read", err);
      if (!block) return false;
      // A carrier that drops gives no event on some lines: look every second.
      // A Ctrl-Break keeps the wake event set until the keyboard takes it:
      // then only the link is waited on.
      const HANDLE objects[2] = {channel->ReadEvent(), ControlWakeEvent()};
      const DWORD count = InterruptsPending() ? 1 : 2;
      if (WaitForMultipleObjects(count, objects, FALSE, 1000) == WAIT_OBJECT_0 + 1 &&
          !InterruptsPending() && !EndRequested())
        ResetEvent(objects[1]);
      CheckHangUp();
    }
  }
};

namespace {

void RegisterEndHook(const std::shared_ptr<LinkCore>& core) {
  std::weak_ptr<LinkCore> weak = core;
  core->end->AtEnd([weak] {
    if (auto c = weak.lock()) c->EndFlush();
  });
}

void ActivateCore(const std::shared_ptr<LinkCore>& core) {
  if (core->activated) return;
  core->activated = true;
  RegisterEndHook(core);
}

std::shared_ptr<LinkCore> MakeCore(std::unique_ptr<Channel> channel, std::string name,
                                   ProgramEnd& end) {
  auto core = std::make_shared<LinkCore>();
  core->end = &end;
  core->channel = std::move(channel);
  core->name = std::move(name);
  core->out.reserve(kOutputBufferSize);
  return core;
}

// This process's own copy of a socket another process (the BBS) made: the
// handle inherited as it is serves only some calls under some systems, the
// copy serves every one.
SOCKET OwnSocket(SOCKET inherited) {
  if (!StartWinsock()) return INVALID_SOCKET;
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(inherited, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
  return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                    WSA_FLAG_OVERLAPPED);
}

bool Connected(SOCKET s) {
  sockaddr_storage peer{};
  int len = sizeof peer;
  return getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// The channel for a handle of unknown kind: a socket, a COM port, a pipe or a file.
std::unique_ptr<Channel> ChannelFor(HANDLE in, HANDLE out, bool handed_over,
                                    bool socket_required, const std::string& name,
                                    std::string* error) {
  const SOCKET own = OwnSocket(reinterpret_cast<SOCKET>(in));
  if (own != INVALID_SOCKET) {
    if (!Connected(own)) {
      *error = name + ": socket not connected (" +
               WindowsReason(static_cast<DWORD>(WSAGetLastError())) + ")";
      closesocket(own);
      return nullptr;
    }
    return std::make_unique<SocketChannel>(
        own, handed_over ? reinterpret_cast<SOCKET>(in) : INVALID_SOCKET);
  }
  DWORD flags = 0;
  if (!GetHandleInformation(in, &flags)) {
    *error = name + ": not an open handle (" + WindowsReason(GetLastError()) + ")";
    return nullptr;
  }
  if (socket_required) {
    *error = name + ": not a socket";
    return nullptr;
  }
  const DWORD type = GetFileType(in);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (type == FILE_TYPE_CHAR && GetCommState(in, &dcb)) {
    if (!SerialChannel::MakeRaw(in)) {
      *error = name + ": " + WindowsReason(GetLastError());
      return nullptr;
    }
    return std::make_unique<SerialChannel>(in, handed_over);
  }
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK)
    return std::make_unique<PipeChannel>(in, out);
  *error = name + ": not a socket, COM port or pipe";
  return nullptr;
}

LinkOpener OpenerOver(const std::shared_ptr<LinkCore>& core) {
  return [core](int, std::string*) -> std::unique_ptr<Link> {
    ActivateCore(core);
    return std::make_unique<Win32Link>(core);  // one for each port the door names
  };
}

}  // namespace

Win32Link::Win32Link(std::shared_ptr<LinkCore> core) : core_(std::move(core)) {}

Win32Link::~Win32Link() { Flush(); }

void Win32Link::Send(const std::uint8_t* bytes, std::size_t n) { SendBuffered(*core_, bytes, n); }

void Win32Link::Flush() { core_->Flush(); }

bool Win32Link::CharReady() { return CharBuffered(*core_); }

std::uint8_t Win32Link::ReadChar() { return ReadBuffered(*core_); }

int Win32Link::WaitHandle() const { return HandleToInt(core_->channel->ReadEvent()); }

void Win32Link::CheckHangUp() { core_->CheckHangUp(); }

void Win32Link::SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) {
  core_->stall_ms = ms;
  core_->on_stall = std::move(on_stall);
}

std::size_t Win32Link::WriteCalls() const { return core_->write_calls; }

std::string SerialDeviceForPort(int port_number) {
  return "\\\\.\\COM" + std::to_string(port_number);
}

std::unique_ptr<Win32Link> OpenSerialLink(const std::string& device, ProgramEnd& end,
                                          std::string* error) {
  // Exclusive by nature: a second door on the same port gets "access denied".
  HANDLE h = CreateFileW(Wide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = "Cannot open the caller's link " + device + ": " + WindowsReason(GetLastError());
    return nullptr;
  }
  if (!SerialChannel::MakeRaw(h)) {
    *error = "Cannot open the caller's link " + device + ": not a serial device (" +
             WindowsReason(GetLastError()) + ")";
    CloseHandle(h);
    return nullptr;
  }
  auto core = MakeCore(std::make_unique<SerialChannel>(h, true), device, end);
  core->close_at_end = true;
  ActivateCore(core);
  return std::make_unique<Win32Link>(std::move(core));
}

std::unique_ptr<Win32Link> OpenHandleLink(HANDLE in, HANDLE out, const std::string& name,
                                          ProgramEnd& end, std::string* error) {
  std::unique_ptr<Channel> channel = ChannelFor(in, out, false, false, name, error);
  if (!channel) return nullptr;
  auto core = MakeCore(std::move(channel), name, end);
  ActivateCore(core);
  return std::make_unique<Win32Link>(std::move(core));
}

LinkOpener MakeHandedOverOpener(int handle, bool socket_required, ProgramEnd& end,
                                std::string* error) {
  const std::string name = "drop file handle " + std::to_string(handle);
  std::unique_ptr<Channel> channel =
      ChannelFor(IntToHandle(handle), IntToHandle(handle), true, socket_required, name, error);
  if (!channel) return nullptr;
  std::shared_ptr<LinkCore> core = MakeCore(std::move(channel), name, end);
  core->close_at_end = true;
  core->farewell = "\x1b[0m";  // the BBS's screen goes on in plain colours
  return OpenerOver(core);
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
    // "COM3" names the port as Windows knows it.
    std::string device = link.device;
    if (device.rfind("\\\\.\\", 0) != 0 && device.size() >= 4 &&
        (device[0] == 'C' || device[0] == 'c'))
      device = "\\\\.\\" + device;
    return [device, &end](int, std::string* err) -> std::unique_ptr<Link> {
      return OpenSerialLink(device, end, err);
    };
  }
  HANDLE in = IntToHandle(link.fd);
  HANDLE out = in;
  std::string name = "handle " + std::to_string(link.fd);
  if (link.kind == Kind::kStdio) {
    in = GetStdHandle(STD_INPUT_HANDLE);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    name = "standard input and output";
  }
  std::unique_ptr<Channel> channel = ChannelFor(in, out, false, false, name, error);
  if (!channel) return nullptr;
  return OpenerOver(MakeCore(std::move(channel), name, end));
}

}  // namespace mivo
