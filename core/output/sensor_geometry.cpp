/*
 * Locates points and lines relative to element faces. Each query copies the face's node
 * coordinates from the real pool into a FaceNodes value and works on that copy. The two
 * projections solve x(point) + s m = p by Newton steps, with the natural coordinates and the
 * offset s as unknowns and the normal m held fixed. They preset both results to 1e10, so an early
 * return reports failure by itself.
 */
#include "core/output/sensor_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/records/wall_thickness.h"

namespace {

struct FaceNodes {
  int type = 0;
  int count = 0;
  double x[kMaxFaceNodes][3] = {};
};

// Node numbers count from 1 and each node has three reals, hence the offset 3 (n - 1). A count of
// 0 is what the callers take as a face they cannot use.
FaceNodes load_face(int face) {
  FaceNodes f;
  int nodes[kMaxFaceNodes] = {};
  face_nodes(face, nodes);
  f.type = face_type(face);
  f.count = face_type_node_count(f.type);
  for (int i = 0; i < f.count; ++i) {
    const double* c = pool_r + ip_node_coord + 3 * std::int64_t{nodes[i] - 1};
    for (int j = 0; j < 3; ++j) f.x[i][j] = c[j];
  }
  return f;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// Interpolated position and, with derivs, the two tangents.
void interpolate(const FaceNodes& f, const double* values, const double* derivs, int lead, double* x, double* t1,
                 double* t2) {
  for (int j = 0; j < 3; ++j) {
    x[j] = 0.0;
    // Without derivatives t1 and t2 keep their old values, which the quadrilateral search relies
    // on to go on with earlier tangents.
    if (derivs != nullptr) t1[j] = t2[j] = 0.0;
  }
  for (int i = 0; i < f.count; ++i) {
    for (int j = 0; j < 3; ++j) {
      x[j] += values[i] * f.x[i][j];
      if (derivs != nullptr) {
        t1[j] += derivs[i] * f.x[i][j];
        t2[j] += derivs[lead + i] * f.x[i][j];
      }
    }
  }
}

// Solves [t1 t2 m] step = r; false for a singular system.
bool solve_step(const double* t1, const double* t2, const double* m, const double* r, double* step) {
  // The three vectors are stored one after the other as the columns of the matrix, and the inverse
  // is read column by column too, which is why its row i is taken at i, 3 + i and 6 + i.
  const double a[9] = {t1[0], t1[1], t1[2], t2[0], t2[1], t2[2], m[0], m[1], m[2]};
  double inverse[9], det = 0.0;
  inv_3x3_(a, inverse, &det);
  if (det == 0.0 || !std::isfinite(det)) return false;
  for (int i = 0; i < 3; ++i) step[i] = inverse[i] * r[0] + inverse[3 + i] * r[1] + inverse[6 + i] * r[2];
  return std::isfinite(step[0]) && std::isfinite(step[1]) && std::isfinite(step[2]);
}

// Orientation of the face spanned by corners a, b, c (and d for a
// quadrilateral: the cross product of the diagonals) along m.
bool faces_along(const FaceNodes& f, const double* m) {
  double u[3], v[3], n[3];
  const bool quad = f.type % 2 == 0;
  for (int j = 0; j < 3; ++j) {
    u[j] = f.x[quad ? 2 : 1][j] - f.x[0][j];
    v[j] = f.x[quad ? 3 : 2][j] - f.x[quad ? 1 : 0][j];
  }
  cross3(u, v, n);
  return dot3(n, m) >= 0.0;
}

}  // namespace

double natural_inside_measure(int type, const double* c) {
  switch (type) {
    case 1: case 3: case 5: {
      // Four coordinates, each within 0 to 1 inside the element. The centre, with 0.25 four times,
      // gives -0.25; a coordinate of -0.1 gives at least 0.1.
      double j = -1e30;
      for (int i = 0; i < 4; ++i) j = std::max({j, c[i] - 1.0, -c[i]});
      return j;
    }
    case 2: case 4: case 6:
      // Here the 0.0 in the list hides the depth inside: an interior point gives exactly 0, and a
      // coordinate of 1.2 gives 0.2.
      return std::max({0.0, std::fabs(c[0]) - 1.0, std::fabs(c[1]) - 1.0, std::fabs(c[2]) - 1.0});
    case 7: case 8: case 9:
      return std::max({c[0] - 1.0, c[1] - 1.0, c[2] - 1.0, std::fabs(c[3]) - 1.0, -c[0], -c[1], -c[2]});
    default:
      return 1e20;
  }
}

bool ray_face_hit(int face, const double* origin, const double* direction, double* natural, double* hit) {
  const FaceNodes f = load_face(face);
  if (f.count == 0) return false;
  const bool quad = f.type % 2 == 0;
  int found = 0;
  double b1 = 0.0, b2 = 0.0, b3 = 0.0;
  point_in_projected_triangle(f.x[0], f.x[1], f.x[2], origin, direction, found, b1, b2, b3);
  bool second = false;
  if (found == 0 && quad) {
    point_in_projected_triangle(f.x[2], f.x[3], f.x[0], origin, direction, found, b1, b2, b3);
    second = true;
  }
  if (found == 0) return false;
  if (!quad) {
    natural[0] = b1;
    natural[1] = b2;
    natural[2] = b3;
  } else if (!second) {
    // Corners 1, 2 and 3 sit at (-1, -1), (1, -1) and (1, 1), and the weights blend these. Weights
    // 0.5, 0, 0.5 on the shared diagonal give the centre (0, 0).
    natural[0] = -b1 + b2 + b3;
    natural[1] = -b1 - b2 + b3;
    natural[2] = 0.0;
  } else {
    // The second triangle was passed as corners 3, 4, 1, so b1 belongs to (1, 1), b2 to (-1, 1)
    // and b3 to (-1, -1). A different corner order in the call needs different signs here.
    natural[0] = b1 - b2 - b3;
    natural[1] = b1 + b2 - b3;
    natural[2] = 0.0;
  }
  face_point_coord(face, natural, hit);
  return true;
}

void project_point_on_quad_face(int face, const double* p, double* natural, double& distance, double& outside) {
  distance = 1e10;
  outside = 1e10;
  const FaceNodes f = load_face(face);
  if (f.count == 0) return;
  double centre[3] = {0.0, 0.0, 0.0}, m[3];
  face_normal_at(face, centre, m);
  double values[kMaxFaceNodes], derivs[2 * kQuadDerivLead];
  double point[2] = {0.0, 0.0}, s = 0.0, x[3], t1[3], t2[3];
  face_shape_and_derivs_quad(values, derivs, point, f.type);
  interpolate(f, values, derivs, kQuadDerivLead, x, t1, t2);
  // Compared with the squared residual, so it scales with the face size: tangents of length 1 give
  // 2.5e-8, a miss of about 1.6e-4.
  const double tolerance = 1e-7 * (std::sqrt(dot3(t1, t1)) / 2.0) * (std::sqrt(dot3(t2, t2)) / 2.0);
  int limited = 0;
  for (int iteration = 1; iteration <= 100; ++iteration) {
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = x[j] + s * m[j] - p[j];
    if (iteration > 1 && dot3(r, r) <= tolerance) {
      natural[0] = point[0];
      natural[1] = point[1];
      distance = s;
      outside = std::sqrt(std::pow(std::max(0.0, std::fabs(point[0]) - 1.0), 2) +
                          std::pow(std::max(0.0, std::fabs(point[1]) - 1.0), 2));
      return;
    }
    double step[3];
    if (!solve_step(t1, t2, m, r, step)) return;
    const double length = std::sqrt(step[0] * step[0] + step[1] * step[1]);
    // A long step is shortened as a whole, s included, so its direction is kept. The limit drops
    // from 0.5 to 0.1 at iteration 50, and the tenth shortened step ends the search as failed.
    const double limit = iteration > 49 ? 0.1 : 0.5;
    if (length > limit) {
      const double scale = limit / length;
      for (double& v : step) v *= scale;
      if (++limited > 9) return;
    }
    point[0] -= step[0];
    point[1] -= step[1];
    s -= step[2];
    // Leaving the band of 1.5 counts as failure, so a successful search reports an outside measure
    // of at most about 0.71, the case of both coordinates at 1.5.
    if (std::max(point[0], point[1]) > 1.5 || std::min(point[0], point[1]) < -1.5) return;
    // A translation along m keeps the face's orientation: a face turned
    // against its own centre normal is rejected.
    if (!faces_along(f, m)) return;
    // After a move of at most 0.05 the tangents have hardly changed, so only the position is
    // evaluated again.
    if (std::min(length, limit) > 0.05) {
      face_shape_and_derivs_quad(values, derivs, point, f.type);
      interpolate(f, values, derivs, kQuadDerivLead, x, t1, t2);
    } else {
      face_shape_values_quad(values, point, f.type);
      interpolate(f, values, nullptr, 0, x, t1, t2);
    }
  }
}

void project_point_on_tri_face(int face, const double* p, double* natural, double& distance, double& outside) {
  distance = 1e10;
  outside = 1e10;
  const FaceNodes f = load_face(face);
  if (f.count == 0) return;
  double e1[3], e2[3], m[3];
  for (int j = 0; j < 3; ++j) {
    e1[j] = f.x[1][j] - f.x[0][j];
    e2[j] = f.x[2][j] - f.x[0][j];
  }
  cross3(e1, e2, m);
  const double twice_area = std::sqrt(dot3(m, m));
  if (!(twice_area > 0.0)) return;
  for (double& v : m) v /= twice_area;
  const double area = twice_area / 2.0;
  double edge[3];
  for (int j = 0; j < 3; ++j) edge[j] = f.x[2][j] - f.x[1][j];
  // Heights of the corner triangle above its edges 2-3 and 1-3. The larger one limits how far off
  // the face a point may lie: with corners (0, 0), (1, 0), (0, 1) they are 0.71 and 1, so a point
  // 1.2 above is refused.
  const double h1 = twice_area / std::sqrt(dot3(edge, edge));
  const double h2 = twice_area / std::sqrt(dot3(e2, e2));
  // First guess: the projection onto the corner triangle.
  double q[3];
  for (int j = 0; j < 3; ++j) q[j] = p[j] - f.x[0][j];
  double s = dot3(m, q);
  double c1[3], c2[3];
  cross3(e2, m, c1);
  cross3(m, e1, c2);
  double point[3] = {dot3(q, c1) / twice_area, dot3(q, c2) / twice_area, 0.0};
  // point = (L2, L3) in the corner frame; turned into (L1, L2).
  const double l2 = point[0], l3 = point[1];
  point[0] = 1.0 - l2 - l3;
  point[1] = l2;
  point[2] = l3;
  if (std::max({point[0], point[1], point[2]}) > 1.5 || std::min({point[0], point[1], point[2]}) < -0.5 ||
      std::fabs(s) > std::max(h1, h2))
    return;
  double values[kMaxFaceNodes], derivs[2 * kTriDerivLead], x[3], t1[3], t2[3];
  for (int iteration = 1; iteration <= 400; ++iteration) {
    face_shape_and_derivs_tri(values, derivs, point, f.type);
    interpolate(f, values, derivs, kTriDerivLead, x, t1, t2);
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = x[j] + s * m[j] - p[j];
    // The first pass is never accepted, because the guess comes from the flat corner triangle and
    // at least one correction has to be made on the real face.
    if (iteration > 1 && dot3(r, r) <= 1e-7 * area) {
      natural[0] = point[0];
      natural[1] = point[1];
      natural[2] = 1.0 - point[0] - point[1];
      distance = s;
      outside = std::max({0.0, -natural[0], -natural[1], -natural[2]});
      return;
    }
    double step[3];
    if (!solve_step(t1, t2, m, r, step)) return;
    const double length = std::sqrt(step[0] * step[0] + step[1] * step[1]);
    if (length > 0.5) {
      for (double& v : step) v *= 0.5 / length;
    }
    // The factors multiply up: full steps to iteration 100, then 0.5, from 201 on 0.1 and from 301
    // on 0.01, to settle a search that oscillates.
    double factor = 1.0;
    if (iteration > 100) factor *= 0.5;
    if (iteration > 200) factor *= 0.2;
    if (iteration > 300) factor *= 0.1;
    point[0] -= factor * step[0];
    point[1] -= factor * step[1];
    s -= factor * step[2];
    const double third = 1.0 - point[0] - point[1];
    if (std::min({point[0], point[1], third}) < -0.5 || std::max({point[0], point[1], third}) > 1.5) return;
    if (!faces_along(f, m)) return;
  }
}
