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

// The evaluator's hook for the model intrinsics.
void model_intrinsics(const OperationRecord& op, RegisterFile& registers, EvaluationCall& call);

// set_model_intrinsics(model_intrinsics).
void install_model_intrinsics();

// The run's uniform random numbers in [0, 1) ("rnd"): a portable 64-bit
// generator with a fixed start state. Its state is run state: the restart
// dump keeps it, so a restarted run continues the same sequence.
struct RunRandomState {
  std::uint64_t counter = 0x243f6a8885a308d3ULL;  // advanced by every draw
  std::int32_t seeded = 0;                         // 1 once the first "rnd" looked "seed" up
  std::int32_t unused = 0;
};
static_assert(sizeof(RunRandomState) == 16);
extern RunRandomState run_random_state;

double run_random_uniform();
void reset_run_random();
