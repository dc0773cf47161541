#!/usr/bin/env python3
"""Plots the energies of a quentar run (energy.out) to a PNG picture.

Usage:
    python3 scripts/plot_energy.py [energy.out [energy.png]] [--all]

The column names and units come from the header lines of the file:
"#." marks the time column and columns without data for this model, "#!"
a data column, "#$" an identifier column; each line ends with a unit label
such as "{Energy [J]}". Every "#!" column that is not zero throughout is
drawn against time (with --all every "#!" column). Needs python3-matplotlib.
scripts/plot_history.py plots any column of any history file.
"""
import sys

from plot_history import HistoryError, axis_label, parse_number, pyplot, read_history  # noqa: F401


def main(argv):
    show_all = '--all' in argv
    args = [a for a in argv if a != '--all']
    if any(a in ('-h', '--help') for a in args):
        print(__doc__)
        return 0
    source = args[0] if len(args) > 0 else 'energy.out'
    target = args[1] if len(args) > 1 else 'energy.png'

    try:
        columns, rows = read_history(source)
        if not rows:
            raise HistoryError(f'{source}: no rows yet')
        plt = pyplot(argv, headless=True)
    except HistoryError as error:
        print(error, file=sys.stderr)
        return 1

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
