/*
 * Projects a point onto a triangular or quadrilateral element face by Newton iteration and decides
 * whether the result is a contact candidate. Both iterations solve for two local coordinates and a
 * signed distance at once, so that the surface point moved by that distance along a normal
 * direction meets the given point. classify_face_projection picks the iteration by face type,
 * measures how far outside the outline the result lies, then applies the candidate rule. Results
 * travel in the caller's FaceProjection, which for quadrilaterals also supplies the starting
 * guess.
 */
#include "core/particles/face_projection.h"

#include <algorithm>
#include <cmath>

#include "core/contact/face_types.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace particle_face {
namespace {

inline void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Normalises in place; returns the length (a zero vector stays zero).
inline double normalise(double* a) {
  const double l = std::sqrt(dot(a, a));
  if (l > 0.0)
    for (int d = 0; d < 3; ++d) a[d] /= l;
  return l;
}

// Coordinates of the face's nodes; false when a node number is missing.
bool gather(const double* coord, const std::int32_t* nodes, int n, double (*x)[3]) {
  for (int k = 0; k < n; ++k) {
    if (nodes[k] <= 0) return false;
    for (int d = 0; d < 3; ++d) x[k][d] = coord[3 * std::int64_t{nodes[k] - 1} + d];
  }
  return true;
}

// Solves [g1 g2 m] s = r; false for a singular matrix.
bool solve3(const double* g1, const double* g2, const double* m, const double* r, double* s) {
  const double a[9] = {g1[0], g1[1], g1[2], g2[0], g2[1], g2[2], m[0], m[1], m[2]};
  double inv[9], det = 0.0;
  inv_3x3(a, inv, det);
  if (!(det != 0.0) || !std::isfinite(det)) return false;
  for (int i = 0; i < 3; ++i) s[i] = inv[i] * r[0] + inv[i + 3] * r[1] + inv[i + 6] * r[2];
  return std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]);
}

// With the cosine at 1 the product tested in face_projection_candidate stays at the full 1e10. The
// local coordinates are left as they were.
void unreachable(FaceProjection& p) {
  p.dist = kFaceUnreachable;
  p.cosine = 1.0;
}

// The quadrilateral iteration of both variants.
void quad_iteration(const double* coord, const double* point, const std::int32_t* nodes, int type, int mode,
                    bool simple, FaceProjection& p) {
  std::fill(p.shape, p.shape + 16, 0.0);
  const int n = face_type_node_count(type);
  double x[16][3];
  if ((type != 2 && type != 4 && type != 6) || !gather(coord, nodes, n, x)) return unreachable(p);
  double s1[3], s2[3], d13[3], d24[3], nc[3];
  for (int d = 0; d < 3; ++d) {
    // Built from the corners only: half of s1 joins the midpoints of two opposite sides. A
    // rectangle 2 by 1 gives s1 = (4, 0, 0) and s2 = (0, 2, 0), hence lengths 2 and 1.
    s1[d] = x[1][d] + x[2][d] - x[0][d] - x[3][d];
    s2[d] = x[2][d] + x[3][d] - x[0][d] - x[1][d];
    d13[d] = x[2][d] - x[0][d];
    d24[d] = x[3][d] - x[1][d];
  }
  p.len[0] = 0.5 * std::sqrt(dot(s1, s1));
  p.len[1] = 0.5 * std::sqrt(dot(s2, s2));
  p.len[2] = 0.0;
  p.size = std::max(p.len[0], p.len[1]);
  cross(d13, d24, nc);
  // Half the cross product of the diagonals is the area of a flat quadrilateral. It scales the
  // distance limit and the convergence test below, so a collapsed face is refused first.
  const double area = 0.5 * normalise(nc);
  for (int d = 0; d < 3; ++d) p.normal[d] = nc[d];
  if (!(area > 0.0)) return unreachable(p);
  double deriv[2 * kQuadDerivLead];
  // The iteration starts from the local coordinates and distance the caller left in p, so these
  // must be set to something sensible before the call.
  double local[3] = {p.local[0], p.local[1], 0.0};
  double r[3], m[3] = {nc[0], nc[1], nc[2]};
  auto residual = [&](double dist) {
    face_shape_values_quad(p.shape, local, type);
    for (int d = 0; d < 3; ++d) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += p.shape[k] * x[k][d];
      // Zero when the point equals the surface point plus dist times m, which makes dist positive
      // on the side m points to.
      r[d] = s + dist * m[d] - point[d];
    }
  };
  double dist = p.dist;
  for (int d = 0; d < 3; ++d) m[d] = 0.0;
  residual(dist);
  const double limit_early = simple ? 0.5 : 0.4, limit_late = simple ? 0.1 : 0.05;
  const int late_from = simple ? 21 : 11, cap = simple ? 50 : 30;
  const double root_area = std::sqrt(area);
  bool converged = false;
  for (int it = 1; it <= 1000; ++it) {
    face_shape_and_derivs_quad(p.shape, deriv, local, type);
    double g1[3] = {0.0, 0.0, 0.0}, g2[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; ++k)
      for (int d = 0; d < 3; ++d) {
        g1[d] += deriv[k] * x[k][d];
        g2[d] += deriv[kQuadDerivLead + k] * x[k][d];
      }
    cross(g1, g2, m);
    normalise(m);
    if (simple)
      for (int d = 0; d < 3; ++d) p.normal[d] = m[d];
    double s[3];
    if (!solve3(g1, g2, m, r, s)) return unreachable(p);
    const double limit = it < late_from ? limit_early : limit_late;
    const double step = std::hypot(s[0], s[1]);
    // The whole step is scaled, distance included, so its direction is kept. With a limit of 0.4,
    // a step of (0.6, 0.8, 1.0) has local length 1 and becomes (0.24, 0.32, 0.4).
    if (step > limit)
      for (double& v : s) v *= limit / step;
    local[0] -= s[0];
    local[1] -= s[1];
    local[2] = 0.0;
    const double next = dist - s[2];
    if (!simple) {
      // Leaving here keeps the starting guess in p.local, because the iterate is copied back only
      // after the loop.
      if (std::max(local[0], local[1]) > 1.5 || std::min(local[0], local[1]) < -1.5) return unreachable(p);
      if (std::abs(next) > root_area) return unreachable(p);
    }
    dist = next;
    residual(dist);
    // Tested before convergence, so the pass after the cap still moves the iterate but cannot
    // count as converged.
    if (it > cap) break;
    // The limit is relative to the face: for an area of 1 the remaining gap must be at most about
    // 0.0003.
    if (!(dot(r, r) > 1e-7 * area)) {
      converged = true;
      break;
    }
  }
  for (int d = 0; d < 3; ++d) p.local[d] = local[d];
  p.dist = dist;
  p.cosine = 1.0;
  // The full variant returns its last iterate with its distance, unclamped; the simple one reports
  // the point as unreachable.
  if (!converged) {
    if (simple) p.dist = kFaceUnreachable;
    return;
  }
  if (simple || mode == 1) return;
  // The closest point of the face.
  local[0] = std::clamp(local[0], -1.0, 1.0);
  // Once clamped, face_outside measures 0 for this face, and the candidate rule is decided by
  // distance alone.
  local[1] = std::clamp(local[1], -1.0, 1.0);
  face_shape_values_quad(p.shape, local, type);
  double v[3];
  for (int d = 0; d < 3; ++d) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += p.shape[k] * x[k][d];
    v[d] = point[d] - s;
  }
  const double len = normalise(v);
  p.local[0] = local[0];
  p.local[1] = local[1];
  const double sign = dist > 0.0 ? 1.0 : -1.0;
  // Distance times normal is still the vector from the face to the point. On a face spanning -1 to
  // 1, the point (1.3, 0, 0.4) clamps to (1, 0, 0) and gets distance 0.5 with normal (0.6, 0,
  // 0.8).
  p.dist = sign * len;
  // A point on the face keeps the face normal.
  if (len > 0.0)
    for (int d = 0; d < 3; ++d) p.normal[d] = sign * v[d];
}

// The triangle iteration of both variants: `normals` null offsets along the
// planar normal.
void tri_iteration(const double* coord, const double* node_norm, const double* point, const std::int32_t* nodes,
                   int type, double tolerance, int reversed, bool simple, FaceProjection& p) {
  std::fill(p.shape, p.shape + 10, 0.0);
  const int n = face_type_node_count(type);
  double x[10][3], nu[10][3];
  if ((type != 1 && type != 3 && type != 5) || !gather(coord, nodes, n, x)) return unreachable(p);
  double e1[3], e2[3], e3[3], nrm[3];
  for (int d = 0; d < 3; ++d) {
    e1[d] = x[1][d] - x[0][d];
    e2[d] = x[2][d] - x[1][d];
    e3[d] = x[0][d] - x[2][d];
  }
  cross(e2, e3, nrm);
  const double area = 0.5 * normalise(nrm);
  if (!(area > 0.0)) return unreachable(p);
  double b1[3], b2[3];
  // In the plane of the face, at right angles to the side facing the first corner and pointing
  // towards that corner; b2 does the same for the second.
  cross(nrm, e2, b1);
  cross(nrm, e3, b2);
  normalise(b1);
  normalise(b2);
  const double h1 = 2.0 * area / std::sqrt(dot(e2, e2));
  const double h2 = 2.0 * area / std::sqrt(dot(e3, e3));
  const double h3 = 2.0 * area / std::sqrt(dot(e1, e1));
  p.len[0] = h1, p.len[1] = h2, p.len[2] = h3;
  p.size = std::max({h1, h2, h3});
  const double hmin = std::min({h1, h2, h3});
  double q1[3], q2[3];
  for (int d = 0; d < 3; ++d) {
    q1[d] = point[d] - x[0][d];
    q2[d] = point[d] - x[1][d];
  }
  double local[3];
  // Exact for the flat triangle: 1 at the corner and 0 on the opposite side. The start comes from
  // this, so the caller's local coordinates and distance are not read.
  local[0] = dot(b1, q1) / h1 + 1.0;
  local[1] = dot(b2, q2) / h2 + 1.0;
  local[2] = 1.0 - local[0] - local[1];
  double dist = dot(nrm, q1);
  for (int d = 0; d < 3; ++d) {
    p.local[d] = local[d];
    p.normal[d] = nrm[d];
  }
  p.dist = dist;
  // A point this far off keeps the flat projection as its result, with the shape values still
  // zero.
  if (std::max({local[0], local[1], local[2]}) > 1.5 || std::min({local[0], local[1], local[2]}) < -0.5 ||
      std::abs(dist) > std::max(h1, h2))
    return;
  const double side = reversed == 1 ? -1.0 : 1.0;
  // The simple variant passes no node normals, and this choice keeps the null pointer from being
  // read. Negating them for a reversed face brings them back in line with nrm, which flips with
  // the node order.
  for (int k = 0; k < n; ++k)
    for (int d = 0; d < 3; ++d) nu[k][d] = simple ? nrm[d] : side * node_norm[3 * std::int64_t{nodes[k] - 1} + d];
  double xo[10][3];
  // Moves the nodes along their normals; the distance is right when the point lies on the surface
  // through the moved nodes.
  auto offset = [&](double dd) {
    for (int k = 0; k < n; ++k)
      for (int d = 0; d < 3; ++d) xo[k][d] = x[k][d] + dd * nu[k][d];
  };
  double r[3];
  auto residual = [&] {
    face_shape_values_tri(p.shape, local, type);
    for (int d = 0; d < 3; ++d) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += p.shape[k] * xo[k][d];
      r[d] = s - point[d];
    }
  };
  offset(dist);
  residual();
  double deriv[2 * kTriDerivLead];
  for (int it = 1;; ++it) {
    face_shape_and_derivs_tri(p.shape, deriv, local, type);
    double g1[3] = {0.0, 0.0, 0.0}, g2[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; ++k)
      for (int d = 0; d < 3; ++d) {
        g1[d] += deriv[k] * xo[k][d];
        g2[d] += deriv[kTriDerivLead + k] * xo[k][d];
      }
    double m[3];
    cross(g1, g2, m);
    normalise(m);
    for (int d = 0; d < 3; ++d) p.normal[d] = m[d];
    double s[3];
    if (!solve3(g1, g2, m, r, s)) return unreachable(p);
    const double step = std::hypot(s[0], s[1]);
    double scale = step > 0.5 ? 0.5 / step : 1.0;
    // The reductions multiply: passes 101 to 200 take half the step, 201 to 300 a tenth, later
    // ones a hundredth, which damps an iterate that keeps swinging.
    if (it > 100) scale *= 0.5;
    if (it > 200) scale *= 0.2;
    if (it > 300) scale *= 0.1;
    for (double& v : s) v *= scale;
    local[0] -= s[0];
    local[1] -= s[1];
    // Recomputed rather than stepped, so the three coordinates keep summing to 1.
    local[2] = 1.0 - local[0] - local[1];
    dist -= s[2];
    // Stored before the exits below, so an early return leaves the latest iterate in p.
    for (int d = 0; d < 3; ++d) p.local[d] = local[d];
    p.dist = dist;
    const double outside =
        std::max(std::max({local[0], local[1], local[2]}) - 1.0, -std::min({local[0], local[1], local[2]}));
    // The overshoot is turned into a length by the smallest height: local coordinates (1.2, -0.1,
    // -0.1) with hmin 0.5 lie 0.1 outside.
    if (tolerance < std::max(0.0, outside) * hmin) return;
    if (std::abs(dist) > (simple ? tolerance : std::max(p.size, tolerance))) return;
    // The residual reads the moved nodes, so they must follow the new distance first.
    offset(dist);
    if (!simple) {
      double a[3], b[3], c[3];
      for (int d = 0; d < 3; ++d) {
        a[d] = xo[2][d] - xo[1][d];
        b[d] = xo[0][d] - xo[2][d];
      }
      cross(a, b, c);
      normalise(c);
      p.cosine = dot(c, p.normal);
      if (p.cosine < 0.0) {
        p.dist = kFaceUnreachable;
        return;
      }
    }
    residual();
    if (it >= 1000) return;
    if (!(dot(r, r) > 1e-7 * area)) break;
  }
  if (simple) return;
  double v[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < n; ++k)
    for (int d = 0; d < 3; ++d) v[d] += p.shape[k] * nu[k][d];
  normalise(v);
  // dist runs along the interpolated node normal; times this cosine it is the part perpendicular
  // to the surface. A distance of 0.1 at a cosine of 0.5 counts as 0.05.
  p.cosine = dot(v, p.normal);
}

}  // namespace

void project_quad_face(const double* node_coord, const double* point, const std::int32_t* face_nodes, int face_type,
                       int mode, FaceProjection& p) {
  quad_iteration(node_coord, point, face_nodes, face_type, mode, false, p);
}

void project_tri_face(const double* node_coord, const double* node_norm, const double* point,
                      const std::int32_t* face_nodes, int face_type, double tolerance, int reversed, FaceProjection& p) {
  tri_iteration(node_coord, node_norm, point, face_nodes, face_type, tolerance, reversed, false, p);
}

void project_quad_face_simple(const double* node_coord, const double* point, const std::int32_t* face_nodes,
                              int face_type, FaceProjection& p) {
  quad_iteration(node_coord, point, face_nodes, face_type, 1, true, p);
}

void project_tri_face_simple(const double* node_coord, const double* point, const std::int32_t* face_nodes,
                             int face_type, double tolerance, FaceProjection& p) {
  tri_iteration(node_coord, nullptr, point, face_nodes, face_type, tolerance, 0, true, p);
}

FaceOutside face_outside(int face_type, const FaceProjection& p) {
  FaceOutside o;
  const double* l = p.local;
  if (face_type % 2 == 0) {
    const double ax = std::abs(l[0]), ay = std::abs(l[1]);
    o.measure = std::max({1.0, ax, ay}) - 1.0;
    // Local coordinates cover a side from -1 to 1, so one unit is half its length: 1.2 on a side
    // of length 2 is 0.2 outside. The larger direction counts, not the diagonal of both.
    o.distance = std::max(0.5 * p.len[0] * std::max(0.0, ax - 1.0), 0.5 * p.len[1] * std::max(0.0, ay - 1.0));
  } else {
    o.measure = std::max(-std::min({0.0, l[0], l[1], l[2]}), std::max({1.0, l[0], l[1], l[2]}) - 1.0);
    double k = 0.0;
    // An area coordinate changes by 1 over its corner's height, so the excess times that height is
    // a length.
    for (int i = 0; i < 3; ++i) k = std::max({k, -l[i] * p.len[i], (l[i] - 1.0) * p.len[i]});
    o.distance = k;
  }
  return o;
}

bool face_projection_candidate(int face_type, const FaceProjection& p, const FaceOutside& o, double search_distance,
                               double tolerance) {
  const double threshold = face_type % 2 == 0 ? 0.005 : 0.003;
  if (!(o.measure < threshold)) return false;
  const double sd = p.dist * p.cosine;
  // The sign of dist alone picks the side, and a distance of exactly zero takes the branch behind
  // the face. With a tolerance of 0.01 and cosine 1, -0.005 is kept and -0.02 dropped.
  return p.dist > 0.0 ? sd < search_distance : sd > -tolerance;
}

bool classify_face_projection(const double* node_coord, const double* node_norm, const double* point,
                              const std::int32_t* face_nodes, int face_type, int reversed, int mode,
                              double tolerance, double search_distance, FaceProjection& p, FaceOutside& o) {
  // Needed because the triangle iteration can return before it has set a cosine, and a value from
  // the previous face would then scale this distance.
  p.cosine = 1.0;
  if (face_type % 2 == 1)
    project_tri_face(node_coord, node_norm, point, face_nodes, face_type, tolerance, reversed, p);
  else
    project_quad_face(node_coord, point, face_nodes, face_type, mode, p);
  o = face_outside(face_type, p);
  return face_projection_candidate(face_type, p, o, search_distance, tolerance);
}

}  // namespace particle_face
