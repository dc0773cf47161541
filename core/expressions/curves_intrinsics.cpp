/*
 * Answers the operations of a compiled expression that refer to curves, functions, fields, tables,
 * maps and fusers. The handler gathers arguments from the register file, computes a value or a
 * reference, and leaves the result in a register marked as a literal. For a curve reference the
 * model phase decides the outcome: a negated id while no store exists, otherwise a stored or
 * freshly evaluated value. Evaluation can re-enter this code through load_curve_, so a per-thread
 * stack of records is kept to end circular references.
 */
#include "core/expressions/curves_intrinsics.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/maps.h"
#include "core/expressions/tables.h"
#include "core/expressions/tokenizer.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/id_lookup.h"

namespace {

constexpr std::int32_t kCodeMap = 264;
constexpr std::int32_t kCodeTable = 265;
constexpr std::int32_t kCodeFuser = 454;

// Records whose "crv" is being evaluated on this thread, innermost last: a
// function reached again through a chain of references answers the value of
// its previous evaluation instead of recursing without end.
constexpr int kReferenceDepth = 32;
thread_local std::int32_t active_records[kReferenceDepth];
thread_local int active_depth = 0;

bool active(std::int32_t c) {
  for (int i = 0; i < active_depth; ++i) {
    if (active_records[i] == c) return true;
  }
  return false;
}

// Functions are numbered directly after the curves: with 10 curves and 3 functions, records 11 to
// 13 are functions.
bool function_record(std::int32_t k) {
  return k > curve_store.curve_count && k <= curve_store.curve_count + curve_store.function_count;
}

double cached_value(std::int32_t k) {
  // The relaxed load cannot be torn but orders nothing else; concurrent accesses to this value
  // must also go through atomic_ref.
  return std::atomic_ref<double>(curve_record_reals(k)[curve_real::value]).load(std::memory_order_relaxed);
}

// The function being evaluated takes on a higher kind of what it refers to
// (while the model is set up; kinds are final once the run starts).
void raise_kind(std::int32_t k, std::int32_t kind) {
  if (!function_record(k) || expression_run_state.model_phase == 0) return;
  std::int32_t& own = curve_record(k)[curve_int::kind];
  // Taking the maximum makes the order of references irrelevant: a later reference of lower kind
  // leaves the kind as it is.
  own = std::max(own, kind);
}

double curve_reference(std::int32_t k, std::int32_t id, double abscissa) {
  const std::int32_t phase = expression_run_state.model_phase;
  // Must stay ahead of the look-ups below, which need the store; crv(7) yields -7 here.
  if (phase == -1) return -static_cast<double>(id);
  const std::int32_t field = field_u2i(id);
  if (field != 0) {
    // A field value depends on the point of evaluation.
    raise_kind(k, kCurveField);
    if (phase == 1) return -static_cast<double>(id);
    return evaluation_context().variables[kFieldVariableBase + field];
  }
  const std::int32_t c = curve_u2i(id, kCodeFunction);
  const std::int32_t own_order = function_record(k) ? curve_record(k)[curve_int::integration_order] : 0;
  double value = 0.0;
  // If either side has an integration order, the stored value is used and load_curve_ is not
  // called.
  if (own_order != 0 || curve_record(c)[curve_int::integration_order] != 0) {
    value = cached_value(c);
  } else if ((c == k && function_record(k)) || active(c) || active_depth >= kReferenceDepth) {
    value = cached_value(c);
  } else {
    // The referring record is pushed, not the referenced one. If function 11 refers to 12 and 12
    // back to 11, the inner call finds 11 active and takes its stored value.
    active_records[active_depth++] = k;
    load_curve_(&c, &abscissa, &value);
    --active_depth;
  }
  raise_kind(k, curve_record(c)[curve_int::kind]);
  return value;
}

}  // namespace

bool curve_intrinsic(const OperationRecord& op, RegisterFile& r, EvaluationCall& call) {
  // Zero-filled because table_value and map_value get no argument count; an omitted argument reads
  // as 0.
  double args[kMaxArguments] = {};
  EvaluationContext& context = evaluation_context();
  switch (op.opcode) {
    case kCodeCurve: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      // move_arguments clears live registers only, so this also resets the others. It must precede
      // make_live, or a result register within the range would lose its type.
      for (std::int32_t i = op.pos_a; i <= op.pos_b; ++i) r.type[i] = 0;
      const std::int32_t id = n > 0 ? round_to_id(args[0]) : 0;
      const double value = curve_reference(call.slot, id, n > 1 ? args[1] : 0.0);
      make_live(r, op.pos_c, value);
      context.expression_reference = id;
      return true;
    }
    case kCodeCurveSlope: {
      // Returns before any register is touched, so the caller can still report the operation.
      if (expression_run_state.model_phase == -1) return false;  // no store yet
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      const std::int32_t c = curve_u2i(n > 0 ? round_to_id(args[0]) : 0, kCodeFunction);
      make_live(r, op.pos_c,
                std::atomic_ref<double>(curve_record_reals(c)[curve_real::slope]).load(std::memory_order_relaxed));
      return true;
    }
    case kCodeTable:
    case kCodeMap: {
      move_arguments(r, op.pos_a, op.pos_b, args);
      double value = 0.0;
      if (op.opcode == kCodeTable) {
        table_value(args, value);
      } else {
        map_value(args, value);
      }
      // The scratch pointer is optional; table, map and fuser results are copied there, curve
      // values are not.
      if (call.scratch != nullptr) call.scratch[0] = value;
      make_live(r, op.pos_c, value);
      return true;
    }
    case kCodeFieldRef: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      for (std::int32_t i = op.pos_a; i <= op.pos_b; ++i) r.type[i] = 0;
      r.type[op.pos_c] = kTokenLiteral;
      // The sign tells the references apart: fld(7) leaves -7, while crv(7) leaves 7.
      context.expression_reference = n > 0 ? -round_to_id(args[0]) : 0;
      return true;
    }
    case kCodeFuser: {
      int n = 0;
      // The arguments lie in pos_c to pos_d here, and the first doubles as the result register.
      for (std::int32_t i = op.pos_c; i <= op.pos_d && n < kMaxArguments; ++i) {
        if (live_register(r, i)) args[n++] = r.value[i];
      }
      double value = expression_run_state.model_phase == 0 ? fuser_value(round_to_id(args[0]), args + 1) : 0.0;
      if (op.negate == 1) value = -value;
      if (call.scratch != nullptr) call.scratch[0] = value;
      make_live(r, op.pos_c, value);
      // Starts one past pos_c to keep the result just written.
      for (std::int32_t i = op.pos_c + 1; i <= op.pos_d; ++i) {
        r.value[i] = 0.0;
        r.type[i] = 0;
      }
      return true;
    }
    default:
      return false;
  }
}

void curve_model_intrinsics(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call) {
  if (curve_intrinsic(op, registers, call)) return;
  const std::string name(expression_code_name(op.opcode));
  expression_console_error({"Error: Model quantities are not available to this expression" +
                                expression_error_location(),
                            "       Function " + (name.empty() ? std::to_string(op.opcode) : name)});
}

void install_curve_intrinsics() { set_model_intrinsics(curve_model_intrinsics); }
