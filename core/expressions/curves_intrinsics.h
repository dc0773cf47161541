// The expression intrinsics that read the curve store, tables and maps:
// "crv"/"fcn" (235), "dfcn" (262), "map" (264), "table" (265), "fld" (243)
// and "fuser" (454).
//
// The evaluator reaches model intrinsics through one hook
// (set_model_intrinsics). install_curve_intrinsics() installs a handler that
// answers these codes and stops the run for every other model intrinsic, as
// the evaluator's default does; a handler of the other model look-ups should
// call curve_intrinsic() first and handle the code itself only when it
// returns false.
#pragma once

#include "core/expressions/evaluator.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/tokenizer.h"

// Register helpers of the intrinsic handlers. A register is live when it
// holds a value (type code 3000 or more).
inline bool live_register(const RegisterFile& r, std::int32_t i) { return r.type[i] >= 3000; }

// Live registers of lo..hi into args (at most kMaxArguments kept), each
// cleared as it is taken; the number of live registers.
inline int move_arguments(RegisterFile& r, std::int32_t lo, std::int32_t hi, double* args) {
  int n = 0;
  for (std::int32_t i = lo; i <= hi; ++i) {
    if (!live_register(r, i)) continue;
    if (n < kMaxArguments) args[n++] = r.value[i];
    r.value[i] = 0.0;
    r.type[i] = 0;
  }
  return n;
}

// Live registers of lo..hi into args without clearing them (at most
// kMaxArguments).
inline int copy_arguments(const RegisterFile& r, std::int32_t lo, std::int32_t hi, double* args) {
  int n = 0;
  for (std::int32_t i = lo; i <= hi && n < kMaxArguments; ++i)
    if (live_register(r, i)) args[n++] = r.value[i];
  return n;
}

// Register i holds the literal value.
inline void make_live(RegisterFile& r, std::int32_t i, double value) {
  r.value[i] = value;
  r.type[i] = kTokenLiteral;
}

// Runs the operation when its code is one of the six above; false otherwise
// (nothing changed).
bool curve_intrinsic(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// curve_intrinsic, else the report that model quantities are not available.
void curve_model_intrinsics(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// set_model_intrinsics(curve_model_intrinsics).
void install_curve_intrinsics();
