#!/usr/bin/env python3
"""Set-up time of node merging and trim holes on large generated meshes.

Merging: two blocks of n x n x n nodes (default 50, so 250 000 nodes and
2 x 49^3 hexahedra) that touch face to face, each with its own nodes on the
common face; "*MERGE_DUPLICATED_NODES" joins the n^2 face nodes. Trim holes:
a plate of about 100 000 hexahedra (224 x 224 x 2) with a "*TRIM_HOLE" of
100 holes on a 10 x 10 grid. Each deck is set up by the quentar executable in
set-up-only mode ("m=4") with and without the command; the script prints the
CPU seconds of both (user and system of the finished process, so other work
on the machine does not count) and their difference, the cost of the
command.

    python3 bench/mesh_merge_holes.py             # 2 x 50^3 nodes, 100 holes
    python3 bench/mesh_merge_holes.py --nodes 80  # 2 x 80^3, about 10^6 nodes
"""
import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from big_block import run  # noqa: E402
import machine  # noqa: E402

HEADER = "*UNIT_SYSTEM\nSI\n"
MATERIAL = '*MAT_ELASTIC\n"steel"\n         1    7850.0    2.1e11       0.3\n'
ENDING = "*TIME\n1.0e-06\n*END\n"


def hexes(out, first_id, part, node, ni, nj, nk):
    """Hexahedra of a block of ni x nj x nk elements, nodes by node(i, j, k)."""
    e = first_id
    for k in range(nk):
        for j in range(nj):
            for i in range(ni):
                ids = (node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                       node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1))
                out.append("%d,%d,%s\n" % (e, part, ",".join(map(str, ids))))
                e += 1
    return e


def merge_deck(path, n, with_command):
    h = 1.0 / (n - 1)
    out = [HEADER, "*NODE\n"]
    base = [0, n ** 3]
    for b in range(2):
        for k in range(n):
            for j in range(n):
                for i in range(n):
                    out.append("%d,%.9g,%.9g,%.9g\n" % (base[b] + 1 + i + n * j + n * n * k, (i + b * (n - 1)) * h, j * h, k * h))
    out.append("*ELEMENT_SOLID\n")
    e = 1
    for b in range(2):
        e = hexes(out, e, b + 1, lambda i, j, k, b=b: base[b] + 1 + i + n * j + n * n * k, n - 1, n - 1, n - 1)
    out.append('*PART\n"a"\n1, 1\n*PART\n"b"\n2, 1\n' + MATERIAL)
    if with_command:
        out.append("*MERGE_DUPLICATED_NODES\n         6         2         6         1    1.0e-6\n")
    out.append(ENDING)
    with open(path, "w") as f:
        f.write("".join(out))


def holes_deck(path, with_command, n=224, layers=2):
    h = 1.0e-3
    out = [HEADER, "*NODE\n"]
    node = lambda i, j, k: 1 + i + (n + 1) * j + (n + 1) ** 2 * k
    for k in range(layers + 1):
        for j in range(n + 1):
            for i in range(n + 1):
                out.append("%d,%.9g,%.9g,%.9g\n" % (node(i, j, k), i * h, j * h, k * h))
    out.append("*ELEMENT_SOLID\n")
    hexes(out, 1, 1, node, n, n, layers)
    out.append('*PART\n"plate"\n1, 1\n' + MATERIAL)
    if with_command:
        out.append("*TRIM_HOLE\n         1\n         6         1         1    8.0e-3    2.0e-3       0.0\n")
        out.append("*TABLE\n1, 3\n")
        step = n * h / 10
        for a in range(10):
            for b in range(10):
                out.append("%.9g, %.9g, %.9g\n" % ((a + 0.5) * step + 0.5e-3, (b + 0.5) * step + 0.5e-3, layers * h))
    out.append(ENDING)
    with open(path, "w") as f:
        f.write("".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--nodes", type=int, default=50, help="nodes per edge of each merged block (default 50)")
    parser.add_argument("--quentar", default=None, help="executable (default: build/quentar of this tree)")
    options = parser.parse_args()
    binary = options.quentar or os.path.join(HERE, "..", "build", "quentar")
    if not os.access(binary, os.X_OK):
        raise SystemExit("mesh_merge_holes.py: no executable " + binary)
    folder = tempfile.mkdtemp(prefix="quentar_mesh_bench_")
    try:
        print(machine.describe())
        for name, write in (("merge of 2 x %d^3 nodes" % options.nodes, lambda p, c: merge_deck(p, options.nodes, c)),
                            ("100 trim holes in 100 352 hexahedra", holes_deck)):
            seconds = []
            for with_command in (False, True):
                deck = os.path.join(folder, "deck.k")
                write(deck, with_command)
                out = os.path.join(folder, "out")
                os.makedirs(out, exist_ok=True)
                status, user, system, wall, peak = run(binary, deck, out, True, 1, "")
                if status != 0:
                    raise SystemExit("mesh_merge_holes.py: %s ended with status %d (see %s)" % (name, status, out))
                seconds.append(user + system)
            print("%-40s set-up %.2f s CPU without, %.2f s with the command: %.2f s" %
                  (name, seconds[0], seconds[1], seconds[1] - seconds[0]))
        print("load average after the runs %s" % machine.loadavg())
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
