/*
 * Provides the steps that metal-family drivers run around their model kernel. A driver builds its
 * parameters, calls metal_family_before, launches its kernel, then calls metal_family_after with
 * the same code and stream. The order matters because the steps share the stress, history and
 * failure arrays: temperature must reach the history before the model reads it, and the outputs
 * are taken once the model has updated it.
 */
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

#include "ext/gpu/cuda_src/kernel_eos.h"
#include "ext/gpu/cuda_src/kernel_mat_global.h"

MetalFamilyParams metal_family_params(const MaterialKernelArgs& a, const MaterialRunInfo& info) {
  MetalFamilyParams p;
  p.block = const_mat_record(a.mat_parm, info.dt);
  p.point_fail = a.point_fail;
  p.elem_fail = a.elem_fail;
  p.curve_idat = a.curve_idat;
  p.curve_val = a.curve_val;
  p.strain = a.strain;
  p.strain_inc = a.strain_inc;
  p.stress = a.stress;
  p.history = a.history;
  p.stiff_shear = a.stiff_shear;
  p.stiff_bulk = a.stiff_bulk;
  p.stiff_aux = a.stiff_aux;
  p.stiff_damp = a.stiff_damp;
  // Kept at 1 or more because the kernels divide the point index by it to find the element.
  p.points_per_element = static_cast<std::int64_t>(info.points_per_element > 0 ? info.points_per_element : 1);
  return p;
}

namespace {
bool exchanges_temperature(const MaterialRunInfo& info, int code) {
  // One test serves both directions, so temperature is copied back exactly when it was copied in.
  return info.thermal != 0 && info.temperature_exchange && material_traits(code).has_temperature;
}

// The equation-of-state block of a group: the material record, S, gamma
// and the viscosity length of the part's record, the step.
EosBlock eos_block_of(const MaterialKernelArgs& a, const MaterialRunInfo& info) {
  EosBlock b;
  for (int k = 0; k < kMaterialRecordLength; ++k) b.material[k] = a.mat_parm[k];
  // Reads eos_parm without a test; metal_family_after checks it for null first.
  for (int k = 0; k < 3; ++k) b.eos[k] = a.eos_parm[k];
  b.time = info.time;
  b.dt = info.dt;
  return b;
}
}  // namespace

void metal_family_before(const MaterialKernelArgs& a, const MaterialRunInfo& info, int code, qgpu::Stream stream) {
  if (exchanges_temperature(info, code))
    launch_kernel_mat_modify_thermal(a.temperature, a.history, info.points, static_cast<std::uint64_t>(code), stream);
}

void metal_family_after(const MaterialKernelArgs& a, const MaterialRunInfo& info, int code,
                        const MetalFamilyStiffness& stiffness, qgpu::Stream stream) {
  const auto c = static_cast<std::uint64_t>(code);
  if (stiffness.eos && info.eos_id > 0 && a.eos_parm != nullptr && a.eos_state != nullptr)
    launch_kernel_gruneisen(eos_block_of(a, info), a.elem_fail, a.stress, a.strain_inc, a.vol, a.vol0, a.eos_state,
                            a.elem_stiffness, info.points_per_element, info.elements, stream);
  if (exchanges_temperature(info, code)) launch_kernel_mat_extract_thermal(a.temperature, a.history, info.points, c, stream);
  if (info.damage_output != 0) launch_kernel_mat_extract_damage(a.damage_out, a.history, info.points, c, stream);
  // Both the model's flag and a positive integer at record position 81 are needed; otherwise this
  // step leaves elem_fail as it is.
  if (stiffness.failure_check && block_integer(record_value(a.mat_parm, 81)) > 0)
    launch_kernel_mat_check_failure(a.point_fail, a.elem_fail, info.points_per_element, info.points,
                                    info.element_type);
  launch_kernel_mat_extract_eps(a.eps_out, a.history, info.points, c, stream);
  const struct {
    const double* values;
    int slot;
  } reductions[] = {{a.stiff_shear, stiffness.shear_slot},
                    {a.stiff_bulk, stiffness.bulk_slot},
                    {a.stiff_aux, stiffness.aux_slot},
                    {a.stiff_damp, stiffness.damp_slot}};
  // A slot of -1 queues nothing. MAT_HSS sets aux_slot 3 and damp_slot 2, so two reductions run:
  // stiff_aux into slot 3, then stiff_damp into slot 2.
  for (const auto& r : reductions)
    if (r.slot >= 0)
      launch_kernel_mat_stiff_max(r.values, a.elem_stiffness, r.slot, info.points_per_element, info.points,
                                  info.element_type, stream);
}
