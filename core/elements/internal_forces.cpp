#include "core/elements/internal_forces.h"

#include <algorithm>
#include <cstdint>

#include "core/threads/team_threads.h"
#include "core/elements/kernel_support.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace kernel;

// Doubles of the block buffer of element force vectors (64 KB on the stack).
constexpr int kForceScratch = 8192;

template <int Type>
bool skipped(const SolidArrays& a, int e0) {
  if constexpr (Type == ELEMENT_PRIL) return false;
  if constexpr (Type == ELEMENT_TETL) return rigid_element(a, e0);
  if (a.fail[e0] == 1) return true;
  if constexpr (Type == ELEMENT_HEXL || Type == ELEMENT_HEXQ || Type == ELEMENT_HEXC) return rigid_element(a, e0);
  return false;
}

// Element force vector f (3 per node) of element e0, whatever its flags.
// The contributions are gathered per coordinate over all nodes (inner loop
// over the nodes), points in order and within a point the natural
// coordinates in order. On a processor with AVX2 the node loops run four
// nodes per instruction (the same operations, so the same results).
template <int Type>
[[QUENTAR_TARGET_CLONES]] void element_forces(const SolidArrays& a, int e0, double* f) {
  using R = SolidRule<Type>;
  constexpr auto& by_point = kSolidRuleByPoint<Type>;
  constexpr int N = R::kNodes, P = R::kPoints, C = R::kColumns, G = R::kGradient;
  constexpr int NP = SolidRuleByPoint<Type>::kPaddedNodes;
  double sum[3][NP];
  for (int i = 0; i < 3; ++i)
    for (int n = 0; n < NP; ++n) sum[i][n] = 0.0;

  // hexl: the element's volume-weighted mean stress replaces each point's.
  double mean_stress = 0.0;
  if constexpr (Type == ELEMENT_HEXL) {
    double weighted = 0.0, total = 0.0;
    for (int p = 0; p < P; ++p) {
      const std::int64_t at = point_index<P>(e0, p);
      const double* s = a.stress + 6 * at;
      weighted += (s[0] + s[1] + s[2]) / 3.0 * a.volume[at];
      total += a.volume[at];
    }
    mean_stress = weighted / total;
  }

  for (int p = 0; p < P; ++p) {
    const std::int64_t at = point_index<P>(e0, p);
    const double* s = a.stress + 6 * at;
    double xx, yy, zz, xy, yz, zx;
    rotate_sym_tensor_split(s, a.rmat + 9 * at, xx, yy, zz, xy, yz, zx, 0);
    if constexpr (Type == ELEMENT_HEXL) {
      const double shift = mean_stress - (s[0] + s[1] + s[2]) / 3.0;
      xx += shift;
      yy += shift;
      zz += shift;
    }
    const double v = a.volume[at];
    // tetl keeps one gradient block per element.
    const double* g = a.dxi_dx + static_cast<std::int64_t>(G) * (Type == ELEMENT_TETL ? e0 : at);
    double q[C][3];
    for (int c = 0; c < C; ++c) {
      const double gx = g[c], gy = g[c + C], gz = g[c + 2 * C];
      q[c][0] = v * (xx * gx + xy * gy + zx * gz);
      q[c][1] = v * (xy * gx + yy * gy + yz * gz);
      q[c][2] = v * (zx * gx + yz * gy + zz * gz);
    }
    if constexpr (Type == ELEMENT_TETL) {
      // The stored rows are the shape-function gradients themselves.
      for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 3; ++i) sum[i][n] += q[n][i];
    } else {
      for (int c = 0; c < C; ++c) {
        const double* d = by_point.d[p][c];
        for (int i = 0; i < 3; ++i) {
          const double qi = q[c][i];
          double* out = sum[i];
          for (int n = 0; n < NP; ++n) out[n] += d[n] * qi;
        }
      }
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
void force_vectors_type(const SolidArrays& a, double* vectors) {
  constexpr int N = kTypeNodes[Type - 1];
  const int chunk = dealt_chunk_elements(a.count);
  const int chunks = (a.count + chunk - 1) / chunk;
  team_dealt_chunks(chunks, [&](int c) {
    const int last = std::min(a.count, (c + 1) * chunk);
    for (int e0 = c * chunk; e0 < last; ++e0) {
      double* f = vectors + static_cast<std::int64_t>(3 * N) * e0;
      if (skipped<Type>(a, e0)) {
        for (int i = 0; i < 3 * N; ++i) f[i] = 0.0;
      } else {
        element_forces<Type>(a, e0, f);
      }
    }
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
