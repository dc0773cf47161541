#include "core/setup/setup_driver.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/fracture/node_splitting.h"
#include "core/database/pools.h"
#include "core/database/pool_growth.h"
#include "core/database/progress.h"
#include "core/expressions/function_store.h"
#include "core/expressions/paths.h"
#include "core/input/field_rules.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/material_properties.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/sensors.h"
#include "core/output/user_outputs.h"
#include "core/rebar/rebar_setup.h"
#include "core/stages/geometry_update.h"
#include "core/rigid/rigid_bodies.h"
#include "core/stages/surface_rebuild.h"
#include "core/setup/change_p_order.h"
#include "core/contact/contact_definitions.h"
#include "core/contact/contact_state.h"
#include "core/setup/contact_phase.h"
#include "core/setup/element_checks.h"
#include "core/setup/element_store.h"
#include "core/setup/final_phase.h"
#include "core/setup/global_settings.h"
#include "core/setup/initial_state_phase.h"
#include "core/setup/initial_velocities.h"
#include "core/setup/loads_outputs_phase.h"
#include "core/records/sets.h"
#include "core/setup/mass_scaling_phase.h"
#include "core/setup/merge_phase.h"
#include "core/setup/mesh_stage.h"
#include "core/setup/node_tables.h"
#include "core/records/output_selection.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/setup/gpu_handover.h"
#include "core/setup/setup_phases.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_setup.h"
#include "core/connectors/dampers.h"
#include "core/connectors/glue_lines.h"
#include "core/connectors/glue_surfaces.h"
#include "core/connectors/merge_definitions.h"
#include "core/connectors/spot_welds.h"
#include "core/connectors/spr_connectors.h"
#include "core/connectors/springs.h"
#include "core/integration/bc_motion_setup.h"
#include "core/integration/symmetry_setup.h"
#include "core/rebar/rebar_records.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/setup/shell_elements.h"
#include "core/records/two_pass.h"
#include "core/extensions/python.h"
#include "core/setup/unit_report.h"
#include "core/contact/legacy_contact.h"

namespace {

// Whether the device modules of the run, if any, follow changes of the
// element corners: element processing does; the device contact search,
// particles and time integration keep the nodes of their set-up.
bool devices_follow_element_corners() {
  const RunSettings& s = run_settings;
  int others = std::max({s.gpu_time_integration, s.gpu_particles, s.gpu_contact});
  for (const std::int32_t option : s.gpu_options) others = std::max(others, option);
  return others < 1;
}

// Keyword codes the driver counts or tests.

using setup_records::count;

// Integers of a linear hexahedron or prism line; a rebar bar line.
constexpr int kSolidLineInts = 10;
constexpr int kRebarLineInts = 4;
constexpr int kNodeLineReals = 5;

// Progress line of the set-up stages; a step may keep the previous label.
class Progress {
 public:
  void show(int percent, std::string_view label) {
    label_ = label;
    print_progress_bar(percent, label_);
  }
  void show_keeping_label(int percent) { print_progress_bar(percent, label_); }

 private:
  std::string label_;
};

void extend_i(const char* name, std::int64_t n, int sub_slot = 0) {
  if (n > 0) db_extend_long(name, sub_slot, n, "i");
}
void extend_r(const char* name, std::int64_t n, int sub_slot = 0) {
  if (n > 0) db_extend_long(name, sub_slot, n, "r");
}

// Length of a named array of the integer pool (by its catalogue slot).
std::int64_t integer_array_length(int slot) {
  return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first;
}
std::int64_t real_array_length(int slot) {
  return pool_slots[POOL_R][slot + 1].first - pool_slots[POOL_R][slot].first;
}

// Room behind the stored lines for the lines a generator adds.
void grow_for_generated_lines(std::int64_t nodes, std::int64_t hexahedra, std::int64_t prisms) {
  extend_i("ip_ikey", nodes, kCodeNode);
  extend_r("ip_rkey", kNodeLineReals * nodes, kCodeNode);
  extend_i("ip_ikey", kSolidLineInts * hexahedra, kCodeHex);
  extend_i("ip_ikey", kSolidLineInts * prisms, kCodePrism);
}

// The generated lines become part of the stored commands and model counts.
void count_generated_lines(std::int64_t nodes, std::int64_t hexahedra, std::int64_t prisms) {
  keyword_record_counts[kCodeNode] += static_cast<std::int32_t>(nodes);
  keyword_record_counts[kCodeHex] += static_cast<std::int32_t>(hexahedra);
  keyword_record_counts[kCodePrism] += static_cast<std::int32_t>(prisms);
  model_counts.node_count += static_cast<std::int32_t>(nodes);
  model_counts.element_type_counts[ELEMENT_HEXL - 1] += static_cast<std::int32_t>(hexahedra);
  model_counts.element_type_counts[ELEMENT_PRIL - 1] += static_cast<std::int32_t>(prisms);
}

// Step 14: the mesh generators.
void run_mesh_generators() {
  if (count(kCodeComponentRebar) > 0) {
    const PassCounts<1> cage = run_two_pass<1>("the rebar cages", generate_rebar_cage_nodes, [](const auto& c) {
      grow_for_generated_lines(c[0], 0, 0);
      return c[0] > 0;
    });
    count_generated_lines(cage[0], 0, 0);
  }
  if (count(kCodeComponent) > 0) {
    const std::int64_t n = count(kCodeComponent);
    extend_i("ip_efc_idata", 100 * n);
    extend_r("ip_efc_rdata", 100 * n);
    extend_i("ip_efc_ptr", 1001);
    extend_i("ip_efc_buk", model_counts.node_count);
    const PassCounts<3> added = run_two_pass<3>("the component meshes", setup_components, [](const auto& c) {
      grow_for_generated_lines(c[0], c[1], c[2]);
      return true;
    });
    count_generated_lines(added[0], added[1], added[2]);
  }
  if (count(kCodeSubdividePartThickness) > 0) {
    run_two_pass<3>("the part-thickness subdivision", subdivide_part_thickness, [](const auto& c) {
      grow_for_generated_lines(c[0], c[1], c[2]);
      return true;
    });
  }
  if (count(kCodeRefine) > 0) {
    const PassCounts<6> added = run_two_pass<6>("the mesh refinement", refine_mesh_region, [](const auto& c) {
      grow_for_generated_lines(c[0], c[1], c[2]);
      refine_work_lists.first.assign(c[3], 0);
      refine_work_lists.second.assign(c[4], 0);
      refine_work_lists.interface_faces.assign(4 * c[5], 0);
      return true;
    });
    count_generated_lines(added[0], added[1], added[2]);
    if (count(kCodeElementRebar) > 0) {
      const PassCounts<2> bars = run_two_pass<2>("the rebar subdivision", subdivide_rebar_elements, [](const auto& c) {
        grow_for_generated_lines(c[0], 0, 0);
        extend_i("ip_ikey", kRebarLineInts * c[1], kCodeElementRebar);
        return true;
      });
      count_generated_lines(bars[0], 0, 0);
      keyword_record_counts[kCodeElementRebar] += static_cast<std::int32_t>(bars[1]);
    }
  }
  if (count(kCodeTrimHole) > 0) {
    run_two_pass<4>("the trim holes", setup_trim_holes, [](const auto& c) {
      grow_for_generated_lines(c[0], c[1], c[2]);
      extend_i("ip_trim_nhole", model_counts.node_count);
      extend_r("ip_trim_rhole", 20 * c[3]);
      return true;
    });
  }
}

// Step 21: three-dimensional curves.
void setup_three_dimensional_curves() { build_path_store(); }

// Step 23: the specimen test (exactly one command).
void setup_specimen() {
  if (count(kCodeSpecimenTest) != 1) return;
  extend_i("ip_specimen_idata", 1000);
  extend_r("ip_specimen_rdata", 1000);
  extend_r("ip_specimen_val", 10000);
  extend_r("ip_specimen_dist", 1000000);
  extend_r("ip_specimen_enrg", 100000);
  extend_r("ip_specimen_force", 100000);
  extend_r("ip_specimen_elong", 100000);
  setup_specimen_test();
}

// Step 28: the largest node ID and the nodes added by node splitting.
void setup_split_node_count() {
  max_node_id();
  model_counts.split_group_count = 0;
  if (setup_only_state.setup_only != 0) return;
  const PassCounts<1> extra = run_two_pass<1>("the node splitting", setup_node_splitting, [](const auto& c) {
    const std::int64_t groups = model_counts.split_group_count;
    if (c[0] == 0 || groups == 0) return false;
    db_reserve_split(1, c[0], groups, reservation_counts());
    grow_for_generated_lines(c[0], 0, 0);
    extend_i("ip_split_ptr", groups + 1);
    extend_i("ip_split_list", 12 * (model_counts.node_count + c[0]));
    extend_i("ip_split_idata", 10 * groups);
    extend_r("ip_split_rdata", 15 * groups);
    return true;
  });
  if (extra[0] == 0 || model_counts.split_group_count == 0) return;
  keyword_record_counts[kCodeNode] += static_cast<std::int32_t>(extra[0]);
  model_counts.node_count += static_cast<std::int32_t>(extra[0]);
  model_counts.max_node_id += static_cast<std::int32_t>(extra[0]);
}

// Step 30: corner-node connectivity and the element ID maps.
void setup_connectivity() {
  const std::int32_t* c = model_counts.element_type_counts;
  const std::int64_t corners = 4 * std::int64_t{c[0] + c[2] + c[4]} + 8 * std::int64_t{c[1] + c[3] + c[5]} +
                               6 * std::int64_t{c[6] + c[7] + c[8]} + 4 * std::int64_t{model_counts.shell_count};
  extend_i("ip_node_ccon1", model_counts.node_count + 1);
  extend_i("ip_node_ccon2", 2 * corners);
  count_corner_incidences();
  count_shell_node_elements();
  // Lines added since the first scan (generators) count for the map size too.
  max_element_id();
  size_element_id_maps();
}


// Step 37: set-up-only stop after input errors.
void stop_after_setup_errors(const ElementStoreResult& store, int errors_before_setup) {
  if (setup_only_state.setup_only == 0) return;
  const int state = current_model_only_state();
  if (state == 0) return;
  // Errors of the reader alone left their records out, and every reference
  // of the model resolved since: the set-up goes on to list the errors of
  // its later phases.
  if (setup_only_state.model_only_state == 0 && input_error_count() == errors_before_setup) return;
  if (state == 2) {
    // Parts numbered 1, 2, ... without material, so that the model can be
    // written without valid parts.
    const std::int32_t parts = std::max(store.largest_part_id, 1);
    extend_i("ip_part_i2u", parts - integer_array_length(named_slot::ip_part_i2u));
    extend_i("ip_part_matid", parts - integer_array_length(named_slot::ip_part_matid));
    model_counts.part_count = parts;
    for (int p = 1; p <= parts; ++p) {
      pool_i[ip_part_i2u + p - 1] = p;
      pool_i[ip_part_matid + p - 1] = 0;
    }
  }
  report_range_errors();
  setup_only_state.model_only_state = std::max(setup_only_state.model_only_state, state);
  request_model_only_output();
  run_settings.result_db_switches[0] = 1;
  run_settings.result_db_switches[1] = 2;
  if (setup_only_bit(2)) write_results(1);
  stop_setup(2);
}

// Step 39: set-up-only stop after the mesh stage with the model-only write.
void stop_after_mesh_stage() {
  if (setup_only_state.setup_only == 0 || !setup_only_bit(2) || setup_only_bit(4)) return;
  report_range_errors();
  // Errors reported since the stop after errors still make the stop one
  // with errors.
  const bool errors = current_model_only_state() != 0;
  request_model_only_output();
  setup_only_state.model_only_state = 1;
  write_results(1);
  stop_setup(errors ? 2 : 0);
}

// Whether the split groups on the surface may run as one node: only where
// nothing but the elements, the loads and the prescribed motions (checked
// per copy) acts on surface nodes by their own index - no particles or SPH,
// connectors, merges, rebar, rigid bodies, joints, symmetry planes, rigid
// geometries or thickness sensors (they pick faces by their nodes' own
// coordinates).
bool surface_groups_joinable() {
  for (const int code : {kCodeParticleDomainCommand, kCodeSph, kCodeConnectorRigidCommand,
                         kCodeConnectorSpring, kCodeConnectorDamper, kCodeConnectorSpr, kCodeConnectorSpotWeld,
                         kCodeConnectorGlueLine, kCodeConnectorGlueSurface, kCodeMerge, kCodeMergeFailure,
                         kCodeMergeNodeToFace, kCodeComponentRebar, kCodeElementRebar, kCodeContactRebar,
                         kCodeBcSymmetry, kCodeAddNodes, kCodeOutputSensorThickness})
    if (count(code) > 0) return false;
  return model_counts.rigid_body_count == 0 && model_counts.joint_count == 0 && model_counts.geometry_count == 0;
}

void update_csys_after_third_build() {
  if (model_counts.csys_count == 0) return;
  // The node-based systems take their origin velocity from the node
  // velocities, which exist once the mesh stage has allocated them.
  if (real_array_length(named_slot::ip_node_velo) < 3 * std::int64_t{model_counts.node_count}) return;
  update_csys(2);
}

}  // namespace

void reset_setup_state() {
  reset_model_counts();
  reset_run_settings();
  reset_setup_only_state();
  refine_work_lists = RefineWorkLists{};
  mesh_stage_state = MeshStageState{};
  reset_solid_group_counts();
  reset_geometry_run_state();
  final_phase_state = FinalPhaseState{};
  output_selection_counts = OutputSelectionCounts{};
  contact_phase_state = ContactPhaseState{};
  reset_contact_run_state();
  mass_scaling_counts = MassScalingCounts{};
  merge_phase_state = MergePhaseState{};
}

void setup_model() {
  Progress progress;
  const int errors_before_setup = input_error_count();
  // Steps of commands whose errors leave the records of the mesh stage
  // whole: in set-up-only mode an input error of one of them is listed and
  // the set-up goes on (the errors counted here do not stop it after the mesh
  // stage). A step that builds a table (the part sets, the materials) passes
  // the errors of single commands itself; an error that cuts the table short
  // ends the set-up, as the steps after it would read the table.
  int passed_errors = 0;
  auto independent_step = [&passed_errors](bool builds_table, auto&& step) {
    const int before = input_error_count();
    if (!passing_input_errors(step) && builds_table) stop_setup(2);
    passed_errors += input_error_count() - before;
  };
  forget_set_record_index();
  forget_generated_set_members();
  // Every command is parsed: the text of the command files goes before the
  // model's arrays are allocated, so its memory serves them.
  release_line_list();

  // ------------------------------------------- stage 1: settings and tables
  read_developer_settings();  // 1

  model_counts.legacy_contact_count = count(kCodeContactLegacy);  // 2
  model_counts.contact_count = count(kCodeContact);
  if (model_counts.legacy_contact_count > 0) {
    extend_i("ip_cont_idata", 50 * std::int64_t{model_counts.legacy_contact_count});
    copy_legacy_contact_ids();
  }
  if (model_counts.contact_count > 0) {
    extend_i("ip_csup_idat", 100 * std::int64_t{model_counts.contact_count});
    copy_contact_ids();
  }

  setup_analysis_type();             // 3
  read_thread_and_rebar_settings();  // 4
  init_element_shape_tables();       // 5

  init_material_history_layout();  // 6
  setup_user_material_layouts(setup_options.user_library_loaded != 0);
  setup_python_material_layouts();
  finish_material_history_layout();

  reserve_function_slots(count(kCodeCurveCommand) + count(kCodeFunction) + 1);  // 7

  model_counts.node_count = count(kCodeNode);  // 8
  count_input_elements();
  model_counts.geometry_count = count(kCodeGeometry);

  build_map_store();  // 9

  max_element_id();  // 10
  count_parts();
  extend_i("ip_scratch_1", std::max(model_counts.part_count, 1));
  extend_i("ip_part_i2u", std::max(model_counts.part_count, 1));
  sort_part_ids();
  independent_step(true, setup_part_sets);

  transform_node_lines();  // 11

  if (count(kCodeCsys) > 0) {  // 12
    extend_i("ip_csys_idat", 20 * std::int64_t{count(kCodeCsys)});
    extend_r("ip_csys_rdat", 20 * std::int64_t{count(kCodeCsys)});
    setup_csys(1);
  }

  build_table_store();  // 13

  run_mesh_generators();  // 14

  if (count(kCodeInitialDisplacement) > 0) apply_initial_displacements();  // 15
  if (count(kCodeMergeDuplicatedNodes) > 0) merge_duplicated_nodes();

  model_counts.solid_element_total = solid_element_count() + model_counts.shell_count;  // 16
  model_counts.material_count = count(kCodeMaterialCommands);
  model_counts.eos_count = count(kCodeEquationOfState);
  model_counts.legacy_contact_count = count(kCodeContactLegacy);

  read_unit_system();   // 17
  read_gpu_settings();  // 18

  build_field_function_list();  // 19

  if (count(kCodeCurveCommand) + count(kCodeFunction) > 0) setup_curve_store();  // 20
  setup_three_dimensional_curves();  // 21

  independent_step(false, setup_time_settings);  // 22
  independent_step(false, setup_output_settings);

  setup_specimen();  // 23

  extend_i("ip_eos_i2u", model_counts.eos_count);  // 24
  extend_i("ip_eos_type", model_counts.eos_count);
  extend_r("ip_eos_parm", std::int64_t{kEosParameters} * model_counts.eos_count);
  setup_eos_table();
  allocate_material_records(model_counts.material_count);
  std::int32_t needs_dmgb = 0;
  independent_step(true, [&needs_dmgb] { setup_material_properties(needs_dmgb); });

  allocate_part_records();  // 25
  setup_part_records();

  build_restart_list();  // 26

  setup_part_sms();  // 27
  check_sms_linear();

  setup_split_node_count();  // 28

  db_reserve_nodes(1, reservation_counts());  // 29
  allocate_node_tables();
  setup_node_tables();
  set_node_i2u_hook(node_i2u);

  setup_connectivity();  // 30

  // ------------------------------ stage 2: element connectivity (0 - 10 %)
  progress.show(0, "Element connectivity");  // 31
  check_duplicate_element_ids();
  setup_shell_node_lists();
  if (count(kCodeChangePOrder) > 0) setup_change_p_order();
  progress.show(5, "Element connectivity");
  recount_element_types();

  db_reserve_elements(1, reservation_counts());  // 32
  allocate_element_arrays(needs_dmgb != 0);
  progress.show(10, "Element connectivity");
  const ElementStoreResult store = build_element_store();
  setup_shell_elements();
  model_counts.solid_element_total = solid_element_count() + model_counts.shell_count;
  if (model_counts.solid_element_total >= 1) {
    {
      const PoolMoveBatch batch;
      extend_i("ip_part_eptr", model_counts.part_count + 1);
      extend_i("ip_part_elist", 2 * std::int64_t{solid_element_count()});
    }
    build_part_element_lists();
  }
  if (count(kCodeSetElement) > 0) setup_element_sets();
  std::copy(std::begin(store.history_lengths), std::end(store.history_lengths), model_counts.history_lengths);
  db_reserve_elements(2, reservation_counts());
  allocate_history_arrays(store);
  setup_size_factors_and_groups();
  if (count(kCodeSpecimenTest) == 1) setup_specimen_elements();

  // ----------------------------------- stage 3: faces and edges (15 - 35 %)
  progress.show(15, "Faces and edges");  // 33
  setup_face_edge_tables();
  setup_mesh_transforms();  // 34
  progress.show(20, "Faces and edges");
  progress.show(25, "Faces and edges");  // 35
  setup_face_connectivity();
  progress.show(30, "Faces and edges");
  setup_higher_order_nodes();  // 36
  progress.show(35, "Faces and edges");
  stop_after_setup_errors(store, errors_before_setup + passed_errors);  // 37
  setup_split_nodes_and_surface();  // 38
  stop_after_mesh_stage();  // 39
  setup_surface_data();  // 40
  if (model_counts.csys_count > 0) setup_csys(2);
  setup_surface_search();
  setup_flaws_and_welds();
  progress.show(40, "Element properties");
  setup_geometry_objects();

  // ------------------------------- stage 4: element properties (40 - 60 %)
  setup_merge_phase_first();  // 41
  progress.show(45, "Element properties");
  setup_merge_phase_second();
  check_overlapping_elements();
  check_node_coordinate_range();
  setup_set_reports();
  progress.show(50, "Element properties");
  setup_initial_state_first();  // 42
  progress.show(55, "Element properties");
  setup_initial_state_second();
  progress.show(60, "Element properties");
  setup_initial_state_geometry();
  if (model_counts.csys_count > 0) {
    setup_csys(3);
    update_csys_after_third_build();
  }
  setup_initial_state_fields_and_materials();
  setup_initial_state_third();

  // ------------- stage 5: boundary conditions to external loads (65 - 80 %)
  // In set-up-only mode the phases of this stage set up commands that do not
  // build on one another: an input error in one of them ends that phase, and
  // the next phases still report theirs before the set-up stops.
  progress.show(65, "Boundary conditions");  // 43
  passing_input_errors([] { setup_initial_velocities(1); });
  passing_input_errors([&] {
    setup_contact_preparation();
    if (model_counts.legacy_contact_count + model_counts.contact_count >= 1) progress.show(70, "Contact");
    setup_contacts();
    finish_contact_phase();
  });
  passing_input_errors([&] {
    const int rigid_nodes = count_rigid_bodies();
    if (model_counts.rigid_body_count > 0)
      progress.show(75, "Rigid bodies");
    else
      progress.show_keeping_label(75);
    allocate_rigid_body_arrays(rigid_nodes);
    setup_rigid_bodies();
    if (count(kCodeAddNodes) > 0) setup_rigid_body_add_nodes();
  });
  passing_input_errors([&] {
    progress.show(77, "Boundary conditions");
    setup_boundary_conditions();
    allocate_temperature_pointers();
  });
  passing_input_errors([&] {
    progress.show(80, "External loads");
    setup_loads_and_outputs();
  });
  if (setup_only_state.setup_only != 0 && message_error_state() != 0) {
    // The later stages would build on records left out: only the load
    // commands that need none of them are still checked.
    check_final_phase_loads();
    report_range_errors();
    stop_setup(2);
  }

  // Unbroken split groups inside the body run as one node each, with their
  // elements on the devices too (a released group's corners reach them as a
  // change of the elements' reference data before their next element
  // stage; the device contact, particle and time-integration modules keep
  // the nodes they were given, so not with those), but not with selective
  // mass scaling, whose mass matrix is built per element corner and loses
  // the entries of a group released later).
  // "*ADD_MASS" keeps every copy apart: it spreads its mass over the copies
  // by their own area or mass, and takes it back after the split step has
  // moved a released group's mass to its copies. Contacts and sensors see
  // some nodes by their own index every step: the nodes of the contact lists
  // on the surface (the lists are fixed at set-up) and the node nearest to
  // each sensor. A group with such a copy stays tied; the others (the body's
  // inside, the surface away from the contacts) are held. User collections
  // read nodes only when they write, after every copy took its group's
  // position and velocity (the copies of a surface group share its normal).
  if (setup_only_state.setup_only == 0 && model_counts.split_group_count > 0 && devices_follow_element_corners() &&
      model_flags.sms_active == 0 && count(kCodeSmsClusterCommand) == 0 && count(kCodeAddMass) == 0) {
    std::vector<char> seen;
    if (model_counts.contact_count + model_counts.legacy_contact_count > 0 || model_counts.sensor_count > 0) {
      seen.assign(static_cast<std::size_t>(std::max(model_counts.node_count, 0)), 0);
      mark_contact_nodes(seen);
      mark_sensor_nodes(seen);
    }
    join_unbroken_split_groups(surface_groups_joinable(), seen);
  }

  // ------------------------- stage 6: GPU and mass scaling (85 - 90 %)
  if (largest_gpu_switch() >= 1) {  // 44
    progress.show(85, "Initializing GPU");
    create_gpu_solver();
  }
  if (model_flags.sms_active != 0 || count(kCodeSmsClusterCommand) > 0)  // 45
    progress.show(90, "Selective mass scaling");
  else
    progress.show_keeping_label(90);
  setup_mass_scaling();

  // ------------------------------------------ stage 7: the rest (95 %)
  setup_final_phase_first();  // 46
  progress.show(95, "Particle blast");
  setup_particle_model();
  if (particle_run_state.domain_count != 0 && count(kCodeInitialVelocity) >= 1) setup_initial_velocities(2);
  setup_final_phase_second();
  // A value outside its documented range that no check of the set-up named
  // (a run reports them once its SPH particles are set up too).
  if (setup_only_state.setup_only != 0) report_range_errors();
  refine_work_lists = RefineWorkLists{};
  // Set-up cleared or wrote zeros over whole large pages that the run may
  // never write (scratch and work arrays, tables of features the model does
  // not use): they go back to the system and read zero as before.
  db_release_zero_pages();
}
