// The energy and part rows of the history output: built from the part
// records and the energy ledger, held until the step's velocity update,
// refreshed with the energies the later stages of the step book, and
// written to part.out and energy.out (centred by energy_history.cpp).
#include "core/output/energy_rows.h"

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
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/energy_part_sums.h"
#include "core/output/result_files.h"
#include "core/records/part_table.h"
#include "core/records/run_settings.h"
#include "core/threads/team_threads.h"
#include "ext/gpu/public/gpu_output_bridge.h"

namespace energy_rows {
namespace {

namespace ea = element_arrays;

constexpr int kRigidReals = 100;
constexpr int kLinearGroupReals = 100;
constexpr double kNoStep = 1.0e20;
// Where the time-step stage keeps the user ID of the part's element with the
// smallest critical step and that step.
constexpr int kCriticalElementWord = 51;
constexpr int kCriticalStepWord = 52;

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

void build_energy_rows(EnergyRows* rows) {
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
  double* e = rows->energy;
  e[kElasticColumn] = et.spring_elastic_energy + t.s24 + et.glue_elastic_energy + et.weld_elastic_energy - et.sph_viscosity_energy;
  e[kPlasticColumn] = t.s48 - t.s24 + t.s47 + t.s12 + et.rebar_dissipated_energy + et.spring_dissipated_energy;
  e[kThermalColumn] = sp(t.s42);
  e[kChemicalColumn] = sp(t.s45);
  e[kFractureColumn] = et.fracture_energy + et.glue_dissipated_energy;
  e[kRigidKineticColumn] = et.rigid_kinetic_energy;
  e[kPhysicalKineticColumn] = et.spring_kinetic_energy + t.s13 - et.rigid_kinetic_energy;
  e[kScalingKineticColumn] = kl + t.s14;
  e[kContactMassColumn] = ec;
  e[kErodedKineticColumn] = t.s19 + added_mass_kinetic + et.free_node_kinetic_energy;
  e[kExternalWorkColumn] = is.external_work;
  e[kThermalWorkColumn] = et.thermal_work;
  e[kDampingColumn] = dl + damping_work;
  e[kContactElasticColumn] = et.contact_elastic_energy;
  e[kContactFrictionColumn] = et.contact_friction_energy + et.particle_contact_friction_energy;
  e[kContactDampingColumn] = et.contact_damping_energy + et.particle_contact_damping_energy;
  e[kParticleInternalColumn] = et.particle_internal_energy;
  e[kParticleKineticColumn] = et.particle_kinetic_energy;
  e[kUnburnedColumn] = et.unburned_energy;
  e[kParticleFluxColumn] = et.particle_boundary_flux;
  e[kSphViscosityColumn] = et.sph_viscosity_energy;
  e[kJointElasticColumn] = et.joint_elastic_energy + et.damper_elastic_energy;
  e[kJointDissipatedColumn] = et.joint_dissipated_energy + et.damper_dissipated_energy;
  e[kConnectorDissipatedColumn] = et.spr_dissipated_energy + et.weld_dissipated_energy;
  e[kBalanceColumn] = balance;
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

// The rows of a step's history output until the step's velocity update. They
// never outlive the step, so the restart dump (written after the update)
// needs none of them.
EnergyRows held_rows;

// What the last row written held that is not finite (0: nothing).
int non_finite_column = 0;
int non_finite_sum = 0;

// The first of the energy columns that is not finite (from 1; 0 when all
// are), then whether a node coordinate (1) or velocity (2) is not: one pass
// over the nodes summing zero times each value, a sum that is not finite
// exactly when a value is not (a sum of the values themselves could
// overflow on finite ones).
void check_finite(const EnergyRows& rows) {
  non_finite_column = 0;
  for (int i = 0; i < kEnergyColumnCount && non_finite_column == 0; ++i)
    if (!std::isfinite(rows.energy[i])) non_finite_column = i + 1;
  non_finite_sum = 0;
  const std::int64_t n = 3 * static_cast<std::int64_t>(model_counts.node_count);
  double x = 0.0, v = 0.0;
  const double* coord = pool_r + ip_node_coord;
  const double* velo = pool_r + ip_node_velo;
  for (std::int64_t i = 0; i < n; ++i) {
    x += 0.0 * coord[i];
    v += 0.0 * velo[i];
  }
  if (!std::isfinite(x)) {
    non_finite_sum = 1;
  } else if (!std::isfinite(v)) {
    non_finite_sum = 2;
  }
}

// The smallest scale of the energy watch: 1e-12 M (D / dt)^2 for the model's mass M, the
// diagonal D of the box around its nodes and the time step dt (D / dt is the
// wave speed times the elements across the model), far above the round-off
// of a model at rest and far below the energy of any motion worth a look.
double watch_floor(const EnergyRows& rows) {
  const double dt = run_clock.dt;
  if (!(dt > 1e-19) || !std::isfinite(dt)) return 0.0;
  double mass = 0.0;
  for (const PartRow& r : rows.parts)
    if (r.part != 0) mass += part_record(r.part)[w(10)];
  const int n = model_counts.node_count;
  if (!(mass > 0.0) || n <= 0) return 0.0;
  const double* x = pool_r + ip_node_coord;
  double lo[3] = {x[0], x[1], x[2]}, hi[3] = {x[0], x[1], x[2]};
  for (std::int64_t i = 0; i < n; ++i)
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], x[3 * i + d]);
      hi[d] = std::max(hi[d], x[3 * i + d]);
    }
  const double diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const double floor = 1e-12 * mass * (diagonal / dt) * (diagonal / dt);
  return std::isfinite(floor) ? floor : 0.0;
}

// How far below zero, in units of the energy, a stable step may book the
// kinetic energy: r / (1 - r), r = g^2 for g the time-step factor with the
// 5 % by which an element's bound may miss the limit of its highest mode
// (at most kLargestWatchedFactor), the most that a mode stepped at g times
// its limit swings into its elastic energy (8.4 at the default 0.9).
double stable_kinetic_deficit() {
  const double g = std::clamp(1.05 * run_settings.time_step_scale_factor, 0.0, kLargestWatchedFactor);
  const double r = g * g;
  return r / (1.0 - r);
}

// The growth of the row's balance over the first row's, the scale it is
// measured against and the rows past the thresholds (EnergyBalanceWatch).
void watch_balance(const EnergyRows& rows) {
  EnergyBalanceWatch& w = energy_balance_watch;
  if (!(w.floor > 0.0)) w.floor = watch_floor(rows);
  const double balance = rows.energy[kBalanceColumn];
  if (!std::isfinite(balance)) return;
  double magnitude = 0.0;
  for (int i = 0; i < kBalanceColumn; ++i)
    if (std::isfinite(rows.energy[i])) magnitude += std::fabs(rows.energy[i]);
  const double work = std::isfinite(rows.energy[kExternalWorkColumn]) ? rows.energy[kExternalWorkColumn] : 0.0;
  if (!w.started) {
    w.started = true;
    w.first_balance = balance;
    w.first_energy = std::max(magnitude - std::fabs(work), std::fabs(balance));
    w.first_work = work;
  }
  w.time = rows.time;
  w.growth = std::max(0.0, balance - w.first_balance);
  // The kinetic columns together (the mass-scaling column alone may go
  // below zero: it is the difference of two measures of the same motion).
  double kinetic = 0.0;
  for (int i = kRigidKineticColumn; i <= kErodedKineticColumn; ++i)
    if (std::isfinite(rows.energy[i])) kinetic += rows.energy[i];
  w.input = std::max({w.input, w.floor, w.first_energy + (work - w.first_work), std::fabs(balance)});
  w.deficit = std::max(0.0, -kinetic - stable_kinetic_deficit() * w.input);
  // The scale follows the energies of the rows at which the balance holds;
  // at a row where it has moved by more than a tenth of them (a motion that
  // blows up swings it both ways), the energies the swing itself brings do
  // not enlarge it.
  const double scale = std::max({w.scale, w.floor, magnitude});
  const bool holds = !(scale > 0.0 && std::fabs(balance - w.first_balance) > kEnergyGrowthWarning * scale);
  if (holds) w.scale = std::max(w.scale, magnitude);
  const double ratio = energy_balance_growth_ratio();
  if (ratio > kEnergyGrowthWarning) ++w.rows_past_warning;
  if (ratio > kEnergyGrowthStop) ++w.rows_past_stop;
}

void put_values(std::string& line, const double* values, int count, int digits) {
  for (int i = 0; i < count; ++i) put_e(line, values[i], 13, digits);
}

void write_rows(const EnergyRows& rows) {
  std::string line;
  line.reserve(400);
  for (const PartRow& r : rows.parts) {
    line.clear();
    put_e(line, rows.time, 13, 6);
    put_i(line, r.id, 10);
    put_values(line, r.head, 4, 6);
    put_values(line, r.body, 23, 5);
    put_i(line, r.critical, 10);
    write_line(kPartOutUnit, line);
  }
  line.clear();
  put_e(line, rows.time, 13, 6);
  put_values(line, rows.energy, kEnergyColumnCount, 5);
  write_line(kEnergyOutUnit, line);
  check_finite(rows);
  watch_balance(rows);
}

// The connector stages that run after the history output in a step
// (springs, glue, spot welds, rebar trusses) compute their forces and
// energies at the coordinates of the rows' time; the held rows take their
// energies from then. The other totals keep the values the rows were built
// from.
void refresh_connector_energies(EnergyRows& rows) {
  const EnergyTotals& now = energy_totals;
  const EnergyTotals& then = rows.totals;
  const double elastic = (now.spring_elastic_energy - then.spring_elastic_energy) +
                         (now.glue_elastic_energy - then.glue_elastic_energy) +
                         (now.weld_elastic_energy - then.weld_elastic_energy);
  const double dissipated = (now.rebar_dissipated_energy - then.rebar_dissipated_energy) +
                            (now.spring_dissipated_energy - then.spring_dissipated_energy);
  const double glue = (now.glue_dissipated_energy - then.glue_dissipated_energy) +
                      (now.fracture_energy - then.fracture_energy);
  // The springs' masses centred on the rows' time like the elements': the
  // spring stage took them at v(n-1/2) alone.
  const bool centred = energy_history_hooks.spring_kinetic_energy != nullptr && !rows.velocity_next.empty() &&
                       rows.velocity_next.size() == rows.velocity.size();
  const double kinetic =
      (centred ? energy_history_hooks.spring_kinetic_energy(rows.velocity.data(), rows.velocity_next.data())
               : now.spring_kinetic_energy) -
      then.spring_kinetic_energy;
  const double weld = now.weld_dissipated_energy - then.weld_dissipated_energy;
  double* e = rows.energy;
  e[kElasticColumn] += elastic;
  e[kPlasticColumn] += dissipated;
  e[kFractureColumn] += glue;
  e[kPhysicalKineticColumn] += kinetic;
  e[kConnectorDissipatedColumn] += weld;
  e[kBalanceColumn] += elastic + dissipated + glue + kinetic + weld;
  PartRow& total = rows.parts.back();
  total.body[4] += now.rebar_dissipated_energy - then.rebar_dissipated_energy;
}

// The rebar trusses' forces and energies of the rows' time come with the
// connector stages after the history output.
void refresh_rebar_energies(EnergyRows& rows) {
  // At time 0 the bars have no force of a step yet (an initial state enters
  // with the first truss stage).
  if (energy_history_hooks.rebar_part_energies == nullptr || rows.rebar.empty() || rows.time == 0.0) return;
  std::vector<double> now;
  energy_history_hooks.rebar_part_energies(now);
  if (now.size() != rows.rebar.size()) return;
  double kinetic = 0.0, elastic = 0.0, internal = 0.0;
  for (std::size_t i = 0; i < now.size(); i += 4) {
    const int p = static_cast<int>(now[i]);
    const double dk = now[i + 1] - rows.rebar[i + 1], de = now[i + 2] - rows.rebar[i + 2],
                 di = now[i + 3] - rows.rebar[i + 3];
    kinetic += dk;
    elastic += de;
    internal += di;
    for (PartRow& r : rows.parts) {
      if (r.part != p) continue;
      r.body[0] = sp(r.body[0] + dk);
      r.body[3] = sp(r.body[3] + de);
      r.body[4] = sp(r.body[4] + di - de);
    }
  }
  PartRow& total = rows.parts.back();
  total.body[0] += kinetic;
  total.body[3] = sp(total.body[3] + elastic);
  total.body[4] += internal - elastic;
  double* e = rows.energy;
  e[kElasticColumn] += elastic;
  e[kPlasticColumn] += internal - elastic;
  e[kPhysicalKineticColumn] += kinetic;
  e[kBalanceColumn] += internal + kinetic;
}

// The SPH and particle stages book their contact energies after the
// history output: the rows take this step's in place of the last step's.
void refresh_late_contact_energies(EnergyRows& rows) {
  if (rows.time == 0.0) return;
  const EnergyTotals& now = energy_totals;
  const double elastic = now.contact_elastic_energy - rows.late_contact[0];
  const double friction = now.contact_friction_energy - rows.late_contact[1];
  const double damping = now.contact_damping_energy - rows.late_contact[2];
  double* e = rows.energy;
  e[kContactElasticColumn] += elastic;
  e[kContactFrictionColumn] += friction;
  e[kContactDampingColumn] += damping;
  e[kBalanceColumn] += elastic + friction + damping;
}

// The particle stage runs after the history output too, and elements that
// erode in the step hand their mass and energy to particles (or to the
// free-node energy) there, while the structure's kinetic energy of the rows
// loses them with the step's velocities: the held rows take the particles'
// energies, the free-node energy and the unburned energy from then.
void refresh_particle_energies(EnergyRows& rows) {
  // The row at time 0 shows the particles as they start.
  if (rows.time == 0.0) return;
  const EnergyTotals& now = energy_totals;
  const EnergyTotals& then = rows.totals;
  const double internal = now.particle_internal_energy - then.particle_internal_energy;
  const double kinetic = now.particle_kinetic_energy - then.particle_kinetic_energy;
  const double flux = now.particle_boundary_flux - then.particle_boundary_flux;
  const double friction = now.particle_contact_friction_energy - then.particle_contact_friction_energy;
  const double damping = now.particle_contact_damping_energy - then.particle_contact_damping_energy;
  const double free_nodes = now.free_node_kinetic_energy - then.free_node_kinetic_energy;
  const double unburned = now.unburned_energy - then.unburned_energy;
  double* e = rows.energy;
  e[kErodedKineticColumn] += free_nodes;
  e[kContactFrictionColumn] += friction;
  e[kContactDampingColumn] += damping;
  e[kParticleInternalColumn] += internal;
  e[kParticleKineticColumn] += kinetic;
  e[kUnburnedColumn] += unburned;
  e[kParticleFluxColumn] += flux;
  e[kBalanceColumn] += internal + kinetic + flux + friction + damping + free_nodes +
                       (material_flags.powder_burn == 1 ? unburned : 0.0);
  // The chemical energy of an eroding charge goes to its particles there.
  if (material_flags.burn_fraction_output != 1) return;
  std::vector<double> before;
  before.reserve(2 * rows.parts.size());
  for (const PartRow& r : rows.parts) {
    const double* rec = r.part != 0 ? part_record(r.part) : nullptr;
    before.push_back(rec != nullptr ? rec[w(45)] : 0.0);
    before.push_back(rec != nullptr ? rec[w(47)] : 0.0);
  }
  sum_chemical_energy(model_counts.part_count);
  double d45 = 0.0, d47 = 0.0, s45 = 0.0;
  for (std::size_t i = 0; i < rows.parts.size(); ++i) {
    PartRow& r = rows.parts[i];
    if (r.part == 0) continue;
    const double* rec = part_record(r.part);
    d45 += rec[w(45)] - before[2 * i];
    d47 += rec[w(47)] - before[2 * i + 1];
    s45 += rec[w(45)];
    r.body[4] = sp(r.body[4] + rec[w(47)] - before[2 * i + 1]);
  }
  rows.parts.back().body[4] += d47;
  e[kPlasticColumn] += d47;
  e[kChemicalColumn] = sp(s45);
  e[kBalanceColumn] += d45 + d47;
}

}  // namespace
}  // namespace energy_rows

using namespace energy_rows;

void write_energy_and_part_output(int write_flag) {
  if (write_flag != 1) {
    build_energy_rows(nullptr);
    return;
  }
  EnergyRows rows;
  build_energy_rows(&rows);
  write_rows(rows);
}

void hold_energy_and_part_output(const double* late_contact) {
  complete_energy_and_part_output(false);
  build_energy_rows(&held_rows);
  std::copy_n(late_contact, 3, held_rows.late_contact);
  const double* v = pool_r + ip_node_velo;
  held_rows.velocity.assign(v, v + 3 * static_cast<std::int64_t>(model_counts.node_count));
  if (energy_history_hooks.sph_state != nullptr && energy_history_hooks.sph_part_energies != nullptr) {
    energy_history_hooks.sph_state(held_rows.sph_state);
    energy_history_hooks.sph_part_energies({}, 0.0, held_rows.sph_energy);
  }
  held_rows.held = true;
}

void discard_held_energy_rows() { held_rows = EnergyRows{}; }

EnergyBalanceWatch energy_balance_watch;

void rebase_energy_balance_watch() {
  EnergyBalanceWatch& w = energy_balance_watch;
  w.started = false;
  w.growth = 0.0;
  w.deficit = 0.0;
  w.rows_past_warning = 0;
  w.rows_past_stop = 0;
}

double energy_balance_growth_ratio() {
  const EnergyBalanceWatch& w = energy_balance_watch;
  const double scale = std::max(w.scale, w.floor);
  const double balance = scale > 0.0 && std::isfinite(scale) ? w.growth / scale : 0.0;
  const double kinetic = w.input > 0.0 && std::isfinite(w.input) ? w.deficit / w.input : 0.0;
  return std::max(balance, kinetic);
}

int non_finite_energy_column() { return non_finite_column; }
int non_finite_node_sum() { return non_finite_sum; }

void complete_energy_and_part_output(bool stepped) {
  if (!held_rows.held) return;
  held_rows.held = false;
  // A springback phase damps the velocities at its samples instead of
  // stepping them: its rows keep the velocities they were built from.
  if (stepped && run_flags.springback_active == 0) {
    centre_energy_rows(held_rows);
    refresh_connector_energies(held_rows);
    refresh_particle_energies(held_rows);
    refresh_rebar_energies(held_rows);
    refresh_late_contact_energies(held_rows);
  }
  write_rows(held_rows);
}
