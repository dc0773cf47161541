"""The README and docs/ against the program: the README stays short, names
every command-line option the program reads and the report files every run
writes, keeps its two commands and its energy-balance section, the option
details and the error format are in docs/, every relative link of the
README and docs/ leads to a file, and every example deck is in the gallery
page, the README's first-run table and scripts/example.sh.

    python3 tests/scripts/test_docs.py [<checkout>]
"""
import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
README = ROOT / "README.md"
DOCS = ROOT / "docs"
README_MAX_LINES = 200


def section(path, title):
    """The text of the "## title" section of a Markdown file ("" when absent)."""
    text = path.read_text(encoding="utf-8")
    match = re.search(r"^## " + re.escape(title) + r"[^\n]*\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    return match.group(1) if match else ""


def command_line_options():
    """Every option the command-line scanner takes: "i=", "d=", ..., "--version"."""
    source = (ROOT / "core/run/main_program.cpp").read_text(encoding="utf-8")
    scanner = source[source.index("RunConfig scan_command_line"):]
    scanner = scanner[: scanner.index("\n}\n")]
    prefixes = re.findall(r'starts_with\(arg, "([^"]+)"\)', scanner)
    words = re.findall(r'arg == "([^"]+)"', scanner)
    return prefixes + words


def report_files():
    """The files named "quentar.*" of the result-file table that a unit writes."""
    table = (ROOT / "core/output/result_files.cpp").read_text(encoding="utf-8")
    return [name for name, unit in re.findall(r'\{"(quentar\.[a-z]+)", (\d+), ', table) if int(unit) != 0]


class ReadmeAndDocs(unittest.TestCase):
    def test_readme_is_short(self):
        lines = README.read_text(encoding="utf-8").count("\n")
        self.assertLessEqual(lines, README_MAX_LINES, "README.md has %d lines" % lines)

    def test_two_commands_are_kept(self):
        text = section(README, "Two commands")
        for needed in ("bash scripts/example.sh", "bash scripts/test.sh", "--long", "--only-long"):
            self.assertIn(needed, text)
        test_script = (ROOT / "scripts/test.sh").read_text(encoding="utf-8")
        self.assertIn("--long", test_script)
        self.assertIn("--only-long", test_script)
        self.assertTrue((ROOT / "scripts/example.sh").is_file())

    def test_energy_balance_has_its_own_section(self):
        text = section(README, "Energy balance")
        self.assertIn("energy.out", text)
        self.assertIn("constant", text)

    def test_every_option_is_documented(self):
        options = command_line_options()
        self.assertGreaterEqual(len(options), 10, options)
        readme = section(README, "Command line")
        details = section(DOCS / "running.md", "Command-line options")
        for option in options:
            self.assertIn("`" + option, readme, "README.md, Command line: " + option)
            self.assertIn("`" + option, details, "docs/running.md, Command-line options: " + option)

    def test_report_files_are_documented(self):
        names = report_files()
        for name in ("quentar.info", "quentar.att", "quentar.bnfo", "quentar.launcher", "quentar.err"):
            self.assertIn(name, names)
        readme = section(README, "Output files")
        output = (DOCS / "output.md").read_text(encoding="utf-8")
        for name in names:
            self.assertIn("`" + name + "`", readme, "README.md, Output files: " + name)
            self.assertIn("| " + name + " |", output, "docs/output.md: " + name)

    def test_error_format_is_the_printed_one(self):
        source = (ROOT / "core/input/message_catalogue.cpp").read_text(encoding="utf-8")
        for printed in ('"Error in command *"', '" at line "', '" in file "', '"#W#"', '"#E#"'):
            self.assertIn(printed, source)
        text = (DOCS / "input.md").read_text(encoding="utf-8")
        self.assertRegex(text, r"Error in command \*\w+ at line \d+,\d+ in file ")
        self.assertRegex(text, r"#E#\w+#[^#]+#\d+,\d+#[^#]+#")
        self.assertIn("#W#", text)
        self.assertRegex(section(README, "Input errors"), r"at line \d+,\d+ in file ")

    def test_relative_links_lead_to_files(self):
        # The keyword reference's family pages too.
        pages = [README] + sorted(DOCS.glob("*.md")) + sorted(DOCS.glob("keywords/*.md"))
        self.assertIn(DOCS / "keywords.md", pages)
        for page in pages:
            text = page.read_text(encoding="utf-8")
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", target):
                    continue
                path = (page.parent / target.split("#")[0]).resolve()
                self.assertTrue(path.exists(), "%s links to %s" % (page.relative_to(ROOT), target))

    def test_docs_index_names_every_page(self):
        index = (DOCS / "README.md").read_text(encoding="utf-8")
        for page in sorted(DOCS.glob("*.md")):
            if page.name != "README.md":
                self.assertIn("(" + page.name + ")", index, "docs/README.md does not list " + page.name)
        self.assertIn("(keywords.md)", index)

    def test_every_example_is_in_the_gallery(self):
        examples = ROOT / "examples"
        decks = sorted(p.name for p in examples.glob("*.k"))
        texts = "".join((examples / deck).read_text(encoding="utf-8") for deck in decks)
        included = set(re.findall(r"^\*INCLUDE\s*\n\s*(\S+)", texts, re.M))
        gallery = (DOCS / "examples.md").read_text(encoding="utf-8")
        first_run = section(README, "First run")
        script = (ROOT / "scripts/example.sh").read_text(encoding="utf-8")
        self.assertGreaterEqual(len(decks) - len(included), 8, decks)
        for deck in decks:
            if deck in included:
                continue
            self.assertIn("`" + deck + "`", gallery, "docs/examples.md does not list " + deck)
            self.assertIn(deck, first_run, "README.md, First run, does not list " + deck)
            self.assertIn("name=" + deck[:-2] + " ", script, "scripts/example.sh does not run " + deck)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
