// The Gruneisen equation of state on the device: per element, the host's
// point routine (core/materials/eos_point.h) at each point after the
// material model, the element's tangent bulk modulus and bulk-viscosity term
// into its stiffness record (slots 1 and 2).
#pragma once

#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"

// Equation-of-state block: the material record, S, gamma and the viscosity
// length of the part's record, and the step.
struct EosBlock {
  double material[100] = {};
  double eos[3] = {};
  double time = 0.0;
  double dt = 0.0;
};

// Active elements of `elements` (P points each): stress, strain increment,
// volumes and the equation-of-state data (3 per point: pressure, internal
// energy, added pressure) of the group; stiffness 6 per element.
void launch_kernel_gruneisen(const EosBlock& block, const std::int32_t* elem_fail, double* stress,
                             const double* strain_inc, const double* vol, const double* vol0, double* eos_state,
                             double* elem_stiffness, std::uint64_t points_per_element, std::uint64_t elements,
                             qgpu::Stream stream);
