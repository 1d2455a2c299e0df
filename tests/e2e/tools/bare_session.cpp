// Test-only program: the least a door's browsing session must do, for the
// load test's yardstick. `bare_session DIR`: reads DIR's configuration, door
// information file and directory, sends MVO1.Ans on descriptor 3, and for
// each byte the caller sends the next page (MVO2.Ans, ...), until the caller
// hangs up. Linked statically, with C library calls only.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

char buffer[4096];

// Sends the file DIR/name on descriptor 3; false when it cannot be read.
bool SendFile(const char* dir, const char* name, bool send) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", dir, name);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    if (send && ::write(3, buffer, static_cast<size_t>(n)) != n) break;
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SendFile(argv[1], "Mivonews.cfg", false);
  SendFile(argv[1], "dorinfo1.def", false);
  if (DIR* d = ::opendir(argv[1])) {
    while (::readdir(d) != nullptr) {
    }
    ::closedir(d);
  }
  for (int page = 1;; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "MVO%d.Ans", page);
    SendFile(argv[1], name, true);
    char key;
    if (::read(3, &key, 1) != 1) return 1;  // the caller hung up
  }
}
