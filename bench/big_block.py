#!/usr/bin/env python3
"""Set-up and a short run of a large elastic block, as a user runs them.

Writes the block of n x n x n linear hexahedra of make_block.py (run for about
`steps` time steps, history files every tenth of the run), then runs the
quentar executable twice on it: once in set-up-only mode ("m=4") and once
through the time steps. For each run it prints the CPU seconds (user and
system, of the finished process, so other work on the machine does not
count), the wall-clock seconds, the time steps (the last dt.out row), the
peak resident memory and the peak bytes per element; the time of the steps is
the whole run less the set-up. Above the table it prints the CPUs and
/proc/loadavg, below it the load after the runs.

    python3 bench/big_block.py 100                # 10^6 hexahedra, about 11 steps
    python3 bench/big_block.py 100 --run-edge 75  # set-up of 10^6, the run on 75^3
    python3 bench/big_block.py 200 --steps 10     # 8 x 10^6 hexahedra

--run-edge M  runs through the steps a block of M^3 hexahedra instead (its
              own deck), so that the run's memory stays within --max-gb
--cpus LIST   pins both runs with taskset -c LIST (auto: the idlest CPUs)

Before each run the script compares the memory the system has available
and --max-gb (default 4) with what the run is expected to need (per
element, from the figures of smaller blocks) and refuses to start a run that
would not fit, unless --force is given: other work on the machine needs its
memory too.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import machine  # noqa: E402
import make_block  # noqa: E402

# Peak resident bytes per element measured on blocks of 0.25 and 1 million
# hexahedra (set-up only, and set-up plus the first steps), with a margin.
SETUP_BYTES_PER_ELEMENT = 3300
RUN_BYTES_PER_ELEMENT = 7300


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def steps_run(folder):
    """The step column of the last dt.out row (0 without one)."""
    try:
        with open(os.path.join(folder, "dt.out")) as f:
            rows = [line for line in f if line.strip() and not line.startswith("#")]
        return int(rows[-1].split()[-2]) if rows else 0
    except (OSError, IndexError, ValueError):
        return 0


def run(binary, deck, folder, setup_only, threads, cpus):
    """Runs quentar and returns (status, user s, system s, wall s, peak bytes)."""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="passive")
    args = machine.pin(cpus, threads) + [binary, "i=" + deck, "o=" + folder + "/"] + (["m=4"] if setup_only else [])
    start = time.monotonic()
    with open(os.path.join(folder, "console.txt"), "w") as console:
        child = subprocess.Popen(args, stdout=console, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    return code, usage.ru_utime, usage.ru_stime, wall, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("n", type=int, help="elements per edge of the block")
    parser.add_argument("--steps", type=int, default=10, help="time steps of the run (default 10)")
    parser.add_argument("--threads", type=int, default=1, help="OpenMP threads (default 1)")
    parser.add_argument("--quentar", default=None, help="executable (default: build/quentar of this tree)")
    parser.add_argument("--setup-only", action="store_true", help="skip the run through the steps")
    parser.add_argument("--run-edge", type=int, default=0, help="elements per edge of the block run through the "
                        "steps (default n)")
    parser.add_argument("--cpus", default="", help="taskset list for both runs, or auto (the idlest CPUs)")
    parser.add_argument("--max-gb", type=float, default=4.0, help="largest expected peak memory to start (default 4)")
    parser.add_argument("--force", action="store_true", help="run even when memory looks too short")
    parser.add_argument("--keep", action="store_true", help="keep the folder with the deck and the results")
    options = parser.parse_args()
    if options.n < 1 or options.steps < 1 or options.threads < 1 or options.run_edge < 0:
        raise SystemExit("big_block.py: n, steps and threads must be at least 1")
    if not options.max_gb > 0:
        raise SystemExit("big_block.py: --max-gb must be above 0")
    binary = options.quentar or os.path.join(HERE, "..", "build", "quentar")
    if not os.access(binary, os.X_OK):
        raise SystemExit("big_block.py: no executable " + binary)

    folder = tempfile.mkdtemp(prefix="quentar_big_block_")
    try:
        print(machine.describe(options.cpus))
        edges = {"set-up": options.n, "run": options.run_edge or options.n}
        decks = {}
        for edge in sorted(set(edges.values())):
            start = time.monotonic()
            decks[edge] = os.path.join(folder, "block%d.k" % edge)
            sys.argv = ["make_block.py", str(edge), str(options.steps), decks[edge]]
            make_block.main()
            print("block of %d hexahedra (%d per edge), deck written in %.1f s" %
                  (edge ** 3, edge, time.monotonic() - start))
        print("%-8s %9s %7s %8s %9s %8s %6s %8s %11s %6s" % ("run", "elements", "status", "user s", "system s",
                                                             "wall s", "steps", "peak MB", "bytes/elem", "load"))
        results = {}
        failed = False
        for name, setup_only, need in (("set-up", True, SETUP_BYTES_PER_ELEMENT),
                                       ("run", False, RUN_BYTES_PER_ELEMENT)):
            if name == "run" and options.setup_only:
                continue
            elements = edges[name] ** 3
            expected = need * elements
            limit = min(available_bytes(), options.max_gb * 1e9)
            if expected > limit and not options.force:
                print("%-8s skipped: needs about %.1f GB, %.1f GB available, --max-gb %.1f (--force runs it)" %
                      (name, expected / 1e9, available_bytes() / 1e9, options.max_gb))
                continue
            out = os.path.join(folder, name)
            os.makedirs(out, exist_ok=True)
            load = os.getloadavg()[0]
            status, user, system, wall, peak = run(binary, decks[edges[name]], out, setup_only, options.threads,
                                                   options.cpus)
            steps = 0 if setup_only else steps_run(out)
            failed = failed or status != 0 or (not setup_only and steps == 0)
            results[name] = (user, system, wall, elements, steps)
            print("%-8s %9d %7d %8.2f %9.2f %8.2f %6d %8.0f %11.0f %6.1f" %
                  (name, elements, status, user, system, wall, steps, peak / 1e6, peak / elements, load),
                  flush=True)
        if "set-up" in results and "run" in results and results["set-up"][3] == results["run"][3] and \
                results["run"][4] > 0:
            s, r = results["set-up"], results["run"]
            print("%d steps: %.2f s CPU (%.2f s per step), %.2f s wall" %
                  (r[4], r[0] + r[1] - s[0] - s[1], (r[0] + r[1] - s[0] - s[1]) / r[4], r[2] - s[2]))
        print("load average after the runs %s" % machine.loadavg())
    finally:
        if options.keep:
            print("kept " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
