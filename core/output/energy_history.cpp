#include "core/output/energy_history.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/elements/damping.h"
#include "core/mesh/material_codes.h"
#include "core/threads/team_threads.h"
#include "core/integration/added_mass.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/integration/selective_mass.h"
#include "core/integration/sms_groups.h"
#include "core/materials/elastic_energy.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_part_sums.h"
#include "core/output/energy_rows.h"
#include "core/output/result_files.h"
#include "core/records/part_table.h"
#include "ext/gpu/public/gpu_output_bridge.h"

using namespace energy_rows;

EnergyTotals energy_totals;
EnergyHistoryHooks energy_history_hooks;

void reset_energy_history() {
  energy_totals = EnergyTotals{};
  energy_history_hooks = EnergyHistoryHooks{};
  discard_held_energy_rows();
  energy_balance_watch = EnergyBalanceWatch{};
}

namespace {

namespace ea = element_arrays;

constexpr int kRigidReals = 100;
constexpr int kLinearGroupReals = 100;
constexpr double kNoStep = 1.0e20;
// Where the time-step stage keeps the user ID of the part's element with the
// smallest critical step and that step.
constexpr int kCriticalElementWord = 51;
constexpr int kCriticalStepWord = 52;

// Energy terms of the linear mass-scaling groups, summed in command order:
// kinetic (real 3, the work of the force blend of the last step) and damping
// (real 4, the accumulated velocity re-shaping energy).
void linear_group_energies(double& kinetic, double& damping) {
  kinetic = 0.0;
  damping = 0.0;
  const int commands = integration_state.sms_linear_count;
  if (commands <= 0 || named_array_empty(POOL_R, named_slot::ip_sms_l_rdata)) return;
  for (int c = 0; c < commands; ++c) {
    const double* rec = pool_r + ip_sms_l_rdata + static_cast<std::int64_t>(c) * kLinearGroupReals;
    kinetic += rec[2];
    damping += rec[3];
  }
}


// Mean velocity, centre of gravity and spin of every part with mass.
void finish_part_quantities(int part_count) {
  for (int p = 1; p <= part_count; ++p) {
    double* rec = part_record(p);
    const double mass = rec[w(10)];
    if (mass == 0.0) continue;
    for (int d = 0; d < 3; ++d) {
      rec[w(15) + d] /= mass;
      rec[w(20) + d] /= mass + rec[w(11)];
    }
    const double cx = rec[w(20)], cy = rec[w(21)], cz = rec[w(22)];
    const double ux = rec[w(15)], uy = rec[w(16)], uz = rec[w(17)];
    // Angular momentum and inertia about the centre of gravity.
    const double l[3] = {rec[w(28)] - mass * (cy * uz - cz * uy), rec[w(29)] - mass * (cz * ux - cx * uz),
                         rec[w(30)] - mass * (cx * uy - cy * ux)};
    const double ixx = rec[w(31)] - mass * (cy * cy + cz * cz);
    const double iyy = rec[w(32)] - mass * (cz * cz + cx * cx);
    const double izz = rec[w(33)] - mass * (cx * cx + cy * cy);
    const double ixy = rec[w(34)] + mass * cx * cy;
    const double iyz = rec[w(35)] + mass * cy * cz;
    const double izx = rec[w(36)] + mass * cz * cx;
    if (ixx == 0.0) continue;
    // The inertia and the angular momentum are scaled by the power of two
    // nearest the largest inertia before the inversion, which leaves the
    // spin's bits unchanged but keeps the determinant (the cube of the
    // inertia) from overflowing or underflowing for extreme masses. A spin
    // that still cannot be computed (a singular inertia) is 0.
    const double inertia[9] = {ixx, ixy, izx, ixy, iyy, iyz, izx, iyz, izz};
    double largest = 0.0;
    for (const double v : inertia) largest = std::max(largest, std::abs(v));
    int exponent = 0;
    if (std::isfinite(largest)) std::frexp(largest, &exponent);
    double scaled[9], moment[3];
    for (int k = 0; k < 9; ++k) scaled[k] = std::ldexp(inertia[k], -exponent);
    for (int k = 0; k < 3; ++k) moment[k] = std::ldexp(l[k], -exponent);
    double inverse[9], det;
    inv_3x3(scaled, inverse, det);
    double spin[3];
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
      spin[i] = inverse[i] * moment[0] + inverse[i + 3] * moment[1] + inverse[i + 6] * moment[2];
      finite = finite && std::isfinite(spin[i]);
    }
    for (int i = 0; i < 3; ++i) rec[w(37) + i] = finite ? spin[i] : 0.0;
  }
}

// A rigid part reports its rigid body's mass, velocity, centre of gravity,
// momentum and kinetic energy when "*RIGID_BODY_INERTIA" gave the body its
// mass and inertia (real 60 of the body record): the body's nodal masses are
// rescaled then, and its elements no longer sum to it. Any other body is
// exactly the sum of its elements, which the element loop has booked part by
// part; writing the body into its master part as well would count the other
// parts of a merged body twice.
void add_rigid_bodies(int part_count) {
  const int bodies = model_counts.rigid_body_count;
  if (bodies <= 0 || named_array_empty(POOL_R, named_slot::ip_rigid_rdata) ||
      named_array_empty(POOL_I, named_slot::ip_rigid_pid))
    return;
  for (int r = 1; r <= bodies; ++r) {
    const double* body = pool_r + ip_rigid_rdata + static_cast<std::int64_t>(r - 1) * kRigidReals;
    if (body[59] == 0.0) continue;
    const int p = pool_i[ip_rigid_pid + r - 1];
    if (p <= 0 || p > part_count) continue;
    double* rec = part_record(p);
    const double mass = body[0];
    const double* cog = body + 1;
    const double* v = body + 4;
    const double* spin = body + 16;
    const double* inertia = body + 40;  // by columns
    rec[w(10)] = mass;
    double spin_energy = 0.0;
    for (int i = 0; i < 3; ++i) {
      rec[w(15) + i] = v[i];
      rec[w(20) + i] = cog[i];
      rec[w(25) + i] = mass * v[i];
      double iw = 0.0;
      for (int j = 0; j < 3; ++j) iw += inertia[i + 3 * j] * spin[j];
      spin_energy += spin[i] * iw;
    }
    rec[w(13)] = 0.5 * (mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + spin_energy);
  }
}

// Kinetic energy of the artificial contact masses of both contact families.
// 1/2 m v . v_next, as the element sums.
double contact_mass_energy(int nodes, const double* v, const double* v_next) {
  auto v2 = [v, v_next](int n) {
    const double* vn = v + 3 * static_cast<std::int64_t>(n);
    const double* wn = v_next + 3 * static_cast<std::int64_t>(n);
    return vn[0] * wn[0] + vn[1] * wn[1] + vn[2] * wn[2];
  };
  double energy = 0.0;
  const int legacy = model_counts.legacy_contact_count;
  if (legacy > 0 && !named_array_empty(POOL_R, named_slot::ip_node_cmass)) {
    for (int c = 0; c < legacy; ++c) {
      const double* cmass = pool_r + ip_node_cmass + static_cast<std::int64_t>(c) * nodes;
      for (int n = 0; n < nodes; ++n) energy += 0.5 * v2(n) * cmass[n];
    }
  }
  const int definitions = model_counts.contact_count;
  if (definitions > 0 && !named_array_empty(POOL_S, named_slot::ip_csup_addmass)) {
    const float* added = pool_s + ip_csup_addmass;
    for (int n = 0; n < nodes; ++n) {
      for (int c = 0; c < definitions; ++c) {
        energy += 0.5 * v2(n) * added[static_cast<std::int64_t>(n) * definitions + c];
      }
    }
  }
  return energy;
}

// Model sums of the part words over the parts that get a row.
struct PartTotals {
  double s10 = 0, s11 = 0, s12 = 0, s13 = 0, s14 = 0, s19 = 0, s23 = 0, s24 = 0, s42 = 0, s45 = 0, s47 = 0,
         s48 = 0;
  double momentum[3] = {}, eroded_momentum[3] = {};
  double weighted_cog[3] = {};       // sum of (word 10 + word 11) times the centre of gravity
  double weighted_velocity[3] = {};  // sum of word 10 times the mean velocity
  double max_scaling_level = 0.0;
  double min_step = kNoStep;
  int min_step_element = 0;
};

// Kinetic energy that the selective-mass-scaling matrices of the intact
// solid elements add to the lumped kinetic energy, booked into word 14 of
// each element's part: 1/2 v . S v_next, S the matrix the solve uses.
void add_sms_element_energies(int part_count, const double* v, const double* v_next) {
  if (!sms_matrix_in_use()) return;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    if (count <= 0 || ea::sms.empty(POOL_S, type)) continue;
    for (int e = 1; e <= count; ++e) {
      if (element_fail_flag_checked(e, type) == 1) continue;
      const int p = element_part(e, type);
      if (p <= 0 || p > part_count) continue;
      part_record(p)[w(14)] += sms_element_kinetic_energy(e, type, v, v_next);
    }
  }
}


// The part's internal energy is split into the elastic energy its elements
// store (word 24, from the current state of their points) and the rest,
// booked as dissipated (plastic, viscous and damage) energy. A stored-energy
// formula is exact only for the stress a point carries, not for the work its
// steps integrated (a softening return, a damaged or bulking state): taken
// alone, the rest would swing down whenever the formula overstates. The
// dissipation booked so far (word 90) therefore only grows: an output whose
// rest lies below it books the difference as less elastic energy, so the
// two columns still add up to the part's internal energy and the balance is
// untouched. A part stores no negative energy (a formula that takes off more
// dissipation than the work gave); and only a part whose whole internal
// energy falls below the dissipation booked (it gave back more than the
// formula said it stored) books its elastic energy as 0 and the dissipation
// as all it holds.
void book_dissipated_energy(double* rec, bool first) {
  const double elastic = std::max(0.0, rec[w(24)]);
  const double rest = rec[w(12)] - elastic + rec[w(47)] + rec[w(48)];
  if (!std::isfinite(rest) || !std::isfinite(elastic)) return;
  double& booked = rec[w(kPartDissipatedEnergy + 1)];
  if (first || !std::isfinite(booked) || rest > booked) booked = rest;
  if (booked - rest > elastic) booked = rest + elastic;
  rec[w(24)] = elastic - (booked - rest);
}

// part.out values of part p (critical step dtc).
PartRow part_row(int p, const double* rec, double dtc) {
  PartRow r;
  r.part = p;
  r.id = part_i2u(p);
  const double head[4] = {rec[w(23)], rec[w(10)], rec[w(11)], sp(100.0 * rec[w(11)] / std::max(rec[w(10)], 1.0e-20))};
  std::copy_n(head, 4, r.head);
  const double body[23] = {sp(rec[w(13)]),
                           sp(rec[w(14)]),
                           sp(rec[w(19)]),
                           sp(rec[w(24)]),
                           sp(rec[w(12)] - rec[w(24)] + rec[w(47)] + rec[w(48)]),
                           sp(rec[w(42)]),
                           sp(rec[w(15)]),
                           sp(rec[w(16)]),
                           sp(rec[w(17)]),
                           sp(rec[w(25)]),
                           sp(rec[w(26)]),
                           sp(rec[w(27)]),
                           sp(rec[w(80)]),
                           sp(rec[w(81)]),
                           sp(rec[w(82)]),
                           rec[w(20)],
                           rec[w(21)],
                           rec[w(22)],
                           rec[w(37)],
                           rec[w(38)],
                           rec[w(39)],
                           rec[w(40)],
                           dtc};
  std::copy_n(body, 23, r.body);
  r.critical = nint(rec[w(kCriticalElementWord)]);
  return r;
}

}  // namespace

void energy_rows::build_energy_rows(EnergyRows* rows) {
  const double time = run_clock.time;
  const int part_count = model_counts.part_count;
  const int node_count = model_counts.node_count;
  const EnergyTotals& et = energy_totals;
  const IntegrationState& is = integration_state;
  const double added_mass_kinetic = is.added_mass_totals[0];
  const double added_mass_total = is.added_mass_totals[1];
  const double* added_mass_momentum = is.added_mass_totals + 2;
  const double* added_mass_moment = is.added_mass_totals + 5;
  const double* v = pool_r + ip_node_velo;
  // Artificial damping: the element stiffness damping and the nodal damping
  // forces of the velocity update.
  const double damping_work = damping_state.energy + is.damping_energy;

  // 1-3: element energies from the GPUs, thermal and chemical energy.
  gpu_fetch_point_energies();
  if (energy_history_hooks.part_thermal_energy != nullptr) energy_history_hooks.part_thermal_energy();
  if (material_flags.burn_fraction_output == 1) sum_chemical_energy(part_count);

  // 4-5: the rebuilt words start from zero (word 11 from word 18).
  for (int p = 1; p <= part_count; ++p) {
    double* rec = part_record(p);
    rec[w(10)] = 0.0;
    for (int k = 13; k <= 17; ++k) rec[w(k)] = 0.0;
    rec[w(19)] = 0.0;
    for (int k = 20; k <= 36; ++k) rec[w(k)] = 0.0;
    for (int k = 80; k <= 82; ++k) rec[w(k)] = 0.0;
    rec[w(11)] = rec[w(18)];
  }

  // 6: SPH particles.
  if (energy_history_hooks.sph_part_sums != nullptr) energy_history_hooks.sph_part_sums();

  // 7: elastic energy of the intact solid elements, then the rebar parts.
  double solid_elastic = 0.0;
  // The element energies are computed by a team over enough elements and
  // then booked in element order, so the sums do not depend on the threads.
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    if (count <= 0) continue;
    auto* energy = static_cast<double*>(
        team_scratch(TeamScratch::element_values, static_cast<std::size_t>(count) * sizeof(double)));
    QUENTAR_STAGE_REGION(element_stage_threads_pay(count))
    QUENTAR_FOR
    for (int e = 1; e <= count; ++e) energy[e - 1] = element_energies(e, type);
    for (int e = 1; e <= count; ++e) {
      if (element_fail_flag_checked(e, type) == 1) continue;
      const int p = element_part(e, type);
      if (p <= 0 || p > part_count) continue;
      part_record(p)[w(24)] += energy[e - 1];
      solid_elastic += energy[e - 1];
    }
  }
  if (time == 0.0) integration_state.given_elastic_energy = std::isfinite(solid_elastic) ? solid_elastic : 0.0;
  if (energy_history_hooks.rebar_part_sums != nullptr) energy_history_hooks.rebar_part_sums();
  if (rows != nullptr) {
    rows->base.resize(static_cast<std::size_t>(part_count) * 6);
    for (int p = 1; p <= part_count; ++p)
      for (int k = 0; k < 6; ++k) rows->base[6 * std::size_t(p - 1) + k] = part_record(p)[w(kKineticRowWords[k])];
  }

  // 8-10: masses, momenta and kinetic energies; per-part quantities; rigid bodies.
  // The element energies of step 7 are booked, so their scratch holds the
  // eroded mass of every part now.
  auto* part_eroded_mass = static_cast<double*>(team_scratch(
      TeamScratch::element_values, static_cast<std::size_t>(std::max(part_count, 1)) * sizeof(double)));
  const double eroded_mass = sum_element_words(kAllWords, v, v, part_count, part_eroded_mass);
  add_sms_element_energies(part_count, v, v);
  finish_part_quantities(part_count);
  if (rows != nullptr) {
    rows->rigid_word.resize(static_cast<std::size_t>(part_count));
    for (int p = 1; p <= part_count; ++p) rows->rigid_word[p - 1] = part_record(p)[w(13)];
  }
  add_rigid_bodies(part_count);
  if (rows != nullptr) {
    // A part whose rigid body reports it keeps the body's kinetic energy.
    for (int p = 1; p <= part_count; ++p) {
      const double word = part_record(p)[w(13)];
      double& r = rows->rigid_word[p - 1];
      r = word != r ? word : std::numeric_limits<double>::quiet_NaN();
    }
    rows->parts.clear();
    rows->time = time;
  }

  // 11: part rows and model sums.
  PartTotals t;
  for (int p = 1; p <= part_count; ++p) {
    double* rec = part_record(p);
    if (time == 0.0) {
      rec[w(46)] = rec[w(45)];
      rec[w(48)] = rec[w(24)];
    }
    book_dissipated_energy(rec, time == 0.0);
    // A part whose elements are all eroded still moves its nodes' mass: a
    // part switched off from time 0 until its activation books the kinetic
    // energy and momentum of its eroded elements, so the totals stay
    // continuous when that mass becomes physical mass again.
    rec[w(43)] = std::max(rec[w(43)], rec[w(10)] + part_eroded_mass[p - 1]);
    if (rec[w(43)] == 0.0) continue;
    // The time-step stage's minimum of the previous step; no critical
    // element, no step.
    const double dtc = rec[w(kCriticalElementWord)] != 0.0 ? rec[w(kCriticalStepWord)] : 0.0;
    if (rows != nullptr) rows->parts.push_back(part_row(p, rec, dtc));
    t.max_scaling_level = std::max(t.max_scaling_level, rec[w(40)]);
    if (dtc > 0.0 && dtc < t.min_step) {
      t.min_step = dtc;
      t.min_step_element = nint(rec[w(kCriticalElementWord)]);
    }
    rec[w(40)] = 0.0;
    rec[w(41)] = 0.0;
    t.s10 += rec[w(10)];
    t.s11 += rec[w(11)];
    t.s12 += rec[w(12)];
    t.s13 += rec[w(13)];
    t.s14 += rec[w(14)];
    t.s19 += rec[w(19)];
    t.s23 += rec[w(23)];
    t.s24 += rec[w(24)];
    t.s42 += rec[w(42)];
    t.s45 += rec[w(45)];
    t.s47 += rec[w(47)];
    t.s48 += rec[w(48)];
    for (int d = 0; d < 3; ++d) {
      t.momentum[d] += rec[w(25) + d];
      t.eroded_momentum[d] += rec[w(80) + d];
      t.weighted_cog[d] += (rec[w(10)] + rec[w(11)]) * rec[w(20) + d];
      t.weighted_velocity[d] += rec[w(10)] * rec[w(15) + d];
    }
  }

  // 12: model totals, published energies and the energy.out row.
  const double ec = contact_mass_energy(node_count, v, v);
  const double model_mass = t.s10 + added_mass_total;
  double cog[3], velocity[3];
  for (int d = 0; d < 3; ++d) {
    cog[d] = t.weighted_cog[d] + added_mass_moment[d];
    velocity[d] = t.weighted_velocity[d] + added_mass_momentum[d];
    if (model_mass > 0.0) {
      cog[d] /= model_mass + t.s11;
      velocity[d] /= model_mass;
    }
  }
  if (rows != nullptr) {
    PartRow r;
    const double head[4] = {t.s23, model_mass, t.s11, sp(100.0 * t.s11 / std::max(model_mass, 1.0e-20))};
    std::copy_n(head, 4, r.head);
    const double body[23] = {t.s13,
                             t.s14,
                             sp(added_mass_kinetic + t.s19),
                             sp(t.s24),
                             et.rebar_dissipated_energy + std::max(0.0, t.s12 - t.s24 + t.s48 + t.s47),
                             t.s42,
                             sp(velocity[0]),
                             sp(velocity[1]),
                             sp(velocity[2]),
                             sp(t.momentum[0]),
                             sp(t.momentum[1]),
                             sp(t.momentum[2]),
                             sp(t.eroded_momentum[0]),
                             sp(t.eroded_momentum[1]),
                             sp(t.eroded_momentum[2]),
                             cog[0],
                             cog[1],
                             cog[2],
                             0.0,
                             0.0,
                             0.0,
                             t.max_scaling_level,
                             t.min_step < kNoStep ? t.min_step : 0.0};
    std::copy_n(body, 23, r.body);
    r.critical = t.min_step < kNoStep ? t.min_step_element : 0;
    rows->parts.push_back(r);
  }

  energy_totals.kinetic_energy_total = t.s13 + t.s14 - et.rigid_kinetic_energy;
  energy_totals.kinetic_energy_physical = t.s13 - et.rigid_kinetic_energy;
  run_clock.internal_energy = t.s12;
  run_clock.eroded_mass = eroded_mass;

  double kl = 0.0, dl = 0.0;
  linear_group_energies(kl, dl);
  double balance = et.particle_internal_energy + dl + kl + (t.s13 + t.s14 - et.rigid_kinetic_energy) + ec +
                   t.s19 + et.free_node_kinetic_energy + t.s45 + t.s47 + t.s12 + et.rigid_kinetic_energy +
                   added_mass_kinetic +
                   et.rebar_dissipated_energy + et.contact_damping_energy + et.contact_friction_energy +
                   et.contact_elastic_energy + et.spring_dissipated_energy + et.spring_kinetic_energy +
                   et.spring_elastic_energy + damping_work + et.particle_boundary_flux + et.fracture_energy +
                   et.particle_kinetic_energy + et.joint_elastic_energy + et.joint_dissipated_energy +
                   et.spr_dissipated_energy + et.particle_contact_damping_energy +
                   et.particle_contact_friction_energy + et.glue_elastic_energy + et.glue_dissipated_energy +
                   et.weld_elastic_energy + et.weld_dissipated_energy - is.external_work +
                   et.damper_elastic_energy + et.damper_dissipated_energy;
  // The elastic energy the stresses given at time 0 store in the solid
  // elements: the parts' accumulated internal energy starts without it.
  balance += is.given_elastic_energy;
  if (material_flags.powder_burn == 1) balance += et.unburned_energy;

  if (rows == nullptr) return;
  const double row[25] = {
      et.spring_elastic_energy + t.s24 + et.glue_elastic_energy + et.weld_elastic_energy - et.sph_viscosity_energy,
      t.s48 - t.s24 + t.s47 + t.s12 + et.rebar_dissipated_energy + et.spring_dissipated_energy,
      sp(t.s42),
      sp(t.s45),
      et.fracture_energy + et.glue_dissipated_energy,
      et.rigid_kinetic_energy,
      et.spring_kinetic_energy + t.s13 - et.rigid_kinetic_energy,
      kl + t.s14,
      ec,
      t.s19 + added_mass_kinetic + et.free_node_kinetic_energy,
      is.external_work,
      et.thermal_work,
      dl + damping_work,
      et.contact_elastic_energy,
      et.contact_friction_energy + et.particle_contact_friction_energy,
      et.contact_damping_energy + et.particle_contact_damping_energy,
      et.particle_internal_energy,
      et.particle_kinetic_energy,
      et.unburned_energy,
      et.particle_boundary_flux,
      et.sph_viscosity_energy,
      et.joint_elastic_energy + et.damper_elastic_energy,
      et.joint_dissipated_energy + et.damper_dissipated_energy,
      et.spr_dissipated_energy + et.weld_dissipated_energy,
      balance};
  std::copy_n(row, 25, rows->energy);
  rows->s13 = t.s13;
  rows->s14 = t.s14;
  rows->s19 = t.s19;
  rows->ec = ec;
  rows->external_work = is.external_work;
  rows->damping_energy = is.damping_energy;
  rows->added_mass_kinetic = added_mass_kinetic;
  rows->totals = et;
  if (energy_history_hooks.rebar_part_energies != nullptr) energy_history_hooks.rebar_part_energies(rows->rebar);
  rows->linear_kinetic = kl;
  rows->linear_damping = dl;
}

namespace {

// The work of loads and prescribed motion up to the time of the internal
// energy, after the step's velocity update: the coordinate update books the
// trapezoid share of each step and keeps the half that belongs to the next
// interval apart, prescribed motion keeps apart what lies beyond time n.
// Of the work the other stages booked after the rows were built, the
// particle stage's counts whole (the rows take the particles' energies from
// after it), the rest (rigid bodies) with half of it. The SPH stage's
// gravity work covers its step from v(n-1/2) to v(n+1/2): the share up to
// time n counts (the rows centre the particles' energies on it), the energy
// of the particles it switched on or off not at all (the rows count the
// particles that were active before it).
double trapezoid_external_work(double work_at_hold) {
  const IntegrationState& is = integration_state;
  const double others =
      is.external_work - work_at_hold - is.external_work_step - is.particle_work_step - is.sph_work_step;
  const double sph_ratio = run_clock.dt > 0.0 ? is.dt_old / run_clock.dt : 1.0;
  const double sph_ahead = (1.0 - 0.5 * sph_ratio) * (is.sph_work_step - is.sph_entering_work_step) +
                           is.sph_entering_work_step;
  return is.external_work - is.external_work_ahead - is.prescribed_work_ahead - 0.5 * others - sph_ahead;
}

}  // namespace

void energy_rows::centre_energy_rows(EnergyRows& rows) {
  const int part_count = model_counts.part_count;
  const double* before = rows.velocity.data();
  // The velocity update gave v(n+1/2) = v(n-1/2) + h a(n) with h the mean of
  // the steps before and after time n. The partner of v(n-1/2) in the
  // products is v(n-1/2) + dt(n-1) a(n), centred on time n over the step
  // before it: with a constant step exactly v(n+1/2), and when the step
  // changes (the last step cut to the termination time) the balance keeps
  // matching the trapezoid work of the step before instead of jumping.
  const IntegrationState& is = integration_state;
  const double ratio = is.mid_step > 0.0 ? is.dt_old / is.mid_step : 1.0;
  const double* v = pool_r + ip_node_velo;
  rows.velocity_next.resize(rows.velocity.size());
  const std::vector<double>& change = first_step_force_change();
  if (first_step_of_run(is) && change.size() == rows.velocity.size()) {
    // The run's first step has no step before it: its update was the half
    // step v(1/2) = v(0) + dt/2 a(0). The internal energy and the trapezoid
    // work of the first step take the share f(0) . dt v(1/2) / 2 of the
    // forces of time 0, while the kinetic energy they give is only
    // dt/4 f(0) . v(1/2) (from rest): the balance would drop by
    // dt^2/8 f(0) M^-1 f(0) (most of the energy of a released prestress at
    // the default step). The row of time 0 is therefore centred as every
    // later one, over a step before it as long as the first: v(-1/2) =
    // v(0) - dt/2 a(0) with the partner v(0) + dt/2 a(0), that is
    // 1/2 v(0) M v(0) - dt^2/8 a(0) M a(0). A body that starts in balance
    // (a(0) = 0) keeps 1/2 v(0) M v(0). Components that a kinematic
    // condition sets (prescribed motion, symmetry planes, constraint codes,
    // rigid bodies) keep their velocity of time 0: what the condition gives
    // or takes is booked from the velocity it sets, not from the forces.
    double offset = 0.0;
    const double* mass = pool_r + ip_node_mass;
    for (std::size_t k = 0; k < rows.velocity.size(); ++k) {
      rows.velocity_next[k] = before[k] + change[k];
      rows.velocity[k] = before[k] - change[k];
      offset += 0.5 * mass[k / 3] * change[k] * change[k];
    }
    integration_state.start_centring_energy = std::isfinite(offset) ? offset : 0.0;
  } else {
    for (std::size_t k = 0; k < rows.velocity.size(); ++k)
      rows.velocity_next[k] = before[k] + ratio * (v[k] - before[k]);
  }
  const double* after = rows.velocity_next.data();
  for (int p = 1; p <= part_count; ++p)
    for (int k = 0; k < 6; ++k) part_record(p)[w(kKineticRowWords[k])] = rows.base[6 * std::size_t(p - 1) + k];
  // The SPH particles' kinetic and internal energy centred on time n like
  // the elements': the SPH stage has stepped them to v(n+1/2) with the new
  // step. The particles count as the rows were built: those the stage
  // switched on or off in the step count with the next rows, as does the
  // energy it booked for them.
  std::vector<double> sph_change;
  const double sph_ratio = run_clock.dt > 0.0 ? is.dt_old / run_clock.dt : 1.0;
  if (!rows.sph_state.empty() && energy_history_hooks.sph_part_energies != nullptr) {
    energy_history_hooks.sph_part_energies(rows.sph_state, sph_ratio, sph_change);
    if (sph_change.size() != rows.sph_energy.size()) sph_change.clear();
    for (std::size_t k = 0; k < sph_change.size(); ++k) sph_change[k] -= rows.sph_energy[k];
    for (int p = 1; 2 * std::size_t(p) <= sph_change.size() && p <= part_count; ++p)
      part_record(p)[w(13)] += sph_change[2 * std::size_t(p - 1)];
  }
  auto* part_eroded_mass = static_cast<double*>(team_scratch(
      TeamScratch::element_values, static_cast<std::size_t>(std::max(part_count, 1)) * sizeof(double)));
  sum_element_words(kKineticWords | kErodedWords, before, after, part_count, part_eroded_mass);
  add_sms_element_energies(part_count, before, after);
  for (int p = 1; p <= part_count; ++p)
    if (!std::isnan(rows.rigid_word[p - 1])) part_record(p)[w(13)] = rows.rigid_word[p - 1];
  // The offset of the measure that the falls of the time step after node
  // splits made before time n comes out of the kinetic energy
  // (IntegrationState::step_change_energy), shared by the parts in
  // proportion to their mass.
  const double offset = is.step_change_energy;
  double part_mass = 0.0;
  if (offset != 0.0)
    for (const PartRow& r : rows.parts)
      if (r.part != 0) part_mass += part_record(r.part)[w(10)];
  double s13 = 0.0, s14 = 0.0, s19 = 0.0, sph_internal = 0.0;
  for (PartRow& r : rows.parts) {
    if (r.part == 0) continue;
    double* rec = part_record(r.part);
    if (offset != 0.0 && part_mass > 0.0) rec[w(13)] -= offset * rec[w(10)] / part_mass;
    r.body[0] = sp(rec[w(13)]);
    r.body[1] = sp(rec[w(14)]);
    r.body[2] = sp(rec[w(19)]);
    if (2 * std::size_t(r.part) <= sph_change.size()) {
      const double internal = sph_change[2 * std::size_t(r.part - 1) + 1];
      r.body[3] = sp(r.body[3] + internal);
      sph_internal += internal;
    }
    s13 += rec[w(13)];
    s14 += rec[w(14)];
    s19 += rec[w(19)];
  }
  const double ec = contact_mass_energy(model_counts.node_count, before, after);
  const double work = trapezoid_external_work(rows.external_work);
  // The added masses' kinetic energy of the rows came from the velocities of
  // the step before; centred like the rest.
  const double added_before = rows.added_mass_kinetic;
  const double added = integration_state.added_mass_count > 0 ? added_mass_kinetic_energy(before, after) : added_before;
  PartRow& total = rows.parts.back();
  total.body[0] = s13;
  total.body[1] = s14;
  total.body[2] = sp(added + s19);
  total.body[3] += sph_internal;
  double* e = rows.energy;
  // The SPH internal energy and its viscous share, centred alike with the
  // share of the stage's step that belongs before time n (none in the run's
  // first step, which starts at time 0).
  const double viscous =
      0.5 * sph_ratio * (energy_totals.sph_viscosity_energy - rows.totals.sph_viscosity_energy);
  e[0] += sph_internal - viscous;
  e[20] += viscous;
  e[kBalanceColumn] += sph_internal;
  e[kPhysicalKineticColumn] += s13 - rows.s13;
  e[kScalingKineticColumn] += s14 - rows.s14;
  e[kContactMassColumn] = ec;
  e[kErodedKineticColumn] += (s19 - rows.s19) + (added - added_before);
  e[kBalanceColumn] += added - added_before;
  e[kExternalWorkColumn] = work;
  const double damping = integration_state.damping_energy - integration_state.damping_energy_ahead;
  e[kDampingColumn] += damping - rows.damping_energy;
  double contact_elastic = 0.0, contact_damping = 0.0;
  if (energy_history_hooks.contact_work_ahead != nullptr)
    energy_history_hooks.contact_work_ahead(contact_elastic, contact_damping);
  e[kContactElasticColumn] += contact_elastic;
  e[kContactDampingColumn] += contact_damping;
  e[kBalanceColumn] += contact_elastic + contact_damping;
  // The linear mass-scaling groups book their kinetic and damping energy
  // with the step's accelerations, at the half step after time n: half of
  // the step's share belongs to time n.
  double kl = 0.0, dl = 0.0;
  linear_group_energies(kl, dl);
  const double linear = 0.5 * (kl - rows.linear_kinetic), linear_damping = 0.5 * (dl - rows.linear_damping);
  e[kScalingKineticColumn] += linear;
  e[kDampingColumn] += linear_damping;
  e[kBalanceColumn] += linear + linear_damping;
  e[kBalanceColumn] += (s13 - rows.s13) + (s14 - rows.s14) + (s19 - rows.s19) + (ec - rows.ec) -
                       (work - rows.external_work) + (damping - rows.damping_energy);
  e[kBalanceColumn] += integration_state.start_centring_energy;
}

