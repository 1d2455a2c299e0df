"""Running processes as /proc shows them: found by parent and name or by
command line; their processor time, private memory, bytes read, and whether
they sleep waiting for input."""
import os
import resource

from waiting import eventually


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name: state first."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def _pids():
    return (int(entry) for entry in os.listdir("/proc") if entry.isdigit())


def child_named(parent, name, timeout=15.0):
    """The pid of parent's child whose command name is name, once it runs
    that program (a forked shell is not it yet)."""
    def find():
        for pid in _pids():
            try:
                with open("/proc/%d/stat" % pid) as f:
                    stat = f.read()
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            if ppid == parent and comm == name[:15]:
                return pid
        return False

    return eventually(find, "a process %s under %d" % (name, parent), timeout)


def processes_mentioning(text):
    """Pids of the running (not yet reaped zombies excluded) processes whose
    command line contains text."""
    found = []
    needle = text.encode()
    for pid in _pids():
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                cmdline = f.read()
            state = _stat_fields(pid)[0]
        except OSError:
            continue
        if needle in cmdline and state != "Z":
            found.append(pid)
    return found


def cwd_of(pid):
    """The working directory of a process, or None once it has gone."""
    try:
        return os.path.realpath(os.readlink("/proc/%d/cwd" % pid))
    except OSError:
        return None


def cpu_ticks(pid):
    """utime + stime of a process, in clock ticks."""
    fields = _stat_fields(pid)
    return int(fields[11]) + int(fields[12])


def ticks_per_second():
    return os.sysconf("SC_CLK_TCK")


def private_kib(pid):
    """Private_Clean + Private_Dirty of a running process, in KiB."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def bytes_read(pid):
    """All the bytes the process has read so far (rchar)."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar for %d" % pid)


def sleeps_in_poll(pid):
    """The process sleeps in poll() or select(), waiting for input."""
    with open("/proc/%d/wchan" % pid) as f:
        wchan = f.read()
    if _stat_fields(pid)[0] != "S":
        return False
    # A kernel that hides where processes sleep shows "0": sleeping must do.
    return wchan in ("", "0") or "poll" in wchan or "select" in wchan


def wait_reading_again(pid, read_at_least, what, timeout=15.0):
    """Waits until the process has read at least read_at_least bytes in all
    and sleeps in poll again: what it read has been taken."""
    def taken():
        return bytes_read(pid) >= read_at_least and sleeps_in_poll(pid)

    eventually(taken, what, timeout)


def raise_open_file_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY:
        wanted = min(wanted, hard)
    if soft == resource.RLIM_INFINITY or soft >= wanted:
        return soft
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    return wanted
