// The hooks of the energy history and their reset, and the centring of the
// held energy and part rows on the time of the internal energy once the
// step's velocity update has run (the rows themselves: energy_rows.cpp).
#include "core/output/energy_history.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/added_mass.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_ledger.h"
#include "core/output/energy_part_sums.h"
#include "core/output/energy_rows.h"
#include "core/threads/team_threads.h"

using namespace energy_rows;

EnergyHistoryHooks energy_history_hooks;

void reset_energy_history() {
  energy_totals = EnergyTotals{};
  energy_history_hooks = EnergyHistoryHooks{};
  discard_held_energy_rows();
  energy_balance_watch = EnergyBalanceWatch{};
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
  e[kElasticColumn] += sph_internal - viscous;
  e[kSphViscosityColumn] += viscous;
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

