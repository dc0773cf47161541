// The rows of energy.out and part.out of one history output, as numbers,
// and the steps that turn them into rows at the time of the internal energy
// once the step's velocity update has run (energy_history.cpp builds and
// centres them, energy_rows.cpp holds, completes and writes them).
#pragma once

#include <cstdint>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/output/energy_history.h"

namespace energy_rows {

inline constexpr int kPartReals = 100;

// Position of word k (from 1) in a part record.
constexpr int w(int k) { return k - 1; }

// Rounded to single precision, as the single-precision columns are edited.
inline double sp(double x) { return single_precision(x); }

inline double* part_record(int p) { return pool_r + ip_part_rdata + static_cast<std::int64_t>(p - 1) * kPartReals; }

// The part words a deferred row recomputes: the kinetic energies and the
// eroded terms (words 13, 14, 19, 80-82).
inline constexpr int kKineticRowWords[6] = {13, 14, 19, 80, 81, 82};

// Columns of the energy.out row (from 0) that the deferred kinetic energies
// and work change.
inline constexpr int kRigidKineticColumn = 5, kPhysicalKineticColumn = 6, kScalingKineticColumn = 7, kContactMassColumn = 8,
              kErodedKineticColumn = 9, kExternalWorkColumn = 10, kDampingColumn = 12, kContactElasticColumn = 13, kContactDampingColumn = 15,
              kBalanceColumn = 24;

// One part.out row as numbers (time E13.6, ID I10, 4 E13.6, 23 E13.5, ID I10).
struct PartRow {
  int part = 0;  // index, 0 for the model total
  int id = 0;
  double head[4] = {};
  double body[23] = {};
  int critical = 0;
};

// The rows of one history output. The kinetic energies of the element
// sums need the velocities half a step after the internal energy, which
// only the velocity update of the step gives: the rows are built with the
// rest of the output, held, and written when the step has its new
// velocities (complete_energy_and_part_output), or at once as they are.
struct EnergyRows {
  double time = 0.0;
  std::vector<PartRow> parts;  // the model-total row last
  double energy[25] = {};
  // Per part the kinetic and eroded words before the element sums (SPH
  // particles, rebar), and word 13 as a rigid body reports it (NaN for a
  // part that reports its elements).
  std::vector<double> base;
  std::vector<double> rigid_word;
  std::vector<double> velocity;  // node velocities the rows were built from
  std::vector<double> velocity_next;  // their partners in the kinetic energies
  double s13 = 0.0, s14 = 0.0, s19 = 0.0, ec = 0.0, external_work = 0.0, damping_energy = 0.0;
  EnergyTotals totals;  // the totals the rows were built from
  double added_mass_kinetic = 0.0;
  double linear_kinetic = 0.0, linear_damping = 0.0;  // linear mass-scaling groups
  std::vector<double> rebar;  // rebar_part_energies when the rows were built
  double late_contact[3] = {};  // contact energies of the last step's later stages
  // The SPH particles' state before the SPH stage and their part energies
  // (kinetic, internal) from it alone, as the rows were built.
  std::vector<float> sph_state;
  std::vector<double> sph_energy;
  bool held = false;
};

// Rebuilds the part records and the model totals, publishes the totals and
// fills `rows` (when `rows` is not null).
void build_energy_rows(EnergyRows* rows);

// Turns built rows into rows at the time of their internal energy: the
// kinetic energies from the products of the velocities before and after the
// step's velocity update, the work of loads and prescribed motion by the
// trapezoid rule.
void centre_energy_rows(EnergyRows& rows);

// The chemical energy words (45, 47) of every part, rebuilt.
void sum_chemical_energy(int part_count);

}  // namespace energy_rows
