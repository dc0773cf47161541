#!/usr/bin/env python3
"""Writes the command files of the end-to-end motion tests.

The decks are plain text and checked in; run this script again after a change
here (python3 tests/decks/motion/generate_decks.py). Every deck uses SI units,
linear hexahedra on a regular grid and elastic steel:
rho = 7850 kg/m^3, E = 2.1e11 Pa, nu = 0.3.
"""
import itertools
import os

HERE = os.path.dirname(os.path.abspath(__file__))

STEEL = '*MAT_ELASTIC\n"steel"\n         1    7850.0    2.1e11       0.3\n'


class Box:
    """A box of nx * ny * nz linear hexahedra from corner `lo` to `hi`."""

    def __init__(self, n, lo, hi):
        self.n = n
        self.lo = lo
        self.hi = hi

    def node_id(self, i, j, k):
        nx, ny, _ = self.n
        return 1 + i + (nx + 1) * (j + (ny + 1) * k)

    def element_id(self, i, j, k):
        nx, ny, _ = self.n
        return 1 + i + nx * (j + ny * k)

    def coord(self, i, j, k):
        return tuple(self.lo[a] + (self.hi[a] - self.lo[a]) * (i, j, k)[a] / self.n[a] for a in range(3))

    def nodes(self):
        nx, ny, nz = self.n
        for k in range(nz + 1):
            for j in range(ny + 1):
                for i in range(nx + 1):
                    yield i, j, k

    def node_lines(self, code=lambda i, j, k: 0):
        lines = ['*NODE']
        for i, j, k in self.nodes():
            x, y, z = self.coord(i, j, k)
            c = code(i, j, k)
            line = f'{self.node_id(i, j, k)}, {x:.9g}, {y:.9g}, {z:.9g}'
            if c:
                line += f', {c}'
            lines.append(line)
        return '\n'.join(lines) + '\n'

    def element_lines(self, part=1):
        nx, ny, nz = self.n
        lines = ['*ELEMENT_SOLID']
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    corners = [(i, j, k), (i + 1, j, k), (i + 1, j + 1, k), (i, j + 1, k),
                               (i, j, k + 1), (i + 1, j, k + 1), (i + 1, j + 1, k + 1), (i, j + 1, k + 1)]
                    ids = [self.node_id(*c) for c in corners]
                    lines.append(', '.join(str(v) for v in [self.element_id(i, j, k), part] + ids))
        return '\n'.join(lines) + '\n'

    def tet_element_lines(self, part=1):
        """Six tetrahedra per cell around the diagonal from its corner (i, j, k)
        to (i + 1, j + 1, k + 1), numbered 6 (cell - 1) + 1 to 6 cell; the
        cells' faces split alike, so neighbours share their triangles."""
        nx, ny, nz = self.n
        lines = ['*ELEMENT_SOLID']
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    for t, axes in enumerate(itertools.permutations(range(3))):
                        corner = [i, j, k]
                        corners = [tuple(corner)]
                        for a in axes:
                            corner[a] += 1
                            corners.append(tuple(corner))
                        # Positive volume: an odd order of the axes reverses the tetrahedron.
                        if sum(1 for p in range(3) for q in range(p + 1, 3) if axes[p] > axes[q]) % 2:
                            corners[2], corners[3] = corners[3], corners[2]
                        ids = [self.node_id(*c) for c in corners]
                        element = 6 * (self.element_id(i, j, k) - 1) + t + 1
                        lines.append(', '.join(str(v) for v in [element, part] + ids))
        return '\n'.join(lines) + '\n'

    def face_nodes(self, axis, index):
        """Node IDs of the grid plane `axis` = `index`."""
        return [self.node_id(i, j, k) for i, j, k in self.nodes() if (i, j, k)[axis] == index]


def node_set(set_id, title, ids):
    lines = ['*SET_NODE', f'"{title}"', str(set_id)]
    for s in range(0, len(ids), 8):
        lines.append(', '.join(str(v) for v in ids[s:s + 8]))
    return '\n'.join(lines) + '\n'


def part(title='bar'):
    return f'*PART\n"{title}"\n1, 1\n'


def initial_velocity(v, spin=(0, 0, 0), centre=(0, 0, 0), gradient=(0, 0, 0)):
    """Initial velocity field on part 1."""
    first = ', '.join(f'{a:g}' for a in (*v, *spin))
    second = ', '.join(f'{a:g}' for a in (*centre, *gradient))
    return f'*INITIAL_VELOCITY\n6, 1, {first}\n{second}\n'


def output(ascii_interval):
    return f'*OUTPUT\n0.0, {ascii_interval:g}\n'


def output_nodes(ids):
    return ''.join(f'*OUTPUT_NODE\n0, {n}\n' for n in ids)


def output_elements(ids):
    return ''.join(f'*OUTPUT_ELEMENT\n4, {e}\n' for e in ids)


def time(end, scale=None):
    """Termination time and, when given, the time step scale factor."""
    if scale is None:
        return f'*TIME\n{end:g}\n'
    return f'*TIME\n{end:g}, {scale:g}\n'


def bc_motion(cmd_id, title, set_id, code, lines=()):
    """Prescribed motion of a node set: held directions by `code` plus the
    motion lines (type, direction, curve, scale) given."""
    text = f'*BC_MOTION\n"{title}"\n{cmd_id}\n1, {set_id}, {code}, 0, 0, 0, 0.0, 0.0\n'
    for n in range(6):
        if n < len(lines):
            t, d, c, s = lines[n]
            text += f'{t}, {d}, {c}, {s:g}, 0\n'
        else:
            text += '0, 0, 0, 0.0, 0\n'
    return text


def write(name, header, body):
    with open(os.path.join(HERE, name), 'w') as f:
        for line in header.strip().splitlines():
            f.write(f'# {line}\n' if line else '#\n')
        f.write('*UNIT_SYSTEM\nSI\n')
        f.write(body)
        f.write('*END\n')


MM = 1e-3


def free_bar(name='free_bar.k', scale=None):
    box = Box((10, 1, 1), (0, 0, 0), (10 * MM, MM, MM))
    body = (box.node_lines() + box.element_lines() + part() + STEEL +
            initial_velocity((10, -4, 2)) + output_nodes([box.node_id(10, 1, 1)]) +
            output(1e-6) + time(20e-6, scale))
    step = ('the default time step scale factor' if scale is None
            else f'time step scale factor {scale:g}')
    write(name, f"""
A free steel bar of 10 linear hexahedra (10 x 1 x 1 mm) moving at
v = (10, -4, 2) m/s with no load and no support ({step}). It
translates as a rigid body: kinetic energy 0.5 m |v|^2 = 4.71e-3 J, momentum
m v and the energy balance stay constant; node 44 moves by v t.
""", body)


def free_bar_vibrate(order=1, scale=None, tets=False):
    box = Box((40, 1, 1), (0, 0, 0), (40 * MM, MM, MM))
    # *CHANGE_P-ORDER raises the elements of part 1 to quadratic or cubic.
    raise_order = f'*CHANGE_P-ORDER\n"raise"\n         6         1         {order}         0\n' if order > 1 else ''
    elements = box.tet_element_lines() if tets else box.element_lines()
    body = (box.node_lines() + elements + raise_order + part() + STEEL +
            initial_velocity((0.5, 0, 0), centre=(20 * MM, 0, 0), gradient=(500, 0, 0)) +
            output(1e-7) + time(20e-6, scale))
    kind = {1: 'linear', 2: 'quadratic', 3: 'cubic'}[order]
    if tets:
        name, elements = 'free_bar_vibrate_tetc.k', f'240 {kind} tetrahedra (six per 1 mm cube)'
    else:
        name = {1: 'free_bar_vibrate.k', 2: 'free_bar_vibrate_hexq.k', 3: 'free_bar_vibrate_hexc.k'}[order]
        elements = f'40 {kind} hexahedra'
    write(name, f"""
A free steel bar of {elements} (40 x 1 x 1 mm) with a velocity
vx = 0.5 + 500 (x - 20 mm) m/s: it drifts at 0.5 m/s and vibrates along its
axis (period 2 L / c = 15.5 us), trading kinetic for elastic energy.
Momentum and the energy balance stay constant.
""", body)


def free_bar_damped(kind, scale=None):
    box = Box((40, 1, 1), (0, 0, 0), (40 * MM, MM, MM))
    if kind == 'mass':
        # Mass damping of part 1 with the constant coefficient 2e4 1/s.
        damping = ('*LOAD_DAMPING\n"mass"\n         6         1         7       0.0       0.0\n'
                   '*CURVE\n"coefficient"\n7\n0.0, 2.0e4\n1.0, 2.0e4\n')
        what = 'mass damping c = 2e4 1/s on part 1: every velocity, the drift too,\ndecays as exp(-c t)'
    else:
        # Stiffness damping of the whole model (entity 100), no decay.
        damping = '*LOAD_DAMPING\n"viscous"\n       100         0         0     5.0e4       0.0\n'
        what = ('stiffness damping beta = 5e4 Pa s on every element: the vibration loses\n'
                'energy to the viscous stress while the drift is kept')
    body = (box.node_lines() + box.element_lines() + part() + STEEL +
            initial_velocity((0.5, 0, 0), centre=(20 * MM, 0, 0), gradient=(500, 0, 0)) + damping +
            output(1e-7) + time(20e-6, scale))
    write(f'free_bar_damped_{kind}.k', f"""
The vibrating free bar of free_bar_vibrate.k (40 linear hexahedra, vx = 0.5 +
500 (x - 20 mm) m/s) with {what}.
""", body)


def node_codes():
    box = Box((10, 1, 1), (0, 0, 0), (10 * MM, MM, MM))
    # One node per constraint code 1 to 7.
    codes = {box.node_id(0, 0, 0): 7, box.node_id(10, 0, 0): 1, box.node_id(10, 1, 0): 2,
             box.node_id(10, 0, 1): 3, box.node_id(5, 0, 0): 4, box.node_id(5, 1, 1): 5,
             box.node_id(5, 1, 0): 6}
    body = (box.node_lines(lambda i, j, k: codes.get(box.node_id(i, j, k), 0)) + box.element_lines() +
            part() + STEEL + initial_velocity((30, 20, 10)) + output_nodes(sorted(codes)) +
            output(1e-6) + time(20e-6))
    listing = ', '.join(f'{n}: {c}' for n, c in sorted(codes.items()))
    write('node_codes.k', f"""
A steel bar of 10 linear hexahedra (10 x 1 x 1 mm) thrown at (30, 20, 10) m/s
while seven of its nodes carry the constraint codes 1 to 7 of *NODE
(node: code {listing}). Each of these nodes keeps its
fixed directions (1 X, 2 Y, 3 Z, 4 XY, 5 YZ, 6 ZX, 7 XYZ) and moves freely in
the others.
""", body)


def wave_bar():
    box = Box((100, 1, 1), (0, 0, 0), (100 * MM, MM, MM))
    body = (box.node_lines(lambda i, j, k: 7 if i == 0 else 5) + box.element_lines() + part() + STEEL +
            initial_velocity((-10, 0, 0)) + output_nodes([box.node_id(100, 0, 0), box.node_id(50, 0, 0)]) +
            output_elements([25, 50, 75]) + output(1e-7) + time(24e-6))
    write('wave_bar.k', """
One-dimensional strain wave: a steel bar of 100 linear hexahedra
(100 x 1 x 1 mm) moving at -10 m/s along x hits a fixed end at x = 0.
Every node is held laterally (code 5, YZ) and the nodes at x = 0 in all
directions (code 7). A compression front runs at
c_p = sqrt(E (1 - nu) / ((1 + nu) (1 - 2 nu)) / rho) = 6001 m/s with
sigma_xx = -rho c_p v = -471 MPa behind it; it reaches the free end at
L / c_p = 16.66 us, where the end velocity reverses from -10 to +10 m/s.
""", body)


def block(quarter, scale=None):
    n = (2, 2, 8) if quarter else (4, 4, 8)
    lo = (0, 0, 0) if quarter else (-2 * MM, -2 * MM, 0)
    box = Box(n, lo, (2 * MM, 2 * MM, 8 * MM))
    nx, ny, nz = n
    corner_top = box.node_id(nx, ny, nz)
    corner_bottom = box.node_id(nx, ny, 0)
    mid_side = box.node_id(nx, ny // 2 if not quarter else 0, 4)
    # Element at the outer corner of the impact end and one at the axis.
    corner_element = box.element_id(nx - 1, ny - 1, 0)
    axis_element = box.element_id(nx // 2 if not quarter else 0, ny // 2 if not quarter else 0, 2)
    body = (box.node_lines(lambda i, j, k: 3 if k == 0 else 0) + box.element_lines() + part('block') + STEEL +
            initial_velocity((0, 0, -20)) + output_nodes(sorted([corner_top, corner_bottom, mid_side])) +
            output_elements([corner_element, axis_element]) + output(1e-7) + time(3e-6, scale))
    if quarter:
        body += '*BC_SYMMETRY\n4, 0, 0, 0, 0.0\n'
        name, what = 'block_quarter.k', ('The quarter x >= 0, y >= 0 of the block with symmetry planes x = 0 and\n'
                                         'y = 0 (*BC_SYMMETRY code 4, XY).')
    else:
        name, what = 'block_full.k', 'The full block, -2 mm <= x, y <= 2 mm.'
    write(name, f"""
A 4 x 4 x 8 mm steel block moving at -20 m/s along z hits a rigid frictionless
wall at z = 0 (the nodes at z = 0 are held in z by code 3 and slide freely in
x and y).
{what}
The full and the quarter model give the same motion of the node at the outer
corner (2, 2, 8) mm, (2, 2, 0) mm and of the side node (2, 0, 4) mm, the same
stresses, and energies in the ratio 4 : 1.
""", body)


def bc_motion_tension():
    box = Box((10, 1, 1), (0, 0, 0), (10 * MM, MM, MM))
    left = box.face_nodes(0, 0)
    right = box.face_nodes(0, 10)
    curve = '*CURVE\n"pull velocity"\n1\n0.0, 0.0\n2e-6, 1.0\n1.0, 1.0\n'
    body = (box.node_lines(lambda i, j, k: 5) + box.element_lines() + part() + STEEL + curve +
            node_set(1, 'left end', left) + node_set(2, 'right end', right) +
            bc_motion(1, 'held end', 1, 1) + bc_motion(2, 'pulled end', 2, 0, [(1, 1, 1, 1.0)]) +
            output_elements([1, 10]) + output(2e-7) + time(10e-6))
    write('bc_motion_tension.k', """
Tension by prescribed motion: a steel bar of 10 linear hexahedra
(10 x 1 x 1 mm), held laterally at every node (code 5, YZ). *BC_MOTION 1
holds the nodes at x = 0 in x; *BC_MOTION 2 pulls the nodes at x = 10 mm
with a velocity that ramps from 0 to 1 m/s in 2 us. The reaction of each
command in prescribed.out equals the axial force of the end element, its
mean stress sigma_xx times the 1 mm^2 section.
""", body)


def plastic_squash(scale=None):
    box = Box((1, 1, 3), (0, 0, 0), (MM, MM, 3 * MM))
    top = box.face_nodes(2, 3)
    curve = '*CURVE\n"push velocity"\n1\n0.0, 1.0\n1.0, 1.0\n'
    jc = ('*MAT_JC\n"steel"\n1, 7850.0, 2.1e11, 0.3\n'
          '4.0e8, 3.0e8, 0.3\n')
    body = (box.node_lines(lambda i, j, k: 3 if k == 0 else 0) + box.element_lines() + part('column') + jc +
            curve + node_set(1, 'top', top) + bc_motion(1, 'press', 1, 0, [(1, 3, 1, -200.0)]) +
            output_nodes([box.node_id(1, 1, 3), box.node_id(1, 1, 2)]) + output(2e-7) + time(5e-6, scale))
    write('plastic_squash.k', """
A column of 3 linear hexahedra (1 x 1 x 3 mm) of Johnson-Cook steel on a
frictionless floor (code 3 at z = 0) is pressed from the top at 200 m/s for
5 us: the top element flattens to about half its height and spreads
sideways. Its critical time step (dt.out, "Element time step size") must
shrink with it.
""", body)


if __name__ == '__main__':
    free_bar()
    plastic_squash()
    free_bar_vibrate()
    free_bar_vibrate(2)
    free_bar_vibrate(3)
    free_bar_vibrate(3, tets=True)
    free_bar_damped('mass')
    free_bar_damped('stiffness')
    node_codes()
    wave_bar()
    block(False)
    block(True)
    bc_motion_tension()
