#!/usr/bin/env python3
"""Cost of the mesh transforms per node, against the same set-up without them.

A block of n x n x n linear hexahedra (one "*COMPONENT_BOX", so the command
file stays small) is set up once with K mesh transforms on all its nodes and
once without, both in set-up-only mode ("m=4") on one thread. The transforms
alternate between a cartesian one whose displacements are functions of the
local position and a cylindrical one that twists the block about its axis
and bulges its outer surface (functions of "x", "R" and "theta"). Per size
the table gives: nodes, the CPU seconds (user plus system of the finished
run, so other work on the machine counts little) with and without the
transforms, the ns per node and transform, and the one-minute load average
before the runs (the machine may be shared: read the figures with the load).
The cost should stay flat per node as the block grows: the transforms are
linear in the selected nodes.

    python3 bench/transform_scaling.py [--quentar build/quentar] [--sizes 30,50,70]
                                       [--transforms 8] [--repeat 3] [--smoke]

--sizes       block parameters n (default 30, 50, 70: 29,791 to 357,911 nodes)
--transforms  transform commands K per run (default 8)
--repeat      runs per case; the fastest counts (default 3)
--smoke       one small block (n = 8), one run each, as a quick check
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

import machine

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_deck(folder, n, transforms):
    lines = ["*UNIT_SYSTEM", "SI", "*PART", '"block"', "1, 1", "*MAT_ELASTIC", '"steel"',
             "         1    7850.0    2.1e11       0.3",
             "*COMPONENT_BOX", '"block"',
             "%10d%10d%10d%10d%10d%10d%10d" % (1, 1, n, n, n, 0, 0),
             "%10.3f%10.3f%10.3f%10.3f%10.3f%10.3f" % (1.0, 1.0, 1.0, 0.0, 0.0, 0.0),
             "*COORDINATE_SYSTEM_FIXED", '"block axis"', "3, 0.5, 0.5, 0.0", "0.0, 0.0, 1.0, 1.0, 0.0, 0.0",
             "*FUNCTION", '"shear"', "11", "0.001*x*y+0.0005*z",
             "*FUNCTION", '"bulge"', "12", "0.001*R*x",
             "*FUNCTION", '"twist"', "13", "0.5*x+0.001*theta"]
    for k in range(1, transforms + 1):
        if k % 2 == 1:
            lines += ["*TRANSFORM_MESH_CARTESIAN", "%d, 100, 0, 0, 11, 11, 0" % k]
        else:
            lines += ["*TRANSFORM_MESH_CYLINDRICAL", "%d, 100, 0, 3, 12, 12, 0, 13" % k]
    lines += ["*TIME", "0.001", "*END", ""]
    path = os.path.join(folder, "block%d_%d.k" % (n, transforms))
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return path


def cpu_seconds(quentar, deck, work):
    folder = tempfile.mkdtemp(prefix="run_", dir=work)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = "1"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([quentar, "i=" + deck, "m=4"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    shutil.rmtree(folder, ignore_errors=True)
    if out.returncode != 0:
        return None
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quentar", default=os.path.join(ROOT, "build", "quentar"))
    parser.add_argument("--sizes", default="30,50,70")
    parser.add_argument("--transforms", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    sizes = [8] if args.smoke else [int(n) for n in args.sizes.split(",")]
    repeat = 1 if args.smoke else max(1, args.repeat)
    quentar = os.path.abspath(args.quentar)
    work = tempfile.mkdtemp(prefix="quentar_transform_bench_")
    failed = False
    try:
        print(machine.describe())
        print("%9s %11s %11s %14s %6s" % ("nodes", "with [s]", "without [s]", "ns/node/cmd", "load"))
        for n in sizes:
            nodes = (n + 1) ** 3
            load = os.getloadavg()[0]
            with_t = make_deck(work, n, args.transforms)
            without = make_deck(work, n, 0)
            a = [cpu_seconds(quentar, with_t, work) for _ in range(repeat)]
            b = [cpu_seconds(quentar, without, work) for _ in range(repeat)]
            if None in a or None in b:
                print("%9d   run failed" % nodes)
                failed = True
                continue
            ta, tb = min(a), min(b)
            ns = 1e9 * (ta - tb) / (nodes * args.transforms) if args.transforms else 0.0
            print("%9d %11.3f %11.3f %14.1f %6.1f" % (nodes, ta, tb, ns, load), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
