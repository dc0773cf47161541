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

// Runs the operation when its code is one of the six above; false otherwise
// (nothing changed).
bool curve_intrinsic(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// curve_intrinsic, else the report that model quantities are not available.
void curve_model_intrinsics(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// set_model_intrinsics(curve_model_intrinsics).
void install_curve_intrinsics();
