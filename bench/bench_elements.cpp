// Element cycles of the solid kernels: kinematics, polar decomposition and
// strain increment, and internal forces over generated blocks of 100,000
// elements of one type (a structured grid of unit cells, tetrahedra six per
// cell, corners and higher-order nodes moved slightly, the whole block
// rotated and stretched), as the time step runs them. The counter
// "items_per_second" is element cycles per second; the single-stage runs
// show where the time goes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/elements/element_kinematics.h"
#include "core/elements/internal_forces.h"
#include "core/elements/solid_arrays.h"
#include "core/elements/strain_increment.h"
#include "core/elements/work_rates.h"
#include "core/mesh/element_types.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr int kElements = 100000;

struct Lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  double symmetric(double a) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (2.0 * static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0) - 1.0) * a;
  }
};

// Lattice position (in units of 1/order of a cell) of node a of an element
// whose corners sit at the given lattice points: hexahedra by their 1-D
// position codes, tetrahedra by the volume coordinates of the node.
void node_lattice(int type, int a, const int (*corner)[3], int order, int* out) {
  using namespace shape_detail;
  if (solid_family(type) == 1) {
    int q[3];
    if (type == ELEMENT_HEXL) {
      constexpr int s[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      for (int i = 0; i < 3; ++i) q[i] = s[a][i];
    } else {
      const Position3 p = type == ELEMENT_HEXQ ? kHexqPositions.p[a] : kHexcPositions.p[a];
      q[0] = p.i;
      q[1] = p.j;
      q[2] = p.k;
    }
    for (int i = 0; i < 3; ++i) out[i] = corner[0][i] + q[i];
    return;
  }
  // Volume coordinates times the order, so that every node is on the lattice.
  int l[4] = {0, 0, 0, 0};
  if (a < 4) {
    l[a] = order;
  } else if (type == ELEMENT_TETQ) {
    l[kTetqEdges[a - 4][0]] = 1;
    l[kTetqEdges[a - 4][1]] = 1;
  } else if (a < 16) {
    l[kTetcEdges[a - 4][0]] = 2;
    l[kTetcEdges[a - 4][1]] = 1;
  } else {
    for (int i = 0; i < 3; ++i) l[kTetcFaces[a - 16][i]] = 1;
  }
  for (int i = 0; i < 3; ++i) {
    int sum = 0;
    for (int v = 0; v < 4; ++v) sum += l[v] * corner[v][i];
    out[i] = sum / order;
  }
}

// One type's arrays for kElements elements (a little more for tetrahedra,
// whole cells).
struct Block {
  int type = 0, count = 0;
  std::vector<std::int32_t> node, fail, pid, flag, part_matid{1}, mat_type{1};
  std::vector<double> coord, force, dxi_dx, dxi_dy, volume, inivol, fmat, rmat, umat, strain, deps, stress, esize,
      size_sf, work_rate;

  SolidArrays arrays() {
    SolidArrays a;
    a.type = type;
    a.count = count;
    a.node = node.data();
    a.fail = fail.data();
    a.pid = pid.data();
    a.inifmat_flg = flag.data();
    a.esize = esize.data();
    a.size_sf = size_sf.data();
    a.part_matid = part_matid.data();
    a.mat_type = mat_type.data();
    a.coord = coord.data();
    a.node_force = force.data();
    a.dxi_dx = dxi_dx.data();
    a.dxi_dy = dxi_dy.data();
    a.volume = volume.data();
    a.inivol = inivol.data();
    a.fmat = fmat.data();
    a.rmat = rmat.data();
    a.umat = umat.data();
    a.strain = strain.data();
    a.deps = deps.data();
    a.stress = stress.data();
    a.work_rate = work_rate.data();  // the strain stage forms the values of the energy booking
    return a;
  }
};

std::unique_ptr<Block> make_block(int type) {
  auto b = std::make_unique<Block>();
  b->type = type;
  const bool tet = solid_family(type) == 0;
  const int order =
      (type == ELEMENT_HEXL || type == ELEMENT_TETL) ? 1 : ((type == ELEMENT_HEXQ || type == ELEMENT_TETQ) ? 2 : 3);
  const int per_cell = tet ? 6 : 1;
  int cells = 1;
  while (cells * cells * cells * per_cell < kElements) ++cells;
  const int lattice = cells * order + 1;
  const int nodes = kTypeNodes[type - 1];
  // Elements in cell order; node numbers by lattice position.
  constexpr int kOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  constexpr int kTets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
  for (int k = 0; k < cells && b->count < kElements; ++k)
    for (int j = 0; j < cells && b->count < kElements; ++j)
      for (int i = 0; i < cells && b->count < kElements; ++i)
        for (int t = 0; t < per_cell && b->count < kElements; ++t) {
          int corner[4][3];
          const int base[3] = {i * order, j * order, k * order};
          if (tet) {
            for (int v = 0; v < 4; ++v)
              for (int d = 0; d < 3; ++d) corner[v][d] = base[d] + order * kOffsets[kTets[t][v]][d];
            double jac[9];
            for (int d = 0; d < 3; ++d)
              for (int c = 0; c < 3; ++c) jac[d + 3 * c] = corner[c + 1][d] - corner[0][d];
            if (det_3x3(jac) < 0.0)
              for (int d = 0; d < 3; ++d) std::swap(corner[2][d], corner[3][d]);
          } else {
            for (int d = 0; d < 3; ++d) corner[0][d] = base[d];
          }
          for (int a = 0; a < nodes; ++a) {
            int p[3];
            node_lattice(type, a, corner, order, p);
            b->node.push_back(1 + p[0] + lattice * (p[1] + lattice * p[2]));
          }
          ++b->count;
        }
  // Coordinates: the lattice moved slightly, then stretched and rotated.
  const std::int64_t n_nodes = std::int64_t{lattice} * lattice * lattice;
  b->coord.resize(3 * n_nodes);
  b->force.assign(3 * n_nodes, 0.0);
  Lcg rng;
  const double h = 1.0 / order;
  for (std::int64_t n = 0; n < n_nodes; ++n) {
    const std::int64_t p[3] = {n % lattice, n / lattice % lattice, n / (std::int64_t{lattice} * lattice)};
    for (int d = 0; d < 3; ++d) b->coord[3 * n + d] = h * static_cast<double>(p[d]) + rng.symmetric(0.05 * h);
  }
  const std::int64_t c = b->count, points = c * kTypePoints[type - 1];
  const int g = tet ? 12 : 9;
  b->fail.assign(c, 0);
  b->pid.assign(c, 1);
  b->flag.assign(c, 0);
  b->esize.assign(c, 0.0);
  b->size_sf.assign(4 * c, 0.0);
  for (std::int64_t e = 0; e < c; ++e) b->size_sf[4 * e + 3] = 1.0;
  const std::int64_t gradients = type == ELEMENT_TETL ? 12 * c : g * points;
  b->dxi_dx.assign(gradients, 0.0);
  b->dxi_dy.assign(gradients, 0.0);
  b->volume.assign(points, 0.0);
  b->inivol.assign(points, 0.0);
  b->fmat.assign(9 * points, 0.0);
  b->rmat.assign(9 * points, 0.0);
  b->umat.assign(6 * points, 0.0);
  b->strain.assign(6 * points, 0.0);
  b->deps.assign(6 * points, 0.0);
  b->stress.assign(6 * points, 0.0);
  b->work_rate.assign(kWorkRateValues * points, 0.0);
  for (std::int64_t k = 0; k < points; ++k) {
    for (int i = 0; i < 3; ++i) b->umat[6 * k + i] = 1.0;
    const double s[6] = {100.0, -50.0, 30.0, 20.0, -10.0, 5.0};
    for (int i = 0; i < 6; ++i) b->stress[6 * k + i] = s[i];
  }

  // Set-up pass over the initial geometry, then the deformed state.
  SolidArrays reference = b->arrays();
  reference.dxi_dx = b->dxi_dy.data();
  reference.inivol = b->volume.data();
  kinematics_by_type(reference, ElementStepInfo{});
  b->inivol = b->volume;
  const double f[9] = {1.02, 0.05, -0.01, -0.04, 0.99, 0.03, 0.02, -0.03, 1.01};
  for (std::int64_t n = 0; n < n_nodes; ++n) {
    const double x[3] = {b->coord[3 * n], b->coord[3 * n + 1], b->coord[3 * n + 2]};
    for (int d = 0; d < 3; ++d) b->coord[3 * n + d] = f[d] * x[0] + f[d + 3] * x[1] + f[d + 6] * x[2];
  }
  return b;
}

// One block alive at a time (the cubic hexahedra need several GB).
Block& block(int type) {
  static std::unique_ptr<Block> current;
  if (!current || current->type != type) {
    current.reset();
    current = make_block(type);
  }
  return *current;
}

ElementStepInfo step_info() {
  ElementStepInfo step;
  step.time = 1e-3;
  step.dt = 1e-6;
  return step;
}

void BM_ElementCycle(benchmark::State& state) {
  Block& b = block(static_cast<int>(state.range(0)));
  const SolidArrays a = b.arrays();
  const ElementStepInfo step = step_info();
  for (auto _ : state) {
    kinematics_by_type(a, step);
    strain_increment_by_type(a, step);
    internal_forces_by_type(a);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * a.count);
  state.SetLabel("element cycles");
}

void BM_Kinematics(benchmark::State& state) {
  Block& b = block(static_cast<int>(state.range(0)));
  const SolidArrays a = b.arrays();
  const ElementStepInfo step = step_info();
  for (auto _ : state) kinematics_by_type(a, step);
  state.SetItemsProcessed(state.iterations() * a.count);
}

void BM_StrainIncrement(benchmark::State& state) {
  Block& b = block(static_cast<int>(state.range(0)));
  const SolidArrays a = b.arrays();
  const ElementStepInfo step = step_info();
  kinematics_by_type(a, step);
  for (auto _ : state) strain_increment_by_type(a, step);
  state.SetItemsProcessed(state.iterations() * a.count);
}

void BM_InternalForces(benchmark::State& state) {
  Block& b = block(static_cast<int>(state.range(0)));
  const SolidArrays a = b.arrays();
  for (auto _ : state) internal_forces_by_type(a);
  state.SetItemsProcessed(state.iterations() * a.count);
}

// Grouped by type so that each block is built once.
void register_type(int type, const char* name) {
  const std::string n(name);
  benchmark::RegisterBenchmark(("ElementCycle/" + n).c_str(), BM_ElementCycle)
      ->Arg(type)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("Kinematics/" + n).c_str(), BM_Kinematics)
      ->Arg(type)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("StrainIncrement/" + n).c_str(), BM_StrainIncrement)
      ->Arg(type)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("InternalForces/" + n).c_str(), BM_InternalForces)
      ->Arg(type)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

const int registered = [] {
  register_type(ELEMENT_TETL, "tetl");
  register_type(ELEMENT_HEXL, "hexl");
  register_type(ELEMENT_TETQ, "tetq");
  register_type(ELEMENT_HEXQ, "hexq");
  register_type(ELEMENT_TETC, "tetc");
  register_type(ELEMENT_HEXC, "hexc");
  return 0;
}();

}  // namespace
