/*
 * Opens a listening TCP socket, announces it on standard error and blocks until one caller
 * connects. Bind turns the address into a listener, and AcceptOneCaller polls it beside the signal
 * self-pipe, so SIGTERM or SIGHUP can end the wait. The connected descriptor passes to whoever
 * called; on failure they get -1 and *error.
 */
#include "console/posix/listen.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/options.h"
#include "console/posix/signals.h"

namespace mivo {
namespace {

std::string Reason(int err) { return std::strerror(err); }

int Bind(const ListenAddress& a, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string where = "--listen=" + a.shown + ":" + a.port;
  if (const int rc = ::getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found); rc != 0) {
    *error = where + ": " + ::gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  int err = 0;
  // The first address that both binds and listens wins; if none does, err holds the last one's
  // failure.
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
      // Saved before close, which may overwrite errno.
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) *error = where + ": cannot listen (" + Reason(err) + ")";
  return fd;
}

// Asks the socket rather than the option: with port 0 the kernel picks a free one, say 40123, and
// that is what must be announced.
std::string BoundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
  const int port = addr.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                       : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return std::to_string(port);
}

}  // namespace

int AcceptOneCaller(const ListenAddress& a, ProgramEnd& end, std::string* error) {
  const int listener = Bind(a, error);
  if (listener < 0) return -1;
  const std::string line = "listening on " + a.shown + ":" + BoundPort(listener) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {SignalWakeHandle(), POLLIN, 0}};
    // Without a self-pipe its handle is -1 and only the listener is polled; revents then stays 0.
    const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno != EINTR) break;
    // Emptied first, or the leftover byte would make every later poll return at once.
    if (fds[1].revents != 0) DrainSignalWake();
    CheckEndSignals(end);
    if (n <= 0 || (fds[0].revents & POLLIN) == 0) continue;
    const int caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) {
      ::close(listener);
      return caller;
    }
    // An interrupted accept or a caller already gone is no failure: wait for the next.
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) break;
  }
  *error = "--listen=" + a.shown + ":" + a.port + ": " + Reason(errno);
  ::close(listener);
  return -1;
}

}  // namespace mivo
