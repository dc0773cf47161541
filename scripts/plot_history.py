#!/usr/bin/env python3
"""Plots columns of quentar history files (node.out, element.out, part.out,
energy.out, contact.out, ...) against time, one curve per chosen ID.

Usage:
    python3 scripts/plot_history.py FILE --list
    python3 scripts/plot_history.py FILE -c COLUMN [-c COLUMN ...] [-i ID ...]
                                    [-x COLUMN] [-o picture.png] [--csv table.csv]

  --list        the columns of FILE (number, marker, name, unit) and the IDs it
                holds; a folder lists every history file in it
  -c, --column  a column by its number (as --list shows it) or by its name, or
                by a part of its name that fits one column only ("Z-velocity",
                "vz" does not work: use the names of the "#" header lines)
  -i, --id      an ID of the file's identifier column (node, element, part,
                contact, section ...; repeatable; default every ID). In files
                with a second identifier (element.out: the integration point)
                "10:3" picks element 10, point 3, and "10" every point of it
  -x            the abscissa column (default the first column, the time)
  -o, --output  the PNG to write (default FILE's name with ".png"; without a
                display the picture is always written, never shown)
  --csv         writes the chosen series as text ("-": to standard output):
                the abscissa, then one column per series, rows in file
                order (with -x and several series, an abscissa column per
                series); with --csv a picture only with -o

Units come from the column's header line ("{Velocity [m/s]}"); a file
written without a unit system carries none, and then the units of the
"[ UNITS ]" table of quentar.info beside the file are used when there is
one. The file format is described in docs/results.md.
"""
import contextlib
import csv
import glob
import os
import re
import sys

FIELD_WIDTH = 13  # data columns of the history files are 13 characters wide
NUMBER = re.compile(r'\*+|[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[EeDd][-+]?\d+|[-+]\d{3})?')


class HistoryError(Exception):
    """A file that is not a history file, or a selection it does not hold."""


def parse_number(text):
    """A number of a history row. Exponents of three digits are written
    without the "E" (0.12345-100); asterisks mean that the value did not fit."""
    text = text.strip()
    if not text or '*' in text:
        return float('nan')
    if 'e' not in text.lower():
        text = re.sub(r'(?<=\d)([+-]\d+)$', r'E\1', text)
    return float(text)


def split_row(line, count):
    """The fields of a row: blank-separated, else numbers that touch."""
    fields = line.split()
    if len(fields) == count:
        return [parse_number(t) for t in fields]
    fields = NUMBER.findall(line)
    if len(fields) == count:
        return [parse_number(t) for t in fields]
    fields = [line[i:i + FIELD_WIDTH] for i in range(0, len(line.rstrip()), FIELD_WIDTH)]
    if len(fields) == count:
        return [parse_number(t) for t in fields]
    return None


def column_header(line):
    """(marker, name, label) of a column header line, else None. Most files
    write "#. Time {Time [s]}"; some write a blank before the marker
    (" #! Pressure", sph_sensor_state.out), none after it ("#!val",
    "#.x {Length [m]}") or only the label ("#.{Time [s]}", *OUTPUT_USER)."""
    text = line.lstrip(' ')
    if len(text) < 3 or text[0] != '#' or text[1] not in '.!$':
        return None
    marker, text = text[:2], text[2:].strip()
    label = ''
    brace = text.find('{')
    if brace >= 0 and text.endswith('}'):
        label = text[brace + 1:-1].strip()
        text = text[:brace].strip()
        if not text:  # only a label: the column is named by its quantity
            text = re.sub(r'\s*\[[^\]]*\]\s*$', '', label)
    return (marker, text, label) if text else None


class History:
    """One history file: its columns, rows and the titles of its IDs."""

    def __init__(self, path):
        self.path = path
        self.columns = []  # (marker, name, label)
        self.rows = []
        self.titles = {}  # ID: title ("#%" lines)
        try:
            f = open(path, errors='replace')
        except OSError as error:
            raise HistoryError(f'{path}: cannot be read ({error.strerror})') from None
        with f:
            for number, line in enumerate(f, 1):
                line = line.rstrip('\n')
                header = column_header(line)
                if header:
                    self.columns.append(header)
                    continue
                if line.startswith('#%'):
                    words = line[2:].split()
                    if words and re.fullmatch(r'-?\d+', words[-1]):
                        self.titles[int(words[-1])] = ' '.join(words[:-1])
                    continue
                if not line.strip() or line.lstrip(' ').startswith('#'):
                    continue
                if not self.columns:
                    raise HistoryError(f'{path}: line {number}: a row before any column header line '
                                       f'("#." "#!" "#$"): not a history file')
                values = split_row(line, len(self.columns))
                if values is None:
                    raise HistoryError(f'{path}: line {number}: {len(line.split())} fields for '
                                       f'{len(self.columns)} columns')
                self.rows.append(values)
        if not self.columns:
            raise HistoryError(f'{path}: no column header lines ("#." "#!" "#$"): not a history file')
        self.id_columns = [k for k, c in enumerate(self.columns) if c[0] == '#$']
        self.units = None

    def key(self, row):
        return tuple(int(row[k]) if row[k] == row[k] else 0 for k in self.id_columns)

    def keys(self):
        return list(dict.fromkeys(self.key(r) for r in self.rows))

    def column(self, text):
        """A column's index from its number (1-based, as --list shows it) or its name."""
        if re.fullmatch(r'\d+', text.strip()):
            k = int(text) - 1
            if 0 <= k < len(self.columns):
                return k
            raise HistoryError(f'{self.path}: no column {text} (the file has {len(self.columns)})')
        names = [c[1] for c in self.columns]
        wanted = ' '.join(text.split()).lower()
        exact = [k for k, n in enumerate(names) if ' '.join(n.split()).lower() == wanted]
        if len(exact) == 1:
            return exact[0]
        part = [k for k, n in enumerate(names) if wanted in ' '.join(n.split()).lower()]
        if len(part) == 1:
            return part[0]
        if not part:
            raise HistoryError(f'{self.path}: no column "{text}" (--list shows the columns)')
        raise HistoryError(f'{self.path}: "{text}" fits {len(part)} columns: '
                           + ', '.join(f'{k + 1} "{names[k]}"' for k in part))

    def unit(self, k):
        """The unit of column k: from its label, else from the run's unit table."""
        label = self.columns[k][2]
        m = re.search(r'\[([^\]]*)\]\s*$', label)
        if m:
            return m.group(1)
        if self.units is None:
            self.units = run_units(os.path.dirname(os.path.abspath(self.path)))
        quantity = label.strip() or self.columns[k][1]
        return derived_unit(quantity, self.units)


def read_history(path):
    """Columns (marker, name, label) and rows of a history file."""
    history = History(path)
    return history.columns, history.rows


def run_units(folder):
    """Mass, distance and time units of the "[ UNITS ]" table of quentar.info."""
    units = {}
    try:
        with open(os.path.join(folder, 'quentar.info'), errors='replace') as f:
            inside = False
            for line in f:
                if line.startswith('['):
                    inside = line.strip() == '[ UNITS ]'
                    continue
                words = line.split()
                if inside and len(words) == 2:
                    units[words[0].lower()] = words[1]
    except OSError:
        pass
    return units


# Quantity: powers of (mass, distance, time).
QUANTITY_DIMENSIONS = {
    'time': (0, 0, 1), 'time step size': (0, 0, 1), 'coordinate': (0, 1, 0), 'displacement': (0, 1, 0),
    'distance': (0, 1, 0), 'penetration': (0, 1, 0), 'velocity': (0, 1, -1), 'acceleration': (0, 1, -2),
    'force': (1, 1, -2), 'moment': (1, 2, -2), 'energy': (1, 2, -2), 'mass': (1, 0, 0), 'momentum': (1, 1, -1),
    'stress': (1, -1, -2), 'pressure': (1, -1, -2), 'volume': (0, 3, 0), 'area': (0, 2, 0),
}
SI_NAMES = {(1, 1, -2): 'N', (1, 2, -2): 'J', (1, -1, -2): 'Pa', (1, 1, -1): 'N*s'}


def derived_unit(quantity, units):
    """The unit of a quantity in a unit system of mass, distance and time units."""
    dims = QUANTITY_DIMENSIONS.get(quantity.strip().lower())
    base = (units.get('mass'), units.get('distance'), units.get('time'))
    if dims is None or None in base:
        return ''
    if base == ('kg', 'm', 's') and dims in SI_NAMES:
        return SI_NAMES[dims]
    up = [u if p == 1 else f'{u}^{p}' for u, p in zip(base, dims) if p > 0]
    down = [u if p == -1 else f'{u}^{-p}' for u, p in zip(base, dims) if p < 0]
    text = '*'.join(up) or '1'
    if down:
        text += '/' + (down[0] if len(down) == 1 else '(' + '*'.join(down) + ')')
    return text


def axis_label(label):
    """An axis label from a column's unit label: "Energy [J]" becomes
    "Energy (J)", since a J next to square brackets reads as "]" in the
    plot's small sans-serif type."""
    return re.sub(r'\s*\[([^\]]*)\]$', r' (\1)', label.strip())


def parse_ids(texts):
    """--id values: "10" or "10:3" as tuples of integers."""
    ids = []
    for text in texts:
        parts = text.split(':')
        if not all(re.fullmatch(r'\s*-?\d+\s*', p) for p in parts):
            raise HistoryError(f'--id "{text}" is not an ID (a number, or two numbers as "10:3")')
        ids.append(tuple(int(p) for p in parts))
    return ids


def series(history, column, ids, x=0):
    """(key, [(x, value)]) per chosen key, in file order."""
    wanted = parse_ids(ids)
    if wanted and not history.id_columns:
        raise HistoryError(f'{history.path}: has no identifier column ("#$"), so --id does not apply')
    chosen = [key for key in history.keys() if not wanted or any(key[:len(w)] == w for w in wanted)]
    for w in wanted:
        if not any(key[:len(w)] == w for key in chosen):
            raise HistoryError(f'{history.path}: holds no rows of ID {":".join(map(str, w))} '
                               f'(IDs: {", ".join(":".join(map(str, k)) for k in history.keys())})')
    out = {key: [] for key in chosen}
    for row in history.rows:
        key = history.key(row)
        if key in out:
            out[key].append((row[x], row[column]))
    return list(out.items())


def series_name(history, key, column, several_columns):
    """A curve's name: its IDs ("Node 401", "Element 25, Integration point 3",
    "Part copper (1)" when the file titles its parts), and the column's name
    when the picture has several columns."""
    parts = []
    if key:
        names = [history.columns[k][1].replace(' id', '').replace(' ID', '') for k in history.id_columns]
        title = history.titles.get(key[0])
        if title and title.endswith(f'({key[0]})'):
            first = f'{names[0]} {title}'
        else:
            first = f'{names[0]} {key[0]}' + (f' ({title})' if title else '')
        parts.append(', '.join([first] + [f'{n} {v}' for n, v in zip(names[1:], key[1:])]))
    if several_columns or not parts:
        parts.append(' '.join(history.columns[column][1].split()))
    return ': '.join(parts)


def list_file(history):
    print(f'{history.path}: {len(history.columns)} columns, {len(history.rows)} rows')
    for k, (marker, name, label) in enumerate(history.columns):
        kind = {'#.': 'unused' if k else 'time', '#!': 'data', '#$': 'ID'}[marker]
        unit = history.unit(k)
        print(f'  {k + 1:3d}  {kind:6s}  {name}' + (f'  [{unit}]' if unit else ''))
    keys = history.keys()
    if history.id_columns and keys:
        shown = [':'.join(map(str, k)) for k in keys]
        print(f'  IDs ({" : ".join(history.columns[k][1] for k in history.id_columns)}): '
              + ', '.join(shown[:40]) + (f', ... ({len(shown)} in all)' if len(shown) > 40 else ''))


def write_csv(path, history, picked, x):
    """The series as a table, rows in file order. Series that share their
    abscissa values (the times of one file) get one abscissa column; others
    (another -x) get an abscissa column each, so no row is merged or lost."""
    xunit = history.unit(x)
    xname = ' '.join(history.columns[x][1].split()) + (f' [{xunit}]' if xunit else '')
    names = [name + (f' [{unit}]' if unit else '') for name, unit, *_ in picked]
    abscissas = [[v for v, _ in points] for *_, points in picked]
    shared = all(a == abscissas[0] for a in abscissas)
    if shared:
        header = [xname] + names
        rows = [[repr(v)] + [repr(points[i][1]) for *_, points in picked] for i, v in enumerate(abscissas[0])]
    else:
        header = [h for (name, *_), named in zip(picked, names) for h in (f'{name}: {xname}', named)]
        rows = [[repr(c) if i < len(points) else '' for *_, points in picked
                 for c in (points[i] if i < len(points) else ('', ''))]
                for i in range(max(len(a) for a in abscissas))]
    try:
        with (open(path, 'w', newline='') if path != '-' else contextlib.nullcontext(sys.stdout)) as f:
            out = csv.writer(f)
            out.writerow(header)
            out.writerows(rows)
    except OSError as error:
        raise HistoryError(f'{path}: cannot be written ({error.strerror})') from None
    if path != '-':
        print(f'{path}: {len(picked)} series, {len(rows)} rows')


def pyplot(argv, headless=False):
    """matplotlib's pyplot, with a back end that needs no display when none is
    set (or when `headless`)."""
    try:
        import matplotlib
    except ImportError:
        # Another python3 may come first on the PATH; the system one has
        # Debian's python3-matplotlib.
        system = '/usr/bin/python3'
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system, os.path.abspath(sys.argv[0])] + argv)
        raise HistoryError('matplotlib is missing: apt-get install python3-matplotlib (or bash scripts/setup.sh)')
    if headless or not (os.environ.get('DISPLAY') or os.environ.get('WAYLAND_DISPLAY')):
        matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    return plt


def plot(plt, history, picked, picked_columns, x, target):
    fig, ax = plt.subplots(figsize=(10, 6))
    for name, _, _, points in picked:
        ax.plot([p[0] for p in points], [p[1] for p in points], label=name)
    xunit = history.unit(x)
    ax.set_xlabel(axis_label(history.columns[x][1].strip() + (f' [{xunit}]' if xunit else '')))
    labels = list(dict.fromkeys(label for _, _, label, _ in picked))
    ax.set_ylabel(axis_label(', '.join(labels)))
    columns = list(dict.fromkeys(' '.join(history.columns[c][1].split()) for c in picked_columns))
    ax.set_title(f'{os.path.basename(history.path)}: {", ".join(columns)}')
    ax.grid(True, alpha=0.3)
    if len(picked) > 1 or picked[0][0]:
        ax.legend(fontsize='small')
    fig.tight_layout()
    if target is None:
        plt.show()
        return
    try:
        fig.savefig(target, dpi=100)
    except OSError as error:
        raise HistoryError(f'{target}: cannot be written ({error.strerror})') from None
    print(f'{target}: {len(picked)} curve{"" if len(picked) == 1 else "s"}')


def parse_args(argv):
    options = {'columns': [], 'ids': [], 'x': None, 'output': None, 'csv': None, 'list': False, 'files': []}
    valued = {'-c': 'columns', '--column': 'columns', '-i': 'ids', '--id': 'ids', '-x': 'x', '-o': 'output',
              '--output': 'output', '--csv': 'csv'}
    i = 0
    while i < len(argv):
        a = argv[i]
        name, eq, value = a.partition('=')
        if name in valued:
            if not eq:
                if i + 1 >= len(argv):
                    raise HistoryError(f'{a} needs a value (see --help)')
                value = argv[i + 1]
                i += 1
            key = valued[name]
            if isinstance(options[key], list):
                options[key].append(value)
            else:
                options[key] = value
        elif a == '--list':
            options['list'] = True
        elif a.startswith('-') and a != '-':
            raise HistoryError(f'unknown option {a} (see --help)')
        else:
            options['files'].append(a)
        i += 1
    return options


def main(argv):
    if any(a in ('-h', '--help') for a in argv):
        print(__doc__)
        return 0
    try:
        o = parse_args(argv)
        files = o['files'] or ['.']
        if o['list']:
            for f in files:
                paths = sorted(glob.glob(os.path.join(f, '*.out'))) if os.path.isdir(f) else [f]
                for p in paths:
                    try:
                        list_file(History(p))
                    except HistoryError as error:
                        if not os.path.isdir(f):
                            raise
                        print(f'{error}')
            return 0
        if len(files) != 1 or os.path.isdir(files[0]):
            raise HistoryError('name one history file (--list shows the files of a folder)')
        if not o['columns']:
            raise HistoryError('choose a column with -c (--list shows them)')
        history = History(files[0])
        if not history.rows:
            raise HistoryError(f'{history.path}: no rows yet')
        x = history.column(o['x']) if o['x'] is not None else 0
        columns = [history.column(c) for c in o['columns']]
        picked = []  # (series name, unit, axis label, points)
        for c in columns:
            unit = history.unit(c)
            label = (history.columns[c][2] or ' '.join(history.columns[c][1].split())).strip()
            if unit and not label.endswith(']'):
                label += f' [{unit}]'
            for key, points in series(history, c, o['ids'], x):
                picked.append((series_name(history, key, c, len(columns) > 1), unit, label, points))
        drawing = o['output'] is not None or not o['csv']
        # matplotlib first: finding it may restart the script under another python3.
        plt = pyplot(argv) if drawing else None
        if o['csv']:
            write_csv(o['csv'], history, picked, x)
        if drawing:
            target = o['output']
            if target is None and not (os.environ.get('DISPLAY') or os.environ.get('WAYLAND_DISPLAY')):
                target = os.path.splitext(os.path.basename(history.path))[0] + '.png'
            plot(plt, history, picked, columns, x, target)
    except HistoryError as error:
        print(f'plot_history.py: {error}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
