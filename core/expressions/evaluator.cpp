/*
 * Runs a compiled operation list over a private copy of the slot's registers and reads the answer
 * from the registers still live at the end. The work is in run: it copies the stored values and
 * types, tries the value cache, loads variables and parameters, applies the operations in stored
 * order and collects the result as values or, through select_list, as integers. The type codes
 * steer each step: an operation retires an operand by setting its type to 0, and later steps then
 * pass over it. Only evaluate_function uses the value cache, under a lock when the function
 * integrates over time; the other entry points pass an empty CacheRecord. Counts, rows and
 * undefined results go to the calling thread's context.
 */
#include "core/expressions/evaluator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/parameter_table.h"
#include "core/expressions/tokenizer.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr int N = kSlotPositions;
// Degrees per radian as the single-precision value of 57.29578.
constexpr double kDegree = 57.295780181884766;

// While this is null, run sends model codes to model_not_available instead.
ModelIntrinsicFn model_intrinsics = nullptr;

// Functions integrated over time advance under this lock (recursive: a
// function may call another one).
std::recursive_mutex integration_lock;

// The limit includes 3000 itself, which gather_values and scatter_values leave out.
bool live(const RegisterFile& r, std::int32_t i) { return r.type[i] >= 3000; }

// Values of the registers lo..hi whose type code is above 3000, in order.
int gather_values(const RegisterFile& r, std::int32_t lo, std::int32_t hi, double* out, int capacity) {
  int n = 0;
  for (std::int32_t i = lo; i <= hi && n < capacity; ++i) {
    if (r.type[i] > 3000) out[n++] = r.value[i];
  }
  return n;
}

// Writes values back, in order, into the registers lo..hi whose type code is
// above 3000.
void scatter_values(RegisterFile& r, std::int32_t lo, std::int32_t hi, const double* values, int n, bool negate) {
  // The type test is the same as in gather_values, so value j returns to the register it came
  // from, provided no type code changed in between. Separators inside the range stay where they
  // are.
  int j = 0;
  for (std::int32_t i = lo; i <= hi && j < n; ++i) {
    if (r.type[i] > 3000) r.value[i] = negate ? -values[j++] : values[j++];
  }
}

// Moved arguments: the live registers of lo..hi, cleared as they are taken;
// the first 20 are kept.
int move_arguments(RegisterFile& r, std::int32_t lo, std::int32_t hi, double* args) {
  // Registers beyond the first 20 live ones are still cleared but not counted, so the returned
  // count never exceeds the size of args. Callers write their target after this call, because the
  // target may lie inside the cleared range.
  int n = 0;
  for (std::int32_t i = lo; i <= hi; ++i) {
    if (!live(r, i)) continue;
    if (n < kMaxArguments) args[n++] = r.value[i];
    r.value[i] = 0.0;
    r.type[i] = 0;
  }
  return n;
}

// With 6 values in 2 rows starting at register 5, per_row is 3: registers 5 to 7 take the first
// row, 8 the separator, 9 to 11 the second row, and everything from 12 to the end of the range is
// cleared.
void write_layout(RegisterFile& r, std::int32_t from, std::int32_t to, const double* values, int count, int rows,
                  bool negate) {
  // count values in `rows` rows separated by ";" registers; the rest of the
  // range is cleared.
  const int per_row = count / std::max(rows, 1);
  std::int32_t i = from;
  for (int v = 0; v < count && i <= to; ++v) {
    if (v > 0 && v % per_row == 0) {
      r.value[i] = 0.0;
      r.type[i++] = kTokenRowSeparator;
      // The separator may have taken the last register of the range, so the limit is tested again
      // before the value is written.
      if (i > to) break;
    }
    r.value[i] = negate ? -values[v] : values[v];
    r.type[i++] = kTokenLiteral;
  }
  for (; i <= to; ++i) {
    r.value[i] = 0.0;
    r.type[i] = 0;
  }
}

// Square matrix of a "matmul" operand given row by row: 4 values a 2 by 2,
// 9 a 3 by 3, 6 a symmetric 3 by 3 as xx, yy, zz, xy, yz, zx.
int square_matrix(const double* v, int count, double* m) {
  if (count == 4) {
    std::copy(v, v + 4, m);
    return 2;
  }
  if (count == 6) {
    // Each shear value lands in two mirrored places: v[3] at entries 1 and 3, v[4] at 5 and 7,
    // v[5] at 2 and 6.
    const double full[9] = {v[0], v[3], v[5], v[3], v[1], v[4], v[5], v[4], v[2]};
    std::copy(full, full + 9, m);
    return 3;
  }
  std::copy(v, v + 9, m);
  return 3;
}

// The first operand lies in pos_b..pos_c and the second in pos_d..pos_e, while the product is
// written over the whole span pos_b..pos_e. Both operands are therefore copied out before anything
// is written. A count of 2 or 3 marks a vector, any other count a matrix.
void run_matmul(const OperationRecord& op, RegisterFile& r) {
  double a[kMaxArguments] = {}, b[kMaxArguments] = {};
  const int na = gather_values(r, op.pos_b, op.pos_c, a, kMaxArguments);
  const int nb = gather_values(r, op.pos_d, op.pos_e, b, kMaxArguments);
  const bool a_vector = op.count_a == 2 || op.count_a == 3;
  const bool b_vector = op.count_b == 2 || op.count_b == 3;
  if (na != op.count_a || nb != op.count_b) return;  // not a slot the compiler wrote
  double out[9] = {};
  int count = 0, rows = 1;
  if (a_vector && b_vector) {
    // Outer product.
    for (int i = 0; i < na; ++i) {
      for (int j = 0; j < nb; ++j) out[i * nb + j] = a[i] * b[j];
    }
    count = na * nb;
    rows = na;
  } else if (a_vector) {
    double m[9];
    const int n = square_matrix(b, nb, m);
    // A vector on the left is a row vector, so entry j sums over column j of the matrix. The
    // result is laid out as one row, and so is that of a matrix times a vector.
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) out[j] += a[i] * m[i * n + j];
    }
    count = n;
  } else if (b_vector) {
    double m[9];
    const int n = square_matrix(a, na, m);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) out[i] += m[i * n + j] * b[j];
    }
    count = n;
  } else {
    double ma[9], mb[9];
    // The dimension comes from the first operand alone, so both matrices must have the same one.
    const int n = square_matrix(a, na, ma);
    square_matrix(b, nb, mb);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int l = 0; l < n; ++l) out[i * n + j] += ma[i * n + l] * mb[l * n + j];
      }
    }
    count = n * n;
    rows = n;
  }
  write_layout(r, op.pos_b, op.pos_e, out, count, rows, op.negate == 1);
}

// The inverse goes back into the registers the matrix came from, which keeps its row separators in
// place. A count other than 4 or 9 leaves the registers unchanged.
void run_inverse(const OperationRecord& op, RegisterFile& r) {
  double m[kMaxArguments];
  const int n = gather_values(r, op.pos_b, op.pos_c, m, kMaxArguments);
  double out[9];
  if (n == 4) {
    const double det = m[0] * m[3] - m[1] * m[2];
    out[0] = m[3] / det;
    out[1] = -m[1] / det;
    out[2] = -m[2] / det;
    out[3] = m[0] / det;
  } else if (n == 9) {
    // The rows of the registers are the columns of the transpose, and the
    // inverse of the transpose is the transpose of the inverse.
    double det = 0.0;
    inv_3x3(m, out, det);
  } else {
    return;
  }
  scatter_values(r, op.pos_b, op.pos_c, out, n, op.negate == 1);
}

// Nine values are taken as a 3 by 3 and four as a 2 by 2, so 1 2 ; 3 4 becomes 1 3 ; 2 4. Any
// other count leaves the registers unchanged.
void run_transpose(const OperationRecord& op, RegisterFile& r) {
  double m[kMaxArguments];
  const int n = gather_values(r, op.pos_b, op.pos_c, m, kMaxArguments);
  const int dim = n == 9 ? 3 : n == 4 ? 2 : 0;
  if (dim == 0) return;
  double out[9];
  for (int i = 0; i < dim; ++i) {
    for (int j = 0; j < dim; ++j) out[i * dim + j] = m[j * dim + i];
  }
  scatter_values(r, op.pos_b, op.pos_c, out, n, op.negate == 1);
}

// The first three values are the axis and the fourth the angle in degrees. The axis is not
// normalized here, so it must have unit length for the result to be a rotation. Axis 0, 0, 1 with
// 90 degrees gives, up to rounding, the rows 0 -1 0, 1 0 0 and 0 0 1. The full layout takes 11
// registers: nine values and two separators.
void run_rotmat(const OperationRecord& op, RegisterFile& r) {
  double v[kMaxArguments] = {};
  gather_values(r, op.pos_b, op.pos_c, v, kMaxArguments);
  const double ax = v[0], ay = v[1], az = v[2];
  const double angle = v[3] / kDegree;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double out[9] = {ax * ax * t + c,      ax * ay * t - az * s, ax * az * t + ay * s,
                         ax * ay * t + az * s, ay * ay * t + c,      ay * az * t - ax * s,
                         ax * az * t - ay * s, ay * az * t + ax * s, az * az * t + c};
  write_layout(r, op.pos_b, op.pos_c, out, 9, 3, op.negate == 1);
}

// Tail of most operations: the operand registers that are not the target
// stop being values.
void tail(const OperationRecord& op, RegisterFile& r) {
  // An operand that shares its register with the target must keep its type, or the result would
  // vanish from the final collection. A pos_b of 0 means there is no second operand.
  if (op.pos_a != op.pos_c) r.type[op.pos_a] = 0;
  if (op.pos_b != op.pos_c && op.pos_b != 0) r.type[op.pos_b] = 0;
}

// Keeps every register index of an operation within 0..N. The first operand and the target must
// name a real register, while the other positions may be 0 for unused.
bool valid_positions(const OperationRecord& op) {
  auto ok = [](std::int32_t p) { return p >= 0 && p <= N; };
  return op.pos_a >= 1 && ok(op.pos_a) && ok(op.pos_b) && ok(op.pos_c) && op.pos_c >= 1 && ok(op.pos_d) &&
         ok(op.pos_e);
}

// The model intrinsics before the model look-ups exist: only what the
// command-file reading pass can answer without a model.
void model_not_available(const OperationRecord& op, RegisterFile& r, EvaluationCall& call) {
  EvaluationContext& context = evaluation_context();
  if (expression_run_state.model_phase == -1 && (op.opcode == kCodeCurve || op.opcode == kCodeFieldRef)) {
    double args[kMaxArguments] = {};
    const int n = move_arguments(r, op.pos_a, op.pos_b, args);
    // Taking the arguments cleared only live registers; this also removes separators between them,
    // which would otherwise be counted as rows.
    for (std::int32_t i = op.pos_a; i <= op.pos_b; ++i) r.type[i] = 0;
    const std::int32_t id = n > 0 ? round_to_id(args[0]) : 0;
    r.type[op.pos_c] = kTokenLiteral;
    if (op.opcode == kCodeCurve) {
      // The sign of the reference tells the two kinds apart: ID 12 is recorded as 12 for a curve
      // and as -12 for a field.
      context.expression_reference = id;
      r.value[op.pos_c] = -static_cast<double>(id);
    } else {
      context.expression_reference = -id;
    }
    return;
  }
  (void)call;
  const std::string name(expression_code_name(op.opcode));
  expression_console_error({"Error: Model quantities are not available to this expression" +
                                expression_error_location(),
                            "       Function " + (name.empty() ? std::to_string(op.opcode) : name)});
}

// Points into the shared pools and owns nothing; both pointers are set or both are null. idat[3]
// holds the kind and idat[6] the integration order, while rdat[1], rdat[3] and rdat[5] hold the
// value, its rate and its time.
struct CacheRecord {
  std::int32_t* idat = nullptr;
  double* rdat = nullptr;
};

// The pool holds plain doubles that several threads may read and write, so cache entries are
// accessed through atomic references.
double load_acquire(double& x) { return std::atomic_ref<double>(x).load(std::memory_order_acquire); }
void store_release(double& x, double v) { std::atomic_ref<double>(x).store(v, std::memory_order_release); }

// One evaluation of slot k (steps of the evaluator in order).
// Loads the model variables and the parameter values into the registers
// that name them. Returns the last register in use.
std::int32_t load_registers(RegisterFile& r, const double* variables) {
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= N; ++i) {
    const std::int32_t type = r.type[i];
    if (type == 0) continue;
    // Ends as the highest register with a nonzero type. Empty registers below it are allowed, and
    // later scans need go no further.
    n = i;
    if (type >= kTokenVariableFirst && type <= kTokenVariableLast) {
      r.value[i] = variables[type - 3000];
    } else if (type > kTokenLiteral) {
      // Parameter value slots count from 1 across all parameters, kParameterValues to each. The
      // integer division below turns the slot back into the parameter's number, also from 1.
      const std::int32_t slot = type - kTokenLiteral;
      r.value[i] = pool_r[ip_parm_value + slot - 1];
      mark_parameter_used((slot - 1) / kParameterValues + 1);
    }
  }
  return n;
}

// Selection mode: a relation gives a truth flag (list[0]), values an
// integer list with ranges spelled out. Returns the count.
std::int32_t select_list(const RegisterFile& r, std::int32_t n, std::int32_t* list, std::int32_t capacity) {
  list[0] = 0;
  // Live registers are taken in pairs around a relation, and one pair that holds is enough to set
  // the flag. For 3 > 2, left is 3 and right is 2, so list[0] becomes 1.
  std::int32_t relation = 0;
  bool relation_seen = false, pending = false;
  double left = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t type = r.type[i];
    if (type >= kTokenEqual && type <= kTokenNotEqual) {
      relation = type;
      relation_seen = true;
    } else if (live(r, i)) {
      if (!pending) {
        left = r.value[i];
        pending = true;
        continue;
      }
      const double right = r.value[i];
      const bool holds = (relation == kTokenEqual && left == right) || (relation == kTokenGreater && left > right) ||
                         (relation == kTokenLess && left < right) || (relation == kTokenNotEqual && left != right);
      if (holds) list[0] = 1;
      pending = false;
    }
  }
  if (relation_seen) return 1;
  std::int32_t count = 0;
  auto append = [&](std::int32_t v) {
    // The test comes before the write, so list is never written past its capacity.
    if (count >= capacity) expression_input_error_value(48, capacity);
    list[count++] = v;
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!live(r, i)) continue;
    const std::int32_t lo = round_to_id(r.value[i]);
    append(lo);
    // Operations leave cleared registers behind, so the range mark need not be the direct
    // neighbour of its lower bound. For 3..5,9 the loop appends 3, finds the mark, adds 4 and 5,
    // jumps to the register of 5 and goes on with 9.
    std::int32_t after = i + 1;
    while (after <= n && r.type[after] == 0) ++after;
    if (after > n || r.type[after] != kTokenRange) continue;
    std::int32_t upper = after + 1;
    while (upper <= n && !live(r, upper)) ++upper;
    if (upper > n) break;
    const std::int32_t hi = round_to_id(r.value[upper]);
    // Measures the whole range before filling it. With capacity 10 and only the lower bound 1
    // stored, 1..20 needs 19 more entries where 9 are left. The difference is taken in 64 bits
    // because two int32 bounds can lie further apart than an int32 can hold.
    if (hi > lo && std::int64_t{hi} - lo > std::int64_t{capacity} - count) expression_input_error_value(48, capacity);
    // The 64-bit counter lets the loop end even when hi is the largest int32. A falling range such
    // as 5..3 adds nothing here and keeps only the 5.
    for (std::int64_t v = std::int64_t{lo} + 1; v <= hi; ++v) append(static_cast<std::int32_t>(v));
    i = upper;
  }
  return count;
}

// The function's value cache: the value, its rate and its time; for an
// integrating function (order 1 or 2) the integral over the step in place
// of result[0].
void store_in_cache(const CacheRecord& cache, std::int32_t order, double now, double old_value, double old_slope,
                    double cache_time, double* result) {
  const double dt = expression_run_state.time_step;
  const double value = result[0];
  if (order == 0) {
    store_release(cache.rdat[1], value);
    if (now > cache_time) {
      // The rate is the change since the cached value over the time step: from 2 to 2.5 with a
      // step of 0.1 gives 5. The floor of 1e-20 avoids dividing by a zero step. A repeated
      // evaluation at the same time leaves rate and time alone.
      store_release(cache.rdat[3], (value - old_value) / std::max(dt, 1e-20));
      store_release(cache.rdat[5], now);
    }
  } else {
    // Order 2 advances the rate first and then uses the new rate for the value. With step 0.1, old
    // value 1, old rate 2 and result 10, the rate becomes 3 and the value 1.3.
    const double rate = order == 1 ? value : old_slope + dt * value;
    const double integral = order == 1 ? old_value + dt * value : old_value + dt * rate;
    result[0] = integral;
    store_release(cache.rdat[1], integral);
    store_release(cache.rdat[3], rate);
    // The time must be stored last, because run takes a matching time as proof that the value is
    // already there.
    store_release(cache.rdat[5], now);
  }
}

std::int32_t run(std::int32_t k, std::int32_t mode, std::int32_t skip_geometry, std::int32_t fresh, double* result,
                 std::int32_t* list, std::int32_t capacity, const CacheRecord& cache) {
  EvaluationContext& context = evaluation_context();
  // The context still holds the outcome of the thread's previous evaluation, so it is reset before
  // any operation can add to it.
  context.expression_reference = 0;
  context.current_slot = k;
  context.undefined_results = 0;
  std::int32_t python_count = 0;

  RegisterFile r;
  r.value[0] = 0.0;
  r.type[0] = 0;
  const double* stored_values = function_values(k);
  const std::int32_t* stored_types = function_types(k);
  // The store counts positions from 0 and the registers from 1. Working on a copy leaves the
  // compiled slot unchanged for the next evaluation.
  std::copy(stored_values, stored_values + N, r.value + 1);
  std::copy(stored_types, stored_types + N, r.type + 1);

  // The value cache of the function's CurveRecord.
  const double now = expression_run_state.time;
  const std::int32_t kind = cache.idat != nullptr ? cache.idat[3] : 0;
  const std::int32_t order = cache.idat != nullptr ? cache.idat[6] : 0;
  double old_value = 0.0, old_slope = 0.0, cache_time = 0.0;
  if (cache.rdat != nullptr) {
    old_value = load_acquire(cache.rdat[1]);
    old_slope = load_acquire(cache.rdat[3]);
    cache_time = load_acquire(cache.rdat[5]);
    // For an integrating function this return is what keeps a second request at the same time from
    // adding the step again, and it applies at time 0 too. Other functions use the cache only
    // after time 0 and for kinds up to 2.
    if (fresh == 0 && mode == 0 && cache_time == now && (order > 0 || (now > 0.0 && kind <= 2))) {
      // The value is stored before its time (release) and read again after
      // the time (acquire), so a time seen here comes with its value.
      result[0] = load_acquire(cache.rdat[1]);
      context.result_count = 1;
      context.result_rows = 1;
      return 1;
    }
  }

  // Register load: model variables and parameter values.
  const std::int32_t n = load_registers(r, context.variables);

  const std::int32_t length = std::min(function_length(k), kSlotOperations);
  double args[kMaxArguments];
  double python_results[N];
  EvaluationCall call{k, mode, skip_geometry, fresh, result, cache.idat};
  const std::int32_t* records = function_operations(k);
  for (std::int32_t j = 0; j < length; ++j) {
    OperationRecord op;
    std::memcpy(&op, records + j * kOperationFields, sizeof op);
    // A first operand of 0 marks the end of the list, and a position outside the registers ends it
    // as well.
    if (op.pos_a == 0 || !valid_positions(op)) break;
    r.value[op.pos_a] += static_cast<double>(op.id_offset);
    const std::int32_t code = op.opcode;
    double& target = r.value[op.pos_c];
    // This is a copy, while target is a reference. A case may therefore clear pos_a before writing
    // target, even when both are the same register.
    const double x = r.value[op.pos_a];
    switch (code) {
      case kTokenPlus:
      case kTokenMinus: {
        const double sign = code == kTokenPlus ? 1.0 : -1.0;
        // A single right-hand value is applied to the whole left range: 1, 2, 3 plus 10 gives 11,
        // 12, 13. Otherwise live registers are paired in order, so 1, 2 plus 10, 20 gives 11, 22,
        // and pairing stops when the right side runs out.
        if (op.count_b == 1) {
          const double v = sign * r.value[op.pos_d];
          for (std::int32_t i = op.pos_b; i <= op.pos_c; ++i) r.value[i] += v;
        } else {
          std::int32_t q = op.pos_d;
          for (std::int32_t i = op.pos_b; i <= op.pos_c; ++i) {
            if (!live(r, i)) continue;
            while (q <= op.pos_e && !live(r, q)) ++q;
            if (q > op.pos_e) break;
            r.value[i] += sign * r.value[q++];
          }
        }
        for (std::int32_t i = op.pos_d; i <= op.pos_e; ++i) {
          r.value[i] = 0.0;
          r.type[i] = 0;
        }
        // Skips tail, which would clear the type of pos_b, the first element of a result that
        // fills pos_b..pos_c.
        continue;
      }
      case kTokenTimes:
      case kTokenTimesMinus:
      case kTokenDivide:
      case kTokenDivideMinus: {
        const double f = r.value[op.pos_d];
        // Counted once per operation, however many elements are divided; each of them becomes 0.
        if (f == 0.0 && (code == kTokenDivide || code == kTokenDivideMinus)) ++context.undefined_results;
        for (std::int32_t i = op.pos_b; i <= op.pos_c; ++i) {
          double& v = r.value[i];
          switch (code) {
            case kTokenTimes: v = v * f; break;
            case kTokenTimesMinus: v = -(v * f); break;
            case kTokenDivide: v = f == 0.0 ? 0.0 : v / f; break;
            default: v = f == 0.0 ? 0.0 : v / (-f); break;
          }
        }
        for (std::int32_t i = op.pos_d; i <= op.pos_e; ++i) {
          r.value[i] = 0.0;
          r.type[i] = 0;
        }
        continue;
      }
      case kTokenPower: {
        const double exponent = r.value[op.pos_b];
        r.value[op.pos_a] = 0.0;
        r.value[op.pos_b] = 0.0;
        target = std::pow(x, exponent);
        break;
      }
      case kOpNegate:
        r.value[op.pos_a] = 0.0;
        target = -x;
        break;
      // Codes 200, 201 and 252 take degrees and 257 to 259 radians. Likewise 273 to 275 return
      // degrees and 276 to 278 radians.
      case 200: target = std::sin(x / kDegree); break;
      case 201: target = std::cos(x / kDegree); break;
      case 252: target = std::tan(x / kDegree); break;
      case 257: target = std::sin(x); break;
      case 258: target = std::cos(x); break;
      case 259: target = std::tan(x); break;
      case 273: target = std::asin(x) * kDegree; break;
      case 274: target = std::acos(x) * kDegree; break;
      case 275: target = std::atan(x) * kDegree; break;
      case 276: target = std::asin(x); break;
      case 277: target = std::acos(x); break;
      case 278: target = std::atan(x); break;
      case 202: target = std::exp(x); break;
      case 218:
      case 279:
        if (x > 0.0) {
          target = code == 218 ? std::log(x) : std::log10(x);
        } else {
          // The logarithm of zero or a negative number gives 0 and is counted as undefined instead
          // of putting an infinity or NaN into the registers.
          target = 0.0;
          ++context.undefined_results;
        }
        break;
      case 219: target = std::fabs(x); break;
      case 220: target = std::erf(x); break;
      case kCodeSqrt: target = std::sqrt(x); break;
      case 236: target = std::tanh(x); break;
      // The two step functions differ at zero: code 216 gives 1 there and code 217 gives 0.
      case 216: target = x < 0.0 ? -1.0 : 1.0; break;
      case 217: target = x > 0.0 ? 1.0 : 0.0; break;
      // The detour through float limits the result to single precision: 16777217 comes out as
      // 16777216.
      case kCodeFloor: target = static_cast<double>(static_cast<float>(std::floor(x))); break;
      case kCodeRound: target = static_cast<double>(static_cast<float>(std::round(x))); break;
      case kCodeMin:
      case kCodeMax: {
        const int count = move_arguments(r, op.pos_a, op.pos_b, args);
        // The start value also bounds the result: the minimum never exceeds 1e20, which is the
        // answer when there are no arguments.
        double m = code == kCodeMin ? 1e20 : -1e20;
        for (int i = 0; i < count; ++i) m = code == kCodeMin ? std::min(m, args[i]) : std::max(m, args[i]);
        target = m;
        r.type[op.pos_c] = kTokenLiteral;
        break;
      }
      case 303: {
        const int count = move_arguments(r, op.pos_a, op.pos_b, args);
        // The remainder takes the sign of the first argument, so -7 and 3 give -1.
        target = std::fmod(count > 0 ? args[0] : 0.0, count > 1 ? args[1] : 0.0);
        r.type[op.pos_c] = kTokenLiteral;
        break;
      }
      case 280: {
        const int count = move_arguments(r, op.pos_a, op.pos_b, args);
        for (std::int32_t i = op.pos_a; i <= op.pos_b; ++i) r.type[i] = 0;
        bool same = true;
        // Arguments are compared with the first one after rounding, so 2.6 and 3.4 count as equal
        // because both become 3. A single argument gives 1.
        for (int i = 1; i < count; ++i) same = same && round_to_id(args[i]) == round_to_id(args[0]);
        target = same ? 1.0 : 0.0;
        r.type[op.pos_c] = kTokenLiteral;
        break;
      }
      case kCodeDot: {
        const int count = move_arguments(r, op.pos_c, op.pos_d, args);
        // The arguments arrive as one run, the first vector followed by the second. Six values
        // pair entry 0 with 3, 1 with 4 and 2 with 5.
        const int m = count / 2;
        double sum = 0.0;
        for (int i = 0; i < m; ++i) sum += args[i] * args[m + i];
        target = op.negate == 1 ? -sum : sum;
        r.type[op.pos_c] = kTokenLiteral;
        break;
      }
      case kCodeCross: {
        move_arguments(r, op.pos_c, op.pos_d, args);
        const double c[3] = {args[1] * args[5] - args[2] * args[4], args[2] * args[3] - args[0] * args[5],
                             args[0] * args[4] - args[1] * args[3]};
        for (int i = 0; i < 3 && op.pos_c + i <= N; ++i) {
          r.value[op.pos_c + i] = op.negate == 1 ? -c[i] : c[i];
          r.type[op.pos_c + i] = kTokenLiteral;
        }
        for (std::int32_t i = op.pos_c + 3; i <= op.pos_d; ++i) r.type[i] = 0;
        break;
      }
      case kCodeNormalize: {
        double sum = 0.0;
        for (std::int32_t i = op.pos_c; i <= op.pos_d; ++i) {
          if (!live(r, i)) continue;
          if (op.negate == 1) r.value[i] = -r.value[i];
          sum += r.value[i] * r.value[i];
        }
        const double norm = std::sqrt(sum);
        // A zero vector is left as it is, which avoids a division by zero. The values 3, 4 have
        // the norm 5 and become 0.6, 0.8.
        if (norm > 0.0) {
          for (std::int32_t i = op.pos_c; i <= op.pos_d; ++i) {
            if (!live(r, i)) continue;
            r.value[i] /= norm;
            r.type[i] = kTokenLiteral;
          }
        }
        break;
      }
      // These four matrix operations set the types of their whole result themselves, so they skip
      // tail, which could clear one of its elements.
      case kCodeInv: run_inverse(op, r); continue;
      case kCodeTransp: run_transpose(op, r); continue;
      case kCodeRotmat: run_rotmat(op, r); continue;
      case kCodeMatmul: run_matmul(op, r); continue;
      default:
        if (code > kTokenPython && code < kTokenVariableFirst) {
          const PythonCallFn call_fn = python_call_function();
          if (call_fn == nullptr) {
            expression_console_error({"Error: Python functions are not available" + expression_error_location()});
          }
          int count = 0;
          for (std::int32_t i = op.pos_c; i <= op.pos_d && count < kMaxArguments; ++i) {
            if (live(r, i)) args[count++] = r.value[i];
          }
          std::int32_t returned = 0;
          call_fn(code - kTokenPython, count, args, returned, python_results);
          // Keeps the count within the 100 entries of python_results before it is used for
          // copying.
          returned = std::clamp(returned, 0, N);
          if (op.negate == 1 && returned > 0) python_results[0] = -python_results[0];
          python_count = returned;
          target = returned > 0 ? python_results[0] : 0.0;
          r.type[op.pos_c] = kTokenLiteral;
          for (std::int32_t i = op.pos_c + 1; i <= op.pos_d; ++i) {
            r.value[i] = 0.0;
            r.type[i] = 0;
          }
        } else if ((code >= 203 && code <= 486) && !(code == 241 || code == 250 || (code >= 281 && code <= 302) ||
                                                     (code >= 304 && code <= 400) || (code >= 446 && code <= 453) ||
                                                     (code >= 457 && code <= 460) || (code >= 463 && code <= 480))) {
          (model_intrinsics != nullptr ? model_intrinsics : model_not_available)(op, r, call);
        }
        break;
    }
    tail(op, r);
  }

  // Selection mode: a relation gives a truth flag, values an integer list.
  if (mode == 1) return select_list(r, n, list, capacity);

  // Value mode.
  std::int32_t count = 0, rows = 1;
  // Several values returned by a Python function replace the registers as the result, because only
  // the first of them was written to a register.
  if (python_count > 1) {
    std::copy(python_results, python_results + python_count, result);
    count = python_count;
  } else {
    // With no operations and a nonzero order, only the first live register is taken, as the
    // quantity to integrate.
    const bool first_only = length == 0 && order != 0;
    // Gives a defined 0 when no register is live, although the count is then 0.
    result[0] = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (r.type[i] == kTokenRowSeparator) {
        ++rows;
      } else if (live(r, i)) {
        result[count++] = r.value[i];
        if (first_only) break;
      }
    }
  }
  context.result_count = count;
  context.result_rows = rows;

  // Cache and integration over time.
  if (cache.rdat != nullptr && (length > 0 || order != 0))
    store_in_cache(cache, order, now, old_value, old_slope, cache_time, result);
  return count;
}

CacheRecord cache_of(std::int32_t k) {
  CacheRecord cache;
  if (k < 1 || k > function_cache_records) return cache;
  // Records are 10 entries long and slots count from 1, so slot 3 starts 20 entries into each pool
  // section.
  std::int32_t* idat = pool_i + ip_lc_idat + 10 * std::int64_t{k - 1};
  // Only analytic records keep a cache; a tabulated curve's slot is the
  // scratch slot of one-off expressions and its record is not theirs.
  if (idat[3] < 2) return cache;
  cache.idat = idat;
  cache.rdat = pool_r + ip_lc_rdat + 10 * std::int64_t{k - 1};
  return cache;
}

}  // namespace

void set_model_intrinsics(ModelIntrinsicFn handler) { model_intrinsics = handler; }

std::int32_t round_to_id(double x) {
  const double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  // The negated comparison is also true for NaN, which therefore gives INT32_MIN and never reaches
  // the cast.
  if (!(r > static_cast<double>(INT32_MIN))) return INT32_MIN;
  if (!(r < static_cast<double>(INT32_MAX))) return INT32_MAX;
  return static_cast<std::int32_t>(r);
}

void evaluate_function(std::int32_t k, double* result, std::int32_t skip_geometry, std::int32_t fresh) {
  const CacheRecord cache = cache_of(k);
  // The lock must cover the whole evaluation, from reading the old integral to storing the new
  // one. A thread that waited here then finds the current time in the cache and takes the stored
  // value.
  if (cache.idat != nullptr && cache.idat[6] != 0) {
    // Integration advances the stored integral: one thread at a time.
    std::lock_guard<std::recursive_mutex> lock(integration_lock);
    run(k, 0, skip_geometry, fresh, result, nullptr, 0, cache);
    return;
  }
  run(k, 0, skip_geometry, fresh, result, nullptr, 0, cache);
}

std::int32_t select_function(std::int32_t k, std::int32_t* result, std::int32_t capacity, std::int32_t skip_geometry) {
  double values[kSlotPositions];
  // Capacity is raised to 1 because select_list writes list[0] even for an empty selection, so
  // result needs room for one integer.
  return run(k, 1, skip_geometry, 0, values, result, std::max(capacity, 1), CacheRecord{});
}

std::int32_t function_evaluator(std::int32_t k, std::int32_t mode, std::int32_t skip_geometry, double* values,
                                std::int32_t* list, std::int32_t capacity) {
  // Selection mode accepts a null values and uses local scratch space instead; value mode writes
  // its result there and needs a real array.
  if (mode == 1) {
    double scratch[kSlotPositions];
    return run(k, 1, skip_geometry, 0, values != nullptr ? values : scratch, list, std::max(capacity, 1),
               CacheRecord{});
  }
  return run(k, 0, skip_geometry, 0, values, nullptr, 0, CacheRecord{});
}
