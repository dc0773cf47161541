/*
 * Finds the pair of opposite faces through which each solid element spans the sheet, then measures
 * the thickness at the nodes along that direction. The set-up fixes the directions first because
 * the thickness pass reads them, then loads the given initial values, and last runs the pass with
 * flag 1, which fills the gaps from the measured values. Later updates repeat only the thickness
 * pass with the stored directions. The node columns it measures along come from tables built once.
 */
#include "core/integration/forming_data.h"

#include <algorithm>
#include <cmath>

#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/records/setup_records.h"

namespace {

// Element types that carry a forming direction, in processing order.
constexpr int kFormingTypes[6] = {ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC, ELEMENT_PRIL, ELEMENT_PRIQ, ELEMENT_PRIC};

// Null for a type outside the six and for an empty named array alike; the callers skip the type in
// both cases.
std::int32_t* direction_array(int type) {
  switch (type) {
    case ELEMENT_HEXL: return QN_INT(ip_hexl_forming_dir);
    case ELEMENT_HEXQ: return QN_INT(ip_hexq_forming_dir);
    case ELEMENT_HEXC: return QN_INT(ip_hexc_forming_dir);
    case ELEMENT_PRIL: return QN_INT(ip_pril_forming_dir);
    case ELEMENT_PRIQ: return QN_INT(ip_priq_forming_dir);
    case ELEMENT_PRIC: return QN_INT(ip_pric_forming_dir);
    default: return nullptr;
  }
}

// 1: external surface (one element); -1: interface of two parts; 0: interior.
int face_flag(int f) {
  // ip_face_2 holds starts counted from 1 into the integer pairs of ip_face_3. With first = 5 and
  // end = 7 the face has two entries, and a and b point at pairs 4 and 5 counted from 0.
  const std::int32_t first = pool_i[ip_face_2 + f - 1], end = pool_i[ip_face_2 + f];
  if (end - first == 1) return 1;
  if (end - first < 1) return 0;
  const std::int32_t* a = pool_i + ip_face_3 + 2 * std::int64_t{first - 1};
  const std::int32_t* b = pool_i + ip_face_3 + 2 * std::int64_t{end - 2};
  return element_part(a[0], a[1]) != element_part(b[0], b[1]) ? -1 : 0;
}

void face_centre(int f, double* c) {
  const std::int32_t* corners = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
  // A fourth corner that is 0 or repeats the third marks a triangle; averaging four corners would
  // then read a bad node or count one twice.
  const bool triangle = corners[3] == 0 || corners[3] == corners[2];
  const int n = triangle ? 3 : 4;
  const double w = triangle ? 0.3333333333333333 : 0.25;
  c[0] = c[1] = c[2] = 0.0;
  for (int k = 0; k < n; ++k)
    for (int d = 0; d < 3; ++d) c[d] += w * pool_r[ip_node_coord + 3 * std::int64_t{corners[k] - 1} + d];
}

// Columns of an element along its forming direction: the nodes that share
// the two other natural coordinates, from the first face of the pair (lowest
// coordinate along the direction) to the second. Up to 16 columns of up to
// 4 nodes (element-local numbers from 1).
struct Columns {
  int count = 0;
  int length[16] = {};
  int node[16][4] = {};
  int face_a = 0, face_b = 0;
};

// Lattice position of local node a (from 0) of a hexahedron or prism:
// hexahedra (xi, eta, zeta) indices, prisms (triangle node, level, 0).
void node_position(int type, int a, int* q) {
  using namespace shape_detail;
  switch (type) {
    case ELEMENT_HEXL: {
      static constexpr int s[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      for (int i = 0; i < 3; ++i) q[i] = s[a][i];
      return;
    }
    case ELEMENT_HEXQ:
    case ELEMENT_HEXC: {
      const Position3 p = type == ELEMENT_HEXQ ? kHexqPositions.p[a] : kHexcPositions.p[a];
      q[0] = p.i;
      q[1] = p.j;
      q[2] = p.k;
      return;
    }
    case ELEMENT_PRIL: {
      // The order is not level by level: local nodes 1 to 4 lie on triangle nodes 0 and 1 of both
      // levels, while 5 and 6 are triangle node 2 on levels 0 and 1.
      static constexpr int s[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}};
      q[0] = s[a][0];
      q[1] = s[a][1];
      q[2] = 0;
      return;
    }
    default: {
      const PrismNode p = type == ELEMENT_PRIQ ? kPriqNodes[a] : kPricNodes[a];
      q[0] = p.tri;
      q[1] = p.level;
      q[2] = 0;
      return;
    }
  }
}

// Groups the nodes by their two positions off the axis. For ELEMENT_HEXL and direction 3 the axis
// is 2 and the faces are 5 and 6; nodes 1 at (0,0,0) and 5 at (0,0,1) share (0,0) and form the
// column {1, 5}. Prisms ignore the direction, as their axis is the level.
Columns build_columns(int type, int direction) {
  Columns c;
  const bool prism = solid_family(type) == 2;
  const int axis = prism ? 1 : direction - 1;
  c.face_a = prism ? 4 : 2 * direction - 1;
  c.face_b = prism ? 5 : 2 * direction;
  int key[16][2] = {};
  int level[16][4] = {};
  for (int a = 0; a < kTypeNodes[type - 1]; ++a) {
    int q[3];
    node_position(type, a, q);
    int other[2], k = 0;
    for (int i = 0; i < 3; ++i)
      if (i != axis) other[k++] = q[i];
    int col = 0;
    while (col < c.count && (key[col][0] != other[0] || key[col][1] != other[1])) ++col;
    if (col == c.count) {
      if (c.count == 16) continue;
      key[col][0] = other[0];
      key[col][1] = other[1];
      ++c.count;
    }
    int& n = c.length[col];
    if (n == 4) continue;
    // Insert in order of the position along the direction.
    int at = n;
    // Nodes do not arrive sorted by position, and the thickness pass takes the first and last
    // entries of a column as its two ends.
    while (at > 0 && level[col][at - 1] > q[axis]) {
      level[col][at] = level[col][at - 1];
      c.node[col][at] = c.node[col][at - 1];
      --at;
    }
    level[col][at] = q[axis];
    c.node[col][at] = a + 1;
    ++n;
  }
  return c;
}

// The column tables of the six types and three directions (prisms use
// direction 1 only), built once.
struct ColumnTables {
  Columns t[6][3];
  ColumnTables() {
    for (int k = 0; k < 6; ++k)
      for (int d = 1; d <= 3; ++d) t[k][d - 1] = build_columns(kFormingTypes[k], d);
  }
};

// The type must be one of kFormingTypes, since the search has no other stop, and a hexahedron
// needs a direction from 1 to 3.
const Columns& columns_of(int type, int direction) {
  static const ColumnTables tables;
  int k = 0;
  while (kFormingTypes[k] != type) ++k;
  return tables.t[k][solid_family(type) == 2 ? 0 : direction - 1];
}

}  // namespace

void setup_forming_directions() {
  for (int type : kFormingTypes) {
    const int count = model_counts.element_type_counts[type - 1];
    std::int32_t* dir = direction_array(type);
    if (count <= 0 || dir == nullptr) continue;
    const bool prism = solid_family(type) == 2;
    for (int e = 1; e <= count; ++e) {
      int faces[6] = {0, 0, 0, 0, 0, 0};
      element_faces(e, type, faces);
      double best = 1e20;
      int pick = 0;
      const int pairs = prism ? 1 : 3;
      for (int p = 1; p <= pairs; ++p) {
        const int fa = prism ? faces[3] : faces[2 * p - 2];
        const int fb = prism ? faces[4] : faces[2 * p - 1];
        double distance = 1e20;
        if (fa > 0 && fb > 0) {
          const int a = face_flag(fa), b = face_flag(fb);
          // Both faces must be external or part interfaces, and at least one external. An element
          // between two other parts, or with an interior face in every pair, therefore gets
          // direction 0.
          if (std::abs(a) == 1 && std::abs(b) == 1 && (a == 1 || b == 1)) {
            double ca[3], cb[3];
            face_centre(fa, ca);
            face_centre(fb, cb);
            distance = std::sqrt((ca[0] - cb[0]) * (ca[0] - cb[0]) + (ca[1] - cb[1]) * (ca[1] - cb[1]) +
                                 (ca[2] - cb[2]) * (ca[2] - cb[2]));
          }
        }
        // Equal distances: the highest-numbered pair wins.
        if (distance <= best) {
          best = distance;
          pick = p;
        }
      }
      // The distance decides, not pick: a pair that does not qualify has 1e20, which still passes
      // the <= test and sets pick.
      dir[e - 1] = best < 1e10 ? pick : 0;
    }
  }
}

void set_initial_sheet_thickness() {
  const int nn = model_counts.node_count;
  float* initial = pool_s + ip_forming_thick + nn;
  // Zero means "not given" from here on, so a line that gives 0 is also replaced by the measured
  // thickness at set-up.
  std::fill_n(initial, nn, 0.0f);
  const int lines = setup_records::count(kCodeInitialThickness);
  const std::int64_t si = setup_records::int_stride(kCodeInitialThickness, 1);
  const std::int64_t sr = setup_records::real_stride(kCodeInitialThickness, 1);
  for (int k = 1; k <= lines; ++k) {
    const int n = node_u2i(setup_records::int_at(kCodeInitialThickness, si, k, 1), kCodeInitialThickness);
    if (n >= 1 && n <= nn) initial[n - 1] = static_cast<float>(setup_records::real_at(kCodeInitialThickness, sr, k, 1));
  }
}

void compute_sheet_thickness(int setup_flag) {
  const int nn = model_counts.node_count;
  float* current = pool_s + ip_forming_thick;
  float* initial = current + nn;
  float* thinning = initial + nn;
  // Only the current and thinning sections are cleared; the initial one must survive from set-up
  // as the reference. Nodes that no measured column reaches stay at 0.
  std::fill_n(current, nn, 0.0f);
  std::fill_n(thinning, nn, 0.0f);
  const double* x = pool_r + ip_node_coord;
  const double* normal = QN_REAL(ip_node_norm);
  for (int type : kFormingTypes) {
    const int count = model_counts.element_type_counts[type - 1];
    const std::int32_t* dir = direction_array(type);
    if (count <= 0 || dir == nullptr) continue;
    const int nodes_per = kTypeNodes[type - 1];
    const std::int32_t* node = pool_i + element_arrays::node.base(type);
    const bool shrink = type == ELEMENT_HEXQ || type == ELEMENT_HEXC;
    for (int e = 1; e <= count; ++e) {
      if (dir[e - 1] < 1 || dir[e - 1] > 3 || element_fail_flag_checked(e, type) != 0) continue;
      const Columns& c = columns_of(type, dir[e - 1]);
      int faces[6] = {0, 0, 0, 0, 0, 0};
      element_faces(e, type, faces);
      const int fa = faces[c.face_a - 1], fb = faces[c.face_b - 1];
      if (fa <= 0 || fb <= 0) continue;
      const std::int32_t* list = node + std::int64_t{nodes_per} * (e - 1);
      for (int k = 0; k < c.count; ++k) {
        if (c.length[k] < 2) continue;
        const int b = list[c.node[k][0] - 1], en = list[c.node[k][c.length[k] - 1] - 1];
        const double* xb = x + 3 * std::int64_t{b - 1};
        const double* xe = x + 3 * std::int64_t{en - 1};
        const double dv[3] = {xb[0] - xe[0], xb[1] - xe[1], xb[2] - xe[2]};
        double pa[3], pb[3], na[3], nb[3];
        face_node_natural_coords(fa, b, pa);
        face_node_natural_coords(fb, en, pb);
        // For these two types the normals are taken at points pulled towards the origin of the
        // face coordinates, 1 becoming 0.7; the distance dv still uses the nodes themselves.
        if (shrink)
          for (int d = 0; d < 3; ++d) {
            pa[d] *= 0.7;
            pb[d] *= 0.7;
          }
        face_normal_at(fa, pa, na);
        face_normal_at(fb, pb, nb);
        // The two normals must oppose each other, or the difference na - nb below would cancel
        // instead of adding up.
        if (na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] > 0.0)
          for (int d = 0; d < 3; ++d) nb[d] = -nb[d];
        double nt[3];
        const double* mb = normal != nullptr ? normal + 3 * std::int64_t{b - 1} : nullptr;
        const double* me = normal != nullptr ? normal + 3 * std::int64_t{en - 1} : nullptr;
        const double ca = mb != nullptr ? mb[0] * na[0] + mb[1] * na[1] + mb[2] * na[2] : 0.0;
        const double cb = me != nullptr ? me[0] * nb[0] + me[1] * nb[1] + me[2] * nb[2] : 0.0;
        // The nodal normals are used only if both agree with their face normal, for unit vectors
        // within 60 degrees. Without the array ca and cb are 0, so the face normals serve and the
        // null pointers are not read.
        for (int d = 0; d < 3; ++d) nt[d] = (ca < 0.5 || cb < 0.5) ? na[d] - nb[d] : mb[d] - me[d];
        const double length = std::sqrt(nt[0] * nt[0] + nt[1] * nt[1] + nt[2] * nt[2]);
        if (!(length > 0.0)) continue;
        // The thickness is the projection on the mean normal, not the node distance: dv = (0.1, 0,
        // -1.2) with nt = (0, 0, -2) gives 2.4 / 2 = 1.2.
        const float t = static_cast<float>(std::abs(dv[0] * nt[0] + dv[1] * nt[1] + dv[2] * nt[2]) / length);
        // Nodes between the ends get the same value. A node shared by several elements keeps the
        // value written last, so the order of types and elements matters.
        for (int i = 0; i < c.length[k]; ++i) current[list[c.node[k][i] - 1] - 1] = t;
      }
    }
  }
  // This has to follow the measuring loop, which supplies the values, and precede the thinning,
  // which divides by them.
  if (setup_flag == 1)
    for (int n = 0; n < nn; ++n)
      if (initial[n] == 0.0f) initial[n] = current[n];
  const std::int32_t* free_flag = QN_INT(ip_node_free);
  for (int n = 0; n < nn; ++n) {
    if (initial[n] == 0.0f) continue;
    // A flagged node loses its initial value too, so later passes skip it. Otherwise a node with
    // no measured column would show (1 - 0) * 100 = 100 percent.
    if (free_flag != nullptr && free_flag[n] != 0) {
      current[n] = initial[n] = thinning[n] = 0.0f;
      continue;
    }
    // An initial 1.2 and a current 0.9 give 25 percent; a node that has thickened gets a negative
    // value.
    thinning[n] = static_cast<float>((1.0 - static_cast<double>(current[n]) / static_cast<double>(initial[n])) * 100.0);
  }
}

void update_sheet_thickness() {
  // An empty thickness array means there is nothing to update, and the pass itself writes to it
  // without a check.
  if (QN_SINGLE(ip_forming_thick) != nullptr) compute_sheet_thickness(0);
}

void setup_forming_data() {
  setup_forming_directions();
  set_initial_sheet_thickness();
  compute_sheet_thickness(1);
}
