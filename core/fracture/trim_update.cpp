// Cut element update: the re-referencing of cut cubic elements and the
// values of the edge, face and interior nodes of the cubic mesh recomputed
// from the moved node positions. w(k) = x(k) - X(k) is the displacement a
// node's position implies, u(k) its stored value.
//
// Only cubic edges, 16-node faces and hexc interiors are rewritten: the cut
// moves no other node, so the values of quadratic edges and of 9- and
// 10-node faces still match their positions and stay as they are.
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/elements/element_rebase.h"
#include "core/elements/solid_arrays.h"
#include "core/fracture/trim_mesh.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"

namespace trim_detail {
namespace {

inline double w(const TrimMesh& m, int k, int d) {
  const std::int64_t at = 3 * std::int64_t{k - 1} + d;
  return m.coord[at] - m.ini_coord[at];
}
inline double& u(const TrimMesh& m, int k, int d) { return m.disp[3 * std::int64_t{k - 1} + d]; }

// Weights of the 16-node face interior nodes f1..f4 over c1..c4, e1..e8.
constexpr double kFaceWeights[4][12] = {{144, 36, 9, 36, 96, 48, 24, 12, 12, 24, 48, 96},
                                        {36, 144, 36, 9, 48, 96, 96, 48, 24, 12, 12, 24},
                                        {9, 36, 144, 36, 12, 24, 48, 96, 96, 48, 24, 12},
                                        {36, 9, 36, 144, 24, 12, 12, 24, 48, 96, 96, 48}};

}  // namespace

bool trim_rebase_element(int e, int type, double& ratio) {
  if (type != ELEMENT_HEXC && type != ELEMENT_PRIC) return false;
  const SolidArrays a = solid_arrays(type);
  double* f0 = pool_r + element_arrays::ini_fmat.base(type);
  const bool done = type == ELEMENT_HEXC ? rebase_element_hexc(a, f0, e, ratio) : rebase_element_pric(a, f0, e, ratio);
  if (!done) return false;
  pool_i[element_arrays::inifmat_flg.base(type) + e - 1] = 1;
  mark_element_reference_changed(type);
  // An element folded at some point is as good as collapsed, whatever its
  // total: it reports the ratio 0.
  if (!(smallest_point_volume(a, e) > 0.0)) ratio = 0.0;
  return true;
}

void trim_update_edge_nodes(const TrimMesh& m) {
  if (m.disp == nullptr) return;
  for (int x = 1; x <= m.edges; ++x) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{x - 1};
    const int b = rec[0], dn = rec[1], p = rec[2], q = rec[3], order = rec[4];
    if (b <= 0 || dn <= 0 || p <= 0) continue;
    for (int d = 0; d < 3; ++d) {
      if (order == 3 && q > 0) {
        const double ee = 27.0 * w(m, p, d) - 12.0 * u(m, b, d) - 3.0 * u(m, dn, d);
        const double ff = 27.0 * w(m, q, d) - 3.0 * u(m, b, d) - 12.0 * u(m, dn, d);
        u(m, p, d) = (2.0 * ee - ff) / 12.0;
        u(m, q, d) = (2.0 * ff - ee) / 12.0;
      }
    }
  }
}

void trim_update_face_nodes(const TrimMesh& m) {
  if (m.disp == nullptr) return;
  for (int f = 1; f <= m.faces; ++f) {
    const std::int32_t* c = m.face_1 + 6 * std::int64_t{f - 1};
    const int type = c[4];
    if (type != 6) continue;
    const int first = pool_i[ip_face_4 + f - 1], further = pool_i[ip_face_4 + f] - first;
    const std::int32_t* extra = pool_i + ip_face_5 + first - 1;
    if (further >= 12) {
      int boundary[12];
      for (int k = 0; k < 4; ++k) boundary[k] = c[k];
      for (int k = 0; k < 8; ++k) boundary[4 + k] = extra[k];
      for (int d = 0; d < 3; ++d) {
        double r[4];
        for (int i = 0; i < 4; ++i) {
          double s = 0.0;
          for (int k = 0; k < 12; ++k) s += kFaceWeights[i][k] * u(m, boundary[k], d);
          r[i] = w(m, extra[8 + i], d) - s / 729.0;
        }
        constexpr double g = 81.0 / 16.0;
        u(m, extra[8], d) = g * (4.0 * r[0] - 2.0 * r[1] + r[2] - 2.0 * r[3]);
        u(m, extra[9], d) = g * (4.0 * r[1] - 2.0 * r[0] - 2.0 * r[2] + r[3]);
        u(m, extra[10], d) = g * (r[0] - 2.0 * r[1] + 4.0 * r[2] - 2.0 * r[3]);
        u(m, extra[11], d) = g * (r[1] - 2.0 * r[0] - 2.0 * r[2] + 4.0 * r[3]);
      }
    }
  }
}

void trim_update_hexc_nodes(const TrimMesh& m) {
  if (m.disp == nullptr || m.count[0] == 0 || named_array_empty(POOL_I, named_slot::ip_icon1)) return;
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const std::int32_t* icon2 = pool_i + ip_icon2;
  const double* rcon2 = pool_r + ip_rcon2;
  double gamma[8][8];
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) {
      int differ = 0;
      for (int d = 0; d < 3; ++d) differ += kCornerSign[a][d] != kCornerSign[b][d] ? 1 : 0;
      gamma[a][b] = differ == 0 ? 8.0 : differ == 1 ? -4.0 : differ == 2 ? 2.0 : -1.0;
    }
  for (int e = 1; e <= m.count[0]; ++e) {
    const std::int32_t* inner = m.node[0] + std::int64_t{e - 1} * 64 + 56;
    for (int d = 0; d < 3; ++d) {
      double r[8];
      for (int a = 0; a < 8; ++a) {
        const int nd = inner[a];
        double s = w(m, nd, d);
        for (int k = icon1[nd - 1]; k < icon1[nd]; ++k) {
          const int other = icon2[k - 1];
          bool own = false;
          for (int b = 0; b < 8; ++b) own = own || other == inner[b];
          if (!own) s -= rcon2[k - 1] * u(m, other, d);
        }
        r[a] = s;
      }
      for (int a = 0; a < 8; ++a) {
        double s = 0.0;
        for (int b = 0; b < 8; ++b) s += gamma[a][b] * r[b];
        u(m, inner[a], d) = (729.0 / 64.0) * s;
      }
    }
  }
}

}  // namespace trim_detail
