#!/usr/bin/env python3
"""Converts a quentar result database to files ParaView reads.

Usage:
    python3 scripts/result_to_vtk.py [quentar.qnt] [-o FOLDER] [--states N,M-K] [--info]

Reads the main file (default "quentar.qnt" in the current folder) and the
state files beside it ("quentar_0000.qnt", ...), compressed or not, and
writes into FOLDER (default: "vtk" beside the database), for every state n:

    <name>_<n>.vtu            the mesh: node coordinates, cells of every element
                              type, point data "Node ID", "Displacement",
                              "Velocity" and the nodal scalars, cell data
                              "Element ID", "Part ID", "Element type", "Failed"
                              and every element field of the state (the mean
                              over the integration points written)
    <name>_sph_<n>.vtu        SPH particles as vertex cells (when the run has any)
    <name>_particles_<n>.vtu  discrete particles as vertex cells (when it has any)

and one time series per kind: <name>.pvd, <name>_sph.pvd, <name>_particles.pvd.
Open the .pvd in ParaView. --info prints the states and the fields of the
database instead of converting. A state the main file lists whose state
file is missing (a run continued from a restart dump in another folder
gets the main file and state 0 of the run before it, not its other state
files) is skipped, and the converter says which; when every state asked for
is missing it stops with exit status 1. The format is described in docs/results.md.
Needs python3 only (VTK XML with base64-encoded binary arrays).
"""
import array
import base64
import contextlib
import lzma
import math
import os
import re
import struct
import sys

HEADER_BYTES = 20
NAME_BYTES = 40

# Tags of the records read here.
STATE_MARKER = 1000
NODE_IDS = 1004
ELEMENT_IDS = 1005
ELEMENT_PARTS = 1006
NODE_VECTOR = 1007
ELEMENT_SCALAR = 1008
CONNECTIVITY = 1009
SPH_NUMBERS = 1011
ELEMENT_TENSOR = 1010
SPH_VECTOR = 1013
SPH_SCALAR = 1014
FAILED_ELEMENTS = 1016
NODE_SCALAR = 1020
INACTIVE_NODES = 1032
PARTICLE_FLAGS = 1050
PARTICLE_SCALAR = 1051
PARTICLE_VECTOR = 1052

COORDINATES = 2000
VELOCITY = 2001

TENSOR_COMPONENTS = ('XX', 'YY', 'ZZ', 'XY', 'YZ', 'ZX')

# Database element type code: (name, nodes stored, VTK cell type, the stored
# nodes of the VTK cell in VTK order). Cubic elements become their corner
# cells. Stored orders: tetrahedra corners 1-4, then the quadratic edge
# midpoints 1-2, 2-3, 3-1, 2-4, 3-4, 1-4; hexahedra by (xi, eta, zeta)
# positions, which for 27 nodes is the VTK order; prisms with corners 1, 2, 5
# on one triangle and 4, 3, 6 on the other (VTK wants the first triangle's
# normal to point away from the second).
ELEMENT_TYPES = {
    1: ('linear tetrahedron', 4, 10, (0, 1, 2, 3)),
    2: ('linear hexahedron', 8, 12, tuple(range(8))),
    3: ('linear prism', 6, 13, (0, 1, 4, 3, 2, 5)),
    4: ('quadratic tetrahedron', 10, 24, (0, 1, 2, 3, 4, 5, 6, 9, 7, 8)),
    5: ('quadratic hexahedron', 27, 29, tuple(range(27))),
    6: ('cubic tetrahedron', 20, 10, (0, 1, 2, 3)),
    7: ('cubic hexahedron', 64, 12, tuple(range(8))),
    8: ('cubic prism', 40, 13, (0, 1, 4, 3, 2, 5)),
    9: ('quadratic prism', 18, 32, (0, 1, 4, 3, 2, 5, 6, 12, 11, 8, 13, 14, 9, 7, 10, 15, 16, 17)),
    100: ('shell', 4, 9, (0, 1, 2, 3)),
}


class DatabaseError(Exception):
    """A file that is not a result database, or one that is damaged."""


# ----------------------------------------------------------------- reading

def state_file_name(main, state):
    """The state file of `state`: "_" and four digits before the last "."."""
    folder, base = os.path.split(main)
    dot = base.rfind('.')
    if dot < 0:
        return os.path.join(folder, f'{base}_{state:04d}')
    return os.path.join(folder, f'{base[:dot]}_{state:04d}{base[dot:]}')


def decompress_block(path, offset, block):
    """The payload of a compressed chunk: uint64 length, LZMA properties byte,
    uint32 dictionary size and a raw LZMA1 stream without end marker."""
    if len(block) < 13:
        raise DatabaseError(f'{path}: byte {offset}: compression block shorter than its 13-byte head')
    length, props, dictionary = struct.unpack_from('<QBI', block, 0)
    if props >= 9 * 5 * 5:
        raise DatabaseError(f'{path}: byte {offset}: bad LZMA properties byte {props}')
    pb, rest = divmod(props, 45)
    lp, lc = divmod(rest, 9)
    decoder = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[
        {'id': lzma.FILTER_LZMA1, 'lc': lc, 'lp': lp, 'pb': pb, 'dict_size': max(dictionary, 4096)}])
    try:
        payload = decoder.decompress(block[13:], max_length=length)
    except lzma.LZMAError as error:
        raise DatabaseError(f'{path}: byte {offset}: compressed record does not decode ({error})') from None
    if len(payload) != length:
        raise DatabaseError(f'{path}: byte {offset}: compressed record decodes to {len(payload)} bytes '
                            f'instead of {length} (truncated file?)')
    return payload


def read_chunks(path, data, start, compressed):
    """The records of a file's chunks from byte `start`."""
    records = []
    at = start
    while at < len(data):
        if at + 4 > len(data):
            raise DatabaseError(f'{path}: byte {at}: truncated chunk length')
        (length,) = struct.unpack_from('<i', data, at)
        if length == 1:
            raise DatabaseError(f'{path}: byte {at}: chunk length 1 (a benchmark database stores no chunk '
                                f'lengths and cannot be read)')
        if length < 8 or at + length > len(data):
            raise DatabaseError(f'{path}: byte {at}: chunk of {length} bytes does not fit the file of '
                                f'{len(data)} bytes (truncated or not a result database)')
        body = data[at + 4:at + length]
        if compressed and len(body) > 12:
            body = body[:12] + decompress_block(path, at, body[12:])
        records.append(body)
        at += length
    return records


def read_file(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except OSError as error:
        raise DatabaseError(f'{path}: cannot be read ({error.strerror})') from None


@contextlib.contextmanager
def short_records(path, record):
    """Turns a record too short for its fields into an error naming the file."""
    try:
        yield
    except struct.error:
        tag = struct.unpack_from('<i', record)[0] if len(record) >= 4 else 0
        raise DatabaseError(f'{path}: record {tag} of {len(record)} bytes is too short for its fields') from None


def ints(record, start=0, count=None):
    n = (len(record) - start) // 4 if count is None else count
    return struct.unpack_from(f'<{n}i', record, start)


def floats(path, record, start, what):
    if (len(record) - start) % 4:
        raise DatabaseError(f'{path}: record {what}: {len(record) - start} value bytes are not whole float32 values')
    return little_endian_array('f', record[start:])


def little_endian_array(kind, data):
    """An array of little-endian values, 4 or 8 bytes a value less memory than a tuple."""
    values = array.array(kind)
    values.frombytes(data)
    if sys.byteorder != 'little':
        values.byteswap()
    return values


def name_field(record, start):
    return record[start:start + NAME_BYTES].split(b'\0', 1)[0].decode('latin-1').strip()


class Block:
    """One element block of the model: its type and per-element tables."""

    def __init__(self, code):
        self.code = code
        self.ids = ()
        self.parts = ()
        self.nodes = ()  # node user IDs, nodes per element consecutive


class Database:
    """The model and the state list of a main file."""

    def __init__(self, path):
        self.path = path
        data = read_file(path)
        if len(data) < HEADER_BYTES or data[:4] not in (b'QNDB', b'QNBM'):
            raise DatabaseError(f'{path}: not a quentar result database (no "QNDB" header)')
        if data[:4] == b'QNBM':
            raise DatabaseError(f'{path}: a benchmark database stores no chunk lengths and cannot be read')
        self.version, head, self.flags, self.created = struct.unpack_from('<iiii', data, 4)
        if self.version != 4 or head != HEADER_BYTES:
            raise DatabaseError(f'{path}: result database format version {self.version} (this reader knows 4)')
        self.compressed = bool(self.flags & 1)
        self.reduced_points = bool(self.flags & 2)
        self.node_ids = ()
        self.blocks = []
        self.sph_count = 0
        self.states = []  # (state number, time)
        for record in read_chunks(path, data, HEADER_BYTES, self.compressed):
            with short_records(path, record):
                self.read_model_record(record)
        self.node_index = {n: i for i, n in enumerate(self.node_ids)}
        for b in self.blocks:
            if b.code not in ELEMENT_TYPES:
                raise DatabaseError(f'{path}: element block of unknown type code {b.code}')
            if len(b.parts) != len(b.ids):
                raise DatabaseError(f'{path}: block of type {b.code}: {len(b.ids)} element IDs, '
                                    f'{len(b.parts)} part IDs')
        if not self.states:
            raise DatabaseError(f'{path}: no output state (no state marker)')

    def read_model_record(self, record):
        tag = ints(record, 0, 1)[0]
        if tag == NODE_IDS:
            self.node_ids = ints(record, 8)
        elif tag in (ELEMENT_IDS, ELEMENT_PARTS, CONNECTIVITY):
            block = self.block(ints(record, 8, 1)[0])
            if tag == ELEMENT_IDS:
                block.ids = ints(record, 12)
            elif tag == ELEMENT_PARTS:
                block.parts = ints(record, 12)
            else:
                block.nodes = ints(record, 12 + NAME_BYTES)
        elif tag == SPH_NUMBERS:
            self.sph_count = (len(record) - 8) // 4
        elif tag == STATE_MARKER:
            state = ints(record, 4, 1)[0]
            (time,) = struct.unpack_from('<f', record, 8)
            self.states.append((state, time))

    def block(self, code):
        for b in self.blocks:
            if b.code == code:
                return b
        b = Block(code)
        self.blocks.append(b)
        return b

    def has_state_file(self, state):
        return os.path.isfile(state_file_name(self.path, state))

    def read_state(self, state):
        """The records of a state file, sorted into a State."""
        path = state_file_name(self.path, state)
        return State(self, path, read_chunks(path, read_file(path), 0, self.compressed))


class State:
    """The fields of one state file."""

    def __init__(self, db, path, records):
        self.path = path
        self.coordinates = None
        self.node_vectors = {}  # name: flat x, y, z
        self.node_scalars = {}
        self.inactive = set()
        self.connectivity = {}  # type code: node IDs
        self.element_fields = {}  # type code: {name: (components, values per element)}
        self.failed = {}  # type code: set of element IDs
        self.sph_vectors = {}
        self.sph_scalars = {}
        self.particles = {}  # sub-domain ID: {'type', 'active', 'vectors', 'scalars'}
        nodes = len(db.node_ids)
        for record in records:
            with short_records(path, record):
                self.read_record(record, nodes)
        if self.coordinates is None and nodes > 0:
            raise DatabaseError(f'{path}: no nodal coordinates (record 1007 missing: truncated state file?)')

    def read_record(self, record, nodes):
        path = self.path
        tag = ints(record, 0, 1)[0]
        if tag == NODE_VECTOR:
            code = ints(record, 8, 1)[0]
            n = (len(record) - 12 - NAME_BYTES) // 8
            if n != 3 * nodes:
                raise DatabaseError(f'{path}: nodal field "{name_field(record, 12)}" has {n // 3} nodes, '
                                    f'the model {nodes}')
            values = little_endian_array('d', record[12 + NAME_BYTES:12 + NAME_BYTES + 8 * n])
            if code == COORDINATES:
                self.coordinates = values
            else:
                self.node_vectors['Velocity' if code == VELOCITY else name_field(record, 12)] = values
        elif tag == NODE_SCALAR:
            self.node_scalars[name_field(record, 12)] = floats(path, record, 12 + NAME_BYTES, tag)
        elif tag == INACTIVE_NODES:
            self.inactive.update(ints(record, 8))
        elif tag == CONNECTIVITY:
            self.connectivity[ints(record, 8, 1)[0]] = ints(record, 12 + NAME_BYTES)
        elif tag in (ELEMENT_SCALAR, ELEMENT_TENSOR):
            code = ints(record, 8, 1)[0]
            name = name_field(record, 16)
            values = floats(path, record, 16 + NAME_BYTES, tag)
            self.element_fields.setdefault(code, {})[name] = (6 if tag == ELEMENT_TENSOR else 1, values)
        elif tag == FAILED_ELEMENTS:
            self.failed.setdefault(ints(record, 8, 1)[0], set()).update(ints(record, 12))
        elif tag == SPH_VECTOR:
            code = ints(record, 8, 1)[0]
            name = 'Coordinate' if code == COORDINATES else 'Velocity' if code == VELOCITY else name_field(
                record, 12)
            self.sph_vectors[name] = floats(path, record, 12 + NAME_BYTES, tag)
        elif tag == SPH_SCALAR:
            self.sph_scalars[name_field(record, 12)] = floats(path, record, 12 + NAME_BYTES, tag)
        elif tag in (PARTICLE_FLAGS, PARTICLE_VECTOR, PARTICLE_SCALAR):
            ident, kind = ints(record, 8, 2)
            domain = self.particles.setdefault(ident, {'type': kind, 'active': None, 'vectors': {},
                                                       'scalars': {}})
            if tag == PARTICLE_FLAGS:
                domain['active'] = bytes(record[20:])
            elif tag == PARTICLE_VECTOR:
                code = ints(record, 16, 1)[0]
                domain['vectors']['Coordinate' if code == COORDINATES else 'Velocity'] = floats(
                    path, record, 20, tag)
            else:
                domain['scalars'][name_field(record, 20)] = floats(path, record, 20 + NAME_BYTES, tag)


# ----------------------------------------------------------------- writing

class Grid:
    """One unstructured grid being written: points, cells and data arrays."""

    def __init__(self):
        self.points = []
        self.connectivity = []
        self.offsets = []
        self.types = []
        self.point_data = []  # (name, VTK type, components, values, component names)
        self.cell_data = []


def encode(values, vtk_type):
    raw = array.array({'Float32': 'f', 'Float64': 'd', 'Int32': 'i', 'UInt8': 'B'}[vtk_type], values)
    if sys.byteorder != 'little':
        raw.byteswap()
    raw = raw.tobytes()
    return base64.b64encode(struct.pack('<Q', len(raw)) + raw).decode('ascii')


def xml_attribute(text):
    return (text.replace('&', '&amp;').replace('"', '&quot;').replace('<', '&lt;').replace('>', '&gt;'))


def data_array(name, vtk_type, components, values, component_names=()):
    names = ''.join(f' ComponentName{i}="{xml_attribute(c)}"' for i, c in enumerate(component_names))
    comps = f' NumberOfComponents="{components}"' if components != 1 else ''
    return (f'        <DataArray type="{vtk_type}" Name="{xml_attribute(name)}"{comps}{names} format="binary">\n'
            f'          {encode(values, vtk_type)}\n        </DataArray>\n')


def write_grid(path, grid):
    points = len(grid.points) // 3
    parts = ['<?xml version="1.0"?>\n',
             '<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" header_type="UInt64">\n',
             '  <UnstructuredGrid>\n',
             f'    <Piece NumberOfPoints="{points}" NumberOfCells="{len(grid.types)}">\n',
             '      <PointData>\n']
    parts += [data_array(*a) for a in grid.point_data]
    parts.append('      </PointData>\n      <CellData>\n')
    parts += [data_array(*a) for a in grid.cell_data]
    parts.append('      </CellData>\n      <Points>\n')
    parts.append(data_array('Points', 'Float64', 3, grid.points))
    parts.append('      </Points>\n      <Cells>\n')
    parts.append(data_array('connectivity', 'Int32', 1, grid.connectivity))
    parts.append(data_array('offsets', 'Int32', 1, grid.offsets))
    parts.append(data_array('types', 'UInt8', 1, grid.types))
    parts.append('      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n')
    write_text(path, ''.join(parts))


def write_text(path, text):
    try:
        with open(path, 'w') as f:
            f.write(text)
    except OSError as error:
        raise DatabaseError(f'{path}: cannot be written ({error.strerror})') from None


def write_series(path, entries):
    """A ParaView time series: one data set per (time, file); the times are
    the states' single-precision times, written with the digits they hold."""
    lines = ['<?xml version="1.0"?>\n', '<VTKFile type="Collection" version="1.0" byte_order="LittleEndian">\n',
             '  <Collection>\n']
    lines += [f'    <DataSet timestep="{time:.9g}" part="0" file="{xml_attribute(name)}"/>\n' for time, name in entries]
    lines.append('  </Collection>\n</VTKFile>\n')
    write_text(path, ''.join(lines))


def vertex_cells(grid, count):
    grid.connectivity = list(range(count))
    grid.offsets = list(range(1, count + 1))
    grid.types = [1] * count


def mesh_grid(db, state, reference):
    """The mesh of one state: nodes, cells and their fields."""
    grid = Grid()
    grid.points = list(state.coordinates or ())
    grid.point_data.append(('Node ID', 'Int32', 1, list(db.node_ids), ()))
    if reference is not None:
        grid.point_data.append(('Displacement', 'Float64', 3,
                                [c - r for c, r in zip(grid.points, reference)], ('X', 'Y', 'Z')))
    for name, values in state.node_vectors.items():
        grid.point_data.append((name, 'Float64', 3, list(values), ('X', 'Y', 'Z')))
    for name, values in state.node_scalars.items():
        grid.point_data.append((name, 'Float32', 1, list(values), ()))
    if state.inactive:
        grid.point_data.append(('Inactive', 'UInt8', 1, [1 if n in state.inactive else 0 for n in db.node_ids], ()))

    # Every field of any block is a cell array; cells of blocks without it get NaN.
    fields = {}
    for code_fields in state.element_fields.values():
        for name, (components, _) in code_fields.items():
            fields.setdefault(name, components)
    cell_ids, cell_parts, cell_types, cell_failed = [], [], [], []
    cell_values = {name: [] for name in fields}
    for block in db.blocks:
        name, stored, vtk_type, order = ELEMENT_TYPES[block.code]
        count = len(block.ids)
        nodes = state.connectivity.get(block.code, block.nodes)
        if len(nodes) != count * stored:
            raise DatabaseError(f'{state.path}: {name} block: {len(nodes)} connectivity entries for {count} '
                                f'elements of {stored} nodes')
        try:
            index = [db.node_index[n] for n in nodes]
        except KeyError as error:
            raise DatabaseError(f'{db.path}: {name} block names node {error.args[0]}, which is not in the '
                                f'node table') from None
        for e in range(count):
            base = e * stored
            grid.connectivity.extend(index[base + k] for k in order)
            grid.offsets.append(len(grid.connectivity))
        grid.types.extend([vtk_type] * count)
        cell_ids.extend(block.ids)
        cell_parts.extend(block.parts)
        cell_types.extend([block.code] * count)
        failed = state.failed.get(block.code, set())
        cell_failed.extend(1 if i in failed else 0 for i in block.ids)
        present = state.element_fields.get(block.code, {})
        for field, components in fields.items():
            out = cell_values[field]
            if field not in present:
                out.extend([math.nan] * (count * components))
                continue
            _, values = present[field]
            per_element = len(values) // count if count else 0
            if count and (per_element * count != len(values) or per_element % components):
                raise DatabaseError(f'{state.path}: {name} field "{field}": {len(values)} values for {count} '
                                    f'elements')
            points = per_element // components
            if points == 1:
                out.extend(values)
                continue
            for base in range(0, len(values), per_element):
                for c in range(components):
                    out.append(math.fsum(values[base + c:base + per_element:components]) / points)
    grid.cell_data.append(('Element ID', 'Int32', 1, cell_ids, ()))
    grid.cell_data.append(('Part ID', 'Int32', 1, cell_parts, ()))
    grid.cell_data.append(('Element type', 'Int32', 1, cell_types, ()))
    grid.cell_data.append(('Failed', 'UInt8', 1, cell_failed, ()))
    for field, components in fields.items():
        grid.cell_data.append((field, 'Float32', components, cell_values[field],
                               TENSOR_COMPONENTS if components == 6 else ()))
    return grid


def sph_grid(state):
    grid = Grid()
    grid.points = list(state.sph_vectors.get('Coordinate', ()))
    count = len(grid.points) // 3
    vertex_cells(grid, count)
    for name, values in state.sph_vectors.items():
        if name != 'Coordinate':
            grid.point_data.append((name, 'Float32', 3, list(values), ('X', 'Y', 'Z')))
    for name, values in state.sph_scalars.items():
        if len(values) == count:
            grid.point_data.append((name, 'Float32', 1, list(values), ()))
    return grid


def particle_grid(state):
    """All discrete-particle sub-domains of a state in one point cloud."""
    grid = Grid()
    domain_ids, active = [], []
    vectors, scalars = {}, {}
    names_v = [n for d in state.particles.values() for n in d['vectors'] if n != 'Coordinate']
    names_s = [n for d in state.particles.values() for n in d['scalars']]
    for ident, d in sorted(state.particles.items()):
        coords = d['vectors'].get('Coordinate', ())
        count = len(coords) // 3
        grid.points.extend(coords)
        domain_ids.extend([ident] * count)
        flags = d['active'] if d['active'] is not None and len(d['active']) == count else bytes([1] * count)
        active.extend(flags)
        for name in dict.fromkeys(names_v):
            values = d['vectors'].get(name)
            vectors.setdefault(name, []).extend(values if values and len(values) == 3 * count else
                                                [math.nan] * (3 * count))
        for name in dict.fromkeys(names_s):
            values = d['scalars'].get(name)
            scalars.setdefault(name, []).extend(values if values and len(values) == count else [math.nan] * count)
    vertex_cells(grid, len(grid.points) // 3)
    grid.point_data.append(('Sub-domain ID', 'Int32', 1, domain_ids, ()))
    grid.point_data.append(('Active', 'UInt8', 1, active, ()))
    for name, values in vectors.items():
        grid.point_data.append((name, 'Float32', 3, values, ('X', 'Y', 'Z')))
    for name, values in scalars.items():
        grid.point_data.append((name, 'Float32', 1, values, ()))
    return grid


def parse_states(text, available):
    """State numbers from "0,3,5-8"."""
    chosen = set()
    for item in text.split(','):
        m = re.fullmatch(r'\s*(\d+)\s*(?:-\s*(\d+)\s*)?', item)
        if not m:
            raise DatabaseError(f'--states: "{item}" is not a state number or a range N-M')
        first = int(m.group(1))
        last = int(m.group(2)) if m.group(2) else first
        chosen.update(range(first, last + 1))
    missing = sorted(chosen - set(available))
    if missing:
        raise DatabaseError(f'--states: the database has no state {missing[0]} (states {available[0]} to '
                            f'{available[-1]})')
    return chosen


def number_ranges(numbers):
    """"1-3, 7" for [1, 2, 3, 7]."""
    parts = []
    for n in numbers:
        if parts and parts[-1][1] == n - 1:
            parts[-1][1] = n
        else:
            parts.append([n, n])
    return ', '.join(str(a) if a == b else f'{a}-{b}' for a, b in parts)


def skipped_note(db, skipped, reference):
    """What the converter says of the listed states whose files are missing."""
    if not skipped:
        return None
    files = [os.path.basename(state_file_name(db.path, n)) for n in skipped]
    shown = ', '.join(files[:3]) + (', ...' if len(files) > 3 else '')
    note = (f'{db.path}: skipped state{"s" if len(skipped) > 1 else ""} {number_ranges(skipped)} of '
            f'{len(db.states)}: the main file lists {"them" if len(skipped) > 1 else "it"}, but the state '
            f'file{"s" if len(skipped) > 1 else ""} ({shown}) {"are" if len(skipped) > 1 else "is"} not beside it '
            f'(a run continued from a restart dump in another folder gets only state 0 of the run before it)')
    if reference != db.states[0][0]:
        note += f'; displacements are taken from state {reference}'
    return note


def convert(path, folder, chosen=None):
    """Writes the .vtu files and .pvd series of a database. Listed states
    without a state file are skipped. Returns the database, the series
    written and the note on the skipped states (None when none is)."""
    db = Database(path)
    numbers = [s for s, _ in db.states]
    chosen = set(numbers) if chosen is None else chosen
    present = [n for n in numbers if db.has_state_file(n)]
    if not present:
        raise DatabaseError(f'{path}: none of the {len(numbers)} states it lists has its state file '
                            f'({os.path.basename(state_file_name(path, numbers[0]))}, ...) beside it')
    skipped = [n for n in numbers if n in chosen and n not in present]
    if len(skipped) == len([n for n in numbers if n in chosen]):
        # Every requested state is missing: nothing would be written.
        raise DatabaseError(f'{path}: none of the requested states {number_ranges(skipped)} has its state file '
                            f'({os.path.basename(state_file_name(path, skipped[0]))}, ...) beside it; '
                            f'the states with one are {number_ranges(present)}')
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as error:
        raise DatabaseError(f'{folder}: the output folder cannot be made ({error.strerror})') from None
    stem = os.path.splitext(os.path.basename(path))[0]
    reference = db.read_state(present[0]).coordinates
    series = {'': [], '_sph': [], '_particles': []}
    for number, time in db.states:
        if number not in chosen or number in skipped:
            continue
        state = db.read_state(number)
        grids = {}
        if db.node_ids or db.blocks:
            grids[''] = mesh_grid(db, state, reference)
        if state.sph_vectors.get('Coordinate'):
            grids['_sph'] = sph_grid(state)
        if state.particles:
            grids['_particles'] = particle_grid(state)
        for kind, grid in grids.items():
            name = f'{stem}{kind}_{number:04d}.vtu'
            write_grid(os.path.join(folder, name), grid)
            series[kind].append((time, name))
    written = []
    for kind, entries in series.items():
        if entries:
            target = os.path.join(folder, f'{stem}{kind}.pvd')
            write_series(target, entries)
            written.append((target, len(entries)))
    return db, written, skipped_note(db, skipped, present[0])


def describe(path):
    db = Database(path)
    print(f'{path}: format version {db.version}, {"compressed" if db.compressed else "plain"} chunks, '
          f'{"reduced" if db.reduced_points else "all"} integration points')
    print(f'  {len(db.node_ids)} nodes, {db.sph_count} SPH particles')
    for b in db.blocks:
        print(f'  {ELEMENT_TYPES[b.code][0]} (type code {b.code}): {len(b.ids)} elements')
    print(f'  {len(db.states)} states:')
    for number, time in db.states:
        if not db.has_state_file(number):
            print(f'    state {number:4d}  time {time:.6e}  no state file '
                  f'({os.path.basename(state_file_name(path, number))} is not beside the main file)')
            continue
        state = db.read_state(number)
        fields = sorted({n for f in state.element_fields.values() for n in f})
        nodal = ['Coordinate'] + list(state.node_vectors) + list(state.node_scalars)
        print(f'    state {number:4d}  time {time:.6e}  nodes: {", ".join(nodal)}')
        if fields:
            print(f'{"":16}elements: {", ".join(fields)}')
        if state.sph_vectors or state.sph_scalars:
            print(f'{"":16}SPH: {", ".join(list(state.sph_vectors) + list(state.sph_scalars))}')
        if state.particles:
            print(f'{"":16}particle sub-domains: {", ".join(str(i) for i in sorted(state.particles))}')


def main(argv):
    args = list(argv)
    if any(a in ('-h', '--help') for a in args):
        print(__doc__)
        return 0
    folder = None
    states = None
    info = False
    rest = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ('-o', '--output', '--states'):
            if i + 1 >= len(args):
                print(f'result_to_vtk.py: {a} needs a value', file=sys.stderr)
                return 2
            if a == '--states':
                states = args[i + 1]
            else:
                folder = args[i + 1]
            i += 2
            continue
        if a == '--info':
            info = True
        elif a.startswith('-'):
            print(f'result_to_vtk.py: unknown option {a} (see --help)', file=sys.stderr)
            return 2
        else:
            rest.append(a)
        i += 1
    if len(rest) > 1:
        print('result_to_vtk.py: one database at a time (see --help)', file=sys.stderr)
        return 2
    path = rest[0] if rest else 'quentar.qnt'
    try:
        if info:
            describe(path)
            return 0
        if folder is None:
            folder = os.path.join(os.path.dirname(path) or '.', 'vtk')
        chosen = None
        if states is not None:
            chosen = parse_states(states, [s for s, _ in Database(path).states])
        _, written, note = convert(path, folder, chosen)
    except DatabaseError as error:
        print(f'result_to_vtk.py: {error}', file=sys.stderr)
        return 1
    if note:
        print(f'result_to_vtk.py: {note}', file=sys.stderr)
    for target, count in written:
        print(f'{target}: {count} states')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
