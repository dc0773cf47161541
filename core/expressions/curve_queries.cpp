#include "core/expressions/curve_queries.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/database/fixed_format.h"
#include "core/expressions/curves.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"

namespace {

constexpr double kNone = 1.0e20;
constexpr int kInvalidCurveId = 10;
constexpr int kKinematicHardening = 79;
// Steps of the inverse search on an analytic record before it gives up.
constexpr int kInverseStepLimit = 1000000;

// Per-thread cursors: the pair index found by the last look-up of a record,
// in a small direct-mapped table (plain data, so no thread-exit work and no
// allocation). A stale entry is only a starting guess: it is checked before
// use, so results never depend on it.
struct Cursor {
  std::int32_t record;
  std::int32_t pair;
};
constexpr int kCursorSlots = 256;
thread_local Cursor cursors[kCursorSlots];

inline double pair_x(std::int64_t p) { return pool_r[ip_lc_val + 2 * (p - 1)]; }
inline double pair_y(std::int64_t p) { return pool_r[ip_lc_val + 2 * (p - 1) + 1]; }

// The first pair p in f+1 .. l whose abscissa is at least x, or l+1. The
// abscissae of every record never decrease, so the pairs below p are exactly
// those with an abscissa below x (or every pair for a NaN).
inline std::int32_t segment_end(std::int32_t k, std::int32_t f, std::int32_t l, double x) {
  Cursor& cursor = cursors[k & (kCursorSlots - 1)];
  auto at_or_above = [x](std::int64_t i) { return pair_x(i) >= x; };
  if (cursor.record == k) {
    std::int32_t p = cursor.pair;
    for (int tries = 0; tries < 2 && p >= f + 1 && p <= l + 1; ++tries, ++p) {
      const bool upper_ok = p > l || at_or_above(p);
      if (!upper_ok) continue;  // x lies further on: try the next segment
      if (p == f + 1 || !at_or_above(p - 1)) {
        cursor.pair = p;
        return p;
      }
      break;  // x lies below this segment
    }
  }
  std::int32_t p;
  if (at_or_above(f + 1)) {
    p = f + 1;  // at or below the second abscissa: the first segment
  } else if (!at_or_above(l)) {
    p = l + 1;  // above the last abscissa (or a NaN): the last segment
  } else {
    // x_(f+1) < x <= x_l. Guess from the position of x in the abscissa range
    // (exact for evenly spaced points), widen by doubling steps until the
    // answer is bracketed as x_lo < x <= x_hi, then bisect.
    const double x_first = pair_x(f);
    const double t = (x - x_first) / (pair_x(l) - x_first);
    const std::int32_t g = std::clamp(f + 1 + static_cast<std::int32_t>(t * (l - f)), f + 2, l);
    std::int32_t lo = g, hi = g;
    if (at_or_above(g)) {
      for (std::int32_t step = 1;; step *= 2) {
        lo = std::max(hi - step, f + 1);
        if (!at_or_above(lo)) break;
        hi = lo;
      }
    } else {
      for (std::int32_t step = 1;; step *= 2) {
        hi = std::min(lo + step, l);
        if (at_or_above(hi)) break;
        lo = hi;
      }
    }
    p = lo + 1;
    for (std::int32_t len = hi - lo; len > 1;) {
      const std::int32_t half = len / 2;
      p = at_or_above(p + half - 1) ? p : p + half;
      len -= half;
    }
  }
  cursor.record = k;
  cursor.pair = p;
  return p;
}

struct Interpolation {
  bool ok;  // false: the record has no segment (last_point 0)
  double value;
  double slope;
};

inline Interpolation interpolate(std::int32_t k, const std::int32_t* rec, double x) {
  const std::int32_t f = rec[curve_int::first_point];
  const std::int32_t l = rec[curve_int::last_point];
  const std::int32_t p = l <= f ? f + 1 : segment_end(k, f, l, x);
  const std::int32_t q = std::min(p, l);
  if (q <= 1 || q - 1 < f) return {false, 0.0, 0.0};
  const double xa = pair_x(q - 1), ya = pair_y(q - 1);
  const double xb = pair_x(q), yb = pair_y(q);
  if (xa == xb) return {true, yb, 0.0};  // a zero-length segment has no slope
  const double w = (x - xa) / (xb - xa);
  return {true, (1.0 - w) * ya + w * yb, (yb - ya) / (xb - xa)};
}

// Whether look-ups of this thread store into the records' value cache.
thread_local bool cache_stores = true;

inline void store_relaxed(double& target, double v) {
  std::atomic_ref<double> ref(target);
  // Skipping equal stores keeps the cache line shared between the threads
  // that look the same curve up at the same abscissa.
  if (ref.load(std::memory_order_relaxed) != v) ref.store(v, std::memory_order_relaxed);
}

bool function_record(std::int32_t k) {
  return k > curve_store.curve_count && k <= curve_store.curve_count + curve_store.function_count;
}

double evaluate_record(std::int32_t k, std::int32_t fresh) {
  double values[kSlotPositions];
  values[0] = 0.0;
  evaluate_function(k, values, 0, fresh);
  return values[0];
}

void load(std::int32_t k, double x, double& result, std::int32_t fresh) {
  if (k < 1 || k > curve_store.record_count) {
    result = 0.0;
    return;
  }
  const std::int32_t* rec = curve_record(k);
  const std::int32_t slot = rec[curve_int::external_slot];
  if (slot != 0 && expression_run_state.model_phase != 1) {
    result = evaluation_context().variables[kFieldVariableBase + slot];
    return;
  }
  if (rec[curve_int::kind] == kCurveTabulated) {
    const Interpolation r = interpolate(k, rec, x);
    if (r.ok) {
      result = r.value;
      if (!cache_stores) return;
      double* reals = curve_record_reals(k);
      store_relaxed(reals[curve_real::value], r.value);
      store_relaxed(reals[curve_real::slope], r.slope);
      return;
    }
    // A function that set-up has not tabulated yet (its points are built in
    // definition order) is still evaluated by its expression.
    if (!(function_record(k) && rec[curve_int::first_point] == 0)) {
      result = 0.0;
      return;
    }
  }
  result = evaluate_record(k, fresh);
}

bool has_pairs(const std::int32_t* rec) {
  return rec[curve_int::last_point] >= rec[curve_int::first_point] && rec[curve_int::last_point] > 0;
}

bool valid_record(std::int32_t k) { return k >= 1 && k <= curve_store.record_count; }

// Tabulated inverse: the first pair p in f+1 .. l with an ordinate of at
// least y, and the segment ending at min(p, l).
bool inverse_segment(const std::int32_t* rec, double y, double& x, double& slope) {
  const std::int32_t f = rec[curve_int::first_point];
  const std::int32_t l = rec[curve_int::last_point];
  if (l <= f || f < 1) return false;
  std::int32_t p = f + 1;
  while (p <= l && !(pair_y(p) >= y)) ++p;
  const std::int32_t q = std::min(p, l);
  const double xa = pair_x(q - 1), ya = pair_y(q - 1);
  const double xb = pair_x(q), yb = pair_y(q);
  slope = xb != xa ? (yb - ya) / (xb - xa) : 0.0;
  const double w = ya != yb ? (y - ya) / (yb - ya) : 0.0;
  x = (1.0 - w) * xa + w * xb;
  return true;
}

// g(x) of the extended piecewise-linear function, on segment (a, a+1).
double on_segment(std::int32_t a, double x) {
  const double xa = pair_x(a), ya = pair_y(a), xb = pair_x(a + 1), yb = pair_y(a + 1);
  if (xb == xa) return yb;
  const double w = (x - xa) / (xb - xa);
  return (1.0 - w) * ya + w * yb;
}

}  // namespace

// ------------------------------------------------------------ look-ups

extern "C" std::int32_t curve_u2i_(const std::int32_t* id_in, const std::int32_t* command) {
  const std::int32_t id = *id_in;
  const std::int32_t k = curve_record_of_id(id);
  if (k != 0) return k;
  if (*command != 0) input_error(*command, 0, 0, 0, kInvalidCurveId, 1);
  return 0;
}

extern "C" void load_curve_(const std::int32_t* k, const double* x, double* result) { load(*k, *x, *result, 0); }

void set_curve_cache_stores(bool on) { cache_stores = on; }

void load_curve_uncached(std::int32_t k, double x, double& result) { load(k, x, result, 1); }

void update_curve_values() {
  const double t = expression_run_state.time;
  const std::int32_t n = std::min(curve_store.curve_count + curve_store.function_count, curve_store.record_count);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t* rec = curve_record(k);
    double* reals = curve_record_reals(k);
    if (rec[curve_int::kind] == kCurveTabulated) {
      const Interpolation r = interpolate(k, rec, t);
      if (!r.ok) continue;
      store_relaxed(reals[curve_real::value], r.value);
      store_relaxed(reals[curve_real::slope], r.slope);
    } else if (rec[curve_int::kind] == kCurveAnalytic) {
      double value = 0.0;
      load_curve_uncached(k, t, value);
      store_relaxed(reals[curve_real::value], value);
    }
  }
}

void reset_function_curves() {
  for (std::int32_t k = 1; k <= curve_store.record_count; ++k) {
    std::int32_t* rec = curve_record(k);
    if (rec[curve_int::kind] == kCurveAnalytic) rec[curve_int::free_variable] = 0;
  }
}

std::int32_t curve_kind(std::int32_t k) { return valid_record(k) ? curve_record(k)[curve_int::kind] : 0; }

double curve_interpolate(std::int32_t k, double x) {
  if (!valid_record(k)) return 0.0;
  return interpolate(k, curve_record(k), x).value;
}

// ------------------------------------------------------------ queries

double curve_last_abscissa(std::int32_t id) {
  const std::int32_t k = curve_record_of_id(id);
  if (!valid_record(k)) return kNone;
  const std::int32_t* rec = curve_record(k);
  if (rec[curve_int::kind] != kCurveTabulated || !has_pairs(rec)) return kNone;
  return pair_x(rec[curve_int::last_point]);
}

void att_curve_extrapolation(std::int32_t id, double end) {
  const std::int32_t k = curve_record_of_id(id);
  if (k == 0 || !std::isfinite(end)) return;
  const std::int32_t* rec = curve_record(k);
  if (rec[curve_int::kind] != kCurveTabulated || !has_pairs(rec)) return;
  const auto number = [](double v) {
    std::string text;
    put_e(text, v, 12, 4, 0, 1);
    return std::string(trim_blanks(text));
  };
  const std::string line = "  Extrapolated from its last point (x = " +
                           number(curve_pair(rec[curve_int::last_point])[0]) + ") to " +
                           number(curve_interpolate(k, end)) + " at x = " + number(end);
  att_label(line, static_cast<int>(line.size()));
}

double curve_abscissa_of_max(std::int32_t k) {
  if (!valid_record(k)) return kNone;
  const std::int32_t* rec = curve_record(k);
  if (rec[curve_int::kind] != kCurveTabulated || !has_pairs(rec)) return kNone;
  double best = -kNone, at = kNone;
  for (std::int32_t p = rec[curve_int::first_point]; p <= rec[curve_int::last_point]; ++p) {
    if (pair_y(p) > best) {
      best = pair_y(p);
      at = pair_x(p);
    }
  }
  return at;
}

double curve_first_zero(std::int32_t k) {
  if (!valid_record(k)) return kNone;
  const std::int32_t* rec = curve_record(k);
  if (rec[curve_int::kind] != kCurveTabulated || !has_pairs(rec)) return kNone;
  for (std::int32_t p = rec[curve_int::first_point]; p <= rec[curve_int::last_point]; ++p) {
    if (pair_y(p) == 0.0) return pair_x(p);
  }
  return kNone;
}

namespace {

// Largest of 0 and pick(y) over the ordinates y of record k's pairs; a pick
// that is not a number is kept when `keep_nan`.
template <typename Pick>
double largest_ordinate(std::int32_t k, Pick pick, bool keep_nan) {
  if (!valid_record(k)) return 0.0;
  const std::int32_t* rec = curve_record(k);
  double best = 0.0;
  if (!has_pairs(rec)) return best;
  for (std::int32_t p = rec[curve_int::first_point]; p <= rec[curve_int::last_point]; ++p) {
    const double y = pick(pair_y(p));
    if (keep_nan ? !(y <= best) : y > best) best = y;
  }
  return best;
}

}  // namespace

double curve_max_ordinate(std::int32_t k) {
  return largest_ordinate(k, [](double y) { return y; }, false);
}

double curve_max_abs_ordinate(std::int32_t k) {
  return largest_ordinate(k, [](double y) { return std::fabs(y); }, true);
}

void curve_max_secant_slope(std::int32_t k, double& out) {
  out = 0.0;
  if (!valid_record(k)) return;
  const std::int32_t* rec = curve_record(k);
  if (!has_pairs(rec)) return;
  for (std::int32_t p = rec[curve_int::first_point]; p <= rec[curve_int::last_point]; ++p) {
    if (pair_x(p) != 0.0) out = std::max(out, pair_y(p) / pair_x(p));
  }
}

void curve_minmax_in_interval(std::int32_t k, double x1, double x2, double& min, double& max) {
  min = kNone;
  max = -kNone;
  if (!valid_record(k)) return;
  const std::int32_t* rec = curve_record(k);
  const std::int32_t f = rec[curve_int::first_point];
  const std::int32_t l = rec[curve_int::last_point];
  if (rec[curve_int::kind] != kCurveTabulated || l <= f || f < 1) return;
  for (std::int32_t p = f + 1; p <= l; ++p) {
    const double x = pair_x(p);
    if (x < x1 || x > x2) continue;
    min = std::min(min, pair_y(p));
    max = std::max(max, pair_y(p));
  }
}

void curve_inverse(std::int32_t k, double y, double& slope, double& x, double dx, std::int32_t variable) {
  if (!valid_record(k)) return;
  const std::int32_t* rec = curve_record(k);
  if (rec[curve_int::kind] == kCurveTabulated) {
    inverse_segment(rec, y, x, slope);
    return;
  }
  double& carrier = expression_variables[std::clamp(variable, 0, kExpressionVariableCount - 1)];
  auto value_at = [&](double s) {
    carrier = s;
    return evaluate_record(k, 0);
  };
  double x0 = x;
  double f0 = value_at(x0);
  double x1 = x0, f1 = f0;
  auto gap = [y](double d) { return y != 0.0 ? d / y : d; };
  int steps = 0;
  if (f0 <= y) {
    x1 = x0 + dx;
    f1 = value_at(x1);
    while (gap(y - f1) > 0.001) {
      if (++steps > kInverseStepLimit) input_error(kCodeMaterialCommands, 0, 0, 0, kKinematicHardening, 1);
      x0 = x1;
      f0 = f1;
      x1 = x0 + dx;
      f1 = value_at(x1);
    }
    slope = (f1 - f0) / dx;
  } else {
    x1 = x0 - dx;
    f1 = value_at(x1);
    while (gap(f1 - y) > 0.001) {
      if (++steps > kInverseStepLimit) input_error(kCodeMaterialCommands, 0, 0, 0, kKinematicHardening, 1);
      x0 = x1;
      f0 = f1;
      x1 = x0 - dx;
      f1 = value_at(x1);
    }
    slope = (f0 - f1) / dx;
  }
  if (f1 != f0) {
    const double t = (y - f0) / (f1 - f0);
    x = (1.0 - t) * x0 + t * x1;
  } else if (y != f0) {
    input_error(kCodeMaterialCommands, 0, 0, 0, kKinematicHardening, 1);
  }
}

void curve_inverse_table(std::int32_t k, double y, double& x) {
  if (!valid_record(k)) return;
  const std::int32_t* rec = curve_record(k);
  if (rec[curve_int::kind] != kCurveTabulated) return;
  double slope = 0.0;
  inverse_segment(rec, y, x, slope);
}

double curve_integral(std::int32_t k, double x1, double x2) {
  if (!valid_record(k)) return 0.0;
  const std::int32_t* rec = curve_record(k);
  const std::int32_t f = rec[curve_int::first_point];
  const std::int32_t l = rec[curve_int::last_point];
  if (rec[curve_int::kind] != kCurveTabulated || l <= f || f < 1) return 0.0;
  if (x1 > x2) return -curve_integral(k, x2, x1);
  double sum = 0.0;
  const double xf = pair_x(f), xl = pair_x(l);
  // Below the first abscissa: the continued first segment.
  if (x1 < xf) {
    const double b = std::min(x2, xf);
    sum += (b - x1) * (on_segment(f, x1) + on_segment(f, b)) * 0.5;
  }
  // The segments, whole or cut at x1 or x2.
  for (std::int32_t i = f; i < l; ++i) {
    const double a = std::max(x1, pair_x(i));
    const double b = std::min(x2, pair_x(i + 1));
    if (!(b > a)) continue;
    const double ga = a == pair_x(i) ? pair_y(i) : on_segment(i, a);
    const double gb = b == pair_x(i + 1) ? pair_y(i + 1) : on_segment(i, b);
    sum += (b - a) * (ga + gb) * 0.5;
  }
  // Above the last abscissa: the continued last segment.
  if (x2 > xl) {
    const double s_last = pair_x(l) != pair_x(l - 1) ? (pair_y(l) - pair_y(l - 1)) / (pair_x(l) - pair_x(l - 1)) : 0.0;
    const double a = std::max(x1, xl);
    const double ga = pair_y(l) + (a - xl) * s_last;
    sum += 0.5 * (x2 - a) * (2.0 * ga + (x2 - a) * s_last);
  }
  return sum;
}

double curve_zero_stub(std::int32_t) { return 0.0; }

// ------------------------------------------------ services for other parts

int curve_store_entry_count() { return curve_store.curve_count + curve_store.function_count; }

int curve_store_find_entry(int user_id, bool) {
  // IDs are unique once the store is set up, so the first and the last
  // matching entry are the same.
  return curve_record_of_id(user_id);
}

int curve_store_entry_kind(int index) { return curve_kind(index); }

bool curve_store_value(int index, double x, double& result) {
  result = load_curve(index, x);
  return true;
}

bool curve_store_minmax(int index, double x1, double x2, double& min, double& max) {
  curve_minmax_in_interval(index, x1, x2, min, max);
  return true;
}

double curve_density_function(int curve, const double* centroid) {
  for (int i = 0; i < 3; ++i) {
    expression_variables[152 + i] = centroid[i];  // x, y, z
    expression_variables[176 + i] = centroid[i];  // X, Y, Z
  }
  return load_curve(curve, 0.0);
}
