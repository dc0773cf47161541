// The trim-line cut of the time step: for every line that is due, the two
// element passes over the cubic hexahedra and prisms, the repairs, the
// placement of the higher-order nodes, the move, the re-referencing of the
// cut elements, the values of the inner nodes and the side test from the
// seed node.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/trim_lines.h"
#include "core/fracture/trim_mesh.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace trim_detail;

constexpr double kFired = 1e20;
// The smallest cosine between the in-plane tangent and the segment: beyond
// an end point the correction then moves a point by at most ten times its
// overshoot along the segment.
constexpr double kMinTangentCosine = 0.1;

// One segment of a line with the inverse of [n | c1 | d].
struct Segment {
  const double* start = nullptr;
  double d[3] = {}, c1[3] = {}, inverse[9] = {};
  double length = 0.0;
};

struct Nearest {
  double delta = 1e20;
  int sign = 1;
  int segment = 0;  // 1-based global index of its first point
  const double* c1 = nullptr;
  double q[3] = {};
};

void make_segments(const double* points, int count, const double* n, std::vector<Segment>& out) {
  out.assign(static_cast<std::size_t>(std::max(count - 1, 0)), Segment{});
  for (int k = 0; k + 1 < count; ++k) {
    Segment& s = out[static_cast<std::size_t>(k)];
    s.start = points + 3 * k;
    for (int a = 0; a < 3; ++a) s.d[a] = points[3 * (k + 1) + a] - points[3 * k + a];
    normalize_vector(s.d, s.length);
    double len = 0.0;
    cross_product(s.d, n, s.c1);
    normalize_vector(s.c1, len);
    const double a[9] = {n[0], n[1], n[2], s.c1[0], s.c1[1], s.c1[2], s.d[0], s.d[1], s.d[2]};
    double det = 0.0;
    inv_3x3(a, s.inverse, det);
    if (!(det != 0.0) || !std::isfinite(det))
      for (double& v : s.inverse) v = 0.0;
  }
}

// The nearest segment of point x; m is the surface normal used for the
// in-plane tangent (null: the segment direction).
void nearest_segment(const std::vector<Segment>& segments, int first, const double* x, const double* m, Nearest& out) {
  out = Nearest{};
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    double c2[3] = {s.d[0], s.d[1], s.d[2]};
    if (m != nullptr) {
      double len = 0.0;
      cross_product(m, s.c1, c2);
      normalize_vector(c2, len);
      // A surface normal along the cut-plane normal gives no tangent, and a
      // tangent nearly across the segment would throw the end-point
      // correction (which divides by d . c2) far away: the segment
      // direction then serves.
      if (!(std::fabs(dot_product(s.d, c2)) >= kMinTangentCosine))
        for (int a = 0; a < 3; ++a) c2[a] = s.d[a];
    }
    const double r[3] = {x[0] - s.start[0], x[1] - s.start[1], x[2] - s.start[2]};
    const double b = s.inverse[1] * r[0] + s.inverse[4] * r[1] + s.inverse[7] * r[2];
    const double c = s.inverse[2] * r[0] + s.inverse[5] * r[1] + s.inverse[8] * r[2];
    double q[3], delta = std::fabs(b);
    for (int a = 0; a < 3; ++a) q[a] = x[a] - b * s.c1[a];
    const double dc2 = dot_product(s.d, c2);
    if (c < -0.001 * s.length) {
      for (int a = 0; a < 3; ++a) q[a] -= c * c2[a] / dc2;
      delta = std::sqrt(b * b + 6.0 * c * c);
    } else if (c > 1.001 * s.length) {
      for (int a = 0; a < 3; ++a) q[a] -= (c - s.length) * c2[a] / dc2;
      delta = std::sqrt(b * b + 6.0 * (c - s.length) * (c - s.length));
    }
    if (delta < out.delta) {
      out.delta = delta;
      out.sign = b >= 0.0 ? 1 : -1;
      out.segment = first + static_cast<int>(k);
      out.c1 = s.c1;
      for (int a = 0; a < 3; ++a) out.q[a] = q[a];
    }
  }
}

// Temporary arrays of a call in which a line fires.
struct CutWork {
  std::vector<std::int32_t> node_segment, node_side, face_stamp, listed;
  std::vector<double> node_cut_normal, node_surface_normal;
};

struct LineCut {
  const TrimMesh& m;
  CutWork& w;
  CutState state;
  std::vector<Segment> segments;
  const double* n = nullptr;
  int seed = 0, allowance = 0;
  int sigma = 1;

  const double* surface_normal(int node) const {
    return w.node_surface_normal.data() + 3 * std::int64_t{node - 1};
  }

  void evaluate(int node, Nearest& out) const {
    const double* x = m.coord + 3 * std::int64_t{node - 1};
    const bool ext = node == seed || node_external(m, node);
    nearest_segment(segments, state.first, x, ext ? surface_normal(node) : nullptr, out);
  }

  void snap_and_mark(int node, const double* q) {
    double p[3] = {q[0], q[1], q[2]};
    trim_snap_to_surface(m, p, node, n);
    for (int a = 0; a < 3; ++a) m.xproj[3 * std::int64_t{node - 1} + a] = p[a];
    m.iproj[node - 1] = 1;
  }

  void element_pass(int pass, int t) {
    const int type = t == 0 ? ELEMENT_HEXC : ELEMENT_PRIC;
    const int nodes = t == 0 ? 64 : 40, nc = t == 0 ? 8 : 6;
    for (int e = 1; e <= m.count[t]; ++e) {
      const int part = m.pid[t][e - 1];
      if (state.listed[0] == 1 && (part <= 0 || state.listed[part] == 0)) continue;
      if (m.fail[t][e - 1] == 1) continue;
      const std::int32_t* en = m.node[t] + std::int64_t{e - 1} * nodes;
      const int key = t == 0 ? e : m.count[0] + e;
      double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
      for (int c = 0; c < nc; ++c) {
        const int node = en[c];
        for (int j = m.node_face_ptr[node - 1]; j < m.node_face_ptr[node]; ++j) {
          const int f = m.node_face_list[j - 1];
          if (f > 0 && f <= m.faces && m.face_ext[f - 1] != 0) w.face_stamp[static_cast<std::size_t>(f - 1)] = key;
        }
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], m.coord[3 * std::int64_t{node - 1} + a]);
          hi[a] = std::max(hi[a], m.coord[3 * std::int64_t{node - 1} + a]);
        }
      }
      const double diag = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                    (hi[2] - lo[2]) * (hi[2] - lo[2]));
      Nearest near[8];
      double s[8];
      double s_max = 0.0, s_min = 1.0;
      int positive = 0;
      for (int c = 0; c < nc; ++c) {
        const int node = en[c];
        evaluate(node, near[c]);
        s[c] = near[c].delta * sigma * near[c].sign;
        if (near[c].c1 != nullptr)
          for (int a = 0; a < 3; ++a) w.node_cut_normal[3 * std::size_t(node - 1) + a] = near[c].c1[a];
        w.node_side[static_cast<std::size_t>(node - 1)] = s[c] > 0.0 ? 1 : -1;
        if (s[c] > 0.0) {
          s_max = std::max(s_max, s[c]);
          ++positive;
        } else {
          s_min = std::min(s_min, s[c]);
        }
      }
      const bool straddles = s_min <= 0.0 && s_max > 0.0 && s_max < 2.0 * diag && std::max(0.0, -s_min) < 2.0 * diag;
      if (!straddles) continue;
      if (pass == 1) {
        for (int c = 0; c < nc; ++c) w.node_segment[static_cast<std::size_t>(en[c] - 1)] = near[c].segment;
        continue;
      }
      if (seed != 0 && positive >= nc - allowance && s_max > 0.4 * diag) {
        for (int c = 0; c < nc; ++c)
          if (s[c] < 0.0) snap_and_mark(en[c], near[c].q);
      } else {
        for (int c = 0; c < nc; ++c) snap_and_mark(en[c], near[c].q);
        set_element_fail_flag(e, type, 1);
      }
    }
  }

  // Surface normals of the cut region: the sum of the normals of the faces
  // whose corners all lie on straddling elements.
  void cut_region_normals() {
    std::fill(w.node_surface_normal.begin(), w.node_surface_normal.end(), 0.0);
    for (int f = 1; f <= m.faces; ++f) {
      const std::int32_t* q = m.face_1 + 6 * std::int64_t{f - 1};
      bool all = true;
      for (int k = 0; k < 4; ++k)
        if (q[k] > 0 && w.node_segment[static_cast<std::size_t>(q[k] - 1)] == 0) all = false;
      if (!all) continue;
      for (int k = 0; k < 4; ++k)
        if (q[k] > 0)
          for (int a = 0; a < 3; ++a)
            w.node_surface_normal[3 * std::size_t(q[k] - 1) + a] += m.face_norm[3 * std::int64_t{f - 1} + a];
    }
    for (int node = 1; node <= m.nodes; ++node) {
      double* v = w.node_surface_normal.data() + 3 * std::int64_t{node - 1};
      double len = 0.0;
      normalize_vector(v, len);
      if (len == 0.0)
        for (int a = 0; a < 3; ++a) v[a] = m.node_norm[3 * std::int64_t{node - 1} + a];
    }
  }

  // Elements of any solid type with a marked node among its first corners.
  template <typename Body>
  void for_marked_elements(Body body) {
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      const int nodes = kTypeNodes[type - 1], corners = kTypeCorners[type - 1];
      const std::int32_t* list = pool_i + element_arrays::node.base(type);
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        const std::int32_t* en = list + std::int64_t{e - 1} * nodes;
        for (int c = 0; c < corners; ++c)
          if (m.iproj[en[c] - 1] == 1) {
            body(e, type);
            break;
          }
      }
    }
  }

  // Flood fill from the seed through the hexc and pric corners that the
  // cut did not move: a queue of the reached nodes (flag -1 while queued,
  // 1 once visited), each node entering it once.
  void side_flags() {
    if (seed == 0) {
      std::fill(m.keep, m.keep + m.nodes, 1);
      return;
    }
    m.keep[seed - 1] = -1;
    int head = 0, tail = 0;
    m.front[tail++] = seed;
    while (head < tail) {
      const int node = m.front[head++];
      for (int s = m.ccon1[node - 1]; s < m.ccon1[node]; ++s) {
        const int e = m.ccon2[2 * std::int64_t{s - 1}], type = m.ccon2[2 * std::int64_t{s - 1} + 1];
        if (type != ELEMENT_HEXC && type != ELEMENT_PRIC) continue;
        const int t = type == ELEMENT_HEXC ? 0 : 1;
        const int nodes = kTypeNodes[type - 1], nc = kTypeCorners[type - 1];
        if (e <= 0 || e > m.count[t]) continue;
        const std::int32_t* en = m.node[t] + std::int64_t{e - 1} * nodes;
        for (int c = 0; c < nc; ++c)
          if (m.iproj[en[c] - 1] != 1 && m.keep[en[c] - 1] == 0) {
            m.keep[en[c] - 1] = -1;
            m.front[tail++] = en[c];
          }
      }
      m.keep[node - 1] = 1;
    }
    for (int node = 1; node <= m.nodes; ++node)
      if (m.iproj[node - 1] == 1) m.keep[node - 1] = 1;
  }

  void side_test() {
    if (state.listed[0] == 0) return;
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      const int nodes = kTypeNodes[type - 1], corners = kTypeCorners[type - 1];
      const std::int32_t* list = pool_i + element_arrays::node.base(type);
      const std::int32_t* pid = pool_i + element_arrays::pid.base(type);
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        const int part = pid[e - 1];
        if (part <= 0 || state.listed[part] == 0) continue;
        const std::int32_t* en = list + std::int64_t{e - 1} * nodes;
        bool kept = true, all_marked = true;
        for (int c = 0; c < corners; ++c) {
          kept = kept && m.keep[en[c] - 1] == 1;
          all_marked = all_marked && m.iproj[en[c] - 1] == 1;
        }
        if (!kept || all_marked) set_element_fail_flag(e, type, 1);
      }
    }
  }

  void cut() {
    const int nodes3 = 3 * m.nodes;
    std::copy(m.coord, m.coord + nodes3, m.xproj);
    std::copy(m.node_norm, m.node_norm + nodes3, w.node_surface_normal.begin());
    std::fill(w.node_segment.begin(), w.node_segment.end(), 0);
    sigma = 1;
    if (seed != 0 && !segments.empty()) {
      Nearest s;
      evaluate(seed, s);
      sigma = s.sign;
    }
    for (int pass = 1; pass <= 2; ++pass) {
      element_pass(pass, 0);
      element_pass(pass, 1);
      if (pass == 1) cut_region_normals();
    }
    corner_snap(m, state);
    face_pair_repair(m, state);
    degenerate_corner_repair(m, state);
    folded_face_repair(m, state);
    for (int e = 1; e <= m.count[0]; ++e) trim_reshape_hexc(m, e, n);
    for (int e = 1; e <= m.count[1]; ++e) trim_reshape_pric(m, e, n);
    std::copy(m.xproj, m.xproj + nodes3, m.coord);
    if (m.disp != nullptr)
      for (int k = 0; k < nodes3; ++k) m.disp[k] = m.xproj[k] - m.ini_coord[k];
    // Re-reference the cut elements; one the cut nearly collapses (new
    // volume below 0.1 of the old, judged on its final shape with the
    // higher-order nodes placed) is switched off.
    for_marked_elements([&](int e, int type) {
      double ratio = 1.0;
      if (trim_rebase_element(e, type, ratio) && !(ratio >= 0.1)) set_element_fail_flag(e, type, 1);
    });
    trim_update_edge_nodes(m);
    trim_update_face_nodes(m);
    trim_update_hexc_nodes(m);
    side_flags();
    side_test();
  }
};

}  // namespace

bool trim_cut_mesh(double time) {
  const int lines = trim_line_count();
  bool due = false;
  for (int i = 0; i < lines; ++i) due = due || pool_r[ip_trim_rdata + 20 * std::int64_t{i}] < time;
  if (!due) return false;
  const TrimMesh mesh = trim_mesh();
  CutWork work;
  const std::size_t nodes = static_cast<std::size_t>(mesh.nodes);
  work.node_segment.assign(nodes, 0);
  work.node_side.assign(nodes, 0);
  work.node_cut_normal.assign(3 * nodes, 0.0);
  work.node_surface_normal.assign(3 * nodes, 0.0);
  work.face_stamp.assign(static_cast<std::size_t>(std::max(mesh.faces, 0)), 0);
  work.listed.assign(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  TrimMesh m = mesh;
  m.face_stamp = work.face_stamp.data();
  for (int i = 1; i <= lines; ++i) {
    double* rdata = pool_r + ip_trim_rdata + 20 * std::int64_t{i - 1};
    if (!(rdata[0] < time)) continue;
    std::fill(m.iproj, m.iproj + m.nodes, 0);
    std::fill(m.keep, m.keep + m.nodes, 0);
    rdata[0] = kFired;
    const std::int32_t* idata = pool_i + ip_trim_idata + 20 * std::int64_t{i - 1};
    const int first_point = pool_i[ip_trim_ptr_line + i - 1], last_point = pool_i[ip_trim_ptr_line + i] - 1;
    const int first_part = pool_i[ip_trim_ptr_plist + i - 1], last_part = pool_i[ip_trim_ptr_plist + i] - 1;
    // listed[0] = 1 when the line lists parts at all.
    std::fill(work.listed.begin(), work.listed.end(), 0);
    for (int j = first_part; j <= last_part; ++j) {
      const int p = pool_i[ip_trim_plist + j - 1];
      if (p >= 1 && p <= model_counts.part_count) work.listed[static_cast<std::size_t>(p)] = 1;
      work.listed[0] = 1;
    }
    LineCut cut{m, work, {}, {}, rdata + 1, idata[0], idata[1], 1};
    const double* points = pool_r + ip_trim_line + 3 * std::int64_t{first_point - 1};
    make_segments(points, last_point - first_point + 1, cut.n, cut.segments);
    cut.state.points = points;
    cut.state.first = first_point;
    cut.state.last = last_point;
    cut.state.n = cut.n;
    cut.state.listed = work.listed.data();
    cut.state.node_segment = work.node_segment.data();
    cut.state.node_side = work.node_side.data();
    cut.state.node_cut_normal = work.node_cut_normal.data();
    cut.cut();
  }
  return true;
}
