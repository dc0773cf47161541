#!/usr/bin/env python3
"""Element-cycles per second of a user-library elastic model against the
built-in elastic model, one thread, on an elastic block of 20 x 20 x 20
linear hexahedra (bench/make_block.py).

The user library is the test library of tests/extensions/umat (its
mat_user_1 repeats the built-in elastic arithmetic); the same deck runs with
"*MAT_ELASTIC" and with "*MAT_USER_1" and dll=, alternately, `--repeat`
times each, and the best time of each is reported with the one-minute load
average (the machine may be shared: compare the two figures of one run).

    python3 bench/user_library_speed.py [--quentar build/quentar]
        [--library build/tests/libumat_materials.so] [--edge 20] [--steps 300] [--repeat 3]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import machine
from thread_scaling import ROOT, run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quentar", default=os.path.join(ROOT, "build", "quentar"))
    parser.add_argument("--library", default=os.path.join(ROOT, "build", "tests", "libumat_materials.so"))
    parser.add_argument("--edge", type=int, default=20)
    parser.add_argument("--steps", type=int, default=300)
    parser.add_argument("--repeat", type=int, default=3)
    a = parser.parse_args()
    quentar = os.path.abspath(a.quentar)
    library = os.path.abspath(a.library)
    work = tempfile.mkdtemp(prefix="quentar_umat_bench_")
    try:
        builtin = os.path.join(work, "builtin.k")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_block.py"), str(a.edge), str(a.steps),
                        builtin], check=True)
        user = os.path.join(work, "user.k")
        with open(builtin) as f:
            text = f.read()
        with open(user, "w") as f:
            f.write(text.replace("*MAT_ELASTIC\n", "*MAT_USER_1\n"))
        elements = a.edge ** 3
        best = {"built-in elastic": None, "user library elastic": None}
        load = os.getloadavg()[0]
        for _ in range(a.repeat):
            for name, deck, lib in (("built-in elastic", builtin, None), ("user library elastic", user, library)):
                r = run(quentar, deck, 1, work, options=["dll=" + lib] if lib else [])
                if r is None:
                    sys.exit("run of %s failed" % deck)
                rate = elements * r["steps"] / r["loop"]
                if best[name] is None or rate > best[name]:
                    best[name] = rate
        print(machine.describe())
        print("load average %.1f (before), %d hexahedra, one thread" % (load, elements))
        for name, rate in best.items():
            print("%-22s %12.0f element-cycles/s" % (name, rate))
        print("ratio user/built-in   %.2f" % (best["user library elastic"] / best["built-in elastic"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
