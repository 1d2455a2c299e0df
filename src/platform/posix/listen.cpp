/*
 * Opens the program's one TCP connection, either by listening until a caller arrives or by
 * connecting out, and supplies the small socket functions used on the way. Both ways wait in
 * WaitOrEnd, which polls the socket together with the self-pipe of the signal handlers, so a wait
 * without a timeout still ends on SIGTERM or SIGHUP. Failures leave their reason in errno, apart
 * from name look-ups, which have their own codes. The handlers must be installed first for the
 * pipe to take part in the poll.
 */
#include "platform/posix/listen.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/device_options.h"
#include "platform/posix/signals.h"
#include "platform/sockets.h"

namespace mivo {

// The socket shim (platform/sockets.h) on BSD sockets.

addrinfo* ResolveStream(const TcpAddress& a, bool passive, std::string* why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV takes the port as digits only: "23" passes, "telnet" fails here without a
  // service look-up.
  hints.ai_flags = (passive ? AI_PASSIVE : 0) | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // getaddrinfo returns its own error codes, so the text comes from gai_strerror. A list that is
  // returned belongs to the caller until FreeAddresses.
  if (const int rc = ::getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found); rc != 0) {
    *why = ::gai_strerror(rc);
    return nullptr;
  }
  return found;
}

const addrinfo* NextAddress(const addrinfo& ai) { return ai.ai_next; }

void FreeAddresses(addrinfo* found) { ::freeaddrinfo(found); }

SocketHandle OpenSocket(const addrinfo& ai) {
  const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol);
  return fd < 0 ? kNoSocket : fd;
}

void CloseSocket(SocketHandle s) { ::close(static_cast<int>(s)); }

std::string LastSocketReason() { return std::strerror(errno); }

bool BindAndListen(SocketHandle s, const addrinfo& ai) {
  const int fd = static_cast<int>(s);
  // SO_REUSEADDR lets a new run bind the port while connections of an earlier one are still in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return ::bind(fd, ai.ai_addr, ai.ai_addrlen) == 0 && ::listen(fd, 1) == 0;
}

// Asks the kernel for the port really bound, which matters after binding port 0. The result is in
// host byte order, or -1 on failure.
int LocalPort(SocketHandle s) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

namespace {

std::string Reason(int err) { return std::strerror(err); }

// Waits until fd is ready for events, ending the program on SIGTERM or
// SIGHUP; false when the wait itself fails (errno says why).
bool WaitOrEnd(int fd, short events, ProgramEnd& end) {
  for (;;) {
    // Built anew each round, so revents is zero when poll fails with EINTR and fills in nothing.
    pollfd fds[2] = {{fd, events, 0}, {SignalWakeHandle(), POLLIN, 0}};
    const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno != EINTR) return false;
    // Drained before the flags are looked at: a signal landing in between leaves a new byte and
    // the next poll returns at once. The other order could swallow that byte and sleep on.
    if (fds[1].revents != 0) DrainSignalWake();
    CheckEndRequest(end);
    // POLLERR and POLLHUP count as ready too; the accept or SO_ERROR that follows tells what
    // happened.
    if (n > 0 && fds[0].revents != 0) return true;
  }
}

}  // namespace

int AcceptOneCaller(const TcpAddress& a, ProgramEnd& end, std::string* error) {
  const std::string where = ListenOptionText(a);
  const auto listener = static_cast<int>(ListeningSocket(a, error));
  if (listener < 0) return -1;
  while (WaitOrEnd(listener, POLLIN, end)) {
    const int caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) {
      ::close(listener);
      return caller;
    }
    // A caller who gave up before being accepted, or an interrupted call, only means waiting
    // again.
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) break;
  }
  *error = where + ": " + Reason(errno);
  ::close(listener);
  return -1;
}

int ConnectToPort(const TcpAddress& a, ProgramEnd& end, std::string* error) {
  return static_cast<int>(FirstAddressThatWorks(
      a, false, TcpLinkOptionText(a), "cannot connect",
      [&end](SocketHandle s, const addrinfo& ai) {
        const int fd = static_cast<int>(s);
        // Connected without blocking, so that an end signal ends the wait.
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
          // EINPROGRESS means the connection is still being made; the socket turns writable when
          // it succeeds or fails.
          if (errno != EINPROGRESS || !WaitOrEnd(fd, POLLOUT, end)) return false;
          int err = 0;
          socklen_t len = sizeof err;
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
          // Writable says only that the attempt is over. Its outcome, such as ECONNREFUSED, is
          // copied to errno, where LastSocketReason looks.
          if (err != 0) {
            errno = err;
            return false;
          }
        }
        ::fcntl(fd, F_SETFL, flags);
        return true;
      },
      error));
}

}  // namespace mivo
