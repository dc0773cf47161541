// The SPH stage of the time step: the particle engine behind the SPH bridge
// advances the particles, the stage keeps the engine's stable step and
// viscosity energy and writes the state files; the creation of the engine
// on a fresh run and on a restart; the particles' share of the part sums.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "core/database/timers.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/loads/external_forces.h"
#include "core/materials/material_point.h"
#include "core/materials/material_record.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_output_state.h"
#include "core/records/run_settings.h"
#include "core/sph/sph_checks.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_contact.h"
#include "core/sph/sph_sensors.h"
#include "core/sph/sph_stage.h"
#include "core/sph/sph_state_files.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_part_words.h"
#include "ext/module_sph/cplus/sph_solid_points.h"

namespace sph {
namespace {

namespace words = sph_part_words;

constexpr int kSubcycleInterval = 20;
constexpr int kPartReals = 100;
// Wall types of "*SPH_DOMAIN" the engine mirrors particles at (0: no wall).
constexpr int kMirrorWall = 1, kMirrorWallAlso = 3;

// The emitter releases the particles of an *SPH part line that lays them
// over a box in the global axes, at a positive speed.
void check_emitter() {
  const double speed = record_real(kCodeEmitter, 6, 1, 1);
  if (!std::isfinite(speed) || !(speed > 0.0)) {
    sph_input_error(kCodeEmitter, 1, "*SPH_EMITTER: the emitting speed must be positive");
  }
  const std::int32_t part = record_int(kCodeEmitter, 6, 1, 1);
  for (int u = 1; u <= sph_settings.part_count; ++u) {
    if (sph_line_part_id(u) != part) continue;
    GeometryParams g;
    const int type = get_geometry(sph_part_line(u).geometry_id, kCodeSph, g);
    if (type != GEOMETRY_BOX || g.value[15] != 0.0) {
      sph_input_error(kCodeEmitter, 1,
                      "*SPH_EMITTER on a geometry other than a box in the global axes is not supported by the "
                      "particle step");
    }
    return;
  }
  sph_input_error(kCodeEmitter, 1,
                  "*SPH_EMITTER: part " + std::to_string(part) + " has no *SPH part line that creates its particles");
}

}  // namespace

bool solid_law_reads_fields(int line) {
  const int part = part_u2i(sph_line_part_id(line), kCodeSph);
  const std::int32_t mat = part >= 1 ? pool_i[ip_part_matid + part - 1] : 0;
  if (mat < 1 || mat > model_counts.material_count) return false;
  for (int k = 0; k < 9; ++k)
    if (mat_parm(mat, mat_slot::damage_references + k) != 0.0) return true;
  return false;
}

namespace {

// Equation-of-state code of the part record of a *MAT_JH_CERAMIC line.
constexpr int kCeramicPressure = 123;

// Whether the engine has been checked against the features it runs.
bool engine_checked = false;

// Whether the formulation gives the particles strength.
bool solid_formulation(int f) { return f == 1000 || f == 1006; }

// The particle engine advances fluids of a linear equation of state in
// every formulation, and solids of *MAT_ELASTIC, *MAT_JC and
// *MAT_JH_CERAMIC without an equation of state in the solid formulations; anything else it would
// advance wrongly ends the run with an input error naming the command.
void check_engine_support() {
  const int f = sph_settings.formulation;
  if (f != 1 && f != 4 && f != 6 && f != 101 && f != 1000 && f != 1006) {
    sph_input_error(kCodeSph, 1,
                    "*SPH formulation " + std::to_string(f) +
                        " is not supported by the particle step (formulations 1, 4, 6, 101, 1000 and 1006 are)");
  }
  // Prescribed motion of particles, in any formulation.
  for (int k = 1; k <= record_count(kCodeBcMotion); ++k) {
    if (selects_sph(record_int(kCodeBcMotion, 4, k, 2), record_int(kCodeBcMotion, 4, k, 3))) {
      sph_input_error(kCodeBcMotion, k, "*BC_MOTION on SPH particles is not supported by the particle step");
    }
  }
  if (record_count(kCodeDomain) > 0) {
    for (int j = 1; j <= 6; ++j) {
      const std::int32_t type = record_int(kCodeDomain, 6, 1, j);
      if (type != 0 && type != kMirrorWall && type != kMirrorWallAlso) {
        sph_input_error(kCodeDomain, 1,
                        "*SPH_DOMAIN wall type " + std::to_string(type) +
                            " is not supported by the particle step (types 0, 1 and 3 are)");
      }
    }
  }
  for (int p = 1; p <= sph_settings.part_count; ++p) {
    const float* w = pool_s + ip_sph_prop + std::int64_t{kPropStride} * (p - 1);
    const int type = static_cast<int>(w[words::kMaterialType]);
    if (type != MAT_FLUID && !(solid_formulation(f) && sph_module::solid_law_supported(type))) {
      sph_input_error(kCodeSph, 1 + p,
                      "*SPH part line " + std::to_string(p) +
                          (solid_formulation(f)
                               ? ": only *MAT_FLUID, *MAT_ELASTIC, *MAT_JC and *MAT_JH_CERAMIC are supported by the "
                                 "particle step"
                               : ": a solid material needs formulation 1000 or 1006 in the particle step"));
    }
    if (type != MAT_FLUID && gpu_solver_exists() && solid_law_reads_fields(p)) {
      sph_input_error(kCodeSph, 1 + p,
                      "*SPH part line " + std::to_string(p) +
                          ": a damage property that reads field values is not supported for solid particles on the "
                          "GPU (*GPU); run the model without *GPU");
    }
    // The ceramic's record carries the code of its own pressure, which its
    // law computes.
    const int eos_code = static_cast<int>(w[words::kEosCode]);
    if (eos_code != 0 && !(type == MAT_JH_CERAMIC && eos_code == kCeramicPressure)) {
      sph_input_error(kCodeSph, 1 + p,
                      "*SPH part line " + std::to_string(p) +
                          ": an equation of state on an SPH part is not supported by the particle step");
    }
    if (type != MAT_FLUID) {
      const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
      if (!positive(w[words::kDensity]) || !positive(w[words::kBulkModulus]) || !positive(w[words::kShearModulus])) {
        sph_input_error(kCodeSph, 1 + p,
                        "*SPH part line " + std::to_string(p) +
                            ": the solid's density, bulk modulus and shear modulus must be positive");
      }
      continue;
    }
    // The sound speed sqrt(K / rho0) and the laminar term must be physical:
    // a negative viscosity would create energy.
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (!positive(w[words::kDensity]) || !positive(w[words::kBulkModulus]) ||
        !std::isfinite(w[words::kViscosity]) || w[words::kViscosity] < 0.0f) {
      sph_input_error(kCodeSph, 1 + p,
                      "*SPH part line " + std::to_string(p) +
                          ": the *MAT_FLUID density and bulk modulus must be positive and its viscosity not negative");
    }
  }
  if (record_count(kCodeEmitter) > 0) check_emitter();
}

// Whether the result stage of this step writes a restart dump or ends the
// run: the dump clock as the output stage will advance it, and the time
// advance's rule for the last step (within 1 % of a step from the end).
bool state_file_due(const RunClock& c) {
  double clock = c.dump_clock;
  if (clock >= c.dump_interval) clock -= c.dump_interval;
  clock += c.dt;
  const double remaining = c.t_end - c.time;
  return restart_dump_due(clock) || c.time + c.dt >= c.t_end || 0.01 * c.dt > remaining - c.dt;
}

// Part record of part p (1-based), words from 1.
double* part_words(std::int32_t p) { return pool_r + ip_part_rdata + std::int64_t{kPartReals} * (p - 1) - 1; }

}  // namespace

void begin_sph_stage(bool contact) {
  timer_start(kSphContactTimer);
  if (contact && run_clock.dt > 0.0) sph_contact_step();
  timer_stop(kSphContactTimer);
  timer_start(kSphTimer);
}

void take_particle_stable_step(double dt_out) {
  if (!(dt_out > 0.0) || !std::isfinite(dt_out)) {
    // The particles' state is no longer finite: the run ends after this
    // step with its results written and a non-zero status.
    console_line(" Error: the SPH particles' stable time step is not a positive finite value; the run stops");
    run_requests.stop = 1;
    run_requests.signal_stop = 1;
    dt_out = 1e-15;
  }
  sph_settings.critical_time_step = std::max(dt_out, 1.0e-15);
}

// The contact reactions of a step act in that step only.
void clear_particle_forces(bool gravity_word) {
  const std::int64_t n = sph_settings.particle_count;
  float* force = pool_s + ip_sph_force;
  const std::int32_t* fail = pool_i + ip_sph_fail;
  for (std::int64_t i = 0; i < n; ++i) {
    force[4 * i] = force[4 * i + 1] = force[4 * i + 2] = 0.0f;
    if (gravity_word && fail[i] != 0) force[4 * i + 3] = 0.0f;
  }
}

double sph_gravity_work(const double* load) {
  if (load[0] == 0.0 && load[1] == 0.0 && load[2] == 0.0) return 0.0;
  const std::int64_t n = sph_settings.particle_count;
  const float* velo = pool_s + ip_sph_velo;
  const std::int32_t* ghost = pool_i + ip_sph_ghost;
  const std::int32_t* fail = pool_i + ip_sph_fail;
  const double dt = run_clock.dt;
  double work = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (ghost[i] > 0 || fail[i] != 0) continue;
    const float* v = velo + 4 * i;
    double w = 0.0;
    for (int d = 0; d < 3; ++d)
      if (load[d] != 0.0) w -= load[d] * dt * static_cast<double>(v[d]);
    work += static_cast<double>(v[3]) * w;
  }
  return work;
}

void hand_over_material_laws(int stride) {
  const std::int32_t formulation = sph_settings.formulation;
  std::int32_t nparts = sph_settings.part_count;
  const std::int64_t np = std::max(nparts, 0);
  std::vector<std::int32_t> types(static_cast<std::size_t>(np), 0);
  std::vector<double> parms(static_cast<std::size_t>(np) * sph_module::kMaterialParms, 0.0);
  for (std::int64_t u = 1; u <= np; ++u) {
    const float* w = pool_s + ip_sph_prop + std::int64_t{stride} * (u - 1);
    const int type = static_cast<int>(w[words::kMaterialType]);
    if (type == MAT_FLUID || !solid_formulation(formulation)) continue;
    const int part = part_u2i(sph_line_part_id(static_cast<int>(u)), kCodeSph);
    const std::int32_t mat = pool_i[ip_part_matid + part - 1];
    if (mat < 1 || mat > model_counts.material_count) continue;
    types[static_cast<std::size_t>(u - 1)] = type;
    const double* m = &mat_parm(mat, 1);
    std::copy(m, m + sph_module::kMaterialParms, parms.begin() + sph_module::kMaterialParms * (u - 1));
  }
  sph_fluid_set_material_laws(types.data(), parms.data(), &nparts);
}

// Creates the engine with the hand-over list; `restart` 1 on a continued
// run, whose engine scalars come from the dump.
void create_sph_module(int restart) {
  std::int32_t background = pool_i[ip_sph_idata + 4];
  std::int32_t dimension = pool_i[ip_sph_idata + 5];
  std::int32_t symmetry = pool_i[ip_sph_idata + 7];
  float cell_size = 2.0f * pool_s[ip_sph_rdata];
  // The stored word keeps 1006 as 1000; the settings keep the formulation
  // the run was set up with, so a continued run steps on with the same one.
  std::int32_t formulation = sph_settings.formulation;
  float factor = static_cast<float>(sph_settings.smoothing_factor);
  std::int32_t nparts = sph_settings.part_count, n = sph_settings.particle_count;
  std::int32_t restart_flag = restart;
  std::int32_t contact_faces = 0, nlc = 0, variant = 0;
  std::int32_t fragments = run_settings.fragment_list_output == 1 ? 1 : 0;
  std::int32_t nhist = sph_settings.history_count, slot_a = sph_settings.state_slot,
               slot_b = sph_settings.bc_motion_slot, nread = sph_settings.binary_particle_count;
  double wall_pos[6] = {};
  std::int32_t wall_type[6] = {};
  if (record_count(kCodeDomain) > 0) {
    for (int j = 1; j <= 6; ++j) {
      wall_pos[j - 1] = record_real(kCodeDomain, 6, 1, j);
      wall_type[j - 1] = record_int(kCodeDomain, 6, 1, j);
    }
  }
  hand_over_material_laws(kPropStride);
  const std::string folder = output_path("");
  const AllocationLabel label("the work arrays of the SPH particle module");
  sph_fluid_create(folder.c_str(), pool_s + ip_sph_coord, pool_s + ip_sph_velo, pool_s + ip_sph_density,
                   pool_s + ip_sph_pres, pool_s + ip_sph_prop, pool_i + ip_sph_ghost, pool_i + ip_sph_fail,
                   pool_i + ip_sph_geo, pool_s + ip_sph_eint, pool_s + ip_sph_history, pool_s + ip_sph_stress,
                   nullptr, pool_s + ip_sph_rdata + 10, pool_i + ip_sph_idata + 44, nullptr, nullptr,
                   &contact_faces, &nparts, &restart_flag, &background, &n, &cell_size, &dimension, &formulation,
                   &symmetry, &factor, wall_pos, wall_type, nullptr, nullptr, &nlc, &nhist, &slot_a, &slot_b,
                   &fragments, pool_i + ip_sph_id, &variant, &nread, folder.size());
  energy_history_hooks.sph_part_sums = [] {
    write_sph_sensors();
    sph_part_sums();
  };
  energy_history_hooks.sph_state = sph_particle_state;
  energy_history_hooks.sph_part_energies = sph_part_energies;
  engine_checked = false;
}

void sph_stage_3d() {
  begin_sph_stage(sph_settings.contact_active == 1);
  const RunClock c = run_clock;
  if (c.dt > 0.0) {
    if (!engine_checked) check_engine_support();
    engine_checked = true;
    double dt = c.dt, dt_prev = c.dt_prev, time = c.time, dt_out = 0.0;
    double clocks[3] = {c.ascii_output_clock, c.global_output_clock, c.dump_clock};
    double intervals[3] = {c.ascii_output_interval, c.global_output_interval, c.dump_interval};
    if (sph_state_due_now()) clocks[1] = std::max(clocks[1], intervals[1]);
    float energy = 0.0f;
    std::int32_t contact = sph_settings.contact_active, boundary = sph_settings.domain_boundary_code;
    double load[3];
    gravity_load_vector(load);
    std::int32_t axes[3] = {1, 2, 3};
    sph_fluid_bind_accelerations(pool_r + ip_sph_dp_force);
    sph_fluid_bind_drift_rests(pool_r + ip_sph_dp_force + 3 * std::int64_t{sph_settings.particle_count});
    sph_fluid_bind_solid_state(pool_r + ip_sph_solid_state);
    const AllocationLabel label("the work arrays of the SPH particle step");
    sph_fluid_step(pool_s + ip_sph_coord, pool_s + ip_sph_velo, pool_s + ip_sph_force, pool_s + ip_sph_pres,
                   pool_s + ip_sph_eint, pool_s + ip_sph_density, pool_s + ip_sph_free_surface,
                   pool_i + ip_sph_fail, pool_i + ip_sph_geo, pool_s + ip_sph_prop, &energy, pool_s + ip_sph_stress,
                   pool_s + ip_sph_history, &dt, &dt_prev, &dt_out, &time, &clocks[0], &clocks[1], &clocks[2],
                   &intervals[0], &intervals[1], &intervals[2], &contact, &boundary, load, axes,
                   &integration_state.external_work, pool_i + ip_sph_id);
    energy_totals.sph_viscosity_energy += static_cast<double>(energy);
    take_particle_stable_step(dt_out);
  }
  clear_particle_forces(false);
  // A state file in the steps whose end writes a restart dump, and in the
  // step that reaches the termination time.
  if (state_file_due(c)) write_sph_state_file(sph_settings.critical_time_step);
  timer_stop(kSphTimer);
}

// The water-entry step: the particles are a target the structure hits
// through the contact; with a particle step far above the structural step
// and a fixed structural step the particle bookkeeping runs every 20th
// step while the contact hands held nodal forces over in between.
void sph_water_entry_step() {
  SphSettings& s = sph_settings;
  const RunClock& c = run_clock;
  if (c.step == 0 && s.critical_time_step > 40.0 * c.dt) {
    if (run_settings.min_time_step == run_settings.max_time_step) {
      console_line(" Subcycling activated");
      s.subcycling = 1;
      s.subcycle_interval = kSubcycleInterval;
    } else {
      console_line(" Subcycling could be activated");
      console_line(" to do so define in *TIME dt_min=dt_max");
      s.subcycling = 0;
    }
  }
  timer_start(kSphContactTimer);
  if (s.subcycling == 1) sph_contact_step_subcycled(s.subcycle_interval);
  else sph_contact_step();
  timer_stop(kSphContactTimer);
  if (s.subcycling == 1 && c.step % std::max(s.subcycle_interval, 1) != 0) return;
  timer_start(kSphTimer);
  s.critical_time_step = static_cast<double>(1.0e-15f);
  double load[3];
  gravity_load_vector(load);
  clear_particle_forces(load[0] != 0.0 || load[1] != 0.0 || load[2] != 0.0);
  integration_state.external_work += sph_gravity_work(load);
  timer_stop(kSphTimer);
}

}  // namespace sph

void sph_step() {
  integration_state.sph_entering_work_step = 0.0;
  if (sph_settings.particle_count == 0) return;
  sph_entering_energy_step = 0.0;
  if (sph_settings.command_count == 1 && sph_settings.two_d_mode == 1) sph::sph_stage_2d();
  else if (sph_settings.command_count == 1) sph::sph_stage_3d();
  else if (sph_settings.water_entry_count == 1) sph::sph_water_entry_step();
  integration_state.sph_entering_work_step = sph_entering_energy_step;
}

void sph_particle_state(std::vector<float>& state) {
  const std::int64_t n = sph_settings.particle_count;
  state.resize(static_cast<std::size_t>(6 * n));
  const float* velo = pool_s + ip_sph_velo;
  const float* eint = pool_s + ip_sph_eint;
  const std::int32_t* fail = pool_i + ip_sph_fail;
  for (std::int64_t k = 0; k < n; ++k) {
    for (int d = 0; d < 4; ++d) state[static_cast<std::size_t>(6 * k + d)] = velo[4 * k + d];
    state[static_cast<std::size_t>(6 * k + 4)] = eint[k];
    state[static_cast<std::size_t>(6 * k + 5)] = fail[k] != 0 ? 1.0f : 0.0f;
  }
}

void sph_part_energies(const std::vector<float>& state, double ratio, std::vector<double>& out) {
  const std::int64_t n = sph_settings.particle_count;
  out.assign(static_cast<std::size_t>(2 * std::max(model_counts.part_count, 1)), 0.0);
  const bool given = static_cast<std::int64_t>(state.size()) == 6 * n;
  const std::int32_t* part = pool_i + ip_sph_part;
  const std::int32_t* ghost = pool_i + ip_sph_ghost;
  const std::int32_t* fail = pool_i + ip_sph_fail;
  const float* velo = pool_s + ip_sph_velo;
  const float* eint = pool_s + ip_sph_eint;
  const auto r = static_cast<float>(ratio);
  for (std::int64_t k = 0; k < n; ++k) {
    // With a state given the particles active in it count (a particle the
    // stage switched off counts with its state after the stage).
    const bool active = given ? state[static_cast<std::size_t>(6 * k + 5)] == 0.0f : fail[k] == 0;
    if (ghost[k] > 0 || !active || part[k] < 1 || part[k] > model_counts.part_count) continue;
    const float* now = velo + 4 * k;
    const float* v = given ? state.data() + 6 * k : now;
    const float m = v[3];
    float vw = 0.0f;
    for (int d = 0; d < 3; ++d) vw += v[d] * (v[d] + r * (now[d] - v[d]));
    const float e = given ? state[static_cast<std::size_t>(6 * k + 4)] : eint[k];
    const std::size_t p = static_cast<std::size_t>(part[k] - 1);
    out[2 * p] += static_cast<double>(0.5f * vw * m);
    out[2 * p + 1] += static_cast<double>((e + 0.5f * r * (eint[k] - e)) * m);
  }
}

void setup_gpu_sph() {
  if (sph_settings.particle_count == 0) return;
  if (sph_settings.two_d_mode == 1) sph::create_sph2d_module();
  else sph::create_sph_module(1);
}

void sph_part_sums() {
  const std::int64_t n = sph_settings.particle_count;
  const std::int32_t* part = pool_i + ip_sph_part;
  const std::int32_t* ghost = pool_i + ip_sph_ghost;
  const std::int32_t* fail = pool_i + ip_sph_fail;
  const float* velo = pool_s + ip_sph_velo;
  const float* coord = pool_s + ip_sph_coord;
  const float* eint = pool_s + ip_sph_eint;
  // Word 12 (internal energy) is not rebuilt by the caller; the particles
  // of a part lie in runs, so each run's part is touched once.
  for (std::int64_t k = 0; k < n; ++k)
    if (k == 0 || part[k] != part[k - 1]) sph::part_words(part[k])[12] = 0.0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (ghost[k] > 0 || fail[k] != 0) continue;
    double* w = sph::part_words(part[k]);
    const float* v = velo + 4 * k;
    const float m = v[3];
    w[10] += static_cast<double>(m);
    w[12] += static_cast<double>(eint[k] * m);
    w[13] += static_cast<double>(0.5f * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * m);
    w[15] += static_cast<double>(v[0] * m);
    w[16] += static_cast<double>(v[1] * m);
    w[17] += static_cast<double>(v[2] * m);
    // Mass times position: the caller divides by the part's mass for the
    // centre of gravity.
    const float* x = coord + 4 * k;
    for (int d = 0; d < 3; ++d) w[20 + d] += static_cast<double>(x[d]) * static_cast<double>(m);
    // Momentum (particles carry no added mass).
    w[25] += static_cast<double>(v[0] * m);
    w[26] += static_cast<double>(v[1] * m);
    w[27] += static_cast<double>(v[2] * m);
  }
  // Word 24 (internal energy of the deformable material) is word 12.
  for (std::int64_t k = 0; k < n; ++k)
    if (k == 0 || part[k] != part[k - 1]) sph::part_words(part[k])[24] = sph::part_words(part[k])[12];
}
