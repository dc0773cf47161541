// The reader's and the parser's expression calls reach the engine once it
// is installed.
#include "core/expressions/engine_install.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "core/input/expression_hooks.h"
#include "core/input/normalise.h"
#include "core/input/parser_hooks.h"
#include "expression_test_support.h"

namespace {

using expr_test::ExpressionTest;
using ::testing::ElementsAre;

class EngineInstall : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    install_expression_engine();
  }
  // The hooks outlive the fixture object, so they are emptied here; otherwise a later test would
  // still reach the engine through them.
  void TearDown() override {
    set_expression_hooks(ExpressionHooks{});
    reset_parser_hooks();
    set_bracket_expander(nullptr);
    ExpressionTest::TearDown();
  }
};

TEST_F(EngineInstall, ReaderCalls) {
  InputLine line = make_input_line("a = 2*3 \"six\"");
  // The definition goes in through the reader's call and is then looked up in the engine's own
  // table, which shows that the two are connected.
  read_parameter_definition(line, kParameterRuleScope);
  const std::int32_t a = parameter_named("a");
  ASSERT_NE(a, 0);
  EXPECT_EQ(parameter_value_slot(a, 1), 6.0);

  EXPECT_EQ(evaluate_condition_text("%a > 5"), 1);
  EXPECT_EQ(evaluate_condition_text("%a = 5"), 0);
  EXPECT_EQ(evaluate_count_text("%a/4"), 2);  // 1.5 rounds away from zero
  // The array starts uninitialised, so the 0.0 after the three values shows that the entry behind
  // them is cleared by the call.
  double row[kTableRowValues];
  EXPECT_EQ(evaluate_table_row("1, 2*%a, 3", row), 3);
  EXPECT_THAT(std::vector<double>(row, row + 4), ElementsAre(1.0, 12.0, 3.0, 0.0));

  double value = 0.0;
  EXPECT_TRUE(lookup_parameter("%a", value));
  EXPECT_EQ(value, 6.0);
  // An unknown name gives false instead of ending the run. Names are accepted with or without the
  // percent sign.
  EXPECT_FALSE(lookup_parameter("b", value));
  define_input_parameter("b", 4.0);
  EXPECT_TRUE(lookup_parameter("b", value));
  EXPECT_EQ(value, 4.0);
}

// Which values 1 to 10 of %a make each condition hold.
TEST_F(EngineInstall, ConditionsCompareJoinAndGroupAsWritten) {
  struct Case {
    const char* condition;
    std::vector<int> holds;
  };
  // Square brackets group like parentheses. Arithmetic comes before a comparison: in 2*%a - 1 >
  // max(%a, 7) the value 4 gives 7 > 7, which is false, and 5 gives 9 > 7. In the last case 5
  // gives -0.4, which rounds to 0, while 6 gives 0.6, which rounds to 1.
  const Case cases[] = {
      {"%a != 4", {1, 2, 3, 5, 6, 7, 8, 9, 10}},
      {"%a <> 4", {1, 2, 3, 5, 6, 7, 8, 9, 10}},
      {"%a >= 8", {8, 9, 10}},
      {"%a <= 2", {1, 2}},
      {"%a == 3", {3}},
      {"%a = 3", {3}},
      {"%a > 4 & %a < 7", {5, 6}},
      {"%a < 2 | %a > 9", {1, 10}},
      {"%a = 1 | %a > 3 & %a < 6", {1, 4, 5}},  // "&" binds tighter than "|"
      {"(%a = 1 | %a > 3) & %a < 6", {1, 4, 5}},
      {"[(%a < 3) | (%a > 8)] & %a != 10", {1, 2, 9}},
      {"2*%a - 1 > max(%a, 7)", {5, 6, 7, 8, 9, 10}},
      {"(%a-4)*(%a-9)", {1, 2, 3, 5, 6, 7, 8, 10}},  // a value: true when non-zero
      {"%a - 5.4", {1, 2, 3, 4, 6, 7, 8, 9, 10}},    // rounds to 0 at 5
  };
  for (const Case& c : cases) {
    std::vector<int> holds;
    for (int a = 1; a <= 10; ++a) {
      define("a = " + std::to_string(a));
      if (evaluate_condition_text(c.condition) != 0) holds.push_back(a);
    }
    EXPECT_EQ(holds, c.holds) << c.condition;
  }
}

// A comparison whose truth value arithmetic would combine, a chain of
// relations or a relation without both sides has no meaning to keep.
TEST_F(EngineInstall, ConditionsWithoutATruthValueAreInputErrors) {
  define("a = 3");
  // With a = 3 the chain 1 < %a < 5 would hold if read as mathematics; it still ends the run
  // rather than yielding a truth value.
  for (const char* condition : {"(%a != 4)*(%a != 9)", "1 + (%a > 2)", "1 < %a < 5", "%a > ", "& %a > 2", "%a >= 1 &"}) {
    EXPECT_CONSOLE_EXIT(evaluate_condition_text(condition), "Invalid condition: compare two values") << condition;
  }
}

TEST_F(EngineInstall, ParserCalls) {
  define("r = 3");
  // In 1-based inclusive columns the bracket takes 1 to 8 and, after two blanks, fcn(12) takes 11
  // to 17. The flag after the columns is false for a value and true for a function reference.
  const std::string text = "[2*%r+1]  fcn(12)";
  const InputLine line = make_input_line(text);
  InlineEvaluation real;
  eval_inline_expression(line, 1, 8, false, 0, real);
  EXPECT_EQ(real.value, 7.0);
  EXPECT_EQ(real.value_count, 1);
  EXPECT_EQ(real.value_terms, 1);
  InlineEvaluation reference;
  eval_inline_expression(line, 11, 17, true, 0, reference);
  EXPECT_EQ(reference.function_ref, 12);

  std::int32_t list[8];
  EXPECT_EQ(evaluate_list_expression("1..3, 7", 0, list, 8), 4);
  EXPECT_THAT(std::vector<std::int32_t>(list, list + 5), ElementsAre(1, 2, 3, 7, 0));

  double captured[kCapturedFunctionValues];
  // The current value of r, 3, is captured from the text and ends up at index 2.
  capture_function_parameters("t*%r", 0, captured);
  EXPECT_EQ(captured[0], 0.0);
  EXPECT_EQ(captured[2], 3.0);

  bracket_expansion_enabled = 1;
  EXPECT_EQ(expand_bracket_expressions("Run [%r] times"), "Run 3 times");
  EXPECT_EQ(parameter_value("seed"), 1.0);
  EXPECT_EQ(parameter_used(1), 1);
  set_parameter_count(1);
  EXPECT_GT(parameter_count, 1);  // the table keeps its entries
}

}  // namespace
