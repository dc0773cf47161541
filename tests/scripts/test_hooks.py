"""tools/layers.py --hooks: every hook slot with its installs, and no install
from a room above the slot's room that the slot's comment does not name (by
file and routine).

    python3 tests/scripts/test_hooks.py [<checkout>]
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
TOOL = ROOT / "tools/layers.py"
SUMMARY = re.compile(r"## hooks: (\d+) slots, (\d+) installs, (\d+) upward installs, (\d+) unlisted upward installs")


def run_hooks(root, order):
    proc = subprocess.run([sys.executable, str(TOOL), str(root), "--order", str(order), "--hooks"],
                          capture_output=True, text=True, timeout=120)
    match = SUMMARY.search(proc.stdout)
    if match is None:
        raise AssertionError(f"no summary line:\n{proc.stdout}\n{proc.stderr}")
    return proc.returncode, tuple(int(g) for g in match.groups()), proc.stdout


LOW_HEADER = """#pragma once
struct LowHooks {{
  void (*step)() = nullptr;
}};
{comment}
extern LowHooks low_hooks;
// The reader of the slot.
extern void (*low_writer)(int);
void set_low_hook(void (*hook)());
"""
LOW_SOURCE = """#include "core/low/low.h"
LowHooks low_hooks;
void (*low_writer)(int) = nullptr;
void reset_low() { low_hooks = {}; }
"""
HIGH_SOURCE = """#include "core/low/low.h"
namespace {
void work() {}
void write(int) {}
}
void install_high_hooks() {
  low_hooks.step = work;
  if (low_hooks.step == nullptr) return;
  set_low_hook(work);
}
[[maybe_unused]] const bool high_ready = [] {
  low_writer = write;
  return true;
}();
"""


class SyntheticTree(unittest.TestCase):
    """A two-room tree: core/low declares the slots, core/high installs them."""

    CASES = [
        # slot comment, expected (slots, installs, upward, unlisted), exit code
        # (three upward installs: low_hooks.step, set_low_hook and low_writer, one per slot)
        ("// The step of the low room.", (3, 4, 3, 3), 1),
        ("// Installed by high.cpp (install_high_hooks).", (3, 4, 3, 2), 1),
        # naming an installer in another slot's comment does not cover that slot
        ("// Installed by high.cpp (install_high_hooks); the writer by high.cpp (high_ready).", (3, 4, 3, 2), 1),
        # the routine without its file is not enough
        ("// Installed by install_high_hooks.", (3, 4, 3, 3), 1),
    ]

    def build(self, top, comment, writer_comment="// The reader of the slot.", order="core/low\ncore/high\n"):
        for rel, text in (("core/low/low.h", LOW_HEADER.format(comment=comment).replace(
                              "// The reader of the slot.", writer_comment)),
                          ("core/low/low.cpp", LOW_SOURCE), ("core/high/high.cpp", HIGH_SOURCE)):
            path = pathlib.Path(top, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        pathlib.Path(top, "layers.txt").write_text(order, encoding="utf-8")
        return pathlib.Path(top, "layers.txt")

    def test_upward_installs_must_be_named(self):
        for comment, counts, code in self.CASES:
            with self.subTest(comment=comment), tempfile.TemporaryDirectory() as top:
                rc, got, out = run_hooks(top, self.build(top, comment))
                self.assertEqual(got, counts, out)
                self.assertEqual(rc, code, out)

    def test_all_named_passes_and_lists_routines(self):
        with tempfile.TemporaryDirectory() as top:
            order = self.build(top, "// Installed by high.cpp (install_high_hooks).",
                               "// Installed by high.cpp (high_ready).")
            # the setter's comment is the line above it: the writer's slot comment does not cover it
            header = pathlib.Path(top, "core/low/low.h")
            header.write_text(header.read_text().replace(
                "void set_low_hook", "// Called by high.cpp (install_high_hooks).\nvoid set_low_hook"))
            rc, got, out = run_hooks(top, order)
            self.assertEqual(got, (3, 4, 3, 0), out)
            self.assertEqual(rc, 0, out)
            self.assertIn("core/high/high.cpp:7 install_high_hooks.step [core/high]  upward", out)
            self.assertIn("core/high/high.cpp:12 high_ready [core/high]  upward", out)
            self.assertIn("core/low/low.cpp:4 reset_low [core/low]\n", out)

    def test_installs_from_below_are_not_upward(self):
        with tempfile.TemporaryDirectory() as top:
            rc, got, out = run_hooks(top, self.build(top, "// The step.", order="core/high\ncore/low\n"))
            self.assertEqual(got, (3, 4, 0, 0), out)
            self.assertEqual(rc, 0, out)


class ThisTree(unittest.TestCase):
    def test_every_upward_install_is_named_by_its_slot(self):
        rc, (slots, installs, upward, unlisted), out = run_hooks(ROOT, ROOT / "tools/layers.txt")
        self.assertGreater(slots, 20, out)
        self.assertGreater(installs, upward, out)
        unnamed = [line for line in out.splitlines() if "not named" in line]
        self.assertEqual(unlisted, 0, "\n".join(unnamed))
        self.assertEqual(rc, 0, out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
