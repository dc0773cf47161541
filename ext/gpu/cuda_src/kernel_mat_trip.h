// Device stress update of MAT_TRIP (material type code 48): the host model's
// point routine (core/materials/trip_point.h) per point, the transformation,
// thermal and elastic curves read from the device curve tables. The
// element's largest shear and bulk modulus go to slots 0 and 1 of its
// stiffness record, as on the host. The model has no damage criterion.
#pragma once

#include <cstdint>

#include "core/materials/trip_point.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kTripHistoryLength = 27;

namespace material {

QGPU_HD inline void kernel_mat_trip(const MetalFamilyParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double g = 0.0, k = 0.0;
  trip_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.history + kTripHistoryLength * i,
             p.block.record, g, k, device_point_env<0>(p, p.block.dt));
  p.stiff_shear[i] = g;
  p.stiff_bulk[i] = k;
}

}  // namespace material

void launch_kernel_mat_trip(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_trip(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_trip_traits();
