#include "core/output/energy_rows.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/records/run_settings.h"

namespace energy_rows {
namespace {

// The rows of a step's history output until the step's velocity update. They
// never outlive the step, so the restart dump (written after the update)
// needs none of them.
EnergyRows held_rows;

// What the last row written held that is not finite (0: nothing).
int non_finite_column = 0;
int non_finite_sum = 0;

// The first of the 25 energy columns that is not finite (from 1; 0 when all
// are), then whether a node coordinate (1) or velocity (2) is not: one pass
// over the nodes summing zero times each value, a sum that is not finite
// exactly when a value is not (a sum of the values themselves could
// overflow on finite ones).
void check_finite(const EnergyRows& rows) {
  non_finite_column = 0;
  for (int i = 0; i < 25 && non_finite_column == 0; ++i)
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
  put_values(line, rows.energy, 25, 5);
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
  e[0] += elastic;
  e[1] += dissipated;
  e[4] += glue;
  e[6] += kinetic;
  e[23] += weld;
  e[24] += elastic + dissipated + glue + kinetic + weld;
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
  e[0] += elastic;
  e[1] += internal - elastic;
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
  e[14] += friction;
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
  e[14] += friction;
  e[15] += damping;
  e[16] += internal;
  e[17] += kinetic;
  e[18] += unburned;
  e[19] += flux;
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
  e[1] += d47;
  e[3] = sp(s45);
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
