/*
 * Runs the visco-plastic and creep stress updates on the device, each between the opening and
 * closing steps shared by the metal family. The damage criterion is a template argument of the
 * point kernels, so each launcher first maps the run-time damage code to a compiled variant. The
 * closing step must follow on the same stream, as it is told which stiffness slots take the arrays
 * the kernel wrote.
 */
#include "ext/gpu/cuda_src/kernel_mat_visco_plastic.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kViscoPlasticBlock = 128;
}  // namespace

void launch_kernel_mat_visco_plastic(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  // The lambda's argument carries the damage code in its type, so decltype(code)::value is a
  // constant that can select the kernel's template instance.
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<MetalFamilyParams, material::kernel_mat_visco_plastic<decltype(code)::value>,
                         kViscoPlasticBlock>("kernel_mat_visco_plastic", n, stream, params, __FILE__, __LINE__);
  });
  // A code without a compiled variant launches nothing; only the check under the kernel's name
  // runs.
  if (!launched) check_cuda_kernel("kernel_mat_visco_plastic", __FILE__, __LINE__);
}

void launch_kernel_mat_creep(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<MetalFamilyParams, material::kernel_mat_creep<decltype(code)::value>, kViscoPlasticBlock>(
        "kernel_mat_creep", n, stream, params, __FILE__, __LINE__);
  });
  if (!launched) check_cuda_kernel("kernel_mat_creep", __FILE__, __LINE__);
}

void run_mat_visco_plastic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  metal_family_before(a, info, MAT_VISCO_PLASTIC, stream);
  launch_kernel_mat_visco_plastic(metal_family_params(a, info), info.points, stream);
  MetalFamilyStiffness after;
  after.shear_slot = 0;
  // Slot 1 is not assigned, because this kernel computes no bulk stiffness.
  after.damp_slot = 2;
  after.aux_slot = 3;
  metal_family_after(a, info, MAT_VISCO_PLASTIC, after, stream);
}

void run_mat_creep(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  metal_family_before(a, info, MAT_CREEP, stream);
  launch_kernel_mat_creep(metal_family_params(a, info), info.points, stream);
  MetalFamilyStiffness after;
  // The creep kernel fills only the shear and bulk arrays, so the damping and auxiliary slots keep
  // their defaults.
  after.shear_slot = 0;
  after.bulk_slot = 1;
  metal_family_after(a, info, MAT_CREEP, after, stream);
}

MaterialGpuTraits mat_visco_plastic_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = true;
  t.temperature_slot = 3;
  return t;
}
