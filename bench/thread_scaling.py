#!/usr/bin/env python3
"""Element-cycles per second of the quentar executable on 1, 2, 4, 8 threads.

Runs each deck once per thread count in a fresh folder and prints a table:
the process's wall-clock seconds (set-up included), the time-loop seconds
(the "total time" of the timing report), the seconds of its "output" row
(result states and history files; the decks write no restart dump), the
steps (the step column of the last dt.out row), element-cycles per second of
the whole loop and of the loop without its output, microseconds of the loop
per element-cycle, for the Taylor rod its final length and diameter in mm
(the node on the axis at the free end, twice the radius of the rim node on
the wall), and the one-minute load average before the run. Above the table
it prints the CPUs and /proc/loadavg, below it the load after the runs (the
machine may be shared: read the figures together with the load).

    python3 bench/thread_scaling.py [--quentar build/quentar] [--set small|scaling|pinned|repeat]
                                    [--threads 1,2,4,8] [--steps N] [--states N] [--load N]
                                    [--edge N] [--own-busy] [--cpus LIST|auto]
                                    [--repeat N] [--decks WORDS] [--runs N] [--busy LIST]
                                    [--against PATH]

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
--states N      result states the block decks write after the first (default 2;
                the history files get ten rows)
--load N        keeps N busy-looping processes running beside the solver (a
                load generator, to see how the threads behave on a busy machine)
--cpus LIST     pins every run with taskset -c LIST; auto pins each run to the
                CPUs that were idlest over the second before it, one per thread
                (not with --set pinned, which pins by itself)
--repeat N      runs each deck N times per thread count and gives the range and
                median of the loop seconds
--against PATH  paired runs: before each run, the same deck with the executable PATH
                on the same CPUs (with --cpus auto, the idlest before the pair); rows
                "(other)" for it, and per deck and thread count the ratio of the two
                median loops and the range of the ratios of the pairs
--decks WORDS   only the decks whose name holds one of the comma-separated words
                (e.g. --decks 216 for the 216,000-element block)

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def block_deck(folder, n, steps, states):
    path = os.path.join(folder, "block%d.k" % n)
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_block.py"), str(n), str(steps), path,
                    str(states)], check=True)
    return path, n ** 3, None


def rod_end_nodes(mesh):
    """(top, rim, elements) of a make_taylor_mesh.py mesh: the node on the axis at
    the free end (the rod's length) and the node of the rim on the wall in the
    plane y = 0 (its radius there)."""
    count, nodes, section = 0, {}, ""
    with open(mesh) as f:
        for line in f:
            if line.startswith("*"):
                section = line.strip().upper()
            elif not line.strip() or line.startswith(("#", "$")):
                continue
            elif section == "*NODE":
                fields = line.split(",")
                nodes[int(fields[0])] = tuple(float(x) for x in fields[1:4])
            elif section.startswith("*ELEMENT_SOLID"):
                count += 1
    top = max(nodes, key=lambda i: (nodes[i][0] == 0.0 and nodes[i][1] == 0.0, nodes[i][2]))
    rim = max(nodes, key=lambda i: (nodes[i][1] == 0.0 and nodes[i][2] == 0.0, nodes[i][0]))
    return top, rim, count


def taylor_deck(folder):
    """The Taylor impact example on 4,455 hexahedra; returns (deck, elements, probe),
    the probe reading the rod's final length and diameter from node.out."""
    shutil.copy(os.path.join(ROOT, "examples", "taylor_impact.k"), folder)
    # The example's deck on a finer mesh: 5 x 5 core, 2 x 5 x 3 ring, 81
    # layers (55 elements per layer, 4,455 in all), so that a team has work.
    subprocess.run([sys.executable, os.path.join(ROOT, "examples", "make_taylor_mesh.py"), "3.8e-3", "25.4e-3",
                    "5", "3", "81", os.path.join(folder, "taylor_mesh.k")], check=True, stdout=subprocess.DEVNULL)
    top, rim, count = rod_end_nodes(os.path.join(folder, "taylor_mesh.k"))
    # Like the block decks, no restart dump at the end: a dump interval
    # beyond the termination time as the third value of "*OUTPUT".
    deck = os.path.join(folder, "taylor_impact.k")
    with open(deck) as f:
        lines = f.read().split("\n")
    histories = iter((top, rim))
    for i, line in enumerate(lines):
        keyword = line.strip().upper()
        if keyword not in ("*OUTPUT", "*OUTPUT_NODE"):
            continue
        j = i + 1
        while j < len(lines) and lines[j].startswith(("#", "$")):
            j += 1
        fields = [x.strip() for x in lines[j].split(",")]
        if keyword == "*OUTPUT" and len(fields) == 2:
            lines[j] = "%s, %s, 1.0e20" % (fields[0], fields[1])
        elif keyword == "*OUTPUT_NODE":
            lines[j] = "0, %d" % next(histories, top)
    with open(deck, "w") as f:
        f.write("\n".join(lines))

    def shape(run_folder):
        """(final length, final diameter) in mm from the last rows of node.out."""
        last = {}
        try:
            with open(os.path.join(run_folder, "node.out")) as f:
                for line in f:
                    fields = line.split()
                    if line.startswith("#") or len(fields) < 5:
                        continue
                    last[int(fields[1])] = (float(fields[2]), float(fields[4]))
        except (OSError, ValueError):
            return None
        if top not in last or rim not in last:
            return None
        return 1e3 * last[top][1], 2e3 * last[rim][0]

    return deck, count, shape


def one_hex_deck():
    return os.path.join(ROOT, "tests", "decks", "run", "one_hex.k"), 1, None


def run(quentar, deck, threads, work, cpus=None, wait=None, options=(), pinning="", probe=None):
    """One run; `cpus` pins it to those CPUs and `pinning` to a --cpus value (taskset),
    `wait` sets OMP_WAIT_POLICY ("" unsets it), `options` are further command-line
    arguments, `probe(folder)` reads results before the folder goes. Returns a dict
    (loop and output seconds, steps, process wall seconds, the probe's value, the
    load before the run) or None when the run failed."""
    folder = tempfile.mkdtemp(prefix="quentar_bench_", dir=work)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = str(threads)
    if wait is not None:
        env.pop("OMP_WAIT_POLICY", None)
        env.pop("GOMP_SPINCOUNT", None)
        if wait:
            env["OMP_WAIT_POLICY"] = wait
    command = [quentar, "i=" + deck] + list(options)
    if cpus is not None:
        command = ["taskset", "-c", ",".join(str(c) for c in cpus)] + command
    else:
        command = machine.pin(pinning, threads) + command
    taskset = command[2] if command[0] == "taskset" else "-"
    load = os.getloadavg()[0]
    start = time.monotonic()
    out = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    wall = time.monotonic() - start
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
    probed = probe(folder) if probe and out.returncode == 0 else None
    shutil.rmtree(folder, ignore_errors=True)
    if out.returncode != 0 or total is None or not steps:
        return None
    return {"loop": float(total.group(1)), "output": float(output.group(1)) if output else 0.0, "steps": steps,
            "wall": wall, "probe": probed, "load": load, "cpus": taskset}


def busy_processes(cpus):
    """One busy-looping process pinned to each of `cpus`."""
    return [subprocess.Popen(["taskset", "-c", str(c), sys.executable, "-c", "while True: pass"]) for c in cpus]


def stop(processes):
    for p in processes:
        p.kill()
        p.wait()


def pinned(args, work):
    """The solver on one half of the CPUs, busy processes on the other half (or on its own)."""
    cpus = machine.allowed_cpus()
    if len(cpus) < 2:
        sys.exit("--set pinned needs at least two CPUs")
    own, other = cpus[:len(cpus) // 2], cpus[len(cpus) // 2:]
    threads = [int(t) for t in (args.threads or "1,2,%d" % len(own)).split(",")]
    deck, elements, _ = block_deck(work, args.edge, args.steps, args.states)
    cases = [("others busy", other)]
    if args.own_busy:
        cases.append(("own CPUs busy", own))
    print(machine.describe(machine.cpu_list(own)))
    print("block of %s elements" % format(elements, ","))
    print("%-14s %-8s %8s %7s %10s %10s %6s" % ("load on", "wait", "threads", "steps", "loop [s]", "Mcycles/s",
                                               "load"))
    failed = False
    for name, hog_cpus in cases:
        hogs = busy_processes(hog_cpus)
        try:
            for t in threads:
                for wait in ("", "active"):
                    r = run(os.path.abspath(args.quentar), deck, t, work, own, wait)
                    label = wait or "default"
                    if r is None:
                        print("%-14s %-8s %8d   run failed" % (name, label, t), flush=True)
                        failed = True
                        continue
                    rate = elements * r["steps"] / r["loop"] / 1e6 if r["loop"] > 0 else float("inf")
                    print("%-14s %-8s %8d %7d %10.3f %10.4f %6.1f" % (name, label, t, r["steps"], r["loop"], rate,
                                                                      r["load"]), flush=True)
        finally:
            stop(hogs)
    print("load average after the runs %s" % machine.loadavg())
    return failed


def print_row(name, elements, threads, r):
    cycles = elements * r["steps"]
    rate = cycles / r["loop"] / 1e6 if r["loop"] > 0 else float("inf")
    step = r["loop"] - r["output"]
    step_rate = cycles / step / 1e6 if step > 0 else float("inf")
    shape = "%5.2f/%5.2f" % r["probe"] if r["probe"] else "-"
    print("%-14s %8d %7d %6d %8.2f %8.3f %8.3f %9.4f %10.4f %8.3f %11s %6.1f %s" %
          (name, elements, threads, r["steps"], r["wall"], r["loop"], r["output"], rate, step_rate,
           1e6 * r["loop"] / cycles, shape, r["load"], r["cpus"]), flush=True)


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
    cpus = ([int(c) for c in args.cpus.split(",")] if args.cpus and args.cpus != "auto"
            else machine.idle_cpus(threads))
    others = [c for c in sorted(os.sched_getaffinity(0)) if c not in cpus]
    busy = [int(c) for c in args.busy.split(",")] if args.busy is not None and args.busy else []
    if args.busy is None:
        busy = others[:4]
    deck, elements, _ = block_deck(work, args.edge, args.steps, args.states)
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
    parser.add_argument("--busy", default=None)
    parser.add_argument("--repeat", type=int, default=1, help="runs of each deck and thread count (default 1)")
    parser.add_argument("--decks", default="", help="only the decks whose name holds one of these words "
                        "(comma-separated, e.g. 216,Taylor)")
    parser.add_argument("--against", default="", help="another executable run before each run of this one on "
                        "the same CPUs (paired runs); prints both and the ratio of the loop times")
    parser.add_argument("--cpus", default="", help="taskset list for every run, or auto (the idlest CPUs, "
                        "one per thread, chosen before each run)")
    args = parser.parse_args()
    if not os.access(args.quentar, os.X_OK):
        sys.exit("thread_scaling.py: no executable " + args.quentar)
    if args.against and not os.access(args.against, os.X_OK):
        sys.exit("thread_scaling.py: no executable " + args.against)
    if args.against and args.set in ("pinned", "repeat"):
        sys.exit("thread_scaling.py: --against works with --set small and scaling")
    if args.repeat < 1 or args.steps < 1 or args.load < 0:
        sys.exit("thread_scaling.py: --repeat and --steps must be at least 1, --load at least 0")
    work = tempfile.mkdtemp(prefix="quentar_bench_")
    if args.set == "pinned":
        try:
            failed = pinned(args, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return 1 if failed else 0
    if args.set == "repeat":
        try:
            print(machine.describe())
            repeat(args, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return 0
    threads = [int(t) for t in (args.threads or ("1,8" if args.set == "small" else "1,2,4,8")).split(",")]
    hogs = []
    failed = False
    try:
        decks = []
        if args.set == "small":
            decks.append(("1 hexahedron",) + one_hex_deck())
            decks.append(("block 27,000",) + block_deck(work, 30, args.steps, args.states))
        else:
            for n in (20, 40, 60):
                decks.append(("block %s" % format(n ** 3, ","),) + block_deck(work, n, args.steps, args.states))
            decks.append(("Taylor 4,455",) + taylor_deck(work))
        if args.decks:
            words = [w.strip().lower() for w in args.decks.split(",") if w.strip()]
            decks = [d for d in decks if any(w in d[0].lower() for w in words)]
        hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
        print(machine.describe(args.cpus))
        print("%-14s %8s %7s %6s %8s %8s %8s %9s %10s %8s %11s %6s %s" % (
            "deck", "elements", "threads", "steps", "wall [s]", "loop [s]", "output", "Mcycles/s", "w/o output",
            "us/cycle", "length/diam", "load", "CPUs"))
        for name, deck, elements, probe in decks:
            for t in threads:
                loops, other_loops, ratios = [], [], []
                for _ in range(args.repeat):
                    # With --against, the other executable runs first and
                    # this one right after it on the same CPUs.
                    cpus = None
                    if args.against:
                        cpus = machine.idle_cpus(t) if args.cpus == "auto" else None
                        o = run(os.path.abspath(args.against), deck, t, work, cpus=cpus, pinning=args.cpus,
                                probe=probe)
                        if o is None:
                            print("%-14s %8d %7d   run of the other executable failed" % (name, elements, t),
                                  flush=True)
                            failed = True
                            continue
                        other_loops.append(o["loop"])
                        print_row(name + " (other)", elements, t, o)
                    r = run(os.path.abspath(args.quentar), deck, t, work, cpus=cpus, pinning=args.cpus, probe=probe)
                    if r is None:
                        print("%-14s %8d %7d   run failed" % (name, elements, t), flush=True)
                        failed = True
                        continue
                    loops.append(r["loop"])
                    if args.against:
                        ratios.append(other_loops[-1] / r["loop"])
                    print_row(name, elements, t, r)
                if len(loops) > 1:
                    loops.sort()
                    print("%-14s %8d %7d  loop of %d runs: %.3f to %.3f s, median %.3f s" %
                          (name, elements, t, len(loops), loops[0], loops[-1], statistics.median(loops)), flush=True)
                if ratios:
                    print("%-14s %8d %7d  other / this loop: median %.3f s / %.3f s = %.2fx, "
                          "pairs %.2fx to %.2fx" %
                          (name, elements, t, statistics.median(other_loops), statistics.median(loops),
                           statistics.median(other_loops) / statistics.median(loops), min(ratios), max(ratios)),
                          flush=True)
        print("load average after the runs %s" % machine.loadavg())
    finally:
        stop(hogs)
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
