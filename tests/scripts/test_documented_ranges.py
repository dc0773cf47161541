"""Every material family, damage law and equation of state refuses a constant outside
the range its keyword reference gives, at the constant's line and field.

The keyword reference's example of each command (wrapped into the minimal
model of test_keyword_reference.py) sets up; for every field whose range
cell is one of the plain ranges below, the example is set up once per value
outside that range written into that field, and the set-up must end with
an error that names the line and the field. So the cells and the set-up
cannot drift apart: a cell wider than the set-up's check fails the
examples and the stored decks, a check missing behind a cell fails here.

    python3 tests/scripts/test_documented_ranges.py <checkout> <quentar>
"""
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1]).resolve()
QUENTAR = str(pathlib.Path(sys.argv[2]).resolve())
sys.path.insert(0, str(ROOT / "scripts"))
sys.path.insert(0, str(ROOT / "tests" / "scripts"))
import generate_keyword_reference as reference  # noqa: E402

sys.argv = sys.argv[:2]
import test_keyword_reference as examples  # noqa: E402

# Values outside each plain range cell.
OUTSIDE = {
    "above 0": ["-1"],
    "0 or more": ["-1"],
    "0 to 1": ["-0.5", "1.5"],
    "0 to below 0.5": ["0.5", "-0.1"],
    "0 to below 90": ["90", "-1"],
    "0 to below 1": ["1", "-0.1"],
    "above 0 and below 1": ["1", "-0.5"],
    "above 1": ["0.5"],
    "0 or 1": ["2", "-1"],
    "0, 1 or 2": ["3", "-1"],
    "0 to 7": ["8", "-1"],
    "0 to 100": ["101", "-1"],
    "0 or below 0": ["1"],
    "0 (none) or below 0": ["1"],
}
# Commands whose cards are not the numbered fields of the material layout:
# the user routines (handed over as given, Python module name first).
SKIPPED = ("MAT_USER_",)
FIELDS_PER_LINE = 8


def position(word, field):
    """Card (from 0) and column (from 0) of a field: eight to a card for the
    materials; the damage properties hold fields 1 to 6 on their ID card and
    their law's parameters from field 7 on the cards after it."""
    if word.startswith("PROP_DAMAGE"):
        if field <= 6:
            return 0, field - 1
        return 1 + (field - 7) // FIELDS_PER_LINE, (field - 7) % FIELDS_PER_LINE
    return (field - 1) // FIELDS_PER_LINE, (field - 1) % FIELDS_PER_LINE


def ranged_commands(prefixes):
    for entry in reference.read_texts(ROOT):
        word = entry["words"][0]
        if not word.startswith(prefixes) or word.startswith(SKIPPED):
            continue
        if not entry["example"] or entry["standalone"] or entry["fails"] or entry["needs"]:
            continue
        yield entry


def card_lines(lines, word):
    """Indices of the data lines of the command `word` in the wrapped deck
    (after its title line, up to the next command)."""
    first = len(examples.MODEL_BEFORE.splitlines())
    start = next(i for i, line in enumerate(lines) if i >= first and line.split()[0:1] == ["*" + word])
    i = start + 1
    if lines[i].startswith('"'):
        i += 1
    data = []
    while i < len(lines) and not lines[i].startswith("*"):
        data.append(i)
        i += 1
    return data


def cases(prefixes):
    """(label, deck text, line, field) per field and value outside its range."""
    out = []
    for entry in ranged_commands(prefixes):
        word = entry["words"][0]
        lines = examples.example_deck(entry).split("\n")
        data = card_lines(lines, word)
        for field, described in entry["fields"].items():
            if not isinstance(field, int):
                continue
            for value in OUTSIDE.get(described["range"].strip(), []):
                card, column = position(word, field)
                edited, at = list(lines), list(data)
                while card >= len(at):
                    edited.insert(at[-1] + 1, "0")
                    at.append(at[-1] + 1)
                cells = [c.strip() for c in edited[at[card]].split(",")]
                cells += ["0"] * (column + 1 - len(cells))
                cells[column] = value
                edited[at[card]] = ", ".join(cells)
                label = "*%s field %d (%s, %s) = %s" % (word, field, described["name"], described["range"], value)
                out.append((label, "\n".join(edited), at[card] + 1, column + 1))
    return out


def refused_at(case):
    """None when the set-up refuses the value at its line and field."""
    label, text, line, field = case
    with tempfile.TemporaryDirectory(prefix="documented_range_") as folder:
        deck = pathlib.Path(folder) / "deck.k"
        deck.write_text(text, encoding="utf-8")
        run = subprocess.run([QUENTAR, "i=" + str(deck), "m=4"], cwd=folder, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=60, text=True, errors="replace")
    if run.returncode != 0 and re.search(r"Error in command \S+ at line %d,%d " % (line, field), run.stdout):
        return None
    errors = [l.strip() for l in run.stdout.splitlines() if "Error" in l][:2]
    return "%s: status %d, no error at line %d,%d %s" % (label, run.returncode, line, field, errors)


class DocumentedRanges(unittest.TestCase):
    def check(self, prefixes, families):
        table = cases(prefixes)
        # Every family with ranged fields is in the table.
        self.assertGreaterEqual(len({label.split()[0] for label, *_ in table}), families)
        with concurrent.futures.ThreadPoolExecutor(max(1, min(4, os.cpu_count() or 1))) as pool:
            problems = [p for p in pool.map(refused_at, table) if p]
        self.assertEqual(problems, [], "\n".join(problems))

    def test_every_material_refuses_a_value_outside_its_range_at_its_field(self):
        self.check(("MAT_",), 40)

    def test_every_damage_property_refuses_a_value_outside_its_range_at_its_field(self):
        self.check(("PROP_DAMAGE_",), 14)

    def test_every_equation_of_state_refuses_a_value_outside_its_range_at_its_field(self):
        self.check(("EOS_",), 3)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
