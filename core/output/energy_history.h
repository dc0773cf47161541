// The energy and part history output: the rows of energy.out and part.out
// built from the part records and the energy ledger (energy_ledger.h) at
// history output times, held until the step's velocity update and written
// then (energy_rows.cpp), centred on the time of the internal energy
// (energy_history.cpp); the hooks by which the features add their sums; and
// the watch over the energy balance of the rows written.
#pragma once

#include <cstdint>
#include <vector>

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
