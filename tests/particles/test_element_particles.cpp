// Particles tied to the solid mesh, through the executable: eroding soil
// elements become grains with the element's mass, momentum and kinetic
// energy; an eroding explosive charge hands its unreacted chemical energy
// to its particles; an energy-carrying part moves its elements' internal
// energy onto its particles; grains bound to a part ride with it and are
// released when it fails. The energy balance stays flat, one and four
// threads write the same rows, and the bad inputs are input errors.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/run_state.h"
#include "core/particles/element_particles.h"
#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;
using namespace result_db;

class ElementParticleDecks : public quentar_test::RunFolder {
 protected:
  static std::string deck_text(const std::string& name) {
    std::ifstream in(quentar_test::deck_path("particles", name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Runs a deck text in a sub-folder; the run's status and output.
  RunResult run_in(const std::string& sub, const std::string& text, int threads = 1) const {
    std::filesystem::create_directories(folder_ / sub);
    std::ofstream(folder_ / sub / "deck.k") << text;
    return quentar_test::run_quentar("i='deck.k'", folder_ / sub, quentar_test::with_threads(threads));
  }
  History history(const std::string& sub, const std::string& name) const {
    const History h = quentar_test::read_history(folder_ / sub / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }
  std::string text_of(const std::string& sub, const std::string& name) const { return file(sub + "/" + name); }
  // Largest change of the energy balance over the rows from `from` on,
  // relative to the given scale.
  static double drift(const History& h, std::size_t from, double scale) {
    const int c = h.column("Energy balance");
    double lo = 1e300, hi = -1e300;
    for (std::size_t k = from; k < h.rows.size(); ++k) lo = std::min(lo, h.rows[k][c]), hi = std::max(hi, h.rows[k][c]);
    return (hi - lo) / scale;
  }
  // The output velocities (x, y, z per particle) of the last state.
  std::vector<float> last_particle_velocities(const std::string& sub) const {
    const Database d = read_main(folder_ / sub / "quentar.qnt");
    std::vector<Record> records;
    for (int state = 99; state >= 0 && records.empty(); --state) {
      char leaf[32];
      std::snprintf(leaf, sizeof leaf, "quentar_%04d.qnt", state);
      if (std::filesystem::exists(folder_ / sub / leaf)) records = read_state(folder_ / sub / leaf, d.header).records;
    }
    std::vector<float> values;
    for (const Record& r : records)
      if (r.tag() == 1052 && r.i32(4) == 2001)
        for (std::size_t at = 20; at + 4 <= r.bytes.size(); at += 4) values.push_back(r.f32_at(at));
    return values;
  }
};

// Two spinning cubes of soil erode at the first step: the grains' masses sum
// to the elements' mass, their momentum and kinetic energy are the nodal
// ones, and the kinetic energy moves from the structure column to the
// particle column with the balance unchanged.
TEST_F(ElementParticleDecks, ErodedSoilElementsKeepMassMomentumAndEnergy) {
  const RunResult r = run_in("soil", deck_text("eroding_soil.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = text_of("soil", "quentar.info");
  for (const char* line : {"  Sub-domain type             Soil", "  Part ID                     1",
                           "  Number of particles         1000", "  Particle radius             0.001"})
    EXPECT_NE(info.find(line), std::string::npos) << line;
  const History sub = history("soil", "particle_sub_domain.out");
  ASSERT_FALSE(sub.rows.empty());
  const std::vector<double>& last = sub.rows.back();
  EXPECT_NEAR(last[sub.column("Mass")], 2 * 2000.0 * 1e-6, 1e-8);
  EXPECT_NEAR(last[sub.column("X-momentum")], 0.04, 1e-6);
  EXPECT_NEAR(last[sub.column("Y-momentum")], 0.0, 1e-6);
  EXPECT_GT(last[sub.column("Number of particles")], 100.0);
  const History energy = history("soil", "energy.out");
  const double kinetic = energy.rows[0][energy.column("Kinetic  - physical energy of deformable bodies")];
  EXPECT_GT(kinetic, 0.3);
  EXPECT_NEAR(last[sub.column("Kinetic energy (soil and SPH)")], kinetic, 1e-4 * kinetic);
  EXPECT_NEAR(energy.rows.back()[energy.column("Discrete particle - kinetic energy")], kinetic, 1e-4 * kinetic);
  EXPECT_EQ(energy.rows.back()[energy.column("Kinetic  - physical energy of deformable bodies")], 0.0);
  EXPECT_LT(drift(energy, 0, kinetic), 1e-4);
  EXPECT_NE(text_of("soil", "eroded_elements.info").find("         2           1"), std::string::npos);
}

// A reserve of exactly the 130 grains of the first cube: the first cube's
// last grain takes the block's last slot, and its grains still get the
// cube's mass, momentum (10 m/s in x, -5 m/s in y from the spin) and
// kinetic energy; the second cube finds the block full and becomes no
// grains, its kinetic energy (the other half: the cubes mirror each other
// about the spin axis) stays in the balance as the energy of free nodes.
TEST_F(ElementParticleDecks, FullReserveKeepsTheEnergyOfTheElementItCannotTake) {
  std::string text = deck_text("eroding_soil.k");
  text.replace(text.find("0.0, 0.0, 1000"), 14, "0.0, 0.0, 130");
  const RunResult r = run_in("full", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const History sub = history("full", "particle_sub_domain.out");
  ASSERT_FALSE(sub.rows.empty());
  const std::vector<double>& last = sub.rows.back();
  EXPECT_EQ(last[sub.column("Number of particles")], 130.0);
  EXPECT_NEAR(last[sub.column("Mass")], 2000.0 * 1e-6, 1e-8);
  EXPECT_NEAR(last[sub.column("X-momentum")], 0.02, 1e-6);
  EXPECT_NEAR(last[sub.column("Y-momentum")], -0.01, 1e-6);
  const History energy = history("full", "energy.out");
  const double kinetic = energy.rows[0][energy.column("Kinetic  - physical energy of deformable bodies")];
  EXPECT_GT(kinetic, 0.3);
  EXPECT_NEAR(last[sub.column("Kinetic energy (soil and SPH)")], 0.5 * kinetic, 1e-4 * kinetic);
  EXPECT_NEAR(energy.rows.back()[energy.column("Kinetic  - energy of free nodes and added mass")], 0.5 * kinetic,
              1e-4 * kinetic);
  EXPECT_LT(drift(energy, 0, kinetic), 1e-4);
}

// The eroding explosive charge: its unreacted chemical energy (e0 V0 =
// 6.9e9 J/m^3 x 2e-6 m^3) leaves the chemical column for the particles,
// whose mass is the charge's; the balance stays at the chemical energy and
// four threads write the rows of one.
TEST_F(ElementParticleDecks, ErodedChargeHandsItsChemicalEnergyToItsParticles) {
  const std::string text = deck_text("eroding_charge.k");
  const RunResult r = run_in("one", text, 1);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(text_of("one", "quentar.info").find("  Sub-domain type             High explosive"), std::string::npos);
  const History energy = history("one", "energy.out");
  const int chemical = energy.column("Internal - chemical energy");
  EXPECT_NEAR(energy.rows[0][chemical], 13800.0, 1.0);
  EXPECT_EQ(energy.rows.back()[chemical], 0.0);
  const double particles = energy.rows.back()[energy.column("Discrete particle - internal energy")] +
                           energy.rows.back()[energy.column("Discrete particle - kinetic energy")];
  EXPECT_NEAR(particles, 13800.0, 0.01 * 13800.0);
  EXPECT_LT(drift(energy, 0, 13800.0), 1e-4);
  // The first row with particles: the charge's mass and momentum (10 m/s
  // in x, the spin adds none); the kicks add no momentum.
  const History sub = history("one", "particle_sub_domain.out");
  std::size_t first = 0;
  while (first < sub.rows.size() && sub.rows[first][sub.column("Number of particles")] == 0.0) ++first;
  ASSERT_LT(first, sub.rows.size());
  EXPECT_NEAR(sub.rows[first][sub.column("Mass")], 2 * 1900.0 * 1e-6, 1e-8);
  EXPECT_NEAR(sub.rows[first][sub.column("X-momentum")], 0.038, 1e-6);
  EXPECT_NEAR(sub.rows[first][sub.column("Y-momentum")], 0.0, 1e-6);

  ASSERT_EQ(run_in("four", text, 4).status, 0);
  for (const char* name : {"energy.out", "particle_sub_domain.out", "particle_domain.out"})
    EXPECT_EQ(text_of("one", name), text_of("four", name)) << name;
}

// A part whose particle count is negative carries energy: the elements'
// internal energy goes to the particles, and from the erosion on the total
// is the one the same deck books without particles (internal energy and
// kinetic energy of the eroded elements).
TEST_F(ElementParticleDecks, EnergyCarryingPartMovesTheInternalEnergy) {
  const std::string text = deck_text("eroding_energy.k");
  ASSERT_EQ(run_in("particles", text).status, 0);
  std::string plain = text;
  plain.replace(plain.find("0.005, -1000"), 12, "0.005, 0");
  // Without particles the domain has nothing to fill it: it goes too.
  plain.erase(plain.find("*PARTICLE_DOMAIN"), plain.find("*OUTPUT") - plain.find("*PARTICLE_DOMAIN"));
  ASSERT_EQ(run_in("plain", plain).status, 0);
  const History with = history("particles", "energy.out");
  const History without = history("plain", "energy.out");
  const double total = without.rows.back()[without.column("Energy balance")];
  // Both elements eroded, in both runs.
  for (const char* run : {"particles", "plain"})
    EXPECT_EQ(quentar_test::read_eroded_elements(folder_ / run / "eroded_elements.info").size(), 2u) << run;
  EXPECT_NEAR(with.rows.back()[with.column("Energy balance")], total, 1e-4 * total);
  EXPECT_NEAR(with.rows.back()[with.column("Discrete particle - internal energy")] +
                  with.rows.back()[with.column("Discrete particle - kinetic energy")],
              total, 1e-3 * total);
  // Constant from the first row after the erosion on (the row of the
  // erosion step itself books the eroded elements' energy nowhere yet).
  const auto eroded = quentar_test::read_eroded_elements(folder_ / "particles" / "eroded_elements.info");
  ASSERT_FALSE(eroded.empty());
  std::size_t after = 0;
  while (after < with.rows.size() && with.rows[after][0] <= eroded.front().time * (1.0 + 1e-5)) ++after;
  ASSERT_LT(after + 5, with.rows.size());
  EXPECT_LT(drift(with, after, total), 1e-4);
}

// Grains bound to the casing part are released with the casing's velocities
// when it fails (the held face is at rest, the others move at -20 m/s: a
// mean of -10 m/s); the kinetic energy they leave with is booked as work on
// them. Without the failure they ride with the casing: at the output they
// move as it does and stay out of the particle method.
TEST_F(ElementParticleDecks, BoundGrainsRideWithTheirCasingAndAreReleased) {
  const std::string text = deck_text("bound_grains.k");
  ASSERT_EQ(run_in("released", text).status, 0);
  const History sub = history("released", "particle_sub_domain.out");
  EXPECT_EQ(sub.rows.back()[sub.column("Number of particles")], 200.0);
  EXPECT_NEAR(sub.rows.back()[sub.column("X-velocity")], -10.0, 0.5);
  // Right after the release the grains' kinetic energy is the work booked;
  // their contacts then take a part of it.
  const History energy = history("released", "energy.out");
  const double work = energy.rows.back()[energy.column("External - mechanical work")];
  EXPECT_GT(work, 0.05);
  EXPECT_NEAR(energy.rows[2][energy.column("Discrete particle - kinetic energy")], work, 1e-4 * work);
  EXPECT_LT(drift(energy, 0, 0.785), 1e-3);

  std::string riding = text;
  riding.replace(riding.find("0.0, 0.0, 0.0, 0.001"), 20, "0.0, 0.0, 0.0, 0.0");
  riding.replace(riding.find("2, 3, 6, 7"), 10, "1, 2, 3, 4, 5, 6, 7, 8");
  for (const char* node : {"0.00, 0.00, 0.00, 7", "0.00, 0.01, 0.00, 7", "0.00, 0.00, 0.01, 7", "0.00, 0.01, 0.01, 7"})
    riding.replace(riding.find(node), std::string(node).size(), std::string(node).substr(0, 16));
  ASSERT_EQ(run_in("riding", riding).status, 0);
  const History rows = history("riding", "particle_sub_domain.out");
  for (const auto& row : rows.rows) EXPECT_EQ(row[rows.column("Number of particles")], 0.0);
  const std::vector<float> v = last_particle_velocities("riding");
  ASSERT_EQ(v.size(), 3u * 200u);
  for (std::size_t i = 0; i < v.size(); i += 3) ASSERT_NEAR(v[i], -20.0f, 1e-3f) << i / 3;
}

// SPH-coupled water generated in the region of a spinning part takes the
// velocity of the part's material at each particle: the rigid motion
// v = (10 - w (y - 0.005), w (x - 0.01), 0) with w = 1000 rad/s.
TEST_F(ElementParticleDecks, SphParticlesOfAPartTakeItsVelocity) {
  const RunResult r = run_in("sph", deck_text("sph_from_part.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = read_main(folder_ / "sph" / "quentar.qnt");
  std::vector<float> x, v;
  for (const Record& rec : read_state(folder_ / "sph" / "quentar_0000.qnt", d.header).records) {
    if (rec.tag() == 1052 && rec.i32(4) == 2001)
      for (std::size_t at = 20; at + 4 <= rec.bytes.size(); at += 4) v.push_back(rec.f32_at(at));
    if (rec.tag() == 1052 && rec.i32(4) == 2000)
      for (std::size_t at = 20; at + 4 <= rec.bytes.size(); at += 4) x.push_back(rec.f32_at(at));
  }
  ASSERT_FALSE(v.empty());
  ASSERT_EQ(x.size(), v.size());
  // Slots the lattice left unfilled are out of play at rest.
  int moving = 0;
  for (std::size_t i = 0; i < v.size(); i += 3) {
    if (v[i] == 0.0f && v[i + 1] == 0.0f && v[i + 2] == 0.0f) continue;
    ++moving;
    EXPECT_NEAR(v[i], 10.0 - 1000.0 * (x[i + 1] - 0.005), 0.01) << i / 3;
    EXPECT_NEAR(v[i + 1], 1000.0 * (x[i] - 0.01), 0.01) << i / 3;
  }
  EXPECT_GT(moving, 300);
}

// The eroded-particle switch counts a part only when its real 44 is exactly
// 1 (then a single "*PERODE" has its geometry checked), the reserve blocks
// every part with a positive count: a count of 2 runs past the bad geometry.
// The other cases are bad inputs with their messages and status 1.
TEST_F(ElementParticleDecks, PerodeAndPartValues) {
  const std::string soil = deck_text("eroding_soil.k");
  const std::string perode = "*PERODE\n         1         0        99         0\n       0.0\n         0\n*OUTPUT";
  {
    std::string two = soil;
    two.replace(two.find("0.0, 0.0, 1000"), 14, "0.0, 0.0, 2");
    two.replace(two.find("*OUTPUT"), 7, perode);
    const RunResult r = run_in("two", two);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(text_of("two", "quentar.info").find("  Number of particles         2"), std::string::npos);
  }
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"0.0, 0.0, 1000", "0.0, 0.0, 1", "Invalid geometry ID"},
      {"*PARTICLE_DOMAIN\n         0         0         1       0.0       0.0       0.0       0.0       0.0\n"
       "      -0.1      -0.1      -0.1       0.1       0.1       0.1\n"
       "         1         1         1         1         1         1\n         0       0.0         0\n",
       "", "need a *PARTICLE_DOMAIN command"},
      {"0.0, 0.0, 1000", "0.0, 0.0, 1000, -0.5", "the discrete particle radius must not be negative"},
      {"1, 2000.0, 1.0e8, 0.3", "1, 0.0, 1.0e8, 0.3", "Invalid"},
  };
  for (const Case& c : cases) {
    std::string text = soil;
    text.replace(text.find("*OUTPUT"), 7, perode);
    expect_input_error(text, {{c.from, c.to}}, c.message);
  }
  std::string bound = deck_text("bound_grains.k");
  expect_input_error(bound, {{"*GEOMETRY_PART\n\"casing\"\n         1         0\n         1\n",
                              "*GEOMETRY_BOX\n\"casing\"\n         1         0\n"
                              "      0.00      0.00      0.00      0.01      0.01      0.01\n       0.0\n"}},
                     "need a *GEOMETRY_PART region");
}

// The blend that matches the grains' kinetic energy to the element's: with
// the momentum matched, (1 - a) u + a u_mean gives the energy T; a value
// that is not a number stops the run.
TEST(SoilEnergyBlend, MatchesTheKineticEnergyOrStops) {
  // One grain pair of mass 2 with velocities +-1 about a drift of 1 (the
  // sums of the blend): Q = 2, S2 = 4, S3 = 2.
  const double Q = 2.0, S2 = 4.0, S3 = 2.0;
  for (const double T : {2.5, 3.0, 4.0}) {
    const double a = soil_energy_blend(T, Q, S2, S3);
    // Kinetic energy after the blend: Q + (1 - a)^2 (S2 - Q) for this pair.
    EXPECT_NEAR(Q + (1.0 - a) * (1.0 - a) * (S2 - Q), T, 1e-12) << T;
  }
  EXPECT_EQ(soil_energy_blend(3.0, 1.0, 1.0, 1.0), 0.0);
  run_requests.stop = 0;
  EXPECT_EQ(soil_energy_blend(3.0, Q, HUGE_VAL, S3), 0.0);
  EXPECT_EQ(run_requests.stop, 1);
  run_requests = RunRequests{};
}

}  // namespace
