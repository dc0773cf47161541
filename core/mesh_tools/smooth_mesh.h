#include "core/input/keyword_codes.h"
// Mesh smoothing of model set-up. It runs in every set-up, with or without a
// "*SMOOTH_MESH" command, after the higher-order nodes and the corner counts
// and before the interior nodes are realigned:
//   1. the "*SMOOTH_MESH" commands (report block "[ SMOOTH MESH ]") become
//      per-node settings; nodes no command sets take the smallest smoothing
//      angle of the parts of their elements;
//   2. surface data of the external faces: unit nodal normals ip_node_norm,
//      corner normals ip_cnorm_val with start positions ip_cnorm_ptr, nodal
//      areas ip_node_area;
//   3. boundary edges of quadratic and cubic elements are bent onto a smooth
//      surface (smoothing_kernels.h), faces on trim holes stay cylindrical,
//      the bending is carried into quadratic and cubic hexahedra and the
//      inner nodes of curved faces are placed (curved_faces.h);
//   4. ip_edge_sharp: the angle in degrees between the two external faces at
//      each edge;
//   5. ip_node_ini_coord = ip_node_coord.
#pragma once

#include <cstdint>
#include <vector>

// Per-node settings and work arrays of one smoothing run (index node - 1,
// face - 1).
struct SmoothWork {
  int first_new = 0;                    // nodes above this index are generated
  std::vector<double> alpha;            // smoothing angle (radians)
  std::vector<double> max_edge;         // longest edge that may be curved
  std::vector<std::int32_t> interior;   // 1: faces between parts count as surface
  std::vector<std::int32_t> cap_rule;   // 0: the end-cap angle rule applies
  std::vector<double> axis;             // 3 per node: component removed from normals
  std::vector<std::int32_t> done;       // inner edge nodes already handled
  std::vector<double> edge_disp;        // 3 per node: displacement of bent edge nodes
  std::vector<double> interior_disp;    // 3 per node: propagated displacement
  std::vector<std::int32_t> feature;    // creased surface nodes
  std::vector<std::int32_t> hole_face;  // per face: projected onto a trim hole
  // Coordinate system of the last command that names one.
  int csys_id = 0;
  int csys_type = -1;
  double csys_origin[3] = {0.0, 0.0, 0.0};
  double csys_axis[3] = {0.0, 0.0, 0.0};

  void resize(int nodes, int faces);
};

// Entity selection that model set-up provides: flags (index node - 1, zeroed
// by the caller) of every node of the entity; an unknown entity sets id to
// -1 (and is reported when command is not 0). The geometry selector flags
// the nodes inside the geometry and sets id to -1 for an unknown geometry.
struct SmoothSelectors {
  void (*mark_entity_nodes)(std::int32_t* flags, int entity_type, int& entity_id, int command) = nullptr;
  void (*mark_nodes_in_geometry)(int& geometry_id, std::int32_t* flags) = nullptr;
  // Copies of split nodes share one normal per sub-group (node splitting);
  // null while node splitting is not built.
  void (*split_node_group_normals)(double* node_norm) = nullptr;
};


void setup_smooth_mesh(int first_new, const SmoothSelectors& selectors);

// Steps of the smoothing, exposed for tests: the surface data (step 2) and
// the sharp-edge angles (step 4).
void compute_surface_data();
void compute_sharp_edge_angles();
