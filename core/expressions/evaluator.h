// The function evaluator: runs the operation list of a compiled slot over a
// register file of 100 positions and hands back a list of values (value
// mode) or a truth flag / integer list (selection mode).
//
// The register file lives on the caller's stack, the outputs of the last
// evaluation in the calling thread's EvaluationContext, so evaluations may
// run on several threads at once. The only shared writes are the parameter
// "used" flags (relaxed atomic stores of 1) and the value cache of the
// function's CurveRecord: a function integrated over time is evaluated under
// one process-wide lock, so that it advances exactly once per time value
// whichever thread asks first.
#pragma once

#include <cstdint>

#include "core/expressions/expression_state.h"
#include "core/expressions/function_store.h"

// Registers 1..100 (index 0 unused).
struct RegisterFile {
  double value[kSlotPositions + 1];
  std::int32_t type[kSlotPositions + 1];
};

// What one evaluation was asked for.
struct EvaluationCall {
  std::int32_t slot = 0;
  std::int32_t mode = 0;           // 0 value mode, 1 selection mode
  std::int32_t skip_geometry = 0;  // "dist_surf" gives 1e20 and "vol_fs" 0 without computing
  std::int32_t fresh = 0;          // 1: bypass the value cache
  double* scratch = nullptr;       // 100 doubles the intrinsics may write (tables, maps)
  std::int32_t* curve_record = nullptr;  // the function's 10 CurveRecord integers, or nullptr
};

// The model intrinsics (look-ups of nodes, parts, sensors, curves, ... and
// the geometric computations) run through this hook; the evaluator runs the
// common tail after it. Until the model look-ups are installed the default
// answers what needs no model while the command file is read ("crv"/"fcn"
// give minus the ID and name it as the expression's reference, "fld" names
// its field) and otherwise stops the run: the model is not available.
using ModelIntrinsicFn = void (*)(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);
void set_model_intrinsics(ModelIntrinsicFn handler);  // nullptr restores the default

// Nearest integer, halves away from zero (clamped to the int32 range).
std::int32_t round_to_id(double x);

// Evaluates slot k in value mode into result (at least 100 doubles); the
// number of values and rows are in the calling thread's context. fresh 1
// bypasses the function's value cache.
void evaluate_function(std::int32_t k, double* result, std::int32_t skip_geometry = 0, std::int32_t fresh = 0);

// Evaluates slot k in selection mode. With a relation ("=", ">", "<", "!=")
// result[0] becomes the truth flag (1 or 0) and 1 is returned; otherwise the
// values become an integer list ("1..4,7" gives 1 2 3 4 7) and the number of
// integers is returned. A list longer than capacity stops the run.
std::int32_t select_function(std::int32_t k, std::int32_t* result, std::int32_t capacity,
                             std::int32_t skip_geometry = 0);

// Evaluates slot k without any function cache: in value mode (mode 0) into
// values (at least 100 doubles), in selection mode (mode 1) into list
// (capacity entries) as select_function does. The one-off expressions of
// parameter definitions and data lines run through it. Returns the number of
// values or integers.
std::int32_t function_evaluator(std::int32_t k, std::int32_t mode, std::int32_t skip_geometry, double* values,
                                std::int32_t* list, std::int32_t capacity);
