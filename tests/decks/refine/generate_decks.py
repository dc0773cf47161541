#!/usr/bin/env python3
"""Writes the refinement decks of this folder (run it from here)."""
import math

HEAD = "*UNIT_SYSTEM\nSI\n"
STEEL = '*MAT_ELASTIC\n"steel"\n         1    7850.0    2.1e11       0.3\n'
SOFT = '*MAT_ELASTIC\n"soft"\n         1    1000.0     1.0e8       0.3\n'
GRAVITY = ('*LOAD_GRAVITY\n"earth"\n         3         1         0         0\n'
           '*CURVE\n"g"\n1\n0.0, 10.0\n1.0, 10.0\n')
# Gravity that grows from 0 to 10 m/s^2 over 0.05 s: the hanging cubes
# stretch without ringing.
RAMPED_GRAVITY = ('*LOAD_GRAVITY\n"earth"\n         3         1         0         0\n'
                  '*CURVE\n"g"\n1\n0.0, 0.0\n0.05, 10.0\n')


def node_lines(nodes):
    return "*NODE\n" + "".join(f"{i}, {x:.10g}, {y:.10g}, {z:.10g}, {c}\n" for i, x, y, z, c in nodes)


def hex_lines(elements):
    return "*ELEMENT_SOLID\n" + "".join(", ".join(str(v) for v in e) + "\n" for e in elements)


def part(pid, title):
    return f'*PART\n"{title}"\n{pid}, 1\n'


def write(name, comment, body):
    with open(name, "w") as f:
        f.write("".join("# " + line + "\n" for line in comment.strip().split("\n")) + HEAD + body + "*END\n")


def bar(count, size, code=0, x0=0.0, first_node=1, first_element=1, pid=1):
    """A row of count cubes of the size along x: nodes, elements."""
    nodes, elements = [], []
    for i in range(count + 1):
        for k, (y, z) in enumerate([(0, 0), (size, 0), (size, size), (0, size)]):
            nodes.append((first_node + 4 * i + k, x0 + i * size, y, z, code))
    for i in range(count):
        a = first_node + 4 * i
        b = a + 4
        elements.append((first_element + i, pid, a, b, b + 1, a + 1, a + 3, b + 3, b + 2, a + 2))
    return nodes, elements


# Two neighbouring cubes of one part refined at level 2, falling.
nodes, elements = bar(2, 0.1)
write("two_hexes.k", """
Two neighbouring 0.1 m cubes of one part (density 1000 kg/m^3: 2 kg),
refined at level 2: each becomes 8 hexahedra, and the five nodes of the
shared face are generated once, so 19 + 19 - 5 = 33 nodes are added (45
in all). The block falls under g = 10 m/s^2.""",
      node_lines(nodes) + hex_lines(elements) + part(1, "block") + SOFT +
      "*REFINE\n         6         1         2         0         0       0.0       0.0         0\n" +
      GRAVITY + "*OUTPUT_NODE\n0, 12\n*OUTPUT\n0.02, 0.001\n*TIME\n0.02\n")

# One tetrahedron refined at level 2.
write("tetrahedron.k", """
A tetrahedron (0.1 m legs: 1/6000 m^3, 1/6 kg) refined at level 2 becomes
four hexahedra over 11 new nodes. It falls under g = 10 m/s^2.""",
      node_lines([(1, 0, 0, 0, 0), (2, 0.1, 0, 0, 0), (3, 0, 0.1, 0, 0), (4, 0, 0, 0.1, 0)]) +
      "*ELEMENT_LTET\n7, 1, 1, 2, 3, 4\n" + part(1, "tetrahedron") + SOFT +
      "*REFINE\n         6         1         2\n" + GRAVITY +
      "*OUTPUT\n0.02, 0.001\n*TIME\n0.02\n")

# A cube hanging from an unrefined cube held at its top.
def hanging(extra, name, comment):
    nodes = []
    for level in range(3):
        z = 0.2 - 0.1 * level
        for k, (x, y) in enumerate([(0, 0), (0.1, 0), (0.1, 0.1), (0, 0.1)]):
            nodes.append((4 * level + k + 1, x, y, z, 7 if level == 0 else 0))
    elements = [(1, 1, 5, 6, 7, 8, 1, 2, 3, 4), (2, 1, 9, 10, 11, 12, 5, 6, 7, 8)]
    write(name, comment,
          node_lines(nodes) + hex_lines(elements) + part(1, "hanging bar") + SOFT +
          '*GEOMETRY_BOX\n"lower cube"\n         1         0\n'
          '      -1.0      -1.0      -1.0       1.0       1.0      0.05\n\n' +
          "*REFINE\n         6         1         2         1         0       0.0       0.0         0\n" +
          extra +
          '*CONTACT\n"self"\n        12\n         6         1         6         1       0.0\n' +
          RAMPED_GRAVITY + "*OUTPUT_NODE\n0, 9\n*OUTPUT\n0.05, 0.001\n*TIME\n0.05\n")


hanging("", "hanging.k", """
Two 0.1 m cubes of one part stacked along z: the upper one held at its top
(z = 0.2), the lower one refined at level 2 (the geometry box holds its
centroid only). The shared face is one refinement interface: its five
generated nodes are tied to the coarse face, and the face stays out of the
self-contact, which has 29 faces (30 external faces less the interface).
Gravity (growing to 10 m/s^2) pulls the lower cube, which hangs from the
interface.""")
hanging("*REFINE_INTERFACE\n         1         2         3         4\n", "hanging_marked.k", """
The hanging cubes with a "*REFINE_INTERFACE" line naming the held top face:
both the interface the refinement found and the named face stay out of the
self-contact (28 faces).""")

write("interface_only.k", """
One 0.1 m cube with a self-contact and a "*REFINE_INTERFACE" line naming its
bottom face: the contact has the five other faces. A line naming nodes
that form no face of the model is passed over.""",
      node_lines(bar(1, 0.1)[0]) + hex_lines(bar(1, 0.1)[1]) + part(1, "cube") + SOFT +
      "*REFINE_INTERFACE\n         1         5         8         4\n         1         2         3         6\n" +
      '*CONTACT\n"self"\n        12\n         6         1         6         1       0.0\n' +
      "*TIME\n1e-9\n")


# A one-dimensional strain wave along a steel bar, coarse and refined.
def wave(name, refine, comment):
    # 81 cubes of 1 mm along x, every node held laterally (code 5); the
    # first cube is held entirely (code 7), so its refined nodes are too.
    nodes, elements = bar(81, 0.001, code=5)
    nodes = [(i, x, y, z, 7 if i <= 8 else c) for i, x, y, z, c in nodes]
    body = (node_lines(nodes) + hex_lines(elements) + part(1, "bar") + STEEL +
            (f"*REFINE\n       100         0         {refine}\n" if refine else "") +
            "*INITIAL_VELOCITY\n6, 1, -10, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n"
            "*OUTPUT_NODE\n0, 325\n*OUTPUT\n0.0, 2e-08\n*TIME\n1.4e-05\n")
    write(name, comment, body)


wave("wave_coarse.k", 0, """
Steel bar of 81 cubes of 1 mm along x moving at -10 m/s, every node held
laterally; the first cube is held entirely and stops the bar. A front runs
at c_p = 6001 m/s from x = 1 mm and reaches the free end (node 325, x = 81
mm) after 80 mm / c_p = 13.33 us, where the end velocity turns to +10 m/s.""")
wave("wave_refined.k", 2, """
The bar of wave_coarse.k refined at level 2 (all parts): the front reaches
the free end at the same time.""")


# A quarter cylinder refined with a feature angle.
def quarter_cylinder():
    radius, inner, height = 0.1, 0.05, 0.02
    around, across = 9, 2
    nodes, ids = [], {}
    for k in range(2):
        for j in range(around + 1):
            a = 0.5 * math.pi * j / around
            for i in range(across + 1):
                r = inner + (radius - inner) * i / across
                nid = len(nodes) + 1
                ids[(i, j, k)] = nid
                nodes.append((nid, r * math.cos(a), r * math.sin(a), height * k, 0))
    elements = []
    for j in range(around):
        for i in range(across):
            c = [ids[(i, j, 0)], ids[(i + 1, j, 0)], ids[(i + 1, j + 1, 0)], ids[(i, j + 1, 0)]]
            t = [ids[(i, j, 1)], ids[(i + 1, j, 1)], ids[(i + 1, j + 1, 1)], ids[(i, j + 1, 1)]]
            elements.append((len(elements) + 1, 1, *c, *t))
    outputs = "".join(f"*OUTPUT_NODE\n0, {n}\n" for n in range(len(nodes) + 1, (2 * around + 1) * (2 * across + 1) * 3 + 1))
    write("quarter_cylinder.k", f"""
A quarter of a thick cylinder (radii 0.05 m and 0.1 m, 0.02 m high, 9 x 2
x 1 hexahedra) refined at level 2 with a feature angle of 30 degrees: the
facets meet at 10 degrees, so the generated nodes of the curved faces
move onto the cylinders (the edges at the symmetry planes and at the flat
ends are sharper than the feature angle and keep their nodes straight).""",
          node_lines(nodes) + hex_lines(elements) + part(1, "quarter") + SOFT +
          "*REFINE\n         6         1         2         0         0       0.0      30.0         0\n" +
          outputs + "*OUTPUT\n1e-9, 1e-9\n*TIME\n1e-9\n")


quarter_cylinder()


# Prisms of the three thick options.
def prism(name, thick, comment):
    nodes = [(1, 0, 0, 0, 0), (2, 0.1, 0, 0, 0), (3, 0.1, 0, 0.1, 0), (4, 0, 0, 0.1, 0),
             (5, 0.05, 0.1, 0, 0), (6, 0.05, 0.1, 0.1, 0)]
    write(name, comment,
          node_lines(nodes) + "*ELEMENT_LPRISM\n3, 1, 2, 1, 4, 3, 5, 5, 6, 6\n" + part(1, "prism") + SOFT +
          f"*REFINE\n         6         1         2         0         {thick}\n" + GRAVITY +
          "*OUTPUT\n0.02, 0.001\n*TIME\n0.02\n")


prism("prism.k", 0, """
A prism (a triangle of base 0.1 m and height 0.1 m swept 0.1 m: 5e-4 m^3,
0.5 kg) given in the eight-slot form, refined at level 2: 6 hexahedra over
15 new nodes. It falls under g = 10 m/s^2.""")
prism("prism_ends.k", 1, """
The prism of prism.k refined inside its triangles only (thick option 1):
3 hexahedra over 8 new nodes.""")
prism("prism_layers.k", 2, """
The prism of prism.k refined along its axis only (thick option 2): two
stacked prisms over 3 new nodes.""")


# A plate one hexahedron thick refined in its plane only.
def plate():
    nodes = []
    for k in range(2):
        for j in range(3):
            for i in range(3):
                nodes.append((1 + i + 3 * j + 9 * k, 0.1 * i, 0.1 * j, 0.02 * k, 0))
    elements = []
    for j in range(2):
        for i in range(2):
            a = 1 + i + 3 * j
            elements.append((1 + i + 2 * j, 1, a, a + 1, a + 4, a + 3, a + 9, a + 10, a + 13, a + 12))
    write("plate.k", """
A plate of 2 x 2 hexahedra (0.2 x 0.2 x 0.02 m: 0.8 kg) refined at level 3
with thick value 1 (selected by a part set): each hexahedron becomes 3 x 3 x 1 (36 in all, 7 x 7 x 2
= 98 nodes). It falls under g = 10 m/s^2.""",
          node_lines(nodes) + hex_lines(elements) + part(1, "plate") + SOFT +
          '*SET_PART\n"plates"\n         5\n1\n' +
          "*REFINE\n         7         5         3         0         1\n" + GRAVITY +
          "*OUTPUT\n0.02, 0.001\n*TIME\n0.02\n")


plate()
