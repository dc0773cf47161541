/*
 * Updates MAT_JC_FIELD stresses on the device, between the steps shared by the metal family.
 */
#include "ext/gpu/cuda_src/kernel_mat_jc_field.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kJcFieldBlock = 128;
}  // namespace

void launch_kernel_mat_jc_field(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<MetalFamilyParams, material::kernel_mat_jc_field, kJcFieldBlock>(
      "kernel_mat_jc_field", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_jc_field(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  metal_family_before(a, info, MAT_JC_FIELD, stream);
  // The kernel rounds record position 20 to the nearest integer for its mode, so a stored 1.9999
  // gives 2 rather than 1.
  launch_kernel_mat_jc_field(metal_family_params(a, info), info.points, stream);
  // The default values mean no stiffness slot and no equation of state, but leave the element
  // failure check on.
  metal_family_after(a, info, MAT_JC_FIELD, MetalFamilyStiffness{}, stream);
}

MaterialGpuTraits mat_jc_field_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = false;
  t.temperature_slot = 18;
  return t;
}
