#!/usr/bin/env python3
"""Cost of embedded rebar in a large block, as a user runs it.

Writes the elastic block of make_block.py (n x n x n linear hexahedra, side
0.1 m) twice: once plain and once with a *COMPONENT_REBAR cage of k x k x k
grid intervals, each split into m + 1 bars, filling the block. Each deck is
run in set-up-only mode ("m=4") and through the time steps, on one thread.
The set-up difference is the rebar set-up (records, cage, host search); the
run difference less the set-up difference, over the steps (the "num dt"
column of dt.out) and the bars, gives the bar updates per second of the
per-step rebar stages (bar forces, transfer to the hosts, velocities).
CPU seconds (user and system of the finished process) are reported, so other
work on the machine counts less; the load is printed with the figures.

    python3 bench/rebar_scaling.py 100 --k 20 --m 3     # 10^6 hexahedra, ~9 x 10^4 rebar nodes
    python3 bench/rebar_scaling.py 50 --k 10 --m 3      # 1.25 x 10^5 hexahedra, ~10^4 rebar nodes
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import machine  # noqa: E402
import make_block  # noqa: E402


def run(binary, deck, folder, setup_only):
    env = dict(os.environ, OMP_NUM_THREADS="1", OMP_WAIT_POLICY="passive")
    os.makedirs(folder, exist_ok=True)
    args = [binary, "i=" + deck, "o=" + folder + "/"] + (["m=4"] if setup_only else [])
    with open(os.path.join(folder, "console.txt"), "w") as console:
        child = subprocess.Popen(args, stdout=console, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("rebar_scaling.py: the run in %s failed" % folder)
    return usage.ru_utime + usage.ru_stime


def steps_of(folder):
    """The "num dt" of the last row of dt.out."""
    columns, last = [], None
    with open(os.path.join(folder, "dt.out")) as f:
        for line in f:
            if line.startswith(("#.", "#!", "#$")):
                columns.append(line[3:].split(" {")[0].strip())
            elif line.strip() and not line.startswith("#"):
                last = line.split()
    return int(float(last[columns.index("Number of time steps")]))


def add_cage(deck, k, m):
    side = 0.1
    with open(deck) as f:
        text = f.read()
    h = side / (k * (m + 0.5))
    cage = "\n".join([
        "*COMPONENT_REBAR", '"cage"',
        "1, 2, %d, %d, %d, 0" % (k, k, k),
        "%.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g" % (0.0013, 0.0013, 0.0013, side - 0.0013, side - 0.0013,
                                                     side - 0.0013, h),
        "",
        "*PART", '"cage"', "2, 2, 0, 0.0005",
        "*MAT_REBAR", '"steel"', "2, 7850.0, 200e9", "3",
        "*CURVE", '"yield"', "3", "0.0, 500e6", "1.0, 600e6", ""])
    with open(deck, "w") as f:
        f.write(text.replace("*PART\n1, 1\n", cage + "*PART\n1, 1\n", 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("n", type=int, help="elements per edge of the block")
    parser.add_argument("--k", type=int, default=20, help="cage intervals per axis (default 20)")
    parser.add_argument("--m", type=int, default=3, help="interior nodes per interval (default 3)")
    parser.add_argument("--steps", type=int, default=20, help="time steps of the plain block (default 20)")
    parser.add_argument("--quentar", default=None, help="executable (default: build/quentar of this tree)")
    parser.add_argument("--keep", action="store_true", help="keep the folder with the decks and the results")
    options = parser.parse_args()
    if options.n < 1 or options.k < 1 or options.m < 0 or options.steps < 1:
        raise SystemExit("rebar_scaling.py: n, k and steps must be at least 1, m at least 0")
    binary = options.quentar or os.path.join(HERE, "..", "build", "quentar")
    folder = tempfile.mkdtemp(prefix="quentar_rebar_scaling_")
    try:
        plain = os.path.join(folder, "plain.k")
        caged = os.path.join(folder, "caged.k")
        sys.argv = ["make_block.py", str(options.n), str(options.steps), plain, "1"]
        make_block.main()
        shutil.copy(plain, caged)
        add_cage(caged, options.k, options.m)
        k, m = options.k, options.m
        lines = 3 * k * (k + 1) ** 2
        nodes = (k + 1) ** 3 + lines * m
        bars = lines * (m + 1)
        print(machine.describe())
        print("block of %d hexahedra, cage of %d rebar nodes and %d bars, load %s" %
              (options.n ** 3, nodes, bars, " ".join("%.1f" % x for x in os.getloadavg())))
        setup_plain = run(binary, plain, os.path.join(folder, "setup_plain"), True)
        setup_caged = run(binary, caged, os.path.join(folder, "setup_caged"), True)
        run_plain = run(binary, plain, os.path.join(folder, "run_plain"), False)
        run_caged = run(binary, caged, os.path.join(folder, "run_caged"), False)
        steps_plain = steps_of(os.path.join(folder, "run_plain"))
        steps_caged = steps_of(os.path.join(folder, "run_caged"))
        per_step_plain = (run_plain - setup_plain) / steps_plain
        per_step_caged = (run_caged - setup_caged) / steps_caged
        rebar_step = per_step_caged - per_step_plain
        print("set-up CPU s: plain %.2f, with cage %.2f, rebar set-up %.2f" %
              (setup_plain, setup_caged, setup_caged - setup_plain))
        print("per step CPU s: plain %.4f (%d steps), with cage %.4f (%d steps), rebar %.4f" %
              (per_step_plain, steps_plain, per_step_caged, steps_caged, rebar_step))
        if rebar_step > 0:
            print("bar updates per second (bar forces, transfer, velocities): %.2f M" % (bars / rebar_step / 1e6))
        print("load after: %s" % " ".join("%.1f" % x for x in os.getloadavg()))
    finally:
        if options.keep:
            print("kept " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
