// The caller's channels on Windows (link/link_channel.h): a socket
// (inherited from the BBS: this process's own copy of it is used; or the
// door's own), a COM port (by name or inherited), or pipes on standard input
// and output. Each has an event that shows input; its waits also wake for
// the control handler (Ctrl-Break, the console's close).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "link/link_channel.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

using Steady = std::chrono::steady_clock;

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

// A read or write that failed with err.
long Unmoved(DWORD err, std::string* why) {
  if (IsHangUpError(err)) return LinkChannel::kHungUp;
  *why = WindowsReason(err);
  return LinkChannel::kFailed;
}

// Milliseconds until the deadline, rounded up; INFINITE for none.
DWORD TimeoutMs(LinkChannel::Deadline deadline) {
  if (!deadline) return INFINITE;
  const auto left = *deadline - Steady::now();
  if (left <= left.zero()) return 0;
  return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Writes hand over at most this much at once (the calls take 32-bit counts).
DWORD Chunk(std::size_t n) { return n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n); }

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// What the three kinds share: the wait for input on their event and the
// control handler's, and the end of the session.
class EventChannel : public LinkChannel {
 public:
  explicit EventChannel(bool close_at_end) : close_at_end_(close_at_end) {}

  Waited Wait(Awaited what, Deadline deadline, std::string* why) override {
    if (what == Awaited::kRoom) return WaitForRoom(deadline, why);
    // A Ctrl-Break keeps the wake event set until the keyboard takes it:
    // then only the input is waited on, a second at a time, so the
    // console's close is still seen.
    const bool interrupted = InterruptsPending();
    DWORD ms = TimeoutMs(deadline);
    if (interrupted && ms > 1000) ms = 1000;
    const HANDLE objects[2] = {ReadEvent(), ControlWakeEvent()};
    const DWORD r = WaitForMultipleObjects(interrupted ? 1 : 2, objects, FALSE, ms);
    if (r == WAIT_OBJECT_0) return Waited::kReady;
    if (r == WAIT_FAILED) {
      *why = WindowsReason(GetLastError());
      return Waited::kFailed;
    }
    if (r == WAIT_OBJECT_0 + 1 && !InterruptsPending() && !EndRequested()) ResetEvent(objects[1]);
    return Waited::kWoken;
  }

  int WaitHandle() const override { return HandleToInt(ReadEvent()); }
  void CheckEnd(ProgramEnd& end) override { CheckEndRequest(end); }
  void Finish() override {
    if (close_at_end_) Close();
  }

 protected:
  // Signalled when Read may give something (or tell a hang-up).
  virtual HANDLE ReadEvent() const = 0;
  // Writes that find no room (a socket's) wait here; the others block.
  virtual Waited WaitForRoom(Deadline, std::string*) { return Waited::kReady; }
  // The handle is closed (never shut down).
  virtual void Close() = 0;

 private:
  bool close_at_end_;
};

class SocketChannel : public EventChannel {
 public:
  // s is this process's own socket; original, when set, the handle the BBS
  // handed over, closed with it.
  SocketChannel(SOCKET s, SOCKET original, bool close_at_end)
      : EventChannel(close_at_end), s_(s), original_(original) {
    event_ = WSACreateEvent();
    // Also makes the socket non-blocking.
    WSAEventSelect(s_, event_, FD_READ | FD_CLOSE);
  }
  ~SocketChannel() override { Close(); }

  long Read(std::uint8_t* buf, std::size_t n, std::string* why) override {
    TakeEvents();
    const int r = recv(s_, reinterpret_cast<char*>(buf), static_cast<int>(Chunk(n)), 0);
    if (r > 0) return r;
    if (r == 0) return kHungUp;
    const DWORD err = static_cast<DWORD>(WSAGetLastError());
    if (err == WSAEWOULDBLOCK) return closed_ ? kHungUp : kNothingYet;
    return Unmoved(err, why);
  }

  long Write(const std::uint8_t* bytes, std::size_t n, std::string* why) override {
    const int r = send(s_, reinterpret_cast<const char*>(bytes), static_cast<int>(Chunk(n)), 0);
    if (r >= 0) return r;
    const DWORD err = static_cast<DWORD>(WSAGetLastError());
    if (err == WSAEWOULDBLOCK) return kNothingYet;
    return Unmoved(err, why);
  }

  bool HungUp(std::string*) override {
    TakeEvents();
    return closed_;
  }

 protected:
  HANDLE ReadEvent() const override { return event_; }

  // select() waits on no event: it waits in steps, so the console's close
  // ends the wait too.
  Waited WaitForRoom(Deadline deadline, std::string* why) override {
    for (;;) {
      const DWORD left = TimeoutMs(deadline);
      const DWORD ms = left < 100 ? left : 100;
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s_, &writable);
      FD_SET(s_, &failed);
      timeval tv{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
      const int r = select(0, nullptr, &writable, &failed, &tv);
      if (r > 0) return Waited::kReady;  // room, or a failure the next send tells
      if (r < 0) {
        *why = WindowsReason(static_cast<DWORD>(WSAGetLastError()));
        return Waited::kFailed;
      }
      if (EndRequested() || (left != INFINITE && left <= ms)) return Waited::kWoken;
    }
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
class SerialChannel : public EventChannel {
 public:
  SerialChannel(HANDLE h, bool close_at_end) : EventChannel(close_at_end), h_(h) {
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

  long Read(std::uint8_t* buf, std::size_t n, std::string* why) override {
    if (HungUp(why)) return kHungUp;
    // Only what is there: not every system honours the timeouts that say so.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(h_, &errors, &status)) return Unmoved(GetLastError(), why);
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
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(h_, &o, &got, TRUE))
        return Unmoved(GetLastError(), why);
    }
    if (got == 0) ArmWait();
    return static_cast<long>(got);
  }

  long Write(const std::uint8_t* bytes, std::size_t n, std::string* why) override {
    // Some systems queue a write behind the pending event wait: it is ended
    // first (its event stays set, so the next wait for a key reads and re-arms).
    Disarm();
    OVERLAPPED o{};
    o.hEvent = io_event_;
    DWORD put = 0;
    if (!WriteFile(h_, bytes, Chunk(n), &put, &o)) {
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(h_, &o, &put, TRUE))
        return Unmoved(GetLastError(), why);
    }
    return static_cast<long>(put);
  }

  bool HungUp(std::string* why) override {
    DWORD status = 0;
    if (!GetCommModemStatus(h_, &status) || !carrier_.Lost((status & MS_RLSD_ON) != 0))
      return false;
    *why = "carrier lost";
    return true;
  }

  // A carrier that drops gives no event on some lines: waits look again.
  std::uint32_t HangUpCheckMs() const override { return kCarrierCheckMs; }

 protected:
  HANDLE ReadEvent() const override { return read_event_; }

  void Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return;
    SetCommMask(h_, 0);  // ends the pending WaitCommEvent
    CancelIo(h_);
    CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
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
  HANDLE read_event_;
  HANDLE io_event_;
  OVERLAPPED wait_{};
  DWORD mask_ = 0;
  bool armed_ = false;
  CarrierWatch carrier_;
};

// Pipes or files (standard input and output behind a plain front): a thread
// reads ahead, since a pipe cannot be waited on; writes block until taken.
class PipeChannel : public EventChannel {
 public:
  PipeChannel(HANDLE in, HANDLE out) : EventChannel(false), in_(in), out_(out) {
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reader_ = std::thread([this] { ReadAhead(); });
    reader_.detach();  // blocked in ReadFile until the caller goes; the end takes it
  }

  long Read(std::uint8_t* buf, std::size_t n, std::string* why) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes_.empty()) {
      if (ended_) return end_error_ == 0 ? kHungUp : Unmoved(end_error_, why);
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

  long Write(const std::uint8_t* bytes, std::size_t n, std::string* why) override {
    DWORD put = 0;
    if (!WriteFile(out_, bytes, Chunk(n), &put, nullptr)) return Unmoved(GetLastError(), why);
    return static_cast<long>(put);
  }

  bool HungUp(std::string*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && (end_error_ == 0 || IsHangUpError(end_error_));
  }

 protected:
  HANDLE ReadEvent() const override { return event_; }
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

std::string NotConnected(const std::string& name) {
  return name + ": socket not connected (" +
         WindowsReason(static_cast<DWORD>(WSAGetLastError())) + ")";
}

// The channel for a handle of unknown kind: a socket, a COM port, a pipe or a file.
std::unique_ptr<LinkChannel> ChannelFor(HANDLE in, HANDLE out, bool handed_over,
                                        bool socket_required, const std::string& name,
                                        std::string* error) {
  const SOCKET own = OwnSocket(reinterpret_cast<SOCKET>(in));
  if (own != INVALID_SOCKET) {
    if (!Connected(own)) {
      *error = NotConnected(name);
      closesocket(own);
      return nullptr;
    }
    return std::make_unique<SocketChannel>(
        own, handed_over ? reinterpret_cast<SOCKET>(in) : INVALID_SOCKET, handed_over);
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

}  // namespace

std::string SerialDeviceForPort(int port_number) {
  return "\\\\.\\COM" + std::to_string(port_number);
}

std::unique_ptr<LinkChannel> OpenSerialChannel(const std::string& named, std::string* error) {
  // "COM3" names the port as Windows knows it.
  std::string device = named;
  if (device.rfind("\\\\.\\", 0) != 0 && device.size() >= 4 &&
      (device[0] == 'C' || device[0] == 'c'))
    device = "\\\\.\\" + device;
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
  return std::make_unique<SerialChannel>(h, true);
}

NamedChannel OptionChannel(const LinkOption& link, std::string* error) {
  HANDLE in = IntToHandle(link.fd);
  HANDLE out = in;
  std::string name = "handle " + std::to_string(link.fd);
  if (link.kind == LinkOption::Kind::kStdio) {
    in = GetStdHandle(STD_INPUT_HANDLE);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    name = "standard input and output";
  }
  std::unique_ptr<LinkChannel> channel = ChannelFor(in, out, false, false, name, error);
  if (!channel) return {};
  return {std::move(channel), std::move(name)};
}

std::unique_ptr<LinkChannel> HandedOverChannel(int handle, bool socket_required,
                                               const std::string& name, std::string* error) {
  return ChannelFor(IntToHandle(handle), IntToHandle(handle), true, socket_required, name, error);
}

std::unique_ptr<LinkChannel> OwnSocketChannel(int socket, const std::string& name,
                                              std::string* error) {
  const auto s = static_cast<SOCKET>(socket);
  if (!StartWinsock() || !Connected(s)) {
    *error = NotConnected(name);
    return nullptr;
  }
  return std::make_unique<SocketChannel>(s, INVALID_SOCKET, true);
}

}  // namespace mivo
