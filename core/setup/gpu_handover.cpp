#include "core/setup/gpu_handover.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/contact/contact_state.h"
#include "core/contact/contact_step.h"
#include "core/contact/face_types.h"
#include "core/contact/contact_geometry.h"
#include "core/mesh/faces.h"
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
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/persist/result_output.h"
#include "core/particles/blast_export.h"
#include "core/particles/face_bucket_grid.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_step.h"
#include "core/particles/powder_burn.h"
#include "core/particles/structure_contact.h"
#include "core/stages/element_stages.h"
#include "core/stages/time_step.h"
#include "core/setup/final_phase.h"
#include "core/setup/global_settings.h"
#include "core/setup/gpu_nodal_update.h"
#include "core/setup/gpu_metal_materials.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "ext/gpu/public/gpu_bridge.h"
#include "ext/gpu/public/gpu_contact_bridge.h"
#include "ext/gpu/public/gpu_material_bridge.h"
#include "ext/gpu/public/gpu_particle_bridge.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"
#include "ext/gpu/runtime/gpu_checks.h"

namespace {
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

// Why the host updates the stresses of a run with element devices (empty
// while the devices do): the first material that keeps them there.
std::string stress_update_host_reason;


// Whether the device curve tables give every material the curves its
// device model reads (a curve defined by a function does not); the first
// that does not is named in stress_update_host_reason.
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
    if (!record_model_curves_usable(pool_i[ip_mat_type + m - 1], record, idat, val, curves)) {
      if (stress_update_host_reason.empty())
        stress_update_host_reason = gpu_material_label(static_cast<int>(m)) +
                                    " reads a curve that is not a table the devices hold";
      return false;
    }
  }
  return true;
}

}  // namespace

const std::string& gpu_stress_host_reason() { return stress_update_host_reason; }

void set_gpu_material_flags() {
  GpuMaterialFlags& f = gpu_material_flags;
  if (run_settings.gpu_element_devices < 1) {
    f.all_materials = 0;
    model_flags.gpu_stress = 0;
    return;
  }
  f.path_a = f.path_b = 0;
  stress_update_host_reason.clear();
  for (int type = 1; type <= 9; ++type) {
    const int elements = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= elements; ++e) {
      const int c = gpu_material_class(element_mat_type(e, type));
      if ((c & kNotOnGpu) != 0 && f.all_materials == 1 && element_mat(e, type) > 0)
        stress_update_host_reason = gpu_material_label(element_mat(e, type)) + " has no device model";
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
  const bool advanced = setup_records::count(kCodeGpuAdvanced) >= 1;
  const std::string where = advanced ? " (*GPU_ADVANCED list " + std::to_string(k + 1) + ")"
                                     : " (*GPU field " + std::to_string(k + 1) + ")";
  const std::string text = "GPU " + what + where + " is not supported";
  if (advanced)
    input_error_text(kCodeGpuAdvanced, 1, k + 1, 1, text);
  else
    input_error_text(kCodeGpu, setup_records::count(kCodeGpu), 1, k + 1, text);
  end_run_after_input_error();
}

constexpr int kElementModule = 1;  // "*GPU" field 2
constexpr int kParticleModule = 2;  // "*GPU" field 3

// The device time integration has work only with selective mass scaling
// ("*SMS") or in a benchmark run: a command file that asks for it otherwise
// ends with an input error naming it rather than run those stages on the
// host behind the user's back. The device particle module runs the
// particles of a particle domain (with option word 11 it also couples them
// to the structure).
void refuse_gpu_modules() {
  const RunSettings& s = run_settings;
  const bool integration_work = model_flags.sms_active == 1 || setup_options.benchmark_mode == 1;
  const struct {
    int value;
    const char* what;
  } modules[] = {{s.gpu_time_integration, "time integration"},
                 {s.gpu_element_devices, "element processing"},
                 {s.gpu_particles, "particles"}};
  const bool particle_domain = setup_records::count(kCodeParticleDomainCommand) > 0;
  // The GPU line of a benchmark run asks for every module; its particle
  // field has nothing to do in a test without particles.
  const bool particles_idle = setup_options.benchmark_mode == 1 && !particle_domain;
  // Without a particle domain the particle list of a model with SPH
  // particles names the device of the SPH engine.
  const bool sph_particles = setup_records::count(kCodeSph) > 0 && !particle_domain;
  for (int k = 0; k < 3; ++k) {
    if (modules[k].value < 1 || k == kElementModule || (k == 0 && integration_work) ||
        (k == 2 && (particles_idle || sph_particles)))
      continue;
    if (k == 2 && particle_domain) continue;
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

// The arrays of a type that its device modules copy (at their set-up, and
// again when the run changes the type's reference data), taken from the
// pools as they are now.
ElemProcessInitParam element_type_record(int type, const SolidArrays& a) {
    ElemProcessInitParam r;
    r.node = const_cast<std::int32_t*>(a.node);
    r.dxi_dy = const_cast<double*>(a.dxi_dy);
    r.ini_fmat = const_cast<double*>(a.ini_fmat);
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
    // The type's history (the devices' material stage copies runs of it).
    r.history = pool_r + element_arrays::history.base(type);
    r.lochis = pool_i + element_arrays::lochis.base(type);
    r.history_length =
        static_cast<std::int32_t>(named_array_length(POOL_R, element_arrays::history.slot[type - 1]));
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
    return r;
}

// Steps 4 and 9: every element type with elements, in slot order, with the
// arrays its device modules copy at their set-up.
void hand_over_element_types() {
  for (const int type : {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL, ELEMENT_TETQ, ELEMENT_HEXQ, ELEMENT_PRIQ,
                         ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC}) {
    const SolidArrays a = solid_arrays(type);
    if (a.count > 0) gpu_init_element_type(type, element_type_record(type, a));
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

// A device number of the command file that names no usable device of the
// machine (list -1: "*GPU_DEVICE"; else the list of "*GPU_ADVANCED" from 0
// and the position in it from 0), found when the solver object reads the
// machine's devices: an input error at its field, and the run ends.
void report_absent_gpu_device(int list, int position, int device) {
  if (list < 0)
    input_error_value(kCodeGpuDevice, 1, 1, 1, kMessageNoDeviceOfThisNumber, 1, device);
  else
    input_error_value(kCodeGpuAdvanced, 1, list + 1, position + 2, kMessageNoDeviceOfThisNumber, 1, device);
  end_run_after_input_error();
}

// The material stage's device update, when the devices update stresses.
void install_gpu_stress_hooks() {
  if (model_flags.gpu_stress == 0) return;
  material_hooks.gpu_element_stress = gpu_element_stress_run;
  material_hooks.gpu_material_on_device = gpu_material_on_device;
  material_hooks.gpu_type_on_device = gpu_type_on_device;
  gpu_material_stage_options(run_settings.beta_option);
}

// ---------------------------------------------------- discrete particles

// Whether particle i (from 0) lies outside the domain box or has a
// coordinate that is not a number.
bool outside_domain(std::int32_t i) {
  const float* x = pool_s + ip_pdomain_coord + 4 * std::int64_t{i};
  for (int d = 0; d < 3; ++d)
    if (!(x[d] >= domain_real(1 + d) && x[d] <= domain_real(4 + d))) return true;
  return false;
}

// Particles in play (leak 0) outside the domain box.
std::int64_t particles_outside_domain() {
  std::int64_t outside = 0;
  for (std::int32_t i = 0; i < particle_run_state.particle_count; ++i)
    if (pool_i[ip_pdomain_leak + i] == 0 && outside_domain(i)) ++outside;
  return outside;
}

// The leak flags after the last device step: particles that come into play
// since (those of eroded elements) are checked against the domain box.
std::vector<std::int32_t> leak_after_last_step;

// The structure faces of the particle domain as contact triangles for the
// device particle module's own structure coupling (coupling mode 11 in a run
// without the device contact search), with every boundary face's part; kept
// for the run, as the module reads them at its set-up.
struct ParticlePolygons {
  std::vector<std::int32_t> conn, edge, face, gpu_part, element, face_parts;
  std::vector<float> parloc;
  bool handed_over = false;
};
ParticlePolygons particle_polygons;

// The device contact search takes the contact polygons (see
// hand_over_contact_to_gpu).
bool gpu_contact_exists_at_setup() {
  return run_settings.gpu_contact >= 1 && model_counts.contact_count != 0 && contact_run_state.face_count != 0;
}


// The face impulses of the device coupling's last step, 3 a boundary face
// (slot 40), for the blast-pressure recording.
std::vector<double> device_face_impulses;

// The device coupling's face impulses of the step go to the blast-pressure
// recording as the host contact's do: the normal impulse into each
// recorded face, then the sample when its interval has passed.
void record_device_face_impulses() {
  const double* normal = pool_r + ip_face_norm;
  const std::int64_t nf = model_counts.face_count;
  for (std::int64_t f = 0; f < nf; ++f) {
    const double* J = device_face_impulses.data() + 3 * f;
    const double* n = normal + 3 * f;
    record_blast_face_impulse(static_cast<std::int32_t>(f + 1), -(J[0] * n[0] + J[1] * n[1] + J[2] * n[2]));
  }
  record_blast_peaks();
}

// One particle step on the device: the particle arrays of the pools (taken
// afresh, as the pools may have moved), the energy terms and per-kind
// records of the step, the collision count and the time values.
void gpu_particle_step_hook(ParticleStepEnergies& en, std::int32_t& collisions, double dt_prev, double dt, double t,
                            int /*history_due*/) {
  ParticlesPPCollisionParam r;
  const auto s_array = [](std::int64_t base) -> void* { return pool_s + base; };
  r.slot[particle_slot::kSlotState] = pool_i + ip_pdomain_leak;
  r.slot[particle_slot::kSlotPositions] = s_array(ip_pdomain_coord);
  r.slot[particle_slot::kSlotVelocities] = s_array(ip_pdomain_velo);
  r.slot[particle_slot::kSlotExternalForce] = s_array(ip_pdomain_force);
  r.slot[particle_slot::kSlotThermal] = s_array(ip_pdomain_vthermal);
  if (particle_run_state.kind_counts[3] > 0) {
    r.slot[particle_slot::kSlotHistory] = s_array(ip_pdomain_hist);
    r.slot[particle_slot::kSlotDensity] = s_array(ip_pdomain_dens);
    r.slot[particle_slot::kSlotPressure] = s_array(ip_pdomain_pres);
    r.slot[particle_slot::kSlotDensityFirst] = s_array(ip_pdomain_dens0);
    r.slot[particle_slot::kSlotMaterialState] = s_array(ip_pdomain_pres0);
    if (!named_array_empty(POOL_S, named_slot::ip_pdomain_stress))
      r.slot[particle_slot::kSlotDeviatoricStress] = s_array(ip_pdomain_stress);
  }
  r.slot[particle_slot::kSlotInternalEnergy] = s_array(ip_pdomain_eint);
  if (!named_array_empty(POOL_R, named_slot::ip_node_coord)) r.slot[particle_slot::kSlotNodeCoordinates] = pool_r + ip_node_coord;
  if (!named_array_empty(POOL_R, named_slot::ip_node_force)) r.slot[particle_slot::kSlotNodeForces] = pool_r + ip_node_force;
  // The gas cells' flow energy (k_air, k_he) is the core's own sum, booked
  // before the call as on the CPU path: no slot, so the module leaves it.
  double* energies[] = {nullptr,    &en.k_air_p,   nullptr,     &en.k_he_p,  &en.w_f,      &en.w_d, &en.e_el,
                        &en.k_soil, &en.e_astress, &en.e_visc,  &en.e_vol,   &en.e_shear, &en.k_sph};
  for (int k = 0; k < 13; ++k) r.slot[particle_slot::kSlotGasFlowEnergy + k] = energies[k];
  for (int k = 0; k < kParticleKinds; ++k) {
    r.slot[particle_slot::kSlotMomentumGas + k] = en.momentum[k];
    r.slot[particle_slot::kSlotSpeedGas + k] = &en.momentum[k][3];
  }
  if (!named_array_empty(POOL_R, named_slot::ip_pdomain_ascii)) r.slot[particle_slot::kSlotPartRows] = pool_r + ip_pdomain_ascii;
  r.slot[particle_slot::kSlotCollisions] = &collisions;
  r.previous_dt = dt_prev;
  r.dt = dt;
  r.time = t;
  // The energy terms of every step: the run's energy balance reads the
  // particle energies of the step it is written in.
  r.energies_wanted = 1;
  r.new_particles = run_flags.particles_added;
  r.faces_changed = run_flags.surface_rebuild_state > 0 ? 1 : 0;
  // The structure faces binned by the soil contact stage of this step: no
  // collision partner across one of them, as on the host.
  r.walls = domain_segment_walls();
  if (particle_coupling_on_device_module() && gpu_contact_exists_at_setup()) {
    // The coupling searches the polygons of the device contact search with
    // that search's face activity, node box and normals of this step.
    r.slot[particle_slot::kSlotContactActive] = pool_i + ip_csup_active;
    r.slot[particle_slot::kSlotContactNodeFlags] = pool_i + ip_csup_gpu_nactive;
    r.slot[particle_slot::kSlotContactNormals] = pool_s + ip_csup_norm;
  }
  // The device coupling's penalty contacts bound the next step as the
  // host's soil contact does.
  double contact_bound = 1e20;
  const bool coupling = particle_coupling_on_device_module();
  if (coupling) {
    r.slot[particle_slot::kSlotContactStepBound] = &contact_bound;
    // The gas grid of the host's gas contact, whose cells give the mean gas
    // velocity that decides a bounce.
    const GasContactGrid grid = gas_contact_grid();
    for (int d = 0; d < 3; ++d) {
      r.gas_grid_origin[d] = grid.origin[d];
      r.gas_grid_cell[d] = grid.cell[d];
      r.gas_grid_counts[d] = grid.counts[d];
    }
  }
  const bool face_impulses = coupling && blast_recording_on();
  if (face_impulses) {
    device_face_impulses.resize(3 * static_cast<std::size_t>(std::max(model_counts.face_count, 0)));
    r.slot[particle_slot::kSlotFaceImpulses] = device_face_impulses.data();
  }
  if (particle_polygons.handed_over) {
    const std::int32_t* free_flag =
        named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
    r.structure_speed = largest_node_speed(pool_r + ip_node_velo, free_flag, pool_i + ip_node_ext);
  }
  // Particles set free outside the box (by eroded elements there) would be
  // hashed into cells they are not in: the run ends after this step. (The
  // structure contact may leave a particle in play just beyond a wall; the
  // device's wall update takes it back.)
  const std::int32_t n = particle_run_state.particle_count;
  const std::int32_t* leak = pool_i + ip_pdomain_leak;
  if (leak_after_last_step.size() == static_cast<std::size_t>(n)) {
    std::int64_t outside = 0;
    for (std::int32_t i = 0; i < n; ++i)
      if (leak[i] == 0 && leak_after_last_step[static_cast<std::size_t>(i)] != 0 && outside_domain(i)) ++outside;
    if (outside > 0)
      stop_particle_run("PARTICLE_DOMAIN", std::to_string(outside) +
                                               " particles set free outside the particle domain box, which the GPU "
                                               "particle module cannot take");
  }
  gpu_particle_step(r);
  if (coupling) time_step_state.dt_particle_contact = contact_bound;
  if (face_impulses) record_device_face_impulses();
  leak_after_last_step.assign(leak, leak + n);
}

void hand_over_particle_polygons() {
  ParticlePolygons& pp = particle_polygons;
  pp = ParticlePolygons{};
  if (!particle_coupling_on_device_module()) return;
  // The part of every boundary face books the coupling's loads by part,
  // with the module's own polygons or with those of the device contact
  // search.
  const int boundary_faces = model_counts.face_count;
  pp.face_parts.assign(static_cast<std::size_t>(std::max(boundary_faces, 0)), 0);
  for (int f = 1; f <= boundary_faces; ++f) pp.face_parts[static_cast<std::size_t>(f - 1)] = face_owner_part(f);
  if (gpu_contact_exists_at_setup()) return;
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t count = pool_i[ip_pdomain_ptr_face + 1] - first;
  for (std::int32_t j = 0; j < count; ++j) {
    const std::int32_t f = pool_i[ip_pdomain_face + first - 1 + j];
    if (f < 1 || f > boundary_faces) continue;
    std::int32_t nodes[kMaxFaceNodes] = {};
    face_nodes(f, nodes);
    std::int32_t tri[3 * kMaxFaceTriangles];
    double xi[6 * kMaxFaceTriangles], weights[2 * kMaxFaceTriangles];
    int ntri = 0;
    split_face_into_triangles(face_type(f), 0, nodes, tri, xi, weights, ntri);
    // The owning element's number and type: the device meets a shell's
    // polygons from either side.
    int element = 0, element_type = 0;
    face_owner_element(f, element, element_type);
    for (int t = 0; t < ntri && t < kMaxFaceTriangles; ++t) {
      const std::int32_t* c = tri + 3 * t;
      if (std::any_of(c, c + 3, [](std::int32_t n) { return n < 1 || n > model_counts.node_count; })) continue;
      if (!(contact_face_area(c) > 0.0)) continue;
      pp.conn.insert(pp.conn.end(), c, c + 3);
      pp.edge.insert(pp.edge.end(), {0, 0, 0});
      pp.face.push_back(f);
      pp.gpu_part.push_back(0);
      pp.element.insert(pp.element.end(), {element, element_type});
      for (int k = 0; k < 6; ++k) pp.parloc.push_back(static_cast<float>(xi[6 * t + k]));
    }
  }
  if (pp.face.empty()) return;
  std::vector<std::int32_t> face_list(16 * static_cast<std::size_t>(std::max(boundary_faces, 0)), 0);
  for (int f = 1; f <= boundary_faces; ++f) face_nodes(f, face_list.data() + 16 * std::size_t(f - 1));
  PolygonInitParam polygons;
  polygons.counts.node_count = model_counts.node_count;
  polygons.counts.boundary_face_count = boundary_faces;
  polygons.counts.polygon_count = static_cast<std::int32_t>(pp.face.size());
  polygons.counts.face_total = polygons.counts.polygon_count;
  polygons.conn = pp.conn.data();
  polygons.edge = pp.edge.data();
  polygons.gpu_part = pp.gpu_part.data();
  polygons.face = pp.face.data();
  polygons.part_matid = pool_i + ip_part_matid;
  polygons.mat_type = pool_i + ip_mat_type;
  polygons.parloc = pp.parloc.data();
  polygons.element = pp.element.data();
  gpu_init_polygons(polygons, face_list);
  pp.handed_over = true;
}

// The particle domain to the device particle module: counts, the domain
// box, boundary codes, two contact reals (copied into locals that live for
// the call) and the pool arrays the module copies at its set-up.
void gpu_particle_init_hook() {
  const ParticleRunState& st = particle_run_state;
  // The device tables hold ten material particle groups.
  if (st.sph_subdomains > kParticleMaxGroups)
    refuse_gpu_module(kParticleModule, "particles in " + std::to_string(st.sph_subdomains) +
                                           " material particle groups (*PARTICLE_SPH; at most " +
                                           std::to_string(kParticleMaxGroups) + ")");
  // The device module has no powder-burn grains (their gas particles wait
  // outside the sub-domain table until a grain releases them).
  if (powder_burn_on() || powder_burn_gas_slots() > 0)
    refuse_gpu_module(kParticleModule, "particles with powder-burn grains (*POWDER_BURN, *MAT_POWDER_BURN)");
  // The module finds the kind of a particle from the sub-domain table: its
  // counts by kind must be those of the particle blocks.
  const ParticleKindCounts table = particle_kind_counts(pool_i + ip_pdomain_ipart,
                                                        st.subdomain_records + st.extra_subdomains);
  if (table.gas != st.kind_counts[0] || table.he != st.kind_counts[1] || table.soil != st.kind_counts[2] ||
      table.mat != st.kind_counts[3])
    refuse_gpu_module(kParticleModule, "particles whose sub-domain table does not match the particle blocks");
  // Every particle in play must start inside the domain box: the device
  // grid hashes only positions within it.
  if (const std::int64_t outside = particles_outside_domain(); outside > 0)
    refuse_gpu_module(kParticleModule, "particles with " + std::to_string(outside) +
                                           " particles outside the particle domain box");
  float box[6], three[3], two[2];
  std::int32_t codes[6];
  for (int k = 0; k < 6; ++k) box[k] = domain_real(1 + k), codes[k] = domain_int(20 + k);
  for (int k = 0; k < 3; ++k) three[k] = domain_real(10 + k);
  // The friction coefficient and the penalty factor of the coupling: the
  // device's grain stiffness is the factor times the squared radius, the
  // host's pi times that (the area of the grain's section), so the factor
  // goes over with pi in it.
  two[0] = domain_real(18), two[1] = static_cast<float>(3.141592653589793 * double{domain_real(19)});
  const auto s_array = [](int slot, std::int64_t base) -> float* {
    return named_array_empty(POOL_S, slot) ? nullptr : pool_s + base;
  };
  ParticlesInitParam r;
  r.particle_count = st.particle_count;
  r.neighbour_capacity = std::max(st.collision_width, 1);
  const bool curves =
      !named_array_empty(POOL_I, named_slot::ip_lc_idat) && !named_array_empty(POOL_R, named_slot::ip_lc_val);
  r.curve_count = curves ? static_cast<std::int32_t>(named_array_length(POOL_I, named_slot::ip_lc_idat) / 10) : 0;
  r.contact_polygon_count = model_counts.contact_count + model_counts.legacy_contact_count;
  if (particle_polygons.handed_over) {
    // The module's own polygons: the particle domain's structure faces.
    r.contact_polygon_count = static_cast<std::int32_t>(particle_polygons.face.size());
    r.face_records = pool_i + ip_face_1;
  }
  if (!particle_polygons.face_parts.empty()) r.face_parts = particle_polygons.face_parts.data();
  r.boundary_face_count = model_counts.face_count;
  r.structure_node_count = model_counts.node_count;
  r.structure_part_count = model_counts.part_count;
  r.smoothing_length_factor = static_cast<float>(st.smoothing_ratio);
  r.domain_box = box;
  r.three_floats = three;
  r.boundary_codes = codes;
  r.sub_domain_count = st.subdomain_records + st.extra_subdomains;
  r.sub_domains = pool_i + ip_pdomain_ipart;
  r.material_sub_domains = named_array_empty(POOL_I, named_slot::ip_pdomain_isph) ? nullptr : pool_i + ip_pdomain_isph;
  r.material_records = pool_r + ip_mat_parm;
  r.setup_states = pool_i + ip_pdomain_leak;
  r.exchange_factors = pool_s + ip_pdomain_xi;
  r.contact_floats = two;
  r.soil_properties = s_array(named_slot::ip_pdomain_cmat_soil, ip_pdomain_cmat_soil);
  r.sound_speed_smoothing = s_array(named_slot::ip_pdomain_cmat_sph, ip_pdomain_cmat_sph);
  r.pressure_start = s_array(named_slot::ip_pdomain_pres, ip_pdomain_pres);
  r.initial_deviatoric_stress = s_array(named_slot::ip_pdomain_stress, ip_pdomain_stress);
  r.material_history = s_array(named_slot::ip_pdomain_hist, ip_pdomain_hist);
  if (curves) {
    r.curve_records = pool_i + ip_lc_idat;
    r.curve_values = pool_r + ip_lc_val;
  }
  gpu_init_particles(r);
}

// The particle step's device path, when the particles run on the GPU.
void install_gpu_particle_hooks() {
  if (run_settings.gpu_particles < 1 || particle_run_state.model_switch == 0 || particle_run_state.domain_count == 0)
    return;
  particle_gpu_hooks.init = gpu_particle_init_hook;
  particle_gpu_hooks.step = gpu_particle_step_hook;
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
  gpu_absent_device_report = report_absent_gpu_device;
  gpu_solver_create(model_counts.node_count, std::string(kQuentarVersion).c_str(), output_folder().c_str(), gpu_count,
                    s.gpu_device, s.gpu_priority, lists, s.debug_level, s.beta_option, setup_options.benchmark_mode,
                    run_flags.log_on);
}

void send_changed_element_references() {
  const unsigned changes = take_element_reference_changes();
  if (changes == 0 || run_settings.gpu_element_devices < 1) return;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if ((changes & (1u << (type - 1))) == 0) continue;
    const SolidArrays a = solid_arrays(type);
    if (a.count > 0) gpu_refresh_element_type(type, element_type_record(type, a));
  }
}

void setup_gpu_model() {
  send_element_reference_changes = send_changed_element_references;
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
  install_gpu_particle_hooks();
  hand_over_particle_polygons();
  setup_gpu_particles();
  if (const int device = gpu_solver_setup(); device != -1)
    refuse_gpu_module(3, "contact on device " + std::to_string(device) + ", not a device in use,");
  // From here on a general device failure writes the last state first.
  gpu_results_on_abort = write_results_on_abort;
}
