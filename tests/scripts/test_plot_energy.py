"""The energy plot script: reading a history file and the axis labels it
draws from the unit labels of the columns (no matplotlib needed)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import plot_energy  # noqa: E402

HISTORY = """#. Time {Time [s]}
#! Internal - elastic energy {Energy [J]}
#! Energy balance {Energy [J]}
#            |
  0.00000E+00  0.00000E+00  0.39200E-01
  0.10000E-05  0.12345-100  0.39200E-01
"""


class PlotEnergy(unittest.TestCase):
    def test_reads_columns_and_rows(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, 'energy.out')
            with open(path, 'w') as f:
                f.write(HISTORY)
            columns, rows = plot_energy.read_history(path)
        self.assertEqual(columns[1], ('#!', 'Internal - elastic energy', 'Energy [J]'))
        self.assertEqual(len(rows), 2)
        self.assertAlmostEqual(rows[1][1], 0.12345e-100)

    def test_axis_labels_put_the_unit_in_parentheses(self):
        cases = [('Energy [J]', 'Energy (J)'), ('Time [s]', 'Time (s)'), ('Energy', 'Energy'),
                 (' Energy [mJ] ', 'Energy (mJ)')]
        for label, shown in cases:
            self.assertEqual(plot_energy.axis_label(label), shown)


if __name__ == '__main__':
    unittest.main()
