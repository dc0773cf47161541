// The command-file reader: lexical rules, Windows decks, conditionals,
// parameters, tables, script modules, the input-file report and the errors
// of the line loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/reader.h"
#include "core/input/report_writers.h"
#include "reader_test_support.h"

namespace {

using reader_test::deck_lines;
using reader_test::read_text;
using reader_test::ReaderTest;
using reader_test::stored_lines;
using reader_test::write_deck;
using Lines = std::vector<std::string>;

// Reads small decks from disk and checks the line list the reader builds from them, together with
// the parameters, tables, script modules and file numbers it records on the way. Most tests write
// a deck, read it and compare the kept lines; others look up the stored file and line numbers or
// the value pools. The reader's results are shared state, so a test that reads a second deck to
// compare or to loop over cases calls SetUp again first. The later tests check the messages that
// end a run and a few helpers that classify or tidy one line.
TEST_F(ReaderTest, DropsCommentsBracesAndSectionsAndKeepsEveryOtherLine) {
  const Lines lines = read_text(
      "# comment\n"
      "$ comment\n"
      "*node\n"
      "   1, 2.0, 3.0  # a note\n"
      "\"a # b\", 1 # note after the quotes\n"
      "{\n"
      "dropped\n"
      "{\n"
      "nested, dropped\n"
      "}\n"
      "still dropped\n"
      "}\n"
      "@section\n"
      "dropped up to the next command\n"
      "*PART\n"
      "      *element_shell\n"
      "\n"
      "*ENDX\n"
      "*end\n"
      "after the end\n");
  // A "#" inside quotes is text, one after them starts a note. Inner braces are counted, so the
  // outer block ends at its own closing brace. Section text is dropped until the next command.
  // "*ENDX" is kept as an ordinary command, while "*end" stops the reading and is matched in lower
  // case too.
  EXPECT_EQ(lines, (Lines{"*NODE", "   1, 2.0, 3.0", "\"a # b\", 1", "*PART", "*ELEMENT_SHELL", "", "*ENDX"}));
  // Every physical line counts: the blank line is line 17 of file 1.
  const StoredLineInfo blank = stored_line_info(kLineListSlot, 6);
  EXPECT_EQ(blank.file_number, 1);
  EXPECT_EQ(blank.line_number, 17);
}

TEST_F(ReaderTest, StoresDataLinesWithTheirTextBeyondColumn80AndCommandLinesWith80Columns) {
  const std::string beyond = std::string(79, ' ') + "1, 2";  // text in columns 80-83
  // The "x" stands in column 86 and is cut off, because a command line keeps 80 columns. The data
  // lines are chosen to cross column 80, to fill all 160 columns, and to run past 160 with nothing
  // but blanks or a note.
  read_text("*NODE" + std::string(80, ' ') + "x\n" + beyond + "\n" + std::string(160, '7') + "\n" +
            "1, 2" + std::string(200, ' ') + "\n" + "3, 4  #" + std::string(300, '-') + "\n");
  EXPECT_EQ(stored_line_info(kLineListSlot, 1).extra_records, 0);
  EXPECT_EQ(line_text(stored_line_text(kLineListSlot, 1)), "*NODE");
  // Text in columns 81 to 83 needs a second 80-column record, counted here as one extra.
  EXPECT_EQ(stored_line_info(kLineListSlot, 2).extra_records, 1);
  EXPECT_EQ(line_text(stored_line_text(kLineListSlot, 2)), beyond);
  EXPECT_EQ(line_text(stored_line_text(kLineListSlot, 3)), std::string(160, '7'));
  // Blanks and a note beyond column 160 lose nothing.
  EXPECT_EQ(line_text(stored_line_text(kLineListSlot, 4)), "1, 2");
  EXPECT_EQ(line_text(stored_line_text(kLineListSlot, 5)), "3, 4");
}

TEST_F(ReaderTest, WindowsDeckReadsLikeTheSameDeckWrittenOnLinux) {
  reader_test::read_deck(reader_test::fixture("windows/main_crlf.k"));
  const Lines windows = stored_lines();
  for (const std::string& line : windows) EXPECT_EQ(line.find('\r'), std::string::npos) << line;

  // The first result has been copied, so the state can be renewed; without this the second deck
  // would be read on top of the first.
  SetUp();
  write_deck("linux/sub/inc.k", "*PART\n\"windows part\"\n");
  reader_test::read_deck(
      write_deck("linux/main.k", "*NODE\n1, 0.0, 0.0, 0.0\n*INCLUDE\nsub/inc.k\n*END\n"));
  EXPECT_EQ(windows, stored_lines());
  // An include is framed by *TRANSFORM with an empty title line and by *TRANSFORM_END with its
  // data line. The end of the main file adds one more *TRANSFORM_END pair and the closing *END,
  // which is why the pair appears twice in a row.
  EXPECT_EQ(windows, (Lines{"*NODE", "1, 0.0, 0.0, 0.0", "*TRANSFORM", "", "*PART",
                            "\"windows part\"", "*TRANSFORM_END", "         1", "*TRANSFORM_END", "         1",
                            "*END"}));
}

TEST_F(ReaderTest, SecondMainFileGetsItsOwnFileNumber) {
  const std::string first = write_deck("two/a.k", "*NODE\n");
  const std::string second = write_deck("two/b.k", "# b\n*PART\n");
  read_input_deck({first, second});
  EXPECT_EQ(stored_lines(), (Lines{"*NODE", "*TRANSFORM_END", "         1", "*PART", "*TRANSFORM_END",
                                   "         1", "*END"}));
  EXPECT_EQ(stored_line_info(kLineListSlot, 4).file_number, 2);
  EXPECT_EQ(stored_line_info(kLineListSlot, 4).line_number, 2);
  EXPECT_EQ(input_file_count(), 2);
}

TEST_F(ReaderTest, InputFileReportCountsAFileIncludedTwice) {
  ASSERT_TRUE(open_report_files(false));
  ::testing::internal::CaptureStdout();
  reader_test::read_deck(reader_test::fixture("main_nested.k"));
  const std::string console = ::testing::internal::GetCapturedStdout();
  // The report is closed before it is read back, so that its buffered text has reached the disk.
  close_all_units();
  const std::string report = input_test::read_file(output_path("quentar.info"));

  const std::string main_name(trim_right(input_file_name(1)));
  const std::string part(trim_right(input_file_name(2)));
  const std::string mesh(trim_right(input_file_name(3)));
  // Each inclusion gets its own number: the main file, then part and mesh twice, make 5. The
  // report instead merges equal paths and shows how often each was read as "[2]".
  EXPECT_EQ(input_file_count(), 5);
  EXPECT_TRUE(part.ends_with("/tests/decks/reader/parts/part_a.k")) << part;
  EXPECT_TRUE(mesh.ends_with("/tests/decks/reader/parts/mesh_a.k")) << mesh;
  // The report prints the folder without its final separator, so the last character is removed for
  // the comparison.
  const std::string folder = output_folder().substr(0, output_folder().size() - 1);
  EXPECT_NE(report.find("[ INPUT FILES ]\n\n  " + main_name + "\n  " + part + " [2]\n  " + mesh + " [2]\n\n" +
                        "[ OUTPUT FOLDER ]\n\n" + folder + "\n\n"),
            std::string::npos)
      << report;
  EXPECT_NE(console.find(" Input files:\n  " + main_name + "\n  " + part + " [2]\n  " + mesh + " [2]\n"),
            std::string::npos)
      << console;
}

TEST_F(ReaderTest, NestedIncludesAreFramedAndNamedRelativeToTheIncludingFile) {
  reader_test::read_deck(reader_test::fixture("main_nested.k"));
  EXPECT_EQ(deck_lines(),
            (Lines{"*NODE", "1, 0.0, 0.0, 0.0",
                   // first include, no transformation
                   "*TRANSFORM", "", "*PART", "\"part A\"", "*TRANSFORM", "", "*ELEMENT_SHELL",
                   "       1       1       1       2       3       4", "*TRANSFORM_END", "         1",
                   "*TRANSFORM_END", "         1",
                   // second include: its quoted title and its data line
                   "*TRANSFORM", "copy", "1.0, 1.0, 1.0, 1000", "*PART", "\"part A\"", "*TRANSFORM", "",
                   "*ELEMENT_SHELL", "       1       1       1       2       3       4", "*TRANSFORM_END",
                   "         1", "*TRANSFORM_END", "         1"}));
  // ip_file_tree: the including file and the line of each name line.
  const std::int32_t* tree = pool_i + ip_file_tree;
  EXPECT_EQ(std::vector<std::int32_t>(tree, tree + 10), (std::vector<std::int32_t>{0, 0, 1, 6, 2, 4, 1, 9, 4, 4}));
}

struct ConditionalCase {
  const char* name;
  std::string deck;
  Lines kept;
};

TEST_F(ReaderTest, ConditionalBlocksKeepTheLinesOfTheTakenBranch) {
  // Once a branch is taken, the later ones stay closed even if their condition holds: in "ElseIf"
  // the second true ~else_if is skipped, so 33 is dropped. Conditions see parameters defined
  // earlier in the same deck, with or without the percent sign.
  const ConditionalCase cases[] = {
        ConditionalCase{"UpperCase", "~IF 1\n11\n~ELSE\n22\n~END_IF\n", {"11"}},
        ConditionalCase{"ElseIf", "~if 0\n11\n~else_if 1\n22\n~else_if 1\n33\n~else\n44\n~end_if\n55\n", {"22", "55"}},
        ConditionalCase{"NestedInSkippedBranch", "~if 0\n~if 1\n11\n~end_if\n~end_if\n22\n", {"22"}},
        // A nested block inside a branch skipped because an earlier branch was
        // taken does not switch the rest of that branch back on.
        ConditionalCase{"NestedAfterTakenBranch", "~if 1\n11\n~else_if 1\n~if 1\n22\n~end_if\n33\n~end_if\n44\n",
                        {"11", "44"}},
        ConditionalCase{"Parameters",
                        "*PARAMETER\nn = 2\nm = %n\n*NODE\n~if %m == 2\n11\n~end_if\n~if n > 5\n22\n~end_if\n",
                        {"*PARAMETER", "n = 2", "m = %n", "*NODE", "11"}},
        // Conditions inside brace blocks are not looked at.
        ConditionalCase{"InsideBraces", "{\n~if %undefined\n}\n11\n", {"11"}},
  };
  for (const ConditionalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the lines and parameters of the previous case, since the fixture itself prepares only
    // the first.
    SetUp();
    EXPECT_EQ(read_text(c.deck), c.kept);
  }
}

TEST_F(ReaderTest, ParameterLinesAreEvaluatedAtOnceAndNotNormalised) {
  const Lines lines = read_text("*PARAMETER\nx = 3\n*PARAMETER_GLOBAL\ny = -2.5\n*NODE\n1, x\n");
  // The bare x on the *NODE line becomes the direction code 1, not the parameter value 3. On
  // parameter lines the same letter must stay a name, or the definition would be lost.
  EXPECT_EQ(lines, (Lines{"*PARAMETER", "x = 3", "*PARAMETER_GLOBAL", "y = -2.5", "*NODE", "1, 1"}));
  double value = 0.0;
  ASSERT_TRUE(lookup_parameter("x", value));
  EXPECT_EQ(value, 3.0);
  ASSERT_TRUE(lookup_parameter("y", value));
  EXPECT_EQ(value, -2.5);
}

TEST_F(ReaderTest, FunctionExpressionLinesAfterTheFirstDataLineAreNotNormalised) {
  // The title is quoted and stays; the first data line is normalised, so its x becomes 1. From
  // there on the lines are formula text in which x and y are variables.
  EXPECT_EQ(read_text("*FUNCTION\n\"title x\"\n1, x\nx*2 + y\n"),
            (Lines{"*FUNCTION", "\"title x\"", "1, 1", "x*2 + y"}));
}

TEST_F(ReaderTest, TableRowsAreEvaluatedWhileReading) {
  read_text("*TABLE\n7, 3\n1, 2, 3\n4, 5, 6\n*TABLE\n8, 1\n9\n");
  const std::int32_t* records = pool_i + ip_table_idata;
  // Four integers per table: the ID, the number of columns, and the row counts before and after
  // the table. Table 7 has 3 columns and covers rows 0 to 2 (end excluded); table 8 has one column
  // and continues with row 2 up to 3.
  EXPECT_EQ(std::vector<std::int32_t>(records, records + 8), (std::vector<std::int32_t>{7, 3, 0, 2, 8, 1, 2, 3}));
  const double* rows = pool_r + ip_table_val;
  EXPECT_EQ(std::vector<double>(rows, rows + 8), (std::vector<double>{1, 2, 3, 0, 0, 0, 0, 0}));
  // Rows are stored eight reals apart, whatever the column count, and padded with zeros. The third
  // value of the second row is therefore at 8 + 2, and the row of the second table starts at 16.
  EXPECT_EQ(rows[8 + 2], 6.0);
  EXPECT_EQ(rows[16], 9.0);
}

TEST_F(ReaderTest, ScriptModulesAreRegisteredWithTheDirectoryOfTheirFile) {
  const std::filesystem::path scripts = input_test::test_folder() / "decks" / "scripts";
  std::filesystem::create_directories(scripts / "lib");
  // The temporary stream closes at the end of the statement, so the module is complete on disk
  // before the deck is read.
  std::ofstream(scripts / "helper.py") << "x = 1\n";
  std::ofstream(scripts / "lib" / "more.py") << "y = 2\n";
  const Lines lines = read_text("*SCRIPT_PYTHON\nhelper.py\nlib\\more.py\nhelper.py\n*NODE\n", "scripts");
  EXPECT_EQ(lines, (Lines{"*SCRIPT_PYTHON", "helper.py", "lib\\more.py", "helper.py", "*NODE"}));
  const std::string folder = std::filesystem::absolute(scripts).lexically_normal().string() + "/";
  std::vector<std::string> paths, names;
  for (const PythonModuleFile& m : python_modules()) {
    paths.push_back(m.path);
    names.push_back(m.name);
  }
  // The file named twice is registered once, in the order of first use. The backslash becomes a
  // slash in the registered path, while the stored deck line keeps it.
  EXPECT_EQ(paths, (std::vector<std::string>{folder + "helper.py", folder + "lib/more.py"}));
  EXPECT_EQ(names, (std::vector<std::string>{"helper", "more"}));
}

TEST_F(ReaderTest, ShellThicknessLinesAreDropped) {
  // Data lines alternate between an element and its thicknesses, and every second one is dropped.
  // The comment line must not count, or the line of element 2 would be taken for thicknesses. The
  // command is stored under its plain name.
  EXPECT_EQ(read_text("*ELEMENT_SHELL_THICKNESS\n1, 1, 1, 2, 3, 4\n0.1, 0.1, 0.1, 0.1\n# comment\n"
                      "2, 1, 2, 3, 4, 5\n*NODE\n"),
            (Lines{"*ELEMENT_SHELL", "1, 1, 1, 2, 3, 4", "2, 1, 2, 3, 4, 5", "*NODE"}));
}

struct ErrorCase {
  const char* name;
  std::string deck;
  std::string message;  // a regex of the printed error
};

std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += text;
  return out;
}

// Joins the line number and the message text in the patterns below. The folder part accepts
// anything but a line break, so the match stays within one line while the test folder may vary.
const std::string kAt = " in file [^\n]*errors/main\\.k\n ";

TEST_F(ReaderTest, LineLoopErrorsEndTheRunNamingFileAndLine) {
  const ErrorCase cases[] = {
        ErrorCase{"UnclosedBrace", "*NODE\n{\n*PART\n", "Error in command file at line 2" + kAt + "\\{ block is not closed by \\}"},
        ErrorCase{"StrayBrace", "*NODE\n}\n", "at line 2" + kAt + "\\} without \\{"},
        ErrorCase{"UnclosedIf", "~if 1\n*NODE\n", "at line 1" + kAt + "~if block is not closed by ~end_if"},
        ErrorCase{"EndIfWithoutIf", "*NODE\n~end_if\n", "at line 2" + kAt + "~end_if without ~if"},
        ErrorCase{"ElseWithoutIf", "~else\n", "at line 1" + kAt + "~else without ~if"},
        ErrorCase{"UnclosedRepeat", "*NODE\n~repeat 2\n1\n", "at line 2" + kAt + "~repeat block is not closed by ~end_repeat"},
        ErrorCase{"UnclosedRepeatEndedByEnd", "~repeat 2\n1\n*END\n", "at line 1" + kAt + "~repeat block is not closed"},
        ErrorCase{"EndRepeatWithoutRepeat", "~end_repeat\n", "at line 1" + kAt + "~end_repeat without ~repeat"},
        ErrorCase{"UnclosedScope", "*NODE\n~begin_scope\n~begin_scope\n~end_scope\n",
                  "at line 2" + kAt + "~begin_scope block is not closed by ~end_scope"},
        ErrorCase{"UnclosedScopeEndedByEnd", "~begin_scope\n*END\n", "at line 1" + kAt + "~begin_scope block is not closed"},
        ErrorCase{"EndScopeWithoutScope", "~begin_scope\n~end_scope\n~end_scope\n", "at line 3" + kAt + "~end_scope without ~begin_scope"},
        ErrorCase{"LongDataLine", "*NODE\n1, 2" + std::string(157, ' ') + "3\n", "at line 2" + kAt + "Line longer than 160 characters"},
        ErrorCase{"LongCondition", "~if " + std::string(160, '1') + "\n~end_if\n", "at line 1" + kAt + "Line longer than 160"},
        ErrorCase{"TooManyIfLevels", repeated("~if 1\n", 101), "at line 101" + kAt + "More than 100 nested ~if blocks"},
        ErrorCase{"RepeatsTooDeep", repeated("~repeat 1\n", 7), "at line 7" + kAt + "More than 6 nested ~repeat blocks"},
        ErrorCase{"TooManyRepeatEntries", "~repeat 1\n" + repeated("~repeat 1\n~end_repeat\n", 100),
                  "at line 200" + kAt + "More than 100 ~repeat blocks in one outermost ~repeat block"},
        ErrorCase{"TooManyScopes", "~repeat 1000\n~begin_scope\n~end_scope\n~end_repeat\n",
                  "at line 2" + kAt + "More than 1000 scopes"},
        ErrorCase{"InvalidCondition", "~if %nothing\n~end_if\n",
                  "Error in command \\*PARAMETER at line 1" + kAt + "Invalid expression"},
        ErrorCase{"MaterialLibraryMissing", "*NODE\n*MAT_LIBRARY\n\"steel\", 1\n",
                  "Error in command \\*MAT_LIBRARY at line 2" + kAt + "MATLIB library is not available"},
        ErrorCase{"UnreadableParameterLine", "*PARAMETER\nx 3\n", "Error in command \\*PARAMETER\n x 3"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, because the patterns expect the path to end in
    // errors/main.k.
    const std::string path = write_deck("errors/main.k", c.deck);
    EXPECT_INPUT_ERROR(reader_test::read_deck(path), c.message);
  }
}

TEST_F(ReaderTest, ErrorsLeaveARecordInTheErrorFile) {
  const std::string path = write_deck("errors/main.k", "*NODE\n}\n");
  EXPECT_INPUT_ERROR(reader_test::read_deck(path), "without");
  // In the columns of every message record: no keyword, the line number in
  // eight columns.
  EXPECT_EQ(input_test::error_file_text(), "#E##" + path + "#2#} without {#\n");
}

TEST_F(ReaderTest, MissingInputFileEndsTheRun) {
  // Leading blanks of the given name are dropped: the message shows the path directly after "input
  // file".
  EXPECT_INPUT_ERROR(read_input_deck({"  /no/such/deck.k"}), " Error: can not find input file /no/such/deck\\.k\n");
}

TEST_F(ReaderTest, LineHelpers) {
  // The result is 1 for fixed columns, 0 for free fields and -1 for a line with a bracket
  // expression. A comma within quotes does not make a line free, a "%" does so without any comma,
  // and a bracket in column 81 is ignored.
  EXPECT_EQ(line_format_kind(make_input_line("1 2 3")), 1);
  EXPECT_EQ(line_format_kind(make_input_line("1, 2, 3")), 0);
  EXPECT_EQ(line_format_kind(make_input_line("\"a, b\" 3")), 1);
  EXPECT_EQ(line_format_kind(make_input_line("%a 3")), 0);
  EXPECT_EQ(line_format_kind(make_input_line("1, [2*3]")), -1);
  EXPECT_EQ(line_format_kind(make_input_line(std::string(80, ' ') + "]")), 1);

  InputLine line = make_input_line("   ~IF %Name == 2");
  // Directives are moved to the first column and only their keyword is lowered, so %Name keeps its
  // case. A data line keeps its leading blanks, which carry meaning in fixed columns.
  adjust_directive_line(line);
  lowercase_directive(line);
  EXPECT_EQ(line_text(line), "~if %Name == 2");
  line = make_input_line("  1, 2");
  adjust_directive_line(line);
  EXPECT_EQ(line_text(line), "  1, 2");
}

}  // namespace
