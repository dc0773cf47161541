#!/usr/bin/env python3
"""Bytes the time loop moves between the caches and memory per element-cycle.

The machine has no performance counters that a process may read, so the
traffic is counted by valgrind's cache simulator (cachegrind with the
machine's own last-level cache): the block deck of make_block.py runs once
in set-up-only mode ("m=4") and once through its steps on one thread, and the
difference of the last-level misses of the two runs, over elements times
steps, is the traffic of the loop. A read miss fetches a line of 64 bytes; a
write miss fetches one too (write-allocate), and the written line goes back
to memory later, which the simulator does not count: "fetched" is the sum
of both kinds of misses, "written back" is the write misses (the arrays
written whole in each step without being read), a lower bound: arrays that
a stage reads and writes (stresses, rotations) go back to memory too.

Below the totals it prints the functions with the most misses (per
element-cycle), so a stage's share of the traffic can be read.

    python3 bench/loop_traffic.py                 # 30^3 block, about 20 steps
    python3 bench/loop_traffic.py --edge 40 --steps 10 --quentar OLD

The two runs take about 3 minutes for the 30^3 block. Compare the figure with
the bandwidth of the machine (./build/bench/bench_memory_bandwidth with
OMP_NUM_THREADS=1 and 8): the loop on n threads moves n times the one-thread
element-cycles per second times these bytes.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import machine  # noqa: E402

ROOT = os.path.dirname(HERE)


def last_level_cache():
    """valgrind's --LL value (bytes,ways,line) of the last cache level that
    /sys lists for CPU 0: valgrind's own detection reads what the virtual
    machine's CPU identification claims, which may differ (256 MB
    direct-mapped on the development machine, against 32 MB of 16 ways)."""
    base = "/sys/devices/system/cpu/cpu0/cache"
    best = None
    try:
        for entry in os.listdir(base):
            if not entry.startswith("index"):
                continue
            d = os.path.join(base, entry)

            def read(name):
                with open(os.path.join(d, name)) as f:
                    return f.read().strip()
            if read("type") == "Instruction":
                continue
            size = read("size")
            factor = {"K": 1024, "M": 1024 * 1024}.get(size[-1:], 1)
            row = (int(read("level")), int(size.rstrip("KM")) * factor, int(read("ways_of_associativity")),
                   int(read("coherency_line_size")))
            if best is None or row[0] > best[0]:
                best = row
    except (OSError, ValueError):
        return None
    return None if best is None else "%d,%d,%d" % best[1:]


def cachegrind(quentar, deck, folder, tag, setup_only, cpu, last_level):
    out = os.path.join(folder, "cg_%s.out" % tag)
    env = dict(os.environ, OMP_NUM_THREADS="1", OMP_WAIT_POLICY="passive", GOMP_SPINCOUNT="10000")
    command = ["valgrind", "--tool=cachegrind", "--cache-sim=yes", "--cachegrind-out-file=" + out]
    if last_level is not None:
        command.append("--LL=" + last_level)
    command += [quentar, "i=" + deck, "o=" + os.path.join(folder, tag)]
    if setup_only:
        command.append("m=4")
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    run = subprocess.run(command, env=env, cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("loop_traffic.py: %s ended with status %d:\n%s" % (tag, run.returncode, run.stderr[-2000:]))
    return out


def events(path):
    """The events line and the summary counts of a cachegrind output file."""
    names, totals = None, None
    with open(path) as f:
        for line in f:
            if line.startswith("events:"):
                names = line.split()[1:]
            elif line.startswith("summary:"):
                totals = [int(x) for x in line.split()[1:]]
    if names is None or totals is None:
        sys.exit("loop_traffic.py: no summary in " + path)
    return dict(zip(names, totals))


def per_function(path):
    """Misses (read, write) per function of a cachegrind output file."""
    names, current, table = None, None, {}
    with open(path) as f:
        for line in f:
            if line.startswith("events:"):
                names = line.split()[1:]
            elif line.startswith("fn="):
                current = line[3:].strip()
            elif current is not None and line[:1].isdigit():
                values = [int(x) for x in line.split()[1:]]
                row = dict(zip(names, values))
                r, w = table.get(current, (0, 0))
                table[current] = (r + row.get("DLmr", 0), w + row.get("DLmw", 0))
    return table


def steps_of(folder):
    with open(os.path.join(folder, "dt.out")) as f:
        rows = [line for line in f if line.strip() and not line.startswith("#")]
    return int(rows[-1].split()[-2])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quentar", default=os.path.join(ROOT, "build", "quentar"))
    parser.add_argument("--edge", type=int, default=30)
    parser.add_argument("--steps", type=int, default=20)
    parser.add_argument("--cpu", type=int, default=None, help="pin both runs to this CPU")
    parser.add_argument("--top", type=int, default=12)
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("loop_traffic.py: valgrind is not installed")
    if args.edge < 2 or args.steps < 1:
        sys.exit("loop_traffic.py: --edge must be at least 2 and --steps at least 1")
    print(machine.describe())
    last_level = last_level_cache()
    print("last-level cache simulated: %s (bytes, ways, line)" % (last_level or "valgrind's own detection"))
    work = tempfile.mkdtemp(prefix="quentar_traffic_")
    try:
        deck = os.path.join(work, "block%d.k" % args.edge)
        subprocess.run([sys.executable, os.path.join(HERE, "make_block.py"), str(args.edge), str(args.steps), deck,
                        "2"], check=True, stdout=subprocess.DEVNULL)
        setup = cachegrind(os.path.abspath(args.quentar), deck, work, "setup", True, args.cpu, last_level)
        run = cachegrind(os.path.abspath(args.quentar), deck, work, "run", False, args.cpu, last_level)
        steps = steps_of(os.path.join(work, "run"))
        elements = args.edge ** 3
        cycles = elements * steps
        a, b = events(setup), events(run)
        reads = b["DLmr"] - a["DLmr"]
        writes = b["DLmw"] - a["DLmw"]
        instructions = b["Ir"] - a["Ir"]
        print("block of %d hexahedra, %d steps (%d element-cycles), one thread" % (elements, steps, cycles))
        print("  instructions per element-cycle      %10.0f" % (instructions / cycles))
        print("  bytes fetched per element-cycle     %10.0f  (read misses %.0f, write misses %.0f, 64 B each)" %
              (64.0 * (reads + writes) / cycles, 64.0 * reads / cycles, 64.0 * writes / cycles))
        print("  bytes written back (at least)       %10.0f" % (64.0 * writes / cycles))
        print("  bytes moved per element-cycle (at least) %4.0f" % (64.0 * (reads + 2 * writes) / cycles))
        fa, fb = per_function(setup), per_function(run)
        rows = []
        for name, (r, w) in fb.items():
            r0, w0 = fa.get(name, (0, 0))
            rows.append((r - r0 + w - w0, r - r0, w - w0, name))
        rows.sort(reverse=True)
        print("%10s %10s  %s" % ("read B", "write B", "function (per element-cycle, the loop only)"))
        for total, r, w, name in rows[:args.top]:
            short = re.sub(r"\(.*", "", name.split(":", 1)[-1])
            print("%10.0f %10.0f  %s" % (64.0 * r / cycles, 64.0 * w / cycles, short[:100]))
        print("load average after the runs", machine.loadavg())
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
