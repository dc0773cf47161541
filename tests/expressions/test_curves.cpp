// The load-curve store: set-up from *CURVE commands, the "[ CURVES ]" report
// and the curve files, integral companions, look-ups and queries.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "curve_test_support.h"

namespace {

using curve_test::DeckTest;
using ::testing::ElementsAre;

struct Point {
  double x, y;
};

// A *CURVE command in free format: title, ID, scale factors and quantities,
// then one line per pair.
std::string curve_deck(std::int32_t id, const std::vector<Point>& points, std::string_view title = "",
                       double sx = 0.0, double sy = 0.0, int abscissa = 3, int ordinate = 5) {
  std::string deck = "*CURVE\n";
  if (!title.empty()) deck += "\"" + std::string(title) + "\"\n";
  deck += std::to_string(id) + ", " + std::to_string(sx) + ", " + std::to_string(sy) + ", " +
          std::to_string(abscissa) + ", " + std::to_string(ordinate) + "\n";
  // std::to_string keeps six decimals, so the stored pairs can differ from the given points by up
  // to 5e-7. Tests that compare exactly must use short decimals or read the pairs back from the
  // store.
  for (const Point& p : points) deck += std::to_string(p.x) + ", " + std::to_string(p.y) + "\n";
  return deck;
}

// k is a record number, not a curve ID. The record holds the first and last index of its pairs in
// the common pair store, both inclusive.
std::vector<Point> record_pairs(std::int32_t k) {
  std::vector<Point> out;
  const std::int32_t* rec = curve_record(k);
  for (std::int32_t p = rec[curve_int::first_point]; p <= rec[curve_int::last_point]; ++p) {
    out.push_back({curve_pair(p)[0], curve_pair(p)[1]});
  }
  return out;
}

// Compares exactly, without a tolerance, so it suits values that doubles hold exactly, such as
// small whole numbers.
MATCHER_P2(PairIs, x, y, "") { return arg.x == x && arg.y == y; }

class Curves : public DeckTest {
 protected:
  // The order matters: parse_deck stores and parses the keywords and sets model_phase to 1, and
  // the curve set-up then builds its records from them.
  static void set_up(std::string_view deck) {
    parse_deck(deck);
    setup_curves_and_functions();
  }
  // Reads the slope that the latest look-up left in the record, so call load_curve first. value_of
  // works the same way.
  static double slope_of(std::int32_t k) { return curve_record_reals(k)[curve_real::slope]; }
  static double value_of(std::int32_t k) { return curve_record_reals(k)[curve_real::value]; }
};

// ------------------------------------------------------------ look-ups

TEST_F(Curves, InterpolationAndExtrapolationInAnyOrder) {
  set_up(curve_deck(7, {{0, 0}, {1, 10}, {2, 10}}));
  // Records are numbered from 1 in deck order, whatever the ID; the look-ups below take this
  // record number.
  ASSERT_EQ(curve_u2i(7, 0), 1);
  struct Case {
    double x, value, slope;
  };
  // A pair belongs to the segment it ends, so x = 1 still reports slope 10 and the flat part
  // starts just after it. Outside the range the end segments are extended: x = -1 gives -10, and x
  // = 3 stays at 10.
  const std::vector<Case> cases = {{-1.0, -10.0, 10.0}, {0.0, 0.0, 10.0}, {0.5, 5.0, 10.0}, {1.0, 10.0, 10.0},
                                   {1.5, 10.0, 0.0},    {2.0, 10.0, 0.0}, {3.0, 10.0, 0.0}};
  // Advancing, falling and shuffled abscissae: the per-thread cursor must
  // never change an answer.
  std::vector<Case> order = cases;
  for (int round = 0; round < 3; ++round) {
    if (round == 1) std::reverse(order.begin(), order.end());
    if (round == 2) std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (const Case& c : order) {
      SCOPED_TRACE(c.x);
      EXPECT_DOUBLE_EQ(load_curve(1, c.x), c.value);
      EXPECT_DOUBLE_EQ(value_of(1), c.value);
      EXPECT_DOUBLE_EQ(slope_of(1), c.slope);
    }
  }
  EXPECT_DOUBLE_EQ(curve_interpolate(1, 0.25), 2.5);
  // Indices outside the store answer 0 instead of reading beside it.
  EXPECT_EQ(load_curve(0, 1.0), 0.0);
  // The store holds the curve and its integral companion, so record 4 lies past the end.
  EXPECT_EQ(load_curve(4, 1.0), 0.0);
}

TEST_F(Curves, LookUpsAgreeWithAPlainScanOnUnevenPoints) {
  // 300 pairs bunched towards the start, with runs of equal abscissae as a
  // thinned tabulation can leave them.
  std::vector<Point> points;
  // The cubic term alone would start with steps of about 2e-6, close to the six decimals of the
  // deck. The added 1e-3 per point keeps the abscissae rising after rounding, as set-up refuses
  // equal ones.
  for (int i = 0; i < 300; ++i) points.push_back({std::pow(i / 299.0, 3) * 50.0 + i * 1e-3, std::sin(i * 0.1)});
  set_up(curve_deck(1, points));
  const std::int32_t f = curve_record(1)[curve_int::first_point];
  const std::int32_t l = curve_record(1)[curve_int::last_point];
  // Equal abscissae are made after set-up, which would end the run on them. The list must ascend:
  // f+10 copies f+9 and then f+11 copies the new f+10, giving a run of three, and the last three
  // pairs become equal in the same way.
  for (std::int32_t p : {f + 10, f + 11, l - 1, l}) curve_pair(p)[0] = curve_pair(p - 1)[0];
  // The rule as written: the first pair at or above x ends the segment.
  auto scan = [&](double x) {
    // Starting at the second pair keeps q - 1 inside the curve for an x below the first abscissa.
    std::int32_t p = f + 1;
    while (p <= l && !(curve_pair(p)[0] >= x)) ++p;
    // When no pair lies at or above x, p ends at l + 1 and is brought back, so the last segment is
    // extended.
    const std::int32_t q = std::min(p, l);
    const double xa = curve_pair(q - 1)[0], ya = curve_pair(q - 1)[1];
    const double xb = curve_pair(q)[0], yb = curve_pair(q)[1];
    // Avoids a division by zero when the last segment has no width, which happens here for an x
    // above the final run. It also gives the NaN case an ordinary number, so that EXPECT_EQ can
    // hold.
    if (xa == xb) return yb;
    const double w = (x - xa) / (xb - xa);
    // The results are compared bit for bit, so this must keep the same form as the interpolation
    // in the store; an algebraically equal formula could round differently.
    return (1.0 - w) * ya + w * yb;
  };
  std::vector<double> xs;
  for (std::int32_t p = f; p <= l; ++p) xs.push_back(curve_pair(p)[0]);
  std::mt19937 random(11);
  // The abscissae run from 0 to about 50.3, so this range also reaches both extrapolated ends.
  std::uniform_real_distribution<double> where(-2.0, 53.0);
  for (int i = 0; i < 3000; ++i) xs.push_back(where(random));
  std::vector<double> advancing = xs;
  std::sort(advancing.begin(), advancing.end());
  // The first order moves through the abscissae and then jumps at random; the sorted one only
  // moves forward.
  for (const std::vector<double>* order : {&xs, &advancing}) {
    for (const double x : *order) EXPECT_EQ(load_curve(1, x), scan(x)) << x;
  }
  // A NaN lies above no abscissa: the last segment.
  EXPECT_EQ(load_curve(1, std::nan("")), scan(std::nan("")));
}

TEST_F(Curves, WorkerThreadsLookUpOneCurveAtOnce) {
  std::vector<Point> points;
  // Whole numbers pass through the deck text unchanged, so the expected values can be computed
  // from these points directly.
  for (int i = 0; i < 1000; ++i) points.push_back({static_cast<double>(i), static_cast<double>(i % 7)});
  set_up(curve_deck(3, points));
  auto expected = [&](double x) {
    // There are 999 segments, numbered 0 to 998, and the clamp extends the first and last: x = -5
    // uses segment 0 with weight -5. At a whole x the look-up takes the segment before and this
    // one the segment after, but both give the ordinate of the shared pair.
    const int i = std::clamp(static_cast<int>(std::floor(x)), 0, 998);
    const double w = x - i;
    return (1.0 - w) * points[i].y + w * points[i + 1].y;
  };
  // Workers only count their mismatches; the assertion runs on the main thread after the joins,
  // when the total is final.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 random(t);
      std::uniform_real_distribution<double> where(-5.0, 1005.0);
      for (int i = 0; i < 20000; ++i) {
        // Even workers advance steadily from 0 to 999.95 while odd ones jump about, so cursors
        // with different habits are at work on the same record.
        const double x = (t % 2 == 0) ? i * 0.05 : where(random);
        if (std::fabs(load_curve(1, x) - expected(x)) > 1e-12) ++mismatches;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Curves, ScaleFactorsAndCompanions) {
  // Curve 2 scales x by 2 and y by 3, so the pair (2, 2) becomes (4, 6).
  set_up(curve_deck(1, {{0, 1}, {1, 1}, {2, 3}}) + curve_deck(2, {{0, 2}, {2, 2}}, "", 2.0, 3.0));
  EXPECT_THAT(record_pairs(1), ElementsAre(PairIs(0, 1), PairIs(1, 1), PairIs(2, 3)));  // factors 0 count as 1
  EXPECT_THAT(record_pairs(2), ElementsAre(PairIs(0, 6), PairIs(4, 6)));
  // Two curves and one companion for each. The companions follow after both curves, so that record
  // 3 belongs to curve 1 and record 4 to curve 2.
  EXPECT_EQ(curve_store.record_count, 4);
  EXPECT_EQ(function_cache_records, 2);
  // The running trapezoidal integrals.
  EXPECT_THAT(record_pairs(3), ElementsAre(PairIs(0, 0), PairIs(1, 1), PairIs(2, 3)));
  // The integral is taken over the scaled pairs: a constant 6 over a width of 4 gives 24.
  EXPECT_THAT(record_pairs(4), ElementsAre(PairIs(0, 0), PairIs(4, 24)));
  EXPECT_EQ(curve_kind(3), kCurveTabulated);
  // Companions carry ID 0, which a deck cannot use because set-up rejects it, so they cannot clash
  // with a user's curve.
  EXPECT_EQ(curve_record(3)[curve_int::id], 0);
}

// ------------------------------------------------------------ report and files

TEST_F(Curves, ReportAndCurveFile) {
  set_up(curve_deck(42, {{0, 0}, {0.5, 1500}, {2, -0.25}}, "load ramp") + curve_deck(5, {{0, 1}, {1, 2}}));
  const std::vector<std::string> lines = report();
  EXPECT_THAT(lines, ElementsAre("[ CURVES ]", "", "  CURVE ID                    42",
                                 "  TITLE                       load ramp",
                                 "  Abscissa units              time",
                                 "  Ordinate units              stress",
                                 "  Number of data pairs        3", "",
                                 "  CURVE ID                    5",
                                 "  TITLE                       -no title-",
                                 "  Abscissa units              time",
                                 "  Ordinate units              stress",
                                 "  Number of data pairs        2", ""));
  EXPECT_THAT(curve_test::file_lines(output("curve_000042.out")),
              ElementsAre("#.x", "#!load ramp", "   0.000000E+00   0.000000E+00", "   5.000000E-01   1.500000E+03",
                          "   2.000000E+00  -2.500000E-01"));
  // A missing title reads differently in the two outputs: "-no title-" in the report, but "Curve
  // value" as the column header here.
  EXPECT_THAT(curve_test::file_lines(output("curve_000005.out")), ElementsAre("#.x", "#!Curve value",
                                                                              "   0.000000E+00   1.000000E+00",
                                                                              "   1.000000E+00   2.000000E+00"));
}

TEST_F(Curves, ColumnHeadersGoThroughTheInstalledWriter) {
  // The writer must be installed before set_up, which writes the curve files. It cuts the text at
  // the first '*' and appends the quantity number, showing that the 3 and 27 of the deck reach it,
  // one per column.
  set_column_header_writer([](int unit, std::string_view text, std::int32_t quantity) {
    write_line(unit, std::string(text.substr(0, text.find('*'))) + " {q" + std::to_string(quantity) + "}");
  });
  set_up(curve_deck(1, {{0, 0}, {1, 1}}, "", 0, 0, 3, 27));
  EXPECT_THAT(curve_test::file_lines(output("curve_000001.out")),
              ElementsAre("#.x {q3}", "#!Curve value {q27}", "   0.000000E+00   0.000000E+00",
                          "   1.000000E+00   1.000000E+00"));
}

TEST_F(Curves, GeneratedAndUserOutputCurvesHaveNoFile) {
  // The last card of *OUTPUT_USER names curve 8. Its numbers sit in fixed columns, so the blanks
  // in these strings matter.
  set_up(curve_deck(1000050, {{0, 0}, {1, 4}}) + curve_deck(8, {{0, 0}, {1, 1}}) + curve_deck(9, {{0, 0}, {1, 1}}) +
         "*OUTPUT_USER\nhistory\n" + "         1abscissa                                         0         3\n" +
         "value                                            8         5\n");
  // The generated curve works like any other.
  EXPECT_DOUBLE_EQ(load_curve(curve_u2i(1000050, 0), 0.5), 2.0);
  EXPECT_EQ(curve_record(2)[curve_int::user_output], 1);
  EXPECT_EQ(curve_record(3)[curve_int::user_output], 0);
  const std::vector<std::string> lines = report();
  // The generated curve comes first in the deck but prints nothing, so the heading has to wait for
  // the first curve that is reported and must still appear once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[ CURVES ]"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  CURVE ID                    1000050"), 0);
  // Being listed for user output suppresses the file of curve 8, not its entry in the report.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  CURVE ID                    8"), 1);
  EXPECT_FALSE(std::filesystem::exists(output("curve_1000050.out")));
  EXPECT_FALSE(std::filesystem::exists(output("curve_000008.out")));  // listed by *OUTPUT_USER
  EXPECT_TRUE(std::filesystem::exists(output("curve_000009.out")));
}

TEST_F(Curves, OnlyGeneratedCurvesWriteNoHeading) {
  set_up(curve_deck(1000001, {{0, 0}, {1, 4}}));
  EXPECT_TRUE(report().empty());
}

TEST(CurveFileNames, SixZerosTakeTheId) {
  EXPECT_EQ(numbered_file_name("curve_000000.out", 42), "curve_000042.out");
  EXPECT_EQ(numbered_file_name("curve_000000.out", 123456), "curve_123456.out");
  // A seventh digit takes the place of the underscore, so the name keeps its length of 16
  // characters.
  EXPECT_EQ(numbered_file_name("curve_000000.out", 1234567), "curve1234567.out");
  EXPECT_EQ(numbered_file_name("function_000000.out", 7), "function_000007.out");
}

// ------------------------------------------------------------ errors

TEST_F(Curves, InputErrorsEndTheRun) {
  struct Case {
    const char* what;
    std::string deck;
    // A regex, unlike the literal messages of the compiler tests, so the asterisk of a command
    // name is escaped.
    std::string expected;
  };
  // Curves and functions share one set of IDs, hence the second case. A scale factor of -1 turns
  // the abscissae 0, 1 into 0, -1, which no longer rise, so it gives the same message as a
  // repeated abscissa.
  const std::vector<Case> cases = {
      {"two curves with one ID", curve_deck(4, {{0, 0}, {1, 1}}) + curve_deck(4, {{0, 0}, {1, 1}}),
       "\\*CURVE.*\n Multiply defined curve/function ID"},
      {"a function with a curve's ID", curve_deck(4, {{0, 0}, {1, 1}}) + "*FUNCTION\n4\n2*t\n",
       "\\*FUNCTION.*\n Multiply defined curve/function ID"},
      {"abscissae 0, 1, 1", curve_deck(4, {{0, 0}, {1, 1}, {1, 2}}), "\\*CURVE at line 5,1 in file deck.k\n Curve is not a function"},
      {"negative scale factor", curve_deck(4, {{0, 0}, {1, 1}}, "", -1.0), "\\*CURVE.*\n Curve is not a function"},
      {"one pair", curve_deck(4, {{0, 0}}), "\\*CURVE.*\n Too few data points in curve"},
      {"ID 0", curve_deck(0, {{0, 0}, {1, 1}}), "\\*CURVE.*\n Invalid curve/function ID"},
      {"function ID 0", "*FUNCTION\n0\n2*t\n", "\\*FUNCTION.*\n Invalid function ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The deck is parsed and set up in the child, so every case starts from
    // the same empty store.
    EXPECT_CONSOLE_EXIT(
        {
          parse_deck(c.deck);
          setup_curves_and_functions();
        },
        c.expected);
  }
}

TEST_F(Curves, UnknownIdsAreReportedUnderTheCallersCommand) {
  set_up(curve_deck(7, {{0, 0}, {1, 1}}));
  EXPECT_EQ(curve_u2i(7, 0), 1);
  EXPECT_EQ(curve_u2i(8, 0), 0);  // a silent test
  EXPECT_EQ(curve_u2i(-3, 0), 0);
  // A nonzero second argument names the command to blame and makes an unknown ID end the run,
  // where 0 just returns 0.
  EXPECT_CONSOLE_EXIT(curve_u2i(8, 20), "\\*BC_MOTION\n Invalid curve/function ID");
}

// ------------------------------------------------------------ queries

TEST_F(Curves, Queries) {
  // Curves 1 to 6 get the record numbers 1 to 6, but function 9 becomes record 7. Most queries
  // below take the record number, while curve_last_abscissa takes the ID, which is why the
  // function appears as 7 in some calls and as 9 in another.
  set_up(curve_deck(1, {{0, 1}, {1, 0}, {2, 0}}) + curve_deck(2, {{0, 1}, {1, 5}, {2, 5}}) +
         curve_deck(3, {{0, -3}, {1, -1}}) + curve_deck(4, {{0, 7}, {1, 2}, {2, 9}}) +
         curve_deck(5, {{0, 0}, {1, 100}, {2, 150}}) + curve_deck(6, {{0, 0}, {1, 1}}) + "*FUNCTION\n9\n2*t\n");
  EXPECT_EQ(curve_first_zero(1), 1.0);
  EXPECT_EQ(curve_first_zero(2), 1e20);
  EXPECT_EQ(curve_first_zero(7), 1e20);  // analytic
  // The maximum 5 is reached at 1 and again at 2; the first abscissa is the answer.
  EXPECT_EQ(curve_abscissa_of_max(2), 1.0);
  // The search starts from 0, so a curve with only negative ordinates, here -3 and -1, reports 0
  // and not its true maximum.
  EXPECT_EQ(curve_max_ordinate(3), 0.0);
  EXPECT_EQ(curve_max_ordinate(2), 5.0);
  double slope = 0.0;
  curve_max_secant_slope(5, slope);
  EXPECT_EQ(slope, 100.0);

  double lo = 0.0, hi = 0.0;
  curve_minmax_in_interval(4, 0.0, 1e20, lo, hi);
  EXPECT_EQ(lo, 2.0);  // the first pair is not examined
  EXPECT_EQ(hi, 9.0);
  curve_minmax_in_interval(4, 5.0, 6.0, lo, hi);
  // With no pair in the interval the bounds keep their starting values, so a caller can recognise
  // this case by lo > hi.
  EXPECT_EQ(lo, 1e20);
  EXPECT_EQ(hi, -1e20);

  struct Inverse {
    double y, x, slope;
  };
  // A target of 125 lies halfway between 100 and 150, hence x = 1.5. A target of 200 is above the
  // curve and extends the last segment: 2 + 50/50 = 3.
  for (const Inverse c : {Inverse{125.0, 1.5, 50.0}, Inverse{200.0, 3.0, 50.0}, Inverse{50.0, 0.5, 100.0}}) {
    double x = 0.0, s = 0.0;
    curve_inverse(5, c.y, s, x, 0.0, 0);
    EXPECT_DOUBLE_EQ(x, c.x) << c.y;
    EXPECT_DOUBLE_EQ(s, c.slope) << c.y;
    // Overwrites the previous answer, so that a call which leaves x untouched cannot pass.
    x = -1.0;
    curve_inverse_table(5, c.y, x);
    EXPECT_DOUBLE_EQ(x, c.x) << c.y;
  }

  struct Integral {
    double x1, x2, value;
  };
  // Curve 6 is y = x, so the expected value is (x2^2 - x1^2)/2, also where the limits go beyond
  // the pairs: 0.5 to 2 gives (4 - 0.25)/2 = 1.875. Swapped limits change the sign.
  for (const Integral c : {Integral{0.5, 2.0, 1.875}, Integral{-1.0, 0.0, -0.5}, Integral{0.0, 1.0, 0.5},
                           Integral{2.0, 0.5, -1.875}, Integral{-1.0, 2.0, 1.5}, Integral{1.5, 3.0, 3.375}}) {
    EXPECT_DOUBLE_EQ(curve_integral(6, c.x1, c.x2), c.value) << c.x1 << " " << c.x2;
  }
  EXPECT_EQ(curve_integral(7, 0.0, 1.0), 0.0);

  EXPECT_EQ(curve_last_abscissa(5), 2.0);
  EXPECT_EQ(curve_last_abscissa(0), 1e20);
  EXPECT_EQ(curve_last_abscissa(9), 1e20);  // analytic
  EXPECT_EQ(curve_last_abscissa(77), 1e20);
  EXPECT_EQ(curve_zero_stub(1), 0.0);
}

TEST_F(Curves, InverseOfAnAnalyticFunction) {
  set_up("*FUNCTION\n1\n100*epsp+5*epsp*epsp\n*FUNCTION\n2\nmin(epsp, 1)\n");
  // Tabulated over plastic strain: inverse interpolation in its pairs.
  ASSERT_EQ(curve_kind(1), kCurveTabulated);
  // Stepping from 0 in steps of 0.01 on the expression itself.
  curve_record(1)[curve_int::kind] = kCurveAnalytic;
  double x = 0.0, slope = 0.0;
  curve_inverse(1, 50.0, slope, x, 0.01, 162);
  // The exact root of 100e + 5e^2 = 50 is about 0.4881 and the slope there is 100 + 10e, about
  // 104.88. The tolerances leave room for the stepping, which does not land exactly on the root.
  EXPECT_NEAR(x, 0.4878, 1e-3);
  EXPECT_NEAR(slope, 104.9, 0.2);
  // A function that never comes near the target ends the run instead of
  // stepping forever.
  curve_record(2)[curve_int::kind] = kCurveAnalytic;
  // The stepping starts from the x passed in, so the previous result is cleared. min(epsp, 1)
  // never exceeds 1 and cannot reach the target of 2.
  x = 0.0;
  EXPECT_CONSOLE_EXIT(curve_inverse(2, 2.0, slope, x, 0.01, 162),
                      "Kinematical hardening requires a monotonically increasing stress-strain curve");
}

TEST_F(Curves, PerStepRefresh) {
  set_up(curve_deck(1, {{0, 0}, {1, 10}}) + "*FUNCTION\n2\n3*t+vx\n");
  ASSERT_EQ(curve_kind(2), kCurveField);
  // The function reads vx and was therefore classed as a field; the kind is changed by hand so
  // that the refresh treats it as analytic.
  curve_record(2)[curve_int::kind] = kCurveAnalytic;
  // parse_deck left the phase at 1, for set-up; the refresh is tested in the state of a running
  // calculation. The time is then set twice because the tabulated curve and the expression's "t"
  // read it from different places.
  expression_run_state.model_phase = 0;
  expression_run_state.time = 0.5;
  expression_variables[165] = 0.5;  // "t", as the time loop sets it
  update_curve_values();
  EXPECT_DOUBLE_EQ(value_of(1), 5.0);
  EXPECT_DOUBLE_EQ(slope_of(1), 10.0);
  EXPECT_DOUBLE_EQ(value_of(2), 1.5);
  // At the same time an analytic record answers its cached value; the
  // uncached look-up evaluates again.
  expression_variables[155] = 1.0;  // "vx"
  EXPECT_DOUBLE_EQ(load_curve(2, 0.0), 1.5);
  double fresh = 0.0;
  load_curve_uncached(2, 0.0, fresh);
  EXPECT_DOUBLE_EQ(fresh, 2.5);
  curve_record(2)[curve_int::free_variable] = 3;
  reset_function_curves();
  EXPECT_EQ(curve_record(2)[curve_int::free_variable], 0);
}

TEST_F(Curves, ServicesForOtherParts) {
  set_up(curve_deck(11, {{0, 0}, {1, 10}, {2, 4}}) + "*FUNCTION\n12\n2*x+z\n");
  // What the material set-up reads through its hooks.
  EXPECT_EQ(curve_store_entry_count(), 2);
  EXPECT_EQ(curve_store_find_entry(12, true), 2);
  EXPECT_EQ(curve_store_find_entry(13, false), 0);
  EXPECT_EQ(curve_store_entry_kind(1), kCurveTabulated);
  EXPECT_EQ(curve_store_entry_kind(2), kCurveField);
  EXPECT_EQ(curve_store_entry_kind(9), 0);
  double value = 0.0, lo = 0.0, hi = 0.0;
  EXPECT_TRUE(curve_store_value(1, 1.5, value));
  EXPECT_EQ(value, 7.0);
  EXPECT_TRUE(curve_store_minmax(1, 0.0, 5.0, lo, hi));
  // The first pair (0, 0) is skipped here as well, so the minimum comes from the ordinates 10 and
  // 4 and is not 0.
  EXPECT_EQ(lo, 4.0);
  EXPECT_EQ(hi, 10.0);
  // A density function sees the element centroid as its coordinates.
  const double centroid[3] = {1.0, 2.0, 3.0};
  // x and z come from the first and third entry: 2*1 + 3 = 5.
  EXPECT_EQ(curve_density_function(2, centroid), 5.0);
}

}  // namespace
