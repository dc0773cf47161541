#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/sph/sph_setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_store.h"
#include "core/mesh/geometry.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/model_counts.h"
#include "core/sph/sph_stage.h"
#include "core/records/entity_selection.h"
#include "core/records/random_draws.h"
#include "core/records/run_settings.h"
#include "core/sph/sph_checks.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_contact.h"
#include "core/sph/sph_contact_setup.h"
#include "core/sph/sph_inside.h"
#include "core/sph/sph_sensors.h"
#include "core/sph/sph_state_files.h"
#include "ext/module_sph/cplus/sph_solid_points.h"

namespace sph {


namespace {

void extend(const char* name, std::int64_t n, const char* letter) { db_extend_long(name, 0, std::max<std::int64_t>(n, 1), letter); }

}  // namespace

// The particle arrays, once the first pass has counted the particles.
void register_particle_arrays(std::int64_t n) {
  const std::int64_t h = sph_settings.history_count;
  extend("ip_sph_idata", 50, "i");
  extend("ip_sph_rdata", 50, "s");
  extend("ip_sph_prop", std::int64_t{sph_settings.prop_stride} * sph_settings.part_count, "s");
  extend("ip_sph_part", n, "i");
  extend("ip_sph_geo", n, "i");
  extend("ip_sph_fail", n, "i");
  extend("ip_sph_density", n, "s");
  extend("ip_sph_coord", 4 * n, "s");
  extend("ip_sph_velo", 4 * n, "s");
  extend("ip_sph_force", 4 * n, "s");
  extend("ip_sph_pres", n, "s");
  extend("ip_sph_eint", n, "s");
  extend("ip_sph_free_surface", n, "s");
  extend("ip_sph_ghost", n, "i");
  // The sub-cycled contact holds three force components per structure node.
  extend("ip_sph_scyc_force", std::max<std::int64_t>(3 * n, 3 * std::int64_t{std::max(model_counts.node_count, 0)}), "s");
  // The contact's friction springs follow the discrete particles' entries.
  db_extend_long("ip_pdomain_fdisp", 0, 3 * n, "s");
  extend("ip_sph_stress", 6 * n, "s");
  extend("ip_sph_history", h * n, "s");
  // Per particle the marks of the four flow sensors, then the particle
  // lists of the four state sensors.
  extend("ip_sph_flow", 8 * n, "i");
  extend("ip_sph_id", n, "i");
  // Each particle's acceleration of the last step (x, y, z), from which the
  // particle step predicts the velocity at the start of the next; then the
  // part of each particle's drift (x, y, z) its position has not taken yet;
  // then the part of each particle's density change its density has not
  // taken yet; then the model's three per-axis scales of the fluid pair
  // forces (0 until the engine has measured them).
  extend("ip_sph_dp_force", 7 * n + 3, "r");
  // Solid particles: strain, stress and material-law history per particle.
  extend("ip_sph_solid_state", std::int64_t{sph_module::kSolidStateStride} * n, "r");
  const std::int64_t scratch = named_slot_extent("ip_scratch_1", "i", 0).length;
  if (3 * n > scratch) db_extend_long("ip_scratch_1", 0, 3 * n - scratch, "i");
}

void register_contact_arrays(std::int64_t n, const ContactCounts& c) {
  // One sums record and one visit mark per face: the contact runs on the
  // main thread.
  extend("ip_sph_cont_data", 50, "s");
  extend("ip_sph_cont_force", 3 * n, "r");
  extend("ip_sph_cont_tsearch", n, "s");
  extend("ip_sph_cont_eta", n, "s");
  extend("ip_sph_cont_xi", 2 * n, "s");
  extend("ip_sph_cont_node", c.nodes, "i");
  extend("ip_sph_cont_face", c.faces, "i");
  extend("ip_sph_cont_ptr_buk", std::int64_t{c.faces} + 1, "i");
  extend("ip_sph_cont_buk", 80 * std::int64_t{c.faces}, "i");
  extend("ip_sph_cont_buk_indx", 6 * std::int64_t{c.faces}, "i");
  extend("ip_sph_cont_cflg", c.faces, "i");
  extend("ip_sph_cont_cflg2", n, "i");
}

void name_fragment_columns() {
  if (run_settings.fragment_list_output == 0) return;
  const int h = sph_settings.history_count;
  set_history_column_name(h, "Fragment Id");
  set_history_column_name(h - 1, "Fragment Mass");
  set_history_column_name(h - 2, "Fragment Velocity Magnitude");
  set_history_column_name(h - 3, "Fragment Velocity Z");
  set_history_column_name(h - 4, "Fragment Velocity Y");
  set_history_column_name(h - 5, "Fragment Velocity X");
}

namespace {

void name_history_columns() {
  set_history_column_name(1, "Effective stress");
  set_history_column_name(2, "Effective plastic strain");
  set_history_column_name(3, "Damage");
  set_history_column_name(4, "Temperature");
  set_history_column_name(5, "Strain rate");
  if (sph_settings.state_slot > 0) set_history_column_name(sph_settings.state_slot, "State");
  name_fragment_columns();
}

// v = v0 + w x (p - c) per flagged particle; a component with a function is
// the function's value at the particle's position.
void apply_initial_velocities() {
  const int code = kCodeInitialVelocity;
  const std::int64_t si = 3;
  const std::int64_t sr = 12;
  const std::int64_t n = sph_settings.particle_count;
  for (int k = 1; k <= record_count(code); ++k) {
    const int type = record_int(code, si, k, 1);
    const int id = record_int(code, si, k, 2);
    if (type != ENTITY_PART && type != ENTITY_PART_SET && type != ENTITY_GEOMETRY) continue;
    std::int32_t* flags = pool_i + ip_scratch_1;
    std::fill(flags, flags + n, 0);
    mark_entity_particles(type, id, code, flags);
    double v0[3], w[3], c[3];
    int function[3];
    for (int j = 0; j < 3; ++j) {
      v0[j] = record_real(code, sr, k, 1 + j);
      w[j] = record_real(code, sr, k, 4 + j);
      c[j] = record_real(code, sr, k, 7 + j);
      function[j] = (record_function(code, sr, k, 1 + j));
      if (function[j] != 0) {
        v0[j] = 0.0;
        function[j] = curve_u2i(function[j], code);
      }
    }
    for (std::int64_t p = 0; p < n; ++p) {
      if (pool_i[ip_scratch_1 + p] != 1) continue;
      const float* x = pool_s + ip_sph_coord + 4 * p;
      const double d[3] = {static_cast<double>(x[0]) - c[0], static_cast<double>(x[1]) - c[1],
                           static_cast<double>(x[2]) - c[2]};
      double v[3] = {v0[0] - w[2] * d[1] + w[1] * d[2], v0[1] + w[2] * d[0] - w[0] * d[2],
                     v0[2] + w[0] * d[1] - w[1] * d[0]};
      const double position[3] = {x[0], x[1], x[2]};
      set_position_variables(position, position);
      for (int j = 0; j < 3; ++j) {
        if (function[j] == 0) continue;
        const double at = 0.0;
        load_curve_(&function[j], &at, &v[j]);
        if (!std::isfinite(v[j])) {
          sph_input_error(code, k, "the velocity function of an SPH particle gives a value that is not finite");
        }
      }
      float* velo = pool_s + ip_sph_velo + 4 * p;
      for (int j = 0; j < 3; ++j) velo[j] = static_cast<float>(v[j]);
    }
  }
}

// Random initial damage in history columns 3 and 6 of the flagged particles.
void apply_random_damage(std::int64_t stride) {
  const int code = kCodeInitialDamageRandom;
  const std::int64_t si = 3;
  const std::int64_t sr = 4;
  const std::int64_t n = sph_settings.particle_count;
  for (int k = 1; k <= record_count(code); ++k) {
    const int type = record_int(code, si, k, 1);
    if (type != ENTITY_PART && type != ENTITY_PART_SET) continue;
    std::int32_t* flags = pool_i + ip_scratch_1;
    std::fill(flags, flags + n, 0);
    mark_entity_particles(type, record_int(code, si, k, 2), code, flags);
    const double a = record_real(code, sr, k, 1);
    const double b = record_real(code, sr, k, 2);
    const double c = record_real(code, sr, k, 3);
    if (a < 0.0 || b < 0.0 || c < 0.0 || !std::isfinite(a + b + c)) {
      sph_input_error(code, k, "the parameters of the random damage must not be negative");
    }
    for (std::int64_t p = 0; p < n; ++p) {
      if (pool_i[ip_scratch_1 + p] != 1) continue;
      const float* v = pool_s + ip_sph_velo + 4 * p;
      const double volume = static_cast<double>(v[3] / pool_s[ip_sph_density + p]);
      const float d = static_cast<float>(random_sample(volume, a, b, c));
      for (const int column : {3, 6})
        if (column <= sph_settings.history_count) pool_s[ip_sph_history + (column - 1) * stride + p] = d;
    }
  }
}

}  // namespace

int symmetry_code(const int* planes) {
  const bool x = planes[0] == 1, y = planes[1] == 1, z = planes[2] == 1;
  if (x && y && z) return 7;
  if (x && z) return 6;
  if (y && z) return 5;
  if (x && y) return 4;
  if (z) return 3;
  if (y) return 2;
  if (x) return 1;
  return 0;
}

void setup_sph_3d(const std::vector<std::int32_t>& runs) {
  sph_settings.critical_time_step = 1e20;
  sph_settings.part_count = 0;
  sph_settings.particle_count = 0;
  sph_settings.prop_stride = kPropStride;

  check_and_create_sph_particles(1, runs, 0);
  const std::int64_t n = sph_settings.particle_count;
  register_particle_arrays(n);
  const CheckResult checked = check_and_create_sph_particles(2, runs, n);
  if (sph_settings.particle_count != n) {
    sph_input_error(kCodeSph, 1, "the two passes of the SPH set-up created different particle counts");
  }
  name_history_columns();
  apply_initial_velocities();
  apply_random_damage(n);

  double contact_box[6] = {1e15, 1e15, 1e15, -1e15, -1e15, -1e15};
  const ContactCounts counts = setup_sph_contact(1, contact_box);
  register_contact_arrays(n, counts);
  setup_sph_contact(2, contact_box);
  // The contact line of the command is checked first: a command of that
  // line alone is a model without particles.
  if (sph_settings.part_count == 0)
    sph_input_error(kCodeSph, 1, "*SPH has no part line: give the part, geometry and particle spacing of the particles");
  check_sph_contact_settings();
  remove_particles_inside_solids();

  // Particles outside the domain geometry are deactivated.
  const SphDomain domain = sph_domain();
  const std::int64_t kept = sph_settings.particle_count;
  deactivate_particles_outside_domain(domain);
  if (kept == 0) return;

  const float hmax = checked.hmax;
  sph_settings.hmax = hmax;
  std::int32_t planes[3];
  sph_symmetry_planes(planes);
  const int symmetry = symmetry_code(planes);
  std::int64_t background = -1;
  if (domain.id != 0) {
    // The background cells cover the box around the domain geometry, of
    // whatever shape it is.
    float lower[3], upper[3];
    geometry_bounding_box(domain.geometry, domain.type, lower, upper);
    const double s = static_cast<double>(2.0f * hmax);
    background = 1;
    for (int j = 0; j < 3; ++j) {
      const double cells = std::floor((static_cast<double>(upper[j]) - lower[j]) / s + 0.5);
      background *= static_cast<std::int64_t>(std::clamp(cells, 1.0, 1e6));
    }
    if (background > 2'000'000'000) {
      sph_input_error(kCodeSph, 1, "the SPH domain geometry holds more than 2*10^9 background cells");
    }
  }
  pool_i[ip_sph_idata + 4] = static_cast<std::int32_t>(background);
  pool_i[ip_sph_idata + 5] = sph_settings.dimension;
  pool_i[ip_sph_idata + 6] = checked.formulation == 1006 ? 1000 : checked.formulation;
  pool_i[ip_sph_idata + 7] = symmetry;
  pool_s[ip_sph_rdata] = hmax;
  // Contact grid: the box of the contact nodes widened by hmax.
  for (int j = 0; j < 3; ++j) {
    const double lo = contact_box[j] - hmax, hi = contact_box[3 + j] + hmax;
    const double extent = hi - lo;
    std::int32_t cells = 1;
    if (hmax > 0.0f && std::fabs(extent) / hmax < 2147483648.0) {
      cells = static_cast<std::int32_t>(std::max(1.0, std::floor(extent / hmax)));
    }
    pool_i[ip_sph_idata + 44 + j] = cells;
    pool_s[ip_sph_rdata + 10 + j] = static_cast<float>(lo);
    pool_s[ip_sph_rdata + 13 + j] = static_cast<float>(hi);
  }
  // Hand-over to the particle engine.
  create_sph_module(0);
}

}  // namespace sph

void setup_sph() {
  using namespace sph;
  sph_settings.command_count = keyword_record_counts[kCodeSph];
  sph_settings.water_entry_count = keyword_record_counts[kCodeWaterEntry];
  sph_settings.prop_stride = kPropStride;
  const std::vector<std::int32_t> runs = scan_binary_includes();
  if (sph_settings.water_entry_count > 1) sph_catalogue_error(kCodeWaterEntry, 2, kMessageMultipleCommandsNotAllowed, 0);
  if (sph_settings.water_entry_count == 1) {
    if (sph_settings.command_count > 0) sph_catalogue_error(kCodeWaterEntry, 1, kMessageCanNotBeCombinedWithSph, 0);
    sph_input_error(kCodeWaterEntry, 1,
                    "*SPH_WATER_ENTRY_LAB is not supported: the water-entry mode has no particle generation");
  }
  if (sph_settings.command_count > 1) sph_catalogue_error(kCodeSph, 2, kMessageMultipleCommandsNotAllowed, 0);
  if (sph_settings.command_count == 0) {
    sph_settings.part_count = 0;
    sph_settings.particle_count = 0;
    check_sph_sensors(false);
    return;
  }
  if (sph_command().formulation_field == kTwoDimensionalField) setup_sph_2d(runs);
  else setup_sph_3d(runs);
  check_sph_sensors(true);
}
