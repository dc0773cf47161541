#!/usr/bin/env python3
"""Element-cycles per second of the quentar executable on 1, 2, 4, 8 threads.

Runs each deck once per thread count in a fresh folder and prints a table:
the time-loop seconds (the "total time" of the timing report), the seconds
of its "output" row (result states and history files; the decks write no
restart dump), the steps (the step column of the last dt.out row), element-cycles
per second of the whole loop and of the loop without its output, and the
one-minute load average before the run (the machine may be shared: read the
figures together with the load).

    python3 bench/thread_scaling.py [--quentar build/quentar] [--set small|scaling|pinned|repeat]
                                    [--threads 1,2,4,8] [--steps N] [--states N] [--load N]
                                    [--edge N] [--own-busy] [--runs N] [--cpus LIST] [--busy LIST]

--set small     one hexahedron and a 27,000-element elastic block, 1 and 8 threads
--set scaling   elastic blocks of 8,000, 64,000 and 216,000 linear hexahedra
                and the Taylor impact example on a mesh of 4,455 linear hexahedra,
                1, 2, 4 and 8 threads (default)
--set pinned    a shared machine: the solver pinned (taskset) to the first half of
                the CPUs this script may use, one busy-looping process pinned to
                each CPU of the other half; an elastic block of --edge^3 hexahedra
                (default 60: 216,000) on 1, 2 and half-the-CPUs threads, each with
                the solver's default wait settings (OMP_WAIT_POLICY unset) and with
                OMP_WAIT_POLICY=active. With --own-busy the same again with the
                busy processes on the solver's own half (one per CPU).
--set repeat    the spread of one case on a shared machine: an elastic block of
                --edge^3 hexahedra on --threads threads (default 8), --runs times
                (default 10), pinned to --cpus (default: the CPUs that were idlest
                over one second), beside one busy-looping process pinned to each
                CPU of --busy (default: four of the others). Prints each run's loop
                time, the threads of the solver that ran in each tenth of a second
                of the loop (the team size; the solver's service threads hardly
                run) and /proc/loadavg, then the minimum, median and maximum.
--states N      result states the block decks write after the first (default 2;
                the history files get ten rows)
--load N        keeps N busy-looping processes running beside the solver (a
                load generator, to see how the threads behave on a busy machine)

The runs inherit the environment: without OMP_WAIT_POLICY the solver's own
choice of how idle threads wait applies.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def block_deck(folder, n, steps, states):
    path = os.path.join(folder, "block%d.k" % n)
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_block.py"), str(n), str(steps), path,
                    str(states)], check=True)
    return path, n ** 3


def taylor_deck(folder):
    shutil.copy(os.path.join(ROOT, "examples", "taylor_impact.k"), folder)
    # The example's deck on a finer mesh: 5 x 5 core, 2 x 5 x 3 ring, 81
    # layers (55 elements per layer, 4,455 in all), so that a team has work.
    subprocess.run([sys.executable, os.path.join(ROOT, "examples", "make_taylor_mesh.py"), "3.8e-3", "25.4e-3",
                    "5", "3", "81", os.path.join(folder, "taylor_mesh.k")], check=True, stdout=subprocess.DEVNULL)
    # Like the block decks, no restart dump at the end: a dump interval
    # beyond the termination time as the third value of "*OUTPUT".
    deck = os.path.join(folder, "taylor_impact.k")
    with open(deck) as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        if line.strip().upper() != "*OUTPUT":
            continue
        j = i + 1
        while j < len(lines) and lines[j].startswith(("#", "$")):
            j += 1
        fields = [x.strip() for x in lines[j].split(",")]
        if len(fields) == 2:
            lines[j] = "%s, %s, 1.0e20" % (fields[0], fields[1])
    with open(deck, "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(folder, "taylor_mesh.k")) as f:
        in_elements = False
        count = 0
        for line in f:
            if line.startswith("*"):
                in_elements = line.strip().startswith("*ELEMENT_SOLID")
            elif in_elements and line.strip() and not line.startswith(("#", "$")):
                count += 1
    return os.path.join(folder, "taylor_impact.k"), count


def one_hex_deck():
    return os.path.join(ROOT, "tests", "decks", "run", "one_hex.k"), 1


def run(quentar, deck, threads, work, cpus=None, wait=None, options=()):
    """One run; `cpus` pins it (taskset), `wait` sets OMP_WAIT_POLICY ("" unsets it),
    `options` are further command-line arguments."""
    folder = tempfile.mkdtemp(prefix="quentar_bench_", dir=work)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = str(threads)
    if wait is not None:
        env.pop("OMP_WAIT_POLICY", None)
        env.pop("GOMP_SPINCOUNT", None)
        if wait:
            env["OMP_WAIT_POLICY"] = wait
    load = os.getloadavg()[0]
    command = [quentar, "i=" + deck] + list(options)
    if cpus is not None:
        command = ["taskset", "-c", ",".join(str(c) for c in cpus)] + command
    out = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    text = out.stdout.replace("\r", "\n")
    total = re.search(r"total time\s+([0-9.]+)", text)
    output = re.search(r"^ output\s+([0-9.]+)", text, re.MULTILINE)
    steps = None
    try:
        with open(os.path.join(folder, "dt.out")) as f:
            rows = [line for line in f if line.strip() and not line.startswith("#")]
        steps = int(rows[-1].split()[-2])
    except (OSError, IndexError, ValueError):
        pass
    shutil.rmtree(folder, ignore_errors=True)
    if out.returncode != 0 or total is None or not steps:
        return None, None, None, load
    return float(total.group(1)), float(output.group(1)) if output else 0.0, steps, load


def busy_processes(cpus):
    """One busy-looping process pinned to each of `cpus`."""
    return [subprocess.Popen(["taskset", "-c", str(c), sys.executable, "-c", "while True: pass"]) for c in cpus]


def stop(processes):
    for p in processes:
        p.kill()
        p.wait()


def pinned(args, work):
    """The solver on one half of the CPUs, busy processes on the other half (or on its own)."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2:
        sys.exit("--set pinned needs at least two CPUs")
    own, other = cpus[:len(cpus) // 2], cpus[len(cpus) // 2:]
    threads = [int(t) for t in (args.threads or "1,2,%d" % len(own)).split(",")]
    deck, elements = block_deck(work, args.edge, args.steps, args.states)
    cases = [("others busy", other)]
    if args.own_busy:
        cases.append(("own CPUs busy", own))
    print("solver on CPUs %s; block of %s elements" % (",".join(map(str, own)), format(elements, ",")))
    print("%-14s %-8s %8s %7s %10s %10s %6s" % ("load on", "wait", "threads", "steps", "loop [s]", "Mcycles/s",
                                               "load"))
    for name, hog_cpus in cases:
        hogs = busy_processes(hog_cpus)
        try:
            for t in threads:
                for wait in ("", "active"):
                    seconds, _, steps, load = run(os.path.abspath(args.quentar), deck, t, work, own, wait)
                    label = wait or "default"
                    if seconds is None:
                        print("%-14s %-8s %8d   run failed" % (name, label, t), flush=True)
                        continue
                    rate = elements * steps / seconds / 1e6 if seconds > 0 else float("inf")
                    print("%-14s %-8s %8d %7d %10.3f %10.4f %6.1f" % (name, label, t, steps, seconds, rate, load),
                          flush=True)
        finally:
            stop(hogs)


def idle_cpus(count):
    """The `count` CPUs of this script's set that were idlest over one second."""
    def ticks():
        busy = {}
        with open("/proc/stat") as f:
            for line in f:
                field = line.split()
                if field[0].startswith("cpu") and field[0][3:].isdigit():
                    values = [int(x) for x in field[1:9]]
                    busy[int(field[0][3:])] = (sum(values), values[3] + values[4])
        return busy
    before = ticks()
    time.sleep(1.0)
    after = ticks()
    cpus = sorted(os.sched_getaffinity(0))

    def load(c):
        total = after[c][0] - before[c][0]
        return 1.0 - (after[c][1] - before[c][1]) / total if total > 0 else 1.0
    return sorted(sorted(cpus, key=load)[:count])


def thread_ticks(pid):
    """CPU ticks (user and system) of each thread of process `pid`."""
    ticks = {}
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return ticks
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                field = f.read().rsplit(")", 1)[1].split()
            ticks[tid] = int(field[11]) + int(field[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


def sampled_run(quentar, deck, threads, work, cpus):
    """One pinned run; returns the loop seconds and the count of its threads that
    ran in each tenth of a second (None when the run failed)."""
    folder = tempfile.mkdtemp(prefix="quentar_bench_", dir=work)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = str(threads)
    command = ["taskset", "-c", ",".join(str(c) for c in cpus), quentar, "i=" + deck]
    with open(os.path.join(folder, "console.txt"), "w") as console:
        process = subprocess.Popen(command, cwd=folder, env=env, stdout=console, stderr=subprocess.STDOUT)
        counts = []
        last = thread_ticks(process.pid)
        while process.poll() is None:
            time.sleep(0.1)
            now = thread_ticks(process.pid)
            ran = sum(1 for tid, t in now.items() if t > last.get(tid, 0))
            if now:
                counts.append(ran)
            last = now
    with open(os.path.join(folder, "console.txt"), errors="replace") as f:
        text = f.read().replace("\r", "\n")
    shutil.rmtree(folder, ignore_errors=True)
    total = re.search(r"total time\s+([0-9.]+)", text)
    if process.returncode != 0 or total is None:
        return None, counts
    return float(total.group(1)), counts


def repeat(args, work):
    """One case --runs times, pinned beside busy CPUs: the spread of the loop time."""
    threads = int(args.threads or "8")
    cpus = [int(c) for c in args.cpus.split(",")] if args.cpus else idle_cpus(threads)
    others = [c for c in sorted(os.sched_getaffinity(0)) if c not in cpus]
    busy = [int(c) for c in args.busy.split(",")] if args.busy is not None and args.busy else []
    if args.busy is None:
        busy = others[:4]
    deck, elements = block_deck(work, args.edge, args.steps, args.states)
    print("block of %s elements, %d threads on CPUs %s, busy processes on CPUs %s" %
          (format(elements, ","), threads, ",".join(map(str, cpus)), ",".join(map(str, busy)) or "none"))
    print("%4s %10s  %-36s %s" % ("run", "loop [s]", "threads that ran (per 0.1 s: size x count)", "/proc/loadavg"))
    hogs = busy_processes(busy)
    seconds = []
    try:
        for r in range(args.runs):
            with open("/proc/loadavg") as f:
                load = " ".join(f.read().split()[:3])
            loop, counts = sampled_run(os.path.abspath(args.quentar), deck, threads, work, cpus)
            histogram = " ".join("%dx%d" % (n, counts.count(n)) for n in sorted(set(counts)))
            if loop is None:
                print("%4d   run failed  %-36s %s" % (r + 1, histogram, load), flush=True)
                continue
            seconds.append(loop)
            print("%4d %10.3f  %-36s %s" % (r + 1, loop, histogram, load), flush=True)
    finally:
        stop(hogs)
    if seconds:
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print("loop time over %d runs: min %.3f  median %.3f  max %.3f s  (load after: %s)" %
              (len(seconds), min(seconds), statistics.median(seconds), max(seconds), load))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quentar", default=os.path.join(ROOT, "build", "quentar"))
    parser.add_argument("--set", default="scaling", choices=("small", "scaling", "pinned", "repeat"))
    parser.add_argument("--threads", default=None)
    parser.add_argument("--steps", type=int, default=100)
    parser.add_argument("--states", type=int, default=2)
    parser.add_argument("--load", type=int, default=0)
    parser.add_argument("--edge", type=int, default=60)
    parser.add_argument("--own-busy", action="store_true")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--cpus", default=None)
    parser.add_argument("--busy", default=None)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quentar_bench_")
    if args.set in ("pinned", "repeat"):
        try:
            (pinned if args.set == "pinned" else repeat)(args, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return
    threads = [int(t) for t in (args.threads or ("1,8" if args.set == "small" else "1,2,4,8")).split(",")]
    decks = []
    if args.set == "small":
        decks.append(("1 hexahedron",) + one_hex_deck())
        decks.append(("block 27,000",) + block_deck(work, 30, args.steps, args.states))
    else:
        for n in (20, 40, 60):
            decks.append(("block %s" % format(n ** 3, ","),) + block_deck(work, n, args.steps, args.states))
        decks.append(("Taylor 4,455",) + taylor_deck(work))
    hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
    try:
        print("%-16s %8s %8s %7s %10s %10s %10s %12s %6s" % ("deck", "elements", "threads", "steps", "loop [s]",
                                                             "output [s]", "Mcycles/s", "w/o output", "load"))
        for name, deck, elements in decks:
            for t in threads:
                seconds, output, steps, load = run(os.path.abspath(args.quentar), deck, t, work)
                if seconds is None:
                    print("%-16s %8d %8d   run failed" % (name, elements, t))
                    continue
                rate = elements * steps / seconds / 1e6 if seconds > 0 else float("inf")
                step = seconds - output
                step_rate = elements * steps / step / 1e6 if step > 0 else float("inf")
                print("%-16s %8d %8d %7d %10.3f %10.3f %10.4f %12.4f %6.1f" %
                      (name, elements, t, steps, seconds, output, rate, step_rate, load), flush=True)
    finally:
        stop(hogs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
