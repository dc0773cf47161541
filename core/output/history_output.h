// The output stage of the time step for the ASCII history files: decides
// whether the step is a history output step and calls every history writer
// in a fixed order. The writers that must see every step (contact
// histories, sensors) run on every call, the others only at history output
// steps. Measured in timer slot 1 ("output").
#pragma once

// Writers of features built elsewhere. A null hook means the feature is
// absent: its writer is not called.
struct HistoryOutputHooks {
  void (*update_thickness_sensors)() = nullptr;  // every call, report output on or off
  // Mode 0 evaluates only, mode 1 evaluates and writes at history output steps.
  void (*update_output_sensors)(int mode) = nullptr;
  // Contact histories: every call; they decide themselves whether to write
  // and add to the contact energy totals.
  void (*write_contact_history)() = nullptr;
  // Particle-domain solver only: mode 1 writes (history output steps), mode
  // 2 updates; then the particle contact rows at history output steps.
  void (*write_particle_sensors)(int mode) = nullptr;
  void (*write_particle_contact)() = nullptr;
  void (*write_rebar_sensors)() = nullptr;
  void (*write_rebar_history)() = nullptr;
  void (*write_user_outputs)() = nullptr;  // "*OUTPUT_USER" files
  void (*write_section_forces)() = nullptr;
  void (*write_j_integrals)() = nullptr;
};
// Installed by core/contact/contact_history.cpp (install_contact_output_hooks); core/rebar/rebar_output.cpp
// (install_rebar_hooks); core/particles/particle_output.cpp (install_particle_hooks).
extern HistoryOutputHooks history_output_hooks;

// Restores every hook to null.
void reset_history_output_hooks();

// The report files and histories are written by this process ("m=" and
// benchmark runs switch them off).
bool history_output_on();

// The current step is a history output step: the ASCII output clock has
// reached its interval, or the time has reached the termination time while
// no springback phase runs.
bool history_output_step_due();

// The history stage of one time step; the time loop calls it once per step,
// after the contact threads are joined and the analytic-geometry contact and
// initial-penetration report have run. It also tells the later stages of the
// step whether history rows are due (integration_state.history_due) and
// whether the report output is on (integration_state.result_output_on).
// With energy_rows_held the energy.out and part.out rows wait for the
// step's velocity update (complete_energy_and_part_output); otherwise they
// are written at once.
void write_history_output(bool energy_rows_held = false);

// Start-up wiring of the history output: sets
// integration_state.result_output_on from the report output switch (set-up
// routines that open history files read it) and gives the coordinate
// systems the history-due test and the run time. The main program calls it
// once the command line has decided the report output, before set-up.
void install_history_output();
