/*
 * Updates MAT_METAL stresses on the device. The driver adds the model's constants and
 * regularisation factors to the metal-family parameters, queues the regularisation where it
 * applies, runs the kernel compiled for the damage criterion and ends with the shared output
 * steps.
 */
#include "ext/gpu/cuda_src/kernel_mat_metal.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/cuda_src/kernel_regularization.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kMetalBlock = 128;
}  // namespace

void launch_kernel_mat_metal(const MetalKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  auto launch = [&](auto code) {
    launch_bounded_items<MetalKernelParams, material::kernel_mat_metal<decltype(code)::value>, kMetalBlock>(
        "kernel_mat_metal", n, stream, params, __FILE__, __LINE__);
  };
  const bool launched = with_damage_code_in(params.f.block.damage.code, launch, WideKernelDamageCodes{});
  if (!launched) check_cuda_kernel("kernel_mat_metal", __FILE__, __LINE__);
}

void run_mat_metal(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  MetalKernelParams p;
  p.f = metal_family_params(a, info);
  p.c = metal_constants(a.mat_parm);
  p.reg_factor = a.reg_factor;
  const double irregularization = record_value(a.mat_parm, 99);
  // When this is false, the kernel uses 0 as the factor and does not touch reg_factor, which may
  // then be null.
  p.regularised = irregularization != 0.0 && a.reg_factor != nullptr;
  metal_family_before(a, info, MAT_METAL, stream);
  // Narrower than the test above: a negative value queues nothing here, and the kernel reads the
  // factors already in the array.
  if (irregularization > 0.0)
    launch_kernel_regularization(a.elem_fail, a.strain, a.reg_factor, irregularization, record_value(a.mat_parm, 69),
                                 info.points_per_element, info.elements, info.element_type, stream);
  launch_kernel_mat_metal(p, info.points, stream);
  MetalFamilyStiffness after;
  // Lets the equation of state follow the model; the four slots stay at -1, so no per-point
  // stiffness is reduced.
  after.eos = true;
  metal_family_after(a, info, MAT_METAL, after, stream);
}

MaterialGpuTraits mat_metal_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = false;
  t.temperature_slot = 1;
  return t;
}
