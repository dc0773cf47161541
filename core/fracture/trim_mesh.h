// Internal to the trim-line cut: the model arrays it works on, gathered once
// per cut, and the routines its steps share.
#pragma once

#include <cstdint>

namespace trim_detail {

// Natural signs of the hexc corners.
inline constexpr int kCornerSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

struct TrimMesh {
  int nodes = 0, faces = 0, edges = 0;
  double* coord = nullptr;
  const double* ini_coord = nullptr;
  double* disp = nullptr;  // null while the model keeps no displacements
  const double* node_norm = nullptr;
  const std::int32_t* node_ext = nullptr;
  const std::int32_t* face_1 = nullptr;
  const std::int32_t* face_ext = nullptr;
  const double* face_norm = nullptr;
  const double* face_area = nullptr;
  const std::int32_t* node_face_ptr = nullptr;
  const std::int32_t* node_face_list = nullptr;
  const std::int32_t* ccon1 = nullptr;
  const std::int32_t* ccon2 = nullptr;
  double* xproj = nullptr;
  std::int32_t* iproj = nullptr;
  std::int32_t* keep = nullptr;
  std::int32_t* front = nullptr;
  // Cubic hexahedra [0] and cubic prisms [1].
  int count[2] = {0, 0};
  const std::int32_t* node[2] = {nullptr, nullptr};
  std::int32_t* fail[2] = {nullptr, nullptr};
  const std::int32_t* pid[2] = {nullptr, nullptr};
  // Temporary per-face stamp of the cut (element keys: hexc e, pric
  // count[0] + e).
  std::int32_t* face_stamp = nullptr;
};

TrimMesh trim_mesh();

bool node_external(const TrimMesh& m, int node);
// x = sum of the shape values times the current coordinates of the face's
// nodes.
double projected_point(const TrimMesh& m, const std::int32_t* nodes, int type, const double* shape, double* x);
double move_cosine(const double* from, const double* to, const double* n);

// The trim-line projection of the face type (triangles drop the direction
// and the mode).
void trim_project_to_face(const double* coords, const double* point, const double* directions,
                          const double* direction, const std::int32_t* nodes, int type, double* local,
                          double& distance, double* shape, int mode, double& face_distance);
// Moves a candidate point of a surface node onto one of the node's faces
// along n (unchanged when no face fits).
void trim_snap_to_surface(const TrimMesh& m, double* point, int node, const double* n);
// Re-place the non-corner nodes of one cut element in ip_trim_xproj (and
// stamp the faces they used); element e from 1.
void trim_reshape_hexc(const TrimMesh& m, int e, const double* n);
void trim_reshape_pric(const TrimMesh& m, int e, const double* n);
// The local positions of a hexc element with straightened edges, faces and
// interior (flags in/out, 64 each).
void straighten_hexc_edges(double (*pos)[3], int* flags);

// Cut element update: re-reference (ratio out, 0 for an element folded at a
// point; false for a failed element)
// and the values of edge, face and hexc interior nodes from the positions.
bool trim_rebase_element(int e, int type, double& ratio);
void trim_update_edge_nodes(const TrimMesh& m);
void trim_update_face_nodes(const TrimMesh& m);
void trim_update_hexc_nodes(const TrimMesh& m);

// Per-line state of the repairs.
struct CutState {
  const double* points = nullptr;  // line points P(a)..P(b), 3 each
  int first = 0, last = 0;         // a and b (1-based global point indices)
  const double* n = nullptr;
  const std::int32_t* listed = nullptr;  // per part index (from 1): 1 when listed
  std::int32_t* node_segment = nullptr;  // per node (from 1 at index 0)
  std::int32_t* node_side = nullptr;
  double* node_cut_normal = nullptr;
};
void corner_snap(const TrimMesh& m, const CutState& c);
void face_pair_repair(const TrimMesh& m, const CutState& c);
void degenerate_corner_repair(const TrimMesh& m, const CutState& c);
void folded_face_repair(const TrimMesh& m, const CutState& c);

}  // namespace trim_detail
