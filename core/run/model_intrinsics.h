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

#include "core/expressions/evaluator.h"

// The evaluator's hook for the model intrinsics.
void model_intrinsics(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// set_model_intrinsics(model_intrinsics).
void install_model_intrinsics();

// The run's uniform random numbers in [0, 1): a portable 64-bit generator
// with a fixed start state, shared by every user of random numbers.
double run_random_uniform();
void reset_run_random();
