// Mesh refinement ("*REFINE") on the stored records of model set-up.
//
// refine_mesh_region selects the linear solids of the stored "*REFINE" lines, builds the face
// table (refine_faces.h) and the nodal surface normals, and lets the
// workers of the three families generate nodes and hexahedra into one work
// record: tetrahedra become 4 hexahedra, prisms layers of prisms or 3
// hexahedra per layer, hexahedra D1 x D2 x D3 smaller hexahedra. Generated
// nodes that coincide (the same combination of the same corner nodes on a
// shared face) are merged over a cell grid, the survivors are numbered after
// the largest node ID, and pass 2 appends the "*NODE" and hexahedron records
// and removes the replaced tetrahedra and prisms. Where a refined element
// meets a less refined one of its part, the fine-side nodes are tied to the
// coarse faces (refine_work_lists) and those faces are kept out of contact.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mesh_tools/refine_faces.h"
#include "core/records/two_pass.h"

inline constexpr int kRefineCode = 90;           // "*REFINE"
inline constexpr int kRefineInterfaceCode = 125;  // "*REFINE_INTERFACE"
// Largest number of divisions of one hexahedron direction.
inline constexpr int kRefineMaxDivisions = 100;

// Per-element refinement of one family: level, thick value, and the
// division counts the worker chose (prisms: h, u; hexahedra: D1-D3).
struct RefineChoice {
  std::int32_t level = 0;
  std::int32_t thick = 0;
  std::int32_t divisions[3] = {0, 0, 0};
  double min_length = 0.0;
  double feature_angle = 0.0;  // radians (hexahedra)
  std::int32_t axis = 0;       // axis option (hexahedra)
  int line = 0;                // number of the deciding "*REFINE" line
};

// Everything the workers share during one pass.
struct RefineWork {
  int pass = 1;
  const double* node_reals = nullptr;     // five reals per position
  const std::int32_t* node_ids = nullptr;  // node ID per position (from 1)
  int node_count = 0;
  std::int32_t base_node_id = 0;  // largest stored node ID: V + k names generated node k

  RefineSolids solids;
  RefineFaceTable faces;
  std::vector<RefineChoice> tet_choice, prism_choice, hex_choice;
  std::vector<std::int8_t> hex_thin_dir;

  std::vector<double> node_min_angle;       // per position, 100 when unselected
  std::vector<double> node_bend_angle;      // per position
  std::vector<double> node_surface_normal;  // 3 per position

  // Generated nodes (k from 1 at entry k-1): coordinates, the combination
  // of corner nodes (IDs) they stand for, the face entries they lie on,
  // -j when merged into generated node j (else 0), and the ID of a
  // survivor. A survivor's constraint code and node-set memberships are
  // those its corners of non-zero weight share.
  std::vector<double> new_coord, new_weight;
  std::vector<std::int32_t> new_parent, new_face, new_merge, new_id;
  // Generated elements, 10 integers each: 0 for a new hexahedron, 1 for a
  // new prism (nodes in the eight-slot form N1 N2 N3 N4 N5 N5 N6 N6), or
  // minus the record number of the hexahedron whose record it takes over;
  // part ID; eight node references (a node ID, or base_node_id + k).
  std::vector<std::int32_t> new_hex;
  double new_box[6] = {1e20, -1e20, 1e20, -1e20, 1e20, -1e20};

  // Lattice work space of the hexahedron worker: correction vectors and node
  // references per lattice point, `lattice_side` points per direction.
  int lattice_side = 0;
  std::vector<double> lattice_correction;
  std::vector<std::int32_t> lattice_node;

  int generated_nodes() const { return static_cast<int>(new_merge.size()); }
  int generated_hexes() const { return static_cast<int>(new_hex.size() / 10); }
  // Appends a generated node; returns its reference (base_node_id + k).
  std::int32_t add_node(const double p[3], const std::int32_t* parents, const double* weights, int n, int face1,
                        int face2);
  void add_hex(std::int32_t number, std::int32_t part_id, const std::int32_t nodes[8]);
  static constexpr std::int32_t kNewPrism = 1;
  void widen_box(const double p[3]);
  const double* x(std::int32_t position) const { return node_reals + 5 * static_cast<std::size_t>(position - 1); }
  std::int32_t id(std::int32_t position) const { return node_ids[position - 1]; }
};

// Surface normal and bend angle of every node from the boundary faces around it.
void refine_node_normals(RefineWork& w);
// The workers of the three families (in this order).
void refine_tetrahedra(RefineWork& w);
void refine_prisms(RefineWork& w);
void refine_hexahedra(RefineWork& w);

// Ends the run with message 223 "Bad nodal connectivity at element" and the
// element ID, under the element's command and record.
[[noreturn]] void refine_bad_element(int command, int record, std::int32_t element_id);

// Flags in ip_face_refine every face of the model's face list that the
// interface faces of "*REFINE" and the stored "*REFINE_INTERFACE" lines
// name by their corner node IDs (both lists count); the other flags are 0.
void mark_refinement_interface_faces();
// The flag of every face whose corners are the four node IDs of an entry
// (count entries) is set to 1; entries whose face is missing are passed over.
void mark_faces_by_corner_nodes(const std::int32_t* faces, int count);

// One pass of the refinement: sizes = new nodes, new hexahedra, new linear
// prisms, then the lengths of the three work lists below.
void refine_mesh_region(int pass, PassCounts<6>& sizes);
// Where a refined region meets the rest of the mesh: two integer lists and a
// list of interface faces (four corner-node IDs each), sized by pass 1 of
// refine_mesh_region, filled by its pass 2, read by the merge and contact
// stages and freed at the end of set-up.
struct RefineWorkLists {
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;
  std::vector<std::int32_t> interface_faces;
};
extern RefineWorkLists refine_work_lists;
