// The split decision of node splitting: the trigger corner, the split
// plane, the side of every copy, the checks, the commit and the opening of
// the faces between the two sides; then the regrouping of sub-groups that
// lost their face connection, the renumbering and the crack-front flags.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_corners.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/model_scans.h"

namespace split_detail {

namespace {

// Work lists of one call, kept between calls so that a step allocates
// nothing once they have grown.
struct Decision {
  std::vector<int> collected, marks, faces;
  std::vector<std::pair<int, int>> elements;  // (type, index) of elements next to cracked faces
  // Groups whose sub-groups or faces a split of this call changed: only
  // these are regrouped, renumbered and get new crack-front flags.
  std::vector<int> touched;
  std::vector<char> is_touched;
};
Decision decision;

// A stamp of its own for each use of the per-node work integers
// (ip_split_element), so they never need clearing.
int next_work_stamp() {
  if (split_run_state.work_stamp == std::numeric_limits<std::int32_t>::max()) {
    std::fill(pool_i + ip_split_element, pool_i + ip_split_element + model_counts.node_count, 0);
    split_run_state.work_stamp = 0;
  }
  return ++split_run_state.work_stamp;
}

void touch(Decision& st, int g) {
  if (g <= 0 || st.is_touched[g - 1] != 0) return;
  st.is_touched[g - 1] = 1;
  st.touched.push_back(g);
}

// The groups of every node of a face.
void touch_face(Decision& st, int f) {
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  for (const int n : nodes)
    if (n > 0) touch(st, pool_i[ip_split_n2g + 2 * std::int64_t{n - 1} + 1]);
}

// Marks the collected copies connected to the seed through closed faces
// (faces without an opening that have a partner).
void connected_corners(const std::vector<int>& collected, int seed, int second, std::vector<int>& marks) {
  const std::size_t n = collected.size();
  marks.assign(n, 0);
  if (n == 0) return;
  std::size_t start = 0;
  bool found = false;
  for (std::size_t i = 0; i < n && !found; ++i)
    if (collected[i] == seed) start = i, found = true;
  for (std::size_t i = 0; i < n && !found; ++i)
    if (collected[i] == second) start = i, found = true;
  marks[start] = 1;
  bool grew = true;
  while (grew) {
    grew = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (marks[i] != 1) continue;
      marks[i] = 2;
      for (int w = 6; w < 9; ++w) {
        const int f = entry(collected[i])[w];
        if (f <= 0 || pool_i[ip_face_ext + f - 1] == 1) continue;
        const int p = pool_i[ip_split_face_neigh + f - 1];
        if (p <= 0) continue;
        for (std::size_t j = 0; j < n; ++j) {
          if (marks[j] != 0) continue;
          const std::int32_t* ej = entry(collected[j]);
          if (ej[6] == p || ej[7] == p || ej[8] == p) {
            marks[j] = 1;
            grew = true;
          }
        }
      }
    }
  }
}

void collect_subgroup(int g, int k, std::vector<int>& out) {
  out.clear();
  for (int r = group_first(g); r < group_end(g); ++r)
    if (entry(r)[1] == k && !failed(entry(r))) out.push_back(r);
}

// Score of the copies now in sub-group `side`: how well the faces they would
// open line up with the split plane n (or, in the accumulated-direction mode
// at a crack front, with the propagation direction d).
double assignment_score(int g, int side, const double* n, const double* d, bool along_front) {
  double n1[3] = {0, 0, 0}, n2[3] = {0, 0, 0}, c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0};
  int k1 = 0, k2 = 0;
  for (int r = group_first(g); r < group_end(g); ++r) {
    const std::int32_t* e = entry(r);
    if (e[1] != side) continue;
    for (int w = 6; w < 9; ++w) {
      const int f = e[w];
      if (f <= 0) continue;
      const int p = pool_i[ip_split_face_neigh + f - 1];
      if (p <= 0) continue;
      double fn[3];
      corner_normal(f, fn);
      const double* centre = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
      if (pool_i[ip_face_ext + f - 1] != 0) {
        for (int i = 0; i < 3; ++i) n1[i] += fn[i], c1[i] += centre[i];
        ++k1;
        continue;
      }
      bool inner = false;
      for (int q = group_first(g); q < group_end(g) && !inner; ++q) {
        const std::int32_t* o = entry(q);
        inner = q != r && o[1] == side && (o[6] == p || o[7] == p || o[8] == p);
      }
      if (inner) continue;
      for (int i = 0; i < 3; ++i) n2[i] += fn[i], c2[i] += centre[i];
      ++k2;
    }
  }
  if (along_front) {
    double u[3];
    for (int i = 0; i < 3; ++i) u[i] = c2[i] / std::max(1, k2) - c1[i] / std::max(1, k1);
    normalize(u);
    return dot(u, d);
  }
  normalize(n1);
  normalize(n2);
  double s[3] = {n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]};
  normalize(s);
  return std::fabs(dot(s, n));
}

void move_all(int g, int from, int to) {
  for (int r = group_first(g); r < group_end(g); ++r)
    if (entry(r)[1] == from) entry(r)[1] = to;
}

// Largest principal direction of a stress (11, 22, 33, 12, 23, 31): the
// value and its unit eigenvector (first of equal largest values).
double principal(const double* s, double* v) {
  double lam[3], vec[9];
  eigval_3x3_symm_(s, lam);
  eigvec_3x3_symm_(s, lam, vec);
  int k = 0;
  if (!(lam[0] > lam[1] && lam[0] > lam[2])) k = lam[1] > lam[2] ? 1 : 2;
  std::copy_n(vec + 3 * k, 3, v);
  return lam[k];
}

// Mixed mode near shear: the normal of the plane the damage of the
// surrounding corners spans least, from sum of d^2 (I - r r^T) over the
// representative nodes q of the elements' corners (each once), with r the
// unit vector from the trigger's node to q and d the mean accumulated
// damage of q's sub-group.
void mixed_split_normal(int g, int g0, int trigger_node, double* n) {
  std::int32_t* seen = pool_i + ip_split_element;
  const int stamp = next_work_stamp();
  double t[6] = {0, 0, 0, 0, 0, 0};
  int element_nodes[kMaxElementNodes];
  const double* x0 = node_xyz(trigger_node);
  for (int r = group_first(g); r < group_end(g); ++r) {
    const std::int32_t* e = entry(r);
    if (e[1] != g0 || e[4] == 0) continue;
    int index = e[3], type = e[4];
    element_nodes_(&index, &type, element_nodes);
    for (int j = 0; j < kTypeCorners[type - 1]; ++j) {
      const int q = element_nodes[j] > 0 ? representative(element_nodes[j]) : 0;
      if (q <= 0 || seen[q - 1] == stamp) continue;
      seen[q - 1] = stamp;
      double u[3] = {node_xyz(q)[0] - x0[0], node_xyz(q)[1] - x0[1], node_xyz(q)[2] - x0[2]};
      normalize(u);
      const double d = pool_r[ip_split_ndmg + q - 1];
      const double w = d * d;
      t[0] += w * (1.0 - u[0] * u[0]);
      t[1] += w * (1.0 - u[1] * u[1]);
      t[2] += w * (1.0 - u[2] * u[2]);
      t[3] -= w * u[0] * u[1];
      t[4] -= w * u[1] * u[2];
      t[5] -= w * u[2] * u[0];
    }
  }
  double lam[3], vec[9];
  eigval_3x3_symm_(t, lam);
  eigvec_3x3_symm_(t, lam, vec);
  const double m = std::max(lam[0], std::max(lam[1], lam[2]));
  const int k = lam[0] == m ? 0 : lam[1] == m ? 1 : 2;
  std::copy_n(vec + 3 * k, 3, n);
}

// Normal of the split plane for the trigger's sub-group (zero when the mode
// has none).
void split_normal(int g, int g0, int mode, int threshold, int trigger_node, double* n) {
  n[0] = n[1] = n[2] = 0.0;
  if (mode == 2) {
    double best = -1e20;
    for (int r = group_first(g); r < group_end(g); ++r) {
      const std::int32_t* e = entry(r);
      if (e[1] != g0 || e[4] == 0) continue;
      double f[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      get_ip_fmat(e[3], e[4], e[5], f);
      const double a[6] = {f[0] * f[0] + f[3] * f[3] + f[6] * f[6], f[1] * f[1] + f[4] * f[4] + f[7] * f[7],
                           f[2] * f[2] + f[5] * f[5] + f[8] * f[8], f[0] * f[1] + f[3] * f[4] + f[6] * f[7],
                           f[1] * f[2] + f[4] * f[5] + f[7] * f[8], f[0] * f[2] + f[3] * f[5] + f[6] * f[8]};
      double lam[3], vec[9];
      eigval_3x3_symm_(a, lam);
      eigvec_3x3_symm_(a, lam, vec);
      const double m = std::max(lam[0], std::max(lam[1], lam[2]));
      const int k = lam[0] == m ? 0 : lam[1] == m ? 1 : 2;
      if (m > best) {
        best = m;
        std::copy_n(vec + 3 * k, 3, n);
      }
    }
  } else if (mode == 3 || mode == 5) {
    for (int r = group_first(g); r < group_end(g); ++r) {
      const std::int32_t* e = entry(r);
      if (e[1] != g0 || e[4] == 0 || std::trunc(corner_damage(r)) <= threshold) continue;
      double s[6] = {0, 0, 0, 0, 0, 0}, v[3];
      global_ip_stress(e[3], e[4], e[5], s);
      const double value = principal(s, v);
      double w[3] = {value * v[0], value * v[1], value * v[2]};
      if (dot(w, n) < 0.0)
        for (double& c : w) c = -c;
      for (int i = 0; i < 3; ++i) n[i] += w[i];
    }
  } else if (mode == 4) {
    double mean[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    for (int r = group_first(g); r < group_end(g); ++r) {
      const std::int32_t* e = entry(r);
      if (e[1] != g0 || e[4] == 0) continue;
      double s[6] = {0, 0, 0, 0, 0, 0};
      global_ip_stress(e[3], e[4], e[5], s);
      for (int i = 0; i < 6; ++i) mean[i] += s[i];
      ++count;
    }
    for (double& c : mean) c /= std::max(1, count);
    double lam[3];
    eigval_3x3_symm_(mean, lam);
    // Near shear (|Lode| < 0.2) the crack follows the damage around the node.
    if (std::fabs(lode_parameter(lam)) < 0.2)
      mixed_split_normal(g, g0, trigger_node, n);
    else
      principal(mean, n);
  }
  normalize(n);
}

// Face-node positions (from 1 in the face's node list) that follow each
// corner of a quadratic or cubic face into the opening side, by face type
// 3 to 6 and corner; 0 ends a list.
constexpr int kCornerFaceNodes[4][4][8] = {
    {{4, 6}, {4, 5}, {5, 6}, {}},
    {{5, 8, 9}, {5, 6, 9}, {6, 7, 9}, {7, 8, 9}},
    {{4, 5, 8, 9, 10}, {4, 5, 6, 7, 10}, {6, 7, 8, 9, 10}, {}},
    {{5, 6, 11, 12, 13, 14, 15, 16},
     {5, 6, 7, 8, 13, 14, 15, 16},
     {7, 8, 9, 10, 13, 14, 15, 16},
     {9, 10, 11, 12, 13, 14, 15, 16}}};

// The edge and face nodes of a quadratic or cubic face that opens go with
// the new side: next to the first corner of the face that a copy of group g
// holds, each such node and every copy of it whose element faces lie on the
// new side move to a new sub-group of their group (counted again when the
// split is finished).
void split_higher_order_face_nodes(int g, int f, const std::vector<int>& side_faces) {
  const int type = face_type(f);
  if (type < 3 || type > 6) return;
  int list[kMaxFaceNodes];
  face_nodes(f, list);
  const int corners = type == 3 || type == 5 ? 3 : 4;
  int corner = 0;
  for (int r = group_first(g); r < group_end(g) && corner == 0; ++r)
    for (int c = 0; c < corners; ++c)
      if (list[c] > 0 && list[c] == entry(r)[0]) {
        corner = c + 1;
        break;
      }
  if (corner == 0) return;
  for (const int position : kCornerFaceNodes[type - 3][corner - 1]) {
    if (position == 0) break;
    const int a = list[position - 1];
    if (a <= 0) continue;
    const int own = pool_i[ip_split_n2g + 2 * std::int64_t{a - 1}];
    const int h = pool_i[ip_split_n2g + 2 * std::int64_t{a - 1} + 1];
    if (h == 0) continue;
    const int fresh = group_int(h, 1) + 1;
    entry(own)[1] = fresh;
    for (int r = group_first(h); r < group_end(h); ++r) {
      std::int32_t* e = entry(r);
      if (e[0] > 0) mark_external(e[0]);
      for (int w = 6; w < 9; ++w)
        if (e[w] > 0 && std::find(side_faces.begin(), side_faces.end(), e[w]) != side_faces.end()) {
          e[1] = fresh;
          break;
        }
    }
    mark_recount(h);
  }
}

// Opens the faces between the copies of sub-group `side` and the others.
void open_faces(Decision& st, int g, int side) {
  std::vector<int>& faces = st.faces;
  faces.clear();
  for (int r = group_first(g); r < group_end(g); ++r) {
    const std::int32_t* e = entry(r);
    if (e[1] != side) continue;
    for (int w = 6; w < 9; ++w)
      if (e[w] > 0) faces.push_back(e[w]);
  }
  const auto open = [](int f) {
    if (pool_i[ip_face_ext + f - 1] != 1) {
      run_flags.topology_changed = 1;
      ++split_cohesion_state.faces_opened;
      split_activity.cracked_faces.push_back(f);
    }
    pool_i[ip_face_ext + f - 1] = 1;
  };
  for (const int f : faces) {
    const int p = pool_i[ip_split_face_neigh + f - 1];
    if (p <= 0 || std::find(faces.begin(), faces.end(), p) != faces.end()) continue;
    int c[4];
    face_corners(f, c);
    if (pool_i[ip_node_free + c[0] - 1] != 0) continue;
    open(f);
    touch_face(st, f);
    split_higher_order_face_nodes(g, f, faces);
    // The crack directions of the face's corners are smoothed over the face.
    float sum[4] = {0, 0, 0, 0};
    for (const int n : c)
      if (n > 0)
        for (int i = 0; i < 4; ++i) sum[i] += crack_direction(representative(n))[i];
    for (const int n : c)
      if (n > 0)
        for (int i = 0; i < 4; ++i) {
          float& value = crack_direction(representative(n))[i];
          value = 0.5f * value + 0.125f * sum[i];
        }
    int pc[4];
    face_corners(p, pc);
    if (pool_i[ip_node_free + pc[0] - 1] == 0) {
      open(p);
      touch_face(st, p);
    }
  }
}

// The trigger's sub-group is split by the plane n through the node: the
// plane must line up with a face that can open; copies whose point lies
// behind it move to sub-group `fresh`. False when nothing splits; `highest`
// receives the copy farthest in front.
bool classify_sides(int g, int g0, int fresh, int mode, int trigger, const double* n, const double* d, int& highest) {
  // The plane must line up with a face that can open.
  double c = 0.0;
  for (int r = group_first(g); r < group_end(g); ++r) {
    const std::int32_t* e = entry(r);
    if (e[1] != g0) continue;
    for (int w = 6; w < 9; ++w) {
      if (e[w] <= 0 || pool_i[ip_split_face_neigh + e[w] - 1] <= 0) continue;
      double fn[3];
      corner_normal(e[w], fn);
      c = std::max(c, std::fabs(dot(n, fn)));
    }
  }
  if (c < (mode == 4 ? 0.3 : 0.15)) return false;

  // Side of every copy: behind the plane through the node moves.
  int lowest = 0, moved = 0, classified = 0, members = 0;
  double low = 2.0, high = -2.0;
  const bool front_trigger = entry(trigger)[9] != 0;
  highest = 0;
  for (int r = group_first(g); r < group_end(g); ++r) {
    std::int32_t* e = entry(r);
    if (e[1] != g0) continue;
    ++members;
    if (failed(e)) continue;
    double rv[3];
    corner_direction(e, rv);
    const double h = dot(rv, n);
    e[2] += 1;
    mark_external(e[0]);
    if (mode == 5 && front_trigger && dot(rv, d) < -0.1) continue;
    ++classified;
    if (h < low) low = h, lowest = r;
    if (h > high) high = h, highest = r;
    if (h < 0.0) {
      e[1] = fresh;
      ++moved;
    }
  }
  if (classified == 0) {
    move_all(g, fresh, g0);
    return false;
  }
  if (moved == 0 && lowest != 0) entry(lowest)[1] = fresh, moved = 1;
  if (moved == members && highest != 0) entry(highest)[1] = g0;

  return true;
}

// A node is touched by a crack when its group lies on the crack front or
// has split.
bool crack_touched(int node) {
  if (node <= 0) return false;
  const int r = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1}];
  const int g = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
  return g != 0 && r != 0 && (entry(r)[9] == 1 || group_int(g, 1) >= 2);
}

// Mixed mode: a copy with an open face and a closed quadrilateral face whose
// four corners cracks touch belongs to an element about to be cut free: the
// trigger leaves alone (1). A trigger whose damage passed 2 leaves alone too
// and restarts its damage (2). 0 when neither holds.
int isolate_element(int g, int g0, int trigger, int fresh) {
  bool found = false;
  for (int r = group_first(g); r < group_end(g); ++r) {
    std::int32_t* e = entry(r);
    if (e[1] != g0) continue;
    bool open = false, cut_off = false;
    for (int w = 6; w < 9; ++w) {
      const int f = e[w];
      if (f <= 0 || pool_i[ip_split_face_neigh + f - 1] == 0) continue;
      if (pool_i[ip_face_ext + f - 1] != 0) {
        open = true;
        continue;
      }
      int c[4];
      face_corners(f, c);
      if (c[3] != 0 && crack_touched(c[0]) && crack_touched(c[1]) && crack_touched(c[2]) && crack_touched(c[3]))
        cut_off = true;
    }
    if (open && cut_off) {
      e[2] += 1;
      found = true;
    }
  }
  if (found) {
    entry(trigger)[1] = fresh;
    for (int r = group_first(g); r < group_end(g); ++r) mark_external(entry(r)[0]);
    return 1;
  }
  if (!(corner_damage(trigger) > 2.0)) return 0;
  corner_damage(trigger) = 0.0;
  mark_restate(g);
  entry(trigger)[1] = fresh;
  for (int r = group_first(g); r < group_end(g); ++r) {
    std::int32_t* e = entry(r);
    if (e[1] != g0) continue;
    e[2] += 1;
    mark_external(e[0]);
  }
  return 2;
}

// A face is cracked when it has a partner and is external.
bool cracked(int f) { return f > 0 && pool_i[ip_split_face_neigh + f - 1] != 0 && pool_i[ip_face_ext + f - 1] != 0; }

// The cracked faces, listed again after an erosion (which may open partner
// faces) and at the first step of a run; a split appends what it opens.
void list_cracked_faces() {
  SplitActivity& a = split_activity;
  a.cracked_faces.clear();
  for (int f = 1; f <= model_counts.face_count; ++f)
    if (cracked(f)) a.cracked_faces.push_back(f);
  a.cracked_stale = false;
}

// Mixed mode: the corners of an element that cracks have nearly cut free (a
// hexahedron with two opposite face pairs cracked and the third pair whole,
// in a group of the mixed mode; a tetrahedron with three cracked faces) get
// the damage that makes them trigger in this call, where they are isolated.
// Only elements next to a cracked face can qualify.
void flag_isolated_split_elements(Decision& st) {
  SplitActivity& a = split_activity;
  if (a.cracked_stale || run_flags.eroded_this_step != 0) list_cracked_faces();
  std::vector<std::pair<int, int>>& elements = st.elements;
  elements.clear();
  for (const int f : a.cracked_faces) {
    if (!cracked(f)) continue;
    for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f]; ++s) {
      const int type = pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1];
      if (type >= 1 && type <= 6) elements.emplace_back(type, pool_i[ip_face_3 + 2 * std::int64_t{s - 1}]);
    }
  }
  std::sort(elements.begin(), elements.end());
  elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  int faces[6], nodes[kMaxElementNodes];
  for (auto [type, index] : elements) {
    const bool hexahedron = type == ELEMENT_HEXL || type == ELEMENT_HEXQ || type == ELEMENT_HEXC;
    element_faces(index, type, faces);
    if (hexahedron) {
      int both = 0, none = 0;
      for (int pair = 0; pair < 3; ++pair) {
        const int k = static_cast<int>(cracked(faces[2 * pair])) + static_cast<int>(cracked(faces[2 * pair + 1]));
        both += k == 2;
        none += k == 0;
      }
      if (both != 2 || none != 1) continue;
    } else {
      int k = 0;
      for (int i = 0; i < 4; ++i) k += static_cast<int>(cracked(faces[i]));
      if (k != 3) continue;
    }
    element_nodes_(&index, &type, nodes);
    for (int j = 0; j < kTypeCorners[type - 1]; ++j) {
      const int n = split_element_corner_copy(index, type, nodes[j]);
      if (n <= 0) continue;
      const int r = pool_i[ip_split_n2g + 2 * std::int64_t{n - 1}];
      const int g = pool_i[ip_split_n2g + 2 * std::int64_t{n - 1} + 1];
      if (g == 0 || r == 0 || (hexahedron && group_int(g, 2) != 4)) continue;
      int same = 0;
      for (int q = group_first(g); q < group_end(g); ++q) same += entry(q)[1] == entry(r)[1];
      if (same <= 1) continue;
      corner_damage(r) = 12345.0;
      mark_restate(g);
      if (group_int(g, 8) == 0) {
        group_int(g, 8) = 1;
        release_joined_group(g);
        a.newly_flagged.push_back(g);
      }
    }
  }
  merge_flagged();
}

// One trigger corner: plane, sides, checks, commit. True when committed.
bool try_split(Decision& st, int g, int trigger, int mode, int signed_mode, int threshold) {
  const int g0 = entry(trigger)[1];
  const int s = group_int(g, 1);
  const int fresh = s + 1;
  mark_recount(g);
  double n[3];
  split_normal(g, g0, mode, threshold, entry(trigger)[0], n);

  double d[3] = {0.0, 0.0, 0.0};
  if (mode == 5) {
    const float* cd = crack_direction(representative(entry(trigger)[0]));
    const double count = std::max(1.0, static_cast<double>(cd[3]));
    for (int i = 0; i < 3; ++i) d[i] = cd[i] / count;
    normalize(d);
  }
  // Mixed mode: an element that cracks have nearly cut free is isolated;
  // otherwise the plane decides the sides.
  const bool front_trigger = entry(trigger)[9] != 0;
  const int isolation = split_activity.mixed ? isolate_element(g, g0, trigger, fresh) : 0;
  int highest = 0;
  if (isolation == 0 && !classify_sides(g, g0, fresh, mode, trigger, n, d, highest)) return false;

  // Two elements of different materials sharing a face stay together when
  // interface cracks are not allowed.
  if (signed_mode < 0)
    for (int a = group_first(g); a < group_end(g); ++a) {
      const std::int32_t* ea = entry(a);
      if (ea[1] != g0) continue;
      for (int b = group_first(g); b < group_end(g); ++b) {
        const std::int32_t* eb = entry(b);
        if (eb[1] != fresh || element_mat(ea[3], ea[4]) == element_mat(eb[3], eb[4])) continue;
        for (int w = 6; w < 9; ++w) {
          const int p = ea[w] > 0 ? pool_i[ip_split_face_neigh + ea[w] - 1] : 0;
          if (p > 0 && (eb[6] == p || eb[7] == p || eb[8] == p)) {
            move_all(g, fresh, g0);
            return false;
          }
        }
      }
    }

  // Committed here; a later veto takes the sub-group count and the step's
  // flags back (an isolation's damage reset and node flags stay).
  const int split_before = split_run_state.split_this_step;
  const int rebuild_before = run_flags.surface_rebuild_state;
  split_run_state.split_this_step = 1;
  run_flags.surface_rebuild_state = 1;
  group_int(g, 1) = fresh;
  auto withdraw = [&]() {
    group_int(g, 1) = s;
    split_run_state.split_this_step = split_before;
    run_flags.surface_rebuild_state = rebuild_before;
    return false;
  };

  // Each side must hang together through closed faces; otherwise the better
  // aligned of the two assignments of the loose piece is kept.
  const bool along_front = mode == 5 && front_trigger;
  for (int pass = 0; pass < 2; ++pass) {
    const int examined = pass == 0 ? g0 : fresh, other = pass == 0 ? fresh : g0;
    collect_subgroup(g, examined, st.collected);
    if (st.collected.size() < 2) continue;
    connected_corners(st.collected, trigger, highest, st.marks);
    if (std::all_of(st.marks.begin(), st.marks.end(), [](int m) { return m != 0; })) continue;
    if (front_trigger && pass == 1) {
      move_all(g, fresh, g0);
      return withdraw();
    }
    double best = -10.0;
    int choice = 0;
    for (int option = 1; option <= 2; ++option) {
      for (std::size_t i = 0; i < st.collected.size(); ++i) {
        const bool connected = st.marks[i] != 0;
        entry(st.collected[i])[1] = (option == 1) == connected ? examined : other;
      }
      const double score = assignment_score(g, fresh, n, d, along_front);
      if (score > best) best = score, choice = option;
    }
    for (std::size_t i = 0; i < st.collected.size(); ++i) {
      const bool connected = st.marks[i] != 0;
      entry(st.collected[i])[1] = (choice == 1) == connected ? examined : other;
    }
  }
  // Around a node inside a 2 x 2 x 2 block of hexahedra the split follows
  // the block's planes.
  const int trigger_type = entry(trigger)[4];
  if (isolation != 2 && group_end(g) - group_first(g) == 8 &&
      (trigger_type == ELEMENT_HEXL || trigger_type == ELEMENT_HEXQ || trigger_type == ELEMENT_HEXC) &&
      regularize_hex_octant_split(g, g0, fresh))
    return withdraw();
  bool any = false;
  for (int r = group_first(g); r < group_end(g) && !any; ++r) any = entry(r)[1] == fresh;
  if (!any) return withdraw();
  touch(st, g);
  open_faces(st, g, fresh);
  return true;
}

// Copies of a sub-group that no longer hang together through closed faces
// become sub-groups of their own.
void regroup_by_connectivity(Decision& st) {
  for (std::size_t t = 0; t < st.touched.size(); ++t) {
    const int g = st.touched[t];
    for (int k = 1; k <= group_int(g, 1); ++k) {
      st.collected.clear();
      for (int r = group_first(g); r < group_end(g); ++r)
        if (entry(r)[1] == k) st.collected.push_back(r);
      if (st.collected.size() < 2) continue;
      connected_corners(st.collected, 0, 0, st.marks);
      if (std::all_of(st.marks.begin(), st.marks.end(), [](int m) { return m != 0; })) continue;
      const int fresh = group_int(g, 1) + 1;
      for (std::size_t i = 0; i < st.collected.size(); ++i) {
        std::int32_t* e = entry(st.collected[i]);
        if (st.marks[i] == 0) e[1] = fresh;
        e[2] += 1;
      }
      for (int r = group_first(g); r < group_end(g); ++r) mark_external(entry(r)[0]);
      group_int(g, 1) = fresh;
      if (fresh == 2) group_int(g, 6) = 1;
      run_flags.surface_rebuild_state = 1;
    }
  }
}

// Sub-group numbers without gaps.
void renumber_subgroups(const std::vector<int>& touched, std::vector<int>& marks) {
  for (const int g : touched) {
    const int before = group_int(g, 1);
    marks.assign(static_cast<std::size_t>(std::max(before, 1)) + 1, 0);
    for (int r = group_first(g); r < group_end(g); ++r) {
      const int k = entry(r)[1];
      if (k >= 1 && k <= before) marks[k] = 1;
    }
    int next = 0;
    for (int k = 1; k <= before; ++k)
      if (marks[k] != 0) marks[k] = ++next;
    for (int r = group_first(g); r < group_end(g); ++r) {
      std::int32_t& k = entry(r)[1];
      if (k >= 1 && k <= before) k = marks[k];
    }
    group_int(g, 1) = next;
    if (next == 2 && before == 1) group_int(g, 6) = 1;
  }
}

// A group still in one piece lies on the crack front when one of its copies
// has an open face that has a partner. Only faces of touched groups opened.
void mark_crack_front(const std::vector<int>& touched) {
  for (const int g : touched) {
    int front = 0;
    if (group_int(g, 1) == 1)
      for (int r = group_first(g); r < group_end(g) && front == 0; ++r)
        for (int w = 6; w < 9; ++w) {
          const int f = entry(r)[w];
          if (f == 0) break;
          if (pool_i[ip_split_face_neigh + f - 1] != 0 && pool_i[ip_face_ext + f - 1] == 1) {
            front = 1;
            break;
          }
        }
    for (int r = group_first(g); r < group_end(g); ++r) entry(r)[9] = front;
  }
}

// The mean accumulated damage of every sub-group at the nodes of its copies,
// for the groups whose damage or sub-groups changed since it was last taken.
void mean_subgroup_damage(int g) {
  for (int k = 1; k <= group_int(g, 1); ++k) {
    double sum = 0.0;
    int count = 0;
    for (int r = group_first(g); r < group_end(g); ++r)
      if (entry(r)[1] == k) sum += corner_damage(r), ++count;
    const double mean = sum / std::max(1, count);
    for (int r = group_first(g); r < group_end(g); ++r)
      if (entry(r)[1] == k) pool_r[ip_split_ndmg + entry(r)[0] - 1] = mean;
  }
}

}  // namespace

namespace {

// Octant pairs that the faces of each plane of a 2 x 2 x 2 block separate.
constexpr int kOctantPairs[3][4][2] = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}},
                                       {{1, 3}, {2, 4}, {5, 7}, {6, 8}},
                                       {{1, 5}, {2, 6}, {3, 7}, {4, 8}}};

// The first pair (plane * 4 + pair) whose closed face separates different
// labels, or -1 when the labelling is consistent.
int octant_conflict(const int* labels, const int (*separating)[4]) {
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 4; ++k) {
      const int a = kOctantPairs[p][k][0] - 1, b = kOctantPairs[p][k][1] - 1;
      if (pool_i[ip_face_ext + separating[p][k] - 1] != 1 && labels[a] != labels[b]) return 4 * p + k;
    }
  return -1;
}

}  // namespace

// A split at a node inside a 2 x 2 x 2 block of hexahedra must follow the
// block's planes: the sub-groups of the eight copies are made consistent
// with the faces still closed, or the split plane becomes one of the three
// planes. True when no consistent labelling exists (the split is vetoed and
// sub-group `fresh` goes back to g0). A block whose planes cannot be made
// out is left as it is.
bool regularize_hex_octant_split(int g, int g0, int fresh) {
  const int first = group_first(g);
  if (group_end(g) - first != 8) return false;
  const std::int32_t* e1 = entry(first);
  double reference[3][3];
  for (int p = 0; p < 3; ++p) {
    if (e1[6 + p] <= 0) return false;
    corner_normal(e1[6 + p], reference[p]);
  }
  // Octant of every copy from the side of its corner point, the first copy
  // being octant 1.
  int octant_entry[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int side[8][3];
  double first_side[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < 8; ++i) {
    const std::int32_t* e = entry(first + i);
    if (e[4] == 0) return false;
    double rv[3];
    corner_direction(e, rv);
    int octant = 0;
    for (int q = 0; q < 3; ++q) {
      const double h = dot(rv, reference[q]);
      if (std::fabs(h) < 1e-6) return false;
      if (i == 0) first_side[q] = h;
      side[i][q] = (h > 0.0) == (first_side[q] > 0.0) ? 0 : 1;
      octant += side[i][q] << q;
    }
    if (octant_entry[octant] != 0) return false;
    octant_entry[octant] = first + i;
  }
  // The face of each separated pair: a face of the first copy's plane whose
  // partner is a face of the second copy.
  int separating[3][4];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 4; ++k) {
      const std::int32_t* a = entry(octant_entry[kOctantPairs[p][k][0] - 1]);
      const std::int32_t* b = entry(octant_entry[kOctantPairs[p][k][1] - 1]);
      int found = 0;
      for (int w = 6; w < 9 && found == 0; ++w) {
        const int f = a[w];
        const int q = f > 0 ? pool_i[ip_split_face_neigh + f - 1] : 0;
        if (q <= 0 || (b[6] != q && b[7] != q && b[8] != q)) continue;
        double fn[3];
        corner_normal(f, fn);
        if (std::fabs(dot(fn, reference[p])) > 0.8) found = f;
      }
      if (found == 0) return false;
      separating[p][k] = found;
    }
  int labels[8];
  const auto write = [&](const int* values) {
    for (int i = 0; i < 8; ++i) entry(octant_entry[i])[1] = values[i];
  };
  for (int i = 0; i < 8; ++i) labels[i] = entry(octant_entry[i])[1];
  int conflict = octant_conflict(labels, separating);
  if (conflict < 0) return false;
  {
    const int a = kOctantPairs[conflict / 4][conflict % 4][0] - 1, b = kOctantPairs[conflict / 4][conflict % 4][1] - 1;
    labels[a] = labels[b] = std::max(labels[a], labels[b]);
  }
  if (octant_conflict(labels, separating) < 0) {
    write(labels);
    return false;
  }
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < 8; ++i) labels[i] = 1 + ((i >> p) & 1);
    if (octant_conflict(labels, separating) < 0) {
      write(labels);
      return false;
    }
  }
  move_all(g, fresh, g0);
  return true;
}

void flag_isolated_split_elements() { flag_isolated_split_elements(decision); }

bool decide_node_splits() {
  Decision& st = decision;
  SplitActivity& a = split_activity;
  if (!a.built) build_split_activity();
  split_run_state.split_this_step = 0;
  const int groups = model_counts.split_group_count;
  for (const int g : st.touched) st.is_touched[g - 1] = 0;
  st.touched.clear();
  if (st.is_touched.size() != static_cast<std::size_t>(groups)) st.is_touched.assign(groups, 0);
  recount_subgroups();
  // Mixed mode: the mean accumulated damage of each sub-group at its nodes.
  if (a.mixed) {
    if (a.restate_all)
      for (int g = 1; g <= groups; ++g) mean_subgroup_damage(g);
    else
      for (const int g : a.restate) mean_subgroup_damage(g);
  }
  a.restate_all = false;
  for (const int g : a.restate) a.in_restate[g] = 0;
  a.restate.clear();
  if (integration_state.time == 0.0)
    for (int g = 1; g <= groups; ++g) {
      const int entries = group_end(g) - group_first(g);
      if (entries == group_int(g, 1) || std::abs(group_int(g, 2)) < 2) continue;
      double largest = 0.0;
      for (int r = group_first(g); r < group_end(g); ++r) largest = std::max(largest, corner_damage(r));
      const int state = static_cast<int>(std::min(1e9, std::floor(largest)));
      for (int r = group_first(g); r < group_end(g); ++r) entry(r)[2] = state;
    }

  if (a.mixed) flag_isolated_split_elements(st);

  // Only groups whose damage flag is set are examined.
  for (const int g : a.flagged) {
    const int signed_mode = group_int(g, 2), mode = std::abs(signed_mode);
    if (mode < 2) continue;
    for (int r = group_first(g); r < group_end(g); ++r) {
      const int s = group_int(g, 1);
      if (group_end(g) - group_first(g) == s) break;
      const std::int32_t* e = entry(r);
      int t = e[2];
      if (s >= 2) t = std::max(t, mode == 3 ? 4 : mode == 5 ? 1000 : 2);
      const double damage = corner_damage(r);
      if (failed(e) || e[1] == 0 || !(std::trunc(damage) > t)) continue;
      bool partner = false, later_larger = false;
      for (int q = group_first(g); q < group_end(g); ++q) {
        if (q == r || entry(q)[1] != e[1]) continue;
        partner = true;
        if (q > r && corner_damage(q) > damage) later_larger = true;
      }
      if (!partner || later_larger) continue;
      try_split(st, g, r, mode, signed_mode, t);
    }
  }
  return split_run_state.split_this_step != 0;
}

void finish_node_splits(bool split_this_step, const double* mass) {
  recount_subgroups();
  if (run_flags.eroded_this_step != 0) drop_eroded_copies();
  tie_split_subgroups(mass);
  if (!split_this_step) return;
  Decision& st = decision;
  regroup_by_connectivity(st);
  renumber_subgroups(st.touched, st.marks);
  for (const int g : st.touched) mark_recount(g);
  // The copies that parted carry the mass of fewer elements: the elements
  // at them get the size factor of the split mesh, so the step bounds its
  // frequency from the next step on (whose velocity update books the offset
  // this fall of the step makes in the energy measure).
  integration_state.step_change_flags |= 1;
  for (const int g : st.touched)
    for (int r = group_first(g); r < group_end(g); ++r) lower_thin_hexahedron_size_factor(entry(r)[3], entry(r)[4]);
  split_activity.fronts_stale = true;
  if (split_run_state.fronts_from_faces == 0) {
    st.collected.clear();
    for (int g = 1; g <= model_counts.split_group_count; ++g) st.collected.push_back(g);
    mark_crack_front(st.collected);
    split_run_state.fronts_from_faces = 1;
  } else {
    mark_crack_front(st.touched);
  }
}

}  // namespace split_detail
