#!/usr/bin/env python3
"""Writes the command files of the section and J-integral tests.

The decks are plain text and checked in; run this script again after a change
here (python3 tests/decks/sections/generate_decks.py). They use the grid,
material and prescribed-motion helpers of the motion decks: SI units, linear
hexahedra, elastic steel (rho = 7850 kg/m^3, E = 2.1e11 Pa, nu = 0.3).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'motion'))

import generate_decks as motion  # noqa: E402
from generate_decks import MM, STEEL, Box, bc_motion, node_set, output, output_elements, part, time  # noqa: E402

# The decks of this folder are written here.
motion.HERE = HERE
write = motion.write


def csys(cid, origin, x_axis, xy_axis):
    """A fixed cartesian coordinate system."""
    o = ', '.join(f'{a:.9g}' for a in origin)
    d = ', '.join(f'{a:g}' for a in (*x_axis, *xy_axis))
    return f'*COORDINATE_SYSTEM_FIXED\n"plane {cid}"\n{cid}, {o}, 0, 0\n{d}\n'


def section(sid, title, entity_type, entity_id, csys_id, radius=0.0, sampling=0):
    return f'*OUTPUT_SECTION\n"{title}"\n{sid}, {entity_type}, {entity_id}, {csys_id}, {radius:g}, {sampling}\n'


def j_integral(jid, title, entity_type, entity_id, csys_id, radius, thickness=0.0, sampling=0):
    return (f'*OUTPUT_J_INTEGRAL\n"{title}"\n'
            f'{jid}, {entity_type}, {entity_id}, {csys_id}, {radius:g}, {thickness:g}, {sampling}\n')


def curve(cid, title, points):
    return f'*CURVE\n"{title}"\n{cid}\n' + ''.join(f'{x:g}, {y:g}\n' for x, y in points)


# A smooth pull: the velocity rises linearly to its peak at T/2 and falls to 0
# at T, so the ends come to rest at the full displacement and the elastic body
# is left nearly in equilibrium.
def pulse(cid, ramp):
    return curve(cid, 'velocity pulse', [(0.0, 0.0), (ramp / 2, 1.0), (ramp, 0.0), (1.0, 0.0)])


def bar_tension():
    box = Box((10, 2, 2), (0, 0, 0), (20 * MM, 4 * MM, 4 * MM))
    ramp = 40e-6
    # Peak velocity 1 m/s: the pulled end moves 20 um, a strain of 1e-3.
    body = (box.node_lines() + box.element_lines() + part() + STEEL +
            node_set(1, 'held end', box.face_nodes(0, 0)) + node_set(2, 'pulled end', box.face_nodes(0, 10)) +
            pulse(1, ramp) +
            bc_motion(1, 'held end', 1, 1) + bc_motion(2, 'pulled end', 2, 0, [(1, 1, 1, 1.0)]) +
            csys(1, (9 * MM, 2 * MM, 2 * MM), (0, 1, 0), (0, 0, 1)) +
            csys(2, (10 * MM, 2 * MM, 2 * MM), (0, 1, 0), (0, 0, 1)) +
            section(1, 'middle of an element', 6, 1, 1) +
            section(2, 'within a radius', 6, 1, 1, radius=1.0, sampling=2000) +
            section(3, 'element faces', 6, 1, 2, sampling=-1) +
            output_elements([box.element_id(4, 0, 0), box.element_id(4, 1, 1)]) +
            output(2e-6) + time(50e-6))
    write('bar_tension.k', """
A steel bar of 10 x 2 x 2 linear hexahedra (20 x 4 x 4 mm) pulled along x:
the nodes at x = 0 are held in x, those at x = 20 mm move by a velocity
pulse (peak 1 m/s at 20 us, rest from 40 us) to 20 um, a strain of 1e-3.
The stress is nearly uniaxial and uniform, sigma_xx = 210 MPa at the end.
Three sections across it, each with the plane normal along x: section 1
samples the plane x = 9 mm (inside elements 5, 15, 25, 35), section 2 the
same plane within a radius, section 3 the element faces at x = 10 mm. Each
transmits F = sigma_xx A with A = 16 mm^2 and no moment about its centre.
""", body)


def bent_beam(name='bent_beam.k', ramp=1e-3, interval=2e-5, end_time=1.2e-3, header=None):
    nx, ny, nz = 20, 4, 2
    box = Box((nx, ny, nz), (0, 0, 0), (40 * MM, 8 * MM, 4 * MM))
    height = 8 * MM
    # Pure bending: the nodes of each end row move along x in proportion to
    # their height above the middle, an end rotation of 1e-3 rad; the middle
    # rows are held in y, so the beam is simply supported.
    sets, motions, curves = '', '', pulse(1, ramp)
    cid = 1
    for end, i in ((0, 0), (1, nx)):
        for j in range(ny + 1):
            ids = [box.node_id(i, j, k) for k in range(nz + 1)]
            y = j * height / ny - height / 2
            sign = -1.0 if end == 0 else 1.0
            # Peak velocity v so that the pulse moves the row by 1e-3 y.
            v = sign * 1e-3 * y * 2.0 / ramp
            sets += node_set(cid, f'end {end} row {j}', ids)
            if j == ny // 2:
                # The middle row: held in x and y (code 4).
                motions += bc_motion(cid, f'end {end} row {j}', cid, 4)
            else:
                motions += bc_motion(cid, f'end {end} row {j}', cid, 0, [(1, 1, 1, v)])
            cid += 1
    body = (box.node_lines() + box.element_lines() + part() + STEEL + sets + curves + motions +
            csys(1, (21 * MM, 4 * MM, 2 * MM), (0, 1, 0), (0, 0, 1)) +
            csys(2, (20 * MM, 4 * MM, 2 * MM), (0, 1, 0), (0, 0, 1)) +
            section(1, 'sampled', 6, 1, 1) +
            section(2, 'faces', 6, 1, 2, sampling=-1) +
            output(interval) + time(end_time))
    write(name, header or """
A steel beam of 20 x 4 x 2 linear hexahedra (40 x 8 x 4 mm) bent by its end
rotations: each row of end nodes (commands 1-5 at x = 0, 6-10 at x = 40 mm,
row 0 at the bottom) is moved along x by a velocity pulse in proportion to
its height above the middle (end rotation 1e-3 rad, rest from 1 ms); the
middle rows are held in x and y. The moment of the row reactions about the middle
(prescribed.out) is the beam's bending moment. Section 2, the element faces
at x = 20 mm, transmits exactly that moment about z (the element forces are
in equilibrium with the reactions); section 1 samples the integration points
nearest to the plane x = 21 mm, four elements through the height, and comes
within a few per cent.
""", body)


def cracked_strip(name='cracked_strip.k', nx=120, ramp=100e-6, end_time=130e-6, header=None):
    # A strip of height H = 20 mm with a crack along its middle from
    # x = -nx/2 mm to the tip at x = 0; the ligament runs to x = nx/2 mm. One
    # element through the thickness and every node held in z: plane strain.
    ny = 20
    length, height, thick = nx * MM, 20 * MM, 1 * MM
    x0, y0 = -length / 2, -10 * MM
    ids = {}
    lines = ['*NODE']

    def add(key, x, y, z):
        ids[key] = len(ids) + 1
        lines.append(f'{ids[key]}, {x:.9g}, {y:.9g}, {z:.9g}, 3')

    for k in range(2):
        for j in range(ny + 1):
            for i in range(nx + 1):
                add((i, j, k, 'a'), x0 + i * length / nx, y0 + j * height / ny, k * thick)
    # The crack faces: the nodes of the middle row behind the tip get a
    # second copy for the elements above the crack.
    mid = ny // 2
    for k in range(2):
        for i in range(nx // 2):
            add((i, mid, k, 'b'), x0 + i * length / nx, 0.0, k * thick)

    def node(i, j, k, above):
        if above and j == mid and i < nx // 2:
            return ids[(i, j, k, 'b')]
        return ids[(i, j, k, 'a')]

    elements = ['*ELEMENT_SOLID']
    for j in range(ny):
        for i in range(nx):
            above = j >= mid
            corners = [(i, j, 0), (i + 1, j, 0), (i + 1, j + 1, 0), (i, j + 1, 0),
                       (i, j, 1), (i + 1, j, 1), (i + 1, j + 1, 1), (i, j + 1, 1)]
            nodes = [node(a, b, c, above) for a, b, c in corners]
            elements.append(', '.join(str(v) for v in [1 + i + nx * j, 1] + nodes))
    top = [ids[(i, ny, k, 'a')] for k in range(2) for i in range(nx + 1)]
    bottom = [ids[(i, 0, k, 'a')] for k in range(2) for i in range(nx + 1)]
    # Each grip moves 10 um (strain 1e-3 across the strip): the peak velocity
    # of the pulse (0.2 m/s over 100 us).
    peak = 2 * 10e-6 / ramp
    body = ('\n'.join(lines) + '\n' + '\n'.join(elements) + '\n' + part('strip') + STEEL +
            node_set(1, 'top grip', top) + node_set(2, 'bottom grip', bottom) + pulse(1, ramp) +
            bc_motion(1, 'top grip', 1, 1, [(1, 2, 1, peak)]) +
            bc_motion(2, 'bottom grip', 2, 1, [(1, 2, 1, -peak)]) +
            csys(1, (0.0, 0.0, 0.0), (1, 0, 0), (0, 1, 0)) +
            j_integral(1, 'crack tip', 6, 1, 1, 6 * MM) +
            j_integral(2, 'wider ring', 6, 1, 1, 8 * MM, thickness=thick, sampling=4000) +
            output(10e-6) + time(end_time))
    write(name, header or """
Plane strain: a steel strip 120 mm long and H = 20 mm high, one element
(1 mm) thick with every node held in z, with a crack along its middle from
x = -60 mm to the tip at x = 0. Its top and bottom edges are gripped (held in
x) and pulled apart by 10 um each (velocity pulse, rest from 100 us), a
strain eps = 1e-3 across the strip. Far ahead of the tip the strip is in
uniaxial strain with the energy density W = M eps^2 / 2, M = E (1 - nu) /
((1 + nu) (1 - 2 nu)); far behind it is unloaded. So the crack's energy
release rate is J = W H = 2827 J/m^2, and its stress intensity factor K_I
satisfies J = K_I^2 (1 - nu^2) / E. J-integral 1 integrates on a cylinder of
radius 6 mm around the tip, 2 on one of radius 8 mm with 4000 points.
""", body)


def cuts_nothing():
    box = Box((4, 1, 1), (0, 0, 0), (4 * MM, MM, MM))
    body = (box.node_lines() + box.element_lines() + part() + STEEL +
            csys(1, (10 * MM, 0.5 * MM, 0.5 * MM), (0, 1, 0), (0, 0, 1)) +
            csys(2, (2 * MM, 0.5 * MM, 0.5 * MM), (1, 0, 0), (0, 1, 0)) +
            section(1, 'beyond the bar', 6, 1, 1) +
            section(2, 'no face in its plane', 6, 1, 2, sampling=-1) +
            j_integral(1, 'ring around nothing', 6, 1, 2, 50 * MM) +
            output(1e-6) + time(3e-6))
    write('cuts_nothing.k', """
A bar of 4 linear hexahedra (4 x 1 x 1 mm) at rest. Section 1 lies in the
plane x = 10 mm, beyond the bar; section 2 looks for element faces normal to
z, and every inner face of the bar is normal to x; the J-integral cylinder of radius 50 mm around the bar's axis passes
through no element. Each set-up reports that it cuts no element, the run
ends normally and every row holds zeros.
""", body)


def quarter_bar():
    box = Box((10, 2, 2), (0, 0, 0), (20 * MM, 4 * MM, 4 * MM))
    ramp = 40e-6
    # Peak velocity 1 m/s: the pulled end moves 20 um, a strain of 1e-3.
    body = (box.node_lines() + box.element_lines() + part() + STEEL +
            '*BC_SYMMETRY\n7, 0, 0, 0, 0.0\n' +
            node_set(2, 'pulled end', box.face_nodes(0, 10)) + pulse(1, ramp) +
            bc_motion(2, 'pulled end', 2, 0, [(1, 1, 1, 1.0)]) +
            csys(1, (9 * MM, 2 * MM, 2 * MM), (0, 1, 0), (0, 0, 1)) +
            csys(2, (10 * MM, 2 * MM, 2 * MM), (0, 1, 0), (0, 0, 1)) +
            section(1, 'middle of an element layer', 6, 1, 1) +
            section(2, 'element faces', 6, 1, 2, sampling=-1) +
            output(2e-6) + time(66e-6))
    write('quarter_bar.k', """
A quarter of a steel bar, 10 x 2 x 2 linear hexahedra (20 x 4 x 4 mm), on
the symmetry planes x = 0, y = 0 and z = 0, pulled along x at its end
x = 20 mm by a velocity pulse (peak 1 m/s at 20 us, rest from 40 us) to
20 um, a strain of 1e-3; the run ends at 66 us, 17 transits of the
longitudinal wave. Section 1 samples the plane x = 9 mm, the middle of an
element layer, section 2 takes the element faces at x = 10 mm. Both
transmit the normal force sigma_xx A (A = 16 mm^2) and, in equilibrium,
no in-plane force and no moment about the centre of the cut.
""", body)


def short_decks():
    """Shorter forms of the bent beam and the cracked strip for the default
    test run: the same checks on half the pulse (and a shorter strip)."""
    bent_beam('bent_beam_short.k', ramp=0.5e-3, interval=1e-5, end_time=0.6e-3, header="""
The beam of bent_beam.k bent twice as fast: a steel beam of 20 x 4 x 2
linear hexahedra (40 x 8 x 4 mm) bent by its end rotations: each row of end
nodes (commands 1-5 at x = 0, 6-10 at x = 40 mm, row 0 at the bottom) is
moved along x by a velocity pulse in proportion to its height above the
middle (end rotation 1e-3 rad, rest from 0.5 ms, still six periods of the
beam's first bending mode: the moments come within 0.1 % of those of the
1 ms pulse); the middle rows are held in x and y. The moment of the row
reactions about the middle (prescribed.out) is the beam's bending moment.
Section 2, the element faces at x = 20 mm, transmits exactly that moment
about z (the element forces are in equilibrium with the reactions); section
1 samples the integration points nearest to the plane x = 21 mm, four
elements through the height, and comes within a few per cent.
""")
    cracked_strip('cracked_strip_short.k', nx=80, ramp=25e-6, end_time=32.5e-6, header="""
The cracked strip of cracked_strip.k, shorter and pulled faster: a steel
strip 80 mm long and H = 20 mm high in plane strain, one element (1 mm)
thick with every node held in z, with a crack along its middle from
x = -40 mm to the tip at x = 0. Its top and bottom edges are gripped (held
in x) and pulled apart by 10 um each (velocity pulse, rest from 25 us), a
strain eps = 1e-3 across the strip. Two strip heights ahead of the tip the
strip is in uniaxial strain with the energy density W = M eps^2 / 2,
M = E (1 - nu) / ((1 + nu) (1 - 2 nu)); two heights behind it it is
unloaded. So the crack's energy release rate is J = W H = 2827 J/m^2, and
its stress intensity factor K_I satisfies J = K_I^2 (1 - nu^2) / E (the
J-integrals come within 0.4 % of it, as within 1 % on the longer strip
pulled over 100 us). J-integral 1 integrates on a cylinder of radius 6 mm
around the tip, 2 on one of radius 8 mm with 4000 points.
""")


if __name__ == '__main__':
    bar_tension()
    bent_beam()
    cracked_strip()
    cuts_nothing()
    quarter_bar()
    short_decks()
