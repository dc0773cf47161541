/*
 * Runs the history stage of a step as one ordered pass: it settles whether rows are due and output
 * is on, publishes both in integration_state, then calls the writers. Feature writers are reached
 * through one global table of nullable hooks, while energy, function, element and node histories
 * are called directly. The section and J-integral hooks are entered by the installer here, so a
 * reset that follows it drops them as well. The contact energy totals are cleared last, after the
 * writers that need the sums.
 */
#include "core/output/history_output.h"

#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/expressions/functions.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/face_adjacency.h"
#include "core/output/element_node_history.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/output/j_integral.h"
#include "core/output/sections.h"

HistoryOutputHooks history_output_hooks;

void reset_history_output_hooks() { history_output_hooks = HistoryOutputHooks{}; }

namespace {


double current_run_time() { return run_clock.time; }

}  // namespace

bool history_output_on() { return echo_enabled == 1 && run_flags.log_on != 0; }

bool history_output_step_due() {
  if (run_clock.ascii_output_clock >= run_clock.ascii_output_interval) return true;
  // The end time makes a step due even when the clock is short of its interval, so the final state
  // gets its rows. While springback is active only the clock decides.
  return run_clock.time >= run_clock.t_end && run_flags.springback_active == 0;
}

void write_history_output(bool energy_rows_held) {
  const HistoryOutputHooks& h = history_output_hooks;
  const bool due = history_output_step_due();
  const bool on = history_output_on();
  // Both flags are stored before the first hook runs, so hooks and later stages read the values of
  // this step.
  integration_state.history_due = due ? 1 : 0;
  integration_state.result_output_on = on ? 1 : 0;

  if (h.update_thickness_sensors != nullptr) h.update_thickness_sensors();
  if (!on) {
    if (h.update_output_sensors != nullptr) h.update_output_sensors(0);
    // Leaving here precedes timer_start, so no timer is left running.
    return;
  }
  timer_start(kOutputTimer);
  // What the contact totals hold before the contact history adds the
  // interfaces' energies: the energies the stages after the last history
  // output booked (SPH and particle contact).
  const EnergyTotals& et = energy_totals;
  // et is a reference, so the values have to be copied: with 2.0 booked and 5.0 added by the
  // contact history, the total reads 7.0 while this copy stays 2.0.
  const double late_contact[3] = {et.contact_elastic_energy, et.contact_friction_energy, et.contact_damping_energy};
  if (h.write_contact_history != nullptr) h.write_contact_history();
  if (h.update_output_sensors != nullptr) h.update_output_sensors(1);

  if (due) {
    sync_split_copies();
    if (energy_rows_held) {
      hold_energy_and_part_output(late_contact);
    } else {
      write_energy_and_part_output(1);
    }
    if (h.write_particle_sensors != nullptr) h.write_particle_sensors(1);
    if (h.write_particle_contact != nullptr) h.write_particle_contact();
    if (h.write_rebar_sensors != nullptr) h.write_rebar_sensors();
    if (h.write_rebar_history != nullptr) h.write_rebar_history();
    if (h.write_user_outputs != nullptr) h.write_user_outputs();
    write_function_outputs();
    write_element_histories();
    write_node_histories();
    if (h.write_section_forces != nullptr) h.write_section_forces();
    if (h.write_j_integrals != nullptr) h.write_j_integrals();
  } else if (h.write_particle_sensors != nullptr) {
    h.write_particle_sensors(2);
  }

  // The contact energy totals cover the steps since the last call.
  energy_totals.contact_elastic_energy = 0.0;
  energy_totals.contact_friction_energy = 0.0;
  energy_totals.contact_damping_energy = 0.0;
  timer_stop(kOutputTimer);
}

void install_history_output() {
  // Just these two hooks are set; those already installed by other features keep their values.
  history_output_hooks.write_section_forces = write_sections;
  history_output_hooks.write_j_integrals = write_j_integrals;
  integration_state.result_output_on = history_output_on() ? 1 : 0;
  set_csys_run_hooks({history_output_step_due, current_run_time});
}
