// The discrete-particle kernels on an emulated device, on small hand-made
// particle sets: the grid hash and cell ranges, neighbour lists against a
// brute-force search, binary collisions (momentum, energy with exchange),
// soil grain contact, the walls, the SPH velocity gradient and Jaumann
// update, and the four material-particle stress updates against values
// worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ext/gpu/cuda_src/particle_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/gpu_api.h"

namespace {

using particles::DpParams;
using particles::Float4;
using particles::ParticleMaterialGroup;

// Device arrays of one test, freed at its end.
class Device {
 public:
  Device() { gpu_select_device(0); }
  ~Device() {
    for (void* p : blocks_) qgpu::free_device(p);
  }
  template <class T>
  T* up(const std::vector<T>& host) {
    void* d = nullptr;
    const std::size_t bytes = std::max<std::size_t>(1, host.size()) * sizeof(T);
    EXPECT_EQ(qgpu::malloc_device(&d, bytes), qgpu::kSuccess);
    blocks_.push_back(d);
    if (!host.empty()) qgpu::memcpy(d, host.data(), host.size() * sizeof(T), qgpu::CopyKind::HostToDevice);
    return static_cast<T*>(d);
  }
  template <class T>
  T* filled(std::size_t n, T value) {
    return up(std::vector<T>(n, value));
  }
  template <class T>
  static std::vector<T> down(const T* d, std::size_t n) {
    qgpu::device_synchronize();
    std::vector<T> host(n);
    if (n > 0) qgpu::memcpy(host.data(), d, n * sizeof(T), qgpu::CopyKind::DeviceToHost);
    return host;
  }
  CachedAllocator cache;

 private:
  std::vector<void*> blocks_;
};

// Deterministic numbers in [0, 1).
struct Lcg {
  std::uint64_t s = 12345;
  float next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>((s >> 40) & 0xFFFFFF) / 16777216.0f;
  }
};

// The grid block of a box with cubic cells of edge about `cell` and the
// kind counts gas, explosive, soil, material.
DpParams grid(float lo, float hi, float cell, const std::uint64_t counts[4]) {
  DpParams p{};
  for (int a = 0; a < 3; ++a) {
    p.grid_min[a] = p.domain_min[a] = lo;
    p.grid_max[a] = p.domain_max[a] = hi;
    p.grid_extent[a] = hi - lo;
    p.grid_dims[a] = std::max(1u, static_cast<unsigned>((hi - lo) / cell));
    p.cell_size[a] = (hi - lo) / static_cast<float>(p.grid_dims[a]);
    p.bc[a] = p.bc[a + 3] = 1;
  }
  std::uint64_t start = 0;
  for (int k = 0; k < 4; ++k) {
    p.kind_start[k] = start;
    p.kind_count[k] = counts[k];
    start += counts[k];
  }
  p.cell_volume = p.cell_size[0] * p.cell_size[1] * p.cell_size[2];
  return p;
}

std::uint32_t cells_of(const DpParams& p) { return p.grid_dims[0] * p.grid_dims[1] * p.grid_dims[2]; }

// The sorted grid of one step: hash, sort, cell ranges, gathered copies.
struct Sorted {
  std::uint32_t *hash, *order, *start, *end;
  Float4 *spos, *svel;
};

Sorted sort_into_grid(Device& dev, const DpParams& p, const Float4* pos, const Float4* vel, const std::uint32_t* state,
                      std::int64_t n) {
  Sorted s{};
  const std::size_t cells = cells_of(p) + 2;
  s.hash = dev.filled<std::uint32_t>(n, 0);
  s.order = dev.filled<std::uint32_t>(n, 0);
  s.start = dev.filled<std::uint32_t>(cells, 0);
  s.end = dev.filled<std::uint32_t>(cells, 0);
  s.spos = dev.filled<Float4>(n, Float4{});
  s.svel = dev.filled<Float4>(n, Float4{});
  particles::launch_particles_kernel_calculate_hash(s.hash, s.order, pos, state, p, n, nullptr);
  gpu_sort_by_key_uint(s.hash, s.order, n, dev.cache, nullptr);
  qgpu::device_synchronize();
  particles::launch_kernel_reorder_cell_start(s.start, s.end, s.spos, s.svel, s.hash, s.order, pos, vel, n,
                                              static_cast<std::int64_t>(cells), nullptr);
  return s;
}

float dist(const Float4& a, const Float4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// ------------------------------------------------------------ grid, search

TEST(GpuParticleKernels, HashParksInactiveWrapsTheUpperFaceAndMarksCellRanges) {
  Device dev;
  const std::uint64_t counts[4] = {0, 0, 6, 0};
  const DpParams p = grid(0.0f, 1.0f, 0.25f, counts);  // 4 x 4 x 4 cells
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Particle, expected cell: inside, on the upper x face (wraps to x 0),
  // inactive (parking cell 65), two in one cell, a position that is not a
  // number (a real cell, not undefined arithmetic).
  const std::vector<Float4> pos = {{0.3f, 0.6f, 0.9f, 0.1f}, {1.0f, 0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f, 0.1f},
                                   {0.3f, 0.6f, 0.9f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.1f}, {nan, 0.1f, 0.1f, 0.1f}};
  const std::vector<std::uint32_t> state = {0, 0, 2, 0, 0, 0};
  const std::uint32_t expected[6] = {(3 * 4 + 2) * 4 + 1, 0, 65, (3 * 4 + 2) * 4 + 1, 0, 0};
  auto* dpos = dev.up(pos);
  auto* dstate = dev.up(state);
  const Sorted s = sort_into_grid(dev, p, dpos, dpos, dstate, 6);
  const auto hash = Device::down(s.hash, 6), order = Device::down(s.order, 6);
  const auto start = Device::down(s.start, 66), end = Device::down(s.end, 66);
  const auto spos = Device::down(s.spos, 6);
  for (int k = 0; k < 6; ++k) {
    const std::uint32_t o = order[k];
    EXPECT_EQ(hash[k], expected[o]) << "particle " << o;
    EXPECT_EQ(std::memcmp(&spos[k], &pos[o], sizeof(Float4)), 0);
    EXPECT_GE(k, static_cast<int>(start[hash[k]]));
    EXPECT_LT(k, static_cast<int>(end[hash[k]]));
  }
  EXPECT_EQ(end[0] - start[0], 3u);
  EXPECT_EQ(end[57] - start[57], 2u);
  EXPECT_EQ(start[65], 5u);
  EXPECT_EQ(end[65], 6u);
  EXPECT_EQ(start[1], 0u);  // an empty cell keeps the clear
  EXPECT_EQ(end[1], 0u);

  // n = 1 starts and ends its cell; every particle inactive sorts to the
  // parking cell [0, n).
  const Sorted one = sort_into_grid(dev, p, dpos, dpos, dstate, 1);
  EXPECT_EQ(Device::down(one.start, 66)[expected[0]], 0u);
  EXPECT_EQ(Device::down(one.end, 66)[expected[0]], 1u);
  auto* parked = dev.up(std::vector<std::uint32_t>(6, 1));
  const Sorted all = sort_into_grid(dev, p, dpos, dpos, parked, 6);
  EXPECT_EQ(Device::down(all.start, 66)[65], 0u);
  EXPECT_EQ(Device::down(all.end, 66)[65], 6u);
}

// Soil touches soil, material particles meet within their mean smoothing
// length; inactive particles neither search nor are found. The lists equal
// a brute-force search; a small capacity keeps the first neighbours only.
TEST(GpuParticleKernels, NeighbourListsEqualABruteForceSearch) {
  Device dev;
  constexpr int kSoil = 70, kMat = 70, n = kSoil + kMat;
  const std::uint64_t counts[4] = {0, 0, kSoil, kMat};
  DpParams p = grid(0.0f, 1.0f, 0.12f, counts);
  p.group_count = 2;
  p.groups[0] = ParticleMaterialGroup{0, 0, 3, 0, 7800.0f, 0.0f, 8e10f, 1.6e11f, 5000.0f, 0.08f, 0.08f};
  p.groups[1] = ParticleMaterialGroup{30, 1, 8, 0, 1000.0f, 0.0f, 0.0f, 2.2e9f, 1500.0f, 0.12f, 0.12f};
  Lcg rng;
  std::vector<Float4> pos(n);
  std::vector<std::uint32_t> state(n, 0);
  for (int i = 0; i < n; ++i) {
    pos[i] = {0.02f + 0.96f * rng.next(), 0.02f + 0.96f * rng.next(), 0.3f + 0.3f * rng.next(),
              i < kSoil ? 0.03f + 0.03f * rng.next() : 0.01f};
    if (i % 17 == 5) state[i] = 3;
  }
  const auto h = [&](int i) { return i - kSoil < 30 ? 0.08f : 0.12f; };
  std::vector<std::set<int>> expected(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j || state[i] != 0 || state[j] != 0) continue;
      const float d = dist(pos[i], pos[j]);
      if (i < kSoil && j < kSoil && d < pos[i].w + pos[j].w) expected[i].insert(j);
      if (i >= kSoil && j >= kSoil && d < 0.5f * (h(i) + h(j))) expected[i].insert(j);
    }
  std::size_t pairs = 0;
  for (const auto& e : expected) pairs += e.size();
  ASSERT_GT(pairs, 40u);  // the set is dense enough to mean something

  auto* dpos = dev.up(pos);
  auto* dvel = dev.filled<Float4>(n, Float4{0.0f, 0.0f, 0.0f, 1.0f});
  auto* dstate = dev.up(state);
  const Sorted s = sort_into_grid(dev, p, dpos, dvel, dstate, n);
  for (const int capacity : {32, 2}) {
    auto* nb = dev.filled<std::int32_t>(std::size_t{n} * capacity, -1);
    auto* partner = dev.filled<std::int32_t>(n, -1);
    auto* count = dev.filled<std::uint32_t>(n, 0);
    particles::launch_particles_kernel_collision(dstate, count, nb, partner, s.start, s.end, s.spos, s.svel, s.order,
                                                 n, capacity, particles::Int3{1, -1, 1}, p, 1e-3f, SegmentWalls{}, 1, nullptr);
    const auto lists = Device::down(nb, std::size_t{n} * capacity);
    const auto counted = Device::down(count, n), order = Device::down(s.order, n);
    const auto partners = Device::down(partner, n);
    for (int i = 0; i < n; ++i) {
      std::set<int> found;
      for (int k = 0; k < capacity; ++k) {
        const int q = lists[static_cast<std::size_t>(k) * n + i];
        if (q < 0) break;
        EXPECT_TRUE(expected[i].count(q)) << "particle " << i << " lists " << q;
        found.insert(q);
      }
      const std::size_t want = std::min<std::size_t>(expected[i].size(), capacity);
      EXPECT_EQ(found.size(), want) << "particle " << i << ", capacity " << capacity;
      EXPECT_EQ(partners[i], -1);  // nothing moves: no collision partner
    }
    for (int k = 0; k < n; ++k) {
      if (state[order[k]] != 0) continue;
      EXPECT_EQ(counted[k], std::min<std::size_t>(expected[order[k]].size(), capacity));
    }
  }
}

// A structure face on the line between two approaching particles keeps them
// from being partners; a face beside the line, a face with no corners and
// no face at all do not. Two triangles sharing the edge the line passes
// through still hold it. The host's collision search takes the same
// routine, so both sides decide alike.
struct WallCase {
  const char* name;
  std::vector<std::int32_t> corner_count;
  std::vector<double> corners;  // 12 a face
  bool crossed;
};

void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class GpuCollisionWalls : public ::testing::TestWithParam<WallCase> {};

TEST_P(GpuCollisionWalls, PartnerOnlyWhenNoFaceLiesBetween) {
  const WallCase& c = GetParam();
  for (const int partner_kind : {0, 2}) {  // gas with gas, gas with a soil grain
    std::uint64_t counts[4] = {1, 0, 0, 0};
    ++counts[partner_kind];
    const DpParams p = grid(0.0f, 1.0f, 0.25f, counts);
    Device dev;
    const std::vector<Float4> pos = {{0.5f, 0.5f, 0.47f, 0.02f}, {0.5f, 0.5f, 0.53f, 0.02f}};
    const std::vector<Float4> vel = {{0.0f, 0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, -10.0f, 0.0f}};
    auto* dpos = dev.up(pos);
    auto* dvel = dev.up(vel);
    auto* dstate = dev.filled<std::uint32_t>(2, 0);
    const Sorted s = sort_into_grid(dev, p, dpos, dvel, dstate, 2);
    auto* nb = dev.filled<std::int32_t>(2 * 4, -1);
    auto* partner = dev.filled<std::int32_t>(2, -1);
    SegmentWalls w;
    for (int d = 0; d < 3; ++d) w.box[d] = 0.0, w.box[3 + d] = 1.0, w.counts[d] = 1;
    w.faces = static_cast<std::int32_t>(c.corner_count.size());
    w.entries = w.faces;
    std::vector<std::int32_t> ptr = {1, w.faces + 1}, entries;
    for (std::int32_t f = 1; f <= w.faces; ++f) entries.push_back(f);
    w.cell_ptr = dev.up(ptr);
    w.entry_face = dev.up(entries);
    w.corner_count = dev.up(c.corner_count);
    w.corners = dev.up(c.corners);
    particles::launch_particles_kernel_collision(dstate, nullptr, nb, partner, s.start, s.end, s.spos, s.svel, s.order,
                                                 2, 4, particles::Int3{1, 1, 1}, p, 2e-3f, w, 0, nullptr);
    const auto found = Device::down(partner, 2);
    SCOPED_TRACE(partner_kind);
    EXPECT_EQ(found[0], c.crossed ? -1 : 1);
    EXPECT_EQ(found[1], c.crossed ? -1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, GpuCollisionWalls,
    ::testing::Values(
        WallCase{"NoFace", {}, {}, false},
        WallCase{"QuadBetween", {4}, {0.4, 0.4, 0.5, 0.6, 0.4, 0.5, 0.6, 0.6, 0.5, 0.4, 0.6, 0.5}, true},
        WallCase{"TiltedQuadBetween", {4}, {0.4, 0.4, 0.45, 0.6, 0.4, 0.55, 0.6, 0.6, 0.55, 0.4, 0.6, 0.45}, true},
        WallCase{"QuadBeside", {4}, {0.7, 0.4, 0.5, 0.9, 0.4, 0.5, 0.9, 0.6, 0.5, 0.7, 0.6, 0.5}, false},
        WallCase{"QuadBelowBoth", {4}, {0.4, 0.4, 0.4, 0.6, 0.4, 0.4, 0.6, 0.6, 0.4, 0.4, 0.6, 0.4}, false},
        WallCase{"FaceWithoutCorners", {0}, {0.4, 0.4, 0.5, 0.6, 0.4, 0.5, 0.6, 0.6, 0.5, 0.4, 0.6, 0.5}, false},
        WallCase{"TrianglesSharingTheCrossedEdge",
                 {3, 3},
                 {0.4, 0.4, 0.5, 0.6, 0.4, 0.5, 0.6, 0.6, 0.5, 0.0, 0.0, 0.0,  //
                  0.4, 0.4, 0.5, 0.6, 0.6, 0.5, 0.4, 0.6, 0.5, 0.0, 0.0, 0.0},
                 true}),
    [](const ::testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

// --------------------------------------------------------- velocity stage

// One step of a small set: grid, collision partners, velocity update.
struct Step {
  std::vector<Float4> vel, pos;  // new velocities and working positions
  std::vector<std::int32_t> partner;
  std::vector<float> energy_out, gas_ke, elastic, damping, kinetic, volumetric;
  std::vector<std::uint32_t> collided;
};

Step run_step(const DpParams& p, const std::vector<Float4>& pos, const std::vector<Float4>& vel,
              const std::vector<float>& exchange, const std::vector<float>& energy, float dt, int capacity = 8,
              const std::vector<Float4>& force = {}, const std::vector<float>& density = {},
              const std::vector<float>& pressure = {}) {
  Device dev;
  const auto n = static_cast<std::int64_t>(pos.size());
  auto* dpos = dev.up(pos);
  auto* dvel = dev.up(vel);
  auto* dstate = dev.filled<std::uint32_t>(n, 0);
  const Sorted s = sort_into_grid(dev, p, dpos, dvel, dstate, n);
  auto* nb = dev.filled<std::int32_t>(n * capacity, -1);
  auto* partner = dev.filled<std::int32_t>(n, -1);
  particles::launch_particles_kernel_collision(dstate, nullptr, nb, partner, s.start, s.end, s.spos, s.svel, s.order,
                                               n, capacity, particles::Int3{1, 1, 1}, p, dt, SegmentWalls{}, 0, nullptr);
  const auto gas = static_cast<std::size_t>(p.kind_count[0] + p.kind_count[1]);
  const auto solid = static_cast<std::size_t>(p.kind_count[2] + p.kind_count[3]);
  particles::VelArrays v{};
  v.processed = dev.filled<std::uint32_t>(n, 7);
  v.collided = dev.filled<std::uint32_t>(n, 7);
  v.state = dstate;
  v.neighbours = nb;
  v.partner = partner;
  v.work_pos = dev.up(pos);
  v.new_vel = dev.up(vel);
  v.ext_force = dev.up(force.empty() ? std::vector<Float4>(n, Float4{}) : force);
  v.flow_vel = dev.filled<Float4>(std::max<std::size_t>(gas, 1), Float4{});
  particles::SoilArrays soil{};
  particles::SphArrays sph{};
  const auto n_mat = static_cast<std::size_t>(p.kind_count[3]);
  float* gradient = nullptr;
  if (n_mat > 0) {
    sph.density = dev.up(density);
    sph.pressure = dev.up(pressure);
    gradient = dev.filled<float>(9 * n_mat, 0.0f);
  }
  particles::EnergyArrays e{};
  e.volumetric_energy = dev.filled<float>(n_mat, -1.0f);
  e.deviatoric_work = dev.filled<float>(n_mat, -1.0f);
  e.elastic_energy = dev.filled<float>(solid, -1.0f);
  e.damping_energy = dev.filled<float>(solid, -1.0f);
  e.kinetic_energy = dev.filled<float>(solid, -1.0f);
  e.friction_energy = dev.filled<float>(p.kind_count[2], -1.0f);
  e.energy_in = dev.up(energy);
  e.energy_out = dev.filled<float>(n, -1.0f);
  e.gas_ke = dev.filled<float>(gas, -1.0f);
  e.exchange_factor = dev.up(exchange);
  particles::launch_kernel_vel_mix_gas(v, soil, sph, e, dpos, dvel, gradient, nullptr, p, dt, dt, capacity, n,
                                       nullptr);
  Step r;
  r.vel = Device::down(v.new_vel, n);
  r.pos = Device::down(v.work_pos, n);
  r.partner = Device::down(partner, n);
  r.energy_out = Device::down(e.energy_out, n);
  r.gas_ke = Device::down(e.gas_ke, gas);
  r.elastic = Device::down(e.elastic_energy, solid);
  r.damping = Device::down(e.damping_energy, solid);
  r.kinetic = Device::down(e.kinetic_energy, solid);
  r.collided = Device::down(v.collided, n);
  r.volumetric = Device::down(e.volumetric_energy, n_mat);
  return r;
}

double kinetic(const std::vector<Float4>& v) {
  double k = 0.0;
  for (const auto& x : v) k += 0.5 * x.w * (double{x.x} * x.x + double{x.y} * x.y + double{x.z} * x.z);
  return k;
}

// Two gas particles (or a gas and an explosive particle) approaching: the
// pair's momentum is kept, translational plus internal energy is kept (the
// exchange factors move energy between the two), an elastic pair (no
// exchange, no internal energy) leaves with the textbook velocities. Pairs
// that separate, or would touch only after the step, do not collide.
TEST(GpuParticleKernels, BinaryCollisionKeepsMomentumAndEnergy) {
  const struct Case {
    const char* what;
    float m1, m2, k1, k2, e1, e2;
    Float4 p2;  // the second particle (the first sits at 0.4, 0.5, 0.5 with radius 0.02)
    float v1x, v2x, v2y;
    bool collides;
    bool explosive;  // the second particle is high explosive
  } cases[] = {
      {"head-on, equal masses", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0.44f, 0.5f, 0.5f, 0.02f}, 10.0f, -10.0f, 0.0f,
       true, false},
      {"head-on, unequal masses", 1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0.45f, 0.5f, 0.5f, 0.02f}, 20.0f, 0.0f, 0.0f,
       true, false},
      {"oblique, with exchange and internal energy", 2.0f, 1.0f, 0.5f, 1.5f, 3.0f, 1.0f, {0.445f, 0.52f, 0.5f, 0.02f},
       25.0f, -5.0f, -3.0f, true, false},
      // Without exchange the internal energy all goes into the rebound.
      {"internal energy released", 1.0f, 2.0f, 0.0f, 0.0f, 5.0f, 2.0f, {0.45f, 0.5f, 0.5f, 0.02f}, 20.0f, 0.0f, 0.0f,
       true, false},
      // An explosive particle reaches into the gas particle by at most
      // half its radius: contact at 0.02 + 0.01 from the gas centre, not at
      // the summed radii (which would touch within the step here).
      {"gas meets explosive within the step", 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0.44f, 0.5f, 0.5f, 0.02f}, 20.0f,
       0.0f, 0.0f, true, true},
      {"gas reaches explosive only after the step", 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0.455f, 0.5f, 0.5f, 0.02f},
       20.0f, 0.0f, 0.0f, false, true},
      {"overlapping but separating", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0.43f, 0.5f, 0.5f, 0.02f}, -5.0f, 5.0f, 0.0f,
       false, false},
      {"impact after the step", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0.6f, 0.5f, 0.5f, 0.02f}, 1.0f, -1.0f, 0.0f,
       false, false},
  };
  for (const Case& c : cases) {
      const std::uint64_t counts[4] = {c.explosive ? 1u : 2u, c.explosive ? 1u : 0u, 0, 0};
      const DpParams p = grid(0.0f, 1.0f, 0.1f, counts);
      const std::vector<Float4> pos = {{0.4f, 0.5f, 0.5f, 0.02f}, c.p2};
      const std::vector<Float4> vel = {{c.v1x, 0.0f, 0.0f, c.m1}, {c.v2x, c.v2y, 0.0f, c.m2}};
      const float dt = 1e-3f;
      const Step r = run_step(p, pos, vel, {c.k1, c.k2}, {c.e1, c.e2}, dt);
      SCOPED_TRACE(c.what);
      if (!c.collides) {
        EXPECT_EQ(r.partner[0], -1);
        EXPECT_EQ(r.partner[1], -1);
        for (int i = 0; i < 2; ++i) {
          EXPECT_EQ(r.vel[i].x, vel[i].x);
          EXPECT_EQ(r.energy_out[i], i == 0 ? c.e1 : c.e2);
        }
        continue;
      }
      ASSERT_EQ(r.partner[0], 1);
      ASSERT_EQ(r.partner[1], 0);
      EXPECT_EQ(r.collided[0], 1u);
      EXPECT_EQ(r.collided[1], 1u);
      const double px0 = double{c.m1} * c.v1x + double{c.m2} * c.v2x, py0 = double{c.m2} * c.v2y;
      const double px1 = double{r.vel[0].w} * r.vel[0].x + double{r.vel[1].w} * r.vel[1].x;
      const double py1 = double{r.vel[0].w} * r.vel[0].y + double{r.vel[1].w} * r.vel[1].y;
      EXPECT_NEAR(px1, px0, 1e-5 * std::fabs(px0) + 1e-5);
      EXPECT_NEAR(py1, py0, 1e-5 * std::fabs(px0) + 1e-5);
      const double before = kinetic(vel) + c.e1 + c.e2;
      const double after = kinetic(r.vel) + r.energy_out[0] + r.energy_out[1];
      EXPECT_NEAR(after, before, 1e-5 * before);
      EXPECT_NEAR(r.gas_ke[0] + r.gas_ke[1], kinetic(r.vel), 1e-5 * before);
      if (c.k1 == 0.0f && c.k2 == 0.0f) {
        EXPECT_EQ(r.energy_out[0], 0.0f);
        EXPECT_EQ(r.energy_out[1], 0.0f);
      }
      if (c.k1 == 0.0f && c.e1 == 0.0f && c.v2y == 0.0f) {
        // Head-on elastic: v1' = ((m1 - m2) v1 + 2 m2 v2) / (m1 + m2).
        const double m1 = c.m1, m2 = c.m2;
        EXPECT_NEAR(r.vel[0].x, ((m1 - m2) * c.v1x + 2 * m2 * c.v2x) / (m1 + m2), 1e-4);
        EXPECT_NEAR(r.vel[1].x, ((m2 - m1) * c.v2x + 2 * m1 * c.v1x) / (m1 + m2), 1e-4);
        // The working position moves with the old velocity until the
        // impact: p + t (v - v'), t the time of touching.
        const double reach = c.explosive ? 0.03 : 0.04;
        const double gap = c.p2.x - 0.4 - reach, t = std::max(0.0, gap / (c.v1x - c.v2x));
        EXPECT_NEAR(r.pos[0].x + r.vel[0].x * dt, 0.4 + c.v1x * t + r.vel[0].x * (dt - t), 1e-6);
      }
    }
}

// Two soil grains pressed into each other at rest: equal and opposite
// contact forces kc overlap along the line of centres, contact elastic
// energy 0.25 overlap force for each grain; an external force acts too.
TEST(GpuParticleKernels, SoilGrainContactPushesApartWithItsStiffness) {
  const std::uint64_t counts[4] = {0, 0, 2, 0};
  DpParams p = grid(0.0f, 1.0f, 0.1f, counts);
  p.soil_is_uniform = 1;
  const float kc = 2.0e4f;
  p.soil_uniform[0] = kc;    // stiffness
  p.soil_uniform[1] = 0.0f;  // friction
  p.soil_uniform[2] = 0.0f;  // damping
  p.soil_uniform[3] = 1.0f;  // shear cap
  const std::vector<Float4> pos = {{0.5f, 0.5f, 0.5f, 0.03f}, {0.5f, 0.55f, 0.5f, 0.03f}};
  const std::vector<Float4> vel = {{0.0f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 4.0f}};
  const float dt = 1e-4f;
  const std::vector<Float4> force = {{0.0f, 0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  const Step r = run_step(p, pos, vel, {0.0f, 0.0f}, {0.0f, 0.0f}, dt, 8, force);
  const double overlap = 0.06 - 0.05, F = kc * overlap;
  EXPECT_NEAR(r.vel[0].y, -F * dt / 2.0, 1e-3 * F * dt);
  EXPECT_NEAR(r.vel[1].y, F * dt / 4.0, 1e-3 * F * dt);
  EXPECT_NEAR(r.vel[0].z, 3.0 * dt / 2.0, 1e-9);
  EXPECT_NEAR(r.vel[0].w * r.vel[0].y + r.vel[1].w * r.vel[1].y, 0.0, 1e-6 * F * dt);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(r.elastic[i], 0.25 * overlap * F, 1e-3 * overlap * F);
    EXPECT_EQ(r.damping[i], 0.0f);
    EXPECT_NEAR(r.kinetic[i], 0.5 * vel[i].w * (double{r.vel[i].y} * r.vel[i].y + double{r.vel[i].z} * r.vel[i].z),
                1e-9);
  }
}

// Two material particles of a fluid group under pressure push each other
// apart with the SPH pressure force m_i m_j W' (p_i/rho_i^2 + p_j/rho_j^2)
// along their line, keeping the pair's momentum; each stores its
// volumetric energy 0.5 V0 p^2 / K.
TEST(GpuParticleKernels, MaterialParticlePressurePushesApart) {
  const std::uint64_t counts[4] = {0, 0, 0, 2};
  const float h = 0.1f, K = 2.2e9f, rho0 = 1000.0f, m = 0.5f;
  DpParams p = grid(0.0f, 1.0f, h, counts);
  p.group_count = 1;
  p.groups[0] = ParticleMaterialGroup{0, 0, 8, 0, rho0, 0.0f, 0.0f, K, 1500.0f, h, h};
  const float d = 0.07f, dt = 1e-6f;
  const std::vector<Float4> pos = {{0.5f, 0.5f, 0.5f, 0.01f}, {0.5f, 0.5f, 0.5f + d, 0.01f}};
  const std::vector<Float4> vel = {{0.0f, 0.0f, 0.0f, m}, {0.0f, 0.0f, 0.0f, m}};
  const std::vector<float> rho = {990.0f, 1010.0f}, pr = {2e6f, 3e6f};
  const Step r = run_step(p, pos, vel, {0.0f, 0.0f}, {0.0f, 0.0f}, dt, 8, {}, rho, pr);
  // Cubic spline derivative for 1/2 <= q < 1: -48/(pi h^4) (1 - q)^2.
  const double q = d / h, dW = -48.0 / (3.14159265358979 * std::pow(h, 4)) * (1.0 - q) * (1.0 - q);
  const double F = m * m * dW * (pr[0] / (rho[0] * rho[0]) + pr[1] / (rho[1] * rho[1]));  // negative
  EXPECT_NEAR(r.vel[0].z, dt * F / m, 1e-4 * std::fabs(dt * F / m));
  EXPECT_NEAR(r.vel[1].z, -dt * F / m, 1e-4 * std::fabs(dt * F / m));
  EXPECT_EQ(r.vel[0].x, 0.0f);
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(r.volumetric[i], 0.5 * (m / rho0) * pr[i] * pr[i] / K, 1e-5 * (m / rho0) * pr[i] * pr[i] / K);
}

// The local flow of a gas particle: the mass-weighted mean velocity of the
// gas and explosive particles within two cells (not its own, nor soil,
// inactive or distant particles) and the neighbours' mean square deviation
// from the flow.
TEST(GpuParticleKernels, FlowIsTheMassWeightedMeanOfTheGasAround) {
  Device dev;
  const std::uint64_t counts[4] = {4, 2, 1, 0};
  const DpParams p = grid(0.0f, 1.0f, 0.1f, counts);
  // Gas 0..3 (3 inactive), explosive 4 (near) and 5 (far), soil 6.
  const std::vector<Float4> pos = {{0.51f, 0.51f, 0.51f, 0.01f}, {0.55f, 0.62f, 0.5f, 0.01f},
                                   {0.35f, 0.5f, 0.68f, 0.01f},  {0.52f, 0.5f, 0.5f, 0.01f},
                                   {0.6f, 0.4f, 0.5f, 0.01f},    {0.9f, 0.9f, 0.9f, 0.01f},
                                   {0.5f, 0.52f, 0.5f, 0.01f}};
  const std::vector<Float4> vel = {{1.0f, 0.0f, 0.0f, 2.0f},  {4.0f, -2.0f, 1.0f, 1.0f}, {-1.0f, 3.0f, 2.0f, 3.0f},
                                   {50.0f, 50.0f, 50.0f, 9.0f}, {2.0f, 2.0f, -4.0f, 0.5f}, {70.0f, 0.0f, 0.0f, 1.0f},
                                   {-60.0f, 0.0f, 0.0f, 5.0f}};
  const std::vector<std::uint32_t> state = {0, 0, 0, 2, 0, 0, 0};
  auto* dpos = dev.up(pos);
  auto* dvel = dev.up(vel);
  auto* dstate = dev.up(state);
  const Sorted s = sort_into_grid(dev, p, dpos, dvel, dstate, 7);
  auto* flow_vel = dev.filled<Float4>(6, Float4{});
  auto* thermal = dev.filled<float>(6, 0.0f);
  particles::launch_kernel_flow(dstate, s.start, s.end, s.spos, s.svel, s.order, flow_vel, thermal, 7, nullptr);
  const auto u = Device::down(flow_vel, 6);
  const auto th = Device::down(thermal, 6);
  const int around[3] = {1, 2, 4};
  double W = 0, P[3] = {0, 0, 0};
  for (const int j : around) {
    W += vel[j].w;
    P[0] += vel[j].w * vel[j].x;
    P[1] += vel[j].w * vel[j].y;
    P[2] += vel[j].w * vel[j].z;
  }
  const double ux = P[0] / W, uy = P[1] / W, uz = P[2] / W;
  double var = 0;
  for (const int j : around)
    var += ((vel[j].x - ux) * (vel[j].x - ux) + (vel[j].y - uy) * (vel[j].y - uy) + (vel[j].z - uz) * (vel[j].z - uz)) /
           3.0;
  EXPECT_NEAR(u[0].x, ux, 1e-5);
  EXPECT_NEAR(u[0].y, uy, 1e-5);
  EXPECT_NEAR(u[0].z, uz, 1e-5);
  EXPECT_NEAR(th[0], var, 1e-4 * var);
  EXPECT_EQ(th[3], 0.0f);  // inactive: nothing written
  // Alone: no flow, nothing written.
  EXPECT_EQ(th[5], 0.0f);
  EXPECT_EQ(u[5].x, 0.0f);
  EXPECT_EQ(u[5].y, 0.0f);
  EXPECT_EQ(u[5].z, 0.0f);
}

// Walls: a reflecting wall mirrors a particle and reverses its velocity
// component (a material particle stops on it); an open wall marks it as
// leaving, also after a reflection in the same step.
TEST(GpuParticleKernels, CoordinateUpdateReflectsAndLetsLeave) {
  Device dev;
  const std::uint64_t counts[4] = {3, 0, 0, 1};
  DpParams p = grid(0.0f, 1.0f, 0.25f, counts);
  p.bc[4] = 0;  // upper y wall open
  std::vector<Float4> pos = {{0.05f, 0.5f, 0.5f, 0.01f}, {0.05f, 0.95f, 0.5f, 0.01f}, {0.5f, 0.5f, 0.5f, 0.01f},
                             {0.05f, 0.5f, 0.5f, 0.01f}};
  std::vector<Float4> vel = {{-100.0f, 0.0f, 0.0f, 1.0f}, {-100.0f, 100.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 2.0f, 1.0f},
                             {-100.0f, 0.0f, 0.0f, 1.0f}};
  auto* dstate = dev.filled<std::uint32_t>(4, 0);
  auto* dpos = dev.up(pos);
  auto* dvel = dev.up(vel);
  auto* speed = dev.filled<float>(4, 0.0f);
  // The hash launch keeps the step's grid block for the later launches.
  auto* hash = dev.filled<std::uint32_t>(4, 0);
  auto* order = dev.filled<std::uint32_t>(4, 0);
  particles::launch_particles_kernel_calculate_hash(hash, order, dpos, dstate, p, 4, nullptr);
  particles::launch_kernel_update_coord(dstate, dpos, dvel, speed, nullptr, nullptr, 1e-3f, 4, nullptr);
  const auto x = Device::down(dpos, 4), v = Device::down(dvel, 4);
  const auto st = Device::down(dstate, 4);
  const auto sp = Device::down(speed, 4);
  EXPECT_NEAR(x[0].x, 0.05f, 1e-6f);  // 0.05 - 0.1 = -0.05, mirrored
  EXPECT_EQ(v[0].x, 100.0f);
  EXPECT_EQ(st[0], 0u);
  EXPECT_EQ(v[1].x, 100.0f);  // mirrored in x, then leaves through y
  EXPECT_EQ(st[1], 1u);
  EXPECT_EQ(st[2], 0u);
  EXPECT_NEAR(x[2].x, 0.501f, 1e-6f);
  EXPECT_EQ(sp[2], 3.0f);
  EXPECT_EQ(x[3].x, 0.0f);  // material particle put on the wall
  EXPECT_EQ(v[3].x, 0.0f);
  // Momenta of the active particles.
  auto* momentum = dev.filled<float>(12, -1.0f);
  particles::launch_kernel_energy_momentum(dstate, dvel, momentum, 4, nullptr);
  const auto m = Device::down(momentum, 12);
  EXPECT_EQ(m[2], 1.0f);
  EXPECT_EQ(m[4 + 2], 2.0f);
  EXPECT_EQ(m[1], 0.0f);  // the leaving particle adds nothing
}

// ------------------------------------------------------------------- SPH

struct SphSet {
  std::vector<Float4> pos, vel;
  int centre = 0;
};

// A cubic lattice of 7^3 material particles with spacing 0.1.
SphSet lattice(const float L[9], float mass) {
  SphSet s;
  for (int k = 0; k < 7; ++k)
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < 7; ++i) {
        const float x = 0.2f + 0.1f * i, y = 0.2f + 0.1f * j, z = 0.2f + 0.1f * k;
        if (i == 3 && j == 3 && k == 3) s.centre = static_cast<int>(s.pos.size());
        s.pos.push_back({x, y, z, 0.01f});
        s.vel.push_back({1.0f + L[0] * x + L[1] * y + L[2] * z, -2.0f + L[3] * x + L[4] * y + L[5] * z,
                         0.5f + L[6] * x + L[7] * y + L[8] * z, mass});
      }
  return s;
}

// Velocity gradients of the lattice's centre particle: zero in a uniform
// flow, the field's gradient in a linear one; the density of a particle
// alone is its self term.
TEST(GpuParticleKernels, VelocityGradientOfUniformAndLinearFields) {
  const float uniform[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  const float linear[9] = {3.0f, -1.0f, 2.0f, 0.5f, -2.0f, 1.5f, -1.0f, 4.0f, 1.0f};
  for (const float* L : {uniform, linear}) {
    Device dev;
    const float h = 0.25f, mass = 1.0f;
    const SphSet s = lattice(L, mass);
    const auto n = static_cast<std::int64_t>(s.pos.size());
    const std::uint64_t counts[4] = {0, 0, 0, static_cast<std::uint64_t>(n)};
    DpParams p = grid(0.0f, 1.0f, h, counts);
    p.group_count = 1;
    p.groups[0] = ParticleMaterialGroup{0, 0, 8, 0, 1000.0f, 0.0f, 0.0f, 2e9f, 1500.0f, h, h};
    auto* dpos = dev.up(s.pos);
    auto* dvel = dev.up(s.vel);
    auto* dstate = dev.filled<std::uint32_t>(n, 0);
    const Sorted so = sort_into_grid(dev, p, dpos, dvel, dstate, n);
    const int capacity = 128;
    auto* nb = dev.filled<std::int32_t>(n * capacity, -1);
    auto* partner = dev.filled<std::int32_t>(n, -1);
    particles::launch_particles_kernel_collision(dstate, nullptr, nb, partner, so.start, so.end, so.spos, so.svel,
                                                 so.order, n, capacity, particles::Int3{1, 1, 1}, p, 1e-4f,
                                                 SegmentWalls{}, 0, nullptr);
    particles::upload_sph_constant_tables(p.kind_start, p.groups, 1);
    particles::ParticlesMatParams mp{static_cast<std::uint64_t>(n), 1, static_cast<std::uint64_t>(n),
                                     static_cast<std::uint64_t>(n), 0, static_cast<std::uint64_t>(capacity), 1e-4f,
                                     0.0f};
    particles::ParticlesMatArray a{};
    a.neighbours = nb;
    a.state = dstate;
    a.velocity_gradient = dev.filled<float>(9 * n, -7.0f);
    a.pos = dpos;
    a.vel = dvel;
    a.shift = dev.filled<Float4>(n, Float4{});
    a.density_change = dev.filled<float>(n, -7.0f);
    a.density = dev.filled<float>(n, -7.0f);
    particles::launch_kernel_sph_velgrad(mp, a, nullptr);
    const auto G = Device::down(a.velocity_gradient, 9 * n);
    const auto rho = Device::down(a.density, n), dchange = Device::down(a.density_change, n);
    const std::int64_t c = s.centre;
    // Stored halves: (xx, yx, zx, xz) at c, (xy, yy, zy, yz) at n + c, zz at 8n + c.
    const float got[9] = {G[4 * c], G[4 * (n + c)], G[4 * c + 3], G[4 * c + 1], G[4 * (n + c) + 1],
                          G[4 * (n + c) + 3], G[4 * c + 2], G[4 * (n + c) + 2], G[8 * n + c]};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(2.0f * got[k], L[k], 0.03f * 4.0f + 1e-6f) << "component " << k;
    // Lattice density about mass / spacing^3.
    EXPECT_NEAR(rho[c], 1000.0f, 30.0f);
    // The volume change of the step is the trace of the gradient times dt.
    const float trace = L[0] + L[4] + L[8];
    EXPECT_NEAR(dchange[c], trace * 1e-4f, 0.05f * std::fabs(trace) * 1e-4f + 1e-6f);
  }
}

// The two half rotations of a pure shear stress by a rigid spin about z
// turn it by the spin's angle; the strain increment of a rigid spin is 0,
// that of a stretch its deviatoric part.
TEST(GpuParticleKernels, JaumannRotationTurnsStressWithTheSpin) {
  Device dev;
  const float omega = 10.0f, dt = 1e-3f, tau = 1.0e6f;
  // Halves G_ab = 0.5 dv_a/dx_b; v = (-omega y, omega x, 0) plus a stretch
  // of rate 6 along x.
  const float L[9] = {6.0f, -omega, 0.0f, omega, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> grad(9, 0.0f);
  grad[0] = 0.5f * L[0];
  grad[1] = 0.5f * L[3];
  grad[2] = 0.5f * L[6];
  grad[3] = 0.5f * L[2];
  grad[4] = 0.5f * L[1];
  grad[5] = 0.5f * L[4];
  grad[6] = 0.5f * L[7];
  grad[7] = 0.5f * L[5];
  grad[8] = 0.5f * L[8];
  auto* g = dev.up(grad);
  auto* state = dev.filled<std::uint32_t>(1, 0);
  auto* stress = dev.up(std::vector<float>{0, 0, 0, tau, 0, 0});
  auto* strain = dev.filled<float>(6, 0.0f);
  particles::launch_kernel_sph_jaumann_dstrain(3, state, g, strain, stress, dt, 0, 1, 1, nullptr);
  particles::launch_kernel_sph_jaumann_dstrain(2, state, g, strain, stress, dt, 0, 1, 1, nullptr);
  const auto s = Device::down(stress, 6), e = Device::down(strain, 6);
  const double th = omega * dt;
  EXPECT_NEAR(s[0], -tau * std::sin(2 * th), 5e-4 * tau);
  EXPECT_NEAR(s[1], tau * std::sin(2 * th), 5e-4 * tau);
  EXPECT_NEAR(s[3], tau * std::cos(2 * th), 5e-4 * tau);
  EXPECT_NEAR(s[2], 0.0, 1e-6 * tau);
  EXPECT_NEAR(e[0], 6.0 * dt * 2.0 / 3.0, 1e-7);
  EXPECT_NEAR(e[1], -6.0 * dt / 3.0, 1e-7);
  EXPECT_NEAR(e[3], 0.0, 1e-7);  // the spin strains nothing
  // Variant 0 changes nothing.
  particles::launch_kernel_sph_jaumann_dstrain(0, state, g, strain, stress, dt, 0, 1, 1, nullptr);
  EXPECT_EQ(Device::down(stress, 6), s);
}

// -------------------------------------------------------------- materials

// One material particle: its arrays on the device.
struct MatParticle {
  Device dev;
  std::vector<double> record = std::vector<double>(100, 0.0);
  particles::ParticlesMatArray a{};
  particles::ParticlesMatParams mp{1, 1, 1, 1, 0, 1, 1e-6f, 0.0f};
  void make(const std::vector<float>& stress, const std::vector<float>& strain, float pressure, float dchange,
            const std::vector<float>& history) {
    a.material = record.data();
    a.state = dev.filled<std::uint32_t>(1, 0);
    a.velocity_gradient = dev.filled<float>(9, 0.0f);
    a.deviatoric_stress = dev.up(stress);
    a.strain_increment = dev.up(strain);
    a.pressure = dev.up(std::vector<float>{pressure});
    a.density_change = dev.up(std::vector<float>{dchange});
    std::vector<float> h = history;
    h.resize(10, 0.0f);
    a.history = dev.up(h);
  }
  std::vector<float> stress() const { return Device::down(a.deviatoric_stress, 6); }
  float pressure() const { return Device::down(a.pressure, 1)[0]; }
  std::vector<float> history() const { return Device::down(a.history, 10); }
};

double von_mises(const std::vector<float>& s) {
  return std::sqrt(1.5 * (double{s[0]} * s[0] + double{s[1]} * s[1] + double{s[2]} * s[2]) +
                   3.0 * (double{s[3]} * s[3] + double{s[4]} * s[4] + double{s[5]} * s[5]));
}

// A metal particle: Hooke's law below yield (also when its flow stress
// starts unset: it is taken from the hardening curve), and a plastic step
// that lands on the hardened yield surface with the plastic strain of the
// radial return.
TEST(GpuParticleKernels, MetalIsElasticBelowYieldAndReturnsOntoTheYieldSurface) {
  const double G = 80e9, K = 160e9, s0 = 300e6, H = 2e9;
  const std::vector<double> curve = {0.0, s0, 1.0, s0 + H};
  const std::vector<std::int32_t> records = {0, 1, 2, 1, 0, 0, 0, 0, 0, 0};
  const struct {
    float dexy;       // shear strain increment
    float flow;       // history 4 at the start (0: unset)
    bool plastic;
  } cases[] = {{5e-4f, 300e6f, false}, {5e-4f, 0.0f, false}, {5e-3f, 300e6f, true}, {5e-3f, 0.0f, true}};
  for (const auto& c : cases) {
    MatParticle m;
    m.record[0] = 7800.0;
    m.record[6] = 1.0;  // curve 1
    m.record[42] = G;
    m.record[43] = K;
    m.a.curve_records = m.dev.up(records);
    m.a.curve_values = m.dev.up(curve);
    m.a.curve_count = 1;
    m.make({0, 0, 0, 0, 0, 0}, {0, 0, 0, c.dexy, 0, 0}, 1e6f, -1e-4f, {0, 0, 0, 0, c.flow});
    const particles::ConstSphMatMetal block = particles::pack_sph_mat_metal(m.record.data(), 1e-6f);
    particles::launch_particles_kernel_mat_metal(block, m.a, m.mp, nullptr);
    const auto s = m.stress();
    const auto h = m.history();
    SCOPED_TRACE(std::to_string(c.dexy) + (c.flow == 0.0f ? ", unset flow stress" : ""));
    EXPECT_NEAR(m.pressure(), 1e6 + K * 1e-4, 1e-6 * K * 1e-4);
    const double trial = std::sqrt(3.0) * 2.0 * G * c.dexy;
    if (!c.plastic) {
      EXPECT_NEAR(s[3], 2.0 * G * c.dexy, 1e-6 * 2.0 * G * c.dexy);
      EXPECT_EQ(h[0], 0.0f);
      EXPECT_NEAR(h[1], trial, 1e-6 * trial);
      EXPECT_NEAR(h[4], s0, 1e-6 * s0);
      continue;
    }
    const double dep = (trial - s0) / (3.0 * G + H);
    EXPECT_NEAR(h[0], dep, 1e-4 * dep);
    EXPECT_NEAR(von_mises(s), s0 + H * dep, 1e-5 * s0);
    EXPECT_NEAR(h[6], von_mises(s), 1e-5 * s0);  // on the yield surface
    EXPECT_NEAR(h[4], s0 + H * dep, 1e-5 * s0);
    EXPECT_EQ(s[0], 0.0f);
  }
}

// A fluid: pressure from the accumulated volume change, held at the
// cut-off in expansion; a viscous fluid's deviatoric stress is the
// Newtonian 2 mu strain rate.
TEST(GpuParticleKernels, FluidPressureFollowsVolumeAndViscosity) {
  const struct {
    float dchange, viscosity;
    float pressure;  // expected
  } cases[] = {{-1e-3f, 0.0f, 2.2e6f}, {1e-3f, 0.0f, -1e5f}, {-2e-3f, 1e-3f, 4.4e6f}};
  const float shear_rate = 1000.0f;  // dv_x/dy = dv_y/dx
  for (const auto& c : cases) {
    MatParticle m;
    m.record[1] = 2.2e9;   // bulk modulus
    m.record[2] = c.viscosity;
    m.record[3] = -1e5;    // cut-off
    m.make({7, 7, 7, 7, 7, 7}, {1e-6f, -1e-6f, 0, 2e-6f, 0, 0}, 0.0f, c.dchange, {0.0f});
    m.mp.dt = 1e-6f;
    // Stored halves of the gradient: G_yx at 1, G_xy at 4.
    std::vector<float> grad(9, 0.0f);
    grad[1] = grad[4] = 0.5f * shear_rate;
    m.a.velocity_gradient = m.dev.up(grad);
    particles::run_particles_mat_fluid(m.a, m.mp, nullptr);
    EXPECT_NEAR(m.pressure(), c.pressure, 1e-5 * std::fabs(c.pressure));
    EXPECT_NEAR(m.history()[0], c.dchange, 1e-9);
    const auto s = m.stress();
    if (c.viscosity == 0.0f) {
      EXPECT_EQ(s[0], 7.0f);  // untouched
    } else {
      // From the strain rate of the velocity gradient (no spin).
      EXPECT_EQ(s[0], 0.0f);
      EXPECT_NEAR(s[3], 2.0 * c.viscosity * shear_rate, 1e-5);
    }
  }
}

// JH ceramic: the volumetric strain follows the volume change (a
// compressed particle gets the pressure of its equation of state), the
// deviator is elastic below the strength; the strength scale defaults to
// the stress at the elastic limit, and the fractured strength is capped.
TEST(GpuParticleKernels, CeramicPressureFollowsItsCompression) {
  MatParticle m;
  const double K1 = 200e9, K2 = 0.0, K3 = 0.0, G = 150e9;
  m.record[6] = 0.93;    // A
  m.record[7] = 0.31;    // B
  m.record[8] = 0.0;     // C
  m.record[9] = 0.6;     // m
  m.record[10] = 0.6;    // n
  m.record[11] = 1.0;    // eps0
  m.record[12] = 0.2e9;  // T
  m.record[13] = 0.2;    // sfmax
  m.record[14] = 19e9;   // hel
  m.record[15] = 1.46e9; // phel
  m.record[16] = 1.0;    // beta
  m.record[17] = 0.005;  // D1
  m.record[18] = 1.0;    // D2
  m.record[19] = K1;
  m.record[20] = K2;
  m.record[21] = K3;
  m.record[42] = G;
  const float dchange = -2e-3f;
  m.make({0, 0, 0, 0, 0, 0}, {0, 0, 0, 1e-5f, 0, 0}, 0.0f, dchange, {});
  const particles::ConstSphMatJHCeramic block = particles::pack_sph_mat_jh_ceramic(m.record.data(), 1e-6f);
  EXPECT_NEAR(particles::ceramic_strength_scale(block), 1.5 * (19e9 - 1.46e9), 1e3);
  particles::launch_particles_kernel_mat_jh_ceramic(block, m.a, m.mp, nullptr);
  const auto h = m.history();
  const double mu = std::exp(-double{dchange}) - 1.0;
  EXPECT_NEAR(h[5], dchange, 1e-9);
  EXPECT_NEAR(m.pressure(), K1 * mu, 1e-4 * K1 * mu);
  EXPECT_NEAR(m.stress()[3], 2.0 * G * 1e-5, 1e-5 * G * 1e-5);
  EXPECT_EQ(h[0], 0.0f);

  // Fully damaged and strongly compressed: the fractured strength B P*^m
  // (0.57 here) is capped at sfmax, so the shear stress falls to S sfmax.
  MatParticle f;
  f.record = m.record;
  f.make({0, 0, 0, 0, 0, 0}, {0, 0, 0, 2e-2f, 0, 0}, 0.0f, -0.02f, {0, 0, 1.0f});
  particles::launch_particles_kernel_mat_jh_ceramic(block, f.a, f.mp, nullptr);
  const double S = 1.5 * (19e9 - 1.46e9);
  EXPECT_NEAR(von_mises(f.stress()), S * 0.2, 1e-5 * S);
  EXPECT_GT(f.history()[0], 0.0f);
  EXPECT_EQ(f.history()[2], 1.0f);
}

// HJC concrete: elastic compression below crushing gives pc/uc mu; pulled
// below the tension limit the pressure is held at it, the compaction
// shrinks and the damage grows.
TEST(GpuParticleKernels, ConcreteHoldsTheTensionLimitWithDamage) {
  const double pc = 16e6, uc = 0.001, T = 4e6;
  // Volume change of the step: a compression, then an expansion.
  const struct {
    float dchange;
    bool damaged;
  } cases[] = {{-5e-4f, false}, {2e-3f, true}};
  for (const auto& c : cases) {
    MatParticle m;
    const double rec[] = {0.79, 1.6, 0.61, 0.007, 48e6, T, 1.0, 0.01, 7.0, pc, uc, 80e6, 0.1, 0.04, 1.0, 85e9,
                          -171e9, 208e9};
    for (int k = 0; k < 18; ++k) m.record[6 + k] = rec[k];
    m.record[42] = 14.86e9;
    m.make({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0.0f, c.dchange, {});
    const particles::ConstSphMatHJCConcrete block = particles::pack_sph_mat_hjc_concrete(m.record.data(), 1e-6f);
    particles::launch_particles_kernel_mat_hjc_concrete(block, m.a, m.mp, nullptr);
    const auto h = m.history();
    const double mu = 1.0 - std::exp(double{c.dchange});
    if (!c.damaged) {
      EXPECT_NEAR(m.pressure(), pc / uc * mu, 1e-4 * pc / uc * mu);
      EXPECT_EQ(h[2], 0.0f);
      continue;
    }
    EXPECT_NEAR(m.pressure(), -T, 1e-4 * T);
    EXPECT_LT(h[3], 0.0f);
    EXPECT_GT(h[2], 0.0f);
  }
}

}  // namespace
