/*
 * Converts between natural and global coordinates of elements and faces, and finds which element
 * around a node holds a point. Element queries gather nodal values into an ElementGeometry, form
 * weights and combine them. The inverse direction picks a solver by solid family, which repeats
 * that forward map and corrects the natural coordinates from the remaining misfit. The
 * containing-element search runs this inverse on the solids around a node, or around the members
 * of its split group. Face queries work alike through FaceGeometry and tangents, giving positions,
 * normals and areas.
 */
#include "core/mesh/point_location.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

// Integers per record of the split list; only the first, the member node, is read here.
constexpr int kSplitRecord = 12;
// Bound on the sum of squared corrections in natural coordinates, so 1e-6 stops the iteration at a
// correction of about 1e-3. It replaces a tolerance of exactly 0.
constexpr double kDefaultTolerance = 1e-6;

// The element's nodes and their current coordinates, gathered once per call.
struct ElementGeometry {
  // Zero marks an element type that has no geometry here; entries of x from count onwards are left
  // unset.
  int count = 0;
  double x[kMaxElementNodes][3];
};

int type_node_count(int type) {
  if (is_solid_type(type)) return kTypeNodes[type - 1];
  return type == ELEMENT_SHELL ? kShellNodes : 0;
}

// Valid only for a solid type or the shell: any other type would be looked up as a shell, so
// gather tests the node count before calling this.
std::int64_t node_list_at(int e, int type) {
  if (is_solid_type(type)) return element_position(element_arrays::node.base(type), e, kTypeNodes[type - 1]);
  return element_position(ip_shell_node, e, kShellNodes);
}

// Node coordinates of the element from a three-per-node array; a zero node
// entry gives zeros.
void gather(int e, int type, std::int64_t base, ElementGeometry& g) {
  // The base decides what is gathered: current coordinates, initial coordinates or velocities, all
  // stored three per node.
  g.count = type_node_count(type);
  if (g.count == 0) return;
  const std::int64_t at = node_list_at(e, type);
  for (int i = 0; i < g.count; ++i) {
    const int n = pool_i[at + i];
    if (n == 0) {
      g.x[i][0] = g.x[i][1] = g.x[i][2] = 0.0;
      continue;
    }
    const std::int64_t p = element_position(base, n, 3);
    for (int j = 0; j < 3; ++j) g.x[i][j] = pool_r[p + j];
  }
}

// Sum of weights times the gathered node values.
void combine(const ElementGeometry& g, const double* w, double* out) {
  double x = 0.0, y = 0.0, z = 0.0;
  for (int i = 0; i < g.count; ++i) {
    x += w[i] * g.x[i][0];
    y += w[i] * g.x[i][1];
    z += w[i] * g.x[i][2];
  }
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Interpolation weights at a natural point: shape values (or the
// non-negative weights) of the solid types; bilinear weights for the shell.
void point_weights(int type, const double* natural, bool nonneg, double* w) {
  // The shell has a single set of weights, so nonneg has no effect on it.
  if (type == ELEMENT_SHELL) {
    face_shape_values_quad(w, natural, 2);
  } else if (nonneg) {
    shape_values_solid_nonneg(natural, type, w);
  } else {
    shape_values_solid(natural, type, w);
  }
}

void position(const ElementGeometry& g, int type, const double* natural, double* xyz) {
  double w[kMaxElementNodes];
  point_weights(type, natural, false, w);
  combine(g, w, xyz);
}

inline void sub(const double* a, const double* b, double* c) {
  c[0] = a[0] - b[0];
  c[1] = a[1] - b[1];
  c[2] = a[2] - b[2];
}

// Unit normal of the cross product (u x v).
void unit_cross(const double* u, const double* v, double* n) {
  cross_product(u, v, n);
  double len = 0.0;
  normalize_vector(n, len);
}

// The three unit normals belong to the faces opposite nodes 1, 2 and 3, and each height is
// measured along its normal from that face to the node. Dividing by the height cancels the sign of
// the normal, so its orientation does not matter. The result is false only for a zero height; an
// iteration that ran out of passes still returns true.
bool locate_tetrahedron(const ElementGeometry& g, int type, const double* p, double* s, double tol) {
  const double* x1 = g.x[0];
  const double* x2 = g.x[1];
  const double* x3 = g.x[2];
  const double* x4 = g.x[3];
  double a[3], b[3], n[3][3];
  sub(x3, x4, a);
  sub(x2, x4, b);
  unit_cross(a, b, n[0]);
  sub(x3, x1, b);
  unit_cross(a, b, n[1]);
  sub(x2, x4, a);
  sub(x2, x1, b);
  unit_cross(a, b, n[2]);
  double h[3], d[4];
  sub(x1, x2, a);
  h[0] = dot_product(a, n[0]);
  sub(x2, x1, a);
  h[1] = dot_product(a, n[1]);
  sub(x3, x4, a);
  h[2] = dot_product(a, n[2]);
  // A tetrahedron without volume has a zero height.
  const bool proper = h[0] != 0.0 && h[1] != 0.0 && h[2] != 0.0;

  double r[3];
  sub(p, x4, r);
  // Exact for a straight-sided element. With p at node 1, r has the component h[0] along n[0] and
  // none along n[1] and n[2], so s becomes (1, 0, 0, 0).
  for (int k = 0; k < 3; ++k) s[k] = dot_product(r, n[k]) / h[k];
  s[3] = 1.0 - s[0] - s[1] - s[2];
  // A tolerance of 1 or more asks for the straight-sided estimate alone.
  if (tol >= 1.0) return proper;

  // Higher-order elements can be curved, so the estimate is corrected by a tenth of the remaining
  // misfit per pass. The four entries of d add up to zero, which keeps the sum of s at 1.
  for (int i = 1;; ++i) {
    double x[3];
    position(g, type, s, x);
    sub(p, x, r);
    for (int k = 0; k < 3; ++k) d[k] = dot_product(r, n[k]) / h[k];
    d[3] = -d[0] - d[1] - d[2];
    double e = 0.0;
    for (int k = 0; k < 4; ++k) {
      s[k] += 0.1 * d[k];
      e += d[k] * d[k];
    }
    if (e <= tol) return proper;
    // After 100 passes a point clearly outside is given up, and pass 201 ends the loop in any
    // case. That cap matters when a zero height has made the values non-finite, since NaN fails
    // the test against tol.
    if (i > 100 && std::min(std::min(s[0], s[1]), std::min(s[2], s[3])) < -0.1) return proper;
    if (i > 200) return proper;
  }
}

// The Jacobian comes from the eight corner nodes only and is inverted once, while the misfit uses
// the full interpolation of the type. The fixed inverse therefore steers the corrections but does
// not decide which point they settle on.
bool locate_hexahedron(const ElementGeometry& g, int type, const double* p, double* s, double tol) {
  static constexpr double kSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Jacobian of the trilinear map at the centre, by columns.
  double jac[9] = {};
  for (int a = 0; a < 8; ++a)
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 3; ++j) jac[3 * c + j] += kSign[a][c] * g.x[a][j] / 8.0;
  double jinv[9], det = 0.0;
  inv_3x3(jac, jinv, det);
  const bool proper = det != 0.0 && std::isfinite(det);
  // The fourth entry is cleared although a hexahedron has three coordinates, so natural needs room
  // for four values whatever the solid type.
  s[0] = s[1] = s[2] = s[3] = 0.0;
  if (tol >= 1.0) return proper;

  for (int i = 1;; ++i) {
    double x[3], r[3], d[3];
    position(g, type, s, x);
    sub(p, x, r);
    matvec_3x3(r, d, jinv, 0);
    // Damped correction. In an undistorted brick the misfit shrinks by 0.8 per pass: a target at
    // 0.5 on one axis starts with e = 0.25, drops below 1e-6 on pass 29 and leaves s short of 0.5
    // by about 0.0008.
    for (int k = 0; k < 3; ++k) s[k] += 0.2 * d[k];
    const double m = std::max(std::fabs(s[0]), std::max(std::fabs(s[1]), std::fabs(s[2])));
    const double e = dot_product(d, d);
    if (i <= 200) {
      // Running away and converging return the same value, so the caller has to judge by the
      // coordinates themselves.
      if (m > 1e6 || e <= tol) return proper;
    } else {
      // Only a result that looks inside but is still clearly unconverged gets the marker values.
      // Coordinates beyond 1.1 are left as they are, because they already say outside.
      if (m <= 1.1 && e > 10.0 * tol) {
        s[0] = kHexUnconverged;
        s[1] = -kHexUnconverged;
      }
      return proper;
    }
  }
}

// Direction of one triangle coordinate of a prism: the unit normal of the
// quadrilateral face where it is 0 (from the face's diagonal product) and the
// height from that face's centre to the midpoint of the edge where it is 1.
struct PrismDirection {
  double n[3];
  double h;
};

// The node numbers in face, edge and diagonals are 1-based. The height is negative when the normal
// points away from the edge; callers divide by it, which cancels the sign.
PrismDirection prism_direction(const ElementGeometry& g, const int (&face)[4], const int (&edge)[2],
                               const int (&diagonals)[4]) {
  PrismDirection out{};
  double centre[3] = {}, mid[3], v[3], d1[3], d2[3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) centre[j] += g.x[face[i] - 1][j] / 4.0;
  for (int j = 0; j < 3; ++j) mid[j] = (g.x[edge[0] - 1][j] + g.x[edge[1] - 1][j]) / 2.0;
  sub(mid, centre, v);
  sub(g.x[diagonals[0] - 1], g.x[diagonals[1] - 1], d1);
  sub(g.x[diagonals[2] - 1], g.x[diagonals[3] - 1], d2);
  unit_cross(d1, d2, out.n);
  out.h = dot_product(out.n, v);
  return out;
}

bool locate_prism(const ElementGeometry& g, int type, const double* p, double* s, double tol) {
  // Faces, opposite edges and diagonal products (X_a - X_b) x (X_c - X_d).
  static constexpr int kFace1234[4] = {1, 2, 3, 4}, kFace1465[4] = {1, 4, 6, 5}, kFace2365[4] = {2, 3, 6, 5};
  static constexpr int kEdge56[2] = {5, 6}, kEdge23[2] = {2, 3}, kEdge14[2] = {1, 4};
  static constexpr int kDiag1234[4] = {3, 1, 4, 2}, kDiag1465[4] = {4, 5, 6, 1}, kDiag2365[4] = {3, 5, 2, 6};
  // The first triangle coordinate is 1 on edge 5-6 for PRIL but on edge 1-4 for the other prisms,
  // so its face and edge depend on the type. The second is 1 on edge 2-3 for both.
  const PrismDirection r1 = type == ELEMENT_PRIL ? prism_direction(g, kFace1234, kEdge56, kDiag1234)
                                                 : prism_direction(g, kFace2365, kEdge14, kDiag2365);
  const PrismDirection r2 = prism_direction(g, kFace1465, kEdge23, kDiag1465);
  double axis[3];
  // Runs from the mean of nodes 1, 2 and 5 to the mean of nodes 3, 4 and 6, which is the full
  // thickness. The thickness coordinate spans -1 to 1, hence the factor 2 in d[3]: a misfit of 1
  // along a length of 4 gives 0.5.
  for (int j = 0; j < 3; ++j)
    axis[j] = (g.x[2][j] + g.x[3][j] + g.x[5][j] - g.x[0][j] - g.x[1][j] - g.x[4][j]) / 3.0;
  double length = 0.0;
  normalize_vector(axis, length);
  const bool proper = r1.h != 0.0 && r2.h != 0.0 && length != 0.0;

  s[0] = s[1] = s[2] = 1.0 / 3.0;
  s[3] = 0.0;
  if (tol >= 1.0) return proper;

  for (int i = 1;; ++i) {
    double x[3], r[3], d[4];
    position(g, type, s, x);
    sub(p, x, r);
    d[0] = dot_product(r, r1.n) / r1.h;
    d[1] = dot_product(r, r2.n) / r2.h;
    // Makes the three triangle corrections cancel, so s[0] + s[1] + s[2] stays at the starting
    // value of 1.
    d[2] = -d[0] - d[1];
    d[3] = 2.0 * dot_product(r, axis) / length;
    const double e = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
    // Limits the move of one pass to a length of 0.1. For e = 4 the correction has length 2 and
    // the step is 0.025, a move of 0.05.
    const double step = 0.1 / std::max(1.0, e);
    for (int k = 0; k < 4; ++k) s[k] += step * d[k];
    if (e <= tol) return proper;
    if (i > 100 && (std::min(s[0], std::min(s[1], s[2])) < -0.1 || std::fabs(s[3]) > 1.1)) return proper;
    if (i > 200) {
      // The marker is set only for a large remaining misfit; with e between tol and 1 the last
      // estimate is returned unmarked.
      if (e > 1.0) s[0] = s[1] = s[2] = s[3] = kPrismUnconverged;
      return proper;
    }
  }
}

// The caller must have checked is_solid_type, since the default branch treats whatever is left as
// a prism. The result tells whether the geometry is usable, not whether the iteration converged.
bool locate(const ElementGeometry& g, int type, const double* target, double* natural, double tol) {
  switch (solid_family(type)) {
    case 0: return locate_tetrahedron(g, type, target, natural, tol);
    case 1: return locate_hexahedron(g, type, target, natural, tol);
    default: return locate_prism(g, type, target, natural, tol);
  }
}

// Candidate test of the containing-element search.
bool accept_candidate(const double* point, int e, int t, double* natural) {
  // Overwrites natural for each candidate, so after a search without a hit it holds the last one
  // tried, and only a nonzero element tells success.
  element_global_to_local(e, t, point, natural, 0.0);
  switch (solid_family(t)) {
    case 1:
      // Hexahedra take points slightly beyond their faces, whereas tetrahedra want every
      // coordinate above 1e-4, so a point on a tetrahedron's face, with a coordinate of 0, is
      // rejected. Prisms are never accepted.
      return std::max(std::fabs(natural[0]), std::max(std::fabs(natural[1]), std::fabs(natural[2]))) < 1.0001;
    case 0:
      return natural[0] > 1e-4 && natural[1] > 1e-4 && natural[2] > 1e-4 && natural[3] > 1e-4;
    default:
      return false;
  }
}

// Candidates around one node; true when one was accepted.
bool search_node(const double* point, int node, double* natural, int& element, int& type, const int* ccon1,
                 const int* ccon2) {
  // Rows are 1-based with the end in the next entry: starts 1 and 4 for node 1 mean slots 1 to 3,
  // read as (element, type) pairs from integers 0 to 5 of ccon2. The first accepted solid wins, so
  // table order decides between overlapping candidates.
  for (int s = ccon1[node - 1]; s < ccon1[node]; ++s) {
    const int e = ccon2[2 * (s - 1)];
    const int t = ccon2[2 * (s - 1) + 1];
    if (!is_solid_type(t)) continue;
    if (accept_candidate(point, e, t, natural)) {
      element = e;
      type = t;
      return true;
    }
  }
  return false;
}

// Reference coordinates of the face nodes (four-decimal values).
constexpr double kTri[10][3] = {{1, 0, 0},
                                {0, 1, 0},
                                {0, 0, 1},
                                {0.6667, 0.3333, 0},
                                {0.3333, 0.6667, 0},
                                {0, 0.6667, 0.3333},
                                {0, 0.3333, 0.6667},
                                {0.3333, 0, 0.6667},
                                {0.6667, 0, 0.3333},
                                {0.3333, 0.3333, 0.3333}};
constexpr double kTri6[3][3] = {{0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
constexpr double kQuad[16][3] = {{-1, -1, 0},           {1, -1, 0},           {1, 1, 0},
                                 {-1, 1, 0},            {-0.3333, -1, 0},     {0.3333, -1, 0},
                                 {1, -0.3333, 0},       {1, 0.3333, 0},       {0.3333, 1, 0},
                                 {-0.3333, 1, 0},       {-1, 0.3333, 0},      {-1, -0.3333, 0},
                                 {-0.3333, -0.3333, 0}, {0.3333, -0.3333, 0}, {0.3333, 0.3333, 0},
                                 {-0.3333, 0.3333, 0}};
constexpr double kQuad9[5][3] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};

// Odd types are triangles and even types quadrilaterals; position is 0-based. Types 3 and 4 share
// the corner rows but take their other nodes from tables of their own: type 3 at position 4 reads
// kTri6[1], which is (0, 0.5, 0.5).
const double* face_reference_row(int face_type, int position) {
  switch (face_type) {
    case 1:
    case 5:
      return kTri[position];
    case 3:
      return position < 3 ? kTri[position] : kTri6[position - 3];
    case 2:
    case 6:
      return kQuad[position];
    case 4:
      return position < 4 ? kQuad[position] : kQuad9[position - 4];
    default:
      return nullptr;
  }
}

// Face node coordinates (current) for the face's nodes.
struct FaceGeometry {
  int type = 0;
  int count = 0;
  double x[kMaxFaceNodes][3];
};

bool gather_face(int face, FaceGeometry& g) {
  g.type = face_type(face);
  g.count = face_type_node_count(g.type);
  // A type without nodes fails here, and the callers then return the zeros they stored beforehand.
  if (g.count == 0) return false;
  int nodes[kMaxFaceNodes];
  face_nodes(face, nodes);
  for (int i = 0; i < g.count; ++i) {
    if (nodes[i] == 0) {
      g.x[i][0] = g.x[i][1] = g.x[i][2] = 0.0;
      continue;
    }
    const std::int64_t p = element_position(ip_node_coord, nodes[i], 3);
    for (int j = 0; j < 3; ++j) g.x[i][j] = pool_r[p + j];
  }
  return true;
}

// Tangents t1 = sum dN/du X and t2 = sum dN/dv X from a derivative array of
// leading dimension `lead`.
void tangents(const FaceGeometry& g, const double* derivs, int lead, double* t1, double* t2) {
  // The second derivative block starts at lead, so lead must be the constant that sized the array,
  // even for a face with fewer nodes.
  t1[0] = t1[1] = t1[2] = t2[0] = t2[1] = t2[2] = 0.0;
  for (int i = 0; i < g.count; ++i)
    for (int j = 0; j < 3; ++j) {
      t1[j] += derivs[i] * g.x[i][j];
      t2[j] += derivs[lead + i] * g.x[i][j];
    }
}

void copy_node_values(int id, std::int64_t base, double* out) {
  const int n = node_u2i(id, 76);  // unknown IDs end the run under *FUNCTION
  const std::int64_t p = element_position(base, n, 3);
  for (int j = 0; j < 3; ++j) out[j] = pool_r[p + j];
}

}  // namespace

// A type that is not solid gets the prism marker in all four entries. The geometry verdict of
// locate is dropped here; corner_global_to_local returns it.
void element_global_to_local(int e, int type, const double* target, double* natural, double tolerance) {
  const double tol = tolerance == 0.0 ? kDefaultTolerance : tolerance;
  if (!is_solid_type(type)) {
    natural[0] = natural[1] = natural[2] = natural[3] = kPrismUnconverged;
    return;
  }
  ElementGeometry g;
  gather(e, type, ip_node_coord, g);
  locate(g, type, target, natural, tol);
}

// Works on coordinates handed in rather than on the model. Despite the name, corners must hold
// three values for every node of the type, not just for its corners.
bool corner_global_to_local(int type, const double* corners, const double* target, double* natural,
                            double tolerance) {
  const double tol = tolerance == 0.0 ? kDefaultTolerance : tolerance;
  if (!is_solid_type(type)) {
    natural[0] = natural[1] = natural[2] = natural[3] = kPrismUnconverged;
    return false;
  }
  ElementGeometry g;
  g.count = kTypeNodes[type - 1];
  for (int i = 0; i < g.count; ++i)
    for (int j = 0; j < 3; ++j) g.x[i][j] = corners[3 * i + j];
  return locate(g, type, target, natural, tol);
}

// Runs the search on the model's own tables. Without split groups the split pointers are passed as
// null, so the split tables are not touched.
void find_node_element_containing_point(const double* point, int node, double* natural, int& element, int& type) {
  const bool split = model_counts.split_group_count > 0;
  find_node_element_containing_point_conn(point, node, natural, element, type, pool_i + ip_node_ccon1,
                                          pool_i + ip_node_ccon2, split ? pool_i + ip_split_ptr : nullptr,
                                          split ? pool_i + ip_split_list : nullptr,
                                          split ? pool_i + ip_split_n2g : nullptr);
}

// The search covers only elements attached to the given node, or to the members of its split
// group, because the copies of a split node each carry part of the surrounding elements. Element
// and type stay 0 when nothing is accepted or node is not positive.
void find_node_element_containing_point_conn(const double* point, int node, double* natural, int& element,
                                             int& type, const int* ccon1, const int* ccon2, const int* split_ptr,
                                             const int* split_list, const int* split_n2g) {
  element = type = 0;
  if (node <= 0) return;
  const int group = (split_ptr != nullptr && split_list != nullptr && split_n2g != nullptr)
                        ? split_n2g[2 * (node - 1) + 1]
                        : 0;
  if (group == 0) {
    search_node(point, node, natural, element, type, ccon1, ccon2);
    return;
  }
  for (int r = split_ptr[group - 1]; r < split_ptr[group]; ++r) {
    const int member = split_list[kSplitRecord * (r - 1)];
    if (member <= 0) continue;
    if (search_node(point, member, natural, element, type, ccon1, ccon2)) return;
  }
}

void element_point_coord(int e, int type, const double* natural, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  ElementGeometry g;
  gather(e, type, ip_node_coord, g);
  if (g.count == 0) return;
  position(g, type, natural, xyz);
}

// Uses the non-negative weights, unlike element_point_coord, so for a solid the two can weight the
// same nodes differently at the same natural point.
void element_point_velocity(int e, int type, const double* natural, double* velocity) {
  velocity[0] = velocity[1] = velocity[2] = 0.0;
  ElementGeometry g;
  gather(e, type, ip_node_velo, g);
  if (g.count == 0) return;
  double w[kMaxElementNodes];
  point_weights(type, natural, true, w);
  combine(g, w, velocity);
}

// Gives zeros for a type that is not solid or a point number out of range. TETL uses point 1
// whatever k is, so k is not checked for it.
void ip_initial_coord(int e, int type, int k, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  if (!is_solid_type(type)) return;
  const int point = type == ELEMENT_TETL ? 1 : k;
  if (point < 1 || point > kTypePoints[type - 1]) return;
  ElementGeometry g;
  gather(e, type, ip_node_ini_coord, g);
  combine(g, ip_shape_values(type, point), xyz);
}

// For triangles natural[2] is recomputed from the first two and written back, so the caller's
// array must be writable and hold three entries.
void face_point_coord(int face, double* natural, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  FaceGeometry g;
  if (!gather_face(face, g)) return;
  double values[kMaxFaceNodes];
  if (g.type % 2 != 0) {
    natural[2] = 1.0 - natural[0] - natural[1];
    face_shape_values_tri(values, natural, g.type);
  } else {
    face_shape_values_quad(values, natural, g.type);
  }
  for (int i = 0; i < g.count; ++i)
    for (int j = 0; j < 3; ++j) xyz[j] += values[i] * g.x[i][j];
}

// Unlike face_point_coord, this takes the third triangle coordinate as given. For quadrilaterals
// it may move natural[0] and natural[1] in the caller's array.
void face_normal_at(int face, double* natural, double* normal) {
  normal[0] = normal[1] = normal[2] = 0.0;
  FaceGeometry g;
  if (!gather_face(face, g)) return;
  double values[kMaxFaceNodes];
  double t1[3], t2[3];
  if (g.type % 2 != 0) {
    double derivs[2 * kTriDerivLead];
    face_shape_and_derivs_tri(values, derivs, natural, g.type);
    tangents(g, derivs, kTriDerivLead, t1, t2);
  } else {
    constexpr double kShrink = static_cast<double>(0.95f);
    double derivs[2 * kQuadDerivLead];
    for (int attempt = 1; attempt <= 100; ++attempt) {
      face_shape_and_derivs_quad(values, derivs, natural, g.type);
      tangents(g, derivs, kQuadDerivLead, t1, t2);
      double len = 0.0;
      normalize_vector(t1, len);
      normalize_vector(t2, len);
      // Where an edge has collapsed, the tangents can become parallel and their cross product
      // gives no usable direction. A cosine above 0.99, an angle under about 8 degrees, pulls the
      // point 5 percent towards the centre and tries again, up to 100 times.
      if (std::fabs(dot_product(t1, t2)) <= 0.99) break;
      natural[0] *= kShrink;
      natural[1] *= kShrink;
    }
  }
  unit_cross(t1, t2, normal);
}

// A node that is not on the face gives zeros, which is also the centre of a quadrilateral, so the
// caller must know that the node belongs to the face. If a node is repeated, its first position
// counts.
void face_node_natural_coords(int face, int node, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  const int type = face_type(face);
  const int n = face_type_node_count(type);
  int nodes[kMaxFaceNodes];
  face_nodes(face, nodes);
  for (int i = 0; i < n; ++i) {
    if (nodes[i] != node) continue;
    const double* row = face_reference_row(type, i);
    for (int j = 0; j < 3; ++j) xyz[j] = row[j];
    return;
  }
}

// Integrates the length of the tangents' cross product over the face, so curved faces are covered
// too. Nothing here tests whether the face is external.
double external_face_area(int face) {
  FaceGeometry g;
  if (!gather_face(face, g)) return 0.0;
  double values[kMaxFaceNodes];
  double t1[3], t2[3], c[3];
  double area = 0.0;
  if (g.type % 2 == 0) {
    // Four points per direction (single-precision constants), xi fastest.
    static const double kPoint[4] = {static_cast<double>(-0.8611f), static_cast<double>(-0.34f),
                                     static_cast<double>(0.34f), static_cast<double>(0.8611f)};
    static const double kOuterOuter = static_cast<double>(0.12069f);
    static const double kInnerInner = static_cast<double>(0.42598f);
    static const double kMixed = static_cast<double>(0.22666f);
    double derivs[2 * kQuadDerivLead];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const double point[3] = {kPoint[i], kPoint[j], 0.0};
        const bool outer_i = i == 0 || i == 3, outer_j = j == 0 || j == 3;
        // The 16 weights add up to 4 x 0.12069 + 4 x 0.42598 + 8 x 0.22666 = 3.99996, the area of
        // the reference square up to rounding.
        const double w = outer_i && outer_j ? kOuterOuter : (!outer_i && !outer_j ? kInnerInner : kMixed);
        face_shape_and_derivs_quad(values, derivs, point, g.type);
        tangents(g, derivs, kQuadDerivLead, t1, t2);
        cross_product(t1, t2, c);
        area += w * std::sqrt(dot_product(c, c));
      }
  } else {
    static const double kWeightA = static_cast<double>(0.22338158f);
    static const double kWeightB = static_cast<double>(0.1099517f);
    static constexpr double kA[2] = {0.108104, 0.445948};
    static constexpr double kB[2] = {0.816848, 0.091576};
    double derivs[2 * kTriDerivLead];
    for (int group = 0; group < 2; ++group) {
      const double* pair = group == 0 ? kA : kB;
      const double w = group == 0 ? kWeightA : kWeightB;
      for (int moving = 0; moving < 3; ++moving) {
        // Each group gives three points by moving the distinct coordinate round, and the
        // coordinates add up to 1, as in 0.108104 + 2 x 0.445948. The six weights also add up to
        // about 1; the factor 0.5 below is needed because the cross product spans a parallelogram,
        // twice the triangle.
        double point[3] = {pair[1], pair[1], pair[1]};
        point[moving] = pair[0];
        face_shape_and_derivs_tri(values, derivs, point, g.type);
        tangents(g, derivs, kTriDerivLead, t1, t2);
        cross_product(t1, t2, c);
        area += w * 0.5 * std::sqrt(dot_product(c, c));
      }
    }
  }
  return area;
}

// m is the largest overshoot beyond the reference range, negative inside. On a quadrilateral
// (1.005, 0, 0) gives 0.005 and passes with a tolerance of 0.01. The third entry counts there as
// well, so it must be set; for triangles the sum of the coordinates is not checked.
int natural_coords_inside(const double* natural, double face_type, double tolerance) {
  double m;
  if (face_type == 1.0 || face_type == 3.0 || face_type == 5.0) {
    m = std::max({-natural[0], -natural[1], -natural[2], natural[0] - 1.0, natural[1] - 1.0, natural[2] - 1.0});
  } else {
    m = std::max({std::fabs(natural[0]), std::fabs(natural[1]), std::fabs(natural[2])}) - 1.0;
  }
  return m <= tolerance ? 1 : 0;
}

void node_coord_by_id(int id, double* xyz) { copy_node_values(id, ip_node_coord, xyz); }

void node_velocity_by_id(int id, double* velocity) { copy_node_values(id, ip_node_velo, velocity); }
