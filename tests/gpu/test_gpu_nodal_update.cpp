// The device modules of the nodal update on an emulated device, driven as
// the solver object drives them: the conjugate-gradient solve of selective
// mass scaling (identity, masks, a system beyond its iteration limit, a row
// without curvature), the two sparse-product kernels, and the nodal update
// of cubic hexahedra and faces (moves, force spread, mass scaling).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "core/integration/interior_weights.h"
#include "ext/gpu/cuda_src/cg_kernels.h"
#include "ext/gpu/src/conjugate_gradient.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/time_integration.h"

namespace {

// The emulation of the test program (test_gpu_runtime.cpp sets it).
void on_device_zero() { gpu_select_device(0); }

// A nodal matrix in compressed rows, 0-based.
struct Csr {
  std::vector<std::int32_t> row{0}, col;
  std::vector<float> val;
  void add_row(std::initializer_list<std::pair<int, float>> entries) {
    for (const auto& [c, v] : entries) {
      col.push_back(c);
      val.push_back(v);
    }
    row.push_back(static_cast<std::int32_t>(col.size()));
  }
  int rows() const { return static_cast<int>(row.size()) - 1; }
};

struct Solved {
  std::vector<double> x;
  CgOutcome outcome;
};

Solved solve(Csr& a, std::vector<double> b, std::vector<std::int32_t> mask) {
  on_device_zero();
  ConjugateGradientInitParam init;
  init.values = a.val.data();
  init.rows = a.row.data();
  init.columns = a.col.data();
  init.nonzero_count = static_cast<int>(a.val.size());
  init.row_count = 3 * a.rows();
  ConjugateGradient cg(init, 0, 0, "");
  EXPECT_EQ(cg.init(), 0);
  EXPECT_EQ(cg.upload_structure(), 0);
  Solved s;
  s.x.assign(b.size(), -1.0);
  ConjugateRuntimeParam r;
  r.solution = s.x.data();
  r.rhs = b.data();
  r.mask = mask.data();
  EXPECT_EQ(cg.solve(r), 0);
  s.outcome = cg.last_outcome();
  cg.release();
  return s;
}

// A chain of n nodes, each tied to its neighbours: 2 on the diagonal, -1
// beside it (-1 + 1e-3 keeps it positive definite but ill conditioned).
Csr chain(int n) {
  Csr a;
  for (int r = 0; r < n; ++r) {
    std::vector<std::pair<int, float>> e;
    if (r > 0) e.push_back({r - 1, -1.0f});
    e.push_back({r, 2.0f + 1e-6f});
    if (r + 1 < n) e.push_back({r + 1, -1.0f});
    a.row.push_back(a.row.back() + static_cast<std::int32_t>(e.size()));
    for (const auto& [c, v] : e) {
      a.col.push_back(c);
      a.val.push_back(v);
    }
  }
  return a;
}

TEST(GpuConjugateGradient, IdentityMasksAndLimits) {
  // The identity: one iteration, x = the masked right-hand side; masked
  // components end at 0.
  Csr identity;
  for (int r = 0; r < 4; ++r) identity.add_row({{r, 1.0f}});
  const std::vector<double> b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<std::int32_t> mask(12, 1);
  mask[4] = mask[11] = 0;
  Solved s = solve(identity, b, mask);
  EXPECT_EQ(s.outcome.iterations, 1);
  EXPECT_TRUE(s.outcome.converged());
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(s.x[k], mask[k] != 0 ? b[k] : 0.0) << k;

  // Every mask 0: no iteration, a zero solution.
  s = solve(identity, b, std::vector<std::int32_t>(12, 0));
  EXPECT_EQ(s.outcome.iterations, 0);
  for (double v : s.x) EXPECT_EQ(v, 0.0);

  // A chain of 400 nodes needs more than 200 iterations: the 200th iterate
  // comes back, finite, and the solve is marked unconverged.
  Csr a = chain(400);
  std::vector<double> rhs(1200, 0.0);
  rhs[0] = 1.0;
  rhs[3 * 399 + 2] = -2.0;
  s = solve(a, rhs, std::vector<std::int32_t>(1200, 1));
  EXPECT_EQ(s.outcome.iterations, kCgMaxIterations);
  EXPECT_FALSE(s.outcome.converged());
  for (double v : s.x) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(s.x[0], 0.0);

  // The same chain of 20 nodes converges; A x = b within the tolerance.
  Csr small = chain(20);
  std::vector<double> rhs20(60);
  for (int k = 0; k < 60; ++k) rhs20[k] = std::sin(0.3 * k);
  s = solve(small, rhs20, std::vector<std::int32_t>(60, 1));
  EXPECT_TRUE(s.outcome.converged());
  EXPECT_LE(s.outcome.iterations, 60);
  for (int r = 0; r < 20; ++r)
    for (int d = 0; d < 3; ++d) {
      double ax = 0.0;
      for (int k = small.row[r]; k < small.row[r + 1]; ++k) ax += small.val[k] * s.x[3 * small.col[k] + d];
      EXPECT_NEAR(ax, rhs20[3 * r + d], 1e-3) << r << ", " << d;
    }

  // An empty row under a load (no mass, no coupling): no curvature, the
  // solve stops at once with a zero, finite solution.
  Csr empty;
  empty.add_row({{0, 1.0f}});
  empty.add_row({});
  s = solve(empty, {0, 0, 0, 1, 0, 0}, std::vector<std::int32_t>(6, 1));
  EXPECT_EQ(s.outcome.iterations, 1);
  EXPECT_FALSE(s.outcome.converged());
  for (double v : s.x) EXPECT_EQ(v, 0.0);

  // A right-hand side that is not a number ends unconverged, finite.
  s = solve(identity, {std::nan(""), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::vector<std::int32_t>(12, 1));
  EXPECT_FALSE(s.outcome.converged());
  for (double v : s.x) EXPECT_TRUE(std::isfinite(v));
}

// The warp-per-row and thread-per-row products agree with the sequential
// sum: an empty row, a row of 33 entries (one lane adds two), ordinary rows.
TEST(GpuSparseProduct, BothKernelsGiveTheRowSums) {
  Csr a;
  a.add_row({});
  std::vector<std::pair<int, float>> long_row;
  a.row.push_back(a.row.back() + 33);
  for (int k = 0; k < 33; ++k) {
    a.col.push_back(k % 4);
    a.val.push_back(0.25f + 0.125f * static_cast<float>(k));
  }
  a.add_row({{0, 2.0f}, {3, -1.5f}});
  a.add_row({{3, 1.0f}});
  std::vector<double> x(12), vector_y(12, 7.0), scalar_y(12, 7.0);
  for (int k = 0; k < 12; ++k) x[k] = 1.0 + 0.1 * k;
  spmv::CsrParams p;
  p.vals = a.val.data();
  p.row_ptr = a.row.data();
  p.cols = a.col.data();
  p.x = x.data();
  p.rows = a.rows();
  for (std::int64_t r = 0; r < 3 * p.rows; ++r) {
    p.y = vector_y.data();
    if (r < p.rows) spmv::csr_vector_row(p, r);
    p.y = scalar_y.data();
    spmv::csr_scalar_row(p, r);
  }
  for (int r = 0; r < a.rows(); ++r)
    for (int d = 0; d < 3; ++d) {
      double sum = 0.0;
      for (int k = a.row[r]; k < a.row[r + 1]; ++k) sum += static_cast<double>(a.val[k]) * x[3 * a.col[k] + d];
      EXPECT_NEAR(vector_y[3 * r + d], sum, 1e-12 * (1.0 + std::fabs(sum))) << r;
      EXPECT_EQ(scalar_y[3 * r + d], sum) << r;
    }
  EXPECT_EQ(vector_y[0], 0.0);
  EXPECT_EQ(scalar_y[1], 0.0);
}

// A model of one 64-node hexahedron (nodes 1 .. 64, internal 57 .. 64), a
// listed cubic face of its own (nodes 65 .. 80, interior 77 .. 80) and a
// node of neither (81).
struct CubicModel {
  static constexpr int kNodes = 81;
  std::vector<std::int32_t> hexc_node, geofree, face_1, face_4, face_5, face_geofree;
  std::vector<std::int32_t> pid{1}, part_matid{1}, mat_type{1}, fail{0};
  TimeIntegrationInitParam record;
  explicit CubicModel(int material_code) {
    for (int k = 1; k <= 64; ++k) hexc_node.push_back(k);
    geofree.assign(kNodes, 0);
    for (int k = 57; k <= 64; ++k) geofree[k - 1] = 1;
    for (int k = 77; k <= 80; ++k) geofree[k - 1] = 1;
    // Face 1 is an ordinary face, face 2 the listed cubic one.
    face_1 = {1, 2, 3, 4, 0, 0, 65, 66, 67, 68, 0, 0};
    face_4 = {1, 1, 13};
    for (int k = 69; k <= 80; ++k) face_5.push_back(k);
    face_geofree = {0, 1};
    mat_type[0] = material_code;
    record.face_weights = &face_interior_weights().w[0][0];
    record.internal_weights = &hexc_interior_weights().w[0][0];
    record.hexc_node = hexc_node.data();
    record.node_geofree = geofree.data();
    record.face_1 = face_1.data();
    record.face_4 = face_4.data();
    record.face_5 = face_5.data();
    record.face_geofree = face_geofree.data();
    record.hexc_pid = pid.data();
    record.part_matid = part_matid.data();
    record.mat_type = mat_type.data();
    record.hexc_fail = fail.data();
    record.face_count = 2;
    record.node_count = kNodes;
    record.hexc_count = 1;
  }
};

struct Module {
  TimeIntegration m;
  explicit Module(const TimeIntegrationInitParam& r) : m(r, 0, "") {
    on_device_zero();
    EXPECT_EQ(m.setup_task(), 0);
    EXPECT_EQ(m.upload_task(), 0);
  }
  ~Module() {
    m.free_device_arrays();
    m.release_host_buffers();
  }
};

// An elastic hexahedron hands its nodes' velocities to its internal nodes
// by the weights; a rigid one, and one eroded in the run, moves them with
// their own velocities.
TEST(GpuNodalUpdate, GeometryFreeNodesMoveWithTheirElementOrFace) {
  const struct {
    int material;
    bool eroded;
  } cases[] = {{1, false}, {4, false}, {1, true}};
  for (const auto& c : cases) {
    const int material = c.eroded ? 4 : c.material;
    CubicModel model(c.material);
    Module mod(model.record);
    if (c.eroded) {
      model.fail[0] = 1;
      mod.m.upload_material_codes();
    }
    EXPECT_EQ(mod.m.listed_faces(), 1);
    // A uniform velocity plus a spin of node 63 alone.
    std::vector<double> v(3 * CubicModel::kNodes), x(3 * CubicModel::kNodes, 1.0);
    for (int i = 0; i < CubicModel::kNodes; ++i) {
      v[3 * i] = 2.0;
      v[3 * i + 1] = -1.0;
      v[3 * i + 2] = 0.5;
    }
    v[3 * 62] = 50.0;
    const double dt = 1e-3;
    CoordinateUpdateParam r;
    r.velocities = v.data();
    r.coordinates = x.data();
    r.dt = dt;
    mod.m.update_coordinates_send(r);
    mod.m.update_coordinates_compute(r);
    mod.m.update_coordinates_receive(r);
    const auto weight = [](int node, int internal) { return hexc_interior_weights().w[node][internal]; };
    for (int i = 0; i < CubicModel::kNodes; ++i) {
      const bool moved = model.geofree[i] != 0;
      for (int d = 0; d < 3; ++d) {
        double expected = moved ? dt * v[3 * i + d] : 0.0;
        // Node 63 is internal 7; an elastic element hands its velocity to
        // every internal node by its weight, a rigid one keeps it its own.
        if (moved && i >= 56 && i < 64 && material == 1 && d == 0)
          expected = dt * (2.0 + (50.0 - 2.0) * weight(62, i - 56));
        EXPECT_NEAR(x[3 * i + d] - 1.0, expected, 1e-5 * dt) << "node " << i + 1 << ", material " << material;
      }
    }
  }
}

TEST(GpuNodalUpdate, SpreadForcesKeepTheirSumAndUntouchedNodes) {
  CubicModel model(1);
  Module mod(model.record);
  std::vector<double> f(3 * CubicModel::kNodes), result(3 * CubicModel::kNodes, 0.0);
  for (int k = 0; k < 3 * CubicModel::kNodes; ++k) f[k] = std::cos(0.7 * k) * (1.0 + k);
  ForceDistributionParam r;
  r.mask_changed = 1;
  r.geofree = model.geofree.data();
  r.forces = f.data();
  r.result = result.data();
  mod.m.distribute_forces(r);
  mod.m.wait();
  mod.m.wait();  // nothing pending: no effect
  double before[3] = {}, after[3] = {};
  for (int i = 0; i < CubicModel::kNodes; ++i)
    for (int d = 0; d < 3; ++d) {
      before[d] += f[3 * i + d];
      after[d] += result[3 * i + d];
    }
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(after[d], before[d], 1e-5 * (1.0 + std::fabs(before[d])));
  // Node 81 is in no hexahedron or face: its force is kept exactly.
  for (int d = 0; d < 3; ++d) EXPECT_EQ(result[3 * 80 + d], f[3 * 80 + d]);
  // Node 1: its own force (in single precision) plus its shares.
  for (int d = 0; d < 3; ++d) {
    double expected = static_cast<float>(f[d]);
    for (int c = 0; c < 8; ++c) expected += hexc_interior_weights().w[0][c] * f[3 * (56 + c) + d];
    EXPECT_NEAR(result[d], expected, 1e-5 * (1.0 + std::fabs(expected)));
  }
}

TEST(GpuNodalUpdate, RegularMassScalingDividesEveryChunk) {
  for (const int nodes : {2, 10}) {
    CubicModel model(1);
    model.record.hexc_count = 0;
    model.record.node_count = nodes;
    Module mod(model.record);
    std::vector<double> m(nodes), f(3 * nodes), copy(3 * nodes, 0.0), a(3 * nodes, -9.0);
    for (int i = 0; i < nodes; ++i) {
      m[i] = 0.5 + i;
      for (int d = 0; d < 3; ++d) f[3 * i + d] = 1.0 + 3 * i + d;
    }
    m[0] = 0.0;
    if (nodes > 2) {
      m[1] = -1.0;
      m[2] = std::numeric_limits<double>::quiet_NaN();
      f[3 * 3] = std::numeric_limits<double>::infinity();
    }
    RegularMassScalingParam r;
    r.masses = m.data();
    r.forces = f.data();
    r.forces_copy = copy.data();
    r.accelerations = a.data();
    mod.m.regular_mass_scaling(r);
    EXPECT_EQ(mod.m.copy_forces_task(r), 0);
    EXPECT_EQ(copy, f);
    for (int i = 0; i < nodes; ++i)
      for (int d = 0; d < 3; ++d)
        EXPECT_EQ(a[3 * i + d], m[i] > 0.0 ? f[3 * i + d] / m[i] : 0.0) << nodes << " nodes, node " << i;
  }
}

}  // namespace
