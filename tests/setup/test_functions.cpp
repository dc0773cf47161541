// Analytically defined functions: classification, tabulation with its point
// counts, propagation of kinds, field functions at integration points, the
// report, the function files and load_function_.
#include <gmock/gmock.h>

#include <cmath>

#include "core/expressions/functions.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/setup/expression_stores.h"
#include "tests/expressions/curve_test_support.h"

namespace {

using curve_test::DeckTest;
using ::testing::ElementsAre;

// Tests fill this by position, so the field order matters: {3, "sinr(600*t)", 0, 3} sets order 0
// and abscissa 3. A new field belongs at the end, or the short initialisers shift their meaning.
struct FunctionInput {
  std::int32_t id;
  std::string expression;
  // A non-zero order keeps a function analytic even where it is sampled, as with "2*epsp" in
  // KindsAndTabulation.
  int order = 0;
  // The value 3 declares time as the abscissa; with 0, an expression in t is not tabulated.
  int abscissa = 0;
  int ordinate = 0;
  int unit_system = 0;
  bool field = false;
  std::string title = "";
};

// Builds one command: keyword, quoted title if there is one, number line, expression. {3,
// "sinr(600*t)", 0, 3} becomes "*FUNCTION", "3, 0, 0, 0, 3, 0, 0" and "sinr(600*t)". The text ends
// with a newline, so decks can be joined by plain concatenation.
std::string function_deck(const FunctionInput& f) {
  std::string deck = f.field ? "*FUNCTION_STATIC\n" : "*FUNCTION\n";
  if (!f.title.empty()) deck += "\"" + f.title + "\"\n";
  deck += std::to_string(f.id) + ", " + std::to_string(f.order) + ", 0, 0, " + std::to_string(f.abscissa) + ", " +
          std::to_string(f.ordinate) + ", " + std::to_string(f.unit_system) + "\n";
  return deck + f.expression + "\n";
}

// Both point indices are inclusive, hence the + 1: points 5 to 6 are two pairs. A count of 0 needs
// last_point to be one below first_point, which the tests expect of functions without samples.
std::int32_t pair_count(std::int32_t k) {
  return curve_record(k)[curve_int::last_point] - curve_record(k)[curve_int::first_point] + 1;
}

class Functions : public DeckTest {
 protected:
  // The termination time has to be stored before the curves are set up, because it is the upper
  // end of the range for functions tabulated over time. The default of 0 suits decks without such
  // a function; with one, set-up stops with "Invalid curve interval".
  static void set_up(std::string_view deck, double termination_time = 0.0) {
    parse_deck(deck);
    curve_store.termination_time = termination_time;
    build_field_function_list();
    setup_curves_and_functions();
  }
  // Translates the ID written in the deck into the record number that curve_kind, curve_record and
  // load_curve take. The two differ as soon as IDs are not 1, 2, 3 in deck order.
  static std::int32_t record_of(std::int32_t id) { return curve_u2i(id, 0); }
};

// ------------------------------------------------------------ classification

TEST_F(Functions, KindsAndTabulation) {
  struct Case {
    FunctionInput input;
    std::int32_t kind;
    std::int32_t free_variable;
    // Bounds rather than exact counts, since the number of pairs left depends on the thinning.
    // Where both are equal the count is fixed: 2 for a line or a constant, 0 for a function that
    // is not sampled.
    std::int32_t min_pairs, max_pairs;  // pairs kept after thinning
  };
  // The third column is the free variable found in the expression: 1 plastic strain, 2 strain
  // rate, 3 temperature, 0 none of these. Time counts as 0, so functions 3 and 4 differ only in
  // their declared abscissa.
  const std::vector<Case> cases = {
      {{1, "100+50*epsp"}, kCurveTabulated, 1, 2, 2},           // a straight line keeps its ends
      {{2, "5"}, kCurveTabulated, 0, 2, 2},                     // a constant: two points
      {{3, "sinr(600*t)", 0, 3}, kCurveTabulated, 0, 20, 1000}, // over time, 1000 samples
      {{4, "sin(t)"}, kCurveAnalytic, 0, 0, 0},                 // time without a time abscissa
      {{5, "sigy0*x"}, kCurveField, 0, 0, 0},                   // depends on the point
      {{6, "2*epsp", 1}, kCurveAnalytic, 1, 2, 200},            // integrated: analytic, still sampled
      {{7, "1000*exp(-T/300)"}, kCurveTabulated, 3, 3, 200},    // over temperature
      {{8, "100+20*log(rate+1)"}, kCurveTabulated, 2, 3, 2000}, // over strain rate, 100,000 samples
  };
  // All cases share one deck and one set-up. The termination time of 0.01 gives function 3 the
  // range 0 to 0.01, which holds the times checked below.
  std::string deck;
  for (const Case& c : cases) deck += function_deck(c.input);
  set_up(deck, 0.01);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.expression + " #" + std::to_string(c.input.id));
    const std::int32_t k = record_of(c.input.id);
    EXPECT_EQ(curve_kind(k), c.kind);
    EXPECT_EQ(curve_record(k)[curve_int::free_variable], c.free_variable);
    EXPECT_GE(pair_count(k), c.min_pairs);
    EXPECT_LE(pair_count(k), c.max_pairs);
  }
  // Interpolation reproduces the expressions within the thinning tolerance;
  // the straight line extrapolates beyond its range.
  EXPECT_NEAR(load_curve(record_of(1), 20.0), 1100.0, 1e-6);
  // An abscissa between the two kept ends (0, 100) and (10, 600): 100 + 50 * 3 = 250.
  EXPECT_NEAR(load_curve(record_of(1), 3.0), 250.0, 1e-9);
  EXPECT_DOUBLE_EQ(load_curve(record_of(2), 7.0), 5.0);
  for (double t : {0.0, 0.003, 0.0099}) {
    EXPECT_NEAR(load_curve(record_of(3), t), std::sin(600.0 * t), 1e-3) << t;
  }
  // The tolerance of 6 is 0.6 percent of the largest value, 1000 at temperature 0. All four
  // temperatures lie inside the sampled range, so none of them tests extrapolation.
  for (double temperature : {0.0, 150.0, 1234.0, 2400.0}) {
    EXPECT_NEAR(load_curve(record_of(7), temperature), 1000.0 * std::exp(-temperature / 300.0), 6.0) << temperature;
  }
  // The rates spread over several decades, so a table that is good only at one end of the range
  // fails. At 90000 the expression is about 328.
  for (double rate : {0.0, 5.0, 100.0, 3000.0, 90000.0}) {
    EXPECT_NEAR(load_curve(record_of(8), rate), 100.0 + 20.0 * std::log(rate + 1.0), 0.5) << rate;
  }
  // Tabulated abscissae never decrease and span the range.
  const std::int32_t* rec = curve_record(record_of(7));
  EXPECT_EQ(curve_pair(rec[curve_int::first_point])[0], 0.0);
  // The last abscissa may miss 2500 by a thousandth of the range, while the first one must be
  // exactly 0.
  EXPECT_NEAR(curve_pair(rec[curve_int::last_point])[0], 2500.0, 2.5);
  // Starts at the second pair so that p - 1 stays within this function's points. Equal neighbours
  // pass.
  for (std::int32_t p = rec[curve_int::first_point] + 1; p <= rec[curve_int::last_point]; ++p) {
    EXPECT_LE(curve_pair(p - 1)[0], curve_pair(p)[0]);
  }
}

// Python functions stand in for expressions whose evaluations are counted.
std::int64_t python_calls[4] = {};

// The number handed out here comes back in count_call and is the index into python_calls. Names
// other than the first two get 3, which in this deck is py.rate; entry 0 stays unused.
bool count_register(std::string_view name, std::int32_t& number) {
  number = name == "py.strain" ? 1 : name == "py.time" ? 2 : 3;
  return true;
}

// Returns one result per call. Number 3 gives a logarithm and the others a parabola, so none of
// the functions is a straight line that would be thinned to its two ends.
void count_call(std::int32_t number, std::int32_t, const double* args, std::int32_t& returned, double* results) {
  ++python_calls[number];
  results[0] = number == 3 ? 1.0 + std::log(args[0] + 1.0) : 100.0 + 50.0 * args[0] * args[0];
  returned = 1;
}

TEST_F(Functions, SampleCounts) {
  // One evaluation while kinds settle, then n pre-samples and n samples at
  // the distributed abscissae: 200 over plastic strain, 1000 over time,
  // 100,000 over strain rate.
  set_python_functions(count_register, count_call);
  // Function 2 declares time as its abscissa and therefore needs a positive termination time, here
  // 2.0.
  set_up(function_deck({1, "py.strain(epsp)"}) + function_deck({2, "py.time(t)", 0, 3}) +
             function_deck({3, "py.rate(rate)"}),
         2.0);
  // The counts are exact: 401, 2001 and 200001 calls. One more evaluation per sample, or another
  // pass while the kinds settle, changes them.
  EXPECT_EQ(python_calls[1], 1 + 2 * 200);
  EXPECT_EQ(python_calls[2], 1 + 2 * 1000);
  EXPECT_EQ(python_calls[3], 1 + 2 * 100000);
  for (std::int32_t k = 1; k <= 3; ++k) EXPECT_EQ(curve_kind(k), kCurveTabulated) << k;
  // Thinning can only drop samples, so the sample count is the upper limit for the stored pairs.
  EXPECT_LE(pair_count(1), 200);
  EXPECT_LE(pair_count(2), 1000);
  EXPECT_LE(pair_count(3), 100000);
}

TEST_F(Functions, SampleRanges) {
  struct Case {
    std::int32_t level, free_variable, abscissa, unit_system;
    // Listed as mode, n, x1, x2 and rate_tolerance. Mode 0 goes with an empty range;
    // rate_tolerance is 1 only in the strain-rate case.
    FunctionSampleRange expected;
  };
  // No deck is set up here, so the time is stored directly. It returns as x2 of the fifth case,
  // the one over time.
  curve_store.termination_time = 0.25;
  const std::vector<Case> cases = {
      {0, 1, 0, 0, {1, 200, 0.0, 10.0, 0}},         {1, 2, 0, 0, {1, 100000, 0.0, 100000.0, 1}},
      {0, 3, 0, 1, {1, 200, 0.0, 2500.0, 0}},       {0, 3, 0, 4, {1, 200, -459.0, 4040.0, 0}},
      {1, 0, 3, 0, {2, 1000, 0.0, 0.25, 0}},        {0, 0, 0, 0, {1, 2, 0.0, 1.0, 0}},
      {1, 0, 0, 0, {0, 2, 0.0, 0.0, 0}},            {3, 0, 3, 0, {0, 2, 0.0, 0.0, 0}},
  };
  for (const Case& c : cases) {
    // Only the temperature range depends on the unit system among these cases: system 1 gives 0 to
    // 2500, system 4 gives -459 to 4040. The last case leaves the global at 0.
    model_unit_system = c.unit_system;
    const FunctionSampleRange r = function_sample_range(c.level, c.free_variable, c.abscissa);
    EXPECT_EQ(r.mode, c.expected.mode);
    EXPECT_EQ(r.n, c.expected.n);
    EXPECT_EQ(r.x1, c.expected.x1);
    EXPECT_EQ(r.x2, c.expected.x2);
    EXPECT_EQ(r.rate_tolerance, c.expected.rate_tolerance);
  }
}

TEST_F(Functions, UnitsAndFrozenParameters) {
  // Stress in SI converted into a model in MMTONS (MPa).
  parse_deck("*UNIT_SYSTEM\n2\n*PARAMETER\nc = 4\n~CONVERT_FROM_SI\n" + function_deck({1, "100+50*epsp", 0, 0, 5}) +
             "~END_CONVERT\n" + function_deck({2, "%c*t"}));
  // The fixture's set_up is not used because this table has to be filled between parsing and curve
  // set-up, where the conversion factors are needed.
  fill_unit_system_table();
  setup_curves_and_functions();
  // 100 + 50 * 2 = 200 Pa, which is 200e-6 MPa.
  EXPECT_NEAR(load_curve(1, 2.0), 200e-6, 1e-15);
  // The parameter's value when the definition was read is part of the function.
  define("c = 9");
  // Entry 165 holds the time t that expressions read; the abscissa 0.0 passed to load_curve does
  // not enter. With the frozen c = 4 the result is 4 * 2 = 8, with the new value it would be 18.
  expression_variables[165] = 2.0;
  EXPECT_DOUBLE_EQ(load_curve(2, 0.0), 8.0);
}

// ------------------------------------------------------------ kinds through references

TEST_F(Functions, KindsPropagateThroughLongChainsInFallingOrder) {
  // Function m refers to function m+1, the last one to a field function: every
  // one depends on the point. Evaluations nest at most 32 references deep, so
  // the kind climbs the chain 32 functions per pass: 400 functions need more
  // than ten passes.
  std::string deck = function_deck({1000, "x", 0, 0, 0, 0, true});
  // Function 1 is farthest from the field function and 400 is next to it, so the checks below
  // cover both ends of the chain and points between.
  for (int m = 1; m < 400; ++m) deck += function_deck({m, "fcn(" + std::to_string(m + 1) + ")+1"});
  deck += function_deck({400, "fcn(1000)"});
  set_up(deck);
  for (int m : {1, 2, 100, 399, 400}) EXPECT_EQ(curve_kind(record_of(m)), kCurveField) << m;
}

TEST_F(Functions, FunctionsReferringToEachOtherDoNotRecurseForever) {
  // Functions 1 and 2 form a loop and function 3 calls itself. No field function is involved, so
  // the loop must settle as analytic.
  set_up(function_deck({1, "fcn(2)+1"}) + function_deck({2, "fcn(1)+1"}) + function_deck({3, "fcn(3)*2"}));
  EXPECT_EQ(curve_kind(1), kCurveAnalytic);
  expression_run_state.model_phase = 0;
  expression_run_state.time = 1.0;
  // Each sees the other's previous value where the chain closes.
  const double first = load_curve(1, 0.0);
  // Only finiteness is checked, since the value depends on what the functions held before the
  // call.
  EXPECT_TRUE(std::isfinite(first));
  EXPECT_TRUE(std::isfinite(load_curve(3, 0.0)));
}

// ------------------------------------------------------------ report and files

TEST_F(Functions, ReportAndFiles) {
  // One function for each way of reporting: a tabulated line with a title, an analytic function of
  // time, a field function, a table over time, and a generated ID that must not show up.
  set_up(function_deck({1, "100+50*epsp", 0, 0, 5, 0, false, "hardening"}) + function_deck({2, "2*t", 0, 0, 7}) +
             function_deck({3, "sigy0*x"}) + function_deck({4, "sin(t)", 0, 3, 5}) +
             function_deck({1000007, "3*t"}),
         0.01);
  const std::vector<std::string> lines = report();
  // Stops the test before begin() + 19 could run past the end of a shorter report.
  ASSERT_GE(lines.size(), 19u);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 19),
              ElementsAre("[ ANALYTICALLY DEFINED FUNCTIONS ]", "", "  FUNCTION ID                 1",
                          "  TITLE                       hardening", "  Type                        scalar",
                          "  Expression                  100+50*epsp", "", "  FUNCTION ID                 2",
                          "  TITLE                       -no title-", "  Type                        scalar",
                          "  Expression                  2*t", "", "  FUNCTION ID                 3",
                          "  TITLE                       -no title-", "  Type                        field",
                          "  Expression                  sigy0*x", "", "  FUNCTION ID                 4",
                          "  TITLE                       -no title-"));
  // The function of time: its stored pairs, no expression line.
  const std::int32_t pairs = pair_count(record_of(4));
  // After the first 19 lines come type, blank line and column heading, then the pairs and a
  // closing blank line. The exact size also proves that function 1000007 is absent from the
  // report.
  ASSERT_EQ(lines.size(), 19u + 3 + pairs + 1);
  EXPECT_EQ(lines[19], "  Type                        scalar");
  EXPECT_EQ(lines[20], "");
  EXPECT_EQ(lines[21], "  x           y");
  EXPECT_EQ(lines[22], "  0.0000E+00  0.0000E+00");
  EXPECT_EQ(lines.back(), "");

  // The straight line was thinned to its ends, so the file has just two rows: 100 at 0 and 600 at
  // 10.
  EXPECT_THAT(curve_test::file_lines(output("function_000001.out")),
              ElementsAre("#.x", "#!hardening", "   0.000000E+00   1.000000E+02", "   1.000000E+01   6.000000E+02"));
  // An analytic function has no stored pairs, so its file starts with the headings alone and gains
  // a row at each output time.
  EXPECT_THAT(curve_test::file_lines(output("function_000002.out")), ElementsAre("#.Time", "#!Function value"));
  EXPECT_FALSE(std::filesystem::exists(output("function_000003.out")));  // a field function
  EXPECT_EQ(curve_test::file_lines(output("function_000004.out")).size(), 2u + pairs);
  EXPECT_FALSE(std::filesystem::exists(output("function1000007.out")));  // generated ID

  // Output times append the analytic functions of time.
  expression_run_state.model_phase = 0;
  // The run time and the expression variable for t are set together, so the time column and the
  // value 2*t agree: 0.5 gives 1 and 1.0 gives 2.
  for (double t : {0.5, 1.0}) {
    expression_run_state.time = t;
    expression_variables[165] = t;
    write_function_outputs();
  }
  EXPECT_THAT(curve_test::file_lines(output("function_000002.out")),
              ElementsAre("#.Time", "#!Function value", "   5.000000E-01   1.000000E+00",
                          "   1.000000E+00   2.000000E+00"));
}

// ------------------------------------------------------------ field functions

class FieldFunctions : public Functions {
 protected:
  // One unit-cube hexahedron with one field value per integration point.
  static void one_hexahedron() {
    // The arrays must be extended before the loops below write through their pool indices. The
    // field array gets one real per integration point.
    const int points = kTypePoints[ELEMENT_HEXL - 1];
    db_extend_long("ip_hexl_node", 1, 8, "i");
    db_extend_long("ip_hexl_pid", 1, 1, "i");
    db_extend_long("ip_hexl_field", 1, points, "r");
    db_extend_long("ip_node_coord", 1, 24, "r");
    const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int n = 0; n < 8; ++n) {
      // Connectivity holds node numbers counted from 1, while the pool offsets count from 0.
      pool_i[ip_hexl_node + n] = n + 1;
      for (int i = 0; i < 3; ++i) pool_r[ip_node_coord + 3 * n + i] = corners[n][i];
    }
    model_counts.element_type_counts[ELEMENT_HEXL - 1] = 1;
  }
};

TEST_F(FieldFunctions, EvaluatedAtEveryIntegrationPoint) {
  // Function 5 is the field itself; function 6 becomes one only through its reference to 5.
  set_up(function_deck({5, "x+2*y", 0, 0, 0, 0, true}) + function_deck({6, "fcn(5)*2"}));
  ASSERT_EQ(model_counts.field_count, 1);
  EXPECT_EQ(pool_i[ip_field_idata], 5);
  EXPECT_EQ(curve_kind(record_of(5)), kCurveField);
  EXPECT_EQ(curve_kind(record_of(6)), kCurveField);  // refers to a field
  // The element has to exist before setup_field_functions, which evaluates the field at its
  // points. The curve set-up above needs no mesh.
  one_hexahedron();
  setup_field_functions(3);
  EXPECT_EQ(curve_record(record_of(5))[curve_int::external_slot], 1);
  // The expected value uses the coordinates ip_coord_ reports for the same point, so the test does
  // not depend on the numbering of the points.
  for (int a = 1; a <= 8; ++a) {
    double xyz[3];
    int e = 1, type = ELEMENT_HEXL;
    ip_coord_(&e, &type, &a, xyz);
    double field = 0.0;
    get_ip_fields(1, ELEMENT_HEXL, a, &field);
    EXPECT_NEAR(field, xyz[0] + 2.0 * xyz[1], 1e-12) << a;
  }
  // During the run the element code stores the point's value in slot 1.
  expression_run_state.model_phase = 0;
  // Entry 201 is where external slot 1 is read. Function 5 returns it unchanged, and function 6
  // doubles it to 15.
  expression_variables[201] = 7.5;
  EXPECT_EQ(load_curve(record_of(5), 0.0), 7.5);
  EXPECT_EQ(load_curve(record_of(6), 0.0), 15.0);
}

TEST_F(Functions, LoadFunctionSetsTheMaterialVariables) {
  // Each variable has its own decimal place: 1 + 20 + 300 + 4000 + 50000 = 54321. Two swapped
  // arguments would show as two swapped digits.
  set_up(function_deck({1, "p+10*epsp+100*sigy0+1000*T+10000*dmg"}));
  std::int32_t k = 1;
  const double x = 0.0, p = 1.0, epsp = 2.0, sigy0 = 3.0, temperature = 4.0, damage = 5.0;
  double result = 0.0;
  load_function_(&k, &x, &result, &p, &epsp, &sigy0, &temperature, &damage);
  EXPECT_DOUBLE_EQ(result, 54321.0);
}

// ------------------------------------------------------------ errors

TEST_F(Functions, InputErrorsEndTheRun) {
  struct Case {
    const char* what;
    std::string deck;
    const char* expected;
  };
  // The expected texts are regular expressions, hence the escaped asterisk. Each asks for the
  // command name on one line and the message at the start of the next, so an error raised at
  // another command does not match.
  const std::vector<Case> cases = {
      {"unit system without quantities", "~CONVERT_FROM_SI\n" + function_deck({1, "2*t"}) + "~END_CONVERT\n",
       "\\*FUNCTION.*\n Unit system conversion requires data type information"},
      {"a function of time with termination time 0", function_deck({1, "sin(t)", 0, 3}),
       "\\*FUNCTION.*\n Invalid curve interval"},
      {"an unknown curve", function_deck({1, "fcn(77)*2"}), "\\*FUNCTION.*\n Invalid curve/function ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_CONSOLE_EXIT(set_up(c.deck), c.expected);
  }
}

}  // namespace
