// Small fixed-size helpers shared by the element kernels (not an interface
// of the subsystem). Matrices are 3 x 3 by columns, entry (i, j) at i + 3j.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/elements/kinematics_point.h"
#include "core/elements/solid_arrays.h"

// Copies of a hot kernel for AVX-512, AVX2 and a plain x86-64 processor, the
// one the processor runs chosen at load time. Only GCC on x86-64 makes them:
// clang refuses copies of templates and of flattened functions, and other
// processors have no such instructions; there the kernel is compiled once,
// for the target of the build. An attribute of its own in an attribute list
// ("[[gnu::flatten, QUENTAR_TARGET_CLONES]]"), empty where there are no
// copies. The address-sanitizer build compiles each kernel once: the copies
// differ only in the instructions chosen, and three instrumented copies of
// the flattened kernels took minutes to compile.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define QUENTAR_TARGET_CLONES gnu::target_clones("avx512f", "avx2", "default")
#else
#define QUENTAR_TARGET_CLONES
#endif

namespace kernel {

// Elements per block of the kernels that finish a block with serial work
// (erosion calls, node force assembly) after a loop over its elements.
inline constexpr int kErosionBlock = 1024;

// Position of point p (from 0) of element e0 (from 0) with P points.
template <int P>
inline std::int64_t point_index(int e0, int p) {
  return static_cast<std::int64_t>(e0) * P + p;
}

// Current coordinates of the element's N nodes.
template <int N>
inline void gather_coordinates(const SolidArrays& a, int e0, double (&x)[N][3]) {
  const std::int32_t* nodes = a.node + static_cast<std::int64_t>(e0) * N;
  for (int n = 0; n < N; ++n) {
    const double* c = a.coord + 3 * static_cast<std::int64_t>(nodes[n] - 1);
    x[n][0] = c[0];
    x[n][1] = c[1];
    x[n][2] = c[2];
  }
}

// The K values of each of the P points of `from` (K per point, point after
// point) one array per value: to[k][p] = from[K p + k]. Four points at a
// time: with K >= 4 each point's values k .. k + 3 are read as one vector
// and the four vectors transposed by shuffles (the last block of values
// overlaps the one before when K is not a multiple of four, writing those
// values twice), so a copy takes a load and a store per four values and
// two shuffles per vector; with K < 4 a vector built from four loads.
template <int K, int P>
inline void split_points(const double* from, double (&to)[K][P]) {
  using Four = double __attribute__((vector_size(32)));
  constexpr int kFours = P / 4 * 4;
  for (int p = 0; p < kFours; p += 4) {
    const double* f = from + K * p;
    if constexpr (K >= 4) {
      for (int k0 = 0; k0 < K; k0 += 4) {
        const int k = k0 + 4 <= K ? k0 : K - 4;
        Four r0, r1, r2, r3;
        std::memcpy(&r0, f + k, sizeof r0);
        std::memcpy(&r1, f + K + k, sizeof r1);
        std::memcpy(&r2, f + 2 * K + k, sizeof r2);
        std::memcpy(&r3, f + 3 * K + k, sizeof r3);
        const Four t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
        const Four t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
        const Four t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
        const Four t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
        const Four c0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        const Four c1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        const Four c2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        const Four c3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        std::memcpy(&to[k][p], &c0, sizeof c0);
        std::memcpy(&to[k + 1][p], &c1, sizeof c1);
        std::memcpy(&to[k + 2][p], &c2, sizeof c2);
        std::memcpy(&to[k + 3][p], &c3, sizeof c3);
      }
    } else {
      for (int k = 0; k < K; ++k) {
        const Four t = {f[k], f[K + k], f[2 * K + k], f[3 * K + k]};
        std::memcpy(&to[k][p], &t, sizeof t);
      }
    }
  }
  if constexpr (kFours < P)
    for (int p = kFours; p < P; ++p)
      for (int k = 0; k < K; ++k) to[k][p] = from[K * p + k];
}

// The small matrix routines of the point bodies (kinematics_point.h).
using solid_point::copy9;
using solid_point::multiply;
using solid_point::post_multiply;
using solid_point::set_identity;

// Blocks of elements [first, last) of a count.
template <typename Body>
inline void for_each_block(int count, int block, Body body) {
  for (int first = 0; first < count; first += block) body(first, count - first < block ? count : first + block);
}

// Calls body(std::integral_constant<int, T>{}) for the solid type code T of
// `type`; other codes do nothing.
template <typename Body>
inline void with_solid_type(int type, Body body) {
  switch (type) {
    case ELEMENT_TETL: body(std::integral_constant<int, ELEMENT_TETL>{}); break;
    case ELEMENT_HEXL: body(std::integral_constant<int, ELEMENT_HEXL>{}); break;
    case ELEMENT_TETQ: body(std::integral_constant<int, ELEMENT_TETQ>{}); break;
    case ELEMENT_HEXQ: body(std::integral_constant<int, ELEMENT_HEXQ>{}); break;
    case ELEMENT_TETC: body(std::integral_constant<int, ELEMENT_TETC>{}); break;
    case ELEMENT_HEXC: body(std::integral_constant<int, ELEMENT_HEXC>{}); break;
    case ELEMENT_PRIL: body(std::integral_constant<int, ELEMENT_PRIL>{}); break;
    case ELEMENT_PRIQ: body(std::integral_constant<int, ELEMENT_PRIQ>{}); break;
    case ELEMENT_PRIC: body(std::integral_constant<int, ELEMENT_PRIC>{}); break;
    default: break;
  }
}

}  // namespace kernel
