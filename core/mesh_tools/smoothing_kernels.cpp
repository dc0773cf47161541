/*
 * Bends boundary edges so that their generated inner nodes follow a smooth surface. For each such
 * edge, curve_boundary_edges asks edge_end_normal for a surface normal at both ends; that function
 * gathers the surrounding faces in a FaceFan, sorts their normals into groups and picks or
 * combines a direction. The two normals give an arc angle, and the inner nodes are set off from
 * the chord along the mean normal. Limits come from SmoothWork, which also receives the
 * displacements and the marks of handled nodes.
 */
#include "core/mesh_tools/smoothing_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/face_access.h"

namespace {

constexpr int kSplitRecord = 12;

using namespace mesh_tools_access;

// Mapped corners of a face.
void mapped_corners(int f, int* c) {
  const std::int32_t* rec = face_rec(f);
  for (int i = 0; i < 4; ++i) c[i] = rec[i] != 0 ? split_node_position(rec[i]) : 0;
}

// Unit normal (x3 - x1) x (x4 - x2) of corners c (x4 = x3 for a triangle).
void corner_normal(const int* c, double* n) { corner_unit_normal(c, n); }

bool is_triangle(const int* c) { return c[3] == 0 || c[3] == c[2]; }

bool holds(const int* c, int node) {
  const int n = is_triangle(c) ? 3 : 4;
  for (int i = 0; i < n; ++i)
    if (c[i] == node) return true;
  return false;
}

// Reads the first three corners, so it fits triangles only. As a weight it makes the cutting of a
// surface matter less: two triangles with 45 degrees at a count 0.785 each, together as much as
// one with 90 degrees.
double angle_at(const int* c, int a) {
  int other[2], k = 0;
  for (int i = 0; i < 3 && k < 2; ++i)
    if (c[i] != a) other[k++] = c[i];
  if (k < 2) return 0.0;
  double u[3], v[3];
  for (int d = 0; d < 3; ++d) {
    u[d] = coord(other[0])[d] - coord(a)[d];
    v[d] = coord(other[1])[d] - coord(a)[d];
  }
  double lu = 0.0, lv = 0.0;
  normalize_vector(u, lu);
  normalize_vector(v, lv);
  return std::acos(std::clamp(dot_product(u, v), -1.0, 1.0));
}

inline void axpy(double s, const double* x, double* y) {
  for (int d = 0; d < 3; ++d) y[d] += s * x[d];
}
inline void remove_component(double* v, const double* u) {
  const double s = dot_product(v, u);
  for (int d = 0; d < 3; ++d) v[d] -= s * u[d];
}
inline void normalise(double* v) {
  double len = 0.0;
  normalize_vector(v, len);
}

int split_group(int node) {
  if (!node_splitting_active() || node <= 0) return 0;
  return pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
}

}  // namespace

void FaceFan::clear() {
  faces.clear();
  normals.clear();
  weights.clear();
  b[0] = b[1] = b[2] = 0.0;
}

void FaceFan::add(int face, const double* n, double weight) {
  faces.push_back(face);
  normals.insert(normals.end(), n, n + 3);
  weights.push_back(weight);
}

void collect_node_faces(const SmoothWork& work, int a, int b, int part, FaceFan& fan) {
  fan.clear();
  int faces[6];
  for (int s = pool_i[ip_node_ccon1 + a - 1]; s < pool_i[ip_node_ccon1 + a]; ++s) {
    const int e = pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1}];
    const int type = pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1} + 1];
    const int n = element_faces(e, type, faces);
    for (int k = 0; k < n; ++k) {
      const int f = faces[k];
      if (f <= 0) continue;
      int c[4];
      mapped_corners(f, c);
      if (!holds(c, a)) continue;
      double sign = 1.0;
      const int owners = face_elements(f);
      if (owners != 1) {
        // A face between elements counts only under the interior option, and only if its owners
        // have the same type and different parts, one of them the given part. With owners in parts
        // 3 and 7 the normal keeps its sign for part 3 and is reversed for part 7.
        if (owners < 1 || work.interior[a - 1] != 1) continue;
        const std::int32_t* first = face_pair(f, 1);
        const std::int32_t* last = face_pair(f, owners);
        if (first[1] != last[1]) continue;
        const int p1 = element_part(first[0], first[1]);
        const int p2 = element_part(last[0], last[1]);
        if (part == p1) {
          if (p2 == part) continue;
        } else {
          if (p2 != part) continue;
          sign = -1.0;
        }
      }
      double normal[3];
      corner_normal(c, normal);
      for (double& x : normal) x *= sign;
      const double weight = is_triangle(c) ? angle_at(c, a) : 1.0;
      fan.add(f, normal, weight);
      if (holds(c, b)) axpy(1.0, normal, fan.b);
    }
  }
}

// Counterpart of collect_node_faces for a split node: the group's entries name their faces in
// slots 6 to 8, and a face that still has a neighbour is passed over. fail is set when a face
// containing the edge belongs to an element of type 1 or 2.
void collect_split_group_faces(int b, int group, FaceFan& fan, int& fail) {
  fan.clear();
  fail = 0;
  const int first = pool_i[ip_split_ptr + group - 1];
  const int last = pool_i[ip_split_ptr + group] - 1;
  for (int r = first; r <= last; ++r) {
    const std::int32_t* entry = pool_i + ip_split_list + std::int64_t{r - 1} * kSplitRecord;
    for (int j = 6; j <= 8; ++j) {
      const int f = entry[j];
      if (f <= 0 || split_face_neighbor(f) != 0) continue;
      int c[4];
      mapped_corners(f, c);
      double normal[3];
      corner_normal(c, normal);
      fan.add(f, normal, 1.0);
      if (holds(c, b)) {
        axpy(1.0, normal, fan.b);
        const int type = face_pair(f, 1)[1];
        if (face_elements(f) >= 1 && (type == 1 || type == 2)) fail = 1;
      }
    }
  }
}

// mode comes in as 0 and returns as 1 when every group is flat, so that no group stands out by its
// curvature. The caller may then repeat the call with mode 2, where c must point to the other
// end's normal and the group closest to it wins. Other modes do not read c.
void edge_end_normal(const SmoothWork& work, int a, int b, int part, double alpha, const double* c, int& mode,
                     FaceFan& fan, EdgeEnd& out) {
  out = EdgeEnd{};
  double w[3];
  for (int d = 0; d < 3; ++d) w[d] = work.axis[3 * (a - 1) + d] + work.axis[3 * (b - 1) + d];
  double lambda = 0.0;
  normalize_vector(w, lambda);
  double t[3];
  for (int d = 0; d < 3; ++d) t[d] = coord(a)[d] - coord(b)[d];
  normalise(t);

  const int group = split_group(a);
  if (group == 0) {
    collect_node_faces(work, a, b, part, fan);
  } else {
    int fail = 0;
    collect_split_group_faces(b, group, fan, fail);
    if (fail != 0) {
      out.theta = 100.0;
      return;
    }
  }
  const int n = fan.count();
  const double* nv = fan.normals.data();
  auto dot_nn = [nv](int l, int m) { return dot_product(nv + 3 * l, nv + 3 * m); };
  const double cos_alpha = std::cos(alpha);
  auto close = [&](int l, int m) {
    const double d = dot_nn(l, m);
    return d > cos_alpha || std::fabs(d) > 0.999;
  };

  // Groups 1 and 2 grow from their first face by sweeps; the rest is group 3.
  std::vector<int> in_group(static_cast<std::size_t>(n), 0);
  // A group grows from neighbour to neighbour, not by distance from its seed: with a limit of 30
  // degrees, normals at 0, 20 and 40 degrees form one group, and its spread is cos 40 = 0.766.
  for (int g = 1; g <= 2; ++g) {
    int seed = -1;
    for (int l = 0; l < n; ++l)
      if (in_group[l] == 0) {
        seed = l;
        break;
      }
    if (seed < 0) break;
    in_group[seed] = g;
    bool added = true;
    while (added) {
      added = false;
      for (int l = 0; l < n; ++l) {
        if (in_group[l] != g) continue;
        for (int m = 0; m < n; ++m)
          if (in_group[m] == 0 && close(l, m)) {
            in_group[m] = g;
            added = true;
          }
      }
    }
  }
  for (int l = 0; l < n; ++l)
    if (in_group[l] == 0) in_group[l] = 3;

  int count[3] = {0, 0, 0};
  double spread[3] = {1.0, 1.0, 1.0};
  for (int l = 0; l < n; ++l) {
    const int g = in_group[l] - 1;
    ++count[g];
    for (int m = 0; m < n; ++m)
      if (in_group[m] == in_group[l]) spread[g] = std::min(spread[g], dot_nn(l, m));
  }
  if (std::min({spread[0], spread[1], spread[2]}) > 0.999 && mode == 0) mode = 1;

  double S[3][3] = {};
  // The first normal sets the direction of a group; opposite ones are flipped so that they add up
  // instead of cancelling.
  for (int l = 0; l < n; ++l) {
    double* s = S[in_group[l] - 1];
    const double sign = dot_product(s, nv + 3 * l) >= 0.0 ? 1.0 : -1.0;
    axpy(sign * fan.weights[l], nv + 3 * l, s);
  }
  for (auto& s : S) {
    if (lambda != 0.0) remove_component(s, w);
    normalise(s);
  }

  // A group that faces along the edge, out past end a, is treated as an end cap. The bar is 0.8
  // for a limit of 30 degrees and 0.875 for 60. A spread of 2 lies above every cosine and so takes
  // the group out of the minimum, as it does for a group that spans more than 90 degrees.
  const double J = std::max(0.8, 1.01 * std::sin(alpha));
  bool cap[3] = {false, false, false};
  for (int g = 0; g < 3; ++g) {
    if (dot_product(S[g], t) > J) {
      spread[g] = 2.0;
      cap[g] = true;
    }
    if (spread[g] < 0.0) spread[g] = 2.0;
  }
  // The smallest cosine marks the group that bends most, and that group supplies the normal; ties
  // go to the lower group.
  double K = std::min({spread[0], spread[1], spread[2]});
  if (mode == 2) {
    const double p[3] = {dot_product(S[0], c), dot_product(S[1], c), dot_product(S[2], c)};
    const double top = std::max({p[0], p[1], p[2]});
    spread[0] = p[0] == top ? 0.9 : 2.0;
    spread[1] = p[1] == top ? 0.9 : 2.0;
    K = 0.9;
  }

  double N[3];
  int chosen = 0;
  if (spread[0] == K) {
    chosen = count[0];
    std::copy(S[0], S[0] + 3, N);
  } else if (spread[1] == K) {
    chosen = count[1];
    std::copy(S[1], S[1] + 3, N);
  } else {
    chosen = count[2];
    std::copy(S[2], S[2] + 3, N);
  }

  // Below 0.2 a group lies more than about 78 degrees from N. One such group has its component
  // removed from N; with two, N becomes their cross product, turned toward the third group.
  const double a1 = std::fabs(dot_product(N, S[0]));
  const double a2 = std::fabs(dot_product(N, S[1]));
  const double a3 = std::fabs(dot_product(N, S[2]));
  auto crossed = [&](const double* u, const double* v, const double* check) {
    cross_product(u, v, N);
    if (dot_product(check, N) < 0.0)
      for (double& x : N) x = -x;
  };
  if (a1 < 0.2 && a2 < 0.2 && count[0] > 0 && count[1] > 0) {
    crossed(S[0], S[1], S[2]);
  } else if (a2 < 0.2 && a3 < 0.2 && count[1] > 0 && count[2] > 0) {
    crossed(S[1], S[2], S[0]);
  } else if (a3 < 0.2 && a1 < 0.2 && count[2] > 0 && count[0] > 0) {
    crossed(S[2], S[0], S[1]);
  } else if (a1 < 0.2 && count[0] > 0) {
    remove_component(N, S[0]);
  } else if (a2 < 0.2 && count[1] > 0) {
    remove_component(N, S[1]);
  } else if (a3 < 0.2 && count[2] > 0) {
    remove_component(N, S[2]);
  }
  normalise(N);
  if (chosen < 4) {
    for (int g = 0; g < 3; ++g)
      if (cap[g]) remove_component(N, S[g]);
    normalise(N);
  }
  out.cap = (cap[0] || cap[1] || cap[2]) ? 1 : 0;
  // On a circular arc the end tangent leaves the chord by half the arc angle, so the product of N
  // and t is the sine of that half: 0.1 gives a theta of about 0.2 radians.
  out.theta = 2.0 * std::asin(std::min(1.0, std::fabs(dot_product(N, t))));
  std::copy(N, N + 3, out.normal);
  std::copy(fan.b, fan.b + 3, out.b);
  normalise(out.b);
}

void curve_boundary_edges(SmoothWork& work) {
  const bool split = node_splitting_active();
  FaceFan fan;
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{x - 1};
    int e1 = rec[0], e2 = rec[1], e3 = rec[2], e4 = rec[3];
    const int order = rec[5];
    if (split) {
      e1 = split_node_position(e1);
      e2 = split_node_position(e2);
      e3 = e3 != 0 ? split_node_position(e3) : 0;
      e4 = e4 != 0 ? split_node_position(e4) : 0;
    }
    // Only an edge with a generated node inside is curved (none on a mesh of
    // linear elements): the test goes before the edge's length.
    if (e3 <= work.first_new) continue;
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = coord(e1)[k] - coord(e2)[k];
    double length = 0.0;
    normalize_vector(d, length);
    if (length > std::min(work.max_edge[e1 - 1], work.max_edge[e2 - 1])) continue;
    // With node splitting, several edges can map to the same inner node; the first one handled
    // decides its place.
    if (split && work.done[e3 - 1] == 1) continue;
    work.done[e3 - 1] = 1;
    if (order == 3 && e4 > 0) work.done[e4 - 1] = 1;

    const int first = pool_i[ip_edge_2 + x - 1];
    const int part = element_part(pool_i[ip_edge_3 + 2 * std::int64_t{first - 1}],
                                  pool_i[ip_edge_3 + 2 * std::int64_t{first - 1} + 1]);
    const double alpha = std::min(work.alpha[e1 - 1], work.alpha[e2 - 1]);

    int mode1 = 0, mode2 = 0;
    EdgeEnd end1, end2;
    edge_end_normal(work, e1, e2, part, alpha, nullptr, mode1, fan, end1);
    edge_end_normal(work, e2, e1, part, alpha, nullptr, mode2, fan, end2);
    double b[3] = {end2.b[0], end2.b[1], end2.b[2]};
    // If only one end is undecided, it is worked out again with the other end's normal as guide.
    // With both in mode 1 the first results stand.
    if (mode1 == 1 && mode2 == 0) {
      mode1 = 2;
      edge_end_normal(work, e1, e2, part, alpha, end2.normal, mode1, fan, end1);
      std::copy(end1.b, end1.b + 3, b);
    } else if (mode1 == 0 && mode2 == 1) {
      mode2 = 2;
      edge_end_normal(work, e2, e1, part, alpha, end1.normal, mode2, fan, end2);
      std::copy(end2.b, end2.b + 3, b);
    }
    // phi below is a minimum, so a cap end with a theta near 0 would flatten the edge. It takes
    // the larger value instead: 0 and 0.3 become 0.3 at both ends.
    if (work.cap_rule[e1 - 1] == 0 && work.cap_rule[e2 - 1] == 0) {
      if (end1.cap) end1.theta = std::max(end1.theta, end2.theta);
      if (end2.cap) end2.theta = std::max(end1.theta, end2.theta);
    }
    const double theta = std::acos(std::clamp(dot_product(end1.normal, end2.normal), -1.0, 1.0));
    if (theta > alpha || std::fabs(end1.theta) > alpha || std::fabs(end2.theta) > alpha) continue;
    // The gentlest of three estimates of the arc angle is used. d points from e2 to e1, so normals
    // that lean toward each other give a negative difference and the nodes move to the other side
    // of the chord.
    double phi = std::min({theta, end1.theta, end2.theta});
    if (dot_product(end1.normal, d) - dot_product(end2.normal, d) < 0.0) phi = -phi;
    if (!(std::fabs(phi) < alpha)) continue;
    double m[3];
    for (int k = 0; k < 3; ++k) m[k] = 0.5 * (end1.normal[k] + end2.normal[k]);
    normalise(m);
    // A mean normal almost at right angles to the faces on the edge gives no useful direction, so
    // the inner nodes go onto the straight chord.
    if (std::fabs(dot_product(m, b)) < 0.1) phi = 0.0;

    int moved[2] = {0, 0};
    double target[2][3];
    int count = 0;
    const double* x1 = coord(e1);
    const double* x2 = coord(e2);
    if (order == 2) {
      // A shallow arc rises over its chord by phi * length / 8: length 10 and phi 0.4 give 0.5. At
      // the third points of a parabola the rise is 8/9 of that, hence the 9 in the cubic case.
      for (int k = 0; k < 3; ++k) target[0][k] = 0.5 * (x1[k] + x2[k]) + (phi * length / 8.0) * m[k];
      moved[0] = e3;
      count = 1;
    } else if (order == 3 && e4 > 0) {
      const double f = phi * length / 9.0;
      for (int k = 0; k < 3; ++k) {
        target[0][k] = 2.0 / 3.0 * x1[k] + 1.0 / 3.0 * x2[k] + f * m[k];
        target[1][k] = 1.0 / 3.0 * x1[k] + 2.0 / 3.0 * x2[k] + f * m[k];
      }
      moved[0] = e3;
      moved[1] = e4;
      count = 2;
    }
    for (int i = 0; i < count; ++i) {
      const int node = moved[i];
      double* x0 = ini_coord(node);
      double* disp = work.edge_disp.data() + 3 * (node - 1);
      // Has to come before x0 is overwritten below, since the displacement is measured from the
      // old position.
      for (int k = 0; k < 3; ++k) disp[k] = target[i][k] - x0[k];
      // For a coordinate system of type 2, only the part of the move that points straight away
      // from the axis is kept, so the node stays at its height along the axis.
      if (order == 2 && work.csys_id != 0 && work.csys_type == 2) {
        double u[3];
        for (int k = 0; k < 3; ++k) u[k] = x0[k] - work.csys_origin[k];
        remove_component(u, work.csys_axis);
        normalise(u);
        const double s = dot_product(disp, u);
        for (int k = 0; k < 3; ++k) {
          disp[k] = s * u[k];
          target[i][k] = x0[k] + disp[k];
        }
      }
      double* x = coord(node);
      for (int k = 0; k < 3; ++k) x[k] = x0[k] = target[i][k];
    }
  }
}
