#include "core/mesh_tools/point_location_linear.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

struct V3 {
  double x, y, z;
};
V3 at(const double* c, int node) { return {c[3 * node], c[3 * node + 1], c[3 * node + 2]}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) {
  const double length = std::sqrt(dot(a, a));
  return length > 0.0 ? (1.0 / length) * a : a;
}

// Interpolated position at the weights of `nodes` corners.
V3 interpolate(const double* c, const double* w, int nodes) {
  V3 x{0.0, 0.0, 0.0};
  for (int k = 0; k < nodes; ++k) x = x + w[k] * at(c, k);
  return x;
}

// A degenerate element gives zero denominators: its steps are not finite and
// the point is outside.
bool finite(double v) { return std::isfinite(v); }

int in_tetrahedron(const double* c, V3 p) {
  const V3 x1 = at(c, 0), x2 = at(c, 1), x3 = at(c, 2), x4 = at(c, 3);
  const V3 m1 = unit(cross(x3 - x4, x2 - x4)), m2 = unit(cross(x3 - x4, x3 - x1)), m3 = unit(cross(x2 - x4, x2 - x1));
  const double q1 = dot(x2 - x1, m1), q2 = dot(x2 - x1, m2), q3 = dot(x3 - x4, m3);
  if (q1 == 0.0 || q2 == 0.0 || q3 == 0.0) return 0;
  const V3 r0 = p - x4;
  double l[4];
  l[0] = -dot(r0, m1) / q1;
  l[1] = dot(r0, m2) / q2;
  l[2] = dot(r0, m3) / q3;
  l[3] = 1.0 - l[0] - l[1] - l[2];
  for (int i = 1;; ++i) {
    const V3 x = l[0] * x1 + l[1] * x2 + l[2] * x3 + l[3] * x4;
    const V3 r = p - x;
    const double d[4] = {-dot(r, m1) / q1, dot(r, m2) / q2, dot(r, m3) / q3, 0.0};
    const double d4 = -d[0] - d[1] - d[2];
    const double step[4] = {d[0], d[1], d[2], d4};
    for (int k = 0; k < 4; ++k) l[k] += 0.1 * step[k];
    const double lowest = std::min({l[0], l[1], l[2], l[3]});
    if (!finite(lowest)) return 0;
    if (i > 100 && (lowest < -0.1 || i > 200)) break;
    if (step[0] * step[0] + step[1] * step[1] + step[2] * step[2] + step[3] * step[3] <= 1e-6) break;
  }
  return std::min({l[0], l[1], l[2], l[3]}) > -1e-6 && std::max({l[0], l[1], l[2], l[3]}) < 1.000001 ? 1 : 0;
}

int in_hexahedron(const double* c, V3 p) {
  static constexpr double kSign[3][8] = {{-1, 1, 1, -1, -1, 1, 1, -1}, {-1, -1, 1, 1, -1, -1, 1, 1}, {-1, -1, -1, -1, 1, 1, 1, 1}};
  double j0[9] = {};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 8; ++k) {
      const V3 x = at(c, k);
      j0[3 * j] += 0.125 * kSign[j][k] * x.x;
      j0[3 * j + 1] += 0.125 * kSign[j][k] * x.y;
      j0[3 * j + 2] += 0.125 * kSign[j][k] * x.z;
    }
  double m[9], det = 0.0;
  inv_3x3(j0, m, det);
  if (det == 0.0 || !finite(det)) return 0;
  double xi[4] = {0.0, 0.0, 0.0, 0.0};
  for (int i = 1;; ++i) {
    double w[8];
    shape_values_solid_nonneg(xi, 2, w);
    const V3 r = p - interpolate(c, w, 8);
    const double d[3] = {m[0] * r.x + m[3] * r.y + m[6] * r.z, m[1] * r.x + m[4] * r.y + m[7] * r.z,
                         m[2] * r.x + m[5] * r.y + m[8] * r.z};
    for (int k = 0; k < 3; ++k) xi[k] += 0.2 * d[k];
    const double largest = std::max({std::fabs(xi[0]), std::fabs(xi[1]), std::fabs(xi[2])});
    const double e = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!finite(largest) || !finite(e)) return 0;
    if (i <= 200) {
      if (largest > 1e6 || e <= 1e-6) break;
      continue;
    }
    if (largest <= 1.1 && e > 1e-5) {
      xi[0] = 1e6;
      xi[1] = -1e6;
    }
    break;
  }
  return std::max({std::fabs(xi[0]), std::fabs(xi[1]), std::fabs(xi[2])}) < 1.000001 ? 1 : 0;
}

int in_prism(const double* c, V3 p) {
  const V3 x1 = at(c, 0), x2 = at(c, 1), x3 = at(c, 2), x4 = at(c, 3), x5 = at(c, 4), x6 = at(c, 5);
  const V3 m1 = unit(cross(x3 - x1, x4 - x2));
  const double h1 = dot(m1, 0.5 * (x5 + x6) - 0.25 * (x1 + x2 + x3 + x4));
  const V3 m2 = unit(cross(x4 - x5, x6 - x1));
  const double h2 = dot(m2, 0.5 * (x2 + x3) - 0.25 * (x1 + x4 + x5 + x6));
  V3 t = (1.0 / 3.0) * (x3 + x4 + x6 - x1 - x2 - x5);
  const double lt = std::sqrt(dot(t, t));
  if (h1 == 0.0 || h2 == 0.0 || lt == 0.0) return 0;
  t = (1.0 / lt) * t;
  double q[4] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 0.0};  // a, b, c, s
  for (int i = 1;; ++i) {
    double w[6];
    shape_values_solid_nonneg(q, 7, w);
    const V3 r = p - interpolate(c, w, 6);
    const double da = dot(r, m1) / h1, db = dot(r, m2) / h2, dc = -da - db, ds = 2.0 * dot(r, t) / lt;
    const double s = da * da + db * db + dc * dc + ds * ds;
    if (!finite(s)) return 0;
    const double scale = 0.1 / std::max(1.0, s);
    q[0] += scale * da;
    q[1] += scale * db;
    q[2] += scale * dc;
    q[3] += scale * ds;
    if (i > 100 && (std::min({q[0], q[1], q[2]}) < -0.1 || std::fabs(q[3]) > 1.1)) break;
    if (i > 200) {
      if (s > 1.0) q[0] = q[1] = q[2] = q[3] = 1e20;
      break;
    }
    if (s <= 1e-6) break;
  }
  return std::min({q[0], q[1], q[2]}) > -1e-6 && std::max({q[0], q[1], q[2], std::fabs(q[3])}) < 1.000001 ? 1 : 0;
}

}  // namespace

int point_in_linear_element(int type, const double* corners, const double* point) {
  const V3 p{point[0], point[1], point[2]};
  switch (type) {
    case 1: return in_tetrahedron(corners, p);
    case 2: return in_hexahedron(corners, p);
    case 7: return in_prism(corners, p);
    default: return 0;
  }
}
