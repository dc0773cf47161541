/*
 * Connects modules that call each other through function slots: install_service_hooks puts the
 * implementations into the hook structs, and the stages later call whatever the slots hold.
 * missing_service_hooks lists the directly assigned slots that are still null, and
 * check_service_hooks_installed turns such a gap into an abort in builds without NDEBUG. The
 * installation therefore has to run before the check and before any stage that uses a slot. The
 * wrappers and lambdas read the run-wide state when they are called, not when they are installed.
 */
#include "core/loads/thermal.h"
#include "core/run/service_hooks.h"

#include "core/fracture/crack_detection.h"
#include "core/fracture/fragments.h"
#include "core/fracture/node_splitting.h"
#include "core/records/run_settings.h"
#include "core/stages/geometry_update.h"

#include "core/connectors/dampers.h"
#include "core/connectors/glue_lines.h"
#include "core/connectors/spot_welds.h"
#include "core/persist/result_database.h"
#include "core/connectors/merge_definitions.h"
#include "core/connectors/spr_connectors.h"
#include "core/connectors/springs.h"
#include "core/contact/contact_history.h"
#include "core/expressions/curve_queries.h"
#include "core/materials/erosion.h"
#include "core/materials/material_curves.h"
#include "core/materials/stress_update.h"
#include "core/elements/solid_arrays.h"
#include "core/stages/element_activation.h"
#include "core/run/model_intrinsics.h"
#include "core/stages/element_stages.h"
#include "core/run/loop_stages.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/forming_data.h"
#include "core/integration/integration_state.h"
#include "core/output/energy_history.h"
#include "core/output/result_output_state.h"
#include "core/particles/element_particles.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_step.h"
#include "core/rebar/rebar_output.h"
#include "core/integration/node_positions.h"
#include "core/integration/selective_mass.h"
#include "core/integration/sms_groups.h"
#include "core/stages/time_step.h"
#include "core/records/run_settings.h"
#include "core/mesh/material_history.h"
#include "core/output/user_outputs.h"
#include "core/records/entity_selection.h"
#include "core/records/surface_growth.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Node-position files after each boundary-condition phase, with the mode and
// file names of the command.
void exchange_positions(int) {
  // The hook's integer argument is not used; mode and names come from the settings as they stand
  // at each call. Both views span the full 80 characters of their field, including any padding,
  // because the fields are not treated as zero-terminated.
  const RunSettings& s = run_settings;
  exchange_node_positions(s.position_exchange[0], std::string_view(s.position_exchange_files[0], 80),
                          std::string_view(s.position_exchange_files[1], 80));
}

}  // namespace

// Fills the slots with plain assignments and calls no stage itself. A slot assigned here by name
// needs a line in missing_service_hooks too, otherwise the check cannot notice when it is lost.
void install_service_hooks() {
  install_model_intrinsics();
  // material_hooks is filled one member at a time, here and further down, so that no assignment
  // wipes out another. Replacing the whole struct later would clear this slot.
  material_hooks.scale_activation_stress = scale_activation_stress;
  // This struct is assigned as a whole, so the order of the five functions must follow its
  // members: entry_count, find_entry, entry_kind, value, minmax_in_interval. Exchanging two
  // functions of the same signature would compile and answer the wrong query.
  material_curve_hooks = {curve_store_entry_count, curve_store_find_entry, curve_store_entry_kind,
                          curve_store_value, curve_store_minmax};
  density_function_fn = curve_density_function;
  integration_setup_hooks.mark_entity_nodes = mark_entity_nodes;
  integration_setup_hooks.mark_part_nodes = mark_part_nodes;
  integration_setup_hooks.part_set_members = part_set_members;
  integration_setup_hooks.part_set_size = part_set_size;
  integration_setup_hooks.nearest_external_face = nearest_external_face;
  // Goes through the wrapper above because the slot passes an integer, while
  // exchange_node_positions wants a mode and two file names.
  integration_hooks.position_exchange = exchange_positions;
  // Selective mass scaling: the solve and the run-time matrix updates.
  integration_hooks.sms_solve = sms_solve;
  integration_hooks.spr_connector_work = spr_connector_work;
  integration_hooks.damper_work = damper_work;
  integration_hooks.apply_sms_clusters = apply_sms_clusters;
  integration_hooks.sms_linear_step = sms_linear_step;
  integration_hooks.sms_rolling_step = sms_rolling_step;
  // Sheet thickness before each result-database state (forming data on).
  result_output_hooks.compute_sheet_thickness = update_sheet_thickness;
  // Springs, tied-node links, glue lines and spot welds of the result database.
  result_output_hooks.connector_counts = [](ResultDatabaseRequest& r) {
    // The counts are read at the time of each request, so changes during the run reach the next
    // one.
    r.spring_count = spring_state.spring_count;
    r.tied_link_count = merge_setup.link_count;
    r.glue_line_count = glue_line_state.line_count;
    r.spot_weld_count = spot_weld_state.list_count;
    // Fragments are counted only when the setting is exactly 1; any other value reports 0,
    // whatever fragment_state holds.
    r.fragment_count = run_settings.fragment_list_output == 1 ? fragment_state.count : 0;
    // The three particle values depend on the model switch, so with the switch at 0 the request
    // gets 0, 0 and 0 even if particle_run_state still holds a count of, say, 5000. Any non-zero
    // switch counts as on.
    r.particle_count = particle_run_state.model_switch != 0 ? particle_run_state.particle_count : 0;
    r.particle_parts = particle_run_state.model_switch != 0 ? particle_run_state.subdomain_records : 0;
    r.particle_blast_active = particle_run_state.model_switch != 0 ? 1 : 0;
  };
  time_step_hooks.sms_element_matrix = sms_element_matrix;
  time_step_hooks.sms_assemble_element = sms_assemble_element;
  time_step_hooks.sms_add_nodal_mass = sms_add_nodal_mass;
  // Element erosion: the kinematics erode inverted elements through it.
  set_erode_element_hook(erode_element);
  erosion_hooks.sync_element_state_gpu = sync_element_state_gpu;
  erosion_hooks.eroded_element_to_particles = eroded_element_to_particles;
  // The installers called from here on have no line of their own in missing_service_hooks, which
  // covers the slots assigned by name in this function.
  install_contact_output_hooks();
  install_user_output_hooks();
  install_thermal_hooks();
  install_rebar_hooks();
  energy_history_hooks.spring_kinetic_energy = spring_kinetic_energy;
  install_node_splitting_hooks();
  material_hooks.detect_element_cracks = detect_element_cracks;
  // GPU element runs write histories outside the host stage: the split step
  // then reads every corner.
  material_hooks.begin_split_damage_watch = [] {
    // Tested at each call, since the device count may be set after the installation. With 0
    // devices the watch begins; with 1 or more the call does nothing, yet the slot itself is never
    // null. The name called here is the free function, not the slot, so there is no recursion.
    if (run_settings.gpu_element_devices <= 0) begin_split_damage_watch();
  };
  material_hooks.watch_split_damage = watch_split_damage;
  // This slot lives in a state struct, so resetting geometry_run_state as a whole would drop it.
  // The struct is not among the restart blocks of dump_blocks, and should not simply be added: a
  // function address from another process must not replace this one.
  geometry_run_state.node_split_step = split_normals_after_geometry;
  install_particle_hooks();
}

// Looks at the slots as they are at the moment of the call and returns the names of the null ones
// in table order; an empty result means that all listed slots are set. The views refer to string
// literals, so they stay valid after the return.
std::vector<std::string_view> missing_service_hooks() {
  // Holds the result of the null test instead of the pointer, because the slots have different
  // function types and could not share one table otherwise.
  struct Slot {
    std::string_view name;
    bool set;
  };
  // The names are written by hand next to each test, so a renamed or new slot has to be changed in
  // both places of its line.
  const Slot slots[] = {
      {"material_hooks.scale_activation_stress", material_hooks.scale_activation_stress != nullptr},
      {"material_hooks.detect_element_cracks", material_hooks.detect_element_cracks != nullptr},
      {"material_hooks.begin_split_damage_watch", material_hooks.begin_split_damage_watch != nullptr},
      {"material_hooks.watch_split_damage", material_hooks.watch_split_damage != nullptr},
      {"material_curve_hooks.entry_count", material_curve_hooks.entry_count != nullptr},
      {"material_curve_hooks.find_entry", material_curve_hooks.find_entry != nullptr},
      {"material_curve_hooks.entry_kind", material_curve_hooks.entry_kind != nullptr},
      {"material_curve_hooks.value", material_curve_hooks.value != nullptr},
      {"material_curve_hooks.minmax_in_interval", material_curve_hooks.minmax_in_interval != nullptr},
      {"density_function_fn", density_function_fn != nullptr},
      {"integration_setup_hooks.mark_entity_nodes", integration_setup_hooks.mark_entity_nodes != nullptr},
      {"integration_setup_hooks.mark_part_nodes", integration_setup_hooks.mark_part_nodes != nullptr},
      {"integration_setup_hooks.part_set_members", integration_setup_hooks.part_set_members != nullptr},
      {"integration_setup_hooks.part_set_size", integration_setup_hooks.part_set_size != nullptr},
      {"integration_setup_hooks.nearest_external_face", integration_setup_hooks.nearest_external_face != nullptr},
      {"integration_hooks.position_exchange", integration_hooks.position_exchange != nullptr},
      {"integration_hooks.sms_solve", integration_hooks.sms_solve != nullptr},
      {"integration_hooks.spr_connector_work", integration_hooks.spr_connector_work != nullptr},
      {"integration_hooks.damper_work", integration_hooks.damper_work != nullptr},
      {"integration_hooks.apply_sms_clusters", integration_hooks.apply_sms_clusters != nullptr},
      {"integration_hooks.sms_linear_step", integration_hooks.sms_linear_step != nullptr},
      {"integration_hooks.sms_rolling_step", integration_hooks.sms_rolling_step != nullptr},
      {"result_output_hooks.compute_sheet_thickness", result_output_hooks.compute_sheet_thickness != nullptr},
      {"result_output_hooks.connector_counts", result_output_hooks.connector_counts != nullptr},
      {"time_step_hooks.sms_element_matrix", time_step_hooks.sms_element_matrix != nullptr},
      {"time_step_hooks.sms_assemble_element", time_step_hooks.sms_assemble_element != nullptr},
      {"time_step_hooks.sms_add_nodal_mass", time_step_hooks.sms_add_nodal_mass != nullptr},
      {"erosion_hooks.sync_element_state_gpu", erosion_hooks.sync_element_state_gpu != nullptr},
      {"erosion_hooks.eroded_element_to_particles", erosion_hooks.eroded_element_to_particles != nullptr},
      {"energy_history_hooks.spring_kinetic_energy", energy_history_hooks.spring_kinetic_energy != nullptr},
      {"geometry_run_state.node_split_step", geometry_run_state.node_split_step != nullptr},
  };
  std::vector<std::string_view> missing;
  for (const Slot& slot : slots)
    if (!slot.set) missing.push_back(slot.name);
  return missing;
}

// With NDEBUG defined the body is empty and the slots are not looked at. Otherwise it returns
// quietly when everything is set, and ends the process when a listed slot is null.
void check_service_hooks_installed() {
#ifndef NDEBUG
  const std::vector<std::string_view> missing = missing_service_hooks();
  if (missing.empty()) return;
  // Prints all the missing names before the abort, so one run shows the whole gap. The length is
  // passed along because a string_view does not promise a closing zero byte, and the format
  // expects it as an int.
  for (std::string_view name : missing)
    std::fprintf(stderr, "hook slot %.*s is null after the set-up\n", static_cast<int>(name.size()), name.data());
  std::abort();
#endif
}
