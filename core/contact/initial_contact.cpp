#include "core/contact/initial_contact.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/contact/face_quadrature.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/command_rows.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

// Face key: the first node and the other two in ascending order, so that a
// face matches only itself, written in either direction from its first node.
using FaceKey = std::array<std::int32_t, 3>;
FaceKey key_of(const std::int32_t* n) { return {n[0], std::min(n[1], n[2]), std::max(n[1], n[2])}; }
// The three nodes in ascending order: a triangle of a quadrilateral in any
// node order.
FaceKey set_of(const std::int32_t* n) {
  FaceKey k = {n[0], n[1], n[2]};
  std::sort(k.begin(), k.end());
  return k;
}

const std::int32_t* face_nodes(int f) { return pool_i + ip_csup_conn + 3 * std::int64_t{f - 1}; }

// Natural coordinates of the corners of a four-node face.
constexpr double kQuadCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// The contact triangles of one four-node boundary face with four distinct
// corners, cut along either diagonal, and its contact points in face order.
//
// The lines name the points of such a face in the terms of a fixed cut, the
// same whatever the cut of the run: a line's three nodes are any of the four
// triangles of the face's two cuts, and its point number counts, in face
// order, the face's points in that triangle, the points on the diagonal
// counted in the triangle at corner 2 (diagonal 1-3) or at corner 3
// (diagonal 2-4). On the diagonal 1-3 these are the triangles (2, 3, 1) and
// (4, 1, 3) in which faces were always cut before the cut followed the
// face's place, so lines written then read as they were meant. The cut of
// a face is taken once at set-up from its coordinates: a state exported
// from a deformed mesh and read again can meet its faces cut otherwise.
struct QuadFace {
  std::int32_t corner[4];
  int first = 0, count = 0;  // contact faces first .. first + count - 1
  std::vector<std::int64_t> points;  // 0-based point slots in face order
};

struct QuadFaces {
  std::vector<QuadFace> faces;
  std::vector<int> of_face;  // per contact face: index into faces + 1, 0 none
  std::vector<std::pair<FaceKey, int>> by_nodes;  // triangle node sets, sorted

  int find(const std::int32_t* nodes) const {
    const FaceKey k = set_of(nodes);
    const auto it = std::upper_bound(by_nodes.begin(), by_nodes.end(), std::make_pair(k, INT32_MAX));
    return it == by_nodes.begin() || std::prev(it)->first != k ? 0 : std::prev(it)->second;
  }
};

QuadFaces quad_faces(int faces) {
  QuadFaces q;
  q.of_face.assign(static_cast<std::size_t>(std::max(faces, 0)) + 1, 0);
  for (int f = 1; f <= faces;) {
    const int face = pool_i[ip_csup_face + f - 1];
    int g = f;
    while (g <= faces && pool_i[ip_csup_face + g - 1] == face) ++g;
    QuadFace qf;
    qf.first = f;
    qf.count = g - f;
    f = g;
    // The corners from the natural coordinates of the triangles' corners.
    bool usable = face >= 1 && (qf.count == 2 || qf.count == 4);  // a triangle each side of the cut (a shell: both sides)
    std::fill_n(qf.corner, 4, 0);
    for (int t = qf.first; t < qf.first + qf.count && usable; ++t) {
      const float* loc = pool_s + ip_csup_parloc + 6 * std::int64_t{t - 1};
      for (int k = 0; k < 3 && usable; ++k) {
        int j = 0;
        while (j < 4 && !(loc[2 * k] == kQuadCorner[j][0] && loc[2 * k + 1] == kQuadCorner[j][1])) ++j;
        const std::int32_t n = face_nodes(t)[k];
        usable = j < 4 && (qf.corner[j] == 0 || qf.corner[j] == n);
        if (usable) qf.corner[j] = n;
      }
    }
    for (int j = 0; j < 4 && usable; ++j)
      usable = qf.corner[j] >= 1 && qf.corner[j] <= model_counts.node_count && qf.corner[j] != qf.corner[(j + 1) % 4] &&
               qf.corner[j] != qf.corner[(j + 2) % 4];
    if (!usable) continue;
    for (std::int64_t p = pool_i[ip_csup_ptr_pene + qf.first - 1]; p < pool_i[ip_csup_ptr_pene + qf.first + qf.count - 1];
         ++p)
      qf.points.push_back(p - 1);
    const double* xi = pool_r + ip_csup_xi;
    std::stable_sort(qf.points.begin(), qf.points.end(),
                     [&](std::int64_t a, std::int64_t b) { return quad_point_before(xi + 3 * a, xi + 3 * b); });
    q.faces.push_back(std::move(qf));
    const int index = static_cast<int>(q.faces.size());
    const QuadFace& added = q.faces.back();
    for (int t = added.first; t < added.first + added.count; ++t) q.of_face[t] = index;
    for (int missing = 0; missing < 4; ++missing) {
      std::int32_t tri[3];
      for (int k = 0; k < 3; ++k) tri[k] = added.corner[(missing + 1 + k) % 4];
      q.by_nodes.emplace_back(set_of(tri), index);
    }
  }
  std::sort(q.by_nodes.begin(), q.by_nodes.end());
  return q;
}

// Corner (0..3) of the quadrilateral that a triangle of its corners leaves
// out, -1 when the nodes are not three of its corners.
int missing_corner(const QuadFace& qf, const std::int32_t* nodes) {
  int missing = -1, left_out = 0;
  for (int j = 0; j < 4; ++j)
    if (std::find(nodes, nodes + 3, qf.corner[j]) == nodes + 3) missing = j, ++left_out;
  return left_out == 1 ? missing : -1;
}

// The nodes of the triangle of qf that leaves out corner `missing`, facing
// as the contact triangle `like` (one of qf's): (corner 2, 3, 1) for the
// one that leaves out corner 4, and so on round the face; reversed when
// `like` faces the other way.
void line_triangle_nodes(const QuadFace& qf, int missing, const std::int32_t* like, std::int32_t* out) {
  const auto front = [&](int left_out, std::int32_t* n) {
    n[0] = qf.corner[(left_out + 2) % 4];
    n[1] = qf.corner[(left_out + 3) % 4];
    n[2] = qf.corner[(left_out + 1) % 4];
  };
  std::int32_t own[3];
  front(missing_corner(qf, like), own);
  bool same = false;
  for (int k = 0; k < 3; ++k) same = same || (like[0] == own[k] && like[1] == own[(k + 1) % 3]);
  front(missing, out);
  if (!same) std::swap(out[0], out[2]);  // (1, 3, 2) for (2, 3, 1)
}

// Whether point x lies, in the terms of the lines, in the triangle of the
// corners other than `missing`: in it, and off the diagonal unless the
// triangle is the one that takes the diagonal (at corner 2 or 3, which
// leave out corner 4 or 1).
bool line_triangle_holds(int missing, const double* x, double a_ref) {
  const auto test = [&](int left_out) {
    double corner[3][2];
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 2; ++d) corner[k][d] = kQuadCorner[(left_out + 1 + k) % 4][d];
    return FaceTriangleTest(corner, a_ref).contains(x);
  };
  if (!test(missing)) return false;
  return missing == 3 || missing == 0 || !test((missing + 2) % 4);
}

// Slot (0-based) of point `number` (from 1) of the line triangle leaving out
// corner `missing`, and the number of its points.
std::int64_t line_point_slot(const QuadFace& qf, int missing, int number, int& count) {
  const double a_ref = face_reference_area(2);
  std::int64_t slot = -1;
  count = 0;
  for (const std::int64_t p : qf.points)
    if (line_triangle_holds(missing, pool_r + ip_csup_xi + 3 * p, a_ref) && ++count == number) slot = p;
  return slot;
}

// Contact face (from 1) that holds point slot p (0-based) among the faces of qf.
int face_of_slot(const QuadFace& qf, std::int64_t p) {
  for (int t = qf.first; t < qf.first + qf.count; ++t)
    if (p + 1 >= pool_i[ip_csup_ptr_pene + t - 1] && p + 1 < pool_i[ip_csup_ptr_pene + t]) return t;
  return 0;
}

// For every point slot (0-based) on a face of `quads`: the corner that its
// line triangle leaves out, on the diagonal of the contact face that holds
// it, and its number in that triangle; (-1, 0) elsewhere.
std::vector<std::pair<int, int>> line_points(const QuadFaces& quads, int faces) {
  const std::int64_t points = faces >= 1 ? pool_i[ip_csup_ptr_pene + faces] - 1 : 0;
  std::vector<std::pair<int, int>> lines(static_cast<std::size_t>(std::max<std::int64_t>(points, 0)), {-1, 0});
  const double a_ref = face_reference_area(2);
  for (const QuadFace& qf : quads.faces) {
    int counts[4] = {0, 0, 0, 0};
    for (const std::int64_t p : qf.points) {
      const int t = face_of_slot(qf, p);
      const int missing = t != 0 ? missing_corner(qf, face_nodes(t)) : -1;
      if (missing < 0 || p >= static_cast<std::int64_t>(lines.size())) continue;
      const int held = line_triangle_holds(missing, pool_r + ip_csup_xi + 3 * p, a_ref) ? missing : (missing + 2) % 4;
      lines[static_cast<std::size_t>(p)] = {held, ++counts[held]};
    }
  }
  return lines;
}

// Position of contact point p (0-based) of contact face s: the point's
// natural coordinates turned into the weights of the triangle's corners.
void point_position(int s, std::int64_t p, double* x) {
  const float* loc = pool_s + ip_csup_parloc + 6 * std::int64_t{s - 1};
  const double* xi = pool_r + ip_csup_xi + 3 * p;
  const double a0 = loc[2] - loc[0], a1 = loc[3] - loc[1], b0 = loc[4] - loc[0], b1 = loc[5] - loc[1];
  const double det = a0 * b1 - a1 * b0;
  double u = 1.0 / 3.0, v = 1.0 / 3.0;
  if (det != 0.0 && std::isfinite(det)) {
    u = ((xi[0] - loc[0]) * b1 - (xi[1] - loc[1]) * b0) / det;
    v = (a0 * (xi[1] - loc[1]) - a1 * (xi[0] - loc[0])) / det;
  }
  const std::int32_t* n = face_nodes(s);
  const double *x0 = contact_node_x(n[0]), *x1 = contact_node_x(n[1]), *x2 = contact_node_x(n[2]);
  for (int d = 0; d < 3; ++d) x[d] = (1.0 - u - v) * x0[d] + u * x1[d] + v * x2[d];
}

// Normal (not of unit length) of the triangle of three nodes.
void triangle_normal(const std::int32_t* n, double* normal) {
  const double *x0 = contact_node_x(n[0]), *x1 = contact_node_x(n[1]), *x2 = contact_node_x(n[2]);
  const double u[3] = {x1[0] - x0[0], x1[1] - x0[1], x1[2] - x0[2]};
  const double v[3] = {x2[0] - x0[0], x2[1] - x0[1], x2[2] - x0[2]};
  cross_product(u, v, normal);
}

// The contact triangle of qf, facing as the triangle of `nodes`, that the
// point x lies over: the one whose edges x is farthest inside (the least
// of its distances inside the three edges, seen along the triangle's
// normal, is largest). 0 when no triangle of qf faces that way.
int master_triangle(const QuadFace& qf, const std::int32_t* nodes, const double* x) {
  double named[3];
  triangle_normal(nodes, named);
  int best = 0;
  double best_score = 0.0;
  for (int t = qf.first; t < qf.first + qf.count; ++t) {
    const std::int32_t* c = face_nodes(t);
    double normal[3];
    triangle_normal(c, normal);
    if (!(dot_product(normal, named) > 0.0)) continue;
    double score = INFINITY;
    for (int e = 0; e < 3; ++e) {
      const double *a = contact_node_x(c[e]), *b = contact_node_x(c[(e + 1) % 3]);
      const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      double inward[3];
      cross_product(normal, d, inward);
      const double length = vector_length(inward);
      if (!(length > 0.0)) continue;
      const double r[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
      score = std::min(score, dot_product(r, inward) / length);
    }
    if (best == 0 || score > best_score) best = t, best_score = score;
  }
  return best;
}

}  // namespace

void setup_initial_contact() {
  const CommandRows rows = command_rows(kCodeInitialContact);
  const int faces = contact_run_state.face_count;
  if (rows.count == 0) return;
  if (model_counts.contact_count < 1)
    record_error(kCodeInitialContact, 1, "*INITIAL_CONTACT needs a *CONTACT definition whose faces it names");
  // Faces sorted by key, a later face after an earlier one of the same key.
  std::vector<std::pair<FaceKey, int>> keyed;
  keyed.reserve(static_cast<std::size_t>(std::max(faces, 0)));
  for (int f = 1; f <= faces; ++f) keyed.emplace_back(key_of(face_nodes(f)), f);
  std::sort(keyed.begin(), keyed.end());
  const auto find_face = [&](const std::int32_t* nodes) {
    const FaceKey k = key_of(nodes);
    const auto it = std::upper_bound(keyed.begin(), keyed.end(), std::make_pair(k, faces + 1));
    return it == keyed.begin() || std::prev(it)->first != k ? 0 : std::prev(it)->second;
  };
  const QuadFaces quads = quad_faces(faces);
  for (int r = 1; r <= rows.count; ++r) {
    std::int32_t nodes[6];
    for (int j = 0; j < 6; ++j) {
      nodes[j] = node_u2i(rows.int_at(r, j + 2), 0);
      if (nodes[j] == 0) {
        input_error(kCodeInitialContact, r, 1, j + 2, kMessageInvalidNodeId, 1);
        end_run_after_input_error();
      }
    }
    double values[4];
    for (int j = 0; j < 4; ++j) values[j] = rows.real_at(r, j + 1);
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2]) ||
        !std::isfinite(values[3])) {
      record_error(kCodeInitialContact, r, "*INITIAL_CONTACT penetration or force is not a number");
    }
    const std::int32_t point = rows.int_at(r, 1);
    // The slave point: on a four-node face by the lines' fixed cut, else
    // by its number within the named contact face.
    int s = 0, count = 0;
    std::int64_t p = -1;
    if (const int qs = quads.find(nodes); qs != 0) {
      const QuadFace& qf = quads.faces[qs - 1];
      p = line_point_slot(qf, missing_corner(qf, nodes), point, count);
      s = p >= 0 ? face_of_slot(qf, p) : qf.first;
    } else if ((s = find_face(nodes)) != 0) {
      const std::int32_t first = pool_i[ip_csup_ptr_pene + s - 1], end = pool_i[ip_csup_ptr_pene + s];
      count = end - first;
      if (point >= 1 && point <= count) p = first + point - 2;
    }
    if (s == 0) record_error(kCodeInitialContact, r, "*INITIAL_CONTACT slave nodes are not a face of a *CONTACT definition");
    if (p < 0) {
      record_error(kCodeInitialContact, r,
                   "*INITIAL_CONTACT point " + std::to_string(point) + " is outside 1 to " + std::to_string(count) +
                       ", the points of its slave face");
    }
    // The master face: the named contact face, or on a four-node face cut
    // otherwise the contact triangle that the slave point lies over.
    int m = find_face(nodes + 3);
    if (m == 0)
      if (const int qm = quads.find(nodes + 3); qm != 0) {
        double x[3];
        point_position(s, p, x);
        m = master_triangle(quads.faces[qm - 1], nodes + 3, x);
      }
    if (m == 0) record_error(kCodeInitialContact, r, "*INITIAL_CONTACT master nodes are not a face of a *CONTACT definition");
    pool_i[ip_csup_master + p] = m;
    pool_s[ip_csup_pene + p] = static_cast<float>(values[0]);
    for (int j = 0; j < 3; ++j) pool_s[ip_csup_fvec + 3 * p + j] = static_cast<float>(values[j + 1]);
  }
}

std::vector<std::string> initial_contact_lines(const std::vector<std::int32_t>& node_flags) {
  std::vector<std::string> lines;
  const int faces = contact_run_state.face_count;
  if (model_counts.contact_count < 1 || faces < 1) return lines;
  const auto flagged = [&](int n) {
    return n >= 1 && n <= static_cast<int>(node_flags.size()) && node_flags[n - 1] != 0;
  };
  const QuadFaces quads = quad_faces(faces);
  const std::vector<std::pair<int, int>> lines_of = line_points(quads, faces);
  for (int f = 1; f <= faces; ++f) {
    const std::int32_t first = pool_i[ip_csup_ptr_pene + f - 1], end = pool_i[ip_csup_ptr_pene + f];
    for (std::int32_t j = first; j < end; ++j) {
      const int m = pool_i[ip_csup_master + j - 1];
      if (m < 1 || m > faces) continue;
      const std::int32_t* s_nodes = face_nodes(f);
      const std::int32_t* m_nodes = face_nodes(m);
      bool all = true;
      for (int k = 0; k < 3; ++k) all = all && flagged(s_nodes[k]) && flagged(m_nodes[k]);
      if (!all) continue;
      // A point of a four-node face in the terms of the lines' fixed cut.
      std::int32_t named[3] = {s_nodes[0], s_nodes[1], s_nodes[2]};
      int number = j - first + 1;
      if (const auto [missing, at] = j - 1 < static_cast<std::int64_t>(lines_of.size()) ? lines_of[static_cast<std::size_t>(j - 1)]
                                                                                  : std::pair<int, int>{-1, 0};
          missing >= 0) {
        line_triangle_nodes(quads.faces[quads.of_face[f] - 1], missing, s_nodes, named);
        number = at;
      }
      std::string line;
      put_i(line, number, 4);
      for (int k = 0; k < 3; ++k) (line += ","), put_i(line, node_i2u(named[k]), 10);
      for (int k = 0; k < 3; ++k) (line += ","), put_i(line, node_i2u(m_nodes[k]), 10);
      line += ",";
      put_e(line, pool_s[ip_csup_pene + j - 1], 16, 8);
      for (int k = 0; k < 3; ++k) (line += ","), put_e(line, pool_s[ip_csup_fvec + 3 * std::int64_t{j - 1} + k], 16, 8);
      lines.push_back(line);
    }
  }
  return lines;
}
