#include "core/setup/setup_phases.h"

#include <algorithm>

#include "core/connectors/dampers.h"
#include "core/connectors/glue_lines.h"
#include "core/connectors/glue_surfaces.h"
#include "core/connectors/spot_welds.h"
#include "core/connectors/spr_connectors.h"
#include "core/contact/contact_setup_phase.h"
#include "core/contact/legacy_contact.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/keyword_store.h"
#include "core/input/parser.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"
#include "core/expressions/curves.h"
#include "core/expressions/functions.h"
#include "core/extensions/user_library.h"
#include "core/fracture/crack_detection.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/trim_lines.h"
#include "core/input/command_rows.h"
#include "core/materials/material_properties.h"
#include "core/stages/geometry_update.h"
#include "core/setup/binary_includes.h"
#include "core/setup/element_masses.h"
#include "core/setup/element_store.h"
#include "core/setup/global_settings.h"
#include "core/records/setup_records.h"
#include "core/records/run_settings.h"
#include "core/setup/state_mapping.h"
#include "core/output/j_integral.h"
#include "core/output/sections.h"
#include "core/integration/added_mass.h"
#include "core/loads/thermal.h"
#include "core/integration/bc_motion_setup.h"
#include "core/integration/integration_state.h"
#include "core/rigid/rigid_bodies.h"
#include "core/mesh_tools/redistribute_mesh.h"
#include "core/mesh_tools/refine_mesh.h"
#include "core/mesh_tools/surface_flaws.h"
#include "core/mesh_tools/transform_mesh.h"
#include "core/mesh_tools/weld_generation.h"
#include "core/records/entity_selection.h"
#include "core/records/random_draws.h"
#include "core/records/sets.h"

namespace {
}  // namespace

// The library's state-variable routine runs once when a library was given;
// then the routines of every library material the deck defines are looked
// up, so a missing library or routine ends the run here, before any work.
void setup_user_material_layouts(bool user_library_loaded) {
  if (user_library_loaded) user_dll_set_state_variables();
  const CommandRows materials = command_rows(kCodeMaterialCommands);
  for (int r = 1; r <= materials.count; ++r) {
    const int code = materials.int_at(r, 2);
    const int number = code - MAT_USER_1 + 1;
    if (number >= 1 && number <= kUserLibraryMaterials) user_dll_bind_material(number);
  }
}

// The element shape tables are built with the element types themselves:
// this set-up entry has nothing left to do. The entries after it hand the
// set-up's services to features built elsewhere.

void init_element_shape_tables() {}

void setup_curve_store() {
  // Functions of time are sampled up to the termination time of "*TIME".
  if (setup_records::count(kCodeTime) == 1) curve_store.termination_time = setup_records::first_real(kCodeTime, 1);
  setup_curves_and_functions();
}


namespace {
int element_command(int type) { return kElementKeywordCodes[type - 1]; }
int stored_element_count(int type) { return setup_records::count(kElementKeywordCodes[type - 1]); }
}  // namespace

void setup_node_splitting(int pass, PassCounts<1>& sizes) {
  SplitSetupServices services;
  services.input_count = stored_element_count;
  services.get_element = get_input_element;
  services.set_element = set_input_element;
  services.element_command = element_command;
  services.element_line = element_record_line;
  build_split_node_groups(services, pass, sizes);
}


namespace {
void mark_nodes_quietly(std::int32_t* flags, int& entity_type, int& entity_id) {
  mark_entity_nodes(flags, entity_type, entity_id, 0);
}
void find_node_set(int& set_id, const std::int32_t*& members, std::int64_t& count) {
  std::int64_t first = 0, last = 0;
  find_set_in_keywords(set_id, kKeywordSetNode, first, last);
  members = nullptr;
  count = 0;
  if (set_id <= 0 || first <= 0) return;
  members = &set_int(kKeywordSetNode, first);
  count = last - first + 1;
}
MeshEditServices mesh_edit_services() {
  MeshEditServices s;
  s.mark_entity_nodes = mark_nodes_quietly;
  s.find_node_set = find_node_set;
  s.random_first_draw = random_surface_first_draw;
  s.random_uniform = random_uniform;
  return s;
}
}  // namespace

void setup_mesh_transforms() {
  const MeshEditServices services = mesh_edit_services();
  setup_transform_mesh(services);
  setup_redistribute_mesh(services);
}

void setup_flaws_and_welds() {
  const MeshEditServices services = mesh_edit_services();
  setup_random_surface_flaws(services);
  if (setup_records::count(kCodeWeld) > 0) generate_welds(services);
}
void setup_split_node_topology() {
  setup_split_topology_arrays();
  geometry_run_state.node_split_step = split_normals_after_geometry;
}

// Binary state files first, then the "*INITIAL_STATE" records, so that a
// record overwrites what a file gave the same point. Set-up calls this twice,
// before and after the initial volumes are taken from the geometry: the
// second call puts the given volumes back; energies are taken once.
void apply_binary_includes_and_initial_states() {
  read_binary_includes();
  apply_element_initial_states();
  if (point_volumes_ready()) book_given_elastic_energy();
}

void setup_contacts() {
  mark_refinement_interface_faces();
  setup_legacy_contact_family();
  contact_region_box();
  setup_contact_family();
}
void setup_boundary_conditions() {
  // Prescribed motion of nodes and rigid bodies ("*BC_MOTION", "*CONNECTOR_RIGID").
  integration_state.termination_time = run_settings.termination_time;
  // Node-position files ("*TOVRIK"): the mode; the file names stay in run_settings.
  integration_state.position_exchange_on = run_settings.position_exchange[0];
  if (setup_records::count(kCodeBcMotion) + setup_records::count(kCodeConnectorRigidCommand) > 0) {
    setup_bc_motion(1);
    if (setup_only_state.model_only_state == 0) setup_bc_motion(2);
  }
  // Added mass ("*ADD_MASS").
  if (setup_records::count(kCodeAddMass) > 0) {
    setup_added_mass(1);
    setup_added_mass(2);
  }
}
void update_element_sizes_after_reorder() {}

void setup_trim_and_rigid_body_features() {
  setup_trim_line_arrays();
  // Rigid-body damping: 10 integers and 10 reals per "*RIGID_BODY_DAMPING"
  // command.
  const int dampers = setup_records::count(kCodeDamping);
  if (dampers >= 1) {
    db_extend_long("ip_rigid_idamp", 0, std::int64_t{rigid::kDampingValues} * dampers, "i");
    db_extend_long("ip_rigid_rdamp", 0, std::int64_t{rigid::kDampingValues} * dampers, "r");
    setup_rigid_body_damping();
  }
  if (model_counts.rigid_body_count > 0) rigid_body_symmetry_constraints();
}
void setup_heat_and_connector_features(std::int32_t& heat_elements) {
  setup_heat_conduction(heat_elements);
  setup_spr_connectors();
  setup_dampers();
  setup_glue_line_stage();
  setup_glue_surface_stage();
  setup_spot_weld_stage();
}
void setup_output_and_crack_features() {
  // State mapping between parts ("*REMAP"), the sections and the
  // J-integrals; the other features of the stretch are built later.
  setup_remap();
  setup_sections_stage();
  setup_j_integral_stage();
}
void build_crack_lists(int pass, PassCounts<2>& sizes) { build_node_element_lists(pass, sizes); }
