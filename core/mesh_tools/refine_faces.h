// The face table of the mesh refinement ("*REFINE").
//
// The refinement runs on the stored records, before the node and element
// tables exist, so it keeps its own table of every face of every stored
// linear solid: faces are grouped by their smallest corner (a search scans
// the faces of one node only), listed at every node they touch, classified
// as boundary or interior faces of their part, and carry how finely the
// refinement divided them. Nodes are "positions": the number (from 1) of the
// node's stored "*NODE" record.
#pragma once

#include <cstdint>
#include <vector>

// The stored solids the refinement reads, with their corners as positions:
// tetrahedra N1-N4, prisms N1-N6 (the ridge N5 above edge N1-N2, N6 above
// N3-N4), hexahedra N1-N8. `refined` holds 1 for an element of level 2 or
// more (its faces are stored with negated corners otherwise).
struct RefineSolids {
  int tet_count = 0, prism_count = 0, hex_count = 0;
  std::vector<std::int32_t> tet_nodes, prism_nodes, hex_nodes;  // 4, 6, 8 per element
  std::vector<std::int32_t> tet_part, prism_part, hex_part;
  std::vector<std::int32_t> tet_id, prism_id, hex_id;  // element IDs
  std::vector<std::uint8_t> tet_refined, prism_refined, hex_refined;
};

// Corner orders of the faces of each family, as local corner numbers from 0
// (a triangle repeats its third corner).
inline constexpr int kTetFaces[4][4] = {{0, 2, 1, 1}, {0, 1, 3, 3}, {2, 3, 1, 1}, {0, 3, 2, 2}};
inline constexpr int kPrismFaces[5][4] = {{0, 3, 2, 1}, {1, 2, 5, 4}, {4, 5, 3, 0}, {0, 1, 4, 4}, {2, 3, 5, 5}};
inline constexpr int kHexFaces[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4},
                                        {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};

struct RefineFaceTable {
  int face_count = 0;
  int node_count = 0;
  // Per face f (from 1), entries 4(f-1) .. : its corners, negated when the
  // owning element is not refined.
  std::vector<std::int32_t> corners;
  // Faces of smallest corner k: min_ptr[k-1] .. min_ptr[k]-1.
  std::vector<std::int32_t> min_ptr;
  std::vector<std::int32_t> part;
  // Faces touching node k: node_face_list[node_face_ptr[k-1]-1 .. node_face_ptr[k]-2].
  std::vector<std::int32_t> node_face_ptr, node_face_list;
  // 1 boundary face of its part, 0 interior face.
  std::vector<std::int8_t> kind;
  // First and second hexahedron on the face (0 when none), filled for
  // hexahedra only.
  std::vector<std::int32_t> hexes;
  // Divisions of the face in its two directions (smaller first), written by
  // the workers; coarse-side and fine-side interface flags.
  std::vector<std::int32_t> level;
  std::vector<std::uint8_t> interface_flags;

  const std::int32_t* face(int f) const { return corners.data() + 4 * static_cast<std::size_t>(f - 1); }
};

// Builds the table of all faces of the solids (tetrahedra, prisms,
// hexahedra, each in record order) over node_count positions.
void build_refine_face_table(const RefineSolids& solids, int node_count, RefineFaceTable& table);

// The first face of the group of the smallest query corner whose corners
// include every query corner (signs ignored, a fourth corner 0 is the
// third); 0 when none.
int find_face_by_corner_set(const RefineFaceTable& table, const std::int32_t corners[4]);
// The face whose stored corners equal the query corners position by position.
int find_face_by_corner_order(const RefineFaceTable& table, const std::int32_t corners[4]);
// 1 when the face's corners occur once among the faces of the part, 0 when
// twice (an interior face), -1 when more often.
int classify_face(const RefineFaceTable& table, const std::int32_t corners[4], std::int32_t part_id);
// Another face of the same part on the same corners in a different order
// (the face of the neighbouring element); 0 when none.
int find_twin_face(const RefineFaceTable& table, int face);
// Unit normal (P3 - P1) x (P4 - P2) of the face's corners (P4 = P3 for a
// triangle); node_reals holds five reals per position.
void face_normal_by_diagonals(const std::int32_t corners[4], const double* node_reals, double normal[3]);

// face_kind of every face; the first face whose corners three or more faces
// of its part share is returned (0 when the mesh is sound).
int classify_refine_faces(RefineFaceTable& table);

// The two hexahedra of every face and the thickness flags: hex_thin_dir
// (3 per hexahedron) is 1 for a face pair whose normals are close to the
// thickness direction of a neighbouring hexahedron that is one element thick.
void build_hexahedron_layers(const RefineSolids& solids, const double* node_reals, RefineFaceTable& table,
                             std::vector<std::int8_t>& hex_thin_dir);
