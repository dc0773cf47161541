// Particle domains through the executable: the report tables of the air box
// with a TNT charge, the same deck in SI and in mm-s-tonne, the sub-domain
// list of particle_sub_domain.out, the energies at the start, one thread
// against four, and the bad inputs, each an input error with status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

class ParticleDecks : public quentar_test::RunFolder {
 protected:
  static std::string deck_text(const std::string& name) {
    std::ifstream in(quentar_test::deck_path("particles", name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  RunResult run_text(const std::string& text, const std::string& launcher = "") const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i='deck.k'", folder_, launcher);
  }
  // The values of a report label in quentar.info, in order.
  std::vector<double> report_values(const std::string& label) const {
    std::vector<double> values;
    std::istringstream in(particle_report());
    std::string line;
    const std::string key = "  " + label;
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) != 0 || line.size() <= 30 || line.substr(0, 30).find_first_not_of(' ', key.size()) != std::string::npos)
        continue;
      values.push_back(std::strtod(line.c_str() + 30, nullptr));
    }
    return values;
  }
  // The report from the first heading of the particle tables to the node count.
  std::string particle_report() const {
    const std::string info = file("quentar.info");
    const std::size_t from = info.find("[ PARTICLE DOMAIN ]");
    const std::size_t to = info.find("[ NUMBER OF NODES ]");
    return from == std::string::npos ? std::string() : info.substr(from, to - from);
  }
};

TEST_F(ParticleDecks, AirBoxWithChargeReportsItsTables) {
  const RunResult r = run_deck("particles", "air_tnt_sphere.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string report = particle_report();
  for (const char* label : {"[ PARTICLE DOMAIN ]", "  Entity type", "  Total number of particles", "  Penalty stiffness",
                            "  Spatial impulse smoothing   no", "  bcz1                        1",
                            "[ PARTICLE SUB-DOMAINS ]", "  Sub-domain type             Air",
                            "  Sub-domain type             High explosive", "  Material type               TNT",
                            "  Detonation velocity         6930.", "[ PARTICLE DETONATION ]", "  Point ID"})
    EXPECT_NE(report.find(label), std::string::npos) << label;
  // Masses rho V of the air and the charge, against the exact volumes.
  const double v_he = 4.0 / 3.0 * M_PI * 0.05 * 0.05 * 0.05;
  const std::vector<double> mass = report_values("Mass");
  ASSERT_EQ(mass.size(), 2u);
  EXPECT_NEAR(mass[0], 1.2 * (1.0 - v_he), 0.01 * 1.2);
  EXPECT_NEAR(mass[1], 1630.0 * v_he, 0.02 * 1630.0 * v_he);
  // Air: e = rho R T / ((gamma - 1) M) = 252 kJ/m3; TNT: 7 GJ/m3.
  const std::vector<double> energy = report_values("Energy per volume [J/m^3]");
  ASSERT_EQ(energy.size(), 2u);
  EXPECT_NEAR(energy[0], 252000.0, 500.0);
  EXPECT_NEAR(energy[1], 7.0e9, 1.0e6);
  const std::vector<double> counts = report_values("Number of particles");
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_LE(counts[0] + counts[1], 50000.0);
  EXPECT_GE(counts[0] + counts[1], 49990.0);
  // The sub-domain list.
  const std::string list = file("particle_sub_domain.out");
  EXPECT_NE(list.find("#%surrounding air"), std::string::npos) << list;
  EXPECT_NE(list.find("#%charge"), std::string::npos);
  // The list ends with "#", before the column heads of the rows.
  EXPECT_NE(list.find("         2\n#\n#. Time"), std::string::npos) << list;
  // energy.out at the start: the particle energies are the set-up total and
  // the balance equals their sum.
  const quentar_test::History h = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(h.rows.empty());
  const double internal = h.rows[0][h.column("Discrete particle - internal energy")];
  const double kinetic = h.rows[0][h.column("Discrete particle - kinetic energy")];
  EXPECT_NEAR(internal + kinetic, 0.252e6 * (1.0 - v_he) + 7.0e9 * v_he, 0.01 * 7.0e9 * v_he);
  EXPECT_NEAR(h.rows[0][h.column("Energy balance")], internal + kinetic, 1e-4 * (internal + kinetic));
}

// Air over a pool of SPH-coupled water on a layer of dry soil, set up only:
// each sub-domain has the mass rho V of its volume, the particle counts
// follow the weights (air 10, soil 1, SPH 3 times rho V) within the total,
// each particle carries its share of the mass, and the balance of energy.out
// holds the particle energies of the set-up.
TEST_F(ParticleDecks, SoilAndSphCoupledSubDomainsGetTheirMassAndCounts) {
  const RunResult r = run_deck("particles", "soil_water.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string report = particle_report();
  for (const char* label : {"  Sub-domain type             Soil", "  Sub-domain type             SPH"})
    EXPECT_NE(report.find(label), std::string::npos) << label;
  struct Expected {
    double mass;    // rho V
    double weight;  // weight of the count
  };
  const Expected air{1.2 * 0.7, 10.0}, water{1000.0 * 0.2, 3.0}, soil{1620.0 * 0.1, 1.0};
  const std::vector<double> mass = report_values("Mass");
  const std::vector<double> counts = report_values("Number of particles");
  const std::vector<double> particle_mass = report_values("Particle mass");
  ASSERT_EQ(mass.size(), 3u);
  ASSERT_EQ(counts.size(), 3u);
  ASSERT_EQ(particle_mass.size(), 3u);
  double total_weight = 0.0, total_count = 0.0;
  for (const Expected& e : {air, water, soil}) total_weight += e.mass * e.weight;
  for (const double c : counts) total_count += c;
  EXPECT_LE(total_count, 20000.0);
  EXPECT_GE(total_count, 19990.0);
  for (const Expected& e : {air, water, soil}) {
    // The report lists the sub-domains in its own order: find each by mass.
    std::size_t k = 0;
    while (k < mass.size() && std::abs(mass[k] - e.mass) > 0.01 * e.mass) ++k;
    ASSERT_LT(k, mass.size()) << e.mass;
    EXPECT_NEAR(counts[k], 20000.0 * e.mass * e.weight / total_weight, 0.01 * counts[k] + 2.0) << e.mass;
    EXPECT_NEAR(particle_mass[k], mass[k] / counts[k], 1e-4 * particle_mass[k]) << e.mass;
  }
  const std::string list = file("particle_sub_domain.out");
  EXPECT_NE(list.find("#%water"), std::string::npos) << list;
  EXPECT_NE(list.find("#%ground"), std::string::npos) << list;
  // The set-up energies are the balance of the first row of energy.out.
  const quentar_test::History h = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(h.rows.empty());
  const double internal = h.rows[0][h.column("Discrete particle - internal energy")];
  const double kinetic = h.rows[0][h.column("Discrete particle - kinetic energy")];
  EXPECT_NEAR(h.rows[0][h.column("Energy balance")], internal + kinetic, 1e-4 * std::max(1.0, internal + kinetic));
}

// The same model in mm-s-tonne: the same particle counts, masses (1 kg =
// 0.001 t) and energies (1 J = 1000 t mm2/s2). Both decks are set up with
// 5,000 particles and a charge of radius 0.45 m (450 mm), whose volume is
// sampled in a fraction of the samples of the 50 mm sphere.
TEST_F(ParticleDecks, MillimetreTonneDeckAgreesWithSi) {
  auto smaller = [](std::string text, const std::string& radius, const std::string& larger) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"         0         0     50000", "         0         0      5000"},
                                   {radius, larger}}) {
      EXPECT_NE(text.find(from), std::string::npos) << from;
      if (text.find(from) != std::string::npos) text.replace(text.find(from), from.size(), to);
    }
    return text;
  };
  ASSERT_EQ(run_text(smaller(deck_text("air_tnt_sphere.k"), "      0.05       0.0\n", "      0.45       0.0\n")).status, 0);
  const std::vector<double> counts = report_values("Number of particles");
  const std::vector<double> mass = report_values("Mass");
  const std::vector<double> energy = report_values("Internal energy");
  const RunResult r = run_text(smaller(deck_text("air_tnt_sphere_mm.k"), "      50.0       0.0\n", "     450.0       0.0\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(report_values("Number of particles"), counts);
  const std::vector<double> mass_mm = report_values("Mass");
  const std::vector<double> energy_mm = report_values("Internal energy");
  ASSERT_EQ(mass_mm.size(), mass.size());
  for (std::size_t k = 0; k < mass.size(); ++k) {
    EXPECT_NEAR(mass_mm[k], 0.001 * mass[k], 1e-5 * mass[k]);
    EXPECT_NEAR(energy_mm[k], 1000.0 * energy[k], 1e-3 * energy[k]);
  }
}

// Set-up is the same for one thread and for four.
TEST_F(ParticleDecks, OneAndFourThreadsGiveTheSameParticles) {
  const std::string deck = deck_text("he_rod_gap.k");
  ASSERT_EQ(run_text(deck, "OMP_NUM_THREADS=1").status, 0);
  const std::string one = particle_report();
  const std::string energy_one = file("energy.out");
  ASSERT_EQ(run_text(deck, "OMP_NUM_THREADS=4").status, 0);
  EXPECT_EQ(particle_report(), one);
  EXPECT_EQ(file("energy.out"), energy_one);
}

// The parts that the particles load head particle_contact.out, then the
// total; the report names the entity.
TEST_F(ParticleDecks, ContactPartsHeadTheContactFile) {
  const RunResult r = run_deck("particles", "air_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string contact = file("particle_contact.out");
  const std::size_t block = contact.find("#%block (1)");
  ASSERT_NE(block, std::string::npos) << contact;
  EXPECT_EQ(contact.substr(block + 102, 10), "         1");
  EXPECT_NE(contact.find("#%TOTAL"), std::string::npos);
  EXPECT_EQ(report_values("Entity ID"), std::vector<double>{1.0});
}

// A box face on a symmetry plane is a wall whatever the command says.
TEST_F(ParticleDecks, SymmetryPlaneMakesTheFaceAWall) {
  std::string deck = deck_text("air_box.k");
  deck.replace(deck.find("         1         1         1         1         1         1\n"), 61,
               "         0         0         1         1         1         1\n");
  deck.replace(deck.find("*TIME"), 5, "*BC_SYMMETRY\n         1\n*TIME");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(report_values("bcx0"), std::vector<double>{1.0});
  EXPECT_EQ(report_values("bcy0"), std::vector<double>{0.0});
}

// Bad inputs: each stops the set-up with its message, an error record and
// status 1. Many of them are found after the particles are placed: those
// decks are set up with a tenth or less of their particles, their charges
// made large enough (0.45 m in the air box, 0.18 m in the triggered charge)
// and the air above the pool cut to 0.1 m, for the volume sampling to stop
// after a fraction of the samples a small sub-domain needs.
TEST_F(ParticleDecks, BadInputsAreInputErrors) {
  struct Case {
    const char* deck;
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"air_tnt_sphere.k", "*UNIT_SYSTEM\nSI\n", "", "Invalid unit system"},
      {"air_tnt_sphere.k", "         2\nTNT", "         1\nTNT", "Multiply defined sub-domain ID"},
      {"air_tnt_sphere.k", "AIR                0", "HELIUM             0", "Invalid material type"},
      {"air_tnt_sphere.k", "TNT                1", "TNT                7", "Invalid geometry ID"},
      {"air_tnt_sphere.k", "         0         0      1000", "         5         1      1000",
       "Invalid entity type"},
      {"air_tnt_sphere.k", "         0         0      1000", "         6         9      1000", "Invalid part ID"},
      {"air_tnt_sphere.k", "         0         0      1000", "         7         9      1000",
       "Invalid part set ID"},
      {"air_tnt_sphere.k", "         0         0      1000", "         0         0        -5", "Invalid value"},
      {"air_tnt_sphere.k", "       1.0       1.0       1.0\n", "       1.0       0.0       1.0\n", "Invalid value"},
      {"air_tnt_sphere.k", " 1000       0.0       0.0       0.0       0.0       0.0", " 1000       0.0       0.0      -1.0       0.0       0.0",
       "Invalid value"},
      {"air_tnt_sphere.k", "*TIME", "*PARTICLE_DOMAIN_CLEANUP\n      -1.0\n*TIME",
       "*PARTICLE_DOMAIN_CLEANUP at line 28,1 in file variant.k\n Invalid value"},
      // Lines are counted from the title: the mode is on line 26, the
      // geometry of the charge on line 17.
      {"air_tnt_sphere.k", "0.0       0.0         0\n*TIME", "0.0       0.0        77\n*TIME",
       "*PARTICLE_DETONATION at line 26,7 in file variant.k\n Invalid value (77)"},
      {"air_tnt_sphere.k", "TNT                1", "TNT                7",
       "*PARTICLE_HE at line 17,2 in file variant.k\n Invalid geometry ID"},
      // Commands that need the domain, and a domain with nothing to fill it.
      {"air_tnt_sphere.k",
       "*PARTICLE_DOMAIN\n         0         0      1000       0.0       0.0       0.0       0.0       0.0\n"
       "       0.0       0.0       0.0       1.0       1.0       1.0\n         1         1         1         1         1"
       "         1\n         0       0.0         0\n",
       "$\n$\n$\n$\n$\n",
       "*PARTICLE_AIR at line 11 in file variant.k\n There is no *PARTICLE_DOMAIN command"},
      {"air_tnt_sphere.k", "*PARTICLE_AIR\n\"surrounding air\"\n         1\nAIR                0\n*PARTICLE_HE\n\"charge\"\n"
       "         2\nTNT                1\n", "",
       "*PARTICLE_DOMAIN at line 6 in file variant.k\n The domain has no sub-domain"},
      // A box two million times longer than wide: the packing would try some
      // 10^4 candidates per particle in each of up to 20 passes.
      {"air_box_closed_mm.k", "       0.0       0.0       0.0    1000.0    1000.0    1000.0\n",
       "       0.0       0.0       0.0    2.15e9    1000.0    1000.0\n",
       "*PARTICLE_AIR at line 11 in file variant.k\n The sub-domain's geometry box is too thin or too elongated"},
      // Corners without a finite single-precision value (the box from x = 1e308
      // also inverted).
      {"air_tnt_sphere.k", "       0.0       0.0       0.0       1.0       1.0       1.0\n",
       "     1e308       0.0       0.0       1.0       1.0       1.0\n", "line 7,1 in file variant.k\n Invalid value"},
      {"air_tnt_sphere.k", "       0.0       0.0       0.0       1.0       1.0       1.0\n",
       "       0.0       0.0       0.0       1.0       1.0     1e31\n", "line 7,6 in file variant.k\n Invalid value"},
      {"air_tnt_sphere.k", "*TIME", "*POWDER_BURN\n         1         1\n       1.0       1.0\n*TIME",
       "No element of a powder-burn material (*MAT_POWDER_BURN) forms a grain to burn"},
      {"air_tnt_sphere.k", "TNT                1\n", "USER               1\n    1630.0     7.0e9       1.0       0.3    6930.0\n",
       "High explosive gamma must be larger than 1"},
      {"air_tnt_sphere.k", "TNT                1\n", "USER               1\n    1630.0     7.0e9      1.29       0.8    6930.0\n",
       "High explosive co-volume must be smaller than 0.74"},
      {"air_tnt_sphere.k", "TNT                1\n", "USER               1\n    1630.0     7.0e9      1.29       0.3       -17\n",
       "Invalid curve/function ID (17)"},
      {"air_tnt_sphere.k", "TNT                1\n", "USER               1\n       0.0     7.0e9      1.29       0.3    6930.0\n",
       "Invalid value"},
      {"air_tnt_sphere.k", "*PARTICLE_HE\n\"charge\"\n         2\nTNT", "*PARTICLE_SOIL\n\"charge\"\n         2\nUSER",
       "Invalid value"},
      {"air_tnt_sphere.k", "0.5       0.5       0.5      0.45", "5.5       0.5       0.5      0.45",
       "Geometry outside global domain or completely overlapped by other sub-domain"},
      {"air_tnt_sphere.k", "AIR                0", "AIR                1",
       "Geometry outside global domain or completely overlapped by other sub-domain"},
      {"air_tnt_sphere.k", "*PARTICLE_AIR", "*PARTICLE_DOMAIN\n         0         0       100\n"
       "       0.0       0.0       0.0       1.0       1.0       1.0\n\n\n*PARTICLE_AIR",
       "Only one global domain is allowed"},
      {"air_tnt_sphere.k", "TNT                1", "TNT                1       0.0      33.0",
       "Invalid curve/function ID"},
      {"air_tnt_sphere.k", "*PARTICLE_HE\n\"charge\"\n         2\nTNT", "*PARTICLE_SPH\n\"charge\"\n         2\nSTEEL",
       "Invalid material ID"},
      {"air_tnt_sphere.k", "         0       0.0         0\n*PARTICLE_AIR", "         2       0.0         0\n*PARTICLE_AIR",
       "The distance-grid switch (line 4, field 1) must be 0 or 1"},
      {"air_tnt_sphere.k", "         0       0.0         0\n*PARTICLE_AIR", "         1     -0.01         0\n*PARTICLE_AIR",
       "The distance-grid cell size (line 4, field 2) must not be negative"},
      {"air_tnt_sphere.k", "         0       0.0         0\n*PARTICLE_AIR", "         1     1e-12         0\n*PARTICLE_AIR",
       "more than 10^8 nodes"},
      {"air_block.k", "AIR                0", "AIR                1\n*GEOMETRY_BOX\n\"in the block\"\n         1         0\n"
       "      0.45      0.45      0.45      0.55      0.55      0.55\n       0.0",
       "All air particles are inside parts included in the particle-structure contact"},
      {"tnt_triggered.k", "fcn(5)", "fcn(44)", "Invalid function ID (44)"},
      {"soil_blast.k", "1.0e8       0.3       0.1", "0.0       0.3       0.1", "Invalid value"},
      {"soil_blast.k", "1.0e8       0.3       0.1", "1.0e8      -0.3       0.1", "Invalid value"},
      {"soil_blast.k", "1.0e8       0.3       0.1", "1.0e8       0.3      -0.1", "Invalid value"},
      {"piston.k", "         0       0.0         0\n*PARTICLE_AIR", "         1       0.0         0\n*PARTICLE_AIR",
       "is not supported for structure parts that can move: node 1 of the loaded parts has not the constraint code 7 "
       "(fixed in x, y and z); only the constraint codes of *NODE count"},

      {"soil_water.k", "*TIME", "*KORVEL\n       0.0       1.0\n*TIME",
       "is not supported with soil particles in the *PARTICLE_DOMAIN"},
      {"piston.k", "*END", "*BETA\n        11\n*END",
       "Option word 11 hands the particle-structure contact to the GPU particle module, which is not on (*GPU field 3)"},
  };
  using Edits = std::vector<std::pair<std::string, std::string>>;
  const std::map<std::string, Edits> smaller = {
      {"air_tnt_sphere.k", {{"         0         0     50000", "         0         0      1000"},
                            {"      0.05       0.0\n", "      0.45       0.0\n"}}},
      {"tnt_triggered.k", {{"         0         0     10000", "         0         0      1000"},
                           {"      0.04       0.0\n", "      0.18       0.0\n"}}},
      {"soil_water.k", {{"         0         0     20000", "         0         0      2000"},
                        {"       0.0       0.0       0.0       1.0       1.0       1.0\n",
                         "       0.0       0.0       0.0       1.0       1.0       0.4\n"}}},
  };
  for (const Case& c : cases) {
    std::string text = deck_text(c.deck);
    const auto edits = smaller.find(c.deck);
    for (const auto& [from, to] : edits == smaller.end() ? Edits{} : edits->second) {
      ASSERT_NE(text.find(from), std::string::npos) << from;
      text.replace(text.find(from), from.size(), to);
    }
    expect_input_error(text, {{c.from, c.to}}, c.message);
  }
}

// The thermal velocities of the gas draw from the one global seed: a plain
// "*PARAMETER seed" sets it as "*PARAMETER_GLOBAL" does (it used to define
// a second parameter that nothing read), and another seed gives other
// velocities than the default one.
TEST_F(ParticleDecks, APlainSeedParameterSetsTheSeedOfTheDraws) {
  std::string text = deck_text("air_box_closed.k");
  const std::size_t at = text.find("*TIME");
  ASSERT_NE(at, std::string::npos);
  std::vector<std::string> energies;
  for (const char* lines : {"", "*PARAMETER\nseed = 5\n", "*PARAMETER_GLOBAL\nseed = 5\n"}) {
    const RunResult r = run_text(std::string(text).insert(at, lines));
    ASSERT_EQ(r.status, 0) << r.output;
    energies.push_back(file("energy.out"));
  }
  EXPECT_NE(energies[0], energies[2]);
  EXPECT_EQ(energies[1], energies[2]);
}

}  // namespace
