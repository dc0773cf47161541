/*
 * Updates MAT_HSS stresses on the device, choosing at run time the kernel instance compiled for
 * the material's damage criterion and wrapping it in the steps shared by the metal family.
 */
#include "ext/gpu/cuda_src/kernel_mat_hss.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kHssBlock = 128;
}  // namespace

void launch_kernel_mat_hss(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  auto launch = [&](auto code) {
    launch_bounded_items<MetalFamilyParams, material::kernel_mat_hss<decltype(code)::value>, kHssBlock>(
        "kernel_mat_hss", n, stream, params, __FILE__, __LINE__);
  };
  // Codes 12 and 13 are not in this list, so for them no kernel is queued and control goes to
  // check_cuda_kernel.
  const bool launched = with_damage_code_in(params.block.damage.code, launch, WideKernelDamageCodes{});
  if (!launched) check_cuda_kernel("kernel_mat_hss", __FILE__, __LINE__);
}

void run_mat_hss(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  metal_family_before(a, info, MAT_HSS, stream);
  launch_kernel_mat_hss(metal_family_params(a, info), info.points, stream);
  // Shear and bulk slots stay at -1, so only stiff_damp and stiff_aux are reduced, each to the
  // element's largest point value.
  MetalFamilyStiffness after;
  after.damp_slot = 2;
  after.aux_slot = 3;
  metal_family_after(a, info, MAT_HSS, after, stream);
}

MaterialGpuTraits mat_hss_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = true;
  t.temperature_slot = 1;
  return t;
}
