/*
 * Moves the further nodes of curved faces and spreads the edge displacement inside hexahedra, in
 * stages that share one SmoothWork. project_trim_hole_faces fits faces to hole cylinders and sets
 * hole_face, which place_face_interior_nodes reads to leave those faces alone, so the projection
 * has to come first. propagate_interior_displacement has the feature flags refilled, then turns
 * edge_disp into interior_disp without touching a coordinate. The two stages that move nodes write
 * the current and the initial coordinates together, so both arrays hold the same position for a
 * moved node.
 */
#include "core/mesh_tools/curved_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/face_tables.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/face_access.h"

namespace {

using namespace mesh_tools_access;

// Normal (x3 - x1) x (x4 - x2) of a face's stored corners; returns false when
// it is the zero vector (the normal is then left zero).
bool face_normal(int f, double* n) { return corner_unit_normal(face_rec(f), n) != 0.0; }

// Local face numbering: corners first, then the further nodes in stored order.
int face_local_nodes(int f, int* nodes) {
  int list[kMaxFaceNodes];
  face_nodes(f, list);
  const int type = face_rec(f)[4];
  const int n = face_type_node_count(type);
  const int corners = face_rec(f)[3] != 0 ? 4 : 3;
  for (int i = 0; i < kMaxFaceNodes; ++i) nodes[i] = list[i];
  // The maximum keeps the corners inside the returned count even if the type's node count is
  // smaller.
  return std::max(n, corners);
}

// Edge-node slots of each face, counted from 1. The order matters: read backwards, the opposite
// face lists the nodes lying across the element, so slot 12 of face 5 pairs with slot 16, the last
// entry of face 6.
constexpr int kHexqFaceNodes[6][4] = {{17, 16, 20, 12}, {10, 19, 14, 18}, {9, 18, 13, 17},
                                      {20, 15, 19, 11}, {12, 11, 10, 9},  {13, 14, 15, 16}};
constexpr int kHexcFaceNodes[6][8] = {{25, 26, 24, 23, 32, 31, 15, 16}, {11, 12, 29, 30, 20, 19, 28, 27},
                                      {9, 10, 27, 28, 18, 17, 26, 25},  {31, 32, 22, 21, 30, 29, 13, 14},
                                      {16, 15, 14, 13, 12, 11, 10, 9},  {17, 18, 19, 20, 21, 22, 23, 24}};
// Face numbers count from 1 here, so both the index and the result need - 1 before they reach the
// tables.
constexpr int kOpposite[6] = {2, 1, 4, 3, 6, 5};

inline void set3(double* a, const double* b) {
  for (int d = 0; d < 3; ++d) a[d] = b[d];
}

// One smoothing sweep of the twelve further nodes of a sixteen-node face
// (local numbering 1-16, x[i] for node i + 1), each using the newest values.
void smooth_sixteen(double* const* x) {
  // A node keeps half of its own position and takes a quarter from each neighbour: at 0.6 between
  // neighbours at 0 and 2 it moves to 0.8. Corners are read but not moved.
  auto edge = [&](int i, int a, int b) {
    for (int d = 0; d < 3; ++d) x[i - 1][d] = (2.0 * x[i - 1][d] + x[a - 1][d] + x[b - 1][d]) / 4.0;
  };
  edge(5, 1, 6);
  edge(6, 2, 5);
  edge(7, 2, 8);
  edge(8, 3, 7);
  edge(9, 3, 10);
  edge(10, 4, 9);
  edge(11, 4, 12);
  edge(12, 1, 11);
  auto inner = [&](int i, int a, int b, int c, int e) {
    for (int d = 0; d < 3; ++d)
      x[i - 1][d] = (2.0 * x[i - 1][d] + (x[a - 1][d] + x[b - 1][d] + x[c - 1][d] + x[e - 1][d]) / 2.0) / 4.0;
  };
  // The inner nodes come after the edge nodes so that they average the edge positions just
  // smoothed. Their weights, 1/2 for the node and 1/8 for each of four neighbours, add up to 1, so
  // an evenly spaced flat grid stays as it is.
  inner(13, 12, 14, 5, 16);
  inner(14, 13, 7, 6, 15);
  inner(15, 16, 8, 14, 9);
  inner(16, 11, 15, 13, 10);
}

// Moves P along e1 and e2 until P - q1 is perpendicular to e1 and P - q2 to
// e2 (at most 1000 steps); false when an edge vector has zero length.
bool fit_point(double* P, const double* q1, const double* q2, const double* e1, const double* e2) {
  const double l1 = dot_product(e1, e1), l2 = dot_product(e2, e2);
  if (l1 == 0.0 || l2 == 0.0) return false;
  for (int it = 0; it < 1000; ++it) {
    double r1[3], r2[3];
    for (int d = 0; d < 3; ++d) {
      r1[d] = P[d] - q1[d];
      r2[d] = P[d] - q2[d];
    }
    // s1 and s2 are fractions of the edge vectors, not lengths. With e1 = (2, 0, 0) and r1 = (1,
    // 0, 0), s1 is -0.5 and the step moves P by -1 in x.
    const double s1 = -dot_product(r1, e1) / l1;
    const double s2 = -dot_product(r2, e2) / l2;
    // Only the larger correction is applied, because a step along one vector changes the other
    // residual unless the two are perpendicular.
    if (std::fabs(s1) > std::fabs(s2)) {
      for (int d = 0; d < 3; ++d) P[d] += s1 * e1[d];
    } else {
      for (int d = 0; d < 3; ++d) P[d] += s2 * e2[d];
    }
    // The test uses the sizes measured before the step, so the last move is still applied. Running
    // out of steps is not reported: P then keeps the position reached.
    if (std::max(std::fabs(s1), std::fabs(s2)) <= 0.001) break;
  }
  return true;
}

}  // namespace

void project_trim_hole_faces(SmoothWork& work) {
  const bool split = node_splitting_active();
  const std::int64_t holes_length =
      pool_slots[POOL_I][named_slot::ip_trim_nhole + 1].first - pool_slots[POOL_I][named_slot::ip_trim_nhole].first;
  auto hole_of = [&](int node) -> int {
    // A node index beyond the stored array counts as lying on no hole.
    return node >= 1 && node <= holes_length ? pool_i[ip_trim_nhole + node - 1] : 0;
  };
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const int type = face_rec(f)[4];
    int nodes[kMaxFaceNodes];
    const int count = face_local_nodes(f, nodes);
    if (split)
      for (int i = 0; i < count; ++i)
        if (nodes[i] != 0) nodes[i] = split_node_position(nodes[i]);
    const int corners = face_rec(f)[3] != 0 ? 4 : 3;
    const int h = hole_of(nodes[0]);
    if (h == 0) continue;
    bool same = true;
    // One shared corner is not enough: a face that merely touches the hole, or joins two holes, is
    // left alone.
    for (int i = 1; i < corners; ++i) same = same && hole_of(nodes[i]) == h;
    if (!same) continue;
    work.hole_face[f - 1] = 1;
    // Hole numbers count from 1, and each hole owns 20 reals: a point on the axis, the axis
    // direction, then the radius at index 6.
    const double* rec = pool_r + ip_trim_rhole + 20 * std::int64_t{h - 1};
    const double* p0 = rec;
    const double* axis = rec + 3;
    const double radius = rec[6];
    double* x[kMaxFaceNodes];
    for (int i = 0; i < count; ++i) x[i] = coord(nodes[i]);
    // Projection alone moves nodes only radially and leaves their spacing uneven, so sixteen-node
    // faces alternate it with smoothing.
    const int rounds = type == 6 ? 20 : 1;
    for (int round = 1; round <= rounds; ++round) {
      for (int i = corners; i < count; ++i) {
        double v[3];
        for (int d = 0; d < 3; ++d) v[d] = x[i][d] - p0[d];
        const double s = dot_product(v, axis);
        // Removing the axial part this way relies on the stored axis having unit length.
        for (int d = 0; d < 3; ++d) v[d] -= s * axis[d];
        const double r = std::sqrt(dot_product(v, v));
        // A node on the axis has no radial direction, and the division below would fail.
        if (r == 0.0) continue;
        // Scales the radial part to the radius: with radius 5 and r = 4, a quarter of v is added.
        for (int d = 0; d < 3; ++d) x[i][d] += (radius - r) / r * v[d];
      }
      // The last round is not smoothed, since smoothing would pull the nodes off the cylinder
      // again.
      if (type == 6 && round < rounds) smooth_sixteen(x);
    }
    for (int i = 0; i < count; ++i) set3(ini_coord(nodes[i]), x[i]);
  }
}

void mark_feature_nodes(SmoothWork& work) {
  std::fill(work.feature.begin(), work.feature.end(), 0);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (pool_i[ip_face_ext + f - 1] != 1) continue;
    double n[3];
    face_normal(f, n);
    const std::int32_t* c = face_rec(f);
    for (int i = 0; i < 4; ++i) {
      // A triangle has no fourth corner, so its third is simply tested twice.
      const int node = i == 3 && c[3] == 0 ? c[2] : c[i];
      if (node == 0) continue;
      const double* nn = pool_r + ip_node_norm + 3 * std::int64_t{node - 1};
      // Below 0.9 the node normal and the face normal differ by more than about 26 degrees. The
      // absolute value makes the sign of either normal irrelevant. A face with a zero normal gives
      // 0 and marks its corners.
      if (std::fabs(dot_product(nn, n)) < 0.9) work.feature[node - 1] = 1;
    }
  }
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{x - 1};
    // Further nodes inherit the mark only when both end nodes of the edge carry it.
    if (work.feature[rec[0] - 1] != 1 || work.feature[rec[1] - 1] != 1) continue;
    if (rec[2] != 0) work.feature[rec[2] - 1] = 1;
    if (rec[3] != 0) work.feature[rec[3] - 1] = 1;
  }
}

// Fills interior_disp from the displacement of the nodes across each element. The early return
// also asks for positive zeros, because one pass would turn a -0.0 into +0.0; skipping is thus
// exactly equal to running.
void propagate_interior_displacement(SmoothWork& work) {
  // Only faces of quadratic and cubic hexahedra add displacement; without
  // them every pass keeps the zero displacement the work arrays start with.
  if (model_counts.element_type_counts[ELEMENT_HEXQ - 1] == 0 && model_counts.element_type_counts[ELEMENT_HEXC - 1] == 0 &&
      std::all_of(work.interior_disp.begin(), work.interior_disp.end(), [](double d) { return d == 0.0 && !std::signbit(d); }))
    return;
  // The creases are needed by the passes alone.
  mark_feature_nodes(work);
  const int nodes = model_counts.node_count;
  const bool split = node_splitting_active();
  std::vector<double> acc(3 * static_cast<std::size_t>(nodes));
  std::vector<double> hits(static_cast<std::size_t>(nodes));
  double* D = work.interior_disp.data();
  // D is read throughout a pass and replaced only at its end, so element order affects no more
  // than rounding and a displacement advances one layer per pass.
  for (int pass = 0; pass < 10; ++pass) {
    std::fill(acc.begin(), acc.end(), 0.0);
    std::fill(hits.begin(), hits.end(), 0.0);
    for (const int type : {ELEMENT_HEXQ, ELEMENT_HEXC}) {
      const bool cubic = type == ELEMENT_HEXC;
      const int per_face = cubic ? 8 : 4;
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        int faces[6];
        element_faces(e, type, faces);
        const std::int32_t* list = element_node_list(e, type);
        for (int k = 1; k <= 6; ++k) {
          const int f = faces[k - 1];
          if (f <= 0) continue;
          const int* table = cubic ? kHexcFaceNodes[k - 1] : kHexqFaceNodes[k - 1];
          const int* opposite = cubic ? kHexcFaceNodes[kOpposite[k - 1] - 1] : kHexqFaceNodes[kOpposite[k - 1] - 1];
          bool all_interior = true;
          // The interior flags are looked up with the element's own node numbers, before any split
          // mapping.
          for (int j = 0; j < per_face && all_interior; ++j) all_interior = work.interior[list[table[j] - 1] - 1] == 1;
          if (!all_interior) continue;
          const int owners = face_elements(f);
          bool inside = false;
          if (owners == 2) {
            const std::int32_t* a = face_pair(f, 1);
            const std::int32_t* b = face_pair(f, 2);
            // Two owners must agree in element type and part; a face between parts or between
            // element types passes nothing on.
            inside = a[1] == b[1] && element_part(a[0], a[1]) == element_part(b[0], b[1]);
          } else if (owners == 1) {
            // With split nodes, a face with a single owner can still have a neighbour.
            inside = split && split_face_neighbor(f) != 0;
          }
          if (!inside) continue;
          double nf[3];
          face_normal(f, nf);
          for (int j = 1; j <= per_face; ++j) {
            int q = list[table[j - 1] - 1];
            // Walking the opposite face backwards yields the node p across the element from q.
            int p = list[opposite[per_face - j] - 1];
            if (cubic && split) {
              q = split_node_position(q);
              p = split_node_position(p);
            }
            double v[3];
            for (int d = 0; d < 3; ++d) v[d] = work.edge_disp[3 * (p - 1) + d] + D[3 * (p - 1) + d];
            const double len = std::sqrt(dot_product(v, v));
            const double* nq = pool_r + ip_node_norm + 3 * std::int64_t{q - 1};
            if (cubic && work.feature[q - 1] == 1) continue;
            // Cubic elements count each visit, even one that adds nothing, which lowers the mean;
            // quadratic ones count only real contributions.
            if (cubic) hits[q - 1] += 1.0;
            if (len <= 0.0) continue;
            const double vh[3] = {v[0] / len, v[1] / len, v[2] / len};
            const double c1 = std::fabs(dot_product(vh, nf));
            const double c2 = dot_product(nq, vh);
            // Accepts only a displacement nearly normal to the face and nearly tangent to the
            // surface at q.
            if (!(c1 > 0.9 && std::fabs(c2) < 0.1)) continue;
            if (cubic) {
              // Takes out what is left along the node normal, so cubic nodes slide along the
              // surface.
              const double s = dot_product(v, nq);
              for (int d = 0; d < 3; ++d) acc[3 * (q - 1) + d] += v[d] - s * nq[d];
            } else {
              for (int d = 0; d < 3; ++d) acc[3 * (q - 1) + d] += v[d];
              hits[q - 1] += 1.0;
            }
          }
        }
      }
    }
    // Half of the new mean is blended with half of the old value. Under a constant input d, the
    // first layer holds d/2 after one pass and 3d/4 after two. A node without hits divides by 1
    // instead of 0, and its value halves.
    for (int n = 0; n < nodes; ++n)
      for (int d = 0; d < 3; ++d) D[3 * n + d] = 0.5 * acc[3 * n + d] / std::max(1.0, hits[n]) + 0.5 * D[3 * n + d];
  }
}

void place_face_interior_nodes(SmoothWork& work) {
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (work.hole_face[f - 1] == 1) continue;
    // Only faces with interior nodes (types 4 to 6) are placed: the type is
    // tested before the normal is computed.
    const int type = face_rec(f)[5];
    if (type != 4 && type != 5 && type != 6) continue;
    double n[3];
    if (!face_normal(f, n)) continue;
    int nodes[kMaxFaceNodes];
    face_local_nodes(f, nodes);
    const int corners = face_rec(f)[3] != 0 ? 4 : 3;
    // The first node behind the corners decides for the whole face: if it was given, nothing here
    // moves.
    if (nodes[corners] <= work.first_new) continue;
    auto x = [&](int i) { return coord(nodes[i - 1]); };
    if (type == 5) {
      if (nodes[9] == 0) continue;
      double p[3] = {0.0, 0.0, 0.0};
      for (int d = 0; d < 3; ++d) {
        double edge = 0.0, corner = 0.0;
        for (int i = 4; i <= 9; ++i) edge += x(i)[d];
        for (int i = 1; i <= 3; ++i) corner += x(i)[d];
        // The weights 1.5 and -0.5 add up to 1, so straight, evenly divided edges give the
        // centroid. With corners at height 0 and edge nodes averaging 0.2, the centre rises to
        // 0.3.
        p[d] = 1.5 * edge / 6.0 - 0.5 * corner / 3.0;
      }
      set3(x(10), p);
      set3(ini_coord(nodes[9]), p);
      continue;
    }
    double c[3];
    for (int d = 0; d < 3; ++d) c[d] = 0.25 * (x(1)[d] + x(2)[d] + x(3)[d] + x(4)[d]);
    // One node to fit: a and b lie on opposite edges, c and d on the other two, and w is the share
    // of a and of c.
    struct Fit {
      int node, a, b, c, d;
      double w;
    };
    const Fit quad9[1] = {{9, 5, 7, 6, 8, 0.5}};
    // Node 13 sits next to corner 1, so nodes 5 and 12 weigh 2/3 and the nodes facing them, 10 and
    // 7, weigh 1/3.
    const Fit quad16[4] = {{13, 5, 10, 12, 7, 2.0 / 3.0},
                           {14, 6, 9, 7, 12, 2.0 / 3.0},
                           {15, 9, 6, 8, 11, 2.0 / 3.0},
                           {16, 10, 5, 11, 8, 2.0 / 3.0}};
    const Fit* fits = type == 4 ? quad9 : quad16;
    const int count = type == 4 ? 1 : 4;
    for (int i = 0; i < count; ++i) {
      const Fit& fit = fits[i];
      if (nodes[fit.node - 1] == 0) continue;
      double q1[3], q2[3], e1[3], e2[3];
      for (int d = 0; d < 3; ++d) {
        q1[d] = fit.w * x(fit.a)[d] + (1.0 - fit.w) * x(fit.b)[d];
        q2[d] = fit.w * x(fit.c)[d] + (1.0 - fit.w) * x(fit.d)[d];
        e1[d] = x(fit.b)[d] - x(fit.a)[d];
        e2[d] = x(fit.d)[d] - x(fit.c)[d];
      }
      double r1[3], r2[3];
      for (int d = 0; d < 3; ++d) {
        r1[d] = q1[d] - c[d];
        r2[d] = q2[d] - c[d];
      }
      // Both pairs of edges add their bulge above the corner mean: heights 0.2 and 0.1 give h =
      // 0.3.
      const double h = dot_product(r1, n) + dot_product(r2, n);
      double P[3];
      // h is added to the current position, so the node must still be at its unlifted place; a
      // repeated call would lift it again.
      for (int d = 0; d < 3; ++d) P[d] = x(fit.node)[d] + h * n[d];
      // If two facing edge nodes coincide there is no direction to fit along, and the node keeps
      // its old position in both arrays.
      if (!fit_point(P, q1, q2, e1, e2)) continue;
      set3(x(fit.node), P);
      set3(ini_coord(nodes[fit.node - 1]), P);
    }
  }
}
