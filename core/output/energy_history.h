// Energy and mass bookkeeping at history output times: per part the masses,
// kinetic energies, momenta, centre of gravity, spin, volume and the elastic,
// plastic, thermal and chemical energies (the part records in
// ip_part_rdata); over the model the energy totals that the other stages
// keep. One row per part and a model-total row go to part.out, one row to
// energy.out, in the column order of their headers.
//
// Part record words (100 reals per part, word k of part p at
// ip_part_rdata + 100 (p - 1) + k - 1) read and written here:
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

// Model-wide energy totals, each kept by the stage named and only read here
// (kinetic_energy_total and kinetic_energy_physical are published here).
// The restart dump keeps the block; a fresh run starts it at 0.
struct EnergyTotals {
  double rigid_kinetic_energy = 0.0;  // rigid-body update
  double spring_elastic_energy = 0.0, spring_kinetic_energy = 0.0, spring_dissipated_energy = 0.0;
  // Contact of every family; the history output driver clears the three
  // after each call with the report output on.
  double contact_elastic_energy = 0.0, contact_friction_energy = 0.0, contact_damping_energy = 0.0;
  double sph_viscosity_energy = 0.0;
  double particle_kinetic_energy = 0.0, particle_internal_energy = 0.0, particle_boundary_flux = 0.0;
  double particle_contact_friction_energy = 0.0, particle_contact_damping_energy = 0.0;
  double unburned_energy = 0.0;  // powder burn
  double thermal_work = 0.0;     // thermal loads and prescribed temperature
  double fracture_energy = 0.0;  // failing tied nodes and cohesive split faces
  double joint_elastic_energy = 0.0, joint_dissipated_energy = 0.0;
  double damper_elastic_energy = 0.0, damper_dissipated_energy = 0.0;
  double spr_dissipated_energy = 0.0;
  double glue_elastic_energy = 0.0, glue_dissipated_energy = 0.0;
  double weld_elastic_energy = 0.0, weld_dissipated_energy = 0.0;
  double rebar_dissipated_energy = 0.0;
  // Kinetic energy of eroded elements whose mass became no particles (their
  // free nodes are stopped): it stays in the balance as free-node energy.
  double free_node_kinetic_energy = 0.0;
  // Published by write_energy_and_part_output.
  double kinetic_energy_total = 0.0;     // all deformable kinetic energy, mass scaling included
  double kinetic_energy_physical = 0.0;  // deformable kinetic energy of the physical mass
};
extern EnergyTotals energy_totals;

// Contributions of stages built elsewhere. A null hook is skipped (the
// feature is absent and adds nothing).
struct EnergyHistoryHooks {
  // Thermal energy of every part into word 42 (cleared first).
  void (*part_thermal_energy)() = nullptr;
  // SPH: the flow-sensor rows, then every active particle's mass, energies
  // and momentum added into its part record.
  void (*sph_part_sums)() = nullptr;
  // SPH: the particles' velocities, internal energies and status (six
  // values a particle) before the SPH stage of a step; and per part (two
  // values a part, from part 1) the active particles' kinetic and internal
  // energy: from a `state` taken before the stage and the state after it,
  // the kinetic energy 1/2 m v.w with w = v + ratio (v' - v) and the
  // internal energy m (e + ratio / 2 (e' - e)), centred on the time before
  // the stage, of the particles active before it; with `state` empty those
  // of the state now.
  void (*sph_state)(std::vector<float>& state) = nullptr;
  void (*sph_part_energies)(const std::vector<float>& state, double ratio, std::vector<double>& out) = nullptr;
  // Rebar parts: mass, kinetic and elastic energy into words 10, 13 and 24,
  // word 12 set to the elastic energy plus the plastic work.
  void (*rebar_part_sums)() = nullptr;
  // Rebar parts: per part its index, kinetic, elastic and internal energy
  // (four values a part) as rebar_part_sums books them.
  void (*rebar_part_energies)(std::vector<double>& out) = nullptr;
  // Contact: the elastic and damping work of the step's contact forces that
  // the contact books only with the next step.
  void (*contact_work_ahead)(double& elastic, double& damping) = nullptr;
  // Springs: the kinetic energy of their masses, 1/2 m v . w from the node
  // velocities v and w (three values a node), over the springs that count
  // it in energy_totals.spring_kinetic_energy.
  double (*spring_kinetic_energy)(const double* v, const double* w) = nullptr;
};
// Installed by core/contact/contact_history.cpp (install_contact_output_hooks); core/loads/thermal_state.cpp
// (install_thermal_hooks); core/rebar/rebar_output.cpp (install_rebar_hooks); core/sph/sph_setup_2d.cpp
// (create_sph2d_module); core/sph/sph_step.cpp (create_sph_module); core/run/service_hooks.cpp
// (install_service_hooks).
extern EnergyHistoryHooks energy_history_hooks;

// Zeroes the totals and restores every hook to null.
void reset_energy_history();

// Rebuilds the part records and the model totals for the current state and
// publishes the totals (run_clock.internal_energy and eroded_mass,
// energy_totals.kinetic_energy_*); with write_flag 1 it also writes the
// part.out rows (one per part that ever had mass, intact or eroded, then the
// model total with part ID 0) and the energy.out row.
void write_energy_and_part_output(int write_flag);

// The history output of a time step: the leapfrog update gives the
// velocities half a step before and after the time of the internal energy,
// so the rows are built now (the totals published as above) and held until
// the step's velocity update; complete_energy_and_part_output then books the
// kinetic energies as 1/2 m v(n-1/2) . v(n+1/2) (the lumped masses, the
// mass-scaling clusters, the contact masses and the selective-mass-scaling
// matrices alike) and the work of loads and prescribed motion by the
// trapezoid rule, and writes the rows. stepped false writes held rows as
// they were built (a run that ends before the update). A new hold first
// writes rows still held.
// late_contact: the contact energies (elastic, friction, damping) that the
// stages after the last history output booked (SPH and particle contact);
// the rows take those of this step's stages in their place.
void hold_energy_and_part_output(const double* late_contact);
void complete_energy_and_part_output(bool stepped = true);
// Forgets held rows without writing them.
void discard_held_energy_rows();
// Of the last energy.out row written: the first of its energy columns (from
// 1, after the time) that is infinite or not a number, 0 when all are
// finite; and whether at that time a node coordinate (1) or a node velocity
// (2) was, 0 when none.
int non_finite_energy_column();
int non_finite_node_sum();

// The watch over the balance of the energy.out rows written: growth is how
// far the balance rose above that of the run's first row, scale the largest
// sum of the magnitudes of the energy columns (the balance left out) over
// the rows at which the balance had not moved from its first value by 10 %
// of the energies (nor of the scale), and at least an energy far above the
// round-off of a model at rest; a balance that falls is no growth. warned is set by the time loop once it has warned.
// A motion that blows up can keep the balance flat: the kinetic columns
// (1/2 m v(n-1/2) . v(n+1/2)) fall as far below zero as the internal energy
// rises. So the watch also measures how far the sum of the kinetic columns
// lies below what a stable step can book (deficit), against the largest
// energy input so far (input: the energy of the first row plus the external
// work booked since, and at least the magnitude of the balance and the
// smallest scale). A mode stepped at r^(1/2) times its limit books its
// kinetic energy down to -r / (1 - r) of its energy, so a stable run at the
// time-step factor f stays above -r / (1 - r) times the input for r =
// (1.05 f)^2, the 5 % being what an element's bound may miss of the limit
// of its highest mode (-8.4 at the default 0.9; a single hexahedron
// breathing at the default step reaches -4.4), while a motion that blows
// up soon passes thousands of times it. 1.05 f is taken at most as
// kLargestWatchedFactor (-15.9).
inline constexpr double kLargestWatchedFactor = 0.97;
// A growth of the balance (or a kinetic deficit) past kEnergyGrowthWarning
// of its scale warns, past kEnergyGrowthStop it ends the run.
inline constexpr double kEnergyGrowthWarning = 0.1;
inline constexpr double kEnergyGrowthStop = 1.0;
struct EnergyBalanceWatch {
  bool started = false;
  double first_balance = 0.0;
  double scale = 0.0;
  double floor = 0.0;  // the smallest scale (energy_rows.cpp: watch_floor)
  double growth = 0.0;
  double first_energy = 0.0;  // the energy of the first row (magnitudes)
  double first_work = 0.0;    // the external work at the first row
  double input = 0.0;         // the largest energy input so far
  double deficit = 0.0;       // how far the kinetic columns lie below a stable step's
  double time = 0.0;  // the time of the last row
  // Rows so far whose growth passed kEnergyGrowthWarning and kEnergyGrowthStop
  // of the scale.
  int rows_past_warning = 0;
  int rows_past_stop = 0;
  bool warned = false;
};
extern EnergyBalanceWatch energy_balance_watch;
// The growth from the next row on (a change of the model: elements switched
// on or off); the scale and the warning stay.
void rebase_energy_balance_watch();
// The larger of growth / scale and deficit / input of the watch (0 while
// the scales are 0 or not finite).
double energy_balance_growth_ratio();

// Chemical energy of the unreacted explosive in element e of type `type`
// (reactive-explosive material): (1 - F) e0 V0 summed over its points.
double unburned_chemical_energy(int e, int type);
