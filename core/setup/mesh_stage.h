// The "Faces and edges" stage of model set-up: the element store becomes a
// mesh with its global face and edge lists, the per-element face and edge
// tables, the generated nodes of quadratic and cubic elements with all
// per-node arrays, the external surface with its neighbours, the smoothed
// higher-order surface with its normals, the node-face lists and the
// bucket grid of external faces.
//
// The set-up driver calls the routines in this order (the set-up-only stops
// of the driver sit between them):
//   setup_face_edge_tables           face and edge lists, companion arrays,
//                                    per-element tables
//   setup_mesh_transforms            (mesh transforms of the command file)
//   setup_face_connectivity          init_face_2, the face list to quentar.bnfo
//   setup_higher_order_nodes         per-node arrays, generated nodes
//   -- stop after set-up-only input errors --
//   setup_split_nodes_and_surface    split map, external surface, smoothing
//   -- set-up-only model stop --
//   setup_surface_data               edge-face and node-face lists, face geometry
//   (second build of the coordinate systems)
//   setup_surface_search             symmetry planes, bucket grid, node normals,
//                                    field values; releases the corner normals
#pragma once

#include <cstdint>

// Set-up-wide values of the stage.
struct MeshStageState {
  std::int32_t first_new = 0;  // node count before the generated nodes
  // Lengths before the stage of the arrays it grows by a count.
  std::int64_t scratch_base = 0;
  std::int64_t i2u_base = 0, u2i_base = 0, u2k_base = 0, bc_base = 0;
};
extern MeshStageState mesh_stage_state;

void setup_face_edge_tables();
void setup_face_connectivity();
void setup_higher_order_nodes();
void setup_split_nodes_and_surface();
void setup_surface_data();
void setup_surface_search();

// Starting element size factors and the solid groups, right after the
// per-type element arrays are complete.
void setup_size_factors_and_groups();
