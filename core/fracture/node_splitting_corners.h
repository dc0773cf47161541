// Geometry and accessors of the split-list corners that the corner damage
// (node_splitting_damage.cpp) and the split decision
// (node_splitting_decision.cpp) both read.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"

namespace split_detail {

inline double& corner_damage(int r) { return pool_r[ip_split_dmg + 2 * std::int64_t{r - 1}]; }
// Position of a node; a copy of a group held as one node reads the group's.
inline const double* node_xyz(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{live_node(n) - 1}; }
inline float* crack_direction(int n) { return pool_s + ip_node_cdir + 4 * std::int64_t{n - 1}; }
inline int representative(int n) { return pool_i[ip_split_n2m + n - 1]; }
inline bool failed(const std::int32_t* e) { return e[4] == 0 || element_fail_flag(e[3], e[4]) == 1; }

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
inline double normalize(double* v) {
  const double l = std::sqrt(dot(v, v));
  if (l > 0.0 && std::isfinite(l))
    for (int d = 0; d < 3; ++d) v[d] /= l;
  else
    v[0] = v[1] = v[2] = 0.0;
  return l;
}

// Corners of a face record (the fourth 0 for a triangle) and their count.
inline int face_corners(int f, int* c) {
  const std::int32_t* rec = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
  for (int i = 0; i < 4; ++i) c[i] = rec[i];
  return c[3] != 0 ? 4 : 3;
}

// Unit normal of a face from its corners: (x3 - x1) x (x4 - x2), x4 = x3 for
// a triangle.
inline void corner_normal(int f, double* n) {
  int c[4];
  face_corners(f, c);
  const double* x1 = node_xyz(c[0]);
  const double* x2 = node_xyz(c[1]);
  const double* x3 = node_xyz(c[2]);
  const double* x4 = c[3] != 0 ? node_xyz(c[3]) : x3;
  const double a[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
  const double b[3] = {x4[0] - x2[0], x4[1] - x2[1], x4[2] - x2[2]};
  cross(a, b, n);
  normalize(n);
}

// Unit direction from a copy's node to the corner point of its element
// (point 1 when the copy names none).
inline void corner_direction(const std::int32_t* e, double* rv) {
  const int k = e[5] > 0 ? e[5] : 1;
  double p[3];
  ip_coord_(&e[3], &e[4], &k, p);
  const double* x = node_xyz(e[0]);
  for (int d = 0; d < 3; ++d) rv[d] = p[d] - x[d];
  normalize(rv);
}

// Groups flagged in this pass join the list of flagged groups, in order.
void merge_flagged();

}  // namespace split_detail
