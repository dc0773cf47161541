// The expression intrinsics that read or compute quantities of the model:
// nodes, parts and their sums, rigid bodies, sensors, joints, prescribed
// motions, contacts, material history, element-set damage, the largest
// nodal acceleration, random numbers, part extremes and boxes, and the ramp
// and water-wave functions. The curve, table and map intrinsics come first
// (curve_intrinsic); what neither answers stops the run as not available.
//
// An ID that names no entity stops the run with an input error of *FUNCTION
// that carries the function's ID and the unknown ID; no look-up ever reads a
// record of index 0.
#pragma once

#include <cstdint>

#include "core/expressions/evaluator.h"
#include "core/records/random_draws.h"

// The evaluator's hook for the model intrinsics.
void model_intrinsics(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// set_model_intrinsics(model_intrinsics).
void install_model_intrinsics();

// The run's random numbers ("rnd"): run_random_uniform, random_draws.h.
