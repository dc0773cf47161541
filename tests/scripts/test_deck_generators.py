"""Every deck generator of tests/decks writes exactly the decks checked in
beside it: each script runs on a copy of the deck folders, and every deck it
writes must equal the checked-in file byte for byte (the tests read the
checked-in decks, so a generator that drifts would undo them when run).

    python3 tests/scripts/test_deck_generators.py [<checkout>]
"""
import filecmp
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
DECKS = ROOT / "tests" / "decks"
GENERATOR_NAMES = ("generate_decks.py", "make_decks.py")


def generators():
    return sorted(p for name in GENERATOR_NAMES for p in DECKS.glob("*/" + name))


class DeckGenerators(unittest.TestCase):
    def test_there_are_generators(self):
        self.assertTrue(generators())

    def test_generators_write_the_checked_in_decks(self):
        for script in generators():
            with self.subTest(script=str(script.relative_to(ROOT))), tempfile.TemporaryDirectory() as tmp:
                # Generators may import their neighbours (sections reads the
                # motion helpers), so the whole deck tree is copied.
                copy = pathlib.Path(tmp) / "decks"
                shutil.copytree(DECKS, copy, ignore=shutil.ignore_patterns("__pycache__"))
                folder = copy / script.parent.name
                for deck in folder.glob("*.k"):
                    deck.unlink()
                run = subprocess.run([sys.executable, script.name], cwd=folder, capture_output=True, text=True,
                                     timeout=120)
                self.assertEqual(run.returncode, 0, run.stderr)
                written = sorted(p.name for p in folder.glob("*.k"))
                self.assertTrue(written)
                for name in written:
                    checked_in = script.parent / name
                    self.assertTrue(checked_in.exists(), f"{name} is written but not checked in")
                    self.assertTrue(filecmp.cmp(folder / name, checked_in, shallow=False),
                                    f"{name} differs from the checked-in deck")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
