/*
 * Updates the stress of elastic points and turns the point results into element data. The driver
 * fills one parameter record from the group's arrays, then launches passes that share the history,
 * failure and stiffness arrays. Their order matters: temperature goes in before the stress kernel,
 * and the damage, failure, stiffness and temperature passes use what that kernel leaves behind.
 */
#include "ext/gpu/cuda_src/kernel_mat_elastic.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kElasticBlock = 192;
}  // namespace

void launch_kernel_mat_elastic(const ElasticKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<ElasticKernelParams, material::kernel_mat_elastic<decltype(code)::value>, kElasticBlock>(
        "kernel_mat_elastic", n, stream, params, __FILE__, __LINE__);
  });
  if (!launched) check_cuda_kernel("kernel_mat_elastic", __FILE__, __LINE__);
}

void run_mat_elastic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  ElasticKernelParams p;
  p.block.c = elastic_constants(a.mat_parm);
  p.block.damage = material_damage_block(a.mat_parm);
  p.block.dt = info.dt;
  p.point_fail = a.point_fail;
  p.elem_fail = a.elem_fail;
  p.strain = a.strain;
  p.strain_inc = a.strain_inc;
  p.stress = a.stress;
  p.history = a.history;
  p.stiff_bulk = a.stiff_bulk;
  p.stiff_shear = a.stiff_shear;
  p.stiff_aux = a.stiff_aux;
  // The kernel divides the point index by this count to find its element, so 0 becomes 1. With 8
  // points per element, point 17 belongs to element 2.
  p.points_per_element = static_cast<std::int64_t>(info.points_per_element > 0 ? info.points_per_element : 1);
  const bool thermal = info.thermal != 0 && info.temperature_exchange;
  // The damage step reads temperature from history slot 6, so it must be current before the stress
  // kernel runs.
  if (thermal) launch_kernel_mat_modify_thermal(a.temperature, a.history, info.points, MAT_ELASTIC, stream);
  launch_kernel_mat_elastic(p, info.points, stream);
  if (info.damage_output != 0)
    launch_kernel_mat_extract_damage(a.damage_out, a.history, info.points, MAT_ELASTIC, stream);
  // The stress kernel only reads the element flags; without a failure type they stay as they are.
  if (p.block.damage.failure_type > 0)
    launch_kernel_mat_check_failure(a.point_fail, a.elem_fail, info.points_per_element, info.points,
                                    info.element_type);
  launch_kernel_mat_stiff_max_elastic(a.stiff_shear, a.stiff_bulk, a.stiff_aux, a.elem_stiffness,
                                      info.points_per_element, info.points, info.element_type);
  if (thermal) launch_kernel_mat_extract_thermal(a.temperature, a.history, info.points, MAT_ELASTIC, stream);
}

MaterialGpuTraits mat_elastic_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = true;
  t.temperature_slot = 6;
  return t;
}
