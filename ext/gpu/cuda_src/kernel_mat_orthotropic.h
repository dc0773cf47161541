// Device stress update of MAT_ORTHOTROPIC (material type code 9) and MAT_MULTILAYER_ORTHOTROPIC
// (code 26): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/composite_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kOrthotropicHistoryLength = 19;
inline constexpr int kMultilayerHistoryLength = 11;

// The point's element fail flag of the host model becomes the point's
// failure flag: the element fails when one of its points asks for it.
QGPU_HD inline void kernel_mat_orthotropic(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t fl = 0;
  double s4 = 0.0;
  composite_point::orthotropic_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, fl,
                                     p.history + p.history_length * i, p.block.parm, s4, p.block.step);
  p.point_fail[i] = fl != 0 ? 1 : 0;
  p.stiff_aux[i] = s4;
}

// The failed-point count of the host model is the point's failure flag of
// the step.
QGPU_HD inline void kernel_mat_multilayer_orthotropic(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t nf = 0;
  composite_point::multilayer_orthotropic_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, nf,
                                                p.history + p.history_length * i, p.block.parm, p.block.step);
  p.point_fail[i] = nf > 0 ? 1 : 0;
}

}  // namespace material

// Launchers, drivers and traits (kernel_mat_orthotropic.cpp).
void launch_kernel_mat_orthotropic(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void launch_kernel_mat_multilayer_orthotropic(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_orthotropic(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
void run_mat_multilayer_orthotropic(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_orthotropic_traits();
MaterialGpuTraits mat_multilayer_orthotropic_traits();
