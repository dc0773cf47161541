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
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(quentar, deck, library, work):
    folder = tempfile.mkdtemp(prefix="quentar_umat_", dir=work)
    env = dict(os.environ, OMP_NUM_THREADS="1")
    command = [quentar, "i=" + deck] + (["dll=" + library] if library else [])
    out = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace")
    text = out.stdout.replace("\r", "\n")
    total = re.search(r"total time\s+([0-9.]+)", text)
    steps = None
    try:
        with open(os.path.join(folder, "dt.out")) as f:
            rows = [line for line in f if line.strip() and not line.startswith("#")]
        steps = int(rows[-1].split()[-2])
    except (OSError, IndexError, ValueError):
        pass
    shutil.rmtree(folder, ignore_errors=True)
    if out.returncode != 0 or total is None or not steps:
        sys.exit("run failed:\n" + text[-2000:])
    return float(total.group(1)), steps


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
                seconds, steps = run(quentar, deck, lib, work)
                rate = elements * steps / seconds
                if best[name] is None or rate > best[name]:
                    best[name] = rate
        print("load average %.1f (before), %d hexahedra, one thread" % (load, elements))
        for name, rate in best.items():
            print("%-22s %12.0f element-cycles/s" % (name, rate))
        print("ratio user/built-in   %.2f" % (best["user library elastic"] / best["built-in elastic"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
