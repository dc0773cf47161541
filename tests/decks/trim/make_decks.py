#!/usr/bin/env python3
"""Writes the trim-line decks: a steel plate of hexahedra raised to cubic
order, cut by a slanted line through its thickness with a seed node."""

NX, NY, H = 6, 6, 0.001  # elements along x and y, element size 1 mm, one layer


def node_id(i, j, k):
    return 1 + i + (NX + 1) * (j + (NY + 1) * k)


def plate(header, trim_lines, extra='', order=3, end=4e-6, prism=False, interval=1e-7, rows=NY, top=None, dump=None,
          scale=None):
    out = [header, '*UNIT_SYSTEM', 'SI', '*NODE']
    for k in range(2):
        for j in range(rows + 1):
            y = top if (top is not None and j == rows) else j * H
            for i in range(NX + 1):
                out.append(f'{node_id(i, j, k)}, {i * H:.6g}, {y:.6g}, {k * H:.6g}')
    out.append('*ELEMENT_LPRISM' if prism else '*ELEMENT_SOLID')
    e = 0
    for j in range(rows):
        for i in range(NX):
            if prism:
                # Two prisms per cell, their triangles in the planes z = 0
                # and z = 1 mm (corners 1, 2, 5 below 4, 3, 6).
                for a, b, c in (((i, j), (i + 1, j), (i + 1, j + 1)), ((i, j), (i + 1, j + 1), (i, j + 1))):
                    low = [node_id(*b, 0), node_id(*a, 0)]
                    high = [node_id(*a, 1), node_id(*b, 1)]
                    e += 1
                    out.append(', '.join(str(v) for v in [e, 1] + low + high + [node_id(*c, 0), node_id(*c, 1), 0, 0]))
                continue
            c = [node_id(i, j, 0), node_id(i + 1, j, 0), node_id(i + 1, j + 1, 0), node_id(i, j + 1, 0),
                 node_id(i, j, 1), node_id(i + 1, j, 1), node_id(i + 1, j + 1, 1), node_id(i, j + 1, 1)]
            e += 1
            out.append(', '.join(str(v) for v in [e, 1] + c))
    out += ['*CHANGE_P-ORDER', '"raise"', f'         6         1         {order}         0',
            '*PART', '"plate"', '1, 1', '*MAT_ELASTIC', '"steel"',
            '         1    7850.0    2.1e11       0.3']
    out += trim_lines
    out += [extra.rstrip('\n')] if extra else []
    out += ['*OUTPUT', f'0.0, {interval:g}' + (f', {dump:g}' if dump else ''), '*TIME', f'{end}' + (f', {scale:g}' if scale else ''), '*END']
    return '\n'.join(out) + '\n'


def trim(seed, time, points, n=(0.0, 0.0, 1.0), entity=(6, 1), allowance=0.0):
    lines = ['*TRIM', f'{entity[0]:10d}{entity[1]:10d}{seed:10d}{time:10.3e}{n[0]:10.3f}{n[1]:10.3f}{n[2]:10.3f}'
                      f'{allowance:10.3f}         0']
    for p in points:
        lines.append(''.join(f'{v:20.6e}' for v in p))
    return lines


def output_nodes(ids):
    return '*OUTPUT_NODE\n' + ''.join(f'0, {i}\n' for i in ids)


STRETCH = '*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0, 0, 0, 20000, 0, 0\n'

SLANT = [(-0.001, 0.0017, 0.0), (0.007, 0.0043, 0.0)]
BENT = [(-0.001, 0.0015, 0.0), (0.0031, 0.0029, 0.0), (0.007, 0.0019, 0.0)]

DECKS = {
    'plate_slanted_cut.k': plate('# A plate at rest cut by a slanted line with a seed node at its corner.',
                                 trim(1, 1e-7, SLANT), extra=output_nodes([1, 24, 25, 73, 74])),
    'plate_stretched_cut.k': plate(
        '# A plate stretching along x (vx = 20 x / mm m/s) cut by the slanted line: the cut elements keep\n'
        '# their stress across the cut.',
        trim(1, 1e-7, SLANT),
        extra='*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0, 0, 0, 20000, 0, 0\n*OUTPUT_ELEMENT\n4, 15\n4, 1\n',
        end=2e-7, interval=2e-9, dump=1.6e-7),
    'prism_plate_slanted_cut.k': plate('# A plate of cubic prisms at rest cut by the slanted line with a seed node.',
                                       trim(1, 1e-7, SLANT), prism=True),
    # The plate cut 0.05 mm above its middle row of nodes at the first step,
    # and the same plate meshed to that shape (6 x 3.05 mm), both stretching
    # along x: they move alike.
    'plate_strip_cut.k': plate('# A stretching plate cut at the first step along y = 3.05 mm.',
                               trim(1, 0.0, [(-0.001, 0.00305, 0.0), (0.007, 0.00305, 0.0)]),
                               extra=STRETCH + output_nodes([7, 28]), end=1e-6),
    'plate_meshed_to_cut.k': plate('# The stretching plate meshed to 6 x 3.05 mm.', [],
                                   extra=STRETCH + output_nodes([7, 28]), end=1e-6, rows=3, top=0.00305),
    'plate_bent_cut.k': plate('# A plate at rest cut by a bent line (two segments) with a seed node.',
                              trim(1, 1e-7, BENT)),
}


if __name__ == '__main__':
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    for name, text in DECKS.items():
        with open(os.path.join(here, name), 'w') as f:
            f.write(text)
