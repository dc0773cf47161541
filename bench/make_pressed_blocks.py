#!/usr/bin/env python3
"""Writes two steel blocks pressed together to a command file.

Each block has n x n x n/2 linear hexahedra (n^3 elements in all, node
coordinates slightly perturbed inside the blocks). The lower block stands
on the symmetry plane z = 0, the upper one lies on it without a gap and
moves at 2 m/s along -z, so the contact between the two parts is closed
over the whole joint face from the first step. The run lasts about the
given number of steps. Usage:

    python3 bench/make_pressed_blocks.py n steps out.k [contact]

contact 0 leaves out the "*CONTACT" definition: the same model (the upper
block then passes into the lower one), to compare the step without contact.
The deck writes its history files every tenth of the run and one result
state at the end; its dump interval lies beyond the termination time.
"""
import sys


def main():
    n = int(sys.argv[1])
    steps = int(sys.argv[2])
    out = sys.argv[3]
    contact = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    if n < 2 or n % 2 != 0 or steps < 1:
        raise SystemExit("make_pressed_blocks.py: n must be even and at least 2, steps at least 1")
    side = 0.1
    h = side / n
    layers = n // 2
    t_end = steps * 0.9 * h / 5900.0 * 0.95
    lines = ["# Two blocks of %d x %d x %d linear hexahedra pressed together (%d elements)." %
             (n, n, layers, 2 * n * n * layers), "*UNIT_SYSTEM", "SI", "*NODE"]
    m = n + 1
    per_block = m * m * (layers + 1)

    def nid(b, i, j, k):
        return 1 + b * per_block + i + m * (j + m * k)

    for b in range(2):
        z0 = b * layers * h
        for k in range(layers + 1):
            for j in range(m):
                for i in range(m):
                    inner = 0 < i < n and 0 < j < n and 0 < k < layers
                    d = 0.02 * h * (((i * 7 + j * 13 + k * 29) % 11) - 5) / 5.0 if inner else 0.0
                    lines.append("%d, %.9g, %.9g, %.9g" % (nid(b, i, j, k), i * h + d, j * h - d, z0 + k * h + 0.5 * d))
    lines.append("*ELEMENT_SOLID")
    e = 0
    for b in range(2):
        for k in range(layers):
            for j in range(n):
                for i in range(n):
                    e += 1
                    c = [nid(b, i, j, k), nid(b, i + 1, j, k), nid(b, i + 1, j + 1, k), nid(b, i, j + 1, k),
                         nid(b, i, j, k + 1), nid(b, i + 1, j, k + 1), nid(b, i + 1, j + 1, k + 1),
                         nid(b, i, j + 1, k + 1)]
                    lines.append("%d, %d, %s" % (e, b + 1, ", ".join(str(x) for x in c)))
    lines += ["*PART", "1, 1", "*PART", "2, 1", "*MAT_ELASTIC", "1, 7850, 210e9, 0.3",
              "*INITIAL_VELOCITY", "6, 2, 0.0, 0.0, -2.0, 0.0, 0.0, 0.0", "0.0, 0.0, 0.0, 0.0, 0.0, 0.0",
              "*BC_SYMMETRY", "7, 0, 0, 0, 0.0"]
    if contact:
        lines += ["*CONTACT", "1, 2", "6, 1, 6, 2, 0.2, 0.0", "0", "0"]
    lines += ["*OUTPUT", "%.6e, %.6e, %.6e" % (t_end, t_end / 10.0, 2.0 * t_end),
              "*TIME", "%.3e" % t_end, "*END"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
