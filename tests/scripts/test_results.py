"""The result pictures: runs small decks through the solver, converts their
result database with scripts/result_to_vtk.py and reads the VTK files back
(xml.etree and base64 only), and plots and tabulates their history files
with scripts/plot_history.py.

    python3 test_results.py QUENTAR SOURCE_ROOT [unittest arguments]
"""
import base64
import csv
import glob
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

QUENTAR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else 'quentar'
ROOT = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '..', '..')
SCRIPTS = os.path.join(ROOT, 'scripts')
DECKS = os.path.join(ROOT, 'tests', 'decks')
sys.path.insert(0, SCRIPTS)
sys.dont_write_bytecode = True  # no compiled files in the source tree
import plot_history  # noqa: E402


def run_deck(folder, deck, *options):
    os.makedirs(folder, exist_ok=True)
    done = subprocess.run([QUENTAR, f'i={os.path.join(DECKS, deck)}', *options], cwd=folder,
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f'{deck}: exit status {done.returncode}\n{done.stdout[-2000:]}')


def script(name, *args, cwd=None):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, name), *args], cwd=cwd, capture_output=True,
                          text=True, timeout=120)


def decode(array):
    """The values of a binary DataArray (UInt64 byte count, then the data)."""
    kind = {'Float32': 'f', 'Float64': 'd', 'Int32': 'i', 'UInt8': 'B'}[array.get('type')]
    raw = base64.b64decode(array.text.strip())
    (size,) = struct.unpack_from('<Q', raw)
    return struct.unpack_from(f'<{size // struct.calcsize(kind)}{kind}', raw, 8)


def read_vtu(path):
    piece = ET.parse(path).getroot().find('UnstructuredGrid/Piece')
    grid = {'points': int(piece.get('NumberOfPoints')), 'cells': int(piece.get('NumberOfCells'))}
    for section in ('PointData', 'CellData', 'Cells'):
        grid[section] = {a.get('Name'): decode(a) for a in piece.find(section)}
    grid['Points'] = decode(piece.find('Points/DataArray'))
    for section in ('PointData', 'CellData'):
        for a in piece.find(section):
            grid.setdefault('components', {})[a.get('Name')] = int(a.get('NumberOfComponents', '1'))
    return grid


def rows_of(path, ident_columns):
    """Rows of a history file by its own simple reading: {(time, ids): fields}."""
    rows = {}
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            v = [float(t) for t in line.split()]
            rows[(v[0],) + tuple(int(x) for x in v[1:1 + ident_columns])] = v
    return rows


def close(a, b, scale):
    return abs(a - b) <= 1e-4 * scale + 1e-30


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def mean(points):
    return [sum(p[k] for p in points) / len(points) for k in range(3)]


# VTK cell type: corner count, edges and faces whose midpoints the higher-order nodes follow in.
VTK_CELLS = {
    10: (4, [], []), 12: (8, [], []), 13: (6, [], []),
    24: (4, [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)], []),
    29: (8, [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7)],
         [(0, 3, 7, 4), (1, 2, 6, 5), (0, 1, 5, 4), (3, 2, 6, 7), (0, 1, 2, 3), (4, 5, 6, 7), tuple(range(8))]),
    32: (6, [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)],
         [(0, 1, 4, 3), (1, 2, 5, 4), (2, 0, 3, 5)]),
}


def orientation(kind, p):
    """Positive when a cell's corners follow VTK's orientation rules."""
    if kind in (10, 24):
        return dot(cross(sub(p[1], p[0]), sub(p[2], p[0])), sub(p[3], p[0]))
    if kind in (12, 29):
        return dot(cross(sub(p[1], p[0]), sub(p[3], p[0])), sub(p[4], p[0]))
    # Wedges: the first triangle's normal points away from the second.
    return -dot(cross(sub(p[1], p[0]), sub(p[2], p[0])), sub(mean(p[3:6]), mean(p[0:3])))


class ResultToVtk(unittest.TestCase):
    """every_solid.k: one element of each of the nine solid types."""

    # Element ID: VTK cell type (cubic elements as their corner cells).
    CELL_TYPES = {1: 10, 2: 12, 3: 13, 4: 24, 5: 29, 6: 32, 7: 10, 8: 12, 9: 13}
    # Nodes the model holds: 4+8+6 linear, 10+27+18 quadratic, 20+64+40 cubic.
    NODES = 197

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='result_to_vtk_')
        cls.plain = os.path.join(cls.folder, 'plain')
        cls.packed = os.path.join(cls.folder, 'compressed')
        run_deck(cls.plain, 'results/every_solid.k')
        run_deck(cls.packed, 'results/every_solid.k', '--compress')
        for run in (cls.plain, cls.packed):
            done = script('result_to_vtk.py', 'quentar.qnt', cwd=run)
            if done.returncode != 0:
                raise AssertionError(done.stderr)
        cls.states = sorted(glob.glob(os.path.join(cls.plain, 'quentar_[0-9][0-9][0-9][0-9].qnt')))
        cls.series = ET.parse(os.path.join(cls.plain, 'vtk', 'quentar.pvd')).getroot()
        cls.grids = {}
        for d in cls.series.iter('DataSet'):
            cls.grids[float(d.get('timestep'))] = read_vtu(os.path.join(cls.plain, 'vtk', d.get('file')))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_run_keeps_its_energy_balance(self):
        columns, rows = plot_history.read_history(os.path.join(self.plain, 'energy.out'))
        k = [c[1] for c in columns].index('Energy balance')
        first = rows[0][k]
        self.assertGreater(first, 900.0)  # the kinetic energy of the stretching part
        for r in rows:
            self.assertLess(abs(r[k] - first), 1e-3 * first, r)

    def test_series_lists_every_state_in_time_order(self):
        sets = list(self.series.iter('DataSet'))
        self.assertEqual(len(sets), len(self.states))
        self.assertEqual(len(sets), 6)
        times = [float(d.get('timestep')) for d in sets]
        self.assertEqual(times, sorted(times))
        self.assertEqual(times[0], 0.0)
        for d in sets:
            self.assertTrue(os.path.exists(os.path.join(self.plain, 'vtk', d.get('file'))), d.get('file'))

    def test_compressed_database_converts_to_the_same_files(self):
        names = sorted(os.listdir(os.path.join(self.plain, 'vtk')))
        self.assertEqual(names, sorted(os.listdir(os.path.join(self.packed, 'vtk'))))
        with open(os.path.join(self.packed, 'quentar_0003.qnt'), 'rb') as a, \
                open(os.path.join(self.plain, 'quentar_0003.qnt'), 'rb') as b:
            self.assertLess(len(a.read()), len(b.read()))
        for name in names:
            if name.endswith('.vtu'):
                with open(os.path.join(self.plain, 'vtk', name), 'rb') as a, \
                        open(os.path.join(self.packed, 'vtk', name), 'rb') as b:
                    self.assertEqual(a.read(), b.read(), name)

    def test_every_element_type_becomes_a_sound_vtk_cell(self):
        grid = self.grids[0.0]
        self.assertEqual(grid['points'], self.NODES)
        self.assertEqual(grid['cells'], 9)
        cells = grid['Cells']
        ids = grid['CellData']['Element ID']
        self.assertEqual({i: t for i, t in zip(ids, cells['types'])}, self.CELL_TYPES)
        p = [grid['Points'][3 * i:3 * i + 3] for i in range(grid['points'])]
        start = 0
        for ident, end, kind in zip(ids, cells['offsets'], cells['types']):
            nodes = [p[n] for n in cells['connectivity'][start:end]]
            start = end
            corners, edges, faces = VTK_CELLS[kind]
            self.assertGreater(orientation(kind, nodes), 0.0, f'element {ident}')
            # Undeformed, every edge and face node sits at the middle of its corners.
            for k, edge in enumerate(edges + faces):
                middle = mean([nodes[c] for c in edge])
                at = nodes[corners + k]
                self.assertLess(max(abs(middle[i] - at[i]) for i in range(3)), 1e-9, f'element {ident} node {k}')

    def test_displacement_and_velocity_match_node_out(self):
        rows = rows_of(os.path.join(self.plain, 'node.out'), 1)
        checked = 0
        for time, grid in self.grids.items():
            ids = grid['PointData']['Node ID']
            for node in (8, 54):
                row = next((v for (t, n), v in rows.items() if n == node and close(t, time, time)), None)
                if row is None and time == max(self.grids):
                    continue  # the last state, at the end time, has no history row
                self.assertIsNotNone(row, f'node.out has no row of node {node} at {time}')
                i = ids.index(node)
                displacement = grid['PointData']['Displacement'][3 * i:3 * i + 3]
                velocity = grid['PointData']['Velocity'][3 * i:3 * i + 3]
                for k in range(3):
                    self.assertTrue(close(displacement[k], row[5 + k], max(abs(row[5 + k]), 1e-9)), (time, node, k, row))
                    self.assertTrue(close(velocity[k], row[8 + k], max(abs(row[8 + k]), 1e-3)), (time, node, k, row))
                checked += 1
        self.assertEqual(checked, 10)
        # The stretch moves node 54 (far out along x) by about 3 mm in 10 us.
        last = self.grids[max(self.grids)]
        i = last['PointData']['Node ID'].index(54)
        self.assertGreater(last['PointData']['Displacement'][3 * i], 2e-3)

    def test_stress_and_plastic_strain_match_element_out(self):
        # The element fields of a state come from the element pass of the step
        # that ends at the state's time: element.out writes that pass in its
        # row of the step before (the deck writes histories at every step).
        rows = rows_of(os.path.join(self.plain, 'element.out'), 2)
        times = sorted({t for t, _, _ in rows})
        checked = 0
        for time, grid in self.grids.items():
            if time == 0.0:
                self.assertEqual(set(grid['CellData']['Stress']), {0.0})
                continue
            before = max(t for t in times if t < time * (1 - 1e-6))
            cells = grid['CellData']
            self.assertEqual(grid['components']['Stress'], 6)
            for element, points in ((1, 1), (2, 8)):
                mine = [v for (t, e, p), v in rows.items() if e == element and t == before]
                self.assertEqual(len(mine), points, (time, element))
                c = cells['Element ID'].index(element)
                plastic = sum(r[16] for r in mine) / points
                self.assertTrue(close(cells['Effective plastic strain'][c], plastic, plastic), (time, element))
                self.assertGreater(plastic, 1e-4)  # the copper yields
                if element == 2:
                    # The hexahedron's mean stress (its points differ in their shear).
                    stress = cells['Stress'][6 * c:6 * c + 6]
                    scale = max(abs(x) for r in mine for x in r[3:9])
                    for k in range(6):
                        expected = sum(r[3 + k] for r in mine) / points
                        self.assertTrue(close(stress[k], expected, scale), (time, k, stress[k], expected))
                checked += 1
            self.assertTrue(all(0.0 <= d <= 1.0 for d in cells['Damage']))
            self.assertEqual(set(cells['Failed']), {0})
        self.assertEqual(checked, 10)

    def test_particle_and_sph_clouds(self):
        cases = [  # deck, file kind, launcher key, count, the point data one array must hold
            ('particles/air_block.k', 'particles', 'blast', 20000, 'Active'),
            ('sph/box_fluid.k', 'sph', 'sph', 1000, 'SPH density'),
        ]
        for deck, kind, key, count, array in cases:
            with self.subTest(deck=deck):
                run = os.path.join(self.folder, kind)
                run_deck(run, deck)
                with open(os.path.join(run, 'quentar.launcher')) as f:
                    launcher = {w[0]: w[2] for w in (line.split() for line in f) if len(w) == 3}
                self.assertEqual(int(launcher[key]), count)
                done = script('result_to_vtk.py', cwd=run)
                self.assertEqual(done.returncode, 0, done.stderr)
                series = ET.parse(os.path.join(run, 'vtk', f'quentar_{kind}.pvd')).getroot()
                sets = list(series.iter('DataSet'))
                self.assertEqual(len(sets), len(glob.glob(os.path.join(run, 'quentar_[0-9]*.qnt'))))
                grid = read_vtu(os.path.join(run, 'vtk', sets[-1].get('file')))
                self.assertEqual(grid['points'], count)
                self.assertEqual(grid['cells'], count)
                self.assertEqual(set(grid['Cells']['types']), {1})
                self.assertEqual(list(grid['Cells']['connectivity']), list(range(count)))
                self.assertIn(array, grid['PointData'])
                p = grid['Points']
                self.assertTrue(all(-1e-6 <= v <= 1.0 + 1e-6 for v in p))
                if kind == 'particles':
                    # The set-up takes the air out of the steel block (0.4 to 0.6 m).
                    active = grid['PointData']['Active']
                    inside = [all(0.4 < p[3 * i + k] < 0.6 for k in range(3)) for i in range(count)]
                    self.assertTrue(any(active))
                    self.assertFalse(any(a and i for a, i in zip(active, inside)))
                else:
                    # Ten particles 0.1 m apart along each axis.
                    self.assertEqual(sorted({round(x, 4) for x in p[0::3]}), [round(0.05 + 0.1 * k, 4) for k in range(10)])
                    self.assertEqual(set(grid['PointData']['SPH density']), {1000.0})

    def test_shells_become_quadrilaterals_beside_the_solids(self):
        run = os.path.join(self.folder, 'shells')
        run_deck(run, 'contact_legacy/shell_faces.k')
        done = script('result_to_vtk.py', cwd=run)
        self.assertEqual(done.returncode, 0, done.stderr)
        grid = read_vtu(os.path.join(run, 'vtk', 'quentar_0000.vtu'))
        cells = grid['CellData']
        self.assertEqual(sorted(zip(cells['Element type'], cells['Element ID'], grid['Cells']['types'])),
                         [(2, 3, 12), (100, 1, 9), (100, 2, 9)])
        # Shell 2 runs through the nodes 2, 3, 6, 5 of the deck.
        s = [k for k, t in enumerate(cells['Element type']) if t == 100][1]
        corners = grid['Cells']['connectivity'][grid['Cells']['offsets'][s] - 4:grid['Cells']['offsets'][s]]
        self.assertEqual([grid['PointData']['Node ID'][n] for n in corners], [2, 3, 6, 5])
        # Shells carry no element fields; the cube's stress is a number.
        stress = cells['Stress']
        self.assertTrue(all(math.isnan(v) for v in stress[6 * s:6 * s + 6]))
        cube = list(cells['Element type']).index(2)
        self.assertFalse(any(math.isnan(v) for v in stress[6 * cube:6 * cube + 6]))

    def test_continued_run_converts_the_states_it_finds(self):
        """A run continued from a restart dump in another folder: its main file
        lists the states of the run before it, of which only state 0 came
        along. The converter writes the states it finds, the same files as the
        uninterrupted run's, and names the ones it skips; with no state file at
        all, or none among the requested states, it stops."""
        work = os.path.join(self.folder, 'continued')
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(DECKS, 'results', 'every_solid.k')) as f:
            deck = f.read()
        self.assertIn('*OUTPUT\n2e-6, 1e-7\n', deck)
        with open(os.path.join(work, 'dumps.k'), 'w') as f:  # a dump at 5 us, between states 2 and 3
            f.write(deck.replace('*OUTPUT\n2e-6, 1e-7\n', '*OUTPUT\n2e-6, 1e-7, 5e-6\n'))
        first, later = os.path.join(work, 'first'), os.path.join(work, 'later')
        os.makedirs(first)
        done = subprocess.run([QUENTAR, 'i=../dumps.k'], cwd=first, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout[-2000:])
        done = subprocess.run([QUENTAR, f'd={os.path.join(first, "quentar_database1.bin")}', f'o={later}'],
                              cwd=work, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout[-2000:])
        self.assertEqual(sorted(os.path.basename(p) for p in glob.glob(os.path.join(later, 'quentar_0*.qnt'))),
                         ['quentar_0000.qnt', 'quentar_0003.qnt', 'quentar_0004.qnt', 'quentar_0005.qnt'])
        for run in (first, later):
            done = script('result_to_vtk.py', 'quentar.qnt', cwd=run)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(script('result_to_vtk.py', 'quentar.qnt', cwd=first).stderr, '')
        done = script('result_to_vtk.py', 'quentar.qnt', cwd=later)
        self.assertIn('vtk/quentar.pvd: 4 states', done.stdout)
        self.assertIn('skipped states 1-2 of 6', done.stderr)
        self.assertIn('(quentar_0001.qnt, quentar_0002.qnt) are not beside it', done.stderr)
        self.assertNotIn('Traceback', done.stderr)
        sets = list(ET.parse(os.path.join(later, 'vtk', 'quentar.pvd')).getroot().iter('DataSet'))
        self.assertEqual([d.get('file') for d in sets],
                         [f'quentar_{n:04d}.vtu' for n in (0, 3, 4, 5)])
        for d in sets:
            with open(os.path.join(first, 'vtk', d.get('file')), 'rb') as a, \
                    open(os.path.join(later, 'vtk', d.get('file')), 'rb') as b:
                self.assertEqual(a.read(), b.read(), d.get('file'))
        info = script('result_to_vtk.py', 'quentar.qnt', '--info', cwd=later)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn('no state file (quentar_0002.qnt is not beside the main file)', info.stdout)
        # Asked only for states whose files are missing, it stops and writes nothing.
        done = script('result_to_vtk.py', 'quentar.qnt', '--states', '1-2', '-o', 'picked', cwd=later)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn('none of the requested states 1-2 has its state file (quentar_0001.qnt, ...) beside it; '
                      'the states with one are 0, 3-5', done.stderr)
        self.assertFalse(os.path.exists(os.path.join(later, 'picked')))
        # A single missing state of a run in its own folder is skipped the same way.
        os.remove(os.path.join(first, 'quentar_0004.qnt'))
        done = script('result_to_vtk.py', 'quentar.qnt', '-o', 'out', cwd=first)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('skipped state 4 of 6', done.stderr)
        for name in glob.glob(os.path.join(later, 'quentar_0*.qnt')):
            os.remove(name)
        done = script('result_to_vtk.py', 'quentar.qnt', '-o', 'none', cwd=later)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn('none of the 6 states it lists has its state file', done.stderr)

    def test_damaged_and_foreign_files_are_refused(self):
        work = os.path.join(self.folder, 'damaged')
        shutil.copytree(self.plain, work, ignore=shutil.ignore_patterns('vtk'))
        with open(os.path.join(work, 'node.out'), 'rb') as f:
            text = f.read()
        state = os.path.join(work, 'quentar_0002.qnt')
        with open(state, 'rb') as f:
            state_bytes = f.read()
        with open(os.path.join(work, 'quentar.qnt'), 'rb') as f:
            main_bytes = f.read()
        cases = [  # file to damage, its new content, the file the message names
            ('quentar.qnt', text, 'quentar.qnt'),
            ('quentar.qnt', main_bytes[:len(main_bytes) - 7], 'quentar.qnt'),
            ('quentar.qnt', main_bytes[:10], 'quentar.qnt'),
            ('quentar.qnt', main_bytes[:20] + struct.pack('<ii', 8, 1005), 'quentar.qnt'),
            ('quentar_0002.qnt', state_bytes[:len(state_bytes) // 2], 'quentar_0002.qnt'),
            ('quentar_0002.qnt', b'', 'quentar_0002.qnt'),
        ]
        for name, content, named in cases:
            with self.subTest(name=name, size=None if content is None else len(content)):
                path = os.path.join(work, name)
                if content is None:
                    os.remove(path)
                else:
                    with open(path, 'wb') as f:
                        f.write(content)
                done = script('result_to_vtk.py', 'quentar.qnt', '-o', 'out', cwd=work)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(named + ':', done.stderr)
                self.assertNotIn('Traceback', done.stderr)
                with open(os.path.join(work, 'quentar.qnt'), 'wb') as f:
                    f.write(main_bytes)
                with open(state, 'wb') as f:
                    f.write(state_bytes)


class PlotHistory(unittest.TestCase):
    """plot_history.py on the histories of every_solid.k and on a table whose fields touch."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='plot_history_')
        run_deck(cls.folder, 'results/every_solid.k')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def table(self, *args):
        done = script('plot_history.py', *args, '--csv', '-', cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = list(csv.reader(done.stdout.splitlines()))
        return lines[0], [[float(v) if v else None for v in line] for line in lines[1:]]

    def test_csv_gives_one_series_per_id_as_the_file_holds_it(self):
        cases = [  # file, identifier columns, column arguments, ids, column index in the file, expected keys
            ('node.out', 1, ['-c', 'X-velocity'], [], 8, [(8,), (54,)]),
            ('node.out', 1, ['-c', '6'], ['-i', '54'], 5, [(54,)]),
            ('element.out', 2, ['-c', 'Stress XX'], ['-i', '2'], 3, [(2, p) for p in range(1, 9)]),
            ('element.out', 2, ['-c', 'plastic strain'], ['-i', '2:3', '--id', '1'], 16, [(1, 1), (2, 3)]),
            ('part.out', 1, ['-c', 'Physical mass'], [], 3, [(1,), (0,)]),
        ]
        for name, idents, column, ids, k, keys in cases:
            with self.subTest(file=name, column=column, ids=ids):
                header, rows = self.table(name, *column, *ids)
                self.assertEqual(len(header), 1 + len(keys), header)
                self.assertTrue(header[0].startswith('Time [s]'))
                if name != 'part.out':
                    unit = '[m]' if name == 'node.out' and k == 5 else '[m/s]' if name == 'node.out' else \
                        '[Pa]' if k == 3 else '[-]'
                    self.assertTrue(all(h.endswith(unit) for h in header[1:]), header)
                expected = rows_of(os.path.join(self.folder, name), idents)
                times = sorted({t for t, *_ in expected})
                self.assertEqual([r[0] for r in rows], times)
                for j, key in enumerate(keys):
                    for r in rows:
                        self.assertEqual(r[1 + j], expected[(r[0],) + key][k], (key, r[0]))

    def test_another_abscissa_keeps_every_row_of_every_series(self):
        history = rows_of(os.path.join(self.folder, 'node.out'), 1)
        header, rows = self.table('node.out', '-x', 'X-displacement', '-c', 'X-velocity', '-i', '54')
        self.assertEqual(header, ['X-displacement [m]', 'Node 54 [m/s]'])
        self.assertEqual([tuple(r) for r in rows], [(v[5], v[8]) for (t, n), v in history.items() if n == 54])
        # Two nodes move differently: a pair of columns each.
        header, rows = self.table('node.out', '-x', '6', '-c', '9')
        self.assertEqual(header, ['Node 8: X-displacement [m]', 'Node 8 [m/s]',
                                  'Node 54: X-displacement [m]', 'Node 54 [m/s]'])
        for j, node in enumerate((8, 54)):
            self.assertEqual([(r[2 * j], r[2 * j + 1]) for r in rows],
                             [(v[5], v[8]) for (t, n), v in history.items() if n == node])

    def test_png_is_written_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        target = os.path.join(self.folder, 'stress.png')
        done = subprocess.run([sys.executable, os.path.join(SCRIPTS, 'plot_history.py'), 'element.out', '-c',
                               'Stress XX', '-c', 'Stress ZZ', '-i', '1', '-o', target], cwd=self.folder, env=env,
                              capture_output=True, text=True, timeout=120)
        if 'matplotlib is missing' in done.stderr:
            self.skipTest('no matplotlib')
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('2 curves', done.stdout)
        with open(target, 'rb') as f:
            self.assertEqual(f.read(8), b'\x89PNG\r\n\x1a\n')

    def test_list_names_columns_units_and_ids(self):
        done = script('plot_history.py', 'element.out', '--list', cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('    4  data    Stress XX  [Pa]', done.stdout)
        self.assertIn('IDs (Element id : Integration point id): 1:1, 2:1, 2:2', done.stdout)

    def test_units_come_from_the_header_else_from_the_run_report(self):
        bare = os.path.join(self.folder, 'without_units')
        os.makedirs(bare, exist_ok=True)
        with open(os.path.join(self.folder, 'node.out')) as f:
            text = f.read()
        with open(os.path.join(bare, 'node.out'), 'w') as f:
            f.write(text.replace(' [m]}', '}').replace(' [m/s]}', '}').replace(' [N]}', '}'))
        cases = [  # folder, whether quentar.info is beside the file, line --list prints
            (self.folder, True, '    9  data    X-velocity  [m/s]'),
            (bare, True, '    9  data    X-velocity  [m/s]'),
            (bare, True, '   15  data    X-force  [N]'),
            (bare, False, '    9  data    X-velocity\n'),
        ]
        for folder, info, line in cases:
            with self.subTest(folder=folder, info=info, line=line):
                report = os.path.join(bare, 'quentar.info')
                if info and folder == bare:
                    shutil.copy(os.path.join(self.folder, 'quentar.info'), report)
                elif os.path.exists(report):
                    os.remove(report)
                done = script('plot_history.py', 'node.out', '--list', cwd=folder)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(line, done.stdout)

    def test_wrong_selections_are_refused_by_name(self):
        cases = [  # arguments, text of the message
            (['node.out', '-c', 'coordinate'], '"coordinate" fits 3 columns'),
            (['node.out', '-c', 'Pressure'], 'no column "Pressure"'),
            (['node.out', '-c', '99'], 'no column 99'),
            (['node.out', '-c', '9', '-i', '7'], 'holds no rows of ID 7'),
            (['energy.out', '-c', '2', '-i', '1'], 'has no identifier column'),
            (['quentar.qnt', '-c', '2'], 'quentar.qnt: line 1'),
            (['missing.out', '-c', '2'], 'missing.out: cannot be read'),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                done = script('plot_history.py', *args, '--csv', '-', cwd=self.folder)
                self.assertEqual(done.returncode, 1)
                self.assertIn(text, done.stderr)

    def test_touching_fields_and_short_exponents_are_read(self):
        path = os.path.join(self.folder, 'touching.out')
        with open(path, 'w') as f:
            f.write('#. Time {Time [s]}\n#$ Node id\n#! X-velocity {Velocity [m/s]}\n#! Y-velocity {Velocity [m/s]}\n'
                    ' 0.100000E-05         7-0.12345E+01-0.50000-100\n'
                    ' 0.100000E-05         8  0.25000E+01  ***********\n')
        history = plot_history.History(path)
        self.assertEqual(history.rows[0], [1e-6, 7.0, -1.2345, -0.5e-100])
        self.assertTrue(math.isnan(history.rows[1][3]))
        self.assertEqual([k for k, _ in plot_history.series(history, 2, [])], [(7,), (8,)])


class PlotHistoryOfEveryWriter(unittest.TestCase):
    """plot_history.py reads the history files of every writer in the layout each writes: SPH state
    sensors (a blank before each marker), user outputs and collections, curve tables (no blank after
    the marker)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='plot_every_')
        run_deck(cls.folder, 'sph/water_on_plate.k')
        # The outputs deck with a curve that no user output lists: it gets a curve_<id>.out of its own.
        with open(os.path.join(DECKS, 'results', 'all_outputs.k')) as f:
            deck = f.read().replace('*END', '*CURVE\n"lonely"\n77\n0.0, 1.0\n2.0, 3.0\n*END')
        cls.outputs = os.path.join(cls.folder, 'outputs')
        os.makedirs(cls.outputs)
        with open(os.path.join(cls.outputs, 'deck.k'), 'w') as f:
            f.write(deck)
        done = subprocess.run([QUENTAR, 'i=deck.k'], cwd=cls.outputs, capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(f'outputs deck: exit status {done.returncode}\n{done.stdout[-2000:]}')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_every_column_and_row_is_read(self):
        cases = [  # file, columns as the reader names them, identifier columns
            ('sph_sensor_state.out', ['Time', 'Sensor id', 'Position X', 'Position Y', 'Position Z',
                                      'Velocity X', 'Velocity Y', 'Velocity Z', 'Pressure'], 1),
            ('outputs/pulse_12.out', ['Time', 'RAMP', 'TWICE'], 0),
            ('outputs/nodex_5.out', ['t'] + [f'node {n}' for n in range(101, 109)], 0),
            ('outputs/curve_000077.out', ['x', 'lonely'], 0),
        ]
        for name, columns, idents in cases:
            with self.subTest(file=name):
                path = os.path.join(self.folder, name)
                history = plot_history.History(path)
                self.assertEqual([c[1] for c in history.columns], columns)
                self.assertEqual(len(history.id_columns), idents)
                with open(path) as f:
                    expected = [[float(t) for t in line.split()] for line in f
                                if line.strip() and not line.lstrip().startswith('#')]
                self.assertGreater(len(expected), 1)
                self.assertEqual(history.rows, expected)
                done = script('plot_history.py', name, '-c', columns[-1], '--csv', '-', cwd=self.folder)
                self.assertEqual(done.returncode, 0, done.stderr)
                table = list(csv.reader(done.stdout.splitlines()))[1:]
                self.assertEqual([float(r[-1]) for r in table], [r[-1] for r in expected])


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
