// Set-up of the particle domains run in the process through the set-up
// driver, on the decks of tests/decks/particles: the particles themselves
// (masses, thermal speeds, energies, detonation times, removal inside the
// structure) and the sphere-packing library they are placed from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/point_location.h"
#include "core/output/result_files.h"
#include "core/run/restart_run.h"
#include "core/particles/face_bucket_grid.h"
#include "core/particles/particle_packing.h"
#include "core/particles/particle_routines.h"
#include "core/particles/particle_setup.h"
#include "core/particles/particle_step.h"
#include "core/particles/structure_contact.h"
#include "core/records/random_draws.h"
#include "core/records/setup_records.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/quentar_run.h"

namespace {

class ParticleSetup : public setup_test::SetupTest {
 protected:
  // `stored` edits the keyword store between the keyword pass and the set-up.
  void set_up_deck(const std::string& name, const std::string& from = "", const std::string& to = "",
                   const std::function<void()>& stored = nullptr) {
    set_up_deck(name, from.empty() ? Edits{} : Edits{{from, to}}, stored);
  }
  using Edits = std::vector<std::pair<std::string, std::string>>;
  // The same with several edits of the deck text, in order.
  void set_up_deck(const std::string& name, const Edits& edits, const std::function<void()>& stored = nullptr) {
    std::ifstream in(quentar_test::deck_path("particles", name));
    std::stringstream text;
    text << in.rdbuf();
    // The keyword pass of the test reads data lines only: no comment lines.
    std::string deck;
    for (std::string line; std::getline(text, line);)
      if (line.empty() || line[0] != '$') deck += line + "\n";
    for (const auto& [from, to] : edits) {
      ASSERT_NE(deck.find(from), std::string::npos) << from;
      deck.replace(deck.find(from), from.size(), to);
    }
    // The keyword pass of the test takes the unit system by its number.
    deck.replace(deck.find("*UNIT_SYSTEM\nSI\n"), 16, "*UNIT_SYSTEM\n1\n");
    reset_random_draws();
    set_result_file_names();  // the set-up files in this test's folder
    parse(deck);
    if (stored) stored();
    setup_model();
  }
  static const float* coord(std::int32_t p) { return pool_s + ip_pdomain_coord + 4 * std::int64_t{p - 1}; }
  static const float* velo(std::int32_t p) { return pool_s + ip_pdomain_velo + 4 * std::int64_t{p - 1}; }
  static float mass(std::int32_t p) { return pool_s[ip_pdomain_mass + p - 1]; }
  static std::int32_t leak(std::int32_t p) { return pool_i[ip_pdomain_leak + p - 1]; }
  static float tdet(std::int32_t p) { return pool_s[ip_pdomain_tdet + p - 1]; }
  static double speed2(const float* v) { return double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]; }
};

// The air box alone: the mean squared thermal speed gives back the 293 K of
// the built-in air, the mean velocity is about 0, every particle is in play
// and the masses add up to rho V; the gas keeps two thirds of its
// translational energy as internal energy and the set-up total is e V.
TEST_F(ParticleSetup, AirGivesBackItsTemperatureMassAndEnergy) {
  set_up_deck("air_box.k");
  const std::int32_t n = particle_run_state.particle_count;
  ASSERT_EQ(particle_run_state.kind_counts[0], 50000);
  double m_total = 0.0, v2 = 0.0, vx = 0.0, eint = 0.0;
  int in_play = 0;
  for (std::int32_t p = 1; p <= n; ++p) {
    if (leak(p) != 0) continue;
    ++in_play;
    m_total += mass(p);
    v2 += speed2(velo(p));
    vx += velo(p)[0];
    eint += pool_s[ip_pdomain_eint + p - 1];
  }
  // The packing search fills at least 99.9 % of the slots.
  EXPECT_GE(in_play, 0.999 * n);
  const double temperature = kAirMolarMass * (v2 / in_play) / (3.0 * kGasConstant);
  EXPECT_NEAR(temperature, 293.0, 0.01 * 293.0);
  const double thermal_speed = std::sqrt(3.0 * kGasConstant * 293.0 / kAirMolarMass);
  EXPECT_LT(std::abs(vx / in_play), 0.01 * thermal_speed);
  EXPECT_NEAR(m_total, 1.2, 0.01 * 1.2);
  EXPECT_EQ(particle_run_state.kind_counts[1], 0);
  const double kinetic = 0.5 * m_total / in_play * v2;
  EXPECT_NEAR(eint / kinetic, 2.0 / 3.0, 1e-5);
  const double e_per_volume = 1.2 * kGasConstant * 293.0 / (0.4 * kAirMolarMass);
  EXPECT_NEAR(e_per_volume, 252000.0, 500.0);
  EXPECT_NEAR(particle_run_state.initial_energy, e_per_volume, 0.01 * e_per_volume);
}

// The charge and the air share the particles by weight (10 rho V each), the
// particles of a kind all get the same mass, and no air particle lies in the
// charge.
TEST_F(ParticleSetup, CountsFollowTheWeightsAndTheChargeOwnsItsSphere) {
  set_up_deck("air_tnt_sphere.k");
  const std::int32_t n_air = particle_run_state.kind_counts[0];
  const std::int32_t n_he = particle_run_state.kind_counts[1];
  ASSERT_GT(n_he, 0);
  EXPECT_LE(n_air + n_he, 50000);
  const double v_he = 4.0 / 3.0 * M_PI * 0.05 * 0.05 * 0.05;
  const double w_air = 1.2 * (1.0 - v_he), w_he = 1630.0 * v_he;
  EXPECT_NEAR(static_cast<double>(n_he) / n_air, w_he / w_air, 0.02 * w_he / w_air);
  double m_he = 0.0;
  for (std::int32_t p = n_air + 1; p <= n_air + n_he; ++p) {
    if (leak(p) != 0) continue;
    m_he += mass(p);
    const double r = std::hypot(coord(p)[0] - 0.5, coord(p)[1] - 0.5, coord(p)[2] - 0.5);
    ASSERT_LE(r, 0.05 * (1.0 + 1e-5));
  }
  EXPECT_NEAR(m_he, 1630.0 * v_he, 0.02 * 1630.0 * v_he);
  for (std::int32_t p = 1; p <= n_air; ++p) {
    if (leak(p) != 0) continue;
    const double r = std::hypot(coord(p)[0] - 0.5, coord(p)[1] - 0.5, coord(p)[2] - 0.5);
    ASSERT_GT(r, 0.05 * (1.0 - 1e-5)) << p;
  }
}

// Along the first rod the detonation time is the path length over D: never
// earlier than the straight distance allows, and at most one hop (seven
// particle radii) later; the second rod, 10 mm away, is never reached.
TEST_F(ParticleSetup, DetonationFrontRunsAlongTheRodAndStopsAtTheGap) {
  set_up_deck("he_rod_gap.k");
  const std::int32_t first = particle_run_state.kind_counts[0] + 1;
  const std::int32_t last = first + particle_run_state.kind_counts[1] - 1;
  const double d = 6930.0;
  const double hop = 7.0 * pool_s[ip_pdomain_rad + first - 1];
  ASSERT_LT(hop, 0.01);
  int reached = 0, beyond = 0;
  for (std::int32_t p = first; p <= last; ++p) {
    if (leak(p) != 0) continue;
    const float* x = coord(p);
    if (x[0] < 0.125) {
      const double s = std::hypot(x[0] - 0.01, x[1] - 0.02, x[2] - 0.02);
      ASSERT_GE(tdet(p) * d, s * (1.0 - 1e-5)) << p;
      ASSERT_LE(tdet(p) * d, s + hop + 0.05 * s) << p;
      ++reached;
    } else {
      EXPECT_EQ(tdet(p), 1.0e20f) << p;
      ++beyond;
    }
  }
  EXPECT_GT(reached, 1000);
  EXPECT_GT(beyond, 1000);
  // The end of the detonation phase: the last time and twice its span.
  EXPECT_GT(particle_run_state.detonation_end[0], 0.11 / d);
}

// The front of a triggered group in the step: from the member marked as
// the initiation particle the arrival times along the rod are the path
// length over D after the current time, the rod beyond the gap is never
// reached, and the group is used up (fdet 0). A group without a member
// changes nothing. The rods are set up with 10,000 particles instead of
// 40,000 (some 5,000 a rod): the hop of seven radii, 7.1 mm instead of
// 4.5 mm, stays below the 10 mm gap.
TEST_F(ParticleSetup, TriggeredGroupFrontRunsFromItsInitiationParticle) {
  set_up_deck("he_rod_gap.k", "         0         0     40000", "         0         0     10000");
  const std::int32_t first = particle_run_state.kind_counts[0] + 1;
  const std::int32_t last = first + particle_run_state.kind_counts[1] - 1;
  std::int32_t* fdet = pool_i + ip_pdomain_fdet;
  float* times = pool_s + ip_pdomain_tdet;
  const std::vector<float> before(times + first - 1, times + last);
  detonation_arrival_times(9, first, last, 0.0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), times + first - 1));

  std::int32_t origin = 0;
  double nearest = 1e300;
  for (std::int32_t p = first; p <= last; ++p) {
    fdet[p - 1] = 5;
    times[p - 1] = 1.0e20f;
    const double s = std::hypot(coord(p)[0] - 0.01, coord(p)[1] - 0.02, coord(p)[2] - 0.02);
    if (leak(p) == 0 && s < nearest) nearest = s, origin = p;
  }
  ASSERT_NE(origin, 0);
  times[origin - 1] = -1.0e20f;
  const double t = 1e-3, d = 6930.0, hop = 7.0 * pool_s[ip_pdomain_rad + first - 1];
  detonation_arrival_times(5, first, last, t);
  int reached = 0;
  for (std::int32_t p = first; p <= last; ++p) {
    EXPECT_EQ(fdet[p - 1], 0) << p;
    if (leak(p) != 0) continue;
    const float* x = coord(p);
    if (x[0] < 0.125) {
      const double s = std::hypot(x[0] - coord(origin)[0], x[1] - coord(origin)[1], x[2] - coord(origin)[2]);
      ASSERT_GE((tdet(p) - t) * d, s * (1.0 - 1e-3) - 1e-6) << p;
      ASSERT_LE((tdet(p) - t) * d, s + hop + 0.05 * s) << p;
      ++reached;
    } else {
      EXPECT_EQ(tdet(p), 1.0e20f) << p;
    }
  }
  EXPECT_GT(reached, 1000);
}

// Two detonation points, one per rod, with curves in their coordinates and
// trigger: every particle takes the curves of the command whose front
// reaches it, never those of the other command.
TEST_F(ParticleSetup, EachDetonationGivesItsCurvesToTheParticlesItReaches) {
  set_up_deck("he_rod_gap.k", "      0.01      0.02      0.02       0.0       0.0       0.0         0\n",
              "      0.01      0.02      0.02       0.0       0.0       0.0         0\n"
              "*PARTICLE_DETONATION\n\"far end\"\n         2         0\n"
              "      0.24      0.02      0.02       0.0       0.0       0.0         0\n"
              "*CURVE\n\"x\"\n1\n0.0, 0.01\n1.0, 0.01\n"
              "*CURVE\n\"z\"\n2\n0.0, 0.02\n1.0, 0.02\n"
              "*CURVE\n\"trigger\"\n3\n0.0, 1.0\n1.0, 1.0\n",
              [] {
                // The function references a data line "fcn(1), ..." and
                // "..., fcn(2), fcn(3), ..." leave: xd of the first point,
                // zd and the trigger of the second.
                const int code = kCodeParticleDetonation;
                const std::int64_t sr = setup_records::real_stride(code, 6);
                auto ref = [&](int k, int j) -> double& { return pool_r[ip_rfcn[code] + (k - 1) * sr + (j - 1)]; };
                ref(1, 1) = 1.0;
                ref(2, 3) = 2.0;
                ref(2, 4) = 3.0;
              });
  const std::int32_t first = particle_run_state.kind_counts[0] + 1;
  const std::int32_t last = first + particle_run_state.kind_counts[1] - 1;
  struct Rod {
    bool one;
    std::int32_t xdet[3];
    std::int32_t trigger;
    int seen;
  };
  Rod rods[] = {{true, {curve_u2i(1, 0), 0, 0}, 0, 0}, {false, {0, 0, curve_u2i(2, 0)}, curve_u2i(3, 0), 0}};
  ASSERT_NE(rods[0].xdet[0], rods[1].xdet[2]);
  for (std::int32_t p = first; p <= last; ++p) {
    if (leak(p) != 0) continue;
    Rod& rod = coord(p)[0] < 0.125 ? rods[0] : rods[1];
    ASSERT_LT(tdet(p), 1.0e20f) << p;
    for (int j = 0; j < 3; ++j) ASSERT_EQ(pool_i[ip_pdomain_xdet + std::int64_t{p - 1} * 3 + j], rod.xdet[j]) << p;
    ASSERT_EQ(pool_i[ip_pdomain_fdet + p - 1], rod.trigger) << p;
    ++rod.seen;
  }
  for (const Rod& rod : rods) EXPECT_GT(rod.seen, 1000) << rod.one;
}

// A steel block in the box: no particle centre in play lies inside it, and
// the set-up total drops by exactly the energy of the removed particles.
TEST_F(ParticleSetup, ParticlesInsideTheBlockAreRemovedWithTheirEnergy) {
  set_up_deck("air_block.k");
  const std::int32_t n = particle_run_state.particle_count;
  int removed = 0;
  double energy = 0.0;
  for (std::int32_t p = 1; p <= n; ++p) {
    const float* x = coord(p);
    if (leak(p) != 0) {
      // Removed particles carry the mark -1 and sit at the box corner; the
      // other slots out of play are the few the packing search left empty
      // (marked -1 as well, without mass).
      if (pool_s[ip_pdomain_eint + p - 1] == -1.0f && mass(p) > 0.0) {
        ++removed;
        EXPECT_EQ(x[0], 0.0f);
      }
      continue;
    }
    const bool inside = x[0] > 0.4f && x[0] < 0.6f && x[1] > 0.4f && x[1] < 0.6f && x[2] > 0.4f && x[2] < 0.6f;
    ASSERT_FALSE(inside) << p;
    energy += pool_s[ip_pdomain_eint + p - 1] + 0.5 * mass(p) * speed2(velo(p));
  }
  // About 0.8 % of the box volume.
  EXPECT_NEAR(removed, 0.008 * n, 0.002 * n);
  EXPECT_NEAR(particle_run_state.initial_energy, energy, 1e-6 * energy);
  // The structure in contact: the six faces of the block and its 8 nodes.
  EXPECT_EQ(pool_i[ip_pdomain_ptr_face + 1] - 1, 6);
  EXPECT_EQ(pool_i[ip_pdomain_ptr_node + 1] - 1, 8);
}

// Soil grains get their contact data (stiffness scaled by the tile size,
// the built-in friction), SPH-coupled particles their wave speed and
// smoothing length, the outer layer at a face with flag 2 is clamped, and
// the SPH group record covers the local numbers of the pool.
TEST_F(ParticleSetup, SoilAndSphCoupledParticlesGetTheirMaterialData) {
  set_up_deck("soil_water.k");
  const std::int32_t n1 = particle_run_state.kind_counts[0];
  const std::int32_t n3 = particle_run_state.kind_counts[2];
  const std::int32_t n4 = particle_run_state.kind_counts[3];
  ASSERT_GT(n3, 0);
  ASSERT_GT(n4, 0);
  EXPECT_GE(particle_run_state.collision_width, 100);
  const float* soil = pool_s + ip_pdomain_cmat_soil;
  EXPECT_GT(soil[0], 0.0f);
  EXPECT_EQ(soil[n3], 0.5f);       // friction of dry soil
  EXPECT_EQ(soil[2 * n3], 0.0f);   // no damping
  EXPECT_EQ(soil[3 * n3], 1.0f);   // shear cap
  const float* sph = pool_s + ip_pdomain_cmat_sph;
  EXPECT_NEAR(sph[0], std::sqrt(2.2e9 / 1000.0), 1.0);
  EXPECT_GT(sph[n4], 0.0f);
  const std::int32_t* group = pool_i + ip_pdomain_isph;
  EXPECT_EQ(group[2], 1);
  EXPECT_EQ(group[3], n4);
  EXPECT_EQ(group[4], 1);
  int clamped = 0;
  const std::int32_t first_sph = n1 + particle_run_state.kind_counts[1] + n3 + 1;
  double mass = 0.0;
  for (std::int32_t p = first_sph; p < first_sph + n4; ++p) {
    if (leak(p) != 0) continue;
    mass += pool_s[ip_pdomain_mass + p - 1];
    if (pool_i[ip_pdomain_clamp + p - 1] == 1) {
      ++clamped;
      EXPECT_LT(coord(p)[0], 0.05f);
    }
    EXPECT_GE(coord(p)[2], 0.1f);
  }
  EXPECT_GT(clamped, 0);
  // The lattice comes in whole layers: its search may stop a few per cent
  // short of the count.
  EXPECT_NEAR(mass, 1000.0 * 0.2, 0.03 * 200.0);
  // The time-step limit is the smallest candidate of the kinds.
  EXPECT_GT(particle_run_state.time_step_limit, 0.0);
  EXPECT_LT(particle_run_state.time_step_limit, 1e-3);
}

// The restart dump carries the particle arrays and the run-wide particle
// values: cleared after the dump, they come back from it unchanged.
TEST_F(ParticleSetup, RestartDumpCarriesTheParticles) {
  set_up_deck("he_rod_gap.k");
  const std::int64_t n = particle_run_state.particle_count;
  const std::vector<float> coords(pool_s + ip_pdomain_coord, pool_s + ip_pdomain_coord + 4 * n);
  const std::vector<float> times(pool_s + ip_pdomain_tdet, pool_s + ip_pdomain_tdet + n);
  const std::vector<std::int32_t> leaks(pool_i + ip_pdomain_leak, pool_i + ip_pdomain_leak + n);
  const ParticleRunState state = particle_run_state;
  write_restart_dump(1, false);
  std::fill(pool_s + ip_pdomain_coord, pool_s + ip_pdomain_coord + 4 * n, 0.0f);
  std::fill(pool_s + ip_pdomain_tdet, pool_s + ip_pdomain_tdet + n, 0.0f);
  std::fill(pool_i + ip_pdomain_leak, pool_i + ip_pdomain_leak + n, 7);
  particle_run_state = ParticleRunState{};
  read_restart_dump((folder_ / "quentar_database1.bin").string());
  ASSERT_EQ(particle_run_state.particle_count, n);
  EXPECT_EQ(particle_run_state.initial_energy, state.initial_energy);
  EXPECT_EQ(particle_run_state.kind_counts[1], state.kind_counts[1]);
  EXPECT_EQ(std::vector<float>(pool_s + ip_pdomain_coord, pool_s + ip_pdomain_coord + 4 * n), coords);
  EXPECT_EQ(std::vector<float>(pool_s + ip_pdomain_tdet, pool_s + ip_pdomain_tdet + n), times);
  EXPECT_EQ(std::vector<std::int32_t>(pool_i + ip_pdomain_leak, pool_i + ip_pdomain_leak + n), leaks);
}

// The face bucket grid of the block: at most one cell per face, every face
// listed in the cells of its range, and a grid box in order also when the
// block lies outside the domain box.
TEST_F(ParticleSetup, FaceBucketGridListsEveryFace) {
  for (const char* shift : {"", "outside"}) {
    if (std::string(shift).empty()) {
      set_up_deck("air_block.k");
    } else {
      TearDown();
      SetUp();
      set_up_deck("air_block.k", "       0.0       0.0       0.0       1.0       1.0       1.0",
                  "       2.0       2.0       2.0       3.0       3.0       3.0");
    }
    const FaceGridResult g = build_face_bucket_grid(0.0, 0.0, 1e-6);
    const std::int64_t cells = std::int64_t{g.counts[0]} * g.counts[1] * g.counts[2];
    EXPECT_GE(cells, 1);
    EXPECT_LE(cells, 6);
    for (int d = 0; d < 3; ++d) EXPECT_GT(g.box[d + 3], g.box[d]) << shift;
    const std::int32_t* ptr = pool_i + ip_pdomain_ptr_fbuk;
    const std::int32_t* entries = pool_i + ip_pdomain_fbuk;
    std::vector<int> seen(7, 0);
    for (std::int64_t c = 0; c < cells; ++c)
      for (std::int32_t e = ptr[c]; e < ptr[c + 1]; ++e) ++seen[entries[e - 1]];
    if (std::string(shift).empty()) {
      for (int f = 1; f <= 6; ++f) EXPECT_GE(seen[f], 1) << f;
      EXPECT_LE(ptr[cells] - 1, 40 * 6);
    }
  }
}

// Where a point counts as inside a solid element, by element type.
TEST(ParticleInsideElement, BordersOfTheElementTypes) {
  struct Case {
    int type;
    double xi[4];
    bool inside;
  };
  const Case cases[] = {
      {2, {1.0005, 0.0, 0.0, 0.0}, true},   {2, {0.0, -1.002, 0.0, 0.0}, false},
      {1, {0.0, 0.2, 0.3, 0.5}, true},      {1, {-1e-9, 0.2, 0.3, 0.5}, false},
      {7, {0.0, 0.5, 0.5, 0.0}, false},     {7, {0.2, 0.3, 0.5, 1.0}, true},
      {8, {0.2, 0.3, 0.5, 1.01}, false},    {6, {0.3, 0.3, 1.001, 0.0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(particle_inside_element(c.type, c.xi), c.inside) << c.type;
}

// The packing library: 10,000 spheres with radii in 0.0239 .. 0.0257,
// centres in the unit cube, filling 0.626 of it, and no two overlapping by
// more than 1 % of a radius, across the periodic faces too.
TEST(PackingLibrary, SpheresFillTheCubeWithoutOverlap) {
  EXPECT_NEAR(packing_library_volume(), 0.626, 0.002);
  double mean = 0.0;
  for (const PackingSphere& s : kPackingLibrary) {
    ASSERT_GE(s.r, 0.0239);
    ASSERT_LE(s.r, 0.0257);
    ASSERT_GE(std::min({s.x, s.y, s.z}), 0.0);
    ASSERT_LE(std::max({s.x, s.y, s.z}), 1.0);
    mean += s.r / kPackingSpheres;
  }
  EXPECT_NEAR(mean, 0.02463, 0.0002);
  // Pairs through a cell list with periodic images.
  constexpr int m = 19;
  std::vector<std::vector<int>> cells(m * m * m);
  auto index = [](double v) { return std::min(m - 1, static_cast<int>(v * m)); };
  for (int i = 0; i < kPackingSpheres; ++i) {
    const PackingSphere& s = kPackingLibrary[i];
    cells[index(s.x) + m * (index(s.y) + m * index(s.z))].push_back(i);
  }
  double worst = 0.0;
  for (int i = 0; i < kPackingSpheres; ++i) {
    const PackingSphere& a = kPackingLibrary[i];
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const int c = (index(a.x) + dx + m) % m + m * ((index(a.y) + dy + m) % m + m * ((index(a.z) + dz + m) % m));
          for (int j : cells[c]) {
            if (j <= i) continue;
            const PackingSphere& b = kPackingLibrary[j];
            auto image = [](double d) { return d - std::round(d); };
            const double dist = std::hypot(image(b.x - a.x), image(b.y - a.y), image(b.z - a.z));
            worst = std::max(worst, (a.r + b.r - dist) / std::min(a.r, b.r));
          }
        }
  }
  EXPECT_LE(worst, 0.01);
}

// The particle-face test of the soil and SPH-coupled contact on the block of
// air_block.k: a particle 1 mm inside the top face touches it (penetration
// -1 mm, normal +z, the quarter weights, the block's part); the same face
// tested again records nothing; 10 mm above it the face is out of reach and
// only lowers the best distance.
TEST_F(ParticleSetup, ParticleFaceTestOnTheBlock) {
  set_up_deck("air_block.k");
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t count = pool_i[ip_pdomain_ptr_face + 1] - first;
  ASSERT_EQ(count, 6);
  std::int32_t top = 0;
  for (std::int32_t s = 0; s < count; ++s) {
    const std::int32_t f = pool_i[ip_pdomain_face + first - 1 + s];
    if (pool_r[ip_face_center + 3 * std::int64_t{f - 1} + 2] > 0.59) top = f;
  }
  ASSERT_NE(top, 0);
  const double inside[3] = {0.5, 0.52, 0.599}, v[3] = {0.0, 0.0, -1.0};
  float eta = 0.0f;
  int established = 0;
  double best = 1e10;
  std::int32_t cflg2 = 0;
  ParticleFaceTest t;
  particle_face_test(top, inside, v, 0.01, 0.0, eta, established, best, cflg2, t);
  EXPECT_EQ(established, 1);
  EXPECT_EQ(cflg2, top);
  EXPECT_EQ(t.contact_face, top);
  EXPECT_NEAR(t.penetration, -0.001, 1e-6);
  EXPECT_NEAR(t.normal[2], 1.0, 1e-9);
  EXPECT_NEAR(t.rel_vn, -1.0, 1e-9);
  EXPECT_NEAR(eta, 0.001f, 1e-6f);
  EXPECT_EQ(t.part, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.weights[k], 0.25);

  ParticleFaceTest again;
  particle_face_test(top, inside, v, 0.01, 0.0, eta, established, best, cflg2, again);
  EXPECT_EQ(again.contact_face, 0);

  const double above[3] = {0.5, 0.5, 0.61};
  float eta2 = 0.0f;
  int established2 = 0;
  double best2 = 1e10;
  std::int32_t cflg2b = 0;
  ParticleFaceTest out;
  particle_face_test(top, above, v, 0.001, 0.0, eta2, established2, best2, cflg2b, out);
  EXPECT_EQ(established2, 0);
  EXPECT_EQ(out.in_reach, 0);
  EXPECT_NEAR(best2, 0.01, 1e-6);
}

// Two equal soil grains head-on, the rest of the domain out of play: the
// pair rebounds with the restitution its damping gives, exp(-pi z /
// sqrt(1 - z^2)) with the pair damping ratio z = c / (2 sqrt(k m / 2)) =
// sqrt(2) zeta; momentum is kept and the contact list is empty again once
// they part. A grain pair pressed together while sliding: the tangential
// spring stays within mu delta, so the friction force within mu k delta.
// The blast deck is set up with 3,000 particles instead of 10,000 (the
// step visits every slot, in play or not); the restitution is measured
// against the pair's own stiffness and mass.
TEST_F(ParticleSetup, SoilGrainPairReboundsWithItsDampingRestitution) {
  struct Case {
    const char* soil;
    double zeta, restitution;
  };
  bool fresh = true;
  for (const Case& c : {Case{"WET                2", 0.005, 0.978}, Case{"USER               2", 0.1, 0.64}}) {
    SCOPED_TRACE(c.soil);
    if (!fresh) TearDown(), SetUp();  // a clean set-up state for the next deck
    fresh = false;
    set_up_deck("soil_blast.k", {{"USER               2", c.soil}, {"         0         0     10000", "         0         0      3000"}});
    const std::int32_t n = particle_run_state.particle_count;
    const std::int32_t first = particle_run_state.kind_counts[0] + particle_run_state.kind_counts[1] + 1;
    ASSERT_GT(particle_run_state.kind_counts[2], 10);
    const std::int32_t a = first, b = first + 1;
    for (std::int32_t p = 1; p <= n; ++p) pool_i[ip_pdomain_leak + p - 1] = p == a || p == b ? 0 : 1;
    const std::int64_t n3 = particle_run_state.kind_counts[2];
    // Grain b made the twin of grain a: radius, mass and contact data.
    pool_s[ip_pdomain_rad + b - 1] = pool_s[ip_pdomain_coord + 4 * std::int64_t{b - 1} + 3] =
        pool_s[ip_pdomain_rad + a - 1];
    pool_s[ip_pdomain_mass + b - 1] = mass(a);
    for (int c4 = 0; c4 < 4; ++c4) pool_s[ip_pdomain_cmat_soil + c4 * n3 + 1] = pool_s[ip_pdomain_cmat_soil + c4 * n3];
    const double r = pool_s[ip_pdomain_rad + a - 1], m = mass(a);
    const double k = pool_s[ip_pdomain_cmat_soil], damping = pool_s[ip_pdomain_cmat_soil + 2 * n3];
    const double z = damping / (2.0 * std::sqrt(k * m / 2.0));
    EXPECT_NEAR(z, std::sqrt(2.0) * c.zeta, 1e-3 * z);
    const double expected = std::exp(-3.141592653589793 * z / std::sqrt(1.0 - z * z));
    EXPECT_NEAR(expected, c.restitution, 0.01);
    float* xa = pool_s + ip_pdomain_coord + 4 * std::int64_t{a - 1};
    float* xb = pool_s + ip_pdomain_coord + 4 * std::int64_t{b - 1};
    float* va = pool_s + ip_pdomain_velo + 4 * std::int64_t{a - 1};
    float* vb = pool_s + ip_pdomain_velo + 4 * std::int64_t{b - 1};
    xa[0] = 0.2f, xa[1] = 0.2f, xa[2] = 0.2f;
    xb[0] = static_cast<float>(0.2 + 2.0 * r + 1e-4), xb[1] = 0.2f, xb[2] = 0.2f;
    for (int d = 0; d < 3; ++d) va[d] = vb[d] = 0.0f;
    va[0] = 1.0f, vb[0] = -1.0f;
    const double period = 3.141592653589793 * std::sqrt(m / 2.0 / k);
    run_clock.dt = run_clock.dt_prev = period / 400.0;
    run_clock.ascii_output_interval = 1e30;
    pool_s[ip_pdomain_rdata + 25] = 1e20f;  // the domain's end time
    bool touched = false;
    for (int step = 0; step < 4000; ++step) {
      run_clock.time = step * run_clock.dt;
      particle_step();
      touched = touched || pool_i[ip_pdomain_clist + std::int64_t{particle_run_state.collision_width} * (a - 1)] == b;
      if (touched && xb[0] - xa[0] > 2.0 * r + 1e-4) break;
    }
    ASSERT_TRUE(touched);
    EXPECT_NEAR(vb[0] - va[0], 2.0 * expected, 0.02 * expected);
    EXPECT_NEAR(double{va[0]} + vb[0], 0.0, 1e-6);
    particle_step();
    EXPECT_EQ(pool_i[ip_pdomain_clist + std::int64_t{particle_run_state.collision_width} * (a - 1)], 0);
  }
}

// The pair law alone, sliding under friction: the tangential spring grows
// with the sliding and is held at mu delta, so the friction force is mu k
// delta; a new contact of two grains that just touch carries damping and
// friction only; mu = 0 leaves the spring untouched.
TEST_F(ParticleSetup, SoilPairFrictionIsCappedByTheOverlap) {
  float force[8] = {}, fforce[8] = {}, dforce[8] = {};
  const double n[3] = {1.0, 0.0, 0.0}, v[3] = {0.0, 2.0, 0.0};
  double s[3] = {0.0, 0.0, 0.0}, e = 0.0;
  const double k = 1e6, mu = 0.3, delta = 1e-4;
  for (int step = 0; step < 10; ++step)
    soil_pair_contact(1, 2, 0.01, 0.01, n, v, 0.02 - delta, k, mu, 0.0, 1.0, 1e-4, force, fforce, dforce, s, e);
  EXPECT_NEAR(s[1], mu * delta, 1e-12);
  EXPECT_NEAR(fforce[5], -10.0 * mu * k * delta, 1e-6);
  EXPECT_NEAR(force[4], 10.0 * k * delta, 1e-6);
  EXPECT_NEAR(e, 10.0 * 0.5 * k * delta * delta, 1e-12);
  double s0[3] = {0.5, 0.0, 0.0}, e0 = 0.0;
  float f2[8] = {}, ff2[8] = {}, fd2[8] = {};
  const double approach[3] = {-1.0, 0.0, 0.0};
  soil_pair_contact(1, 2, 0.01, 0.01, n, approach, 0.02, k, 0.0, 5.0, 1.0, 1e-4, f2, ff2, fd2, s0, e0);
  EXPECT_EQ(s0[0], 0.5);
  EXPECT_EQ(e0, 0.0);
  EXPECT_FLOAT_EQ(f2[4], 5.0f);  // damping only, pushing the grains apart
  EXPECT_FLOAT_EQ(fd2[4], 5.0f);
  EXPECT_EQ(ff2[4], 0.0f);
}

// One step of the soil contact on the block of air_block.k filled with dry
// soil: a grain that ran 1 mm into the block's top face within the step
// (at 1000 m/s, so the face is within its reach) is pushed back up, the
// block's part gets the soil impulse (into the face), one contact and the
// penetration, and the top face carries the impulse for the nodal loads.
TEST_F(ParticleSetup, SoilGrainPressedIntoTheBlockIsPushedBack) {
  set_up_deck("air_block.k", "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0",
              "*PARTICLE_SOIL\n\"ground\"\n         1\nDRY                0");
  ASSERT_GT(particle_run_state.kind_counts[2], 100);
  std::int32_t grain = 0;
  for (std::int32_t p = 1; p <= particle_run_state.particle_count && grain == 0; ++p)
    if (leak(p) == 0) grain = p;
  ASSERT_NE(grain, 0);
  float* x = pool_s + ip_pdomain_coord + 4 * std::int64_t{grain - 1};
  float* v = pool_s + ip_pdomain_velo + 4 * std::int64_t{grain - 1};
  x[0] = 0.5f, x[1] = 0.52f, x[2] = 0.599f;
  v[0] = v[1] = 0.0f, v[2] = -1000.0f;
  pool_s[ip_pdomain_tsearch + grain - 1] = 0.0f;
  run_clock.time = 1e-6;
  run_clock.dt = run_clock.dt_prev = 1e-6;
  particle_domain_ss_();
  const std::int32_t face = pool_i[ip_pdomain_cflg2 + grain - 1];
  ASSERT_NE(face, 0);
  EXPECT_GT(pool_r[ip_face_center + 3 * std::int64_t{face - 1} + 2], 0.59);
  EXPECT_GT(pool_s[ip_pdomain_force + 4 * std::int64_t{grain - 1} + 2], 0.0f);
  EXPECT_EQ(pool_s[ip_pdomain_tsearch + grain - 1], 0.0f);
  const double* tally = pool_r + ip_pdomain_ascii;  // part 1
  EXPECT_LT(tally[8], 0.0);
  EXPECT_EQ(tally[11], 0.0);  // no SPH-coupled impulse
  EXPECT_GE(tally[12], 1.0);
  EXPECT_NEAR(tally[13], 0.001, 1e-5);
  EXPECT_NEAR(tally[16], tally[8] / 1e-6, 1e-9 * std::abs(tally[16]));
  EXPECT_EQ(pool_r[ip_pdomain_face_imp + 6 * std::int64_t{face - 1} + 4], tally[8]);
}

// The serial contact of SPH-coupled particles ("*KORVEL" mode 1.0) on the
// block of air_block.k filled with water: a particle whose contact radius
// reaches 1 mm into the top face gets the penalty force pi |p| r^2 x depth
// upwards and the part the SPH impulse into the face.
TEST_F(ParticleSetup, SerialSphContactPushesOutOfTheBlock) {
  set_up_deck("air_block.k",
              "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0",
              "*PARTICLE_SPH\n\"water\"\n         1\n5                  0       1.0\n*MAT_FLUID\n\"water\"\n"
              "         5    1000.0     2.2e9\n*KORVEL\n       0.0       1.0");
  ASSERT_GT(particle_run_state.kind_counts[3], 100);
  std::int32_t p = 0;
  for (std::int32_t i = 1; i <= particle_run_state.particle_count && p == 0; ++i)
    if (leak(i) == 0) p = i;
  ASSERT_NE(p, 0);
  const float r = pool_s[ip_pdomain_rad + p - 1];
  float* x = pool_s + ip_pdomain_coord + 4 * std::int64_t{p - 1};
  float* v = pool_s + ip_pdomain_velo + 4 * std::int64_t{p - 1};
  // Contact radius r / 2 (set at time 0, clear of the block); then its
  // sphere runs 1 mm into the face at 1000 m/s (within the step's reach).
  x[0] = 0.5f, x[1] = 0.52f, x[2] = 0.7f;
  v[0] = v[1] = 0.0f, v[2] = -1000.0f;
  pool_s[ip_pdomain_tsearch + p - 1] = 0.0f;
  run_clock.time = 0.0;
  run_clock.dt = run_clock.dt_prev = 1e-6;
  particle_structure_contact();  // time 0: the contact radii
  x[2] = static_cast<float>(0.6 + 0.5 * r - 0.001);
  pool_s[ip_pdomain_tsearch + p - 1] = 0.0f;
  for (int d = 0; d < 4; ++d) pool_s[ip_pdomain_force + 4 * std::int64_t{p - 1} + d] = 0.0f;
  pool_r[ip_pdomain_ascii + 12] = 0.0;
  run_clock.time = 1e-6;
  particle_structure_contact();
  const double k = 3.141592653589793 * std::abs(double{pool_s[ip_pdomain_rdata + 18]}) * double{r * r};
  const double depth = 0.5 * r - (x[2] - 0.6);
  EXPECT_NEAR(pool_s[ip_pdomain_force + 4 * std::int64_t{p - 1} + 2], k * depth, 1e-3 * k * depth);
  const double* tally = pool_r + ip_pdomain_ascii;  // part 1
  EXPECT_LT(tally[11], 0.0);
  EXPECT_EQ(tally[8], 0.0);
  EXPECT_EQ(tally[12], 1.0);
  EXPECT_NEAR(tally[13], depth, 1e-6);
}

}  // namespace
