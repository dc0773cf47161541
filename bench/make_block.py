#!/usr/bin/env python3
"""Writes an elastic block of n x n x n linear hexahedra to a command file.

A steel cube of side 0.1 m, node coordinates slightly perturbed so that no
element is a perfect cube, moving at 10 m/s along -z onto a rigid wall at z = 0 (symmetry planes
x = 0, y = 0, z = 0), run for about the given number of steps.
Usage:

    python3 bench/make_block.py n steps out.k [states]

The deck writes `states` result-database states after the first one (default
2: at half time and at the end) and its history files every tenth of the run,
and its dump interval lies beyond the termination time (no restart dump at
the end), so a run measures the time step rather than the writing of results.
"""
import sys


def main():
    n = int(sys.argv[1])
    steps = int(sys.argv[2])
    out = sys.argv[3]
    states = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    if states < 1:
        raise SystemExit("make_block.py: states must be at least 1")
    side = 0.1
    h = side / n
    # Time step of the block: about 0.9 h / c with c = 5900 m/s for steel.
    t_end = steps * 0.9 * h / 5900.0 * 0.95
    lines = ["# Elastic block of %d linear hexahedra (%d per edge)." % (n ** 3, n), "*NODE"]
    m = n + 1

    def nid(i, j, k):
        return 1 + i + m * (j + m * k)

    for k in range(m):
        for j in range(m):
            for i in range(m):
                wobble = 0.02 * h * (((i * 7 + j * 13 + k * 29) % 11) - 5) / 5.0
                inner = 0 < i < n and 0 < j < n and 0 < k < n
                d = wobble if inner else 0.0
                lines.append("%d, %.9g, %.9g, %.9g" % (nid(i, j, k), i * h + d, j * h - d, k * h + 0.5 * d))
    lines.append("*ELEMENT_SOLID")
    e = 0
    for k in range(n):
        for j in range(n):
            for i in range(n):
                e += 1
                c = [nid(i, j, k), nid(i + 1, j, k), nid(i + 1, j + 1, k), nid(i, j + 1, k),
                     nid(i, j, k + 1), nid(i + 1, j, k + 1), nid(i + 1, j + 1, k + 1), nid(i, j + 1, k + 1)]
                lines.append("%d, 1, %s" % (e, ", ".join(str(x) for x in c)))
    lines += ["*PART", "1, 1", "*MAT_ELASTIC", "1, 7850, 210e9, 0.3",
              "*INITIAL_VELOCITY", "6, 1, 0.0, 0.0, -10.0, 0.0, 0.0, 0.0", "0.0, 0.0, 0.0, 0.0, 0.0, 0.0", "*BC_SYMMETRY", "7, 0, 0, 0, 0.0",
              "*OUTPUT", "%.6e, %.6e, %.6e" % (t_end / states, t_end / 10.0, 2.0 * t_end),
              "*TIME", "%.3e" % t_end, "*END"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
