// The device particle module's set-up from a hand-made particle domain
// (no device needed): kind counts and cell budget from the sub-domain
// table, soil uniformity over the particles in play, material groups, the
// octant table and the grid of a step within its cell budget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ext/gpu/src/particles_module.h"

namespace {

// A domain of `gas`, `he`, `soil` and `mat` particles in the unit box (one
// sub-domain each, the material particles in two groups of types 8 and 3).
struct Domain {
  std::vector<std::int32_t> subdomains, material_subdomains, states;
  std::vector<double> materials = std::vector<double>(200, 0.0);
  std::vector<float> soil, sound, xi;
  float box[6] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  std::int32_t codes[6] = {1, 1, 1, 1, 1, 1};
  ParticlesInitParam record;

  Domain(int gas, int he, int soil_count, int mat) {
    const int kinds[4][2] = {{1001, gas}, {2001, he}, {3001, soil_count}, {4005, mat / 2}};
    for (const auto& k : kinds) {
      if (k[1] == 0) continue;
      subdomains.insert(subdomains.end(), {1, k[0], k[1], 0, 0, 0, 0, 0, 0, 0});
    }
    if (mat > 0) {
      subdomains.insert(subdomains.end(), {2, 4006, mat - mat / 2, 0, 0, 0, 0, 0, 0, 0});
      material_subdomains.assign(200, 0);
      material_subdomains[0] = 1, material_subdomains[1] = 8, material_subdomains[2] = 1;
      material_subdomains[3] = mat / 2, material_subdomains[4] = 1;
      material_subdomains[100] = 2, material_subdomains[101] = 3, material_subdomains[102] = mat / 2 + 1;
      material_subdomains[103] = mat, material_subdomains[104] = 0;
      materials[0] = 1000.0, materials[2] = 0.5, materials[42] = 0.0, materials[43] = 2.2e9;
      materials[100] = 7850.0, materials[102] = 0.7, materials[142] = 8.0e10, materials[143] = 1.6e11;
      sound.assign(2 * static_cast<std::size_t>(mat), 0.0f);
      for (int k = 0; k < mat; ++k) sound[k] = k < mat / 2 ? 1500.0f : 5000.0f;
      for (int k = 0; k < mat; ++k) sound[mat + k] = k < mat / 2 ? 0.02f : 0.03f;
    }
    const int n = gas + he + soil_count + mat;
    states.assign(static_cast<std::size_t>(n), 0);
    xi.assign(static_cast<std::size_t>(n), 0.0f);
    soil.assign(4 * static_cast<std::size_t>(soil_count), 0.0f);
    for (int k = 0; k < soil_count; ++k) {
      soil[k] = 1e8f, soil[soil_count + k] = 0.3f, soil[2 * soil_count + k] = 0.1f, soil[3 * soil_count + k] = 0.6f;
    }
    record.particle_count = n;
    record.neighbour_capacity = 8;
    record.smoothing_length_factor = 2.0f;
    record.domain_box = box;
    record.boundary_codes = codes;
    record.sub_domain_count = static_cast<std::int32_t>(subdomains.size() / 10);
    record.sub_domains = subdomains.data();
    record.material_sub_domains = material_subdomains.empty() ? nullptr : material_subdomains.data();
    record.material_records = materials.data();
    record.setup_states = states.data();
    record.exchange_factors = xi.data();
    record.soil_properties = soil.empty() ? nullptr : soil.data();
    record.sound_speed_smoothing = sound.empty() ? nullptr : sound.data();
  }
  Particles make() const { return Particles(record, 0, 0, "/dev/null"); }
};

TEST(GpuParticleModule, KindCountsCellBudgetAndGroupsComeFromTheTables) {
  const Domain d(100, 20, 30, 10);
  Particles m = d.make();
  EXPECT_EQ(m.particle_count(), 160);
  EXPECT_EQ(m.kinds().gas, 100);
  EXPECT_EQ(m.kinds().he, 20);
  EXPECT_EQ(m.kinds().soil, 30);
  EXPECT_EQ(m.kinds().mat, 10);
  // Explosive particles raise the cell budget tenfold.
  EXPECT_EQ(m.cells(), 1600);
  EXPECT_EQ(m.flow_count(), 120);
  EXPECT_EQ(Domain(100, 0, 0, 0).make().cells(), 100);
  // Codes of 5000 and above count nowhere.
  const std::int32_t table[] = {1, 5001, 7, 0, 0, 0, 0, 0, 0, 0, 1, 1001, 3, 0, 0, 0, 0, 0, 0, 0};
  const ParticleKindCounts c = particle_kind_counts(table, 2);
  EXPECT_EQ(c.gas + c.he + c.soil + c.mat, 3);

  ASSERT_EQ(m.group_count(), 2);
  m.build_params(d.box);
  const particles::ParticleMaterialGroup& water = m.params().groups[0];
  const particles::ParticleMaterialGroup& steel = m.params().groups[1];
  EXPECT_EQ(water.first, 0);
  EXPECT_EQ(steel.first, 5);
  EXPECT_EQ(water.material_type, 8);
  EXPECT_FLOAT_EQ(water.fluid_param, 0.5f);  // parameter 3 for a fluid only
  EXPECT_FLOAT_EQ(steel.fluid_param, 0.0f);
  EXPECT_FLOAT_EQ(steel.shear_modulus, 8.0e10f);
  EXPECT_FLOAT_EQ(steel.smoothing_length, 0.03f);
  EXPECT_FLOAT_EQ(steel.h_ratio, 0.015f);
  EXPECT_FLOAT_EQ(m.h_max(), 0.03f);
  EXPECT_EQ(m.params().kind_start[3], 150u);
}

TEST(GpuParticleModule, SoilIsUniformOverAllSoilParticles) {
  Domain d(0, 0, 4, 0);
  EXPECT_TRUE(d.make().soil_is_uniform());
  // A different friction counts on a particle in play and on one out of
  // play at set-up (set free later by erosion, it brings its own).
  d.soil[4 + 2] = 0.5f;
  EXPECT_FALSE(d.make().soil_is_uniform());
  d.states[2] = 1;
  EXPECT_FALSE(d.make().soil_is_uniform());
}

TEST(GpuParticleModule, OctantsReverseTheVisitingOrderPerAxis) {
  const Particles m = Domain(10, 0, 0, 0).make();
  const int expected[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                              {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
  for (int k = 0; k < 8; ++k)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(m.octant(k)[a], expected[k][a]) << k << " " << a;
}

struct GridCase {
  const char* name;
  int gas, he, soil, mat;
  float r_max;
  std::uint32_t dims;    // cells per axis expected
  float widened;         // lower grid corner expected
};

TEST(GpuParticleModule, GridKeepsWithinItsCellBudget) {
  const GridCase cases[] = {
      // Cells of two radii (0.18): 5 per axis, within the budget of 1000.
      {"two radii", 1000, 0, 0, 0, 0.09f, 5, 0.0f},
      // Tiny radii: the budget of 1000 cells gives 10 per axis.
      {"budget", 1000, 0, 0, 0, 1e-6f, 10, 0.0f},
      // A budget of 10 x 30 = 300 cells: the cube root gives 6 per axis
      // (216), within it.
      {"explosive budget", 20, 10, 0, 0, 1e-6f, 6, 0.0f},
      // Soil widens the grid by the largest radius on every side: 1.08 / 0.08
      // gives 13 cells per axis (2197, within the budget of 3000).
      {"soil", 0, 0, 3000, 0, 0.04f, 13, -0.04f},
      // No radius at all: one cell per axis rather than a division by 0.
      {"no radius", 1000, 0, 0, 0, 0.0f, 1, 0.0f},
  };
  for (const GridCase& c : cases) {
    Domain d(c.gas, c.he, c.soil, c.mat);
    Particles m = d.make();
    m.set_r_max(c.r_max);
    m.build_params(d.box);
    const particles::DpParams& p = m.params();
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p.grid_dims[a], c.dims) << c.name;
    EXPECT_LE(std::int64_t{p.grid_dims[0]} * p.grid_dims[1] * p.grid_dims[2], m.cells()) << c.name;
    EXPECT_FLOAT_EQ(p.grid_min[0], c.widened) << c.name;
    EXPECT_NEAR(p.cell_size[0] * static_cast<float>(p.grid_dims[0]), p.grid_extent[0], 1e-6f) << c.name;
  }
}

// Three axis counts each capped at a budget of some 2e10 cells overflow a
// 64-bit product: the grid must still keep within the budget and within the
// 32-bit dimensions, and fall to one cell per axis for a vanishing radius
// only as far as the budget asks.
TEST(GpuParticleModule, GridOfAHugeBudgetKeepsWithinItAndTheDimensions) {
  Domain d(10, 0, 0, 0);
  std::vector<std::int32_t> table = {1, 1001, 2000000000, 0, 0, 0, 0, 0, 0, 0,
                                     2, 2001, 100000000,  0, 0, 0, 0, 0, 0, 0};
  d.record.particle_count = 2100000000;
  d.record.sub_domains = table.data();
  d.record.sub_domain_count = 2;
  d.record.setup_states = nullptr;
  d.record.exchange_factors = nullptr;
  Particles m = d.make();
  ASSERT_EQ(m.cells(), 21000000000);
  // Cells of 1e-9: 1e9 per axis on each axis alone.
  m.set_r_max(5e-10f);
  m.build_params(d.box);
  const particles::DpParams& p = m.params();
  const double product = static_cast<double>(p.grid_dims[0]) * p.grid_dims[1] * p.grid_dims[2];
  EXPECT_LE(product, 21000000000.0);
  // The cube root of the budget (2758.9) per axis.
  for (int a = 0; a < 3; ++a) EXPECT_EQ(p.grid_dims[a], 2758u) << a;
}

}  // namespace
