// The evaluator: arithmetic, elementary, list, vector and matrix operations,
// selection mode, the value cache, integration over time and concurrent
// evaluation on several threads.
#include "core/expressions/evaluator.h"

#include <gmock/gmock.h>

#include <thread>

#include "core/database/named_arrays.h"
#include "expression_test_support.h"

namespace {

using expr_test::ExpressionTest;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

using Evaluator = ExpressionTest;

// The expected values are listed row by row, and a plain list counts as one row. The elementary
// function test compares the values only, not the rows.
struct ValueCase {
  const char* text;
  std::vector<double> values;
  std::int32_t rows;
};

TEST_F(Evaluator, ArithmeticAndPrecedence) {
  expression_variables[152] = 3.0;  // x
  expression_variables[153] = 2.0;  // y
  // Powers group from the left, (2^3)^2 = 64, and bind tighter than a leading minus, also after a
  // comma. A single value spreads over a list, and division by zero gives 0 for each element.
  // Outside selection mode a comparison is not decided: x > -1 leaves both sides, 3 and -1, as two
  // values.
  const ValueCase cases[] = {
      {"2+3*4", {14}, 1},
      {"(2+3)*4", {20}, 1},
      {"2*3+4", {10}, 1},
      {"1-2+3", {2}, 1},
      {"10-4-3", {3}, 1},
      {"12/4/3", {1}, 1},
      {"2^3^2", {64}, 1},
      {"2^-1", {0.5}, 1},
      {"-2^2", {-4}, 1},
      {"1,-2^2", {1, -4}, 1},
      {"-x^2", {-9}, 1},
      {"1,-x^2", {1, -9}, 1},
      {"x+-y", {1}, 1},
      {"x--y", {5}, 1},
      {"2*-3", {-6}, 1},
      {"6/-3", {-2}, 1},
      {"1/0", {0}, 1},
      {"(1,2,3)/0", {0, 0, 0}, 1},
      {"(1,2,3)*2", {2, 4, 6}, 1},
      {"2*(1,2,3)", {2, 4, 6}, 1},
      {"1+[1,2]", {2, 3}, 1},
      {"[1,2]-1", {0, 1}, 1},
      {"[1,2,3]+[4,5,6]", {5, 7, 9}, 1},
      {"[4,5,6]-[1,2,3]", {3, 3, 3}, 1},
      {"-[1,2]", {-1, 2}, 1},
      {"1,-2", {1, -2}, 1},
      {"(1,2,3)", {1, 2, 3}, 1},
      {"1,2;3,4", {1, 2, 3, 4}, 2},
      {"[1 2;3 4]", {1, 2, 3, 4}, 2},
      {"x > -1", {3, -1}, 1},
      {"2*(x+y)^2", {50}, 1},
      {"sin(x)^2+cos(x)^2", {1}, 1},
  };
  for (const ValueCase& c : cases) {
    // Pointwise also fails when the number of values differs. result_rows() describes the latest
    // evaluation, so it is read after values_of().
    EXPECT_THAT(values_of(c.text), Pointwise(DoubleNear(1e-12), c.values)) << c.text;
    EXPECT_EQ(result_rows(), c.rows) << c.text;
  }
}

TEST_F(Evaluator, ElementaryAndListFunctions) {
  // sin, cos and asin work in degrees, sinr and atanr in radians. Logarithms of zero or less give
  // 0. Halves round away from zero, and 16777217 becomes 16777216 because single precision cannot
  // hold it. max and min start from -1e20 and 1e20, so values beyond those limits give the limit.
  // sin uses its first argument and passes the second on.
  const ValueCase cases[] = {
      {"sin(90)", {1}, 1},
      {"cos(180)", {-1}, 1},
      {"sinr(pi)", {0}, 1},
      {"asin(1)", {90}, 1},
      {"atanr(1)*4", {3.141592653589793}, 1},
      {"log(0)", {0}, 1},
      {"ln(exp(2))", {2}, 1},
      {"log10(-5)", {0}, 1},
      {"log10(1000)", {3}, 1},
      {"sign(0)", {1}, 1},
      {"sign(-2)", {-1}, 1},
      {"H(0)", {0}, 1},
      {"H(0.1)", {1}, 1},
      {"abs(-2.5)", {2.5}, 1},
      {"sqrt(16)", {4}, 1},
      {"round(2.5)", {3}, 1},
      {"round(-2.5)", {-3}, 1},
      {"floor(-0.5)", {-1}, 1},
      {"round(16777217)", {16777216}, 1},
      {"max(-2e20, -3e20)", {-1e20}, 1},
      {"min(5e20)", {1e20}, 1},
      {"min(3,1,2)+max(3,1,2)", {4}, 1},
      {"-max(2,3)", {-3}, 1},
      {"1,-max(2,3)", {1, -3}, 1},
      {"d(1, 1.2, 0.8)", {1}, 1},
      {"d(1, 2)", {0}, 1},
      {"d(5)", {1}, 1},
      {"mod(-7, 3)", {-1}, 1},
      {"sin(90, 2)", {1, 2}, 1},
      {"tanh(0)", {0}, 1},
      {"erf(0)", {0}, 1},
  };
  // Degrees convert with the single-precision value of 57.29578, so results
  // such as asin(1) = 90 hold to about 1e-6.
  for (const ValueCase& c : cases) {
    EXPECT_THAT(values_of(c.text), Pointwise(DoubleNear(2e-6), c.values)) << c.text;
  }
}

TEST_F(Evaluator, VectorAndMatrixOperations) {
  define("N9 = 1 2 3 4 5 6 7 8 9");
  define("A = 1, 2; 3, 4");
  define("u = 1, 2, 3");
  define("w = 4, 5, 6");
  // dot splits its values into halves: 1*4 + 2*5 + 3*6 = 32, while three values leave only 1*2.
  // Two vectors in matmul give their outer product, a matrix and a vector give a vector: 1*5 + 2*6
  // = 17, 3*5 + 4*6 = 39. transp reads nine plain values as 3 by 3 but still returns one row.
  const ValueCase cases[] = {
      {"dot(1,2,3,4,5,6)", {32}, 1},
      {"dot(1,2,3)", {2}, 1},
      {"-dot([1,2,3],[4,5,6])", {-32}, 1},
      {"dot(%u,%w)", {32}, 1},
      {"cross(1,0,0,0,1,0)", {0, 0, 1}, 1},
      {"cross(%u,%w)", {-3, 6, -3}, 1},
      {"normalize(3,4)", {0.6, 0.8}, 1},
      {"normalize(0,0,0)", {0, 0, 0}, 1},
      {"rotmat(0,0,1,90)", {0, -1, 0, 1, 0, 0, 0, 0, 1}, 3},
      {"matmul([1,2;3,4],[5,6])", {17, 39}, 1},
      {"matmul([1,2;3,4],[5,6;7,8])", {19, 22, 43, 50}, 2},
      {"matmul([1,2,3],[4,5,6])", {4, 5, 6, 8, 10, 12, 12, 15, 18}, 3},
      {"matmul(%A,%A)", {7, 10, 15, 22}, 2},
      {"matmul(%u,%w)", {4, 5, 6, 8, 10, 12, 12, 15, 18}, 3},
      {"matmul([5,6],[1,2;3,4])", {23, 34}, 1},
      {"matmul([1,0,0;0,2,0;0,0,3],[1,1,1])", {1, 2, 3}, 1},
      {"transp(%N9)", {1, 4, 7, 2, 5, 8, 3, 6, 9}, 1},
      {"transp(1 2 3 4)", {1, 3, 2, 4}, 1},
      {"transp([1,2;3,4])", {1, 3, 2, 4}, 2},
      {"inv([4,7;2,6])", {0.6, -0.7, -0.2, 0.4}, 2},
      {"2*inv([4,7;2,6])", {1.2, -1.4, -0.4, 0.8}, 2},
      {"matmul(inv([4,7;2,6]),[4,2])", {1, 0}, 1},
      {"inv([2,0,0;0,4,0;0,0,8])", {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}, 3},
  };
  for (const ValueCase& c : cases) {
    EXPECT_THAT(values_of(c.text), Pointwise(DoubleNear(1e-7), c.values)) << c.text;
    EXPECT_EQ(result_rows(), c.rows) << c.text;
  }
}

TEST_F(Evaluator, ParametersAreReadWhenEvaluatedAndMarkedUsed) {
  define("k = 2");
  const std::int32_t k = parameter_named("k");
  compile_text("%k*10");
  // The flag is cleared and the value changed after compiling, so the 30 and the flag of 1 can
  // only come from the evaluation.
  parameter_used(k) = 0;
  parameter_value_slot(k, 1) = 3.0;
  double result[kSlotPositions];
  evaluate_function(2, result);
  EXPECT_EQ(result[0], 30.0);
  EXPECT_EQ(parameter_used(k), 1);
}

TEST_F(Evaluator, SelectionMode) {
  // Halves round away from zero, a range that runs downwards gives only its start, and a
  // comparison gives 1 or 0 in place of its two sides: 2*3 < 5 compares 6 with 5 and yields 0.
  EXPECT_THAT(selection_of("1..4,7"), ElementsAre(1, 2, 3, 4, 7));
  EXPECT_THAT(selection_of("5..3"), ElementsAre(5));
  EXPECT_THAT(selection_of("2.5, -2.5"), ElementsAre(3, -3));
  EXPECT_THAT(selection_of("2 > 1"), ElementsAre(1));
  EXPECT_THAT(selection_of("1 = 2"), ElementsAre(0));
  EXPECT_THAT(selection_of("1 = 2, 3 = 3"), ElementsAre(1));
  EXPECT_THAT(selection_of("1 != 2"), ElementsAre(1));
  EXPECT_THAT(selection_of("2*3 < 5"), ElementsAre(0));
  std::int32_t small[4];
  compile_text("1..10");
  // Ten values for a list of four end the run instead of being cut off, and the message names the
  // capacity.
  EXPECT_CONSOLE_EXIT(select_function(2, small, 4), " Not enough memory allocated \\(4\\)");
}

// A function record of the curve store with its value cache.
class FunctionCache : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    db_extend("ip_lc_idat", 1, 10 * 3, "i");
    db_extend("ip_lc_rdat", 1, 10 * 3, "r");
    function_cache_records = 3;
    kind(3) = 2;
  }
  // Records count from 1 and their entries from 0, so kind(3) lies at offset 10 * 2 + 3 = 23. The
  // accessors return references so that tests can set entries directly.
  static std::int32_t& kind(std::int32_t k) { return pool_i[ip_lc_idat + 10 * (k - 1) + 3]; }
  static std::int32_t& order(std::int32_t k) { return pool_i[ip_lc_idat + 10 * (k - 1) + 6]; }
  static double& cached(std::int32_t k) { return pool_r[ip_lc_rdat + 10 * (k - 1) + 1]; }

  // The time set here decides whether a stored value is reused. The variable t of an expression is
  // separate, and a test that uses it sets it itself.
  static double at(double time, double time_step = 0.1, std::int32_t fresh = 0) {
    expression_run_state.time = time;
    expression_run_state.time_step = time_step;
    double result[kSlotPositions];
    evaluate_function(3, result, 0, fresh);
    return result[0];
  }
};

TEST_F(FunctionCache, IntegrationOverTimeAdvancesOncePerTime) {
  compile_text("1", 0, 3);
  order(3) = 1;
  EXPECT_NEAR(at(0.1), 0.1, 1e-15);
  EXPECT_NEAR(at(0.2), 0.2, 1e-15);
  EXPECT_NEAR(at(0.2), 0.2, 1e-15);  // same time: the stored value
  EXPECT_NEAR(at(0.3), 0.3, 1e-15);
  EXPECT_NEAR(at(0.3, 0.1, 1), 0.4, 1e-15);  // fresh integrates again

  // Twice integrated: a constant acceleration of 2.
  compile_text("2", 0, 3);
  order(3) = 2;
  // The running total and the first integral are cleared, or the second integration would carry on
  // from the earlier one.
  cached(3) = 0.0;
  pool_r[ip_lc_rdat + 20 + 3] = 0.0;
  // Each step advances v first and then F with the new v: v = 0 + 2*0.5 = 1 and F = 0 + 1*0.5 =
  // 0.5, then v = 2 and F = 0.5 + 2*0.5 = 1.5.
  EXPECT_NEAR(at(0.5, 0.5), 0.5, 1e-15);  // v = 1, F = 0.5
  EXPECT_NEAR(at(1.0, 0.5), 1.5, 1e-15);  // v = 2, F = 1.5
}

TEST_F(FunctionCache, ValuesAreCachedPerTimeAfterTimeZero) {
  compile_text("t+x", 0, 3);
  expression_variables[165] = 0.0;
  expression_variables[152] = 1.0;
  EXPECT_EQ(at(0.0), 1.0);
  expression_variables[152] = 2.0;
  EXPECT_EQ(at(0.0), 2.0);  // at time 0 the cache is not used
  expression_variables[165] = 1.0;
  EXPECT_EQ(at(1.0), 3.0);
  expression_variables[152] = 5.0;
  EXPECT_EQ(at(1.0), 3.0);  // cached at time 1
  // The fresh evaluation gives 1 + 5 = 6 but leaves the stored rate alone, which is still 10 from
  // the first evaluation at time 1. That rate uses the 2.0 of time 0, so the value there is stored
  // even though it is not reused, and it divides by the time step, not by the distance of 1
  // between the times.
  EXPECT_EQ(at(1.0, 0.1, 1), 6.0);
  // The rate of change between the two cached times.
  EXPECT_NEAR(pool_r[ip_lc_rdat + 20 + 3], (3.0 - 2.0) / 0.1, 1e-12);

  // A field function (kind 3) depends on the point: never cached.
  kind(3) = 3;
  expression_variables[152] = 7.0;
  EXPECT_EQ(at(1.0), 8.0);
}

TEST_F(FunctionCache, ScratchEvaluationsLeaveCurveRecordsAlone) {
  kind(1) = 1;  // record 1 is a tabulated curve; slot 1 is the scratch slot
  cached(1) = 42.0;
  // The time is past 0, where stored values are reused, so the 7 shows that the 42 of record 1 was
  // not taken.
  expression_run_state.time = 1.0;
  compile_text("7", 0, 1);
  double result[kSlotPositions];
  evaluate_function(1, result);
  EXPECT_EQ(result[0], 7.0);
  EXPECT_EQ(cached(1), 42.0);
}

TEST_F(FunctionCache, ThreadsEvaluateConcurrentlyWithTheirOwnVariables) {
  compile_text("x*x+1", 0, 2);
  compile_text("1", 0, 3);
  order(3) = 1;
  expression_run_state.time = 0.5;
  expression_run_state.time_step = 0.5;

  constexpr int kThreads = 8;
  std::vector<int> wrong(kThreads, 0);
  std::vector<double> integrals(kThreads, 0.0);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([t, &wrong, &integrals] {
      double variables[kExpressionVariableCount] = {};
      // Binding gives each thread its own variables. The array lives on the thread's stack, so the
      // evaluations that use it stay inside this function.
      bind_expression_variables(variables);
      double result[kSlotPositions];
      for (int i = 0; i < 2000; ++i) {
        variables[152] = t * 1000 + i;
        evaluate_function(2, result);
        const double x = variables[152];
        // The largest x is 7*1000 + 1999 = 8999, so x*x + 1 is exact in double and can be compared
        // directly. Each thread writes only its own element, so no lock is needed.
        if (result[0] != x * x + 1 || result_count() != 1) ++wrong[t];
      }
      // The threads all ask for the same time; a second advance would give 1.0 instead of 0.5 * 1
      // = 0.5.
      evaluate_function(3, result);
      integrals[t] = result[0];
    });
  }
  // The counts and integrals may be read only after the threads have ended, and a thread that is
  // still joinable when destroyed would terminate the program.
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << t;
    // The integrated function advanced once for the time, whoever came first.
    EXPECT_DOUBLE_EQ(integrals[t], 0.5) << t;
  }
}

TEST_F(Evaluator, ModelLookupsNeedTheModel) {
  // In phase -1 crv yields its negated number without a lookup, and the reference is positive for
  // crv and negative for fld. vxp ends the run even then, and in phase 0 crv(4) does so too.
  expression_run_state.model_phase = -1;
  EXPECT_THAT(values_of("crv(4)"), ElementsAre(-4.0));
  EXPECT_EQ(expression_reference(), 4);
  values_of("fld(6)");
  EXPECT_EQ(expression_reference(), -6);
  EXPECT_CONSOLE_EXIT(values_of("vxp(3)"), "Error: Model quantities are not available to this expression");
  expression_run_state.model_phase = 0;
  EXPECT_CONSOLE_EXIT(values_of("crv(4)"), "Function crv");
}

}  // namespace
