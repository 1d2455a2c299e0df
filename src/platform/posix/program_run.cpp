// RunProgram's start on POSIX: posix_spawn with the tail's words, the
// keyboard's signals the child's while it runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos/command_line.h"
#include "dos/dos.h"

extern char** environ;

namespace mivo {
namespace {

// Turns a POSIX error number into the DOS code for a failed program start. Several errors share
// one code, so ENOTDIR, a path leading through a plain file, also reads as file not found.
int StartErrorCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return kNotEnoughMemory;
    case ENOEXEC: return kBadFormat;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kAccessDenied;  // EACCES, EPERM, ELOOP, ETXTBSY, ...
  }
}

// While the child runs, Ctrl-C and Ctrl-\ at the terminal are its own
// business; the program's handlers come back when it ends.
class KeyboardSignalsHandedOver {
 public:
  KeyboardSignalsHandedOver() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~KeyboardSignalsHandedOver() {
    ::sigaction(SIGINT, &saved_int_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  // A copy would put the saved actions back a second time, at the wrong moment.
  KeyboardSignalsHandedOver(const KeyboardSignalsHandedOver&) = delete;
  KeyboardSignalsHandedOver& operator=(const KeyboardSignalsHandedOver&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

int SpawnAndWait(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // Room for the program's name and the closing null pointer: two words make four entries. The
  // pointers borrow from program and args, which outlive the call.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return kNotEnoughMemory;
  sigset_t all, none;
  sigfillset(&all);
  // SIGKILL and SIGSTOP cannot have their action changed, so they stay out of the set to be reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  // Ignored signals stay ignored across an exec. Without this reset the child would inherit
  // SIGPIPE ignored, and SIGINT and SIGQUIT from the guard below.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc;
  {
    // In place before the spawn, so that no Ctrl-C can reach our handlers once the child exists.
    KeyboardSignalsHandedOver handed_over;
    rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    if (rc == 0) {
      int status;
      // SIGTERM and SIGHUP interrupt waitpid; the wait resumes, and their flags stay set until the
      // next CheckEndRequest.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number directly. Zero means the child was started and waited
  // for; its exit status is not passed on.
  return rc == 0 ? 0 : StartErrorCode(rc);
}

}  // namespace

int StartProgramAndWait(const std::string& host_path, std::string_view tail) {
  return SpawnAndWait(host_path, SplitWords(tail));
}

}  // namespace mivo
