// Per-point element mathematics: the polar decomposition of a deformation
// gradient and the shape-function evaluation of the hexahedra, over batches
// of points as the element loops run them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/elements/polar_lanes.h"
#include "core/elements/strain_increment.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/shape_functions.h"

namespace {

constexpr int kBatch = 4096;

// A small portable generator (the benchmark needs no statistical quality).
struct Lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
  }
  double symmetric(double a) { return (2.0 * next() - 1.0) * a; }
};

// Deformation gradients of a moderately deformed element: a rotation of up to
// one radian times a stretch within 10 % of the identity.
std::vector<double> make_gradients() {
  Lcg rng;
  std::vector<double> f(9 * kBatch);
  for (int p = 0; p < kBatch; ++p) {
    double axis[3] = {rng.symmetric(1), rng.symmetric(1), rng.symmetric(1)};
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& a : axis) a /= len;
    const double angle = rng.symmetric(1.0), c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double r[9] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, t * x * y - s * z, t * y * y + c,
                         t * y * z + s * x, t * x * z + s * y, t * y * z - s * x, t * z * z + c};
    const double u[9] = {1 + rng.symmetric(0.1), 0, 0, 0, 1 + rng.symmetric(0.1), 0, 0, 0, 1 + rng.symmetric(0.1)};
    double ru[9];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += r[i + 3 * k] * u[k + 3 * j];
        ru[i + 3 * j] = sum;
      }
    // A little shear so that the stretch is not diagonal.
    ru[3] += rng.symmetric(0.05);
    for (int i = 0; i < 9; ++i) f[9 * p + i] = ru[i];
  }
  return f;
}

std::vector<double> make_points(int per_point) {
  Lcg rng;
  std::vector<double> p(static_cast<std::size_t>(per_point) * kBatch);
  for (double& v : p) v = rng.symmetric(1.0);
  return p;
}

void BM_PolarDecomposition(benchmark::State& state) {
  const std::vector<double> f = make_gradients();
  double r[9], u[6], uinv[6];
  for (auto _ : state) {
    for (int p = 0; p < kBatch; ++p) {
      polar_decomposition(&f[9 * p], r, u, uinv);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(u);
      benchmark::DoNotOptimize(uinv);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PolarDecomposition);

// The same points decomposed kPolarLanes at a time, as the strain stage of
// elements with several points runs them.
void BM_PolarDecompositionLanes(benchmark::State& state) {
  const std::vector<double> f = make_gradients();
  std::vector<double> r(9 * kBatch), u(6 * kBatch), uinv(6 * kBatch);
  for (auto _ : state) {
    for (int p = 0; p < kBatch; p += kPolarLanes)
      polar_decomposition_points(kPolarLanes, &f[9 * p], &r[9 * p], &u[6 * p], &uinv[6 * p]);
    benchmark::DoNotOptimize(r.data());
    benchmark::DoNotOptimize(u.data());
    benchmark::DoNotOptimize(uinv.data());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PolarDecompositionLanes);

// The exported entry point, as a user library calls it (no inlining).
void BM_PolarDecompositionExported(benchmark::State& state) {
  const std::vector<double> f = make_gradients();
  double r[9], u[6], uinv[6];
  for (auto _ : state) {
    for (int p = 0; p < kBatch; ++p) {
      polar_decomposition_(&f[9 * p], r, u, uinv);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PolarDecompositionExported);

template <int Type, int Nodes>
void BM_HexShapeValues(benchmark::State& state) {
  const std::vector<double> points = make_points(4);
  double n[Nodes];
  for (auto _ : state) {
    for (int p = 0; p < kBatch; ++p) {
      shape_values_solid(&points[4 * p], Type, n);
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_HexShapeValues<2, 8>)->Name("BM_ShapeValuesHexl");
BENCHMARK(BM_HexShapeValues<4, 27>)->Name("BM_ShapeValuesHexq");
BENCHMARK(BM_HexShapeValues<6, 64>)->Name("BM_ShapeValuesHexc");

}  // namespace
