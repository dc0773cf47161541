#include "core/setup/gpu_handover.h"

#include <algorithm>
#include <string>

#include "core/contact/contact_step.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/input/banners.h"
#include "core/elements/damping.h"
#include "core/elements/solid_arrays.h"
#include "core/elements/solid_rules.h"
#include "core/input/messages.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_output.h"
#include "core/particles/particle_domain.h"
#include "core/setup/global_settings.h"
#include "core/setup/gpu_nodal_update.h"
#include "core/setup/gpu_metal_materials.h"
#include "core/setup/run_settings.h"
#include "core/setup/setup_records.h"
#include "ext/gpu/public/gpu_bridge.h"
#include "ext/gpu/public/gpu_material_bridge.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace {
constexpr int kMessageInvalidNumber = 202;
}  // namespace

GpuMaterialFlags gpu_material_flags;

int gpu_material_class(int code) {
  constexpr int kGpuList[] = {1,  2,  3,  4,  7,  9,  20, 21, 22, 24, 26, 27, 28, 29, 30, 31,
                              32, 33, 34, 35, 40, 41, 42, 43, 44, 45, 46, 47, 48, 50, 51, 53};
  int result = 0;
  if (std::find(std::begin(kGpuList), std::end(kGpuList), code) == std::end(kGpuList)) result |= kNotOnGpu;
  if ((code >= 10 && code <= 19) || code == 28 || code == 40 || code == 45) result |= kRaisesPathA;
  if (code == 30 || code == 35 || code == 44 || code == 45) result |= kRaisesPathB;
  return result;
}

namespace {

// Whether the device curve tables give every material the curves its
// device model reads (a curve defined by a function does not).
bool gpu_material_curves_usable() {
  if (named_array_empty(POOL_R, named_slot::ip_mat_parm) || named_array_empty(POOL_I, named_slot::ip_mat_type))
    return true;
  const std::int64_t materials = named_array_length(POOL_I, named_slot::ip_mat_type);
  const bool tables =
      !named_array_empty(POOL_I, named_slot::ip_lc_idat) && !named_array_empty(POOL_R, named_slot::ip_lc_val);
  const std::int32_t* idat = tables ? pool_i + ip_lc_idat : nullptr;
  const double* val = tables ? pool_r + ip_lc_val : nullptr;
  const std::int64_t curves = tables ? named_array_length(POOL_I, named_slot::ip_lc_idat) / 10 : 0;
  for (std::int64_t m = 1; m <= materials; ++m) {
    const double* record = pool_r + ip_mat_parm + (m - 1) * kRecordReals;
    if (!record_model_curves_usable(pool_i[ip_mat_type + m - 1], record, idat, val, curves)) return false;
  }
  return true;
}

}  // namespace

void set_gpu_material_flags() {
  GpuMaterialFlags& f = gpu_material_flags;
  if (run_settings.gpu_element_devices < 1) {
    f.all_materials = 0;
    model_flags.gpu_stress = 0;
    return;
  }
  f.path_a = f.path_b = 0;
  for (int type = 1; type <= 9; ++type) {
    const int elements = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= elements; ++e) {
      const int c = gpu_material_class(element_mat_type(e, type));
      if ((c & kNotOnGpu) != 0) f.all_materials = 0;
      if ((c & kRaisesPathA) != 0) f.path_a = 1;
      if ((c & kRaisesPathB) != 0) f.path_b = 1;
    }
  }
  if (!gpu_material_curves_usable()) f.all_materials = 0;
  if (f.all_materials == 1) f.path_a = f.path_b = 0;
  // The devices update the stresses when every element's material is on the
  // GPU list; runs of a listed material without a device model are still
  // updated by the host (the stage asks gpu_material_on_device).
  model_flags.gpu_stress = f.all_materials == 1 ? 1 : 0;
}

namespace {

// Ends the run with an input error on the "*GPU" field (or "*GPU_ADVANCED"
// list) k (from 0) of a module, saying what of it is not supported.
[[noreturn]] void refuse_gpu_module(int k, const std::string& what) {
  constexpr int kMessageWithoutText = 133;
  const bool advanced = setup_records::count(kCodeGpuAdvanced) >= 1;
  const std::string where = advanced ? " (*GPU_ADVANCED list " + std::to_string(k + 1) + ")"
                                     : " (*GPU field " + std::to_string(k + 1) + ")";
  console_and_report_line("");
  console_and_report_line(" GPU " + what + where + " is not supported");
  if (advanced)
    input_error(kCodeGpuAdvanced, 1, k + 1, 1, kMessageWithoutText, 1);
  else
    input_error(kCodeGpu, setup_records::count(kCodeGpu), 1, k + 1, kMessageWithoutText, 1);
  end_run_after_input_error();
}

constexpr int kElementModule = 1;  // "*GPU" field 2

// The device module of particles is not part of this build, and the device
// time integration has work only with selective mass scaling ("*SMS") or
// in a benchmark run: a
// command file that asks for either otherwise ends with an input error
// naming it rather than run those stages on the host behind the user's
// back.
void refuse_gpu_modules() {
  const RunSettings& s = run_settings;
  const bool integration_work = model_flags.sms_active == 1 || setup_options.benchmark_mode == 1;
  const struct {
    int value;
    const char* what;
  } modules[] = {{s.gpu_time_integration, "time integration"},
                 {s.gpu_element_devices, "element processing"},
                 {s.gpu_particles, "particles"}};
  // The GPU line of a benchmark run asks for every module; its particle
  // field has nothing to do in a test without particles.
  const bool particles_idle =
      setup_options.benchmark_mode == 1 && setup_records::count(kCodeParticleDomainCommand) == 0;
  // Without a particle domain the particle list of a model with SPH
  // particles names the device of the SPH engine.
  const bool sph_particles =
      setup_records::count(kCodeSph) > 0 && setup_records::count(kCodeParticleDomainCommand) == 0;
  for (int k = 0; k < 3; ++k) {
    if (modules[k].value < 1 || k == kElementModule || (k == 0 && integration_work) ||
        (k == 2 && (particles_idle || sph_particles)))
      continue;
    refuse_gpu_module(k, modules[k].what);
  }
}

// Shape-function derivatives, (p N + n) M + c with M natural coordinates,
// and point weights of the types whose device Jacobians come from a table
// (every type but tetl).
template <int Type>
struct DeviceRuleTables {
  using R = SolidRule<Type>;
  static constexpr int M = R::kColumns;
  double shape[R::kPoints * R::kNodes * M];
  double weight[R::kPoints];
  DeviceRuleTables() {
    for (int p = 0; p < R::kPoints; ++p) {
      weight[p] = kSolidRule<Type>.weight[p];
      for (int n = 0; n < R::kNodes; ++n)
        for (int c = 0; c < M; ++c) shape[(p * R::kNodes + n) * M + c] = kSolidRule<Type>.dn[p][n][c];
    }
  }
};

template <int Type>
DeviceRuleTables<Type>& device_rule_tables() {
  static DeviceRuleTables<Type> tables;
  return tables;
}

void set_rule_tables(int type, ElemProcessInitParam& r) {
  const auto take = [&r](auto& tables) {
    r.shape_table = tables.shape;
    r.weight_table = tables.weight;
  };
  switch (type) {
    case ELEMENT_HEXL: take(device_rule_tables<ELEMENT_HEXL>()); break;
    case ELEMENT_TETQ: take(device_rule_tables<ELEMENT_TETQ>()); break;
    case ELEMENT_HEXQ: take(device_rule_tables<ELEMENT_HEXQ>()); break;
    case ELEMENT_TETC: take(device_rule_tables<ELEMENT_TETC>()); break;
    case ELEMENT_HEXC: take(device_rule_tables<ELEMENT_HEXC>()); break;
    case ELEMENT_PRIL: take(device_rule_tables<ELEMENT_PRIL>()); break;
    case ELEMENT_PRIQ: take(device_rule_tables<ELEMENT_PRIQ>()); break;
    case ELEMENT_PRIC: take(device_rule_tables<ELEMENT_PRIC>()); break;
    default: break;
  }
}

// Steps 4 and 9: every element type with elements, in slot order, with the
// arrays its device modules copy at their set-up.
void hand_over_element_types() {
  for (const int type : {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL, ELEMENT_TETQ, ELEMENT_HEXQ, ELEMENT_PRIQ,
                         ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC}) {
    const SolidArrays a = solid_arrays(type);
    if (a.count <= 0) continue;
    ElemProcessInitParam r;
    r.node = const_cast<std::int32_t*>(a.node);
    r.dxi_dy = const_cast<double*>(a.dxi_dy);
    r.ini_fmat = const_cast<double*>(a.ini_fmat);
    r.uinv = a.uinv;
    r.umat = a.umat;
    r.inivol = a.inivol;
    r.stress = a.stress;
    r.strain = a.strain;
    r.esize = a.esize;
    r.size_sf = const_cast<double*>(a.size_sf);
    r.pid = const_cast<std::int32_t*>(a.pid);
    r.part_matid = const_cast<std::int32_t*>(a.part_matid);
    r.mat_type = const_cast<std::int32_t*>(a.mat_type);
    set_rule_tables(type, r);
    r.element_count = a.count;
    r.nodes_per_element = kTypeNodes[type - 1];
    r.points_per_element = kTypePoints[type - 1];
    r.node_count = model_counts.node_count;
    r.gpu_stress = model_flags.gpu_stress;
    r.rmat = a.rmat;
    r.fmat = a.fmat;
    r.inifmat_flg = const_cast<std::int32_t*>(a.inifmat_flg);
    // The devices apply the stiffness damping around their force stage.
    r.damping = damping_state.stiffness_active != 0 ? 1 : 0;
    r.damp_data = damping_data_of(type);
    r.damp_stress = damping_stress_of(type);
    // The curve tables the device material models read.
    if (!named_array_empty(POOL_I, named_slot::ip_lc_idat) && !named_array_empty(POOL_R, named_slot::ip_lc_val)) {
      r.lc_idat = pool_i + ip_lc_idat;
      r.lc_val = pool_r + ip_lc_val;
      r.curve_count = static_cast<std::int32_t>(named_array_length(POOL_I, named_slot::ip_lc_idat) / 10);
      r.reserved_count = static_cast<std::int32_t>(named_array_length(POOL_R, named_slot::ip_lc_val));
    }
    gpu_init_element_type(type, r);
  }
}

// Device ids are -1 (none) or a device number.
void check_gpu_device_ids() {
  const RunSettings& s = run_settings;
  if (s.gpu_device < -1) input_error_value(kCodeGpuDevice, 1, 1, 1, kMessageInvalidNumber, 1, s.gpu_device);
  for (int k = 0; k < kGpuDeviceLists; ++k)
    for (int j = 0; j < static_cast<int>(std::size(s.gpu_device_lists[k])); ++j)
      if (s.gpu_device_lists[k][j] < -1)
        input_error_value(kCodeGpuAdvanced, 1, k + 1, j + 2, kMessageInvalidNumber, 1, s.gpu_device_lists[k][j]);
  if (s.gpu_priority < 0 || s.gpu_priority > 3)
    input_error_value(kCodeGpuPriority, 1, 1, 1, kMessageInvalidNumber, 1, s.gpu_priority);
  // The solver object is never created with a rejected device number.
  if (message_error_state() != 0) end_run_after_input_error();
}

// The material stage's device update, when the devices update stresses.
void install_gpu_stress_hooks() {
  if (model_flags.gpu_stress == 0) return;
  material_hooks.gpu_element_stress = gpu_element_stress_run;
  material_hooks.gpu_material_on_device = gpu_material_on_device;
  material_hooks.gpu_type_on_device = gpu_type_on_device;
  gpu_material_stage_options(run_settings.beta_option);
}

}  // namespace

void create_gpu_solver() {
  refuse_gpu_modules();
  check_gpu_device_ids();
  const RunSettings& s = run_settings;
  std::int32_t lists[kGpuDeviceLists * 10];
  std::fill(std::begin(lists), std::end(lists), -1);
  for (int k = 0; k < kGpuDeviceLists; ++k)
    for (int j = 0; j < static_cast<int>(std::size(s.gpu_device_lists[k])) && j < 10; ++j)
      lists[k * 10 + j] = s.gpu_device_lists[k][j];
  // The element devices are the devices of the one module this build has.
  const int gpu_count = std::max(s.gpu_element_devices, 0);
  gpu_solver_create(model_counts.node_count, std::string(kQuentarVersion).c_str(), output_folder().c_str(), gpu_count,
                    s.gpu_device, s.gpu_priority, lists, s.debug_level, s.beta_option, setup_options.benchmark_mode,
                    run_flags.log_on);
}

void setup_gpu_model() {
  if (largest_gpu_switch() < 1) return;
  if (run_flags.setup_only != 0) return;
  // The contact polygons and points go to the device contact search and the
  // element types to element processing (the set-up refused the other
  // modules' switches).
  hand_over_contact_to_gpu();
  check_gpu_metal_materials();
  if (run_settings.gpu_element_devices >= 1) hand_over_element_types();
  hand_over_sms_matrix();
  hand_over_time_integration();
  install_gpu_stress_hooks();
  if (const int device = gpu_solver_setup(); device != -1)
    refuse_gpu_module(3, "contact on device " + std::to_string(device) + ", not a device in use,");
  // From here on a general device failure writes the last state first.
  gpu_results_on_abort = write_results_on_abort;
}
