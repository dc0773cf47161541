/*
 * Queues the device steps of a MAT_JC stress update on one stream. The driver packs constants and
 * array pointers into a parameter struct, and the launcher picks the kernel compiled for the
 * material's damage code. The steps pass data through shared arrays: temperature enters the
 * history before the model runs, the equation of state then works on the new stress, and the
 * outputs are taken from the history after that.
 */
#include "ext/gpu/cuda_src/kernel_mat_jc.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/cuda_src/kernel_eos.h"
#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/cuda_src/kernel_regularization.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kJcBlock = 256;
}  // namespace

void launch_kernel_mat_jc(const JcKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  // The run-time damage code becomes a compile-time constant here, so each kernel instance holds a
  // single criterion; an unmatched code leaves launched false.
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<JcKernelParams, material::kernel_mat_jc<decltype(code)::value>, kJcBlock>("kernel_mat_jc", n, stream,
                                                                                params, __FILE__, __LINE__);
  });
  if (!launched) check_cuda_kernel("kernel_mat_jc", __FILE__, __LINE__);
}

namespace {

// The equation-of-state block of a group: the material record, S, gamma and
// the viscosity length of the part's record, the step.
EosBlock equation_of_state_block(const MaterialKernelArgs& a, const MaterialRunInfo& info) {
  EosBlock b;
  for (int k = 0; k < 100; ++k) b.material[k] = a.mat_parm[k];
  // Reads eos_parm without a null test, so the caller has to make that test before building the
  // block.
  for (int k = 0; k < 3; ++k) b.eos[k] = a.eos_parm[k];
  b.time = info.time;
  b.dt = info.dt;
  return b;
}

}  // namespace

// The host model's order: temperature into the history, regularisation,
// the model, its equation of state, then the temperature, damage, element
// failure and plastic strain out.
void run_mat_jc(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  JcKernelParams p;
  p.block.c = jc_constants(a.mat_parm);
  p.block.damage = material_damage_block(a.mat_parm);
  p.block.irregularization = record_value(a.mat_parm, 99);
  p.block.dt = info.dt;
  p.point_fail = a.point_fail;
  p.elem_fail = a.elem_fail;
  p.stress = a.stress;
  p.strain = a.strain;
  p.strain_inc = a.strain_inc;
  p.history = a.history;
  // The kernel divides the point index by this to find the element, so zero becomes 1; with 8
  // points per element, point 17 belongs to element 2.
  p.points_per_element = static_cast<std::int64_t>(info.points_per_element > 0 ? info.points_per_element : 1);
  const bool thermal = info.thermal != 0 && info.temperature_exchange;
  if (thermal) launch_kernel_mat_modify_thermal(a.temperature, a.history, info.points, MAT_JC, stream);
  if (p.block.irregularization > 0.0)
    launch_kernel_regularization(a.elem_fail, a.strain, a.reg_factor, p.block.irregularization,
                                 record_value(a.mat_parm, 69), info.points_per_element, info.elements,
                                 info.element_type, stream);
  // Points of failed elements are skipped, keeping their stress and history. The kernel sets
  // point_fail to 1 on failure and never clears it.
  launch_kernel_mat_jc(p, info.points, stream);
  if (info.eos_id > 0 && a.eos_parm != nullptr && a.eos_state != nullptr)
    launch_kernel_gruneisen(equation_of_state_block(a, info), a.elem_fail, a.stress, a.strain_inc, a.vol, a.vol0,
                            a.eos_state, a.elem_stiffness, info.points_per_element, info.elements, stream);
  if (thermal) launch_kernel_mat_extract_thermal(a.temperature, a.history, info.points, MAT_JC, stream);
  if (info.damage_output != 0) launch_kernel_mat_extract_damage(a.damage_out, a.history, info.points, MAT_JC, stream);
  // Has to follow the model kernel, which sets the point flags that this check takes to the
  // elements.
  if (p.block.damage.failure_type > 0)
    launch_kernel_mat_check_failure(a.point_fail, a.elem_fail, info.points_per_element, info.points,
                                    info.element_type);
  launch_kernel_mat_extract_eps(a.eps_out, a.history, info.points, MAT_JC, stream);
}

MaterialGpuTraits mat_za_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = false;
  t.temperature_slot = 2;
  return t;
}
