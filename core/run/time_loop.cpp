#include "core/run/time_loop.h"

#include <cmath>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/connectors/merge_failure.h"
#include "core/connectors/springs.h"
#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/elements/damping.h"
#include "core/elements/solid_arrays.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/functions.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/matlib_hooks.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/message_catalogue.h"
#include "core/integration/accelerations.h"
#include "core/integration/added_mass.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/integration/velocity_update.h"
#include "core/materials/stress_update.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_types.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/node_constraints.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/persist/result_output.h"
#include "core/rebar/rebar_contact.h"
#include "core/rebar/rebar_dynamics.h"
#include "core/rebar/rebar_records.h"
#include "core/rigid/rigid_bodies.h"
#include "core/stages/element_pass.h"
#include "core/stages/element_stages.h"
#include "core/stages/geometry_update.h"
#include "core/stages/element_activation.h"
#include "core/loads/external_forces.h"
#include "core/run/loop_stages.h"
#include "core/connectors/dampers.h"
#include "core/connectors/glue_lines.h"
#include "core/connectors/glue_surfaces.h"
#include "core/connectors/joints.h"
#include "core/connectors/spot_welds.h"
#include "core/connectors/spr_connectors.h"
#include "core/contact/analytic_bodies.h"
#include "core/contact/contact_gpu_step.h"
#include "core/contact/contact_step.h"
#include "core/contact/contact_stages.h"
#include "core/contact/legacy_contact.h"
#include "core/extensions/material_library.h"
#include "core/loads/thermal_contact.h"
#include "core/loads/thermal_step.h"
#include "core/fracture/crack_detection.h"
#include "core/fracture/trim_lines.h"
#include "core/loads/thermal.h"
#include "core/output/sensors.h"
#include "core/output/specimen_test.h"
#include "core/particles/particle_step.h"
#include "core/sph/sph_stage.h"
#include "ext/module_sph/cplus/sph2d_driver.h"
#include "core/database/sph_settings.h"
#include "core/run/springback.h"
#include "core/run/restart_run.h"
#include "core/run/run_control.h"
#include "core/stages/surface_rebuild.h"
#include "core/stages/time_step.h"
#include "core/run/timing_report.h"
#include "core/setup/final_phase.h"
#include "core/records/output_selection.h"
#include "core/particles/blast_export.h"
#include "core/particles/powder_burn.h"
#include "core/particles/element_particles.h"
#include "core/particles/particle_domain.h"
#include "core/records/run_settings.h"
#include "core/extensions/python.h"
#include "ext/gpu/public/gpu_bridge.h"
#include "ext/gpu/public/gpu_solver.h"

namespace {


// The current time and step as every stage library keeps them.
void publish_clock() {
  material_clock.time = run_clock.time;
  material_clock.dt = run_clock.dt;
  IntegrationState& st = integration_state;
  st.time = run_clock.time;
  st.dt = run_clock.dt;
  st.dt_old = run_clock.dt_prev;
  st.termination_time = run_clock.t_end;
  st.springback_flag = run_flags.springback_active;
  geometry_run_state.time = run_clock.time;
  geometry_run_state.surface_rebuild_state = run_flags.surface_rebuild_state;
  geometry_run_state.sph_face_contact = sph_settings.contact_part_count != 0 ? 1 : 0;
  // A model whose loop reads no surface geometry kept none after set-up.
  geometry_run_state.surface_unread = final_phase_state.surface_unread == kSurfaceTablesReleased ? 1 : 0;
  // The surface of burning powder grains moves every step.
  geometry_run_state.powder_burn = powder_burn_on() ? 1 : 0;
  // Particle domains bound the step by their structure contact and need the
  // faces' speed bounds for its search.
  geometry_run_state.particle_domains = particle_run_state.model_switch != 0 && particle_run_state.domain_count > 0;
}

// The time and step that functions of time and the geometry updates read.
void publish_function_clock() {
  set_function_clock(run_clock.time, run_clock.dt);
  expression_run_state.step_counter = static_cast<std::int32_t>(run_clock.step);
  // The geometry updates run on every third step of this counter.
  run_settings.step_counter = static_cast<std::int32_t>(run_clock.step);
}

// Switches and counts of the time-integration stages, from set-up.
void prepare_integration_state() {
  IntegrationState& st = integration_state;
  st.velocity_cap = run_settings.velocity_cap_nodes;
  st.damping_on = damping_state.command_count > 0 ? 1 : 0;
  st.legacy_contact_count = model_counts.legacy_contact_count;
  st.contact_count = model_counts.contact_count;
  st.rebar_contact_on = run_settings.rebar_contact_on;
  st.rebar_node_count = rebar_state.rebar_node_count;
  st.sms_active = model_flags.sms_active;
  st.gpu_time_integration = run_settings.gpu_time_integration;
  st.benchmark_mode = run_flags.benchmark_mode;
  st.history_node_count = output_selection_counts.nodes;
  st.result_output_on = run_flags.log_on;
}

// Keyword codes of *TIME and *OUTPUT, for the message of a function value
// that is not finite.

double interval_from_function(std::int32_t function, double interval) {
  if (function <= 0) return interval;
  const double value = load_curve(function, run_clock.time);
  return finite_load_value(value, kCodeOutput, function) ? value : interval;
}

bool gpu_nodes_active() {
  return (run_settings.gpu_element_devices > 0 || run_settings.gpu_contact > 0) && model_counts.node_count != 0;
}

// Rebuild of the surface after erosion, once more after the step's forces
// (row 41 of the step), then the state runs out over one step.
void surface_rebuild_bookkeeping() {
  if (run_flags.surface_rebuild_state > 0) {
    geometry_run_state.surface_rebuild_state = run_flags.surface_rebuild_state;
    rebuild_external_surface();
    update_node_free_flags();
    if (model_counts.legacy_contact_count > 0) check_contact_face_orientation();
    run_flags.surface_rebuild_state = -1;
  } else if (run_flags.surface_rebuild_state == -1) {
    run_flags.surface_rebuild_state = 0;
  }
}

void one_step() {
  const int legacy = model_counts.legacy_contact_count;
  const int contacts = model_counts.contact_count;

  timer_start(kStepTimer);
  publish_clock();
  update_csys(1);
  poll_control_file();
  flush_result_files(run_requests.flush);
  update_curve_values();
  integration_state.contact_mass_flag = 0;
  if (gpu_nodes_active()) {
    timer_start(kStrainTimer);
    gpu_set_node_coords(pool_r + ip_node_coord);
    timer_stop(kStrainTimer);
  }
  rebar_contact();
  if (run_settings.gpu_contact >= 1) {
    contact_setup_gpu();
  } else {
    contact_setup_cpu();
  }
  clear_contact_active();
  contact_forces_stage(legacy, contacts);
  // The element stages in one pass over each block of elements where that
  // gives the same results (element_pass.h): nothing between them here
  // touches the elements.
  const bool element_pass = thermal_state.thermal_analysis == 0 && !specimen_test_active() && trim_line_count() == 0 &&
                            !element_activation_present() && !element_cracks_watched() &&
                            element_pass_possible();
  if (element_pass) {
    element_pass_stage();
  } else {
    element_kinematics_stage();
    strain_increment_stage();
  }
  mask_pending_activation(1);
  heat_conduction_step();
  mask_pending_activation(2);
  specimen_test_step();
  if (!element_pass) {
    run_flags.eroded_this_step = 0;
    stress_update();
  }
  check_material_stop();
  python_check_failure();
  if (material_signals.surface_rebuild != 0) {
    run_flags.surface_rebuild_state = 1;
    material_signals.surface_rebuild = 0;
  }
  trim_lines_step();
  if (element_pass) {
    element_pass_forces();
  } else {
    internal_forces_stage();
  }
  mask_pending_activation(1);
  external_loads_step();
  merge_failure_step(2);
  rigid_joints_step();
  spr_connectors_step();
  dampers_step();
  legacy_contact_stage(legacy, contacts);
  update_pressure_relaxation();
  analytic_geometry_contact();
  thermal_contact_step();
  report_initial_penetrations();
  mask_pending_activation(2);
  write_history_output(true);
  check_nonfinite_loads();
  geometry_run_state.surface_rebuild_state = run_flags.surface_rebuild_state;
  update_face_geometry();
  update_element_sizes();
  if (run_requests.stop == 0) {
    compute_time_step();
    check_time_step();
  }
  publish_clock();
  mask_pending_activation(1);
  timer_start(kInternalForcesTimer);
  gpu_sum_node_forces(pool_r + ip_node_force);
  timer_stop(kInternalForcesTimer);
  powder_burn_step(1);
  if (run_flags.surface_rebuild_state > 0) {
    geometry_run_state.surface_rebuild_state = run_flags.surface_rebuild_state;
    rebuild_external_surface();
  }
  // The work the particle and SPH stages book in the step, kept apart for
  // the history rows held until the velocity update.
  IntegrationState& work = integration_state;
  const double before_particles = work.external_work;
  particle_blast_step();
  const double before_sph = work.external_work;
  sph_step();
  work.particle_work_step = before_sph - before_particles;
  work.sph_work_step = work.external_work - before_sph;
  if (sph_settings.particle_count > 0) time_step_state.dt_sph = sph_settings.critical_time_step;
  springs_step();
  glue_lines_step();
  glue_surfaces_step();
  spot_welds_step();
  rebar_truss_forces();
  apply_boundary_conditions(1);
  mask_pending_activation(2);
  surface_rebuild_bookkeeping();
  if (run_flags.erosion_to_particles == 1) clear_free_node_velocities();
  if (run_flags.topology_changed == 1) {
    run_flags.contact_resetup = 1;
    run_flags.topology_changed = 0;
  }
  apply_added_mass(1);
  compute_accelerations();
  apply_added_mass(2);
  rigid_body_update(0);
  powder_burn_step(2);
  apply_boundary_conditions(2);
  check_nonfinite_loads();
  springback_update();
  update_velocities();
  complete_energy_and_part_output();
  update_csys(2);
  merge_failure_step(1);
  geometry_run_state.surface_rebuild_state = run_flags.surface_rebuild_state;
  update_node_normals();
  sensor_extended_step();
  update_output_clocks();
  reset_function_curves();
  if (run_flags.erosion_to_particles == 1 && run_flags.gpu_element_state == 1) sync_element_state_gpu(2);
  advance_time();
  reset_geometry_cache();
  ++run_clock.step;
  // Elements switched on or off change what the balance counts: the watch
  // measures the growth from the rows after the switch.
  if (activate_elements(run_clock.time) > 0) rebase_energy_balance_watch();
  publish_function_clock();
  publish_clock();
  const std::int32_t termination = run_settings.termination_time_function;
  if (termination > 0) {
    const double value = load_curve(termination, run_clock.time);
    if (finite_load_value(value, kCodeTime, termination) && value > 0.0) run_requests.stop = 1;
  }
  check_internal_energy();
  python_check_failure();
  mask_pending_activation(1);
  write_results(0);
  mask_pending_activation(2);
  if (run_requests.timing_report == 1) {
    print_timing_report();
    run_requests.timing_report = 0;
  }
  timer_stop(kStepTimer);
}

}  // namespace

namespace {

// Writes the results of the state the run has reached, so that what went
// wrong can be looked at, before the run ends with an error.
// The state may be far out of range (that is often the error): a writer
// that cannot cope with it must not turn the error into a crash, so a
// failure of the writers is reported and the run goes on to its error.
void write_results_before_error() {
  try {
    complete_energy_and_part_output(false);
    run_requests.output = 1;
    run_requests.stop = 1;
    write_results(0);
    finish_restart_dump();
  } catch (const std::exception& failure) {
    write_screen_and_report(list_directed("The results of the state reached could not be written:", failure.what()));
  }
  run_requests.flush = 1;
  flush_result_files(run_requests.flush);
}

// The error lines on the screen and in the report, then the end of the run
// with status 1.
[[noreturn]] void end_run_with_error(std::initializer_list<std::string> lines) {
  write_screen_and_report("");
  for (const std::string& line : lines) write_screen_and_report(line);
  write_screen_and_report("");
  end_run_after_input_error();
  std::abort();
}

// The first history row held back because a value of it is not finite.
void check_history_rows() {
  const NonFiniteRow row = first_non_finite_row();
  if (row.column == 0) return;
  write_results_before_error();
  const std::size_t slash = row.path.find_last_of('/');
  const std::string file = slash == std::string::npos ? row.path : row.path.substr(slash + 1);
  end_run_with_error({list_directed("Error: Automatic termination of simulation due to an infinite or undefined "
                                    "value in column " +
                                    std::to_string(row.column) + " of " + file)});
}

}  // namespace

void check_internal_energy() {
  if (!std::isfinite(run_clock.internal_energy)) {
    write_results_before_error();
    input_error(-1, -1, -1, -1, kGeneralMessageInfiniteInternalEnergy, 1);
  }
  if (!std::isfinite(energy_totals.kinetic_energy_total)) {
    write_results_before_error();
    end_run_with_error({list_directed("Error: Automatic termination of simulation due to infinite kinetic energy")});
  }
  // Every column of the energy budget written last, and the node
  // coordinates and velocities it was written with.
  if (const int column = non_finite_energy_column(); column != 0) {
    write_results_before_error();
    end_run_with_error({list_directed("Error: Automatic termination of simulation due to an infinite or undefined "
                                      "energy in column " +
                                      std::to_string(column + 1) + " of energy.out")});
  }
  if (const int sum = non_finite_node_sum(); sum != 0) {
    write_results_before_error();
    end_run_with_error({list_directed(std::string("Error: Automatic termination of simulation due to an infinite or "
                                                  "undefined node ") +
                                      (sum == 1 ? "coordinate" : "velocity"))});
  }
  check_history_rows();
  check_energy_balance_growth();
}

namespace {

// "energy balance grew by 12.3 % of the largest energy at time t, the time
// step may be unstable".
std::string energy_growth_text(double ratio, double time) {
  char text[160];
  std::snprintf(text, sizeof text,
                "energy balance grew by %.3g %% of the largest energy at time %.6E, the time step may be unstable",
                100.0 * ratio, time);
  return text;
}

}  // namespace

void check_energy_balance_growth() {
  EnergyBalanceWatch& w = energy_balance_watch;
  const double ratio = energy_balance_growth_ratio();
  // A growth seen at one row alone is a start-up transient of energies
  // still near zero; a motion that blows up grows at row after row.
  if (ratio > kEnergyGrowthStop && w.rows_past_stop >= 2) {
    write_results_before_error();
    const std::string text = "Error: Automatic termination of simulation: the " + energy_growth_text(ratio, w.time);
    if (unit_is_open(kAttUnit)) {
      write_line(kAttUnit, " " + text);
      flush_unit(kAttUnit);
    }
    end_run_with_error({" " + text});
  }
  if (ratio > kEnergyGrowthWarning && w.rows_past_warning >= 2 && !w.warned) {
    w.warned = true;
    const std::string line = " Warning: the " + energy_growth_text(ratio, w.time);
    write_screen_and_report(line);
    if (unit_is_open(kAttUnit)) {
      write_line(kAttUnit, line);
      flush_unit(kAttUnit);
    }
  }
}

void check_nonfinite_loads() {
  const NonFiniteValue& v = nonfinite_value;
  if (v.command == 0) return;
  write_results_before_error();
  const std::string command = "*" + std::string(keyword_name(v.command));
  end_run_with_error({list_directed("Error: Automatic termination of simulation: a value of " + command +
                                        " is not finite"),
                      list_directed("Curve or function", v.curve_id, "at time", v.time)});
}

void check_material_stop() {
  const MaterialStageSignals& m = material_signals;
  if (m.stop == 0) return;
  write_results_before_error();
  const int e = m.stop_element, type = m.stop_type;
  const int id = e > 0 && is_solid_type(type) ? pool_i[element_arrays::i2u.base(type) + e - 1] : 0;
  if (m.stop == kStopPythonMaterial) {
    end_run_with_error({python_material_failure_message(),
                        list_directed("Error: Automatic termination of simulation: the Python material of element",
                                      id, "failed at time", run_clock.time)});
  }
  if (m.stop == kStopTissueAngle) {
    end_run_with_error({list_directed("Error: angle of separation is equal to zero for two family model"),
                        list_directed("Element", id, "integration point", m.stop_point, "at time", run_clock.time)});
  }
  end_run_with_error(
      {list_directed("Error: Automatic termination of simulation: no pressure equilibrium of the reacting explosive"),
       list_directed("Element", id, "integration point", m.stop_point, "passes", m.stop_passes, "at time",
                     run_clock.time)});
}

void check_time_step() {
  if (time_step_usable()) return;
  // At the termination time the step is cut to nothing and this step is the
  // last one (a deck without "*TIME" ends at time 0); a springback phase
  // steps on with steps of its own.
  if (run_clock.dt == 0.0 && run_clock.time >= run_clock.t_end && run_flags.springback_active == 0) return;
  const TimeStepState& st = time_step_state;
  write_results_before_error();
  const int e = st.dt_el_element, type = st.dt_el_type;
  const int id = e > 0 && is_solid_type(type) ? pool_i[element_arrays::i2u.base(type) + e - 1] : 0;
  const std::string step = list_directed("Time step", run_clock.dt, "at time", run_clock.time);
  if (id > 0) {
    end_run_with_error({list_directed("Error: Automatic termination of simulation due to an invalid time step"), step,
                        list_directed("Smallest element time step", st.dt_el, "in element", id)});
  }
  end_run_with_error({list_directed("Error: Automatic termination of simulation due to an invalid time step"), step});
}

void update_output_clocks() {
  RunClock& c = run_clock;
  if (c.ascii_output_clock >= c.ascii_output_interval) c.ascii_output_clock -= c.ascii_output_interval;
  if (c.dump_clock >= c.dump_interval) c.dump_clock -= c.dump_interval;
  if (c.global_output_clock >= c.global_output_interval) {
    c.global_output_clock -= c.global_output_interval;
    print_time_dt_line();
    print_time_estimate_update();
  }
}

void advance_time() {
  RunClock& c = run_clock;
  if (c.time >= c.t_end && run_flags.springback_active == 0) {
    run_requests.stop = 1;
    return;
  }
  const double t_new = c.time + c.dt;
  const double remaining = c.t_end - c.time;
  if (step_reaches_end(c.time, c.dt, c.t_end)) {
    if (remaining > 0.0 || run_flags.springback_active == 0) {
      c.time = c.t_end;
      c.dt = remaining == 0.0 ? 1e-20 : remaining;
      // A pending springback phase starts at the termination time.
      if (run_flags.springback_active == 0) run_requests.stop = 1;
    } else {
      // A springback phase that runs on past the termination time keeps
      // stepping with its own step.
      c.time = t_new;
    }
  } else {
    c.time = t_new;
  }
  c.global_output_clock += c.dt;
  c.dump_clock += c.dt;
  if (c.time + 2.0 * c.dt >= c.t_end && run_flags.springback_active == 0) {
    c.ascii_output_clock = c.ascii_output_interval;
  } else {
    c.ascii_output_clock += c.dt;
  }
  fragment_output_step();
  c.global_output_interval = interval_from_function(run_settings.global_output_function, c.global_output_interval);
  c.ascii_output_interval = interval_from_function(run_settings.ascii_output_function, c.ascii_output_interval);
}

void time_loop() {
  // The identity tensors of the points are written by the team that steps
  // the elements; a set-up-only run that writes no results never needs them.
  if (run_flags.setup_only == 0 || run_mode_flag(2)) write_pending_identity_tensors();
  RunClock& c = run_clock;
  c.t_end = run_settings.termination_time;
  c.global_output_interval = run_settings.global_output_interval;
  c.ascii_output_interval = run_settings.ascii_output_interval;
  c.dump_interval = run_settings.dump_interval;
  if (restart_run == 0) {
    c.time = 0.0;
    c.dt = 1e-20;
    c.dt_prev = 1e-20;
    c.internal_energy = 0.0;
    c.eroded_mass = 0.0;
    damping_state.energy = 0.0;
    // The step bookkeeping starts again; the limits that set-up and the
    // features wrote stay.
    time_step_state.dt_peak = 0.0;
    time_step_state.num_dt = 0;
    activate_elements(0.0);
  }
  close_unit(kBnfoUnit);
  c.global_output_interval = interval_from_function(run_settings.global_output_function, c.global_output_interval);
  c.ascii_output_interval = interval_from_function(run_settings.ascii_output_function, c.ascii_output_interval);
  if (restart_run == 0) {
    c.global_output_clock = c.global_output_interval;
    c.ascii_output_clock = c.ascii_output_interval;
    c.dump_clock = 0.0;
  }
  // A restarted run keeps the output and dump clocks and the step count of
  // its dump, so its histories, dumps and every-third-step geometry updates
  // fall where they fell in the run it continues.
  run_requests = RunRequests{};
  // A fresh run writes its state at the start time; a continued run has the
  // state of its dump time on disk already (the dump follows that step's
  // output), so its first state is the next one due.
  run_requests.output = restart_run == 0 ? 1 : 0;
  if (restart_run == 0) c.step = 0;
  expression_run_state.model_phase = 0;
  publish_function_clock();
  prepare_integration_state();
  prepare_element_stages();
  publish_clock();

  timer_start(kStepTimer);
  // The start update gives the body nodes the velocities of their bodies; a
  // continued run has them from its dump, and the update would move every
  // body by one more step.
  if (restart_run == 0) rigid_body_update(1);
  if (run_mode_flag(2) || run_flags.setup_only == 0) {
    mask_pending_activation(1);
    write_results(1);
    mask_pending_activation(2);
  }
  // The added masses' row for the start time (a continued run has it from
  // the run before); they are taken off again at once, as after every
  // acceleration stage: the loads of the first step (gravity on added mass,
  // mass damping, rigid bodies) must not see them.
  if (restart_run == 0) {
    apply_added_mass(1);
    apply_added_mass(2);
  }
  if (run_flags.setup_only != 0) {
    // A set-up-only run ends here: status 2 when input errors were reported.
    run_requests.flush = 1;
    flush_result_files(run_requests.flush);
    close_all_units();
    exit_program(message_error_state() != 0 ? 2 : 0);
  }
  install_console_handler();
  // A Python function that fails from here on ends the run with the results
  // reached written.
  set_python_failure_handler([](const std::string& reason) {
    write_results_before_error();
    end_run_with_error({reason.empty() ? list_directed("Error: Automatic termination of simulation after a Python error")
                                       : reason});
  });

  while (run_requests.stop == 0) one_step();
  // The rows of the last step were written after its checks.
  check_history_rows();
  set_python_failure_handler(nullptr);

  const std::string line = list_directed("Termination at time ", c.time);
  write_line(kStdoutUnit, line);
  if (run_flags.log_on != 0 && unit_is_open(kReportUnit)) {
    write_line(kReportUnit, line);
    flush_unit(kReportUnit);
  }
  flush_unit(kStdoutUnit);
  // The dump of the last step was written while the run ended; the run
  // goes on to change its arrays only once it is complete.
  finish_restart_dump();
  if (final_phase_state.blast_export != 0) write_blast_export();
  print_timing_report();
  advise_gpu_contact();
  sph_fluid_destroy();
  sph2d_destroy();
  gpu_solver_destroy();
  if (matlib_load_status == 0) matlib_unload();
  free_timer_slots();
  if (run_flags.log_on != 0) flush_unit(kReportUnit);
  python_shutdown();
}
