#include "core/elements/internal_forces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/threads/team_threads.h"
#include "core/elements/force_point.h"
#include "core/elements/kernel_support.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace kernel;

// Doubles of the block buffer of element force vectors (64 KB on the stack).
constexpr int kForceScratch = 8192;

template <int Type>
bool skipped(const SolidArrays& a, int e0) {
  return solid_point::stage_skips(Type, a.fail[e0] == 1, [&] { return rigid_element(a, e0); });
}

// Element force vector f (3 per node) of element e0, whatever its flags.
// The contributions are gathered per coordinate over all nodes (inner loop
// over the nodes), points in order and within a point the natural
// coordinates in order. The per-point work (the rotation to global axes, the
// mean-stress shift and the tractions q_c) runs as loops over the points
// with one array entry per point, and the node sums run four nodes per
// instruction on a processor with AVX2: the same operations in the same
// order as one point at a time, so the same results.
template <int Type>
[[QUENTAR_TARGET_CLONES]] void element_forces(const SolidArrays& a, int e0, double* f) {
  using R = SolidRule<Type>;
  constexpr auto& by_point = kSolidRuleByPoint<Type>;
  constexpr int N = R::kNodes, P = R::kPoints, C = R::kColumns, G = R::kGradient;
  constexpr int NP = SolidRuleByPoint<Type>::kPaddedNodes;
  double sum[3][NP];
  for (int i = 0; i < 3; ++i)
    for (int n = 0; n < NP; ++n) sum[i][n] = 0.0;

  const std::int64_t at0 = point_index<P>(e0, 0);
  const double* stress = a.stress + 6 * at0;
  const double* rmat = a.rmat + 9 * at0;
  const double* volume = a.volume + at0;
  // tetl keeps one gradient block per element.
  const double* grad = point_gradients(a, G, Type == ELEMENT_TETL ? e0 : at0);

  // The point data one array per component, entry p for point p, so that
  // the loops over the points vectorise.
  double s[6][P], m[9][P], g[3 * C][P];
  split_points<6>(stress, s);
  split_points<9>(rmat, m);
  if constexpr (Type == ELEMENT_TETL) {
    for (int k = 0; k < 3 * C; ++k) g[k][0] = grad[k];
  } else if (Type == ELEMENT_HEXL && a.dxi_lanes) {
    std::memcpy(g, grad, sizeof g);
  } else {
    split_points<3 * C>(grad, g);
  }
  const double* v = volume;
  // Per point the mean stress, then the stress in global axes.
  double mean[P], xx[P], yy[P], zz[P], xy[P], yz[P], zx[P];
  for (int p = 0; p < P; ++p) {
    mean[p] = solid_point::mean_stress(s[0][p], s[1][p], s[2][p]);
    const double sp[6] = {s[0][p], s[1][p], s[2][p], s[3][p], s[4][p], s[5][p]};
    double mp[9];
    for (int k = 0; k < 9; ++k) mp[k] = m[k][p];
    rotate_sym_tensor_split(sp, mp, xx[p], yy[p], zz[p], xy[p], yz[p], zx[p], 0);
  }
  // hexl: the element's volume-weighted mean stress replaces each point's.
  if constexpr (Type == ELEMENT_HEXL) {
    const double mean_stress = solid_point::volume_weighted_mean(P, mean, v);
    for (int p = 0; p < P; ++p) {
      const double shift = mean_stress - mean[p];
      xx[p] += shift;
      yy[p] += shift;
      zz[p] += shift;
    }
  }
  // q_c = V sigma grad(c) of every point.
  double q[C][3][P];
  for (int c = 0; c < C; ++c)
    for (int p = 0; p < P; ++p)
      solid_point::point_traction(v[p], xx[p], yy[p], zz[p], xy[p], yz[p], zx[p], g[c][p], g[c + C][p],
                                  g[c + 2 * C][p], q[c][0][p], q[c][1][p], q[c][2][p]);

  for (int p = 0; p < P; ++p) {
    if constexpr (Type == ELEMENT_TETL) {
      // The stored rows are the shape-function gradients themselves.
      for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 3; ++i) sum[i][n] += q[n][i][p];
    } else {
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < 3; ++i) solid_point::add_node_forces(NP, by_point.d[p][c], 1, q[c][i][p], sum[i], 1);
    }
  }
  for (int n = 0; n < N; ++n)
    for (int i = 0; i < 3; ++i) f[3 * n + i] = sum[i][n];
}

template <int Type>
void forces_type(const SolidArrays& a) {
  constexpr int N = kTypeNodes[Type - 1];
  constexpr int kBlock = kForceScratch / (3 * N);
  double scratch[kBlock * 3 * N];
  bool active[kBlock];
  for_each_block(a.count, kBlock, [&](int first, int last) {
    for (int e0 = first; e0 < last; ++e0) {
      const bool on = !skipped<Type>(a, e0);
      active[e0 - first] = on;
      if (on) element_forces<Type>(a, e0, scratch + 3 * N * (e0 - first));
    }
    // Assembly in element order: the only writes to shared nodes.
    for (int e0 = first; e0 < last; ++e0) {
      if (!active[e0 - first]) continue;
      const double* f = scratch + 3 * N * (e0 - first);
      const std::int32_t* nodes = a.node + static_cast<std::int64_t>(e0) * N;
      for (int n = 0; n < N; ++n) {
        double* out = a.node_force + 3 * static_cast<std::int64_t>(nodes[n] - 1);
        out[0] -= f[3 * n];
        out[1] -= f[3 * n + 1];
        out[2] -= f[3 * n + 2];
      }
    }
  });
}

// Every element's force vector into its slice of `vectors` (3 N per element,
// zeros for a skipped element, which a gather then subtracts without effect).
template <int Type>
void force_vectors_range(const SolidArrays& a, int first, int last, double* vectors) {
  constexpr int N = kTypeNodes[Type - 1];
  for (int e0 = first; e0 < last; ++e0) {
    double* f = vectors + static_cast<std::int64_t>(3 * N) * (e0 - first);
    if (skipped<Type>(a, e0)) {
      for (int i = 0; i < 3 * N; ++i) f[i] = 0.0;
    } else {
      element_forces<Type>(a, e0, f);
    }
  }
}

template <int Type>
void force_vectors_type(const SolidArrays& a, double* vectors) {
  constexpr int N = kTypeNodes[Type - 1];
  const int chunk = dealt_chunk_elements(a.count);
  const int chunks = (a.count + chunk - 1) / chunk;
  team_dealt_chunks(chunks, [&](int c) {
    const int first = c * chunk;
    force_vectors_range<Type>(a, first, std::min(a.count, first + chunk), vectors + std::int64_t{3 * N} * first);
  });
}

}  // namespace

void internal_forces_tetl(const SolidArrays& a) { forces_type<ELEMENT_TETL>(a); }
void internal_forces_tetq(const SolidArrays& a) { forces_type<ELEMENT_TETQ>(a); }
void internal_forces_tetc(const SolidArrays& a) { forces_type<ELEMENT_TETC>(a); }
void internal_forces_hexl(const SolidArrays& a) { forces_type<ELEMENT_HEXL>(a); }
void internal_forces_hexq(const SolidArrays& a) { forces_type<ELEMENT_HEXQ>(a); }
void internal_forces_hexc(const SolidArrays& a) { forces_type<ELEMENT_HEXC>(a); }
void internal_forces_pril(const SolidArrays& a) { forces_type<ELEMENT_PRIL>(a); }
void internal_forces_priq(const SolidArrays& a) { forces_type<ELEMENT_PRIQ>(a); }
void internal_forces_pric(const SolidArrays& a) { forces_type<ELEMENT_PRIC>(a); }

void internal_forces_by_type(const SolidArrays& a) {
  with_solid_type(a.type, [&](auto type) { forces_type<decltype(type)::value>(a); });
}

void element_internal_force_vector(const SolidArrays& a, int e, double* f) {
  with_solid_type(a.type, [&](auto type) { element_forces<decltype(type)::value>(a, e - 1, f); });
}

void element_force_vectors_by_type(const SolidArrays& a, double* vectors) {
  with_solid_type(a.type, [&](auto type) { force_vectors_type<decltype(type)::value>(a, vectors); });
}

void element_force_vectors_of_range(const SolidArrays& a, int first, int last, double* vectors) {
  with_solid_type(a.type, [&](auto type) { force_vectors_range<decltype(type)::value>(a, first, last, vectors); });
}
