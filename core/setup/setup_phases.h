// The phases of model set-up in the driver's fixed order, and the routines of
// the driver's own that the phases are made of (setup_phases.cpp and the
// phase files of this folder). The set-up routines of the features that the
// phases call are declared in the features' headers, included below.
//
// Two-pass routines take the pass number and the sizes: pass 1 returns what
// it will write, pass 2 what it wrote (two_pass.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/connectors/merge_step_factors.h"
#include "core/loads/load_phase.h"
#include "core/loads/thermal_setup.h"
#include "core/mesh_tools/components.h"
#include "core/mesh_tools/merge_nodes.h"
#include "core/mesh_tools/refine_mesh.h"
#include "core/mesh_tools/subdivide_thickness.h"
#include "core/mesh_tools/trim_holes.h"
#include "core/output/sensors.h"
#include "core/output/specimen_test.h"
#include "core/rebar/rebar_refine.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/sets.h"
#include "core/records/two_pass.h"
#include "core/records/wall_thickness.h"

// ------------------------------------------------------- stage 1 features

// Per-type shape-function and integration-point tables of the element
// formulations, tetl to pric in this order.
void init_element_shape_tables();

// History layouts of the user-library and Python materials (codes 10-19),
// after the built-in layout: the library's state-variable routine when a
// library was loaded, then the Python materials.
void setup_user_material_layouts(bool user_library_loaded);

// Mesh generators that add stored lines (components.h, subdivide_thickness.h,
// refine_mesh.h, rebar_refine.h, trim_holes.h).

// "*INITIAL_DISPLACEMENT" on the stored node lines ("*MERGE_DUPLICATED_NODES":
// merge_nodes.h).
void apply_initial_displacements();

// The load-curve store of "*CURVE" and "*FUNCTION" (its arrays, the
// "[ ANALYTICALLY DEFINED FUNCTIONS ]" and "[ CURVES ]" reports and the
// running integrals), when the command file has curves or functions.
void setup_curve_store();

// Parts that the state export writes (restart_setup.h): sizes[0] = entries
// of ip_restart_list.
void restart_part_list(int pass, PassCounts<1>& sizes);

// Selective-mass-scaling parameters into the part records (may switch mass
// scaling on).
void setup_part_sms();

// Node splitting: sizes[0] = extra nodes; the split-group count is left in
// model_counts.split_group_count (0 ends the protocol after pass 1).
void setup_node_splitting(int pass, PassCounts<1>& sizes);

// --------------------------------------------------- later set-up stages

// Stage 2 after the element store: the element sets (the starting size
// factors and the solid groups are in mesh_stage.h).
void setup_element_sets();

// Stage 3, faces and edges (mesh_stage.h holds the stage itself): the mesh
// transforms and the redistribution of the command file, the node-splitting topology (split
// groups exist), the symmetry planes of a single "*BC_SYMMETRY" command, the
// geometry objects (the field values at the integration points:
// expression_stores.h).
void setup_mesh_transforms();
// After the surface data: the random surface flaws, then weld generation,
// which writes "weld.k" and ends the run when "*WELD" is stored.
void setup_flaws_and_welds();
void setup_split_node_topology();
void setup_geometry_objects();

// Stage 4, element properties: the merge and tied-node phase in two halves
// (before and after 45 %), the set reports, and the initial-state phase in
// three parts (around 55 % and 60 %; the last one ends with the part reports).
void setup_merge_phase_first();   // merge_phase.cpp
void setup_merge_phase_second();
// Pieces of the merge phase that the tied-interface code fills: the merge
// definitions with the first merge search, and the second search with the
// merged faces (the spring connectors: core/connectors/springs.h).
void setup_merge_definitions();
void finish_merge_search();
void setup_set_reports();
void setup_initial_state_third();
// Pieces of the initial-state phase that later features fill: binary
// includes and "*INITIAL_STATE" commands, the initial fields given at nodes,
// the initial temperatures, the random and function-defined initial fields,
// and the element thickness state (mode 1 before, mode 2 after the material
// states: element_aux_setup, wall_thickness.h).
void apply_binary_includes_and_initial_states();
void setup_nodal_initial_fields();
void setup_initial_fields();

// Stage 5: initial velocities, contact, rigid bodies, boundary conditions,
// loads and output requests.
void setup_contact_preparation();
void setup_contacts();
// The rigid bodies: core/rigid/rigid_bodies.h.
void setup_boundary_conditions();
void setup_loads_and_outputs();
// Pieces of the loads and outputs stretch that later features fill: the
// external loads (pressure, thermal surfaces, shear, air blast, nodal
// forces), the GPU material flags, and the sensors, user outputs, user
// collections and part sensors (load_phase.h, sensors.h).

// Stage 6: selective mass scaling (the GPU solver object: gpu_handover.h).
void setup_mass_scaling();  // mass_scaling_phase.h
// Pieces of the mass-scaling stage that later features fill: the node
// order, the element sizes after it, the matrix (sizes[0] = non-zeros; the
// GPU hand-over derives the device's 0-based form from it), the clusters
// (sizes: clusters, cluster nodes), the rolling terms (sizes[0] = list
// length) and the step factors around tied nodes (merge_step_factors.h).
void sms_reorder_nodes();
void update_element_sizes_after_reorder();
void sms_build_matrix(int pass, PassCounts<1>& sizes);
void setup_sms_clusters(int pass, PassCounts<2>& sizes);
void setup_sms_rolling(int pass, PassCounts<1>& sizes);
// "*SMS_LINEAR" groups: sizes[0] = list length.
void setup_sms_linear(int pass, PassCounts<1>& sizes);

// Stage 7: the final phase around the particle domains.
// (final_phase.h holds the phase itself): trim lines, rigid-body damping and
// symmetry constraints; joints, gravity, centrifugal loads and damping
// (load_phase.h); heat
// conduction (heat-conduction element count) and the connector features up
// to the spot welds; linear mass scaling, state mapping, sections,
// J-integrals, regularisation, fragments and extended sensors; the
// node-element lists of cracks (sizes: lists, entries).
void setup_trim_and_rigid_body_features();
void setup_heat_and_connector_features(std::int32_t& heat_elements);
void setup_output_and_crack_features();
void build_crack_lists(int pass, PassCounts<2>& sizes);

// ------------------------------------------------------- expression stores

// "*MAP", "*TABLE" and the field functions: expression_stores.h.
#include "core/setup/expression_stores.h"

// ------------------------------------------------------ set-up-only stops

// The result output driver: request_model_only_output and write_results.
#include "core/persist/result_output.h"

// ------------------------------------------------- selection and geometry

// Stored sets and part-set members: sets.h, entity_selection.h. Geometry objects: GeometryParams, get_geometry, point_in_geometry.
#include "core/mesh/geometry.h"
