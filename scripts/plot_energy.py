#!/usr/bin/env python3
"""Plots the energies of a quentar run (energy.out) to a PNG picture.

Usage:
    python3 scripts/plot_energy.py [energy.out [energy.png]] [--all]

The column names and units come from the header lines of the file:
"#." marks the time column and columns without data for this model, "#!"
a data column, "#$" an identifier column; each line ends with a unit label
such as "{Energy [J]}". Every "#!" column that is not zero throughout is
drawn against time (with --all every "#!" column). Needs python3-matplotlib.
"""
import os
import re
import sys

FIELD_WIDTH = 13  # every column of energy.out is 13 characters wide


def parse_number(text):
    """A number of a history row. Exponents of three digits are written
    without the "E" (0.12345-100); asterisks mean that the value did not fit."""
    text = text.strip()
    if not text or '*' in text:
        return float('nan')
    if 'e' not in text.lower():
        text = re.sub(r'(?<=\d)([+-]\d+)$', r'E\1', text)
    return float(text)


def read_history(path):
    """Columns (marker, name, label) and rows of a history file."""
    columns, rows = [], []
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if len(line) >= 3 and line[0] == '#' and line[1] in '.!$' and line[2] == ' ':
                text = line[3:]
                label = ''
                brace = text.find(' {')
                if brace >= 0:
                    label = text[brace + 2:].rstrip().rstrip('}')
                    text = text[:brace]
                columns.append((line[:2], text.strip(), label))
                continue
            if not line.strip() or line.startswith('#'):
                continue
            values = [parse_number(t) for t in line.split()]
            if len(values) != len(columns):
                # Fixed-width fields that touch each other.
                values = [parse_number(line[i:i + FIELD_WIDTH]) for i in range(0, len(line), FIELD_WIDTH)]
            if len(values) != len(columns):
                raise ValueError(f'{path}: a row has {len(values)} fields for {len(columns)} columns:\n{line}')
            rows.append(values)
    if not columns:
        raise ValueError(f'{path}: no column header lines ("#." "#!" "#$")')
    return columns, rows


def axis_label(label):
    """An axis label from a column's unit label: "Energy [J]" becomes
    "Energy (J)", since a J next to square brackets reads as "]" in the
    plot's small sans-serif type."""
    return re.sub(r'\s*\[([^\]]*)\]$', r' (\1)', label.strip())


def main(argv):
    show_all = '--all' in argv
    args = [a for a in argv if a != '--all']
    if any(a in ('-h', '--help') for a in args):
        print(__doc__)
        return 0
    source = args[0] if len(args) > 0 else 'energy.out'
    target = args[1] if len(args) > 1 else 'energy.png'

    columns, rows = read_history(source)
    if not rows:
        print(f'{source}: no rows yet', file=sys.stderr)
        return 1

    try:
        import matplotlib
    except ImportError:
        # Another python3 may come first on the PATH; the system one has
        # Debian's python3-matplotlib.
        system = '/usr/bin/python3'
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system, os.path.abspath(__file__)] + argv)
        print('matplotlib is missing: apt-get install python3-matplotlib', file=sys.stderr)
        return 1
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt

    time = [r[0] for r in rows]
    time_label = columns[0][2] or columns[0][1]
    energy_label = ''
    fig, ax = plt.subplots(figsize=(10, 6))
    drawn = 0
    for c, (marker, name, label) in enumerate(columns):
        if c == 0 or marker != '#!':
            continue
        values = [r[c] for r in rows]
        if not show_all and all(v == 0 for v in values):
            continue
        style = '--' if name == 'Energy balance' else '-'
        ax.plot(time, values, style, label=' '.join(name.split()))
        energy_label = energy_label or label
        drawn += 1
    ax.set_xlabel(axis_label(time_label))
    ax.set_ylabel(axis_label(energy_label or 'Energy'))
    ax.set_title(f'Energies of {source}')
    ax.grid(True, alpha=0.3)
    if drawn:
        ax.legend(fontsize='small')
    fig.tight_layout()
    fig.savefig(target, dpi=100)
    print(f'{target}: {drawn} curves, {len(rows)} rows')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
