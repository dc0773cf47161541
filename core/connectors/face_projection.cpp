/*
 * Finds where a point projects onto a curved face by Newton steps on three unknowns: two local
 * coordinates and a signed offset r. One pair of solvers offsets the face point along the face
 * normal, the other moves the face nodes along given directions until the face passes through the
 * point. The residual is the reached position minus the point, so each step is subtracted.
 * Triangles start from the exact projection onto their corner plane; quads start from the centre
 * or, with directions, from the caller's estimate. Iterates that leave the allowed range end the
 * search, and kFaceProjectionFailed marks the result.
 */
#include "core/connectors/face_projection.h"

#include <algorithm>
#include <cmath>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

// The face's node coordinates gathered into a fixed local array.
int gather_face_nodes(const double* coords, const std::int32_t* nodes, int type, double (*x)[3]) {
  // Only the first count rows of x are filled; the callers pass count on to whatever reads them.
  const int count = face_type_node_count(type);
  for (int i = 0; i < count; ++i)
    for (int d = 0; d < 3; ++d) x[i][d] = coords[3 * std::int64_t{nodes[i] - 1} + d];
  return count;
}

// Position and the two tangents from shape values and derivatives (column-
// major derivatives with leading dimension lead).
void face_point_and_tangents(const double (*x)[3], int count, const double* values, const double* derivs, int lead,
                             double* position, double* t1, double* t2) {
  for (int d = 0; d < 3; ++d) position[d] = t1[d] = t2[d] = 0.0;
  for (int i = 0; i < count; ++i)
    for (int d = 0; d < 3; ++d) {
      position[d] += values[i] * x[i][d];
      t1[d] += derivs[i] * x[i][d];
      t2[d] += derivs[lead + i] * x[i][d];
    }
}

// A plain weighted sum, so interpolated_direction also uses it to blend nodal directions.
void face_position(const double (*x)[3], int count, const double* values, double* position) {
  for (int d = 0; d < 3; ++d) position[d] = 0.0;
  for (int i = 0; i < count; ++i)
    for (int d = 0; d < 3; ++d) position[d] += values[i] * x[i][d];
}

// One Newton step with a given third column: delta = [t1 | t2 | c3]^-1
// residual; n receives unit(t1 x t2) first, so c3 may be n itself.
void newton_step_along(const double* t1, const double* t2, const double* c3, double* n, const double* residual,
                       double* delta) {
  double len = 0.0;
  cross_product(t1, t2, n);
  normalize_vector(n, len);
  // Stored by columns, as is the inverse, whose row r therefore sits at r, 3 + r and 6 + r.
  // Example: t1 = (2, 0, 0), t2 = (0, 2, 0), c3 = (0, 0, 1) and residual (1, 0, -3) give delta =
  // (0.5, 0, -3).
  const double a[9] = {t1[0], t1[1], t1[2], t2[0], t2[1], t2[2], c3[0], c3[1], c3[2]};
  double inverse[9];
  double det = 0.0;
  inv_3x3(a, inverse, det);
  for (int r = 0; r < 3; ++r) delta[r] = inverse[r] * residual[0] + inverse[3 + r] * residual[1] + inverse[6 + r] * residual[2];
}

// One Newton step along the face normal: delta = [t1 | t2 | n]^-1 residual;
// n receives the unit normal of the tangents.
void newton_step(const double* t1, const double* t2, double* n, const double* residual, double* delta) {
  newton_step_along(t1, t2, n, n, residual, delta);
}

double squared(const double* v) { return dot_product(v, v); }

// Start of the triangle members: the unit normal of the corner plane, the
// area, the largest corner height over its opposite edge (the bound of the
// distance) and the area coordinates and plane distance of the point on the
// corner plane; rejected when the start lies far off the face (beyond 1.5
// or below -0.5 in an area coordinate, or farther from the plane than the
// heights of corners 1 and 2). False for a degenerate triangle.
struct TriangleStart {
  double nc[3] = {0.0, 0.0, 0.0};
  double area = 0.0, bound = 0.0, r = 0.0;
  bool rejected = false;
};

bool triangle_start(const double (*x)[3], const double* point, double* local, TriangleStart& t) {
  double ea[3], eb[3], ec[3];
  for (int d = 0; d < 3; ++d) {
    ea[d] = x[1][d] - x[0][d];
    eb[d] = x[2][d] - x[1][d];
    ec[d] = x[0][d] - x[2][d];
  }
  double len = 0.0;
  // The cross product of two edges has twice the triangle's area as its length, and its direction
  // follows the corner order, which gives r its sign.
  cross_product(eb, ec, t.nc);
  normalize_vector(t.nc, len);
  t.area = 0.5 * len;
  const double la = std::sqrt(squared(ea)), lb = std::sqrt(squared(eb)), lc = std::sqrt(squared(ec));
  // Written as negated comparisons so that NaN lengths also count as degenerate. Returning here
  // leaves local untouched and avoids dividing by a zero edge or height below.
  if (!(t.area > 0.0) || !std::isfinite(t.area) || !(la > 0.0) || !(lb > 0.0) || !(lc > 0.0)) return false;
  // Each height is twice the area over the opposite edge. Corners (0, 0), (3, 0), (0, 4) have area
  // 6 and edges la = 3, lb = 5, lc = 4, so the heights are 2.4, 3 and 4 and the bound is 4.
  const double h1 = 2.0 * t.area / lb, h2 = 2.0 * t.area / lc, h3 = 2.0 * t.area / la;
  t.bound = std::max({h1, h2, h3});
  double m1[3], m2[3], rel1[3], rel2[3];
  // m1 and m2 lie in the plane, perpendicular to an edge and pointing towards the opposite corner.
  cross_product(t.nc, eb, m1);
  normalize_vector(m1, len);
  cross_product(t.nc, ec, m2);
  normalize_vector(m2, len);
  for (int d = 0; d < 3; ++d) {
    rel1[d] = point[d] - x[0][d];
    rel2[d] = point[d] - x[1][d];
  }
  // The coordinate is 1 at its corner and falls to 0 at the opposite edge, one height away. In the
  // triangle with corners (0, 0), (3, 0), (0, 4) the point (1, 1) gives 1 - 1.4 / 2.4 = 0.417, 1 -
  // 2 / 3 = 0.333 and the rest, 0.25.
  local[0] = 1.0 + dot_product(m1, rel1) / h1;
  local[1] = 1.0 + dot_product(m2, rel2) / h2;
  local[2] = 1.0 - local[0] - local[1];
  t.r = dot_product(t.nc, rel1);
  // The negated limits make a point with NaN coordinates count as rejected, since its comparisons
  // are false.
  t.rejected = !(std::max({local[0], local[1], local[2]}) <= 1.5) ||
               !(std::min({local[0], local[1], local[2]}) >= -0.5) || !(std::fabs(t.r) <= std::max(h1, h2));
  return true;
}

}  // namespace

// Solves position(local) + r n = point, starting at the face centre with r = 0. On success
// distance is the signed r and outside is 0 within the square -1..1, otherwise the distance to
// that square in local units. On failure both hold kFaceProjectionFailed, while local keeps the
// last iterate.
void project_point_to_face_quad(const double* coords, const double* point, const std::int32_t* nodes, int type,
                                double* local, double& distance, double& outside) {
  double r = 0.0;
  outside = kFaceProjectionFailed;
  local[0] = local[1] = local[2] = 0.0;
  double x[kMaxFaceNodes][3];
  const int count = gather_face_nodes(coords, nodes, type, x);
  double values[kQuadDerivLead] = {}, derivs[2 * kQuadDerivLead] = {};
  face_shape_and_derivs_quad(values, derivs, local, type);

  // Face size from the corners, the convergence tolerance (a squared length)
  // and the largest distance accepted.
  double u[3], v[3];
  for (int d = 0; d < 3; ++d) {
    u[d] = x[1][d] + x[2][d] - x[0][d] - x[3][d];
    v[d] = x[2][d] + x[3][d] - x[0][d] - x[1][d];
  }
  // a and b are mean side lengths, since u and v each add up two opposite sides. A 4 x 2 rectangle
  // gives a = 4, b = 2, a tolerance of 8e-7 on the squared residual (about 9e-4 as a length) and a
  // bound of 2.83 on the offset.
  const double a = 0.5 * std::sqrt(squared(u)), b = 0.5 * std::sqrt(squared(v));
  const double tolerance = 1e-7 * a * b;
  const double bound = std::sqrt(a * b);
  // The corner normal of the orientation test.
  double m[3], diag1[3], diag2[3], len = 0.0;
  for (int d = 0; d < 3; ++d) {
    diag1[d] = x[2][d] - x[0][d];
    diag2[d] = x[3][d] - x[1][d];
  }
  cross_product(diag1, diag2, m);
  normalize_vector(m, len);
  distance = kFaceProjectionFailed;
  // A degenerate face (no extent, coordinates that are not numbers) is never
  // a usable projection.
  if (!(tolerance > 0.0) || !std::isfinite(tolerance) || !(len > 0.0)) return;

  double position[3], t1[3], t2[3], n[3], residual[3], delta[3];
  face_point_and_tangents(x, count, values, derivs, kQuadDerivLead, position, t1, t2);
  for (int d = 0; d < 3; ++d) residual[d] = position[d] - point[d];
  int limited = 0;
  for (int k = 1;; ++k) {
    // Only the tangents are needed here: the residual stays the one formed at the end of the
    // previous turn, which already contains r n. The step matrix leaves out how n turns with the
    // local coordinates, so a curved face can take extra turns.
    face_point_and_tangents(x, count, values, derivs, kQuadDerivLead, position, t1, t2);
    newton_step(t1, t2, n, residual, delta);
    const double s = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    // Long steps are cut to 0.5 local units, and from turn 50 to 0.1 to calm an iteration that
    // keeps jumping.
    const double limit = k < 50 ? 0.5 : 0.1;
    if (s > limit) {
      // Counts long steps over the whole search, not in a row; the tenth gives up before it is
      // applied.
      if (++limited == 10) break;
      // Scales r's part too, so the step keeps its direction: s = 2 with limit 0.5 takes a quarter
      // of the step.
      for (double& c : delta) c *= limit / s;
    }
    local[0] -= delta[0];
    local[1] -= delta[1];
    local[2] = 0.0;
    if (!(std::max(local[0], local[1]) <= 1.5) || !(std::min(local[0], local[1]) >= -1.5)) break;
    r -= delta[2];
    if (!(std::fabs(r) <= bound)) break;
    distance = r;
    // A normal against the corner normal means the iterate has reached a folded part of the face.
    // The distance just stored is overwritten after the loop.
    if (dot_product(n, m) < 0.0) break;
    // After a short step the derivatives of the previous point are kept to save work. They only
    // steer the next step; the residual uses fresh shape values, so the accuracy of the result
    // does not depend on them.
    if (s > 0.05)
      face_shape_and_derivs_quad(values, derivs, local, type);
    else
      face_shape_values_quad(values, local, type);
    face_position(x, count, values, position);
    // n is still the normal from before the step; the two points draw together as the steps
    // shrink.
    for (int d = 0; d < 3; ++d) residual[d] = position[d] + r * n[d] - point[d];
    if (k > 100) break;
    if (squared(residual) <= tolerance) {
      // Example: local = (1.3, -1.4) overshoots by 0.3 and 0.4, so outside = 0.5.
      const double ex = std::max(std::fabs(local[0]) - 1.0, 0.0), ey = std::max(std::fabs(local[1]) - 1.0, 0.0);
      outside = std::sqrt(ex * ex + ey * ey);
      return;
    }
  }
  distance = kFaceProjectionFailed;
}

// Solves the same equation as the quad version in area coordinates, where local[2] is always 1
// minus the other two. A rejected start returns the distance to the corner plane but leaves
// outside at kFaceProjectionFailed, so success has to be read from outside, not from distance.
void project_point_to_face_tri(const double* coords, const double* point, const std::int32_t* nodes, int type,
                               double* local, double& distance, double& outside) {
  // These values survive only for a degenerate triangle; otherwise triangle_start overwrites them.
  local[0] = local[1] = local[2] = 1.0 / 3.0;
  distance = kFaceProjectionFailed;
  outside = kFaceProjectionFailed;
  double x[kMaxFaceNodes][3];
  const int count = gather_face_nodes(coords, nodes, type, x);

  TriangleStart t;
  if (!triangle_start(x, point, local, t)) return;
  double r = t.r;
  const double* nc = t.nc;
  const double area = t.area;
  distance = r;
  if (t.rejected) return;

  double values[kTriDerivLead] = {}, derivs[2 * kTriDerivLead] = {};
  double position[3], t1[3], t2[3], n[3], residual[3], delta[3];
  face_shape_and_derivs_tri(values, derivs, local, type);
  face_point_and_tangents(x, count, values, derivs, kTriDerivLead, position, t1, t2);
  // No tangent normal exists yet, so the first residual uses the corner normal, the one r was
  // measured along.
  for (int d = 0; d < 3; ++d) residual[d] = position[d] + r * nc[d] - point[d];
  const double tolerance = 1e-7 * area;
  const double bound = t.bound;
  for (int k = 1;; ++k) {
    newton_step(t1, t2, n, residual, delta);
    const double s = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    if (s > 0.5)
      for (double& c : delta) c *= 0.5 / s;
    // The reductions add up: steps are halved after 100 turns, cut to 0.1 after 200 and to 0.01
    // after 300, which lets a slowly oscillating search settle before turn 401 ends it.
    if (k > 100)
      for (double& c : delta) c *= 0.5;
    if (k > 200)
      for (double& c : delta) c *= 0.2;
    if (k > 300)
      for (double& c : delta) c *= 0.1;
    if (k > 400) break;
    local[0] -= delta[0];
    local[1] -= delta[1];
    local[2] = 1.0 - local[0] - local[1];
    if (!(std::max({local[0], local[1], local[2]}) <= 1.5) || !(std::min({local[0], local[1], local[2]}) >= -0.5)) break;
    r -= delta[2];
    if (!(std::fabs(r) <= bound)) break;
    distance = r;
    if (dot_product(n, nc) < 0.0) break;
    face_shape_and_derivs_tri(values, derivs, local, type);
    face_point_and_tangents(x, count, values, derivs, kTriDerivLead, position, t1, t2);
    for (int d = 0; d < 3; ++d) residual[d] = position[d] + r * n[d] - point[d];
    if (squared(residual) <= tolerance) {
      // The largest amount by which an area coordinate is negative, 0 inside the face: local =
      // (1.1, 0.1, -0.2) gives 0.2.
      outside = std::max({0.0, -local[0], -local[1], -local[2]});
      return;
    }
  }
  distance = kFaceProjectionFailed;
}

void project_point_to_face(const double* point, int face, double* local, double& distance, double& outside) {
  std::int32_t nodes[kMaxFaceNodes];
  face_nodes(face, nodes);
  const int type = face_type(face);
  const double* coords = pool_r + ip_node_coord;
  // Odd types go to the triangle solver and even ones to the quad solver, because their local
  // coordinates differ; a type outside 1 to 6 is reported as failed.
  if (type == 1 || type == 3 || type == 5)
    project_point_to_face_tri(coords, point, nodes, type, local, distance, outside);
  else if (type == 2 || type == 4 || type == 6)
    project_point_to_face_quad(coords, point, nodes, type, local, distance, outside);
  else {
    local[0] = local[1] = local[2] = 0.0;
    distance = outside = kFaceProjectionFailed;
  }
}

namespace {

// Directions of the face's nodes gathered like the coordinates.
void gather_face_directions(const double* directions, const std::int32_t* nodes, int count, double (*d)[3]) {
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) d[i][c] = directions[3 * std::int64_t{nodes[i] - 1} + c];
}

// Nodes moved by r along their directions.
void moved_nodes(const double (*x)[3], const double (*d)[3], int count, double r, double (*moved)[3]) {
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) moved[i][c] = x[i][c] + r * d[i][c];
}

// Unit sum N_i d_i.
void interpolated_direction(const double (*d)[3], int count, const double* values, double* out) {
  // The moved nodes use the raw directions, but the step matrix gets this unit vector. Where nodal
  // directions differ, their sum is shorter than 1 and the step in r is approximate; later turns
  // correct it because the residual is recomputed from the moved nodes.
  face_position(d, count, values, out);
  double len = 0.0;
  normalize_vector(out, len);
}

double distance_to_face_point(const double (*x)[3], int count, const double* values, const double* point) {
  double p[3], diff[3];
  face_position(x, count, values, p);
  for (int c = 0; c < 3; ++c) diff[c] = point[c] - p[c];
  return std::sqrt(squared(diff));
}

}  // namespace

// Finds local and r such that the face with its nodes moved by r along their directions passes
// through the point. Example: a flat face at z = 0 with all directions (0.6, 0, 0.8) and a point
// at height 4 gives r = 5, and the face point lies 3 to the side of the point's foot.
// face_distance is the straight distance from the point to the unmoved face at the same local
// coordinates.
void project_point_along_directions_tri(const double* coords, const double* point, const double* directions,
                                        const std::int32_t* nodes, int type, double* local, double& distance,
                                        double* shape, double& face_distance) {
  for (int i = 0; i < kTriDerivLead; ++i) shape[i] = 0.0;
  distance = kFaceProjectionFailed;
  double x[kMaxFaceNodes][3], d[kMaxFaceNodes][3], xm[kMaxFaceNodes][3];
  const int count = gather_face_nodes(coords, nodes, type, x);
  gather_face_directions(directions, nodes, count, d);

  TriangleStart t;
  if (!triangle_start(x, point, local, t)) return;
  double r = t.r, len = 0.0;
  distance = r;
  // This return and the range checks in the loop leave shape all zero.
  if (t.rejected) return;

  const double tolerance = 1e-7 * t.area;
  const double bound = t.bound;
  double values[kTriDerivLead] = {}, derivs[2 * kTriDerivLead] = {};
  double position[3], t1[3], t2[3], c3[3], n[3], residual[3], delta[3];
  face_shape_and_derivs_tri(values, derivs, local, type);
  moved_nodes(x, d, count, r, xm);
  face_point_and_tangents(xm, count, values, derivs, kTriDerivLead, position, t1, t2);
  for (int c = 0; c < 3; ++c) residual[c] = position[c] - point[c];
  for (int k = 1;; ++k) {
    // Allows at most 99 steps.
    if (k >= 100) break;
    interpolated_direction(d, count, values, c3);
    newton_step_along(t1, t2, c3, n, residual, delta);
    const double s = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    if (s > 0.5)
      for (double& c : delta) c *= 0.5 / s;
    local[0] -= delta[0];
    local[1] -= delta[1];
    local[2] = 1.0 - local[0] - local[1];
    if (!(std::max({local[0], local[1], local[2]}) <= 1.5) || !(std::min({local[0], local[1], local[2]}) >= -0.5)) {
      distance = kFaceProjectionFailed;
      return;
    }
    r -= delta[2];
    if (!(std::fabs(r) <= bound)) {
      distance = kFaceProjectionFailed;
      return;
    }
    distance = r;
    // The moved corners must keep the face's orientation.
    moved_nodes(x, d, count, r, xm);
    double u[3], v[3], mc[3];
    for (int c = 0; c < 3; ++c) {
      // The same edge order as in triangle_start, so mc starts out on the side of the corner
      // normal. Directions that converge shrink the moved triangle as r grows and finally turn it
      // over, which the sign of the product with n detects.
      u[c] = xm[2][c] - xm[1][c];
      v[c] = xm[0][c] - xm[2][c];
    }
    cross_product(u, v, mc);
    normalize_vector(mc, len);
    if (!(dot_product(n, mc) >= 0.0)) break;
    face_shape_and_derivs_tri(values, derivs, local, type);
    face_distance = distance_to_face_point(x, count, values, point);
    // The tangents come from the moved nodes, because the moved face, not the original one, has to
    // meet the point.
    face_point_and_tangents(xm, count, values, derivs, kTriDerivLead, position, t1, t2);
    for (int c = 0; c < 3; ++c) residual[c] = position[c] - point[c];
    if (squared(residual) <= tolerance) {
      for (int i = 0; i < count; ++i) shape[i] = values[i];
      return;
    }
  }
  distance = kFaceProjectionFailed;
  face_distance = kFaceProjectionFailed;
  // After a flip or too many turns the weights of the last evaluated point are still handed out,
  // although both distances say failed.
  for (int i = 0; i < count; ++i) shape[i] = values[i];
}

// Refines a projection the caller already has: local[0], local[1] and distance are read as the
// start and must be set on entry. With mode 1 all nodes move along direction and directions is not
// read; otherwise each node has its own. There is no residual test: the last iterate is the
// result, whether the steps vanish or 50 turns are used up.
void project_point_along_directions_quad(const double* coords, const double* point, const double* directions,
                                         const double* direction, const std::int32_t* nodes, int type,
                                         double* local, double& distance, double* shape, int mode,
                                         double& face_distance) {
  for (int i = 0; i < kQuadDerivLead; ++i) shape[i] = 0.0;
  double x[kMaxFaceNodes][3], d[kMaxFaceNodes][3], xm[kMaxFaceNodes][3];
  const int count = gather_face_nodes(coords, nodes, type, x);
  if (mode == 1) {
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) d[i][c] = direction[c];
  } else {
    gather_face_directions(directions, nodes, count, d);
  }
  double r = distance;
  local[2] = 0.0;
  double values[kQuadDerivLead] = {}, derivs[2 * kQuadDerivLead] = {};
  face_shape_and_derivs_quad(values, derivs, local, type);
  double position[3], t1[3], t2[3], c3[3], n[3], residual[3], delta[3];
  moved_nodes(x, d, count, r, xm);
  face_point_and_tangents(xm, count, values, derivs, kQuadDerivLead, position, t1, t2);
  for (int c = 0; c < 3; ++c) residual[c] = position[c] - point[c];
  face_distance = distance_to_face_point(x, count, values, point);
  // Length of the face for the stop test of r: its corner diagonal.
  double diagonal[3];
  for (int c = 0; c < 3; ++c) diagonal[c] = x[2][c] - x[0][c];
  const double size = std::sqrt(squared(diagonal));
  for (int k = 1; k <= 50; ++k) {
    if (mode == 1) {
      // Not normalised, so r counts multiples of direction's length: a gap of 6 along a direction
      // of length 2 gives r = 3.
      for (int c = 0; c < 3; ++c) c3[c] = direction[c];
    } else {
      interpolated_direction(d, count, values, c3);
    }
    newton_step_along(t1, t2, c3, n, residual, delta);
    const double s = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    // A converged iterate is kept as it stands: the remaining steps would
    // only move it by rounding.
    if (s <= 1e-14 && std::fabs(delta[2]) <= 1e-14 * size) break;
    if (s > 0.5)
      for (double& c : delta) c *= 0.5 / s;
    local[0] -= delta[0];
    local[1] -= delta[1];
    r -= delta[2];
    // Wider than the 1.5 of the normal projection, and r only has to be finite; shape stays zero
    // on this return.
    if (!(std::max(local[0], local[1]) <= 2.5) || !(std::min(local[0], local[1]) >= -2.5) || !std::isfinite(r)) {
      distance = face_distance = kFaceProjectionFailed;
      return;
    }
    distance = r;
    moved_nodes(x, d, count, r, xm);
    // With mode 1 all nodes shift by the same vector, which leaves the diagonals and their normal
    // unchanged, so r cannot turn the face over.
    if (mode != 1) {
      double u[3], v[3], m[3], len = 0.0;
      for (int c = 0; c < 3; ++c) {
        u[c] = xm[2][c] - xm[0][c];
        v[c] = xm[3][c] - xm[1][c];
      }
      cross_product(u, v, m);
      normalize_vector(m, len);
      if (!(dot_product(n, m) >= 0.0)) {
        distance = face_distance = kFaceProjectionFailed;
        return;
      }
    }
    if (s > 0.05)
      face_shape_and_derivs_quad(values, derivs, local, type);
    else
      face_shape_values_quad(values, local, type);
    face_distance = distance_to_face_point(x, count, values, point);
    face_point_and_tangents(xm, count, values, derivs, kQuadDerivLead, position, t1, t2);
    for (int c = 0; c < 3; ++c) residual[c] = position[c] - point[c];
  }
  // values belong to the current local, also when the loop stopped before applying a vanishing
  // step, so shape, local and distance describe the same point.
  for (int i = 0; i < count; ++i) shape[i] = values[i];
}
