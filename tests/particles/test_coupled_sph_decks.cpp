// SPH-coupled particles through the executable: a block of water at rest
// in a closed box stays at rest (density, pressure, velocity) over more
// than 1000 steps; a steel plate striking blocks of metal, JH ceramic and
// HJC concrete particles loads them (elastic, viscous and plastic work of
// the particles grow, the metal yields) with the energy balance held; one
// and four threads write the same rows; the clean-up keeps the largest
// cluster once; water particles on a soil layer step with the soil, the
// energy balance held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;
using namespace result_db;

// A deck run on one and on four threads: `moving` names a column of
// particle_domain.out above 0 at the end ("" for particles at rest).
struct ThreadCase {
  const char* name;
  std::string text;
  const char* moving;
};

class CoupledSphDecks : public quentar_test::RunFolder {
 protected:
  // Runs the command file `text` in the sub-folder `sub` (written there as
  // deck.k, next to a copy of the plate mesh the decks include).
  RunResult run_text(const std::string& sub, const std::string& text, const std::string& launcher = "") const {
    std::filesystem::create_directories(folder_ / sub);
    std::filesystem::copy_file(quentar_test::deck_path("particles_sph", "plate.inc"), folder_ / sub / "plate.inc",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder_ / sub / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_ / sub, launcher);
  }
  std::string text_of(const std::filesystem::path& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string deck(const std::string& folder, const std::string& name) const {
    return text_of(quentar_test::deck_path(folder, name));
  }
  History history(const std::string& sub, const std::string& name) const {
    const History h = quentar_test::read_history(folder_ / sub / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }
  // Runs each deck on one and on four threads and compares the rows of
  // every history file (a file a deck does not write is empty on both runs).
  void expect_same_rows_on_one_and_four_threads(const std::vector<ThreadCase>& cases) const;
  // The values of the particle scalar field `name` in result state `state`.
  std::vector<float> particle_field(const std::string& sub, int state, const std::string& name) const {
    const Database d = read_main(folder_ / sub / "quentar.qnt");
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "quentar_%04d.qnt", state);
    std::vector<float> values;
    if (!std::filesystem::exists(folder_ / sub / leaf)) return values;
    for (const Record& r : read_state(folder_ / sub / leaf, d.header).records) {
      if (r.tag() != 1051 || r.name_at(20) != name) continue;
      for (std::size_t at = 60; at + 4 <= r.bytes.size(); at += 4) values.push_back(r.f32_at(at));
    }
    return values;
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

double largest_change(const History& h, const std::string& column) {
  const int c = h.column(column);
  double lo = 1e300, hi = -1e300;
  for (const auto& row : h.rows) lo = std::min(lo, row[c]), hi = std::max(hi, row[c]);
  return hi - lo;
}

// Water filling a closed box, shifting on: the lattice neither moves nor
// changes its summed density, the pressure stays zero over 1100 steps.
TEST_F(CoupledSphDecks, FluidBlockAtRestStaysAtRest) {
  const RunResult r = run_text("rest", deck("particles_sph", "fluid_block.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const History dt = history("rest", "dt.out");
  ASSERT_FALSE(dt.rows.empty());
  EXPECT_GT(4.7e-3 / dt.rows.front()[1], 1000.0);
  const History sensor = history("rest", "sph_sensor.out");
  ASSERT_GE(sensor.rows.size(), 20u);
  for (const auto& row : sensor.rows) {
    EXPECT_LT(std::abs(row[sensor.column("Pressure")]), 1e-6 * 2.2e9);
    for (const char* v : {"X-velocity", "Y-velocity", "Z-velocity"}) EXPECT_LT(std::abs(row[sensor.column(v)]), 1e-6);
  }
  const std::vector<float> first = particle_field("rest", 1, "Density");
  const std::vector<float> last = particle_field("rest", 5, "Density");
  ASSERT_EQ(first.size(), 1000u);
  ASSERT_EQ(last.size(), first.size());
  double drift = 0.0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    ASSERT_GT(first[k], 0.0f);
    drift = std::max(drift, std::abs(double{last[k]} - first[k]) / first[k]);
  }
  EXPECT_LT(drift, 1e-3);
  const History domain = history("rest", "particle_domain.out");
  EXPECT_EQ(largest_change(domain, "Kinetic energy - SPH"), 0.0);
  EXPECT_EQ(largest_change(history("rest", "energy.out"), "Energy balance"), 0.0);
}

// A 3 kg steel plate at 100 m/s strikes a block of particles of each
// material: the particles take up elastic energy, viscous and plastic work,
// the plate slows down; the energy balance moves by a small share of the
// plate's lost energy (the contact energy is the work of the contact forces
// on the particles and the plate over each step, the particles' stress work
// the work of their pair forces over the leapfrog step, so that the
// crushing concrete holds it too; what is left is the ringing plate's
// kinetic and elastic energy, a half step apart). All run on the default step: the step resolves the contact spring
// of a particle before it touches the plate, and the crushed concrete takes
// damage through the concrete model's own point update. The blocks are
// narrow (60 mm, some 200 particles of the size of the 1,000 of
// metal_block_plate.k) and start 2 mm below the plate, so that the run is
// 240 us, 165 us of them in contact, on a fifth of the particles.
TEST_F(CoupledSphDecks, PlateStrikesBlocksOfParticles) {
  struct Case {
    const char* name;
    const char* material;  // the block's material cards, "" for the deck's metal
    bool plastic;          // the block yields
    double balance;        // share of the plate's lost energy the balance may move (0: not checked)
    double end_balance;    // the same at the end of the run (0: not checked)
  };
  const std::string metal = "*MAT_METAL\n\"block steel\"\n2, 7850.0, 2.1e11, 0.3, 0, 0\n";
  const Case cases[] = {
      {"metal", "", true, 0.03, 0.01},
      {"ceramic", "*MAT_JH_CERAMIC\n\"ceramic\"\n2, 3215, 183e9\n0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8\n"
                  "14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0\n1, 0\n*MAT_METAL\n\"unused\"\n9, 7850.0, 2.1e11, 0.3, 0, 0\n",
       true, 0.05, 0.01},
      {"concrete", "*MAT_HJC_CONCRETE\n\"concrete\"\n2, 2440, 14.86e9\n0.79, 1.6, 0.61, 0.007, 48e6, 4e6, 1, 0.1\n"
                   "7, 16e6, 0.001, 800e6, 0.1, 0.04, 1, 85e9\n-171e9, 208e9, 1, 0\n"
                   "*MAT_METAL\n\"unused\"\n9, 7850.0, 2.1e11, 0.3, 0, 0\n",
       true, 0.03, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = deck("particles_sph", "metal_block_plate_narrow.k");
    if (std::string(c.material) != "") text = replaced(text, metal, c.material);
    const RunResult r = run_text(c.name, text);
    ASSERT_EQ(r.status, 0) << r.output;
    const History domain = history(c.name, "particle_domain.out");
    const auto& d = domain.rows.back();
    EXPECT_GT(d[domain.column("Elastic energy - SPH")], 0.0);
    EXPECT_GT(d[domain.column("Damping energy - SPH")], 0.0);
    EXPECT_GT(d[domain.column("Kinetic energy - SPH")], 10.0);
    if (c.plastic) {
      EXPECT_GT(d[domain.column("Plastic energy - SPH")], 100.0);
    }
    const History e = history(c.name, "energy.out");
    const double plate = e.rows.front()[e.column("Kinetic  - physical energy of deformable bodies")];
    EXPECT_NEAR(plate, 0.5 * 3.14 * 100.0 * 100.0, 20.0);
    const double lost = plate - e.rows.back()[e.column("Kinetic  - physical energy of deformable bodies")];
    EXPECT_GT(lost, 0.1 * plate);
    // Rows until the shortened last step.
    const int balance = e.column("Energy balance");
    for (std::size_t k = 0; k + 1 < e.rows.size() && c.balance > 0.0; ++k)
      EXPECT_NEAR(e.rows[k][balance], e.rows.front()[balance], c.balance * lost) << e.rows[k][0];
    if (c.end_balance > 0.0) {
      ASSERT_GE(e.rows.size(), 2u);
      EXPECT_NEAR(e.rows[e.rows.size() - 2][balance], e.rows.front()[balance], c.end_balance * lost);
    }
    if (std::string(c.name) == "concrete") {
      // Crushed particles are damaged, none beyond 1.
      const std::vector<float> damage = particle_field(c.name, 4, "Damage");
      ASSERT_FALSE(damage.empty());
      EXPECT_GT(*std::max_element(damage.begin(), damage.end()), 0.05f);
      EXPECT_LE(*std::max_element(damage.begin(), damage.end()), 1.0f);
      EXPECT_GE(*std::min_element(damage.begin(), damage.end()), 0.0f);
    }
    if (std::string(c.name) == "metal") {
      const History s = history(c.name, "sph_sensor.out");
      EXPECT_EQ(s.rows.front()[s.column("Effective plastic strain")], 0.0);
      EXPECT_GT(s.rows.back()[s.column("Effective plastic strain")], 0.002);
    }
  }
}

// The serial structure contact ("*KORVEL" field 2 = 1: several faces per
// particle, one penalty force shared by depth) gives the plate the impulse
// of the default contact within 10 %, with the energy balance held. On the
// narrow block (some 200 particles) run until the plate and the block part,
// at about 300 us: the serial contact, reaching half as far, takes hold
// some 40 us later.
TEST_F(CoupledSphDecks, SerialContactGivesThePlateImpulse) {
  const std::string text =
      replaced(deck("particles_sph", "metal_block_plate_narrow.k"), "*TIME\n    2.4e-4", "*TIME\n    3.6e-4");
  ASSERT_EQ(run_text("default", text).status, 0);
  const RunResult r = run_text("serial", replaced(text, "*OUTPUT\n", "*KORVEL\n       0.0       1.0\n*OUTPUT\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto impulse = [&](const std::string& sub) {
    const History h = history(sub, "particle_contact.out");
    const auto rows = h.rows_of("Part id", 1);
    return rows.empty() ? 0.0 : rows.back()[h.column("Total impulse in Z-direction")];
  };
  const double reference = impulse("default");
  EXPECT_GT(reference, 100.0);
  EXPECT_NEAR(impulse("serial"), reference, 0.1 * reference);
  // The work of the serial contact's forces is booked: the balance moves by
  // a small share of the plate's lost energy (the plate's ringing).
  const History e = history("serial", "energy.out");
  const int kinetic = e.column("Kinetic  - physical energy of deformable bodies");
  const double lost = e.rows.front()[kinetic] - e.rows.back()[kinetic];
  EXPECT_GT(lost, 1000.0);
  const int balance = e.column("Energy balance");
  for (std::size_t k = 0; k + 1 < e.rows.size(); ++k)
    EXPECT_NEAR(e.rows[k][balance], e.rows.front()[balance], 0.07 * lost) << e.rows[k][0];
}

// SPH-coupled water generated in the region of a moving, spinning part
// starts with the part's velocities: the kinetic energy they bring is in
// the starting total (no negative internal energy at time 0), so the
// balance stays flat from the first row on.
TEST_F(CoupledSphDecks, ParticlesOfAMovingPartStartWithTheirKineticEnergy) {
  const std::string text = replaced(deck("particles", "sph_from_part.k"), "*TIME\n       0.0", "*TIME\n      3e-5");
  const RunResult r = run_text("moving", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const History e = history("moving", "energy.out");
  ASSERT_GE(e.rows.size(), 3u);
  const double kinetic = e.rows.front()[e.column("Discrete particle - kinetic energy")];
  EXPECT_GT(kinetic, 0.05);
  EXPECT_NEAR(e.rows.front()[e.column("Discrete particle - internal energy")], 0.0, 1e-6 * kinetic);
  const int balance = e.column("Energy balance");
  for (const auto& row : e.rows) EXPECT_NEAR(row[balance], e.rows.front()[balance], 1e-3 * kinetic) << row[0];
}

void CoupledSphDecks::expect_same_rows_on_one_and_four_threads(const std::vector<ThreadCase>& cases) const {
  const char* const files[] = {"particle_domain.out", "energy.out", "particle_sub_domain.out", "particle_contact.out",
                               "sph_sensor.out", "node.out", "slowburn.out"};
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> runs[2];
    for (const int threads : {1, 4}) {
      const std::string sub = std::string(c.name) + std::to_string(threads);
      const RunResult r = run_text(sub, c.text, quentar_test::with_threads(threads));
      ASSERT_EQ(r.status, 0) << r.output;
      for (const char* name : files) runs[threads == 4].push_back(text_of(folder_ / sub / name));
    }
    const History domain = history(std::string(c.name) + "1", "particle_domain.out");
    ASSERT_GE(domain.rows.size(), 2u);
    if (std::string(c.moving) != "") {
      EXPECT_GT(domain.rows.back()[domain.column(c.moving)], 0.0);
    }
    EXPECT_FALSE(runs[0][1].empty());
    for (std::size_t k = 0; k < std::size(files); ++k) EXPECT_EQ(runs[0][k], runs[1][k]) << files[k];
  }
}

// The SPH update runs on the step's team, the pair sums in colours of
// blocks of cells, each particle summed in an order fixed by the grid: one
// and four threads write the same rows, for the plate striking the metal
// block and for the moving pool of water over soil (a grid of many blocks).
// Both above the 512 particles from which the update has a team, over a
// few steps: the block of 1,000 particles 12 mm higher, so that the plate
// touches it by 40 us, for 20 us of contact; the pool's first 20 us (a few
// steps of its 15,700 particles) under 0.1 m of air instead of 0.7 m (31
// air particles instead of 218; the volumes of the pool and the soil are
// sampled in less than half the samples).
TEST_F(CoupledSphDecks, OneAndFourThreadsWriteTheSameRows) {
  std::string plate = replaced(deck("particles_sph", "metal_block_plate.k"),
                               "      0.14      0.14      0.20      0.26      0.26      0.29",
                               "      0.14      0.14     0.212      0.26      0.26     0.302");
  const std::string pool = replaced(deck("particles", "soil_water.k"),
                                    "       0.0       0.0       0.0       1.0       1.0       1.0\n",
                                    "       0.0       0.0       0.0       1.0       1.0       0.4\n");
  expect_same_rows_on_one_and_four_threads({
      {"plate", replaced(plate, "*TIME\n      4e-4", "*TIME\n      6e-5"), "Kinetic energy - SPH"},
      {"pool", replaced(pool, "*TIME\n       0.0", "*TIME\n      2e-5"), "Kinetic energy - SPH"},
  });
}

// The same for SPH particles at rest: the block of water (0.3 ms) and the
// two blocks of the clean-up of clusters.
TEST_F(CoupledSphDecks, OneAndFourThreadsWriteTheSameRowsOfTheSphDecksAtRest) {
  expect_same_rows_on_one_and_four_threads({
      {"fluid block", replaced(deck("particles_sph", "fluid_block.k"), "*TIME\n    4.7e-3", "*TIME\n      3e-4"), ""},
      {"cleanup", deck("particles_sph", "cleanup_two_blocks.k"), ""},
  });
}

// One and four threads write the same rows for the particle decks of
// eroding elements, bound grains, particles generated in a moving part and
// the burning grain.
TEST_F(CoupledSphDecks, OneAndFourThreadsWriteTheSameRowsOfTheElementParticleDecks) {
  expect_same_rows_on_one_and_four_threads({
      {"eroding soil", deck("particles", "eroding_soil.k"), "Kinetic energy - soil"},
      {"eroding energy", deck("particles", "eroding_energy.k"), "Kinetic energy - high explosive"},
      {"bound grains", deck("particles", "bound_grains.k"), "Kinetic energy - soil"},
      {"sph from part", replaced(deck("particles", "sph_from_part.k"), "*TIME\n       0.0", "*TIME\n      3e-5"),
       "Kinetic energy - SPH"},
      {"powder rigid", deck("particles", "powder_rigid.k"), "Kinetic energy - air"},
  });
}

// The clean-up at 1e-5 s takes every particle outside the largest cluster
// out of play once; of two equal clusters the one holding the
// lowest-numbered particle stays.
TEST_F(CoupledSphDecks, CleanupKeepsTheLargestClusterOnce) {
  struct Case {
    const char* name;
    const char* block1;  // corners of the blocks, "" for the deck's
    const char* block2;
    int kept_id, removed_id;
    double kept_count, removed_count;  // particles before the clean-up
  };
  const char* const deck_block1 = "       0.0       0.0       0.0       0.1       0.1       0.1";
  const char* const deck_block2 = "       0.2       0.2       0.2      0.25      0.25      0.25";
  const Case cases[] = {
      {"small second", "", "", 1, 2, 1000.0, 125.0},
      {"small first", "       0.0       0.0       0.0      0.05      0.05      0.05",
       "      0.15      0.15      0.15       0.3       0.3       0.3", 2, 1, 1000.0, 27.0},
      {"equal", "", "       0.2       0.2       0.2       0.3       0.3       0.3", 1, 2, 512.0, 512.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = deck("particles_sph", "cleanup_two_blocks.k");
    if (std::string(c.block1) != "") text = replaced(text, deck_block1, c.block1);
    if (std::string(c.block2) != "") text = replaced(text, deck_block2, c.block2);
    const RunResult r = run_text(c.name, text);
    ASSERT_EQ(r.status, 0) << r.output;
    const History h = history(c.name, "particle_sub_domain.out");
    const auto kept = h.rows_of("Sub-domain id", c.kept_id);
    const auto removed = h.rows_of("Sub-domain id", c.removed_id);
    ASSERT_GE(removed.size(), 4u);
    const int n = h.column("Number of particles");
    EXPECT_EQ(kept.front()[n], c.kept_count);
    EXPECT_EQ(removed.front()[n], c.removed_count);
    for (const auto& row : kept) EXPECT_EQ(row[n], kept.front()[n]) << row[0];
    for (const auto& row : removed) EXPECT_EQ(row[n], row[0] > 1e-5 ? 0.0 : removed.front()[n]) << row[0];
  }
}

// Water particles over a layer of dry soil grains with air above: every
// kind steps together and the run ends normally.
TEST_F(CoupledSphDecks, WaterOverSoilSteps) {
  const std::string text = replaced(deck("particles", "soil_water.k"), "*TIME\n       0.0", "*TIME\n      1e-4");
  const RunResult r = run_text("pool", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const History domain = history("pool", "particle_domain.out");
  ASSERT_GE(domain.rows.size(), 2u);
  EXPECT_GT(domain.rows.back()[0], 0.9e-4);
  // The pool spreads: the particles' kinetic energy turns into internal
  // energy (some 60 kJ), and the energy balance moves by a small share of it.
  const History e = history("pool", "energy.out");
  ASSERT_GE(e.rows.size(), 2u);
  const double work = largest_change(e, "Discrete particle - kinetic energy");
  EXPECT_GT(work, 1e4);
  EXPECT_LT(largest_change(e, "Energy balance"), 0.02 * work);
}

}  // namespace
