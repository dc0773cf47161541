#!/usr/bin/env python3
"""Cost of closed contact per contact point and step, and against the same
model without contact.

Two steel blocks pressed together (bench/make_pressed_blocks.py: n x n x n/2
linear hexahedra each, n^3 elements in all, the contact closed over the
whole joint face) at three sizes, each run once with its "*CONTACT"
definition and once without. Per size and thread count the table gives:
elements, contact points, ms per step of the "contact update" row of the
timing report and of the whole step (the loop's total time without its
"output" row, over the steps of the last dt.out row), ns per contact point
and step, the step of the model without contact and how much the contact
adds to it, and the one-minute load average before the run. Above the table
it prints the CPUs and /proc/loadavg, below it the load after the runs (the
machine may be shared: read the figures together with the load).

    python3 bench/contact_scaling.py [--quentar build/quentar] [--sizes 28,44,68]
                                     [--threads 1,8] [--steps N] [--cpus LIST|auto]
                                     [--repeat N]

--sizes    block parameters n (even); 28, 44 and 68 give 21,952, 85,184
           and 314,432 hexahedra (default)
--threads  thread counts (OMP_NUM_THREADS) of the runs (default 1,8)
--steps    about the steps of each run (default 40)
--cpus     runs the solver under `taskset -c LIST` (e.g. 2 or 2-4), so that
           runs compared in the same minute share no core; auto pins each run
           to the CPUs that were idlest over the second before it, one per thread
--repeat   runs each model N times (with and without contact in turn) and
           gives the fastest step of each (default 1): on a shared machine
           single runs scatter by a fifth or more
--smoke    one run of the smallest useful size (n = 12) with few steps, as a
           quick check that the benchmark works

The deck's faces are flat linear quadrilaterals at accuracy level 2 without
edge points: 9 contact points each, so the points are 9 times the "Number of
contact faces" of the report file. The runs inherit the environment.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
POINTS_PER_FACE = 9


def make_deck(folder, n, steps, contact):
    path = os.path.join(folder, "pressed%d_%s.k" % (n, "contact" if contact else "free"))
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_pressed_blocks.py"), str(n), str(steps), path,
                    "1" if contact else "0"], check=True)
    return path


def row_value(text, name):
    m = re.search(r"^ %s\s+(-?[0-9.]+)" % re.escape(name), text, re.MULTILINE)
    return float(m.group(1)) if m else 0.0


def run(quentar, deck, threads, cpus, work):
    folder = tempfile.mkdtemp(prefix="run_", dir=work)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = str(threads)
    load = os.getloadavg()[0]
    command = machine.pin(cpus, threads) + [quentar, "i=" + deck]
    out = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace")
    text = out.stdout.replace("\r", "\n")
    result = {"load": load, "cpus": command[2] if command[0] == "taskset" else "-"}
    try:
        with open(os.path.join(folder, "dt.out")) as f:
            rows = [line for line in f if line.strip() and not line.startswith("#")]
        result["steps"] = int(rows[-1].split()[-2])
        with open(os.path.join(folder, "quentar.info")) as f:
            faces = re.search(r"Number of contact faces\s+([0-9]+)", f.read())
        result["points"] = POINTS_PER_FACE * int(faces.group(1)) if faces else 0
    except (OSError, IndexError, ValueError):
        result["steps"] = 0
    shutil.rmtree(folder, ignore_errors=True)
    total = re.search(r"total time\s+([0-9.]+)", text)
    if out.returncode != 0 or total is None or not result["steps"]:
        return None
    steps = result["steps"]
    result["step_ms"] = 1e3 * (float(total.group(1)) - row_value(text, "output")) / steps
    result["contact_ms"] = 1e3 * row_value(text, "contact update") / steps
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quentar", default=os.path.join(ROOT, "build", "quentar"))
    parser.add_argument("--sizes", default="28,44,68")
    parser.add_argument("--threads", default="1,8")
    parser.add_argument("--steps", type=int, default=40)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    sizes = [12] if args.smoke else [int(n) for n in args.sizes.split(",")]
    steps = 5 if args.smoke else args.steps
    if steps < 1 or args.repeat < 1:
        sys.exit("contact_scaling.py: --steps and --repeat must be at least 1")
    threads = [int(t) for t in args.threads.split(",")]
    quentar = os.path.abspath(args.quentar)
    if not os.access(quentar, os.X_OK):
        sys.exit("contact_scaling.py: no executable " + quentar)
    work = tempfile.mkdtemp(prefix="quentar_contact_bench_")
    failed = False
    try:
        print(machine.describe(args.cpus))
        print("%9s %8s %8s %12s %10s %10s %12s %9s %6s %s" % ("elements", "points", "threads", "contact [ms]",
                                                             "step [ms]", "ns/point", "free [ms]", "added", "load",
                                                             "CPUs"))
        for n in sizes:
            with_contact = make_deck(work, n, steps, True)
            without = make_deck(work, n, steps, False)
            for t in threads:
                # The fastest of --repeat runs each, with and without contact in turn.
                a = b = None
                for _ in range(args.repeat):
                    ra = run(quentar, with_contact, t, args.cpus, work)
                    rb = run(quentar, without, t, args.cpus, work)
                    if ra is None or rb is None:
                        a = b = None
                        break
                    a = ra if a is None or ra["step_ms"] < a["step_ms"] else a
                    b = rb if b is None or rb["step_ms"] < b["step_ms"] else b
                if a is None or b is None or not a["points"]:
                    print("%9d %8s %8d   run failed" % (n ** 3, "", t))
                    failed = True
                    continue
                ns = 1e6 * a["contact_ms"] / a["points"]
                added = 100.0 * (a["step_ms"] - b["step_ms"]) / b["step_ms"] if b["step_ms"] > 0 else float("inf")
                print("%9d %8d %8d %12.3f %10.3f %10.1f %12.3f %8.1f%% %6.1f %s" %
                      (n ** 3, a["points"], t, a["contact_ms"], a["step_ms"], ns, b["step_ms"], added, a["load"],
                       a["cpus"]), flush=True)
        print("load average after the runs %s" % machine.loadavg())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
