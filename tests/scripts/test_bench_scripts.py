"""The benchmark scripts of bench/ on small cases through the executable: each
prints the machine line (CPUs and /proc/loadavg) above its table, rows with
figures and the load after the runs, and ends with status 0; the Taylor rod
probe finds the example deck's own history nodes; paired runs against another
executable print both and their ratio; every benchmark command of
docs/performance.md is listed in bench/README.md and exists.

    python3 tests/scripts/test_bench_scripts.py <quentar> [<checkout>]
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

QUENTAR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
ROOT = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parents[2])
BENCH = ROOT / "bench"
MACHINE = re.compile(r"^machine: \d+ CPUs, this script may use \d+ \([0-9,-]+\).*load average "
                     r"\d+\.\d+ \d+\.\d+ \d+\.\d+ \(/proc/loadavg", re.MULTILINE)
AFTER = re.compile(r"^load average after the runs \d+\.\d+ \d+\.\d+ \d+\.\d+$", re.MULTILINE)


def run(script, *args):
    env = dict(os.environ, OMP_WAIT_POLICY="passive")
    return subprocess.run([sys.executable, str(BENCH / script), "--quentar", QUENTAR] + list(args),
                          capture_output=True, text=True, timeout=120, env=env)


class BenchScripts(unittest.TestCase):
    def check_frame(self, out):
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertRegex(out.stdout, MACHINE)
        self.assertRegex(out.stdout, AFTER)
        self.assertNotIn("run failed", out.stdout)

    def test_scripts_print_machine_load_and_figures(self):
        cases = [
            # script, arguments, a row: its first field and the field that must be a positive figure
            ("thread_scaling.py", ["--set", "small", "--threads", "1", "--steps", "4", "--cpus", "auto"],
             r"^block 27,000\s+27000\s+1\s+(\d+)\s+[0-9.]+\s+[0-9.]+\s+[0-9.]+\s+([0-9.]+)"),
            ("contact_scaling.py", ["--smoke", "--threads", "1"], r"^\s+1728\s+(\d+)\s+1\s+([0-9.]+)"),
            ("big_block.py", ["8", "--steps", "2"], r"^run\s+512\s+0\s+[0-9.]+\s+[0-9.]+\s+[0-9.]+\s+(\d+)\s+"
                                                    r"\d+\s+(\d+)"),
        ]
        for script, args, row in cases:
            with self.subTest(script=script):
                out = run(script, *args)
                self.check_frame(out)
                match = re.search(row, out.stdout, re.MULTILINE)
                self.assertIsNotNone(match, out.stdout)
                self.assertGreater(int(match.group(1)), 0)
                self.assertGreater(float(match.group(2)), 0.0)

    def test_paired_runs_print_both_and_their_ratio(self):
        # The same executable on both sides: two rows per pair and a ratio near 1
        # (both runs take the same steps).
        out = run("thread_scaling.py", "--set", "small", "--decks", "27", "--threads", "1", "--steps", "4",
                  "--repeat", "2", "--cpus", "auto", "--against", QUENTAR)
        self.check_frame(out)
        self.assertEqual(len(re.findall(r"^block 27,000 \(other\)\s+27000\s+1\s", out.stdout, re.MULTILINE)), 2,
                         out.stdout)
        ratio = re.search(r"other / this loop: median ([0-9.]+) s / ([0-9.]+) s = ([0-9.]+)x, pairs ([0-9.]+)x to "
                          r"([0-9.]+)x", out.stdout)
        self.assertIsNotNone(ratio, out.stdout)
        self.assertGreater(float(ratio.group(1)), 0.0)
        self.assertGreater(float(ratio.group(3)), 0.0)
        self.assertLessEqual(float(ratio.group(4)), float(ratio.group(5)))
        # The median of an even number of runs is the mean of the two middle ones,
        # the same figure on the range line and on the ratio line.
        spread = re.search(r"^block 27,000\s+27000\s+1\s+loop of 2 runs: ([0-9.]+) to ([0-9.]+) s, median ([0-9.]+) s",
                           out.stdout, re.MULTILINE)
        self.assertIsNotNone(spread, out.stdout)
        low, high, median = (float(spread.group(k)) for k in (1, 2, 3))
        self.assertAlmostEqual(median, (low + high) / 2, delta=0.0011)
        self.assertEqual(spread.group(3), ratio.group(2))
        bad = subprocess.run([sys.executable, str(BENCH / "thread_scaling.py"), "--quentar", QUENTAR, "--against",
                              "/nonexistent/quentar", "--set", "small"], capture_output=True, text=True, timeout=60)
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn("no executable /nonexistent/quentar", bad.stderr)

    def test_missing_executable_is_an_error(self):
        for script in ("thread_scaling.py", "contact_scaling.py", "big_block.py"):
            with self.subTest(script=script):
                out = subprocess.run([sys.executable, str(BENCH / script), "--quentar", "/nonexistent/quentar"] +
                                     (["8"] if script == "big_block.py" else []), capture_output=True, text=True,
                                     timeout=60)
                self.assertNotEqual(out.returncode, 0)

    def test_taylor_probe_finds_the_example_history_nodes(self):
        sys.path.insert(0, str(BENCH))
        import thread_scaling
        with tempfile.TemporaryDirectory() as tmp:
            mesh = os.path.join(tmp, "taylor_mesh.k")
            subprocess.run([sys.executable, str(ROOT / "examples" / "make_taylor_mesh.py"), "3.8e-3", "25.4e-3", "3",
                            "2", "25", mesh], check=True, capture_output=True)
            # examples/taylor_impact.k records node 751 (its length) and node 19 (its radius).
            self.assertEqual(thread_scaling.rod_end_nodes(mesh), (751, 19, 525))

    def test_documented_commands_are_listed_and_exist(self):
        doc = (ROOT / "docs" / "performance.md").read_text()
        listing = (BENCH / "README.md").read_text()
        scripts = set(re.findall(r"bench/([a-z_]+\.py)", doc))
        programs = set(re.findall(r"\b(bench_[a-z_]+)\b", doc))
        self.assertTrue(scripts and programs)
        for script in sorted(scripts):
            with self.subTest(script=script):
                self.assertTrue((BENCH / script).is_file())
                self.assertIn("bench/" + script, listing)
        for program in sorted(programs):
            with self.subTest(program=program):
                self.assertTrue((BENCH / (program + ".cpp")).is_file())
                self.assertIn(program, listing)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
