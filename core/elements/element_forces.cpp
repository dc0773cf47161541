/*
 * Computes the nodal forces of one hexahedral element from its stored point stresses and the
 * current node coordinates. A single template does the work for the three public functions, which
 * differ only in the element type, the source of the point volume and whether the pressure is
 * averaged. Results go only to the caller's array, which is overwritten rather than added to.
 */
#include "core/elements/element_forces.h"

#include <algorithm>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"

namespace {

enum class PointVolume { stored, weight_times_det };

// Fits only rules with three natural coordinates, since the gradients are formed through a 3 x 3
// Jacobian; `f` must hold 3 * kNodes values.
template <int Type>
void element_forces(int e, double* f, bool mean_stress, PointVolume volume) {
  constexpr SolidRule<Type> const& rule = kSolidRule<Type>;
  constexpr int nodes = SolidRule<Type>::kNodes;
  constexpr int points = SolidRule<Type>::kPoints;
  std::fill(f, f + 3 * nodes, 0.0);
  int type = Type;
  // Must follow the fill, so that a failed element leaves zeros and not the caller's old values.
  if (element_fail_flag(e, type) == 1) return;
  int node[kMaxElementNodes];
  element_nodes_(&e, &type, node);
  double x[nodes][3];
  for (int a = 0; a < nodes; ++a)
    for (int i = 0; i < 3; ++i) x[a][i] = pool_r[ip_node_coord + 3 * static_cast<long long>(node[a] - 1) + i];

  // Mean-stress replacement: the volume-weighted mean pressure of the points.
  double shift[points] = {};
  if (mean_stress) {
    double p[points], sum_pv = 0.0, sum_v = 0.0;
    for (int k = 1; k <= points; ++k) {
      double s[6];
      get_ip_stress(e, type, k, s);
      p[k - 1] = (s[0] + s[1] + s[2]) / 3.0;
      const double v = ip_volume_(&e, &type, &k);
      sum_pv += p[k - 1] * v;
      sum_v += v;
    }
    // With volumes 1 and 3 and pressures 10 and 30 the mean is 100 / 4 = 25, so the shifts are 15
    // and -5. A zero total volume leaves the stresses unshifted.
    if (sum_v != 0.0)
      for (int k = 0; k < points; ++k) shift[k] = sum_pv / sum_v - p[k];
  }

  for (int k = 1; k <= points; ++k) {
    const auto& dn = rule.dn[k - 1];
    // J(i, j) = sum_a x_a,i dN_a/dxi_j, stored by columns.
    double jac[9] = {}, inv[9];
    for (int a = 0; a < nodes; ++a)
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) jac[i + 3 * j] += x[a][i] * dn[a][j];
    double det = 0.0;
    inv_3x3(jac, inv, det);
    const double v = volume == PointVolume::stored ? ip_volume_(&e, &type, &k) : rule.weight[k - 1] * det;
    double s[6];
    get_ip_stress(e, type, k, s);
    global_ip_stress(e, type, k, s);
    // Only the normal components move, so the deviatoric stress is unchanged.
    s[0] += shift[k - 1];
    s[1] += shift[k - 1];
    s[2] += shift[k - 1];
    const double sigma[3][3] = {{s[0], s[3], s[5]}, {s[3], s[1], s[4]}, {s[5], s[4], s[2]}};
    // q_c = V sigma grad xi_c, grad xi_c = row c of J^-1.
    double q[3][3];
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i)
        q[c][i] = v * (sigma[i][0] * inv[c] + sigma[i][1] * inv[c + 3] + sigma[i][2] * inv[c + 6]);
    // `q` is formed once per point, leaving three products per force component for each node.
    for (int a = 0; a < nodes; ++a)
      for (int i = 0; i < 3; ++i) f[3 * a + i] += dn[a][0] * q[0][i] + dn[a][1] * q[1][i] + dn[a][2] * q[2][i];
  }
}

}  // namespace

void element_forces_hexl(int element, double* f) {
  element_forces<ELEMENT_HEXL>(element, f, true, PointVolume::stored);
}

void element_forces_hexq(int element, double* f) {
  element_forces<ELEMENT_HEXQ>(element, f, false, PointVolume::weight_times_det);
}

void element_forces_hexc(int element, double* f) {
  element_forces<ELEMENT_HEXC>(element, f, false, PointVolume::stored);
}
