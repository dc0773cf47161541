// The reader's and the parser's expression calls reach the engine once it
// is installed.
#include "core/expressions/engine_install.h"

#include <gmock/gmock.h>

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
  void TearDown() override {
    set_expression_hooks(ExpressionHooks{});
    reset_parser_hooks();
    set_bracket_expander(nullptr);
    ExpressionTest::TearDown();
  }
};

TEST_F(EngineInstall, ReaderCalls) {
  InputLine line = make_input_line("a = 2*3 \"six\"");
  read_parameter_definition(line, kParameterRuleScope);
  const std::int32_t a = parameter_named("a");
  ASSERT_NE(a, 0);
  EXPECT_EQ(parameter_value_slot(a, 1), 6.0);

  EXPECT_EQ(evaluate_condition_text("%a > 5"), 1);
  EXPECT_EQ(evaluate_condition_text("%a = 5"), 0);
  EXPECT_EQ(evaluate_count_text("%a/4"), 2);  // 1.5 rounds away from zero
  double row[kTableRowValues];
  EXPECT_EQ(evaluate_table_row("1, 2*%a, 3", row), 3);
  EXPECT_THAT(std::vector<double>(row, row + 4), ElementsAre(1.0, 12.0, 3.0, 0.0));

  double value = 0.0;
  EXPECT_TRUE(lookup_parameter("%a", value));
  EXPECT_EQ(value, 6.0);
  EXPECT_FALSE(lookup_parameter("b", value));
  define_input_parameter("b", 4.0);
  EXPECT_TRUE(lookup_parameter("b", value));
  EXPECT_EQ(value, 4.0);
}

TEST_F(EngineInstall, ParserCalls) {
  define("r = 3");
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
