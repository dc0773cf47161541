// The rows of energy.out and part.out of one history output, as numbers,
// and the steps that turn them into rows at the time of the internal energy
// once the step's velocity update has run: energy_rows.cpp builds the rows
// from the part records and the energy ledger, holds, refreshes and writes
// them; energy_history.cpp centres them.
//
// Per part the rows are built from its masses, kinetic energies, momenta,
// centre of gravity, spin, volume and the elastic, plastic, thermal and
// chemical energies (the part records in ip_part_rdata); over the model
// from the energy totals that the other stages keep (energy_ledger.h). One
// row per part and a model-total row go to part.out, one row to energy.out,
// in the column order of their headers.
//
// Part record words (100 reals per part, word k of part p at
// ip_part_rdata + 100 (p - 1) + k - 1) read and written by the rows:
//   10 physical mass            11 mass-scaling mass (starts at word 18)
//   12 cumulative internal energy (element stages; kept)
//   13 physical kinetic energy  14 kinetic energy of the mass-scaling mass
//   15-17 momentum, then mean velocity   19 kinetic energy of eroded elements
//   20-22 first moments of mass, then centre of gravity   23 volume
//   24 current elastic energy   25-27 momentum with the mass-scaling mass
//   28-30 angular momentum about the origin   31-36 inertia tensor about the
//   origin (Ixx, Iyy, Izz, Ixy, Iyz, Izx; products as minus the sums)
//   37-39 spin   40 highest mass-scaling level (cleared after each row)
//   41 cleared after each row   42 thermal energy   43 largest mass so far
//   (its eroded elements included)
//   45 chemical energy   46 chemical energy at time 0   47 reactive-burn
//   correction   48 elastic energy at time 0   51 user ID of the element
//   with the smallest critical step (time-step stage)   52 that step
//   80-82 momentum of eroded elements   90 dissipated energy booked so far
#pragma once

#include <cstdint>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"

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
  double energy[kEnergyColumnCount] = {};  // by EnergyColumn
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

// Terms that both the building and the centring of the rows take, from the
// node velocities v and their partners v_next (1/2 m v . v_next):
// the kinetic energy of the artificial contact masses of both contact
// families;
double contact_mass_energy(int nodes, const double* v, const double* v_next);
// the kinetic energy that the selective-mass-scaling matrices add, booked
// into word 14 of each intact solid element's part;
void add_sms_element_energies(int part_count, const double* v, const double* v_next);
// the kinetic and damping energy of the linear mass-scaling groups.
void linear_group_energies(double& kinetic, double& damping);

// Turns built rows into rows at the time of their internal energy: the
// kinetic energies from the products of the velocities before and after the
// step's velocity update, the work of loads and prescribed motion by the
// trapezoid rule.
void centre_energy_rows(EnergyRows& rows);

// The chemical energy words (45, 47) of every part, rebuilt.
void sum_chemical_energy(int part_count);

}  // namespace energy_rows
