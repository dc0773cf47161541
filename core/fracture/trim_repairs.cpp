// Repairs of the new corner positions of a cut (in ip_trim_xproj): the snap
// of corners to a bend of the line, the face-pair repair of folded cut
// elements, the degenerate-corner repair of thin slivers and the
// folded-face repair of quadrilateral faces.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/fracture/trim_mesh.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/tensor_math.h"

namespace trim_detail {
namespace {

// Corner triples (a, a1, a2; b, b1, b2) of the degenerate-corner repair and
// the opposite edge of each hexahedron edge.
constexpr int kOppositeEdge[12] = {7, 8, 5, 6, 3, 4, 1, 2, 11, 12, 9, 10};
// Row k - 1 belongs to edge k: a and b are its two ends, and a1, a2 and b1, b2 are the corners
// joined to them by the other edges. Edge 1 joins corners 1 and 2, so its row pairs 1 with 4 and
// 5, and 2 with 3 and 6.
constexpr int kCornerTriples[12][6] = {{1, 4, 5, 2, 3, 6}, {2, 1, 6, 3, 4, 7}, {3, 2, 7, 4, 1, 8},
                                       {4, 3, 8, 1, 2, 5}, {5, 1, 8, 6, 2, 7}, {6, 2, 5, 7, 3, 8},
                                       {7, 3, 6, 8, 4, 5}, {8, 4, 7, 5, 1, 6}, {1, 2, 4, 5, 6, 8},
                                       {2, 1, 3, 6, 5, 7}, {3, 2, 4, 7, 6, 8}, {4, 1, 3, 8, 5, 7}};
// The three edges, numbered from 1, that meet at each corner.
constexpr int kCornerEdges[8][3] = {{1, 4, 9}, {1, 2, 10}, {2, 3, 11}, {3, 4, 12},
                                    {5, 8, 9}, {5, 6, 10}, {6, 7, 11}, {7, 8, 12}};

// Node numbers start at 1 while the array starts at 0; the index is widened to 64 bits before it
// is multiplied by 3.
inline double* xp(const TrimMesh& m, int node) { return m.xproj + 3 * std::int64_t{node - 1}; }
inline bool marked(const TrimMesh& m, int node) { return m.iproj[node - 1] == 1; }

// The unit vector points from b to a, and len receives the distance between them, which pull_back
// uses as the edge length.
void unit_difference(const double* a, const double* b, double* out, double& len) {
  for (int d = 0; d < 3; ++d) out[d] = a[d] - b[d];
  normalize_vector(out, len);
}

int marked_corners(const TrimMesh& m, const std::int32_t* en) {
  int count = 0;
  for (int c = 0; c < 8; ++c) count += marked(m, en[c]) ? 1 : 0;
  return count;
}

}  // namespace

// Handles elements with exactly six marked corners whose cut normals differ strongly. The two
// marked corners opposite the unmarked edge slide along their own segments until they are level
// with the bend point, so they keep their distance from the segment's line.
void corner_snap(const TrimMesh& m, const CutState& c) {
  for (int e = 1; e <= m.count[0]; ++e) {
    const std::int32_t* en = m.node[0] + std::int64_t{e - 1} * 64;
    if (marked_corners(m, en) != 6) continue;
    int lo = 0, hi = 0;
    double mu = 1.0;
    bool first = true;
    for (int a = 0; a < 8; ++a) {
      if (!marked(m, en[a])) continue;
      const int s = c.node_segment[en[a] - 1];
      lo = first ? s : std::min(lo, s);
      hi = first ? s : std::max(hi, s);
      first = false;
      // mu ends as the smallest dot product over all pairs of marked corners; for unit normals, a
      // value below 0.5 means a turn of more than 60 degrees.
      for (int b = a + 1; b < 8; ++b)
        if (marked(m, en[b]))
          mu = std::min(mu, dot_product(c.node_cut_normal + 3 * std::int64_t{en[a] - 1},
                                        c.node_cut_normal + 3 * std::int64_t{en[b] - 1}));
    }
    if (!(mu < 0.5)) continue;
    int edge = 0;
    for (int k = 0; k < 12; ++k)
      if (c.node_segment[en[topo::kHexEdges[k][0] - 1] - 1] == 0 && c.node_segment[en[topo::kHexEdges[k][1] - 1] - 1] == 0)
        edge = k + 1;
    // With lo > 0 all six marked corners have a segment, so an edge with segment 0 at both ends
    // can only be the one between the two unmarked corners.
    if (edge == 0 || lo <= 0) continue;
    // Segments must be equal or adjacent, except for the pair made of the line's first and last
    // segments.
    if (hi - lo >= 2 && !(lo == c.first && hi == c.last - 1)) continue;
    const int opposite = kOppositeEdge[edge - 1];
    for (int side = 0; side < 2; ++side) {
      const int node = en[topo::kHexEdges[opposite - 1][side] - 1];
      const int segment = c.node_segment[node - 1] != lo ? hi : lo;
      const double* v;
      // Adjacent segments share the start point of hi: with first = 3, lo = 3 and hi = 4 this is
      // the point at index 1. Otherwise the end of hi or the start of lo is taken.
      if (hi - lo == 1)
        v = c.points + 3 * std::int64_t{hi - c.first};
      else
        v = segment == hi ? c.points + 3 * std::int64_t{hi + 1 - c.first} : c.points + 3 * std::int64_t{lo - c.first};
      double dir[3], len = 0.0;
      unit_difference(c.points + 3 * std::int64_t{segment + 1 - c.first}, c.points + 3 * std::int64_t{segment - c.first},
                      dir, len);
      double* x = xp(m, node);
      double diff[3] = {v[0] - x[0], v[1] - x[1], v[2] - x[2]};
      // Only the component of the offset along the segment is applied; the part across it is
      // dropped.
      const double along = dot_product(diff, dir);
      for (int d = 0; d < 3; ++d) x[d] += along * dir[d];
    }
  }
}

// Tests the corner faces of partly marked elements in opposite pairs. A face is split into four
// triangles around its centroid, and a triangle that turns against the stored face normal has its
// edge collapsed to the midpoint.
void face_pair_repair(const TrimMesh& m, const CutState& c) {
  for (int e = 1; e <= m.count[0]; ++e) {
    const std::int32_t* en = m.node[0] + std::int64_t{e - 1} * 64;
    const int part = m.pid[0][e - 1];
    if (part <= 0 || c.listed[part] == 0 || m.fail[0][e - 1] == 1) continue;
    const int count = marked_corners(m, en);
    if (count < 1 || count > 7) continue;
    for (int p = 0; p < 3; ++p) {
      const int f1 = element_face(2 * p + 1, e, ELEMENT_HEXC), f2 = element_face(2 * p + 2, e, ELEMENT_HEXC);
      if (f1 <= 0 || f2 <= 0) continue;
      const double* n1 = m.face_norm + 3 * std::int64_t{f1 - 1};
      const double* n2 = m.face_norm + 3 * std::int64_t{f2 - 1};
      if (dot_product(n1, n1) == 0.0 || dot_product(n2, n2) == 0.0) continue;
      // Both faces are judged on this copy, so a collapse does not disturb the remaining tests of
      // the pair. The next pair reads the positions again and sees the moves.
      double read[2][4][3];
      for (int s = 0; s < 2; ++s)
        for (int j = 0; j < 4; ++j)
          for (int d = 0; d < 3; ++d) read[s][j][d] = xp(m, en[topo::kHexFaces[2 * p + s][j] - 1])[d];
      for (int s = 0; s < 2; ++s) {
        const double* fn = s == 0 ? n1 : n2;
        double g[3] = {0.0, 0.0, 0.0};
        for (int j = 0; j < 4; ++j)
          for (int d = 0; d < 3; ++d) g[d] += 0.25 * read[s][j][d];
        for (int j = 0; j < 4; ++j) {
          const double* a = read[s][j];
          const double* b = read[s][(j + 1) % 4];
          double ra[3], ab[3], cr[3], len = 0.0;
          for (int d = 0; d < 3; ++d) {
            ra[d] = a[d] - g[d];
            ab[d] = b[d] - a[d];
          }
          cross_product(ra, ab, cr);
          normalize_vector(cr, len);
          // On a face with normal +z and centroid (0.5, 0.5), the edge from (1, 0) to (0, 0) gives
          // a z component of -0.5 before scaling, so both ends move to (0.5, 0).
          if (dot_product(cr, fn) < 0.0) {
            for (const int k : {j, (j + 1) % 4}) {
              double* x = xp(m, en[topo::kHexFaces[2 * p + s][k] - 1]);
              for (int d = 0; d < 3; ++d) x[d] = 0.5 * (a[d] + b[d]);
            }
          }
        }
      }
    }
  }
}

// Works on elements with six marked corners and at least four corners on side 1. Where the edges
// at a marked corner opposite the unmarked edge run almost in line, both corners of that opposite
// edge are re-centred between their neighbours.
void degenerate_corner_repair(const TrimMesh& m, const CutState& c) {
  for (int e = 1; e <= m.count[0]; ++e) {
    const std::int32_t* en = m.node[0] + std::int64_t{e - 1} * 64;
    if (marked_corners(m, en) != 6) continue;
    int seed_side = 0;
    for (int a = 0; a < 8; ++a) seed_side += c.node_side[en[a] - 1] == 1 ? 1 : 0;
    if (seed_side < 4) continue;
    for (int k = 0; k < 12; ++k) {
      if (marked(m, en[topo::kHexEdges[k][0] - 1]) || marked(m, en[topo::kHexEdges[k][1] - 1])) continue;
      const int* t = kCornerTriples[kOppositeEdge[k] - 1];
      double t1[3], t2[3], len = 0.0;
      unit_difference(xp(m, en[t[0] - 1]), xp(m, en[t[1] - 1]), t1, len);
      unit_difference(xp(m, en[t[2] - 1]), xp(m, en[t[0] - 1]), t2, len);
      // t1 leads into the corner and t2 out of it, so 0.9 means within about 26 degrees of a
      // straight or fully reversed path. Only the first corner is tested, but both are moved.
      if (std::fabs(dot_product(t1, t2)) >= 0.9) {
        for (int s = 0; s < 2; ++s) {
          double* x = xp(m, en[t[3 * s] - 1]);
          const double* x1 = xp(m, en[t[3 * s + 1] - 1]);
          const double* x2 = xp(m, en[t[3 * s + 2] - 1]);
          for (int d = 0; d < 3; ++d) x[d] = 0.5 * (x1[d] + x2[d]);
        }
        // Only two corners are unmarked, so no second edge can qualify.
        break;
      }
    }
  }
}

namespace {

// Pulls a node of a folded face back along the cubic hexahedra around it by
// a tenth of their edges towards marked neighbours.
void pull_back(const TrimMesh& m, const CutState& c, int node, int partner, const double* r) {
  // ccon1 holds 1-based ranges into ccon2, which stores pairs of element and type.
  for (int s = m.ccon1[node - 1]; s < m.ccon1[node]; ++s) {
    const int e = m.ccon2[2 * std::int64_t{s - 1}], type = m.ccon2[2 * std::int64_t{s - 1} + 1];
    if (type != ELEMENT_HEXC || e <= 0 || e > m.count[0]) continue;
    const std::int32_t* en = m.node[0] + std::int64_t{e - 1} * 64;
    int local = -1;
    bool has_partner = false;
    for (int k = 0; k < 8; ++k) {
      if (en[k] == node) local = k;
      has_partner = has_partner || en[k] == partner;
    }
    // Elements that also hold the partner contain the folded edge itself and are left out.
    if (local < 0 || has_partner) continue;
    for (const int edge : kCornerEdges[local]) {
      const int a = en[topo::kHexEdges[edge - 1][0] - 1], b = en[topo::kHexEdges[edge - 1][1] - 1];
      double wv[3], len = 0.0;
      unit_difference(xp(m, a), xp(m, b), wv, len);
      // Edges running close to the direction c.n are not used.
      if (std::fabs(dot_product(wv, c.n)) > 0.8) continue;
      const int other = a == node ? b : a;
      // Turns the vector so that it points from the neighbour to the node, whichever end the edge
      // lists first.
      if (a != node)
        for (double& v : wv) v = -v;
      if (marked(m, other) && dot_product(r, wv) > 0.1) {
        double* x = xp(m, node);
        // The position changes at once, so an edge shared by two elements acts twice on the
        // updated length: 2 shrinks to 1.8, then to 1.62.
        for (int d = 0; d < 3; ++d) x[d] -= 0.1 * len * wv[d];
      }
    }
  }
}

}  // namespace

// Looks for a face edge p1-p2 with both ends marked and the other two corners unmarked; this
// pattern fits at most one edge of a face. A fold is closed by merging the two ends, after which
// pull_back draws each one back separately.
void folded_face_repair(const TrimMesh& m, const CutState& c) {
  for (int f = 1; f <= m.faces; ++f) {
    const std::int32_t* q = m.face_1 + 6 * std::int64_t{f - 1};
    if (q[4] % 2 != 0 || q[3] <= 0) continue;
    for (int j = 0; j < 4; ++j) {
      const int p0 = q[(j + 3) % 4], p1 = q[j], p2 = q[(j + 1) % 4], p3 = q[(j + 2) % 4];
      if (!marked(m, p1) || !marked(m, p2) || marked(m, p0) || marked(m, p3)) continue;
      double va[3], vb[3], vc[3], len = 0.0;
      unit_difference(xp(m, p1), xp(m, p0), va, len);
      unit_difference(xp(m, p2), xp(m, p1), vb, len);
      unit_difference(xp(m, p3), xp(m, p2), vc, len);
      const double ab = dot_product(va, vb), bc = dot_product(vb, vc);
      // A square gives 0 for both products. A fold reverses sharply at one end and runs on at the
      // other: (0, 0), (2, 0), (1, 0.1), (0, 1) gives about -1.0 and 0.8, and the middle two meet
      // at (1.5, 0.05).
      if (!(std::min(ab, bc) < -0.8 && std::max(ab, bc) > 0.5)) continue;
      double* x1 = xp(m, p1);
      double* x2 = xp(m, p2);
      for (int d = 0; d < 3; ++d) x1[d] = x2[d] = 0.5 * (x1[d] + x2[d]);
      pull_back(m, c, p1, p2, va);
      // Reversed so that it points from p3 to p2, as va points from p0 to p1. Both directions date
      // from before the merge.
      const double rc[3] = {-vc[0], -vc[1], -vc[2]};
      pull_back(m, c, p2, p1, rc);
    }
  }
}

}  // namespace trim_detail
