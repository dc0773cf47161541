/*
 * Finds where a slave node lands on a master face whose nodes are shifted by a common distance d,
 * and whether it is close enough to tie. merge_project_node picks the solver by the parity of
 * face_type, then turns its coordinates and distance into a tie decision and a distance outside
 * the face. Both solvers work on a FaceCopy: they offset the nodes, interpolate a position, solve
 * a 3x3 system for the corrections to two face coordinates and d, and repeat. A failure leaves the
 * last coordinates in place and is reported through d alone. The bounding box routine stands apart
 * from this and serves the search grid.
 */
#include "core/connectors/merge_projection.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/faces.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

// Node numbers start at 1; the offset is widened to 64 bits before the multiplication by 3, so
// large node numbers do not overflow int.
const double* at(const double* array, int node) { return array + 3 * std::int64_t{node - 1}; }

void unit(double* v) {
  double len = 0.0;
  normalize_vector(v, len);
}

// Solves J c = r with J = (c1 | c2 | c3) stored by columns; false when J is
// singular or not finite.
bool solve3(const double* col1, const double* col2, const double* col3, const double* r, double* c) {
  const double j[9] = {col1[0], col1[1], col1[2], col2[0], col2[1], col2[2], col3[0], col3[1], col3[2]};
  double inv[9], det = 0.0;
  inv_3x3(j, inv, det);
  // Only an exact zero is refused here. A nearly singular matrix goes on, and the test of the
  // three results catches it when they overflow.
  if (det == 0.0 || !std::isfinite(det)) return false;
  matvec_3x3(r, c, inv, 0);
  return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

// Local copies of a face: node positions, normals, offset directions.
struct FaceCopy {
  int count = 0;
  double x[kMaxFaceNodes][3];
  double n[kMaxFaceNodes][3];
  double m[kMaxFaceNodes][3];
  // Holds x plus the offset. It is unset until offset() has run, so sums over y need that call
  // first.
  double y[kMaxFaceNodes][3];
};

// Fills count, x and n only. The directions m are chosen by each solver, and face_type fixes how
// many entries of nodes are read.
void copy_face(FaceCopy& f, const double* coords, const double* normals, const std::int32_t* nodes, int type) {
  f.count = face_type_node_count(type);
  for (int i = 0; i < f.count; ++i)
    for (int c = 0; c < 3; ++c) {
      f.x[i][c] = at(coords, nodes[i])[c];
      f.n[i][c] = at(normals, nodes[i])[c];
    }
}

// Starts from x each time, so d is the total distance and not an increment. A non-null along_all
// shifts the whole face along one vector; otherwise each node follows its own m.
void offset(FaceCopy& f, double d, const double* along_all) {
  for (int i = 0; i < f.count; ++i)
    for (int c = 0; c < 3; ++c) f.y[i][c] = f.x[i][c] + d * (along_all != nullptr ? along_all[c] : f.m[i][c]);
}

// With shape values as weights this gives a point of the face; with one half of the derivative
// array it gives the tangent along that coordinate.
void sum_const(const FaceCopy& f, const double* weights, const double (*pos)[3], double* out) {
  out[0] = out[1] = out[2] = 0.0;
  for (int i = 0; i < f.count; ++i)
    for (int c = 0; c < 3; ++c) out[c] += weights[i] * pos[i][c];
}

// Whether the offset face turned over: the normal (p - q) x (r - t) points
// against a.
bool inverted(const double* p, const double* q, const double* r, const double* t, const double* a) {
  double g1[3], g2[3], g[3];
  for (int c = 0; c < 3; ++c) {
    g1[c] = p[c] - q[c];
    g2[c] = r[c] - t[c];
  }
  cross_product(g1, g2, g);
  unit(g);
  return dot_product(g, a) < 0.0;
}

double length3(const double* v) { return std::sqrt(dot_product(v, v)); }

}  // namespace

void project_point_offset_quad(const double* coords, const double* point, const double* normals,
                               const double* ref_normal, double s2, const std::int32_t* nodes, int face_type, int k,
                               double* local, double& d, double* normal, double& h_xi, double& h_eta) {
  FaceCopy f;
  copy_face(f, coords, normals, nodes, face_type);
  const double* nk = at(normals, k);

  double cmin = 1.0;
  // One corner normal more than about 84 degrees (cosine 0.1) away from the reference normal is
  // enough to give up nodal directions and move the whole face along its own normal.
  for (int j = 0; j < 4; ++j) cmin = std::min(cmin, dot_product(ref_normal, f.n[j]));
  bool face_normal_mode = cmin < 0.1;

  double values[kMaxFaceNodes] = {}, derivs[2 * kQuadDerivLead] = {};
  double xi = local[0], eta = local[1];
  double pt[3] = {xi, eta, 0.0};
  face_shape_and_derivs_quad(values, derivs, pt, face_type);
  double t1[3], t2[3], a[3];
  sum_const(f, derivs, f.x, t1);
  sum_const(f, derivs + kQuadDerivLead, f.x, t2);
  cross_product(t1, t2, a);
  unit(a);

  for (int i = 0; i < f.count; ++i) {
    // A nodal normal that does not clearly oppose the slave normal is replaced by the face normal
    // at the start point. A product of -0.9 keeps the nodal normal, 0.3 replaces it.
    const bool substitute = dot_product(f.n[i], nk) > -0.1;
    for (int c = 0; c < 3; ++c) f.m[i][c] = substitute ? a[c] : f.n[i][c];
  }
  double e1[3], e2[3];
  for (int c = 0; c < 3; ++c) {
    e1[c] = f.x[1][c] + f.x[2][c] - f.x[0][c] - f.x[3][c];
    e2[c] = f.x[2][c] + f.x[3][c] - f.x[0][c] - f.x[1][c];
  }
  // e1 and e2 are twice the vectors between the midpoints of opposite edges, hence the half. A 2
  // by 1 rectangle gives e1 = 4 and h_xi = 2, e2 = 2 and h_eta = 1.
  h_xi = 0.5 * length3(e1);
  h_eta = 0.5 * length3(e2);

  offset(f, d, face_normal_mode ? a : nullptr);
  face_shape_and_derivs_quad(values, derivs, pt, face_type);
  double x[3], r[3];
  sum_const(f, values, f.y, x);
  for (int c = 0; c < 3; ++c) r[c] = x[c] - point[c];

  const double size = std::sqrt(std::max(s2, 0.0));
  // A size that is not positive skips the loop, but the face lengths and the normal at the start
  // point are still returned.
  bool failed = !std::isfinite(s2) || s2 <= 0.0;
  int limited = 0;
  for (int iteration = 1; !failed; ++iteration) {
    sum_const(f, derivs, f.y, t1);
    sum_const(f, derivs + kQuadDerivLead, f.y, t2);
    cross_product(t1, t2, a);
    unit(a);
    double v[3];
    if (face_normal_mode) {
      std::copy(a, a + 3, v);
    } else {
      // Third column of the system, the direction in which the point moves with d. Convergence is
      // judged on the recomputed residual, so this direction steers the step but does not define
      // the result.
      sum_const(f, values, f.n, v);
      unit(v);
    }
    double corr[3];
    if (!solve3(t1, t2, v, r, corr)) {
      failed = true;
      break;
    }
    // A slow iteration gets a simpler problem from step 50 on: one offset direction for all nodes
    // and half the step limit.
    if (iteration >= 50) face_normal_mode = true;
    const double s = std::sqrt(corr[0] * corr[0] + corr[1] * corr[1]);
    const double limit = iteration < 50 ? 0.1 : 0.05;
    if (s > limit) {
      if (++limited >= 60) {
        failed = true;
        break;
      }
      // Scales all three corrections together so that the direction of the step is kept. With
      // limit 0.1, (0.3, 0.4, 0.2) has s = 0.5 and becomes (0.06, 0.08, 0.04).
      for (double& c : corr) c *= limit / s;
    }
    xi -= corr[0];
    eta -= corr[1];
    if (std::max(xi, eta) > 1.5 || std::min(xi, eta) < -1.5) {
      failed = true;
      break;
    }
    const double dn = d - corr[2];
    if (std::fabs(dn) > size) {
      failed = true;
      break;
    }
    d = dn;
    offset(f, d, face_normal_mode ? a : nullptr);
    // The two differences are the diagonals of the corner quadrilateral, whose cross product
    // follows the face normal while the face is not folded over.
    if (inverted(f.y[2], f.y[0], f.y[3], f.y[1], a)) {
      failed = true;
      break;
    }
    pt[0] = xi;
    pt[1] = eta;
    // s is the step before limiting. After a small step the old derivatives serve again, while the
    // values must be renewed because the residual depends on them.
    if (s > 0.05)
      face_shape_and_derivs_quad(values, derivs, pt, face_type);
    else
      face_shape_values_quad(values, pt, face_type);
    sum_const(f, values, f.y, x);
    for (int c = 0; c < 3; ++c) r[c] = x[c] - point[c];
    if (iteration > 100) {
      failed = true;
      break;
    }
    // The distance left must be at most about 3.2e-4 times the face size: with s2 = 4 that is
    // about 6.3e-4.
    if (dot_product(r, r) <= 1e-7 * s2) break;
  }
  local[0] = xi;
  local[1] = eta;
  local[2] = 0.0;
  std::copy(a, a + 3, normal);
  if (failed) d = kProjectionFailed;
}

void project_point_offset_tri(const double* coords, const double* point, const double* normals,
                              const std::int32_t* nodes, int face_type, int k, double* local, double& d,
                              double* normal, double* heights) {
  (void)k;
  FaceCopy f;
  copy_face(f, coords, normals, nodes, face_type);
  double e32[3], e13[3], e21[3], n[3];
  for (int c = 0; c < 3; ++c) {
    e32[c] = f.x[2][c] - f.x[1][c];
    e13[c] = f.x[0][c] - f.x[2][c];
    e21[c] = f.x[1][c] - f.x[0][c];
  }
  cross_product(e32, e13, n);
  const double area = 0.5 * length3(n);
  double a[3] = {n[0], n[1], n[2]};
  unit(a);
  const double l32 = length3(e32), l13 = length3(e13), l21 = length3(e21);
  if (!(area > 0.0) || !(l32 > 0.0) || !(l13 > 0.0) || !(l21 > 0.0) || !std::isfinite(area)) {
    // A degenerate corner triangle has no heights or normal.
    heights[0] = heights[1] = heights[2] = 0.0;
    local[0] = local[1] = 0.0;
    local[2] = 1.0;
    std::copy(a, a + 3, normal);
    d = kProjectionFailed;
    return;
  }
  heights[0] = 2.0 * area / l32;
  heights[1] = 2.0 * area / l13;
  heights[2] = 2.0 * area / l21;
  const double hmax = std::max({heights[0], heights[1], heights[2]});

  double u1[3], u2[3], p1[3], p2[3];
  cross_product(a, e32, u1);
  unit(u1);
  cross_product(a, e13, u2);
  unit(u2);
  for (int c = 0; c < 3; ++c) {
    p1[c] = point[c] - f.x[0][c];
    p2[c] = point[c] - f.x[1][c];
  }
  // u1 lies in the plane and points from the opposite side towards the first node, so l1 is 1 at
  // that node and 0 on that side. For corners (0,0), (1,0), (0,1) and the point (0.25, 0.25), the
  // product is -0.354 and the height 0.707, giving l1 = 0.5.
  double l1 = 1.0 + dot_product(u1, p1) / heights[0];
  double l2 = 1.0 + dot_product(u2, p2) / heights[1];
  double l3 = 1.0 - l1 - l2;
  d = dot_product(a, p1);
  local[0] = l1;
  local[1] = l2;
  local[2] = l3;
  std::copy(a, a + 3, normal);
  // A point far off the corner triangle is not iterated. This is no failure: d stays the plane
  // distance, and the caller refuses the face by its own limits.
  if (std::max({l1, l2, l3}) > 1.5 || std::min({l1, l2, l3}) < -0.5 || std::fabs(d) > std::max(heights[0], heights[1]))
    return;  // the planar values are the result

  for (int i = 0; i < f.count; ++i) std::copy(f.n[i], f.n[i] + 3, f.m[i]);
  offset(f, d, nullptr);
  double values[kMaxFaceNodes] = {}, derivs[2 * kTriDerivLead] = {};
  double pt[3] = {l1, l2, l3};
  face_shape_and_derivs_tri(values, derivs, pt, face_type);
  double x[3], r[3];
  sum_const(f, values, f.y, x);
  for (int c = 0; c < 3; ++c) r[c] = x[c] - point[c];

  bool failed = false;
  for (int iteration = 1;; ++iteration) {
    double t1[3], t2[3], v[3];
    sum_const(f, derivs, f.y, t1);
    sum_const(f, derivs + kTriDerivLead, f.y, t2);
    sum_const(f, values, f.n, v);
    unit(v);
    cross_product(t1, t2, a);
    unit(a);
    double corr[3];
    if (!solve3(t1, t2, v, r, corr)) {
      failed = true;
      break;
    }
    const double s = std::sqrt(corr[0] * corr[0] + corr[1] * corr[1]);
    if (s > 0.5)
      for (double& c : corr) c *= 0.5 / s;
    if (iteration > 400) {
      failed = true;
      break;
    }
    // The damping factors multiply: 0.5 after 100 iterations, 0.1 after 200 and 0.01 after 300,
    // until the search gives up beyond 400.
    if (iteration > 100)
      for (double& c : corr) c *= 0.5;
    if (iteration > 200)
      for (double& c : corr) c *= 0.2;
    if (iteration > 300)
      for (double& c : corr) c *= 0.1;
    l1 -= corr[0];
    l2 -= corr[1];
    // Only two coordinates are unknowns; the third follows from them, so the sum stays one.
    l3 = 1.0 - l1 - l2;
    if (std::max({l1, l2, l3}) > 1.5 || std::min({l1, l2, l3}) < -0.5) {
      failed = true;
      break;
    }
    const double dn = d - corr[2];
    if (std::fabs(dn) > hmax) {
      failed = true;
      break;
    }
    d = dn;
    offset(f, d, nullptr);
    if (inverted(f.y[2], f.y[1], f.y[0], f.y[2], a)) {
      failed = true;
      break;
    }
    pt[0] = l1;
    pt[1] = l2;
    pt[2] = l3;
    face_shape_and_derivs_tri(values, derivs, pt, face_type);
    sum_const(f, values, f.y, x);
    for (int c = 0; c < 3; ++c) r[c] = x[c] - point[c];
    if (dot_product(r, r) <= 1e-7 * area) break;
  }
  local[0] = l1;
  local[1] = l2;
  local[2] = l3;
  std::copy(a, a + 3, normal);
  if (failed) d = kProjectionFailed;
}

void merge_project_node(const double* coords, const double* point, const double* normals,
                        const std::int32_t* nodes, int face_type, double* local, double& d, double* normal,
                        int& tied, int k, double& outside, double tolerance, const double* ref_normal, double s2) {
  if (face_type % 2 == 1) {
    double h[3];
    project_point_offset_tri(coords, point, normals, nodes, face_type, k, local, d, normal, h);
    const double lo = std::min({local[0], local[1], local[2]});
    const double hi = std::max({local[0], local[1], local[2]});
    // Largest overshoot of the area coordinates beyond 0 to 1. Up to 0.005 is allowed whatever the
    // tolerance, which is compared with d only.
    const double excursion = std::max({0.0, -lo, hi - 1.0});
    if (d != kProjectionFailed && excursion < 0.005 && std::fabs(d) < tolerance) tied = 1;
    outside = 0.0;
    // A coordinate times its height is a length: L1 = -0.2 with a height of 5 lies 1.0 outside.
    for (int i = 0; i < 3; ++i) outside = std::max({outside, -local[i] * h[i], (local[i] - 1.0) * h[i]});
    return;
  }
  double h_xi = 0.0, h_eta = 0.0;
  project_point_offset_quad(coords, point, normals, ref_normal, s2, nodes, face_type, k, local, d, normal, h_xi,
                            h_eta);
  const double over_xi = std::max(0.0, std::fabs(local[0]) - 1.0), over_eta = std::max(0.0, std::fabs(local[1]) - 1.0);
  double e = std::fabs(d);
  // A coordinate range of 2 spans the face length, hence the half: xi = 1.2 with h_xi = 10 is 1.0
  // outside. Unlike for triangles, this length is held against the tolerance.
  if (over_xi > 0.0) e = std::max(e, 0.5 * over_xi * h_xi);
  if (over_eta > 0.0) e = std::max(e, 0.5 * over_eta * h_eta);
  if (d != kProjectionFailed && e < tolerance) tied = 1;
  outside = std::max(0.5 * over_xi * h_xi, 0.5 * over_eta * h_eta);
}

void node_list_bounding_box(const double* coords, const std::int32_t* list, const std::int32_t* mask, int count,
                            double* box) {
  for (int c = 0; c < 3; ++c) {
    box[c] = 1e20;
    box[c + 3] = -1e20;
  }
  // A null mask also selects every node. Otherwise mask is read by node number, not by position in
  // the list.
  const bool all = mask == nullptr || mask[0] == -10;
  for (int i = 0; i < count; ++i) {
    const int node = list[i];
    if (node <= 0 || (!all && mask[node - 1] != 1)) continue;
    const double* x = at(coords, node);
    for (int c = 0; c < 3; ++c) {
      box[c] = std::min(box[c], x[c]);
      box[c + 3] = std::max(box[c + 3], x[c]);
    }
  }
}
