// Device stress update of MAT_METAL (material type code 3): the host model's
// point routine (core/materials/metal_plasticity_point.h) per point, with
// the damage criterion compiled in as the template argument, the yield and
// thermal strain curves read from the device curve tables. The set-up keeps
// the run on the host when a metal has a yield curve defined by a function
// or a positive void strain.
#pragma once

#include <cstdint>

#include "core/materials/metal_plasticity_point.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kMetalHistoryLength = 36;

struct MetalKernelParams {
  MetalFamilyParams f;
  MetalConstants c{};
  const double* reg_factor = nullptr;  // per element; read when position 99 is not 0
  bool regularised = false;
};

namespace material {

template <int D>
QGPU_HD inline void kernel_mat_metal(const MetalKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.f.points_per_element;
  if (p.f.elem_fail[e] > 0) return;
  std::int32_t nf = 0;
  const double sgrad = p.regularised ? p.reg_factor[e] : 0.0;
  metal_plasticity_point(p.c, p.f.strain + 6 * i, p.f.strain_inc + 6 * i, p.f.stress + 6 * i, nf,
                         p.f.history + kMetalHistoryLength * i, sgrad, p.f.block.dt,
                         device_point_env<D>(p.f, p.f.block.dt));
  if (nf > 0) p.f.point_fail[i] = 1;
}

}  // namespace material

void launch_kernel_mat_metal(const MetalKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_metal(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_metal_traits();
