// The element stages of a step in one pass over each block of elements: per
// block of a type its kinematics and strains, the stress update of its
// elements and their force vectors, so that the data of a block comes from
// memory once per step. Afterwards, on one thread and in the order of the
// separate stages, the erosions they found (inverted elements, then per run
// of the stress update the large strain increments and the model's
// erosions) and the part energies; then the node gather of the forces.
//
// The results are those of element_kinematics_stage, strain_increment_stage,
// stress_update and internal_forces_stage to the last bit. The pass is taken
// only where that holds: host elements and materials (no devices), no
// erosion into particles, no stiffness damping, no node splitting, no
// replaced erosion, and every run of every type a part with a work-shared
// model and no strain limits (material_dispatch.h, stress_pass_runs). The
// time loop adds the conditions of the stages between and of the stress
// update's hooks (heat conduction, specimen test, element activation, trim
// lines, crack detection).
//
// Timers: the pass's time is shared between timers 2, 3 and 4 as its first
// thread spent it on the three parts; the erosions and energies count as
// stress update (3), the gather as internal forces (4).
#pragma once

#include <cstdint>

// Whether the element and material conditions of the pass hold this step
// (the runs of the stress update are taken here for the pass).
bool element_pass_possible();

// The pass, the erosions and the part energies (in place of the kinematics,
// strain and stress stages; the time loop leaves run_flags.eroded_this_step
// to it).
void element_pass_stage();

// The node forces of the pass's force vectors (in place of
// internal_forces_stage), and the team-size feedback of the step.
void element_pass_forces();

// The steps of the run that took the pass.
std::int64_t element_pass_steps();
