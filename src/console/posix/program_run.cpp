// Starting a child program and waiting for it, the way DOS's EXEC did.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/console.h"
#include "console/dos.h"

extern char** environ;

namespace mivo {
namespace {

constexpr std::size_t kMaxProgramPath = 79;
constexpr std::size_t kMaxTail = 126;

// Takes the error number posix_spawn returns. ENOTDIR counts as file not found here, whereas
// DosErrorFromErrno makes it path not found.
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
  KeyboardSignalsHandedOver(const KeyboardSignalsHandedOver&) = delete;
  KeyboardSignalsHandedOver& operator=(const KeyboardSignalsHandedOver&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// Returns 0 once the child has started and ended, whatever its exit status; other values are DOS
// codes for a failed start.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // Program name, arguments and closing null: two arguments need four slots. The pointers borrow
  // from program and args, which outlive the spawn.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return kNotEnoughMemory;
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  // Ignored signals stay ignored across exec, so without this the child would inherit the ignored
  // SIGPIPE, SIGINT and SIGQUIT.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc;
  {
    // Ignoring starts before the spawn, leaving no gap in which a key could reach the program's
    // own handler.
    KeyboardSignalsHandedOver handed_over;
    rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    if (rc == 0) {
      int status;
      // SIGTERM and SIGHUP interrupt this wait, but it resumes until the child ends; their flags
      // stay set for the next CheckEndSignals.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? 0 : StartErrorCode(rc);
}

}  // namespace

int RunProgram(Console* console, const CountedString& path, const CountedString& tail) {
  CountedString program = path;
  // Overlong input is cut, not refused: a path of 90 characters is tried as its first 79.
  program.Truncate(kMaxProgramPath);
  CountedString args = tail;
  args.Truncate(kMaxTail);
  if (program.empty()) return kFileNotFound;
  std::string host = HostPath(program);

  Display* display = console ? console->GetServices().display : nullptr;
  // Buffered output goes out first, so it lands ahead of anything the child prints.
  std::fflush(nullptr);
  if (display) display->Suspend();
  // Quotes do not group words: a tail of a "b c" passes three arguments. Resume follows even when
  // the start failed.
  int result = SpawnAndWait(host, SplitWords(args.view()));
  if (display) display->Resume();
  return result;
}

}  // namespace mivo
