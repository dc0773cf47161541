// The SPH stage of a step in the two-dimensional module: the plane module
// advances the particles under gravity (its work and the viscosity energy
// join the energy balance through the module), particles that left the
// domain geometry are deactivated and their energy booked as work.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "core/database/timers.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/loads/external_forces.h"
#include "core/mesh/geometry.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_stage.h"
#include "ext/module_sph/cplus/sph2d_driver.h"

namespace sph {
namespace {

// The domain geometry of the plane module, taken when the module is created.
SphDomain plane_domain;

}  // namespace

SphDomain sph_domain() {
  SphDomain d;
  const double id = sph_command().r[2];
  // The id becomes an integer: a value that is not a finite number within
  // the range of ids names nothing (the error is recorded, the run ends
  // after the input is read).
  if (std::isnan(id)) {
    sph_input_error(kCodeSph, 1, "the domain geometry id of *SPH (third real) is not a number");
    return d;
  }
  if (!(std::fabs(id) <= 2e9)) {
    sph_input_error(kCodeSph, 1, "the domain geometry id of *SPH (third real) is out of range");
    return d;
  }
  d.id = static_cast<int>(std::trunc(id));
  if (d.id != 0) d.type = get_geometry(d.id, kCodeSph, d.geometry);
  return d;
}

void cache_plane_domain() { plane_domain = sph_domain(); }

double deactivate_particles_outside_domain(const SphDomain& domain) {
  if (domain.id == 0) return 0.0;
  const GeometryParams& g = domain.geometry;
  const int type = domain.type;
  const std::int64_t n = sph_settings.particle_count;
  std::int32_t* fail = pool_i + ip_sph_fail;
  const std::int32_t* ghost = pool_i + ip_sph_ghost;
  double removed = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (ghost[i] != 0 || fail[i] == 2) continue;
    const float* x = pool_s + ip_sph_coord + 4 * i;
    const double point[3] = {x[0], x[1], x[2]};
    if (point_in_geometry(point, g, type, 0.0)) continue;
    if (fail[i] == 0) {
      const float* v = pool_s + ip_sph_velo + 4 * i;
      const double v2 = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                        static_cast<double>(v[2]) * v[2];
      removed += static_cast<double>(v[3]) * (0.5 * v2 + static_cast<double>(pool_s[ip_sph_eint + i]));
    }
    fail[i] = 1;
  }
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t g_j = ghost[j];
    if (g_j > 0 && g_j <= n && fail[g_j - 1] == 1) fail[j] = 1;
  }
  return removed;
}

void sph_stage_2d() {
  // The plane module reads no contact key of its own: the contact runs only
  // when "*SPH" names contact faces.
  begin_sph_stage(pool_i[ip_sph_idata + 2] > 0);
  const RunClock& c = run_clock;
  if (c.dt > 0.0) {
    double load[3];
    gravity_load_vector(load);
    // The plane module moves its particles in x and y only.
    load[2] = 0.0;
    float dt = static_cast<float>(c.dt), dt_prev = static_cast<float>(c.dt_prev), time = static_cast<float>(c.time);
    float clocks[3] = {static_cast<float>(c.ascii_output_clock), static_cast<float>(c.global_output_clock),
                       static_cast<float>(c.dump_clock)};
    float intervals[3] = {static_cast<float>(c.ascii_output_interval), static_cast<float>(c.global_output_interval),
                          static_cast<float>(c.dump_interval)};
    // The module's rows of the energy levels and the mass follow the
    // result states, the one at the end time included.
    if (sph_state_due_now()) clocks[1] = std::max(clocks[1], intervals[1]);
    float energy = 0.0f, dt_out = 0.0f;
    std::int32_t step = static_cast<std::int32_t>(std::min<std::int64_t>(c.step, 2147483647));
    sph_fluid_bind_accelerations(pool_r + ip_sph_dp_force);
    sph_fluid_bind_drift_rests(pool_r + ip_sph_dp_force + 3 * std::int64_t{sph_settings.particle_count});
    sph_fluid_bind_solid_state(pool_r + ip_sph_solid_state);
    sph2d_bind_ghosts(pool_i + ip_sph_ghost);
    // The module adds the work of gravity to the external work and its
    // viscosity energy to the run's total.
    sph2d_bind_energy(load, &integration_state.external_work, &energy_totals.sph_viscosity_energy);
    sph2d_step(pool_s + ip_sph_coord, pool_s + ip_sph_velo, pool_s + ip_sph_force, pool_s + ip_sph_pres,
               pool_s + ip_sph_eint, pool_s + ip_sph_density, pool_s + ip_sph_free_surface, pool_i + ip_sph_fail,
               pool_i + ip_sph_geo, pool_s + ip_sph_prop, &energy, pool_s + ip_sph_stress, pool_s + ip_sph_history,
               &dt, &dt_prev, &dt_out, &time, &clocks[0], &clocks[1], &clocks[2], &intervals[0], &intervals[1],
               &intervals[2], &step);
    sph2d_bind_energy(nullptr, nullptr, nullptr);
    if (const char* failed = sph_module::sph2d_failed_file()) {
      result_file_io_error(0, failed, "a row of the two-dimensional SPH history could not be written");
    }
    take_particle_stable_step(static_cast<double>(dt_out));
    // The energy of the particles that left the domain leaves the balance
    // with them, as work.
    const double removed = deactivate_particles_outside_domain(plane_domain);
    integration_state.external_work -= removed;
    sph_entering_energy_step -= removed;
  }
  clear_particle_forces(false);
  timer_stop(kSphTimer);
}

}  // namespace sph
