#!/usr/bin/env python3
"""Writes taylor_mesh.k: a quarter of a cylinder in linear hexahedra.

The quarter x >= 0, y >= 0 of a cylinder of radius R standing on the plane
z = 0 with height L. Its cross-section is a square core of side R/2 with m x m
elements and two curved blocks of m x k elements between the core and the
arc, so no element degenerates on the axis. Usage:

    python3 examples/make_taylor_mesh.py [R [L [m k nz [out]]]]

with R and L in metres (defaults: R = 3.8 mm, L = 25.4 mm, m = 3, k = 2,
nz = 25 element layers: 21 elements per layer, 525 in all), written to out
(default: taylor_mesh.k beside this script).
"""
import math
import os
import sys


def section(radius, m, k):
    """Corner points (x, y) of the quarter-section quadrilaterals, each
    listed counter-clockwise."""
    a = 0.5 * radius
    quads = []
    # Square core.
    for j in range(m):
        for i in range(m):
            x0, x1, y0, y1 = a * i / m, a * (i + 1) / m, a * j / m, a * (j + 1) / m
            quads.append([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

    def ring_point(j, t, swap):
        # From the core edge point (a, a j/m) to the arc point at angle
        # 45 deg * j/m, t of k of the way; mirrored about x = y when swapped.
        px, py = a, a * j / m
        theta = 0.25 * math.pi * j / m
        qx, qy = radius * math.cos(theta), radius * math.sin(theta)
        x, y = px + (qx - px) * t / k, py + (qy - py) * t / k
        return (y, x) if swap else (x, y)

    for swap in (False, True):
        for j in range(m):
            for t in range(k):
                q = [ring_point(j, t, swap), ring_point(j, t + 1, swap), ring_point(j + 1, t + 1, swap),
                     ring_point(j + 1, t, swap)]
                if swap:
                    q.reverse()  # mirroring turns the order clockwise
                quads.append(q)
    return quads


def main():
    args = [float(v) for v in sys.argv[1:3]]
    radius = args[0] if len(args) > 0 else 3.8e-3
    length = args[1] if len(args) > 1 else 25.4e-3
    m, k, nz = (int(v) for v in sys.argv[3:6]) if len(sys.argv) > 5 else (3, 2, 25)

    quads = section(radius, m, k)
    ids = {}
    points = []

    def node(x, y):
        key = (round(x * 1e9), round(y * 1e9))
        if key not in ids:
            ids[key] = len(points) + 1
            points.append((x, y))
        return ids[key]

    faces = [[node(x, y) for x, y in q] for q in quads]
    per_layer = len(points)

    lines = ['# Quarter cylinder written by make_taylor_mesh.py:',
             f'# radius {radius:g} m, length {length:g} m, {len(faces)} elements per layer, {nz} layers.',
             '*NODE']
    for layer in range(nz + 1):
        z = length * layer / nz
        for n, (x, y) in enumerate(points, start=1):
            lines.append(f'{n + layer * per_layer}, {x:.9g}, {y:.9g}, {z:.9g}')
    lines.append('*ELEMENT_SOLID')
    eid = 0
    for layer in range(nz):
        low, high = layer * per_layer, (layer + 1) * per_layer
        for f in faces:
            eid += 1
            ring = [n + low for n in f] + [n + high for n in f]
            lines.append(', '.join(str(v) for v in [eid, 1] + ring))
    out = sys.argv[6] if len(sys.argv) > 6 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             'taylor_mesh.k')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print(f'{out}: {per_layer * (nz + 1)} nodes, {eid} elements')


if __name__ == '__main__':
    main()
