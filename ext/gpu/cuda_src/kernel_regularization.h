// Mesh regularisation of cubic hexahedra on the device: per element, how
// unevenly it is strained through its thickness, by the host's formula
// (core/materials/stress_gradient.h), kept in double precision.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/stress_gradient.h"
#include "core/database/host_device.h"
#include "ext/gpu/runtime/qgpu.h"


// reg_factor of every active element of a hexc group (another element type
// launches nothing).
void launch_kernel_regularization(const std::int32_t* elem_fail, const double* strain, double* reg_factor,
                                  double factor, double cap, std::uint64_t points_per_element,
                                  std::uint64_t elements, std::uint64_t element_type, qgpu::Stream stream);
