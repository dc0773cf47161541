"""What the benchmark scripts print about the machine, and where they pin runs.

A figure measured on a shared machine means little without the load it was
measured at: every script prints `describe()` above its table (CPU count, the
CPUs it may use, /proc/loadavg) and `loadavg()` again below it.

`--cpus` of the scripts takes a taskset list ("2", "2-5", "1,3") or "auto":
each run is then pinned to the CPUs of the script's own CPU set that were
idlest over the second before it (`idle_cpus`), one per thread.
"""
import os
import time


def loadavg():
    """The first three fields of /proc/loadavg (1, 5 and 15 minutes)."""
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return " ".join("%.2f" % x for x in os.getloadavg())


def allowed_cpus():
    return sorted(os.sched_getaffinity(0))


def cpu_list(cpus):
    """A taskset list of CPU numbers ("0,1,3")."""
    return ",".join(str(c) for c in sorted(cpus))


def allowed_list():
    """The CPU set of this process as the kernel writes it ("0-3,6")."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("Cpus_allowed_list:"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return cpu_list(allowed_cpus())


def describe(pinning=""):
    """One line: CPUs of the machine, the CPUs this process may use, the pinning, the load."""
    cpus = allowed_cpus()
    text = "machine: %d CPUs, this script may use %d (%s)" % (os.cpu_count() or 0, len(cpus), allowed_list())
    if pinning:
        text += ", runs pinned to %s" % pinning
    return text + "; load average %s (/proc/loadavg: 1, 5, 15 min)" % loadavg()


def _busy_times():
    """CPU number -> (idle jiffies, all jiffies) from /proc/stat."""
    times = {}
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0].startswith("cpu") and fields[0][3:].isdigit():
                values = [int(x) for x in fields[1:]]
                times[int(fields[0][3:])] = (values[3] + (values[4] if len(values) > 4 else 0), sum(values))
    return times


def idle_cpus(count, seconds=1.0):
    """The `count` CPUs of this process's set that were idlest over `seconds`."""
    cpus = allowed_cpus()
    try:
        before = _busy_times()
        time.sleep(seconds)
        after = _busy_times()
    except OSError:
        return cpus[:count]

    def busy(c):
        if c not in before or c not in after:
            return 1.0
        total = after[c][1] - before[c][1]
        return 1.0 - (after[c][0] - before[c][0]) / total if total > 0 else 1.0

    return sorted(sorted(cpus, key=busy)[:max(1, count)])


def pin(cpus, threads):
    """The taskset prefix of a run on `threads` threads for a --cpus value ("" for none)."""
    if not cpus:
        return []
    chosen = cpu_list(idle_cpus(threads)) if cpus == "auto" else cpus
    return ["taskset", "-c", chosen]
