// Device stress updates of MAT_CONCRETE_2018 (material type code 51,
// kernel_mat_concrete) and MAT_CONCRETE (code 34, kernel_mat_concrete_legacy):
// the host models' point routine (core/materials/concrete_point.h) per
// point on the material record of the constant block, with the rate terms
// and pass limits of each form.
#pragma once

#include <cstdint>

#include "core/materials/concrete_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

template <bool Form2018>
QGPU_HD inline void concrete_kernel_point(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double s2 = 0.0, s4 = 1.0;
  concrete_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.history + p.history_length * i,
                 p.block.parm, s2, s4, geo_step(p), concrete_rates(p.block.parm, Form2018));
  p.stiff_bulk[i] = s2;
  p.stiff_aux[i] = s4;
}

QGPU_HD inline void kernel_mat_concrete(const GeoKernelParams& p, std::int64_t i) { concrete_kernel_point<true>(p, i); }
QGPU_HD inline void kernel_mat_concrete_legacy(const GeoKernelParams& p, std::int64_t i) {
  concrete_kernel_point<false>(p, i);
}

}  // namespace material

void launch_kernel_mat_concrete(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void launch_kernel_mat_concrete_legacy(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_concrete(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
void run_mat_concrete_legacy(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);

// Both forms keep 19 history values per point and store the largest bulk
// modulus and the decay factor of the rate filter.
inline constexpr int kConcreteHistoryLength = 19;
inline constexpr GeoElementStore kConcreteStore{GeoBulkStore::largest, true};
