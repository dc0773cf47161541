// The parameter table and the parameter commands: definitions, scopes,
// element definitions, units, the intrinsic seed and the errors of
// definition lines.
#include <gmock/gmock.h>

#include "expression_test_support.h"

namespace {

using expr_test::caret_report;
using expr_test::ExpressionTest;
using expr_test::literal;
using ::testing::ElementsAre;

using Parameters = ExpressionTest;

// Feeds definitions to the parameter table, as single lines through define, by name through
// define_parameter or as a stored block through read_parameter_line, and then reads the entries
// back. A fresh table already holds seed in entry 1, so the first parameter a test adds becomes
// entry 2. The current scope and the parent links between scopes decide which entry a definition
// changes or copies. Lines that cannot be read must end the run with a message, which is compared
// with the console output.
TEST_F(Parameters, AFreshTableHoldsOnlyTheSeed) {
  EXPECT_EQ(parameter_count, 1);
  EXPECT_EQ(parameter_name_text(1), "seed");
  EXPECT_EQ(parameter_value_slot(1, 1), 1.0);
  EXPECT_EQ(parameter_size(1), 1);
  EXPECT_EQ(parameter_rows(1), 1);
  EXPECT_EQ(parameter_scope(1), 0);
  EXPECT_EQ(parameter_file(1), 0);
  EXPECT_EQ(parameter_used(1), 0);
}

TEST_F(Parameters, DefineParameterOverwritesTheFirstOfTheNameInAnyScope) {
  // Leading percent signs and blanks are not part of the name, so this finds the existing seed and
  // adds no entry.
  define_parameter("%%  seed", 4.0);
  EXPECT_EQ(parameter_count, 1);
  EXPECT_EQ(parameter_value_slot(1, 1), 4.0);

  // The entry lies in scope 3, yet the call below changes it and the count stays at 2:
  // define_parameter matches by name and ignores the scope.
  const std::int32_t scoped = create_parameter(make_parameter_name("w"), 3);
  define_parameter("w", 9.0);
  EXPECT_EQ(parameter_count, 2);
  EXPECT_EQ(parameter_value_slot(scoped, 1), 9.0);

  // Blanks on both sides are dropped. No entry has this name, so a third one is made, and it is
  // global.
  define_parameter("  new   ", 2.0);
  const std::int32_t k = parameter_named("new");
  EXPECT_EQ(k, 3);
  EXPECT_EQ(parameter_scope(k), 0);
  EXPECT_EQ(parameter_value_slot(k, 1), 2.0);
}

TEST_F(Parameters, ParameterValueSeesGlobalParametersOnly) {
  // A second seed in scope 1 (the reader never makes one).
  const std::int32_t scoped = create_parameter(make_parameter_name("seed"), 1);
  parameter_value_slot(scoped, 1) = 7.0;
  parameter_size(scoped) = 1;
  const std::string text = "%seed               ";
  std::int32_t pos = 1;
  double value = 0.0;
  // The answer is the 1.0 of the global entry, not the 7.0 of scope 1. The position starts on the
  // percent sign and is left on the last character of the name, column 5, not behind it.
  EXPECT_EQ(parameter_value(text, pos, 1, 20, value, 2), 1.0);
  EXPECT_EQ(pos, 5);
  // Only the entry that was read is marked as used.
  EXPECT_EQ(parameter_used(1), 1);
  EXPECT_EQ(parameter_used(parameter_count), 0);

  // 40 characters is the longest name allowed; with the percent sign it ends in column 41.
  const std::string forty = "%" + std::string(40, 'n');
  create_parameter(make_parameter_name(std::string(40, 'n')), 0);
  pos = 1;
  parameter_value(forty, pos, 1, 41, value, 1);
  EXPECT_EQ(pos, 41);

  pos = 1;
  // The last argument chooses what an unknown name does: 0 returns 0.0 quietly, 1 ends the run and
  // shows the expression and the name, 2 ends it with the name alone.
  EXPECT_EQ(parameter_value("%nothing", pos, 1, 8, value, 0), 0.0);
}

TEST_F(Parameters, ParameterValueErrors) {
  std::int32_t pos = 1;
  double value = 0.0;
  // The name stops at the operator, so the report gives %none although the expression is %none*2.
  EXPECT_CONSOLE_EXIT(parameter_value("%none*2", pos, 1, 7, value, 1),
                      literal("\n\n Error: Undefined parameter in expression\n        Expression %none*2\n"
                              "        Parameter  %none\n"));
  EXPECT_CONSOLE_EXIT(parameter_value("%none", pos, 1, 5, value, 2),
                      literal("\n\n Error: Undefined parameter\n        Parameter  %none\n"));
  // One character over the limit is reported as an invalid parameter, before the question of
  // whether it is defined.
  const std::string long_name = "%" + std::string(41, 'n');
  EXPECT_CONSOLE_EXIT(parameter_value(long_name, pos, 1, 42, value, 1),
                      literal("\n\n Error: Invalid parameter in expression\n        Expression " + long_name + "\n"));
}

TEST_F(Parameters, ZeroSeedBecomesTheClock) {
  define("seed = 0", kParameterRuleGlobal);
  EXPECT_EQ(parameter_count, 1);
  replace_zero_seed();
  // The clock value lies within the seconds of one day. 0 itself is allowed here because a run at
  // the very start of the day may draw it.
  EXPECT_GE(parameter_value_slot(1, 1), 0.0);
  EXPECT_LT(parameter_value_slot(1, 1), 86400.0);
  EXPECT_EQ(parameter_used(1), 1);

  define("seed = 5", kParameterRuleGlobal);
  // A seed that is not 0 is left as it was given.
  replace_zero_seed();
  EXPECT_EQ(parameter_value_slot(1, 1), 5.0);
}

TEST_F(Parameters, DefinitionLines) {
  define("a = 3 \"first\"");
  // A second definition in the same scope replaces the value in place. Since it brings no
  // description, the first one stays.
  define("a = 5");
  const std::int32_t a = parameter_named("a");
  EXPECT_EQ(parameter_count, 2);
  EXPECT_THAT(parameter_values(a), ElementsAre(5.0));
  EXPECT_EQ(get_parameter_description(a).substr(0, 6), "first ");
  EXPECT_EQ(parameter_scope(a), 1);
  EXPECT_EQ(parameter_file(a), -1);

  // Defining element 2 first creates the elements before it as 0. Later element definitions change
  // their own element or lengthen the array, as x(12) does, and leave the others alone.
  define("x(2) = 7");
  const std::int32_t x = parameter_named("x");
  EXPECT_THAT(parameter_values(x), ElementsAre(0.0, 7.0));
  define("x(1) = 1");
  EXPECT_THAT(parameter_values(x), ElementsAre(1.0, 7.0));
  define("x(12) = 1");
  EXPECT_EQ(parameter_size(x), 12);

  // Commas separate values and a semicolon starts a new row. The values are stored row after row
  // in one list, so the row count is needed to recover the 2 by 3 shape.
  define("m = 1, 2, 3; 4, 5, 6");
  const std::int32_t m = parameter_named("m");
  EXPECT_THAT(parameter_values(m), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(parameter_rows(m), 2);

  // Blanks, the percent sign and the bracket before the name are skipped and the comment is cut
  // off. The value is 2 * 5, from the second definition of a.
  define("  %[b = 2*%a # a comment");
  EXPECT_THAT(parameter_values(parameter_named("b")), ElementsAre(10.0));
  // Empty parentheses are no element index; they stay part of the name.
  define("e() = 1");
  EXPECT_NE(parameter_named("e()"), 0);

  // Comments and block ends do nothing in the reading pass.
  const std::int32_t count = parameter_count;
  for (const char* line : {"# c = 1", "$ c = 1", "*NODE", "~include", ""}) define(line);
  EXPECT_EQ(parameter_count, count);
}

TEST_F(Parameters, GlobalAndDefaultRules) {
  // A global definition of seed changes the intrinsic seed, and so does a
  // plain one (in any scope): the random draws read only that one.
  define("seed = 3", kParameterRuleGlobal);
  EXPECT_EQ(parameter_count, 1);
  EXPECT_EQ(parameter_value_slot(1, 1), 3.0);
  // Kept so that the scope can be put back after the definition from scope 3.
  const std::int32_t outer = keyword_store.current_scope;
  keyword_store.current_scope = 3;
  define("seed = 4");
  EXPECT_EQ(parameter_count, 1);
  EXPECT_EQ(parameter_value_slot(1, 1), 4.0);
  keyword_store.current_scope = outer;

  // A default in scope 2 yields to the definition of its parent scope 1.
  keyword_store.scope_parent[2] = 1;
  define("d = 1, 2");
  keyword_store.current_scope = 2;
  // The 99 is never taken: a new entry is made in scope 2, but it copies the values 1 and 2 of d
  // in the parent scope.
  define("d = 99", kParameterRuleDefault);
  const std::int32_t inner = parameter_count;
  EXPECT_EQ(parameter_scope(inner), 2);
  EXPECT_THAT(parameter_values(inner), ElementsAre(1.0, 2.0));
  // Without one it is evaluated like a plain definition.
  define("f = 4", kParameterRuleDefault);
  EXPECT_THAT(parameter_values(parameter_count), ElementsAre(4.0));
  EXPECT_EQ(parameter_scope(parameter_count), 2);
}

TEST_F(Parameters, BlockModeReadsStoredLinesWithUnits) {
  const char* lines[] = {
      "a = 1",
      "# comment",
      "$ comment",
      "b = %a+1 \"length, of it\" , LENGTH",
      "c = 2.5 # , velocity",
      "x = 2.5",
      "*NODE",
  };
  std::int32_t n = 10;
  // The seven lines are stored under the numbers 11 to 17, in the order in which the reader will
  // fetch them.
  for (const char* text : lines) store_input_line(make_input_line(text), 1, ++n, 0, 0);
  InputLine buffer = make_input_line("*PARAMETER");
  read_parameter_line(buffer, 1, 0, 2, kParameterRuleScope);
  // The reader stops at the line that starts the next command and leaves it in the buffer, so the
  // caller can go on from there.
  EXPECT_EQ(line_text(buffer), "*NODE");

  const std::int32_t b = parameter_named("b");
  EXPECT_THAT(parameter_values(b), ElementsAre(2.0));
  // The comma inside the quotes does not start the unit; the one after the description does.
  EXPECT_EQ(parameter_unit_kind_of(b), 2);
  EXPECT_EQ(parameter_unit_system_of(b), 2);
  EXPECT_EQ(parameter_file(b), 1);
  EXPECT_EQ(get_parameter_description(b).substr(0, 15), "length, of it  ");
  // The unit is found even behind the comment sign and in lower case, while the value is still the
  // 2.5 before it.
  EXPECT_EQ(parameter_unit_kind_of(parameter_named("c")), 7);
  EXPECT_EQ(parameter_unit_kind_of(parameter_named("x")), 0);

  // Unit words and their codes.
  struct Case {
    const char* word;
    std::int32_t code;
  };
  const Case words[] = {{"MASS", 1},     {"DISP", 2},      {"TIME", 3},     {"DENSITY", 4}, {"pressure", 5},
                        {"MOMENT", 6},   {"VELOCITY", 7},  {"TEMPERATURE", 8}, {"ACC", 9},  {"FORCE", 10},
                        {"VISCOSITY", 11}, {"SPIN", 12},   {"ROTATION", 13}, {"STRAIN", 28}, {"WIDTH", 0}};
  for (const Case& w : words) {
    // The search starts in column 4, the first letter after "x, ". A word that is not known, such
    // as WIDTH, gives 0, the same as no unit.
    EXPECT_EQ(parameter_unit_kind(make_input_line(std::string("x, ") + w.word), 4), w.code) << w.word;
  }
}

TEST_F(Parameters, UnreadableDefinitionLines) {
  struct Case {
    const char* line;
    const char* reason;
  };
  // The cases sit just outside the limits: index 0 and 21 for the range 1 to 20, a name over 40
  // characters and a list of 21 values.
  const Case cases[] = {
      {"%%%", "No parameter name"},
      {"= 5", "No parameter name"},
      {"abc", "No \"=\" after the parameter name"},
      {"x(21) = 1", "The element index must be a number from 1 to 20"},
      {"x(123) = 1", "The element index must be a number from 1 to 20"},
      {"x(0) = 1", "The element index must be a number from 1 to 20"},
      {"x(a) = 1", "The element index must be a number from 1 to 20"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa = 1", "The name is longer than 40 characters"},
      {"v = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21", "A parameter holds at most 20 values"},
  };
  for (const Case& c : cases) {
    // The report repeats the line as it was written, followed by the reason.
    EXPECT_CONSOLE_EXIT(define(c.line), literal("\n\n Error in command *PARAMETER near line 3 in file deck.k\n " +
                                                std::string(c.line) + "\n " + c.reason + "\n"))
        << c.line;
  }
  // A unit word inside the expression is a fault of the expression.
  EXPECT_CONSOLE_EXIT(define("x = 2.5, LENGTH"), caret_report("Invalid expression", "x = 2.5, LENGTH", 10));
}

TEST_F(Parameters, TheTableIsNeverWrittenPastItsCapacity) {
  // Setting the count alone makes the table look full without filling it. Both ways of adding an
  // entry must then stop before they write.
  parameter_count = kMaxParameters;
  EXPECT_CONSOLE_EXIT(define("extra = 1"),
                      literal(" Error: Too many command file parameters (at most 100000) near line 3 in file deck.k\n"));
  EXPECT_CONSOLE_EXIT(define_parameter("other", 1.0), "Too many command file parameters");
}

TEST_F(Parameters, DescriptionsGrowTheirArrayAndAreCutTo80Characters) {
  const std::int32_t k = 2000;  // beyond the room registered for descriptions
  // Entry 2000 has to count as existing, so the count is raised by hand.
  parameter_count = k;
  const std::string line = "\"" + std::string(100, 'd') + "\"";
  // Columns 1 to 102 cover the 100 letters and both quotes; the quotes are not stored.
  store_parameter_description(k, line, 1, 102);
  EXPECT_EQ(get_parameter_description(k), std::string(80, 'd'));
  // The neighbour never got a description and must read as 80 blanks, so the added room has to be
  // blanked when the array grows.
  EXPECT_EQ(get_parameter_description(k - 1), std::string(80, ' '));
}

}  // namespace
