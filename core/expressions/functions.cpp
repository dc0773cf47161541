/*
 * Turns function definitions into compiled slots and, where the value depends on one free
 * variable, on the time or on nothing, into tabulated curve pairs. echo_functions compiles every
 * definition first, then lets kinds spread through references, and only then samples, thins,
 * converts and reports. Function m is record curve_count + m, which is also its slot number. A
 * function that is not tabulated stays an expression; an analytic one gets a file with headers, to
 * which write_function_outputs later appends values. Evaluation takes its inputs from the shared
 * variable table and clock, so these must be filled beforehand.
 */
#include "core/expressions/functions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/expressions/compiler.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/function_store.h"
#include "core/expressions/parameter_table.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kInvalidCurveId = 10;
constexpr int kBadDistribution = 59;
constexpr int kInvalidInterval = 60;
constexpr int kConversionNeedsType = 195;
constexpr std::int32_t kTimeQuantity = 3;
constexpr std::int32_t kStrainQuantity = 28;
constexpr int kDistributionIterations = 1000;

// What a *FUNCTION definition holds besides its record.
struct FunctionDefinition {
  std::int32_t id = 0;
  // Nonzero makes echo_functions set kind 2, whatever the expression itself yields.
  std::int32_t order = 0;
  std::int32_t abscissa = 0;
  std::int32_t ordinate = 0;
  // With a unit system set, abscissa or ordinate must be nonzero, else compile_function reports
  // it.
  std::int32_t unit_system = 0;
  std::int32_t field_flag = 0;
  std::int64_t text = 0;   // offset of its 240 characters in pool_c (0: none)
  std::int64_t reals = 0;  // offset of its 102 reals in pool_r (0: none)
};

// Reads record m (1-based) out of the keyword's flat pools without running past their ends: an
// integer beyond int_count reads as 0, and the text or the reals are taken only when the whole
// block for m lies inside. Otherwise their offset stays 0, which the helpers below treat as
// absent.
FunctionDefinition definition(const KeywordData& d, std::int32_t m) {
  FunctionDefinition f;
  const std::int64_t at = std::int64_t{kFunctionDefinitionInts} * (m - 1);
  auto integer = [&](int i) { return at + i < d.int_count ? pool_i[d.ints + at + i] : 0; };
  f.id = integer(0);
  f.order = integer(1);
  // The strain quantity is dropped as an abscissa, so such a function counts as having no abscissa
  // quantity in the unit check and the conversions below.
  f.abscissa = integer(2) == kStrainQuantity ? 0 : integer(2);
  f.ordinate = integer(3);
  f.unit_system = integer(4);
  f.field_flag = integer(5);
  const std::int64_t chars = std::int64_t{kFunctionDefinitionChars} * (m - 1);
  if (chars + kFunctionDefinitionChars <= d.char_count) f.text = d.chars + chars;
  const std::int64_t reals = std::int64_t{kFunctionDefinitionReals} * (m - 1);
  if (reals + kFunctionDefinitionReals <= d.real_count) f.reals = d.reals + reals;
  return f;
}

// Entry 0 is the value, entry 1 the slope, and entry 2 + i the parameter value for token position
// i (0-based).
double definition_real(const FunctionDefinition& f, int i) { return f.reals != 0 ? pool_r[f.reals + i] : 0.0; }

std::string definition_title(const FunctionDefinition& f) {
  return f.text != 0 ? std::string(pool_c + f.text, 80) : std::string(80, ' ');
}

std::string expression_text(std::int32_t k) {
  return std::string(pool_c + ip_lc_expression + std::int64_t{kCurveExpressionLength} * (k - 1),
                     kCurveExpressionLength);
}

// The buffer has room for a value from each register, since an expression may give several; only
// the first is returned. Presetting it to 0 gives a defined result if nothing is written.
double evaluate_value(std::int32_t k, std::int32_t skip_geometry) {
  double values[kSlotPositions];
  values[0] = 0.0;
  evaluate_function(k, values, skip_geometry, 0);
  return values[0];
}

// ------------------------------------------------------------ point layout

// Density of the clamped curvature at the fractional position sigma of the
// pre-sampling (c is 1-based, c[n] = c[n-1], so the density is constant
// beyond the last interval).
double density_at(const std::vector<double>& c, std::int32_t n, double sigma) {
  // Pre-sample i sits at fraction (i - 1) / n, so with n = 4 a sigma of 0.5 gives a = 3 and
  // returns c[3]. The clamp keeps i + 1 within n, and needs n >= 2. A sigma of 1 gives i = 3 and t
  // = 2, that is 2 c[4] - c[3], which equals c[3] because the last two entries are equal.
  const double a = sigma * n + 1.0;
  const std::int32_t i = std::clamp(static_cast<std::int32_t>(std::floor(a)), 1, n - 1);
  const double t = a - i;
  return (1.0 - t) * c[i] + t * c[i + 1];
}

// Abscissae of the n points: uniform where the curvature is even, otherwise
// so that every interval holds an equal share of the (clamped) curvature.
std::vector<double> point_abscissae(const std::vector<double>& y, std::int32_t n, double x1, double x2,
                                    std::int32_t m) {
  // The tiny floor keeps every density positive, so a straight line does not lead to a division by
  // 0 further down.
  std::vector<double> c(n + 2, 1e-30);
  if (n >= 3) {
    // Second differences of neighbouring pre-samples stand for the curvature; an end point lacks
    // one neighbour and copies the value next to it.
    for (std::int32_t i = 2; i <= n - 1; ++i) c[i] = std::fabs(y[i - 1] - 2.0 * y[i] + y[i + 1]) + 1e-30;
    c[1] = c[2];
    c[n] = c[n - 1];
  }
  double e = 1e-30, sum = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    e = std::max(e, c[i]);
    sum += c[i];
  }
  const double mean1 = sum / n;
  sum = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    // Limits the spread to a factor of 50, from 0.2 to 10 times the mean, so a sharp kink cannot
    // draw nearly all points and a flat part still gets some.
    c[i] = std::clamp(c[i], 0.2 * mean1, 10.0 * mean1);
    sum += c[i];
  }
  c[n + 1] = c[n];
  const double mean2 = sum / n;

  std::vector<double> s(n + 1, x1);
  // e is the largest curvature before clamping, compared with the mean after it. n < 2 must leave
  // here too, since density_at needs two points and the steps divide by n - 1.
  if (e <= mean2 || n < 2) {
    for (std::int32_t i = 1; i <= n; ++i) {
      // Single precision rounds the inner fractions slightly, but the first is exactly 0 and the
      // last exactly 1. With n = 200, point 101 lies at 100/199 of the range.
      const float fraction = n > 1 ? static_cast<float>(i - 1) / static_cast<float>(n - 1) : 0.0f;
      s[i] = x1 + static_cast<double>(fraction) * (x2 - x1);
    }
    return s;
  }
  // q scales all steps at once; each try repeats the whole march from x1 with a corrected q until
  // the last point comes close enough to x2.
  double q = 1.0;
  for (std::int32_t j = 1;; ++j) {
    if (j > kDistributionIterations) input_error(kCodeFunction, m, 0, 0, kBadDistribution, 1);
    // Bounds how strongly q may change per try: the factor is about 0.903 at j = 1 and reaches 1.0
    // at j = 1000, so the corrections die down instead of swinging back and forth.
    const double beta = 0.9 + 0.1 * static_cast<double>(std::sqrt(static_cast<float>(j) / 1000.0f));
    s[1] = x1;
    double sigma = 0.0;
    bool restart = false;
    for (std::int32_t r = 1; r <= n - 1; ++r) {
      const double d1 = density_at(c, n, sigma);
      // Predictor and corrector: the density at the predicted end is averaged with that at the
      // start, so the step fits the whole interval. At q = 1 a density of twice the mean gives
      // half of the uniform step 1 / (n - 1).
      const double predicted = sigma + (mean2 / d1) * q / (n - 1);
      const double d2 = density_at(c, n, predicted);
      sigma += mean2 / ((d1 + d2) / 2.0) * q / (n - 1);
      // sigma may pass 1 in the last step; the abscissa is then held at x2.
      s[r + 1] = std::min(x1 + (x2 - x1) * sigma, x2);
      if (sigma > 1.0 && r + 1 < n) {
        // The range is used up too early: smaller steps.
        q *= std::max(beta, static_cast<double>(static_cast<float>(r + 1) / static_cast<float>(n)));
        restart = true;
        break;
      }
      // An end of 0.999 or more is accepted, so over 0 to 10 the last point may lie at 9.99
      // instead of 10.
      if (sigma < 0.999 && r + 1 == n) {
        // The range is not reached: larger steps.
        q /= std::max(beta, sigma);
        restart = true;
        break;
      }
    }
    if (!restart) return s;
  }
}

// ------------------------------------------------------------ thinning

// Upper envelope of lines A m + B added with decreasing slopes A; answers
// the largest value at any m.
class MaxHull {
 public:
  void clear() { lines_.clear(); }
  // Slopes must not rise from one call to the next, since both the pruning and max_at rely on that
  // order. Of two lines with equal slope only the one with the larger intercept is kept.
  void add(double a, double b) {
    if (!lines_.empty() && lines_.back().a == a) {
      if (b <= lines_.back().b) return;
      lines_.pop_back();
    }
    // With (0, 0) and (-1, 0) stored, adding (-2, 1) gives 1 * 1 >= 0 * 1 and drops the middle
    // line: at any m one of the outer two is at least as high.
    while (lines_.size() >= 2) {
      const Line& l1 = lines_[lines_.size() - 2];
      const Line& l2 = lines_.back();
      // l2 matters only where it lies above both neighbours.
      if ((b - l2.b) * (l1.a - l2.a) >= (l2.b - l1.b) * (l2.a - a)) {
        lines_.pop_back();
      } else {
        break;
      }
    }
    lines_.push_back({a, b});
  }
  // Needs at least one line, as size() - 1 would wrap on an empty hull. At a fixed m the values
  // along the hull rise to one peak and then fall, so halving the range finds it.
  double max_at(double m) const {
    std::size_t lo = 0, hi = lines_.size() - 1;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (value(mid, m) <= value(mid + 1, m)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return value(lo, m);
  }

 private:
  struct Line {
    double a, b;
  };
  double value(std::size_t i, double m) const { return lines_[i].a * m + lines_[i].b; }
  std::vector<Line> lines_;
};

// Marks the points that the straight line between their neighbours'
// anchors reproduces within the tolerance. For an anchor a, the ends e =
// a+2, a+3, ... are tried: D, the largest deviation of the points between a
// and e from the line through a and e, is taken from two envelopes of those
// points, so a long straight stretch costs n log n instead of n squared.
std::vector<char> removable_points(const std::vector<double>& s, const std::vector<double>& v, std::int32_t n,
                                   bool rate_tolerance) {
  // Indexed from 1 like s and v. Points 1 and n are never marked, because e - 1 runs within 2 to n
  // - 1, so the table keeps its full range.
  std::vector<char> removable(n + 1, 0);
  if (n <= 3) return removable;
  double vmin = v[1], vmax = v[1];
  for (std::int32_t i = 1; i <= n; ++i) {
    vmin = std::min(vmin, v[i]);
    vmax = std::max(vmax, v[i]);
  }
  // One hundredth of the value range, divided by the point count: values from 0 to 100 with n =
  // 200 give 0.005. Equal values give 0, which no deviation is below, so then every point stays.
  const double tol = (vmax - vmin) * 0.01 / n;
  MaxHull above, below;  // max (w - m u) and max (m u - w) over the interior points
  std::int32_t a = 1;
  // Each anchor extends its end until the deviation exceeds the tolerance, and that end becomes
  // the next anchor. If from a = 1 the ends 3 to 10 fit and 11 does not, points 2 to 9 are marked,
  // 10 stays as the end of the line and 11 is the new anchor.
  while (a < n - 2) {
    above.clear();
    below.clear();
    std::int32_t last = a + 2;
    for (std::int32_t e = a + 2; e <= n; ++e) {
      const double u = s[e - 1] - s[a], w = v[e - 1] - v[a];
      // Only point e - 1 is new inside the span, so each envelope grows by one line per end. The
      // slopes -u fall as e grows because the abscissae ascend, which is the order MaxHull needs.
      // The second envelope keeps that same order and is asked at -m, where -u * -m - w gives m u
      // - w.
      above.add(-u, w);
      below.add(-u, -w);
      const double run = s[e] - s[a];
      const double m = run != 0.0 ? (v[e] - v[a]) / run : 0.0;
      const double deviation = std::max(above.max_at(m), below.max_at(-m));
      // With the rate flag the tolerance grows with the position: at n = 100000 it is tol at point
      // 100 and 1000 tol at the last point, so the start of the range is kept finer.
      const double allowed = rate_tolerance ? tol * (e * 1000.0 / n) : tol;
      last = e;
      if (deviation < allowed) removable[e - 1] = 1;
      // Written as a negation so that a deviation that is not a number also ends the stretch.
      if (!(deviation <= allowed)) break;
    }
    a = last;
  }
  return removable;
}

// ------------------------------------------------------------ tabulation

// Evaluates function record k with its abscissa at s (mode 1: the free
// variable, mode 2: the time), the time set back to 0 afterwards.
class Sampler {
 public:
  // A constant function has no free variable, so variable_ stays 0 and no table entry is touched.
  // Otherwise the driven entry is saved here and put back by the destructor, so later evaluations
  // see the value from before the sampling.
  Sampler(std::int32_t k, std::int32_t mode, std::int32_t free_variable) : k_(k), mode_(mode) {
    if (mode == 1 && free_variable >= 1 && free_variable <= 3) variable_ = kFreeVariableCodes[free_variable] - 3000;
    if (mode == 2) variable_ = kTimeVariable;
    if (variable_ > 0) saved_ = expression_variables[variable_];
  }
  ~Sampler() {
    if (variable_ > 0) expression_variables[variable_] = saved_;
  }
  double operator()(double s) const {
    if (variable_ > 0) expression_variables[variable_] = s;
    // For a function of time the clock must move with the table entry, as the evaluator's cache
    // and integration read the clock, not the entry.
    if (mode_ == 2) expression_run_state.time = s;
    const double value = evaluate_value(k_, 0);
    expression_run_state.time = 0.0;
    return value;
  }

 private:
  std::int32_t k_, mode_;
  int variable_ = 0;
  double saved_ = 0.0;
};

// Samples function m (record k) and appends its kept pairs, converted into
// the model's units, after the pairs of all earlier records.
void tabulate(std::int32_t m, std::int32_t k, const FunctionSampleRange& range, const FunctionDefinition& f) {
  // The end of a time range is the termination time, so a termination time of 0 is reported here
  // as an empty interval.
  if (range.x1 >= range.x2) input_error(kCodeFunction, m, 0, 0, kInvalidInterval, 1);
  const std::int32_t n = range.n;
  const Sampler sample(k, range.mode, curve_record(k)[curve_int::free_variable]);
  std::vector<double> y(n + 2, 0.0);
  // Even pre-sampling whose last point lies one step before x2: 0 to 10 with 200 points steps by
  // 0.05 and ends at 9.95. density_at counts on this spacing.
  for (std::int32_t i = 1; i <= n; ++i) y[i] = sample(range.x1 + (i - 1) * (range.x2 - range.x1) / n);
  const std::vector<double> s = point_abscissae(y, n, range.x1, range.x2, m);
  std::vector<double> v(n + 1, 0.0);
  // The function is evaluated again at the final abscissae; thinning judges these values, not y,
  // which serves only to place the points.
  for (std::int32_t i = 1; i <= n; ++i) v[i] = sample(s[i]);
  const std::vector<char> removable = removable_points(s, v, n, range.rate_tolerance != 0);

  std::int64_t kept = 0;
  for (std::int32_t i = 1; i <= n; ++i) kept += removable[i] == 0 ? 1 : 0;
  const std::int64_t first = curve_store.pairs_used + 1;
  reserve_curve_pairs(first + kept);
  std::int64_t p = first - 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (removable[i] != 0) continue;
    double* xy = curve_pair(++p);
    // Conversion comes after placing and thinning, which therefore work in the function's own
    // units.
    xy[0] = unit_convert(s[i], f.abscissa, f.unit_system);
    xy[1] = unit_convert(v[i], f.ordinate, f.unit_system);
  }
  // Fetched after the reservation, because a pointer into the pools holds only until they grow.
  std::int32_t* rec = curve_record(k);
  rec[curve_int::first_point] = static_cast<std::int32_t>(first);
  rec[curve_int::last_point] = static_cast<std::int32_t>(p);
  curve_store.pairs_used = p;
}

// ------------------------------------------------------------ report

std::string pair_report_line(double x, double y) {
  std::string line;
  put_es(line, x, 12, 4);
  put_es(line, y, 12, 4);
  return line;
}

void write_report_line(const std::string& line) {
  if (echo_enabled == 1 && unit_is_open(kReportUnit)) write_line(kReportUnit, line);
}

std::string ordinate_header(const std::string& title, int has_title) {
  return has_title != 0 ? "#!" + std::string(trim_right(title)) + "*" : std::string("#!Function value*");
}

// Opens a function's file anew; false when it cannot be written.
bool open_function_file(std::int32_t id) {
  return open_unit(kCurveFileUnit, output_path(numbered_file_name("function_000000.out", id)),
                   UnitOptions{UnitStatus::replace});
}

// Compiles function m into slot k, freezes its parameters and sets its
// provisional kind and free variable.
void compile_function(std::int32_t m, std::int32_t k, const FunctionDefinition& f) {
  if (f.unit_system != 0 && f.abscissa == 0 && f.ordinate == 0) {
    input_error(kCodeFunction, m, 1, 0, kConversionNeedsType, 1);
  }
  set_message_context(kCodeFunction, m, 2, 0);
  InputLine line = make_input_line(expression_text(k));
  std::int32_t level = 0;
  std::int32_t needs[kExpressionNeeds] = {};
  compile_expression(k, line, 1, kLineLength, level, needs, 0, 0, 0);

  std::int32_t free_variable = 0;
  // Exactly one needed quantity becomes the free variable, numbered from 1; a second one sets it
  // back to 0, as there is then no single abscissa to tabulate over.
  for (int i = 0; i < kExpressionNeeds; ++i) {
    if (needs[i] != 1) continue;
    if (free_variable != 0) {
      free_variable = 0;
      break;
    }
    free_variable = i + 1;
  }
  // Parameters keep the values they had when the definition was read.
  const bool tabulated = function_sample_range(level, free_variable, f.abscissa).mode != 0;
  std::int32_t* types = function_types(k);
  double* values = function_values(k);
  for (int i = 0; i < kSlotPositions; ++i) {
    const std::int32_t code = types[i];
    if (code <= kTokenLiteral) continue;
    double value = definition_real(f, 2 + i);
    // Codes above the literal code come in groups of 20 per parameter: offsets 1 to 20 belong to
    // parameter 1 and offset 21 to parameter 2.
    const std::int32_t parameter = (code - kTokenLiteral - 1) / kParameterValues + 1;
    // A tabulated function keeps its parameter values as they were given, since tabulate converts
    // the finished pairs instead. Other functions are evaluated directly, so their parameters are
    // converted here.
    if (!tabulated && parameter <= parameter_count) {
      value = unit_convert(value, parameter_unit_kind_of(parameter), parameter_unit_system_of(parameter));
    }
    // From here on the position is a plain literal, so later changes of the parameter no longer
    // reach this function.
    types[i] = kTokenLiteral;
    values[i] = value;
  }
  std::int32_t* rec = curve_record(k);
  rec[curve_int::kind] = level;
  rec[curve_int::free_variable] = free_variable;
  rec[curve_int::integration_order] = f.order;
  rec[curve_int::abscissa_quantity] = f.abscissa;
  rec[curve_int::ordinate_quantity] = f.ordinate;
  double* reals = curve_record_reals(k);
  reals[curve_real::value] = unit_convert(definition_real(f, 0), f.ordinate, f.unit_system);
  reals[curve_real::slope] = unit_convert(definition_real(f, 1), f.ordinate, f.unit_system);
}

// Evaluates every function in turn until no kind changes: a function that
// refers to another takes on the other's kind through any chain of
// references, whatever the order of their definitions.
void propagate_kinds() {
  const std::int32_t c = curve_store.curve_count;
  const std::int32_t f = curve_store.function_count;
  std::vector<std::int32_t> before(f + 1);
  // Kinds only rise and are at most 3, so this ends.
  for (std::int32_t pass = 0; pass <= 3 * f + 1; ++pass) {
    // Each pass but the last raises at least one kind; with 2 functions that is at most 6 raising
    // passes and one that finds no change, within the 8 allowed.
    for (std::int32_t m = 1; m <= f; ++m) before[m] = curve_record(c + m)[curve_int::kind];
    for (std::int32_t m = 1; m <= f; ++m) {
      set_message_context(kCodeFunction, m, 2, 0);
      // The value is dropped; the evaluation is run for the kind it leaves in the record.
      evaluate_value(c + m, 1);
    }
    bool changed = false;
    for (std::int32_t m = 1; m <= f; ++m) changed = changed || before[m] != curve_record(c + m)[curve_int::kind];
    if (!changed) return;
  }
}

}  // namespace

FunctionSampleRange function_sample_range(std::int32_t level, std::int32_t free_variable,
                                          std::int32_t abscissa_quantity) {
  FunctionSampleRange r;
  // A single free variable decides the range alone, whatever the level.
  switch (free_variable) {
    case 1:
      r = {1, 200, 0.0, 10.0, 0};
      return r;
    case 2:
      r = {1, 100000, 0.0, 100000.0, 1};
      return r;
    case 3:
      r = model_unit_system == 4 ? FunctionSampleRange{1, 200, -459.0, 4040.0, 0}
                                 : FunctionSampleRange{1, 200, 0.0, 2500.0, 0};
      return r;
    default:
      break;
  }
  // Level 1 is sampled over time only if the abscissa is declared as time; without that it falls
  // through to the default range.
  if (free_variable == 0 && level == 1 && abscissa_quantity == kTimeQuantity) {
    return {2, 1000, 0.0, curve_store.termination_time, 0};
  }
  // A constant is sampled at two points, 0 and 1, and both are kept, because removable_points
  // marks nothing for n <= 3.
  if (free_variable == 0 && level == 0) return {1, 2, 0.0, 1.0, 0};
  return r;
}

void echo_functions() {
  const std::int32_t c = curve_store.curve_count;
  const std::int32_t nf = curve_store.function_count;
  if (nf == 0) return;
  const KeywordData d = keyword_data(kCodeFunction);
  reserve_function_slots(c + nf + 1);
  // All functions are compiled before any is evaluated, since one may refer to another that is
  // defined later.
  for (std::int32_t m = 1; m <= nf; ++m) compile_function(m, c + m, definition(d, m));
  propagate_kinds();

  bool heading = false;
  for (std::int32_t m = 1; m <= nf; ++m) {
    const std::int32_t k = c + m;
    const FunctionDefinition f = definition(d, m);
    set_message_context(kCodeFunction, m, 2, 0);
    std::int32_t* rec = curve_record(k);
    // Kept apart from level, because the field or scalar type in the report comes from the
    // propagated kind, not from the one stored below.
    const std::int32_t propagated = rec[curve_int::kind];
    std::int32_t level = propagated;
    const FunctionSampleRange range = function_sample_range(level, rec[curve_int::free_variable], f.abscissa);
    // An empty range lifts the kind to at least 2, and a nonzero integration order then sets 2
    // whatever was found. The stored kind is at least 1, so a constant of level 0, sampled over 0
    // to 1, ends as kind 1.
    if (range.x1 == range.x2) level = std::max(level, 2);
    if (f.order != 0) level = 2;
    rec[curve_int::kind] = std::max(level, 1);

    const bool visible = curve_id_visible(f.id);
    const bool file = visible && echo_enabled == 1 && rec[curve_int::user_output] == 0;
    std::string title(80, ' ');
    int has_title = 0;
    copy_title(definition_title(f), title, has_title);
    const std::string raw_title = definition_title(f);
    if (visible) {
      if (!heading) {
        echo_heading("[ ANALYTICALLY DEFINED FUNCTIONS ]");
        echo_blank_line();
        heading = true;
      }
      echo_int("  FUNCTION ID                 ", f.id, 30, 1);
      echo_text("  TITLE                       ", title, 30);
      echo_text("  Type                        ", propagated == kCurveField ? "field" : "scalar", 30);
    }
    const std::string expression(trim_right(expression_text(k)));

    if (range.mode == 0) {
      // A last point one below the first marks an empty pair range; pairs_used does not move, so
      // the next table starts at the same place.
      rec[curve_int::first_point] = static_cast<std::int32_t>(curve_store.pairs_used + 1);
      rec[curve_int::last_point] = static_cast<std::int32_t>(curve_store.pairs_used);
      rec[curve_int::free_variable] = 0;
      if (visible) {
        echo_text("  Expression                  ", expression, 30);
        echo_blank_line();
      }
      // The file gets its headers only; its values come from write_function_outputs, which opens
      // it as an existing file and so depends on this step.
      if (file && rec[curve_int::kind] == kCurveAnalytic && open_function_file(f.id)) {
        write_curve_column_header(kCurveFileUnit, "#.Time*", kTimeQuantity);
        write_curve_column_header(kCurveFileUnit, ordinate_header(raw_title, has_title), f.ordinate);
        close_unit(kCurveFileUnit);
      }
      continue;
    }

    tabulate(m, k, range, f);
    // tabulate may have grown the pools, so the record pointer is taken again.
    rec = curve_record(k);
    const std::int32_t first = rec[curve_int::first_point];
    const std::int32_t last = rec[curve_int::last_point];
    bool written = false;
    if (file && open_function_file(f.id)) {
      write_curve_column_header(kCurveFileUnit, "#.x*", f.abscissa);
      write_curve_column_header(kCurveFileUnit, ordinate_header(raw_title, has_title), f.ordinate);
      for (std::int32_t p = first; p <= last; ++p) {
        write_line(kCurveFileUnit, curve_file_line(curve_pair(p)[0], curve_pair(p)[1]));
      }
      close_unit(kCurveFileUnit);
      written = true;
    }
    if (!visible) continue;
    if (range.mode == 1) {
      echo_text("  Expression                  ", expression, 30);
      echo_blank_line();
    } else {
      // A time table is listed in the report only when its file was written too.
      if (written) {
        echo_blank_line();
        write_report_line("  x           y");
        for (std::int32_t p = first; p <= last; ++p) {
          write_report_line(pair_report_line(curve_pair(p)[0], curve_pair(p)[1]));
        }
      }
      echo_blank_line();
    }
  }
}

// ------------------------------------------------------------ field functions

void setup_field_functions(int mode) {
  // Mode 1 counts the field functions and checks the limit, mode 2 stores their IDs, and mode 3
  // evaluates them at every point. Each mode counts afresh in definition order, so field k means
  // the same function in all three.
  const KeywordData d = keyword_data(kCodeFunction);
  std::int32_t count = 0;
  for (std::int32_t m = 1; m <= d.records; ++m) {
    const FunctionDefinition f = definition(d, m);
    if (f.field_flag == 0) continue;
    // Fields are numbered from 1 and field k uses table entry 200 + k, so at most 799 fit: field
    // 799 takes entry 999, the last one.
    ++count;
    // A field's value at the point being evaluated sits in the variable
    // table after the fixed variables: the table bounds the count.
    if (mode == 1 && count > kExpressionVariableCount - kFieldVariableBase - 1)
      record_error(kCodeFunction, m,
                   "More than " + std::to_string(kExpressionVariableCount - kFieldVariableBase - 1) + " field functions");
    // Each field owns ten integers, and its ID goes into the first.
    if (mode == 2) pool_i[ip_field_idata + 10 * std::int64_t{count - 1}] = f.id;
    if (mode != 3) continue;
    std::int32_t id = f.id;
    const std::int32_t k = curve_u2i(id, 0);
    if (k == 0) input_error(kCodeFunction, 0, 0, 0, kInvalidCurveId, 1);
    // Ties the record to its field number, the same number under which the point values are stored
    // below.
    curve_record(k)[curve_int::external_slot] = count;
    set_message_context(kCodeFunction, m, 2, 0);
    for (int t = 1; t <= 9; ++t) {
      const int elements = model_counts.element_type_counts[t - 1];
      const int points = model_counts.points_per_element[t - 1];
      for (int j = 1; j <= elements; ++j) {
        for (int a = 1; a <= points; ++a) {
          double xyz[3];
          ip_coord_(&j, &t, &a, xyz);
          // The point's coordinates serve as current and initial position alike, so x equals X
          // here. The table entries must be set before load_curve evaluates the function, because
          // its abscissa argument is just 0.
          set_position_variables(xyz, xyz);
          expression_variables[101] = j;  // element, type and point for "hist"
          expression_variables[102] = t;
          expression_variables[103] = a;
          expression_variables[163] = get_ip_history_var_c(j, t, a);  // sigy0
          set_ip_field(j, t, a, count, load_curve(k, 0.0));
        }
      }
    }
  }
  if (mode == 1) model_counts.field_count = count;
}

// ------------------------------------------------------------ output

void write_function_outputs() {
  if (echo_enabled != 1) return;
  const std::int32_t n = curve_store.curve_count + curve_store.function_count;
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t* rec = curve_record(k);
    if (rec[curve_int::kind] != kCurveAnalytic || rec[curve_int::user_output] != 0) continue;
    const std::int32_t id = rec[curve_int::id];
    if (!curve_id_visible(id)) continue;
    // Evaluated at the current time, so each call adds one line per function with that time as its
    // abscissa.
    const double value = evaluate_value(k, 0);
    const std::string path = output_path(numbered_file_name("function_000000.out", id));
    if (!open_unit(kCurveFileUnit, path, UnitOptions{UnitStatus::old_file, UnitForm::formatted, UnitPosition::append}))
      continue;
    write_line(kCurveFileUnit, curve_file_line(expression_run_state.time, value));
    close_unit(kCurveFileUnit);
  }
}

extern "C" void load_function_(const std::int32_t* k, const double* x, double* result, const double* pressure,
                               const double* plastic_strain, const double* sigy0, const double* temperature,
                               const double* damage) {
  // The index is the variable code minus 3000, so pressure is code 3151 and damage 3171. The
  // values must be in place before load_curve_ evaluates. They go into the shared table, so a
  // thread that bound its own table does not read them.
  expression_variables[151] = *pressure;
  expression_variables[162] = *plastic_strain;
  expression_variables[163] = *sigy0;
  expression_variables[168] = *temperature;
  expression_variables[171] = *damage;
  load_curve_(k, x, result);
}
