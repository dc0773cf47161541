// Placement of cut points: the snap of a candidate point onto the body
// surface along the trim direction, and the re-placement of the edge, face
// and interior nodes of a cut cubic hexahedron or prism.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/connectors/face_projection.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/trim_mesh.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace trim_detail {

// The struct holds raw addresses into pool_r and pool_i, so it is valid only while those pools
// stay where they are. face_stamp stays null here; it must point to one entry per face before an
// element is reshaped, because collect_faces reads and writes it.
TrimMesh trim_mesh() {
  TrimMesh m;
  m.nodes = model_counts.node_count;
  m.faces = model_counts.face_count;
  m.edges = model_counts.edge_count;
  m.coord = pool_r + ip_node_coord;
  m.ini_coord = pool_r + ip_node_ini_coord;
  // An empty array becomes a null pointer rather than an address into the pool, so users of disp
  // and node_ext test for null.
  m.disp = named_array_empty(POOL_R, named_slot::ip_node_disp) ? nullptr : pool_r + ip_node_disp;
  m.node_norm = pool_r + ip_node_norm;
  m.node_ext = named_array_empty(POOL_I, named_slot::ip_node_ext) ? nullptr : pool_i + ip_node_ext;
  m.face_1 = pool_i + ip_face_1;
  m.face_ext = pool_i + ip_face_ext;
  m.face_norm = pool_r + ip_face_norm;
  m.face_area = pool_r + ip_face_area;
  m.node_face_ptr = pool_i + ip_node_face_ptr;
  m.node_face_list = pool_i + ip_node_face_list;
  m.ccon1 = pool_i + ip_node_ccon1;
  m.ccon2 = pool_i + ip_node_ccon2;
  m.xproj = pool_r + ip_trim_xproj;
  m.iproj = pool_i + ip_trim_iproj;
  m.keep = pool_i + ip_trim_keep;
  m.front = pool_i + ip_trim_tmp;
  // Slot 0 takes the hexc arrays and slot 1 the pric arrays; the type constants themselves count
  // from 1, hence type - 1 in the count table.
  for (const int type : {ELEMENT_HEXC, ELEMENT_PRIC}) {
    const int t = type == ELEMENT_HEXC ? 0 : 1;
    m.count[t] = model_counts.element_type_counts[type - 1];
    m.node[t] = pool_i + element_arrays::node.base(type);
    m.fail[t] = pool_i + element_arrays::fail.base(type);
    m.pid[t] = pool_i + element_arrays::pid.base(type);
  }
  return m;
}

// Without the node_ext array no node counts as external, and the reshape routines then skip their
// surface projection.
bool node_external(const TrimMesh& m, int node) { return m.node_ext != nullptr && m.node_ext[node - 1] != 0; }

// Node numbers start at 1. The index is widened to 64 bits before the multiplication by 3, which
// could overflow 32 bits on a very large model. A face type with no nodes would give the origin,
// so callers rule that out first.
double projected_point(const TrimMesh& m, const std::int32_t* nodes, int type, const double* shape, double* x) {
  const int count = face_type_node_count(type);
  x[0] = x[1] = x[2] = 0.0;
  for (int i = 0; i < count; ++i)
    for (int d = 0; d < 3; ++d) x[d] += shape[i] * m.coord[3 * std::int64_t{nodes[i] - 1} + d];
  return 0.0;
}

void trim_project_to_face(const double* coords, const double* point, const double* directions,
                          const double* direction, const std::int32_t* nodes, int type, double* local,
                          double& distance, double* shape, int mode, double& face_distance) {
  // Odd face types are triangles and even ones quadrilaterals; callers that judge local
  // coordinates by shape use the same parity test.
  if (type % 2 == 1)
    project_point_along_directions_tri(coords, point, directions, nodes, type, local, distance, shape, face_distance);
  else
    project_point_along_directions_quad(coords, point, directions, direction, nodes, type, local, distance, shape,
                                        mode, face_distance);
}

// Cosine between the unit move from `from` to `to` and n (0 for no move).
double move_cosine(const double* from, const double* to, const double* n) {
  double u[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]}, len = 0.0;
  normalize_vector(u, len);
  return dot_product(u, n);
}

// Tries the node's faces in list order, each time from the original point p0. The first face hit
// inside its bounds by a move sufficiently along n ends the search. Until then, the hit that
// overshoots a face least is kept as a fallback.
void trim_snap_to_surface(const TrimMesh& m, double* point, int node, const double* n) {
  const double p0[3] = {point[0], point[1], point[2]};
  // Largest local coordinate still accepted outside a face. It shrinks with each such hit: after
  // one at (1.2, 0.5) it is 1.2, so a later hit at (1.3, 0.1) is passed over while one at (1.1,
  // 1.0) is taken.
  double beta = 1.55;
  const double* nn = m.node_norm + 3 * std::int64_t{node - 1};
  for (int j = m.node_face_ptr[node - 1]; j < m.node_face_ptr[node]; ++j) {
    const int f = m.node_face_list[j - 1];
    if (f <= 0 || f > m.faces) continue;
    const double* fn = m.face_norm + 3 * std::int64_t{f - 1};
    // With unit vectors, the face normal must lie within about 78 degrees of the node normal, and
    // within about 66 degrees of the line of n in either sense. A face nearly parallel to n would
    // give a far-off or undefined intersection.
    if (dot_product(nn, fn) < 0.2 || std::fabs(dot_product(n, fn)) < 0.4) continue;
    std::int32_t nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    const int type = face_type(f);
    if (face_type_node_count(type) == 0) continue;
    double local[3] = {0.0, 0.0, 0.0}, r = 0.0, shape[kMaxFaceNodes], fd = 0.0, x[3];
    trim_project_to_face(m.coord, p0, m.node_norm, n, nodes, type, local, r, shape, 1, fd);
    // Written as a negated comparison so that a NaN distance is rejected as well as a failed
    // projection.
    if (!(std::fabs(r) < kFaceProjectionFailed)) continue;
    projected_point(m, nodes, type, shape, x);
    const double xi = std::fabs(local[0]), eta = std::fabs(local[1]);
    if (xi < 1.001 && eta < 1.001) {
      for (int d = 0; d < 3; ++d) point[d] = x[d];
      // A point that already lies on the face makes no move, so its cosine is 0; it is put back to
      // p0, the same place, and the search goes on.
      if (std::fabs(move_cosine(p0, x, n)) >= 0.3) return;
      for (int d = 0; d < 3; ++d) point[d] = p0[d];
    } else if (xi < beta && eta < beta) {
      for (int d = 0; d < 3; ++d) point[d] = x[d];
      beta = std::max(xi, eta);
      if (std::fabs(move_cosine(p0, x, n)) < 0.3)
        for (int d = 0; d < 3; ++d) point[d] = p0[d];
    }
  }
}

}  // namespace trim_detail

namespace trim_detail {
namespace {

// Through lines (A, B, C, D) of the hexc element, 16 per direction 1-3.
constexpr int kHexcThroughLines[3][16][4] = {
    {{1, 2, 9, 10}, {16, 11, 49, 52}, {15, 12, 50, 51}, {4, 3, 14, 13}, {25, 27, 41, 42}, {33, 37, 57, 58},
     {36, 38, 60, 59}, {31, 29, 45, 48}, {26, 28, 44, 43}, {34, 40, 61, 62}, {35, 39, 64, 63}, {32, 30, 46, 47},
     {5, 6, 17, 18}, {24, 19, 53, 54}, {23, 20, 56, 55}, {8, 7, 22, 21}},
    {{1, 4, 16, 15}, {9, 14, 49, 50}, {10, 13, 52, 51}, {2, 3, 11, 12}, {25, 31, 33, 36}, {41, 45, 57, 60},
     {42, 48, 58, 59}, {27, 29, 37, 38}, {26, 32, 34, 35}, {44, 46, 61, 64}, {43, 47, 62, 63}, {28, 30, 40, 39},
     {5, 8, 24, 23}, {17, 22, 53, 56}, {18, 21, 54, 55}, {6, 7, 19, 20}},
    {{1, 5, 25, 26}, {9, 17, 41, 44}, {10, 18, 42, 43}, {2, 6, 27, 28}, {16, 24, 33, 34}, {49, 53, 57, 61},
     {52, 54, 58, 62}, {11, 19, 37, 40}, {15, 23, 36, 35}, {50, 56, 60, 64}, {51, 55, 59, 63}, {12, 20, 38, 39},
     {4, 8, 31, 32}, {14, 22, 45, 46}, {13, 21, 48, 47}, {3, 7, 29, 30}}};

// Edges of the pric element with their two edge nodes (first nearer the
// first corner), and the through lines from face (1, 2, 5) to (3, 4, 6).
constexpr int kPricEdgeNodes[9][4] = {{1, 2, 7, 8},   {2, 3, 9, 10},  {3, 4, 11, 12}, {1, 4, 14, 13}, {5, 6, 15, 16},
                                      {1, 5, 17, 18}, {2, 5, 19, 20}, {3, 6, 21, 22}, {4, 6, 23, 24}};
// Rows of kPricEdgeNodes that bound the two triangles. The other three edges, (2,3), (1,4) and
// (5,6), run between the triangles and are placed as rows of kPricThroughLines.
constexpr int kPricTriangleEdges[6] = {0, 5, 6, 2, 7, 8};  // (1,2) (1,5) (2,5) (3,4) (3,6) (4,6)
// Together the ten rows hold each of the 40 nodes once. Their end nodes are the corners, the
// triangle edge nodes and the triangle centres 37 and 38, so these must be placed before the rows
// are used.
constexpr int kPricThroughLines[10][4] = {{1, 4, 14, 13},  {17, 23, 36, 35}, {18, 24, 33, 34}, {5, 6, 15, 16},
                                          {20, 22, 32, 31}, {19, 21, 29, 30}, {2, 3, 9, 10},   {8, 11, 28, 27},
                                          {7, 12, 25, 26},  {37, 38, 39, 40}};

// c is the third nearer a and d the one nearer b: between 0 and 3 they fall at 1 and 2. The node
// tables list their inner nodes in that order, and swapping two of them would fold the element.
void thirds(const double* a, const double* b, double* c, double* d) {
  for (int k = 0; k < 3; ++k) {
    c[k] = (2.0 * a[k] + b[k]) / 3.0;
    d[k] = (a[k] + 2.0 * b[k]) / 3.0;
  }
}

// External faces around the corners not yet stamped for this element key.
int collect_faces(const TrimMesh& m, const std::int32_t* en, int corners, int key, int* list, int capacity) {
  int count = 0;
  for (int c = 0; c < corners; ++c) {
    const int node = en[c];
    for (int j = m.node_face_ptr[node - 1]; j < m.node_face_ptr[node]; ++j) {
      const int f = m.node_face_list[j - 1];
      if (f <= 0 || f > m.faces || m.face_ext[f - 1] == 0 || m.face_stamp[f - 1] == key) continue;
      // Stamping makes a face shared by several corners enter the list once. Keys start at 1 and
      // pric keys follow the hexc ones, so elements of the two types never share a key. The stamp
      // is set even when the list is full and the face is left out.
      m.face_stamp[f - 1] = key;
      if (count < capacity) list[count++] = f;
    }
  }
  return count;
}

constexpr int kFaceCapacity = 64;

// The trim projection of a point onto face f with the nodal normals as
// directions (mode 0, start (0, 0), distance 0); false for a face of no
// known type or a failed projection.
bool project_on_face(const TrimMesh& m, int f, const double* point, const double* n, std::int32_t* nodes, int& type,
                     double* local, double& r, double* shape, double& fd) {
  face_nodes(f, nodes);
  type = face_type(f);
  if (face_type_node_count(type) == 0) return false;
  // Callers pass these outputs uninitialised, so the starting values the projection reads are set
  // here.
  local[0] = local[1] = local[2] = 0.0;
  r = 0.0;
  fd = 1e10;
  trim_project_to_face(m.coord, point, m.node_norm, n, nodes, type, local, r, shape, 0, fd);
  return std::fabs(r) < kFaceProjectionFailed;
}

// The element's node positions from ip_trim_xproj, and back.
void load_positions(const TrimMesh& m, const std::int32_t* en, int count, double (*pos)[3]) {
  for (int l = 0; l < count; ++l)
    for (int d = 0; d < 3; ++d) pos[l][d] = m.xproj[3 * std::int64_t{en[l] - 1} + d];
}
// All nodes are written back, including those no step changed. The array is shared by the whole
// mesh, so an element reshaped later loads the positions its neighbours have left on common nodes.
void store_positions(const TrimMesh& m, const std::int32_t* en, int count, const double (*pos)[3]) {
  for (int l = 0; l < count; ++l)
    for (int d = 0; d < 3; ++d) m.xproj[3 * std::int64_t{en[l] - 1} + d] = pos[l][d];
}

// Each flagged inner node C, D of a through line (A, B, C, D) at its third
// between the current A and B.
template <std::size_t N>
void replace_flagged_inner_nodes(const int (&lines)[N][4], double (*pos)[3], const int* flags) {
  // No node appears in two lines of one table direction, so the lines can be handled in any order
  // and A and B are never altered on the way.
  for (const auto& line : lines) {
    const int a = line[0] - 1, b = line[1] - 1, c = line[2] - 1, d = line[3] - 1;
    double tc[3], td[3];
    thirds(pos[a], pos[b], tc, td);
    if (flags[c] != 0)
      for (int k = 0; k < 3; ++k) pos[c][k] = tc[k];
    if (flags[d] != 0)
      for (int k = 0; k < 3; ++k) pos[d][k] = td[k];
  }
}

}  // namespace

// Works outward from the corners, which are only read: edge nodes, then face nodes, then interior
// nodes. An edge or face without a flagged corner keeps its positions, but the interior is always
// recomputed, so callers should come here only when a corner has moved.
void straighten_hexc_edges(double (*pos)[3], int* flags) {
  for (int e = 0; e < 12; ++e) {
    const int a = topo::kHexEdges[e][0] - 1, b = topo::kHexEdges[e][1] - 1;
    if (flags[a] == 0 && flags[b] == 0) continue;
    // Edge nodes follow the 8 corners in pairs: edge e = 0 fills indices 8 and 9 (nodes 9 and 10),
    // and e = 11 fills 30 and 31.
    thirds(pos[a], pos[b], pos[2 * (e + 1) + 6], pos[2 * (e + 1) + 7]);
    flags[2 * (e + 1) + 6] = flags[2 * (e + 1) + 7] = 1;
  }
  for (int j = 0; j < 6; ++j) {
    const int* c = topo::kHexFaces[j];
    if (flags[c[0] - 1] == 0 && flags[c[1] - 1] == 0 && flags[c[2] - 1] == 0 && flags[c[3] - 1] == 0) continue;
    for (int mm = 0; mm < 4; ++mm) {
      double* out = pos[4 * (j + 1) + 28 + mm];
      const double* c0 = pos[c[mm] - 1];
      const double* c1 = pos[c[(mm + 1) % 4] - 1];
      const double* c2 = pos[c[(mm + 2) % 4] - 1];
      const double* c3 = pos[c[(mm + 3) % 4] - 1];
      // Bilinear weights at a third point of the face: 4 for the nearest corner, 2 for each
      // adjacent one and 1 for the opposite one, which add up to 9. The nodes of face j start at
      // index 32 + 4j.
      for (int d = 0; d < 3; ++d) out[d] = (4.0 * c0[d] + 2.0 * c1[d] + c2[d] + 2.0 * c3[d]) / 9.0;
      flags[4 * (j + 1) + 28 + mm] = 1;
    }
  }
  for (int k = 0; k < 8; ++k) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (int l = 0; l < 8; ++l) {
      int differ = 0;
      for (int d = 0; d < 3; ++d) differ += kCornerSign[k][d] != kCornerSign[l][d] ? 1 : 0;
      // Trilinear weights, halved for each natural direction in which the two corners differ.
      // Interior node 57 takes 8 from corner 1, 4 from corners 2, 4 and 5, 2 from 3, 6 and 8, and
      // 1 from 7; the sum is 27.
      const double w = differ == 0 ? 8.0 : differ == 1 ? 4.0 : differ == 2 ? 2.0 : 1.0;
      for (int d = 0; d < 3; ++d) sum[d] += w * pos[l][d];
    }
    for (int d = 0; d < 3; ++d) pos[56 + k][d] = sum[d] / 27.0;
    flags[56 + k] = 1;
  }
}

// Straightens the element from its moved corners, projects its flagged surface nodes onto external
// faces, then spaces the inner nodes between the results along one through direction. The new
// positions go to xproj only; coord still describes the uncut shape that the projections use.
void trim_reshape_hexc(const TrimMesh& m, int e, const double* n) {
  const std::int32_t* en = m.node[0] + std::int64_t{e - 1} * 64;
  bool moved = false;
  for (int c = 0; c < 8; ++c) moved = moved || m.iproj[en[c] - 1] == 1;
  // Leaving before collect_faces means an element without a moved corner stamps no faces.
  if (!moved) return;
  // Through direction: between two opposite external faces, else the
  // element axis closest to n.
  int faces[6];
  element_faces(e, ELEMENT_HEXC, faces);
  auto ext = [&](int k) { return faces[k] > 0 && m.face_ext[faces[k] - 1] != 0; };
  int b = 0;
  // Should more than one opposite pair be external, the pair tested first decides, so direction 3
  // goes before 2 and 2 before 1.
  if (ext(4) && ext(5))
    b = 3;
  else if (ext(2) && ext(3))
    b = 2;
  else if (ext(0) && ext(1))
    b = 1;
  if (b == 0) {
    constexpr int kAxisPlus[3][4] = {{1, 4, 5, 8}, {1, 2, 5, 6}, {1, 2, 3, 4}};
    constexpr int kAxisMinus[3][4] = {{2, 3, 6, 7}, {3, 4, 7, 8}, {5, 6, 7, 8}};
    double best = -1.0;
    for (int a = 0; a < 3; ++a) {
      double axis[3] = {0.0, 0.0, 0.0}, len = 0.0;
      for (int j = 0; j < 4; ++j)
        for (int d = 0; d < 3; ++d)
          axis[d] += m.coord[3 * std::int64_t{en[kAxisPlus[a][j] - 1] - 1} + d] -
                     m.coord[3 * std::int64_t{en[kAxisMinus[a][j] - 1] - 1} + d];
      normalize_vector(axis, len);
      const double c = std::fabs(dot_product(axis, n));
      // The absolute value makes the sense of the axis irrelevant, and a tie goes to the later
      // axis. Starting from -1 lets the first axis qualify even when it is perpendicular to n, as
      // b must end up between 1 and 3 to index the line table.
      if (c >= best) {
        best = c;
        b = a + 1;
      }
    }
  }
  double pos[64][3];
  int flags[64] = {};
  load_positions(m, en, 64, pos);
  int list[kFaceCapacity];
  const int count = collect_faces(m, en, 8, e, list, kFaceCapacity);
  for (int c = 0; c < 8; ++c) flags[c] = m.iproj[en[c] - 1] == 1 ? 1 : 0;
  straighten_hexc_edges(pos, flags);
  // Surface nodes onto the nearest accepted external face.
  for (int l = 0; l < 56 && count > 0; ++l) {
    // Indices 56 to 63 are interior nodes and are left out of the loop, since they cannot lie on
    // the surface.
    const int node = en[l];
    if (flags[l] == 0 || !node_external(m, node)) continue;
    const double* nn = m.node_norm + 3 * std::int64_t{node - 1};
    double best = 1e9;
    // The copy keeps every face projecting from the same straightened position, because an
    // accepted hit overwrites pos[l] while the loop is still running.
    const double start[3] = {pos[l][0], pos[l][1], pos[l][2]};
    for (int j = 0; j < count; ++j) {
      const int f = list[j];
      const double* fn = m.face_norm + 3 * std::int64_t{f - 1};
      if (dot_product(nn, fn) < 0.0 || std::fabs(dot_product(n, fn)) < 0.1) continue;
      std::int32_t nodes[kMaxFaceNodes];
      int type = 0;
      double local[3], r = 0.0, shape[kMaxFaceNodes], fd = 1e10;
      if (!project_on_face(m, f, start, n, nodes, type, local, r, shape, fd)) continue;
      bool accepted;
      if (type % 2 == 1)
        accepted = local[0] > -0.01 && local[0] < 1.01 && local[1] > -0.01 && local[1] < 1.01 && local[2] > -0.01 &&
                   local[2] < 1.01;
      else
        accepted = std::fabs(local[0]) < 1.001 && std::fabs(local[1]) < 1.001;
      // The nearest face wins, whatever the list order. project_on_face presets fd to 1e10, above
      // the initial best of 1e9, so a face whose distance is never set cannot be chosen.
      if (accepted && fd < best) {
        projected_point(m, nodes, type, shape, pos[l]);
        best = fd;
      }
    }
  }
  // Has to follow the projection, so that inner nodes are spaced between the final ends. It also
  // replaces projected surface nodes that are inner nodes of a line in this direction.
  replace_flagged_inner_nodes(kHexcThroughLines[b - 1], pos, flags);
  store_positions(m, en, 64, pos);
}

// Same sequence as for the hexc element, but the through direction is fixed from triangle (1, 2,
// 5) to triangle (3, 4, 6), and a surface node takes the first acceptable face instead of the
// nearest.
void trim_reshape_pric(const TrimMesh& m, int e, const double* n) {
  const std::int32_t* en = m.node[1] + std::int64_t{e - 1} * 40;
  bool moved = false;
  for (int c = 0; c < 6; ++c) moved = moved || m.iproj[en[c] - 1] == 1;
  if (!moved) return;
  double pos[40][3];
  int flags[40] = {};
  load_positions(m, en, 40, pos);
  int list[kFaceCapacity];
  const int count = collect_faces(m, en, 6, m.count[0] + e, list, kFaceCapacity);
  for (int c = 0; c < 6; ++c) flags[c] = m.iproj[en[c] - 1] == 1 ? 1 : 0;
  for (const int k : kPricTriangleEdges) {
    const int* r = kPricEdgeNodes[k];
    if (flags[r[0] - 1] == 0 && flags[r[1] - 1] == 0) continue;
    thirds(pos[r[0] - 1], pos[r[1] - 1], pos[r[2] - 1], pos[r[3] - 1]);
    flags[r[2] - 1] = flags[r[3] - 1] = 1;
  }
  // The centres are set to the mean of their corners and flagged even if only the other triangle
  // moved. They come before the through lines because the last line runs between them.
  for (int d = 0; d < 3; ++d) {
    pos[36][d] = (pos[0][d] + pos[1][d] + pos[4][d]) / 3.0;
    pos[37][d] = (pos[2][d] + pos[3][d] + pos[5][d]) / 3.0;
  }
  flags[36] = flags[37] = 1;
  // This first pass gives the nodes between the triangles a starting position for the projection
  // and flags them for the second pass below.
  for (const auto& line : kPricThroughLines) {
    const int a = line[0] - 1, b = line[1] - 1;
    if (flags[a] == 0 && flags[b] == 0) continue;
    thirds(pos[a], pos[b], pos[line[2] - 1], pos[line[3] - 1]);
    flags[line[2] - 1] = flags[line[3] - 1] = 1;
  }
  for (int l = 0; l < 38 && count > 0; ++l) {
    const int node = en[l];
    if (flags[l] == 0 || !node_external(m, node)) continue;
    const double* nn = m.node_norm + 3 * std::int64_t{node - 1};
    for (int j = 0; j < count; ++j) {
      const int f = list[j];
      const double* fn = m.face_norm + 3 * std::int64_t{f - 1};
      if (dot_product(nn, fn) < 0.2 || std::fabs(dot_product(n, fn)) < 0.5) continue;
      std::int32_t nodes[kMaxFaceNodes];
      int type = 0;
      double local[3], r = 0.0, shape[kMaxFaceNodes], fd = 1e10, x[3];
      if (!project_on_face(m, f, pos[l], n, nodes, type, local, r, shape, fd)) continue;
      projected_point(m, nodes, type, shape, x);
      // The move is limited to 0.6 times the square root of the face area, so 1.2 for an area of
      // 4, and must lie within 60 degrees of the line of n. A node already on the face has cosine
      // 0 and simply stays.
      if (std::fabs(local[0]) < 1.001 && std::fabs(local[1]) < 1.001 &&
          std::fabs(r) < 0.6 * std::sqrt(m.face_area[f - 1]) && std::fabs(move_cosine(pos[l], x, n)) > 0.5) {
        for (int d = 0; d < 3; ++d) pos[l][d] = x[d];
        break;
      }
    }
  }
  // Spaces the inner nodes again, now between the projected ends of each line.
  replace_flagged_inner_nodes(kPricThroughLines, pos, flags);
  store_positions(m, en, 40, pos);
}

}  // namespace trim_detail
