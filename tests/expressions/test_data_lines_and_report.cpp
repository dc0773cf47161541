// Expressions in data lines, bracket expansion in quoted texts, and the
// parameter report with its list of unreferenced parameters.
#include <gmock/gmock.h>

#include "core/expressions/parameter_report.h"
#include "core/input/report_writers.h"
#include "expression_test_support.h"

namespace {

using expr_test::caret_report;
using expr_test::ExpressionTest;
using expr_test::read_file;
using ::testing::ElementsAre;

using DataLines = ExpressionTest;

TEST_F(DataLines, InlineExpressionsInValueAndSelectionMode) {
  define("r = 3");
  const std::string text = "     1.0[2*%r+1]     fcn(12)   1..3,9    x+1";
  InputLine line = make_input_line(text);
  auto field = [&text](std::string_view f) {
    // Columns are 1-based and inclusive while find counts from 0: "[2*%r+1]" has 8 characters,
    // starts at column 9 and ends at 16. find takes the first occurrence, so a field must not also
    // appear earlier in the text.
    const std::int32_t start = static_cast<std::int32_t>(text.find(f)) + 1;
    return std::pair{start, start + static_cast<std::int32_t>(f.size()) - 1};
  };
  double result[kSlotPositions] = {};
  const auto [b1, b2] = field("[2*%r+1]");
  eval_inline_expression(line, b1, b2, result, 0);
  EXPECT_EQ(result_count(), 1);
  EXPECT_EQ(result[0], 7.0);

  const auto [f1, f2] = field("fcn(12)");
  // fcn(12) is not evaluated here: the value is the negated function number, and
  // expression_reference() gives the number itself.
  eval_inline_expression(line, f1, f2, result, 0);
  EXPECT_EQ(result[0], -12.0);  // while the command file is read
  EXPECT_EQ(expression_reference(), 12);

  std::int32_t list[16] = {};
  const auto [l1, l2] = field("1..3,9");
  EXPECT_EQ(eval_inline_selection(line, l1, l2, list, 16, 0), 4);
  EXPECT_THAT(std::vector<std::int32_t>(list, list + 4), ElementsAre(1, 2, 3, 9));

  // A value that depends on the evaluation point has no place in a data line.
  const auto [x1, x2] = field("x+1");
  EXPECT_CONSOLE_EXIT(eval_inline_expression(line, x1, x2, result, 0), caret_report("Invalid expression", text, x1));
}

TEST_F(DataLines, BracketExpansion) {
  bracket_expansion_enabled = 1;
  define("x = 2.5");
  struct Case {
    const char* text;
    const char* expanded;
  };
  // Small whole results print as integers, others as 0.dddE+xx, which 123456789 also takes
  // although it is whole. Blanks around a bracket collapse to one. Inner brackets do not group, so
  // [2*[3+4]] is 2*3+4 = 10. An opening bracket without its partner becomes a blank and the text
  // after it stays.
  const Case cases[] = {
      {"a[1+1]b", "a 2 b"},
      {"Run   [3]   times", "Run 3 times"},
      {"[%x] m", "0.250E+01 m"},
      {"[2*[3+4]]", "10"},
      {"[-3]", "-3"},
      {"[0.5-1]", "-0.500E+00"},
      {"[1/3]", "0.333E+00"},
      {"[123456789]", "0.123E+09"},
      {"[0]", "0"},
      {"p[1] q [2] r", "p 1 q 2 r"},
      {"no brackets here", "no brackets here"},
      {"a [1+ b", "a  1+ b"},
  };
  for (const Case& c : cases) {
    InputLine text = make_input_line(c.text);
    expand_bracket_expressions(text);
    EXPECT_EQ(line_text(text), c.expanded) << c.text;
  }
  bracket_expansion_enabled = 0;
  InputLine text = make_input_line("a[1+1]b");
  expand_bracket_expressions(text);
  EXPECT_EQ(line_text(text), "a[1+1]b");
}

TEST_F(DataLines, SqueezeBlanks) {
  InputLine line = make_input_line("ab c d");
  // The second argument is a 1-based column, here that of the first blank. The 161 below lies past
  // the end of its text, which therefore stays as it is.
  squeeze_blanks(line, 3);
  EXPECT_EQ(line_text(line), "abcd");
  line = make_input_line("a b c");
  squeeze_blanks(line, 161);
  EXPECT_EQ(line_text(line), "a b c");
}

TEST_F(DataLines, ValueFieldsOfTheReport) {
  struct RealCase {
    double x;
    const char* field;
  };
  // The first column holds the sign, blank unless negative. 12345.678 keeps seven digits, while
  // 123456 switches to an exponent with four digits and rounds to 1.235E+05.
  const RealCase reals[] = {
      {0.5, " 0.5"},        {1.0, " 1.0"},          {0.0, " 0.0"},         {3.14, " 3.14"},
      {12345.678, " 12345.68"}, {2.5, " 2.5"},      {20000.0, " 20000.0"}, {1e-6, " 1.000E-06"},
      {-250000.0, "-2.500E+05"}, {123456.0, " 1.235E+05"}, {2e-6, " 2.000E-06"}, {-0.25, "-0.25"},
  };
  for (const RealCase& c : reals) {
    std::string expected = c.field;
    expected.resize(13, ' ');
    EXPECT_EQ(format_real_13(c.x), expected) << c.x;
  }
  EXPECT_EQ(format_int_13(42), " 42          ");
  EXPECT_EQ(format_int_13(-7), "-7           ");
}

// Report lines without their trailing blanks.
std::vector<std::string> report_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.emplace_back(trim_right(line));
  return lines;
}

// Builds an expected line: name in 29 columns, value in 13, then the description. It is trimmed
// because report_lines() trims what it reads.
std::string row(const std::string& name, const std::string& value, const std::string& description = "") {
  std::string line = name;
  line.resize(29, ' ');
  std::string field = value;
  field.resize(13, ' ');
  return std::string(trim_right(line + field + description));
}

class Report : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    ASSERT_TRUE(open_report_files(false));
  }
  // Closes the files first so that the report is complete on disk when it is read. attention()
  // closes nothing, so the tests call info() before it.
  std::vector<std::string> info() {
    close_all_units();
    return report_lines(expr_test::test_folder() / "quentar.info");
  }
  static std::vector<std::string> attention() { return report_lines(expr_test::test_folder() / "quentar.att"); }
};

TEST_F(Report, OnlyTheIntrinsicSeed) {
  echo_parameters();
  EXPECT_THAT(info(), ElementsAre("[ COMMAND FILE PARAMETERS ]", "", "  Intrinsic:",
                                  "  PARAMETER                   VALUE       DESCRIPTION",
                                  row("  seed", " 1", "seed to random number generator"), ""));
  EXPECT_THAT(attention(), ElementsAre("List of unreferenced command file parameters:", "   seed", ""));
  EXPECT_EQ(warning_flags[22], 1);
}

TEST_F(Report, ParametersGroupedByFileAndScope) {
  register_input_file("inc.k");
  // Two entries for each file: the number of the including file and the line of the include. The
  // zeros belong to file 1, which nothing includes, and the pair 1, 7 to file 2.
  const std::int32_t tree[4] = {0, 0, 1, 7};  // inc.k included from deck.k at line 7
  db_resize("ip_file_tree", 1, tree, 4, "i");
  keyword_store.scope_parent[2] = 1;

  define("x = 2.5");
  define("v = 1, 2, 3 \"vector v\"");
  define("m = 1, 2, 3; 4, 5, 6");
  define("g = 1", kParameterRuleGlobal);
  keyword_store.current_scope = 2;
  define("y = 20000");
  define("abcdefghijklmnopqrstuvwxyz1234 = 1.5");
  // Entry 1 is the seed, which is listed as intrinsic. x, v, m and g are entries 2 to 5 and go to
  // file 1, the two defined under scope 2 to file 2.
  for (std::int32_t k = 2; k <= parameter_count; ++k) parameter_file(k) = k <= 5 ? 1 : 2;
  replace_zero_seed();  // references the seed
  // x, defined before the scope changed, and the global g are both found from scope 2. Compiling
  // alone counts as a reference, so neither is in the unreferenced list.
  compile_text("%x+%g");

  echo_parameters();
  std::string description = "vector v";
  description.resize(80, ' ');
  // The description stands on the first value only. The 30-character name is cut to 27, which with
  // two leading blanks fills the 29 columns exactly.
  EXPECT_THAT(info(),
              ElementsAre("[ COMMAND FILE PARAMETERS ]", "", "  Intrinsic:",
                          "  PARAMETER                   VALUE       DESCRIPTION",
                          row("  seed", " 1", "seed to random number generator"), "", "  deck.k",
                          "  PARAMETER                   VALUE       DESCRIPTION", row("  x", " 2.5"),
                          row("  v(1)", " 1", description), row("  v(2)", " 2"), row("  v(3)", " 3"),
                          row("  m(1,1)", " 1"), row("  m(1,2)", " 2"), row("  m(1,3)", " 3"), row("  m(2,1)", " 4"),
                          row("  m(2,2)", " 5"), row("  m(2,3)", " 6"), row("  g", " 1"), "",
                          "  inc.k included from deck.k at line 7",
                          "  PARAMETER                   VALUE       DESCRIPTION", row("  y", " 20000.0"),
                          row("  abcdefghijklmnopqrstuvwxyz1", " 1.5"), ""));
  // A parameter is named once per value: three times for v, six times for the 2 by 3 matrix m.
  EXPECT_THAT(attention(), ElementsAre("List of unreferenced command file parameters:", "   v", "   v", "   v",
                                       "   m", "   m", "   m", "   m", "   m", "   m", "   y",
                                       "   abcdefghijklmnopqrstuvwxyz1", ""));
  EXPECT_EQ(warning_flags[22], 1);
}

TEST_F(Report, ElementDefinitionsMakeAVector) {
  define("x(3) = 1");
  parameter_file(parameter_count) = 1;
  // x and the seed, entry 1, are both marked used so that the unreferenced list stays empty and
  // the flag stays 0.
  parameter_used(parameter_count) = 1;
  parameter_used(1) = 1;
  echo_parameters();
  const std::vector<std::string> lines = info();
  // Eight lines precede the rows of x, which are therefore indices 8 to 10, and a blank line is
  // index 11. A shorter report has to stop here, before the slice runs past its end.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 8, lines.begin() + 11),
              ElementsAre(row("  x(1)", " 0"), row("  x(2)", " 0"), row("  x(3)", " 1")));
  EXPECT_TRUE(attention().empty());
  EXPECT_EQ(warning_flags[22], 0);
}

}  // namespace
