#!/usr/bin/env python3
"""Set-up and a short run of a large elastic block, as a user runs them.

Writes the block of n x n x n linear hexahedra of make_block.py (run for about
`steps` time steps, history files every tenth of the run), then runs the
quentar executable twice on it: once in set-up-only mode ("m=4") and once
through the time steps. For each run it prints the CPU seconds (user and
system, of the finished process, so other work on the machine does not
count), the wall-clock seconds and the peak resident memory; the time of the
steps is the whole run less the set-up.

    python3 bench/big_block.py 100                # 10^6 hexahedra, 10 steps
    python3 bench/big_block.py 200 --steps 10     # 8 x 10^6 hexahedra

Before each run the script compares the memory the system has available
with what the run is expected to need (per element, from the figures of
smaller blocks) and refuses to start a run that would not fit, unless
--force is given: other work on the machine needs its memory too.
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


def run(binary, deck, folder, setup_only, threads):
    """Runs quentar and returns (status, user s, system s, wall s, peak bytes)."""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="passive")
    args = [binary, "i=" + deck, "o=" + folder + "/"] + (["m=4"] if setup_only else [])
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
    parser.add_argument("--force", action="store_true", help="run even when memory looks too short")
    parser.add_argument("--keep", action="store_true", help="keep the folder with the deck and the results")
    options = parser.parse_args()
    if options.n < 1 or options.steps < 1 or options.threads < 1:
        raise SystemExit("big_block.py: n, steps and threads must be at least 1")
    binary = options.quentar or os.path.join(HERE, "..", "build", "quentar")
    if not os.access(binary, os.X_OK):
        raise SystemExit("big_block.py: no executable " + binary)

    elements = options.n ** 3
    folder = tempfile.mkdtemp(prefix="quentar_big_block_")
    deck = os.path.join(folder, "block.k")
    try:
        start = time.monotonic()
        sys.argv = ["make_block.py", str(options.n), str(options.steps), deck]
        make_block.main()
        print("block of %d hexahedra (%d per edge), deck written in %.1f s, load %s" %
              (elements, options.n, time.monotonic() - start, " ".join(str(round(x, 1)) for x in os.getloadavg())))
        print("%-10s %8s %9s %9s %9s %10s %12s" % ("run", "status", "user s", "system s", "wall s", "peak MB",
                                                     "peak KB/elem"))
        results = {}
        for name, setup_only, need in (("set-up", True, SETUP_BYTES_PER_ELEMENT),
                                       ("run", False, RUN_BYTES_PER_ELEMENT)):
            if name == "run" and options.setup_only:
                continue
            expected = need * elements
            if expected > available_bytes() and not options.force:
                print("%-10s skipped: needs about %.1f GB, %.1f GB available (--force runs it)" %
                      (name, expected / 1e9, available_bytes() / 1e9))
                continue
            out = os.path.join(folder, name)
            os.makedirs(out, exist_ok=True)
            status, user, system, wall, peak = run(binary, deck, out, setup_only, options.threads)
            results[name] = (user, system, wall)
            print("%-10s %8d %9.2f %9.2f %9.2f %10.0f %12.2f" %
                  (name, status, user, system, wall, peak / 1e6, peak / 1e3 / elements))
        if "set-up" in results and "run" in results:
            s, r = results["set-up"], results["run"]
            print("%d steps: %.2f s CPU (%.2f s per step), %.2f s wall" %
                  (options.steps, r[0] + r[1] - s[0] - s[1], (r[0] + r[1] - s[0] - s[1]) / options.steps,
                   r[2] - s[2]))
    finally:
        if options.keep:
            print("kept " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
