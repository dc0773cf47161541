"""The keyword reference against the reader: every command of the keyword
table and of the command-file reader has its text (paragraph, every field,
an example) or stands in the list of commands still without text, which may
only shrink; the committed pages are what the generator writes; and every
example sets up through the solver.

    python3 tests/scripts/test_keyword_reference.py <checkout>
    python3 tests/scripts/test_keyword_reference.py <checkout> <quentar> <family>

The second form runs the examples of one family (one test per family keeps
each test short); examples that are not a whole deck are wrapped into a
minimal model of one hexahedron.
"""
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
QUENTAR = str(pathlib.Path(sys.argv[2]).resolve()) if len(sys.argv) > 2 else None
FAMILY = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, str(ROOT / "scripts"))
import generate_keyword_reference as reference  # noqa: E402

# Commands still without a complete text; lower it as texts are written, never
# raise it: a new command comes with its text.
MISSING_AT_MOST = 0

# What an example may need that a test machine lacks (its example is shown
# but not run).
NOT_RUN_NEEDS = {"material library", "material-object library", "user-material library"}

# The minimal model an example is wrapped into: a 10 mm steel cube (nodes 1 to
# 8, element 1, part 1, material 1) in SI units; examples refer to these IDs
# and add their own from 101 on.
MODEL_BEFORE = """\
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.01, 0.0, 0.0
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01
6, 0.01, 0.0, 0.01
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7800.0, 210.0e9, 0.3
"""
MODEL_AFTER = """\
*TIME
1.0e-6
"""
# Set-up only: the whole set-up with its report files (4) and the particle
# domains (8).
SETUP_ONLY = "m=12"
RUN_SECONDS = 20


def example_deck(entry):
    example = "\n".join(entry["example"]) + "\n"
    if entry["standalone"]:
        return example
    after = "" if any(line.startswith("*TIME") for line in entry["example"]) else MODEL_AFTER
    return MODEL_BEFORE + example + after + "*END\n"


def set_up(quentar, entry):
    """None when the example sets up as its text says (without an error, or
    with the error of a command the set-up refuses), else what went wrong."""
    with tempfile.TemporaryDirectory(prefix="keyword_example_") as folder:
        deck = pathlib.Path(folder) / "example.k"
        deck.write_text(example_deck(entry), encoding="utf-8")
        for name, lines in entry["files"]:
            (pathlib.Path(folder) / name).write_text("\n".join(lines) + "\n", encoding="utf-8")
        try:
            run = subprocess.run([quentar, "i=" + str(deck), SETUP_ONLY], cwd=folder, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=RUN_SECONDS, text=True, errors="replace")
        except subprocess.TimeoutExpired:
            return "%s: *%s: the set-up did not end within %d s" % (entry["where"], entry["words"][0], RUN_SECONDS)
        output = run.stdout
        if entry["fails"]:
            # A command the set-up refuses: the run must end with its error.
            if run.returncode == 0 or "Error" not in output or entry["fails"] not in output:
                return "%s: *%s: status %d without the error \"%s\"\n%s" % (
                    entry["where"], entry["words"][0], run.returncode, entry["fails"], output[-1500:])
        elif run.returncode != 0 or "Error" in output:
            return "%s: *%s: status %d\n%s" % (entry["where"], entry["words"][0], run.returncode, output[-1500:])
    return None


class KeywordReference(unittest.TestCase):
    def setUp(self):
        self.commands = reference.commands(ROOT)
        self.entries = reference.read_texts(ROOT)

    def test_every_command_has_its_text(self):
        problems = reference.check_texts(ROOT, self.commands, self.entries)
        self.assertEqual(problems, [], "\n".join(problems))
        names = {c["name"] for c in self.commands}
        # The table and the reader give the whole command set: the common
        # commands and the reader's own words are among them.
        for needed in ("NODE", "ELEMENT_SOLID", "PART", "MAT_JC", "TIME", "INCLUDE", "PARAMETER", "~if"):
            self.assertIn(needed, names)

    def test_every_family_with_examples_has_its_test(self):
        # The set-up runs are one CTest test per family: a family whose
        # examples no test runs would go unchecked.
        cmake = (ROOT / "tests/CMakeLists.txt").read_text(encoding="utf-8")
        listed = cmake[cmake.index("foreach(family "):].split(")")[0].split()[1:]
        for family in {e["family"] for e in self.entries if e["example"]}:
            self.assertIn(family, listed, "tests/CMakeLists.txt runs no examples of " + family)

    def test_missing_texts_only_shrink(self):
        missing = reference.missing_list(ROOT)
        self.assertEqual(len(missing), len(set(missing)), "a command is listed twice")
        self.assertLessEqual(len(missing), MISSING_AT_MOST,
                             "%d commands without text: a new command needs its text" % len(missing))

    def test_pages_are_the_generated_ones(self):
        for path, text in reference.pages(ROOT).items():
            target = ROOT / path
            self.assertTrue(target.exists(), path + " is missing: run scripts/generate_keyword_reference.py")
            self.assertEqual(target.read_text(encoding="utf-8"), text,
                             path + " differs: run scripts/generate_keyword_reference.py")

    def test_every_quantity_has_its_unit_rule(self):
        # Each quantity of the unit table, and each one a field quantity table
        # names, is shown with the rule that gives its unit.
        codes = {code for code, _name in reference.quantity_names(ROOT)}
        codes |= set(reference.read_quantities(ROOT).values())
        self.assertGreaterEqual(len(codes), 20)
        for code in sorted(codes):
            self.assertIn(code, reference.QUANTITY_TEXT, "quantity %d has no unit rule" % code)

    def test_only_library_examples_are_not_run(self):
        # An example is left out of the set-up runs only when it needs a
        # library that a test machine does not have.
        for e in self.entries:
            if e["needs"]:
                self.assertIn(e["needs"], NOT_RUN_NEEDS, e["where"])

    def test_refused_examples_name_their_error(self):
        # An example of a command that the set-up refuses is run all the
        # same; it must say which error it ends with, and stay an exception.
        refused = [e for e in self.entries if e["fails"]]
        self.assertLessEqual(len(refused), 3, [e["where"] for e in refused])
        for e in refused:
            self.assertTrue(e["fails"].strip() and not e["needs"], e["where"])

    def test_field_numbers_follow_the_formats(self):
        # The reader's own cases: "(i8,3e16.9,2e10.3)" is one integer of 8
        # columns, three reals of 16 and two of 10; "x7" repeats a line.
        cards, fields = reference.decode_formats("(i8,3e16.9,2e10.3)")
        self.assertEqual([(f["kind"], f["width"], f["columns"]) for f in fields],
                         [("i", 8, (1, 8)), ("e", 16, (9, 24)), ("e", 16, (25, 40)), ("e", 16, (41, 56)),
                          ("e", 10, (57, 66)), ("e", 10, (67, 76))])
        cards, fields = reference.decode_formats("(i10,6e10.3,i10) / (8e10.3) x7")
        self.assertEqual((len(cards), len(fields), fields[-1]["card"], fields[-1]["position"]), (8, 64, 8, 8))
        by_name = {c["name"]: c for c in self.commands}
        node = by_name["NODE"]
        self.assertEqual([f["quantity"] for f in node["fields"]][:4], [0, 2, 2, 2])
        self.assertEqual(node["fields"][5]["by_reader"], "set by the reader to the transformation-block number")
        # A family member takes its quantities from the family's table.
        self.assertEqual(by_name["MAT_JC"]["fields"][2]["quantity"], 5)

    def test_examples_set_up(self):
        if QUENTAR is None or FAMILY is None:
            self.skipTest("no solver and family given")
        entries = [e for e in self.entries if e["family"] == FAMILY and e["example"] and not e["needs"]]
        self.assertTrue(entries, "no examples in family " + FAMILY)
        workers = max(1, min(4, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            failures = [r for r in pool.map(lambda e: set_up(QUENTAR, e), entries) if r]
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    if QUENTAR and FAMILY:
        tests = unittest.TestSuite([KeywordReference("test_examples_set_up")])
        result = unittest.TextTestRunner(verbosity=2).run(tests)
        sys.exit(0 if result.wasSuccessful() else 1)
    unittest.main(argv=sys.argv[:1])
