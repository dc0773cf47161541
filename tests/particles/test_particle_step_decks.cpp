// The particle step through the executable: a closed box of air at rest
// keeps its state (energy, kinetic and grid pressure, temperature, the
// sensor's static pressure) in SI and in mm-s-tonne; an open face lets
// particles out with exactly the energy booked as the flux; a detonated
// TNT charge converts its chemical energy into gas energy, also when a
// trigger curve fires it later, a charge with a burn-time curve burns at
// the rate of the curve; one and four threads
// write the same rows; a run continued from its dump appends the rows of
// the uninterrupted run (also SPH-coupled particles dumped while their
// neighbour lists are reused).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;
using namespace result_db;

class ParticleStepDecks : public quentar_test::RunFolder {
 protected:
  RunResult run_in(const std::string& sub, const std::string& deck, const std::string& launcher = "") const {
    std::filesystem::create_directories(folder_ / sub);
    return quentar_test::run_quentar("i='" + quentar_test::deck_path("particles", deck) + "'", folder_ / sub, launcher);
  }
  History history(const std::string& sub, const std::string& name) const {
    const History h = quentar_test::read_history(folder_ / sub / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }
  // Runs a deck of tests/decks/particles with its 10,000 particles set to
  // 3,000 in the subfolders "one" and "four", on one and on four threads.
  void run_coarse_on_one_and_four_threads(const std::string& name) const {
    std::ifstream in(quentar_test::deck_path("particles", name));
    std::stringstream text;
    text << in.rdbuf();
    std::string deck = text.str();
    const std::string count = "         0         0     10000";
    ASSERT_NE(deck.find(count), std::string::npos);
    deck.replace(deck.find(count), count.size(), "         0         0      3000");
    for (const char* sub : {"one", "four"}) {
      std::filesystem::create_directories(folder_ / sub);
      std::ofstream(folder_ / sub / "deck.k") << deck;
    }
    ASSERT_EQ(quentar_test::run_quentar("i=deck.k", folder_ / "one", quentar_test::with_threads(1)).status, 0);
    ASSERT_EQ(quentar_test::run_quentar("i=deck.k", folder_ / "four", quentar_test::with_threads(4)).status, 0);
  }
  // Runs a deck of a charge into its own folder; its particle_domain.out.
  History charge_run(const std::string& sub, const std::string& deck) const {
    const RunResult r = run_in(sub, deck);
    EXPECT_EQ(r.status, 0) << r.output;
    return history(sub, "particle_domain.out");
  }
  // The records of the last state of the result database.
  std::vector<Record> last_state(const std::string& sub) const {
    const Database d = read_main(folder_ / sub / "quentar.qnt");
    for (int state = 99; state >= 0; --state) {
      char leaf[32];
      std::snprintf(leaf, sizeof leaf, "quentar_%04d.qnt", state);
      if (std::filesystem::exists(folder_ / sub / leaf)) return read_state(folder_ / sub / leaf, d.header).records;
    }
    return {};
  }
  // The values of a particle field of the last state: a scalar field by its
  // name, or (name empty) the output velocities, x, y, z per particle.
  std::vector<float> last_particle_field(const std::string& sub, const std::string& name) const {
    std::vector<float> values;
    for (const Record& r : last_state(sub)) {
      const bool wanted = name.empty() ? r.tag() == 1052 && r.i32(4) == 2001 : r.tag() == 1051 && r.name_at(20) == name;
      if (!wanted) continue;
      for (std::size_t at = name.empty() ? 20 : 60; at + 4 <= r.bytes.size(); at += 4) values.push_back(r.f32_at(at));
    }
    return values;
  }
  // The sum of columns of every row; the spread of the sums relative to the first.
  static double spread(const History& h, const std::vector<std::string>& columns) {
    double lo = 1e300, hi = -1e300, first = 0.0;
    for (std::size_t k = 0; k < h.rows.size(); ++k) {
      double sum = 0.0;
      for (const std::string& c : columns) sum += h.rows[k][h.column(c)];
      if (k == 0) first = sum;
      lo = std::min(lo, sum), hi = std::max(hi, sum);
    }
    return (hi - lo) / std::abs(first);
  }
};

double mean(const std::vector<float>& v) {
  double s = 0.0;
  for (const float x : v) s += x;
  return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

const std::vector<std::string> kGasEnergies = {"Kinetic energy - air", "Thermal energy - air",
                                               "Kinetic energy - high explosive", "Thermal energy - high explosive",
                                               "Chemical energy - high explosive"};

// Air at 293 K and 1.2 kg/m3: the kinetic pressure rho R T / M is 100.8 kPa;
// the grid pressure applies the dense-gas factor of the co-volume 0.03
// (1.0886), the sensor subtracts the atmosphere and applies the factor only
// above it. The energies are written to 5 digits: the totals stay within
// the rounding of the columns.
TEST_F(ParticleStepDecks, ClosedAirBoxKeepsItsState) {
  struct Case {
    const char* deck;
    double stress, density, length;  // model units per Pa, per kg/m3 and per m
  };
  for (const Case& c : {Case{"air_box_closed.k", 1.0, 1.0, 1.0}, Case{"air_box_closed_mm.k", 1e-6, 1e-12, 1e3}}) {
    SCOPED_TRACE(c.deck);
    const RunResult r = run_in(c.deck, c.deck);
    ASSERT_EQ(r.status, 0) << r.output;
    const History domain = history(c.deck, "particle_domain.out");
    ASSERT_GE(domain.rows.size(), 8u);
    EXPECT_LT(spread(domain, kGasEnergies), 1e-4);
    EXPECT_GT(domain.rows.back()[domain.column("Number of gas-gas particle collisions")], 1000.0);
    // No energy leaves a closed box; the momentum stays a small share of
    // the particles' momentum magnitudes (1.2 kg at 460 m/s mean speed).
    const double unit_momentum = 1.2 * 460.0 * std::sqrt(c.stress / c.density);
    for (const auto& row : domain.rows) {
      EXPECT_EQ(row[domain.column("Energy flux across boundary of computational domain")], 0.0);
      for (const char* p : {"X-momentum - air", "Y-momentum - air", "Z-momentum - air"})
        EXPECT_LT(std::abs(row[domain.column(p)]), 0.02 * unit_momentum) << p;
    }
    const History energy = history(c.deck, "energy.out");
    EXPECT_LT(spread(energy, {"Energy balance"}), 1e-4);

    // Sensor 7 at the centre stays; sensor 8, 1 mm above the floor, samples
    // half its sphere (its volume halved: the same density) and drifts with
    // the mean velocity of its particles.
    const History sensor = history(c.deck, "particle_sensor.out");
    ASSERT_GE(sensor.rows.size(), 10u);
    const auto floor = sensor.rows_of("Sensor id", 8);
    ASSERT_GE(floor.size(), 5u);
    EXPECT_EQ(sensor.rows_of("Sensor id", 7).back()[sensor.column("Z-coordinate")], 0.5 * c.length);
    EXPECT_NE(floor.back()[sensor.column("Z-coordinate")], 0.001 * c.length);
    EXPECT_NEAR(floor.back()[sensor.column("Z-coordinate")], 0.001 * c.length, 0.005 * c.length);
    for (const auto& row : sensor.rows) {
      EXPECT_NEAR(row[sensor.column("Air density")], 1.2 * c.density, 0.04 * 1.2 * c.density);
      // The written overpressure back to the kinetic pressure of the sphere
      // (the dense-gas factor, 1.0886 here, scales the part above the
      // atmosphere): still air reads within 2.5 kPa of the atmosphere, steadily (the
      // factor on the whole pressure made the reading jump by 9.5 kPa).
      const double written = row[sensor.column("Static gas pressure")] / c.stress;
      const double kinetic = written <= 0.0 ? written + 101300.0 : 101300.0 + written / 1.0886;
      EXPECT_NEAR(kinetic, 100800.0, 0.03 * 100800.0);
      EXPECT_LT(std::abs(written), 2500.0);
    }

    const std::vector<float> temperature = last_particle_field(c.deck, "Temperature");
    ASSERT_GE(temperature.size(), 19000u);
    EXPECT_NEAR(mean(temperature), 293.0, 0.03 * 293.0);
    const std::vector<float> pressure = last_particle_field(c.deck, "Pressure");
    ASSERT_EQ(pressure.size(), temperature.size());
    EXPECT_NEAR(mean(pressure) / c.stress, 109700.0, 0.03 * 109700.0);
    // The output velocity of the gas is the local mean flow, near rest: far
    // below the thermal speed of about 500 m/s.
    const std::vector<float> velocity = last_particle_field(c.deck, "");
    ASSERT_EQ(velocity.size(), 3 * temperature.size());
    double square = 0.0;
    for (const float v : velocity) square += double{v} * v;
    const double rms = std::sqrt(square / static_cast<double>(temperature.size()));
    const double speed = std::sqrt(c.stress / c.density);  // model units per m/s
    EXPECT_GT(rms, 0.0);
    EXPECT_LT(rms, 50.0 * speed);
  }
}

// "*VELOCITY_CAP" with a gas cap of 300 m/s (thermal speeds are about
// 500 m/s): after each step no gas particle is faster, so the translational
// energy (1/2 of 0.6 x 252 kJ uncapped) stays below 1/2 1.2 kg (300 m/s)^2.
TEST_F(ParticleStepDecks, VelocityCapHoldsTheGasParticles) {
  std::ifstream in(quentar_test::deck_path("particles", "air_box_closed.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string deck = text.str();
  deck.replace(deck.find("*OUTPUT\n"), 8, "*VELOCITY_CAP\n       0.0       0.0     300.0\n*OUTPUT\n");
  std::filesystem::create_directories(folder_ / "cap");
  std::ofstream(folder_ / "cap" / "deck.k") << deck;
  const RunResult r = quentar_test::run_quentar("i=deck.k", folder_ / "cap");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(file("cap/quentar.info").find("Discrete particles"), std::string::npos);
  const History domain = history("cap", "particle_domain.out");
  ASSERT_GE(domain.rows.size(), 8u);
  // Internal energy of the air: 0.4 of the uncapped 252 kJ, at most the
  // capped translational energy on top. The cap acts after the energies of
  // a step are summed: the row of the first step is still uncapped.
  const double internal = 0.4 * 252000.0, capped = 0.5 * 1.2 * 300.0 * 300.0;
  auto total = [&](const std::vector<double>& row) {
    return row[domain.column("Kinetic energy - air")] + row[domain.column("Thermal energy - air")];
  };
  EXPECT_NEAR(total(domain.rows.front()), 252000.0, 0.02 * 252000.0);
  for (std::size_t k = 1; k < domain.rows.size(); ++k)
    EXPECT_LT(total(domain.rows[k]), 1.02 * (internal + capped)) << "t = " << domain.rows[k][0];
}

// The x-max face is open: particles leave, the flux column grows by their
// energy and the energy of the particles in the box plus the flux stays.
TEST_F(ParticleStepDecks, OpenFaceLetsTheEnergyOfLeavingParticlesOut) {
  const RunResult r = run_in("open", "air_box_open.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History domain = history("open", "particle_domain.out");
  ASSERT_GE(domain.rows.size(), 8u);
  const int flux = domain.column("Energy flux across boundary of computational domain");
  std::vector<std::string> total = kGasEnergies;
  total.push_back("Energy flux across boundary of computational domain");
  EXPECT_LT(spread(domain, total), 1e-4);
  const double start = domain.rows.front()[domain.column("Thermal energy - air")];
  EXPECT_GT(domain.rows.back()[flux], 0.02 * start);
  for (std::size_t k = 1; k < domain.rows.size(); ++k) EXPECT_GE(domain.rows[k][flux], domain.rows[k - 1][flux]);
  const History sub = history("open", "particle_sub_domain.out");
  ASSERT_GE(sub.rows.size(), 8u);
  EXPECT_LT(sub.rows.back()[sub.column("Number of particles")], 0.98 * sub.rows.front()[sub.column("Number of particles")]);
  EXPECT_LT(spread(history("open", "energy.out"), {"Energy balance"}), 1e-4);
}

// TNT of radius 40 mm, 7 GJ/m3: the chemical energy e V is converted
// completely once the front has crossed the charge (40 mm / 6930 m/s), and
// the gas gains exactly what the charge loses.
TEST_F(ParticleStepDecks, DetonatedChargeConvertsItsChemicalEnergy) {
  const History domain = charge_run("tnt", "tnt_charge.k");
  ASSERT_GE(domain.rows.size(), 10u);
  const int chemical = domain.column("Chemical energy - high explosive");
  const double volume = 4.0 / 3.0 * M_PI * 0.04 * 0.04 * 0.04;
  EXPECT_NEAR(domain.rows.front()[chemical], 7.0e9 * volume, 0.02 * 7.0e9 * volume);
  for (const auto& row : domain.rows) {
    if (row[0] > 1.1 * 0.04 / 6930.0) {
      EXPECT_EQ(row[chemical], 0.0) << "t = " << row[0];
    }
  }
  EXPECT_LT(spread(domain, kGasEnergies), 1e-4);
  EXPECT_GT(domain.rows.back()[domain.column("Kinetic energy - high explosive")], 0.1 * 7.0e9 * volume);
  EXPECT_LT(spread(history("tnt", "energy.out"), {"Energy balance"}), 1e-4);
  // Every explosive particle has burnt.
  const std::vector<float> burnt = last_particle_field("tnt", "Burn fraction");
  double he = 0.0;
  for (const float b : burnt) he += b;
  EXPECT_GT(he, 100.0);
}

// After about ten wave transits (1 ms) the gas of air and detonation
// products is at rest: its kinetic pressure (gamma - 1) E / V lies between
// that of the products (gamma 1.29) and that of air (1.4) for the total
// energy E in the box, and the written grid pressure exceeds it by the
// dense-gas factor of the particles' co-volume (at most 1.4 here). The
// charge is set up with 3,000 particles instead of 10,000: the gas settles
// the same way on fewer, larger particles.
TEST_F(ParticleStepDecks, DetonatedChargeSettlesToTheMixturePressure) {
  std::ifstream in(quentar_test::deck_path("particles", "tnt_charge.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string deck = text.str();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"    1.5e-5\n", "    1.0e-3\n"},
                                 {"      5e-6      1e-6\n", "      5e-4      5e-5\n"},
                                 {"         0         0     10000", "         0         0      3000"}})
    deck.replace(deck.find(from), from.size(), to);
  std::filesystem::create_directories(folder_ / "settled");
  std::ofstream(folder_ / "settled" / "deck.k") << deck;
  const RunResult r = quentar_test::run_quentar("i=deck.k", folder_ / "settled");
  ASSERT_EQ(r.status, 0) << r.output;
  const History domain = history("settled", "particle_domain.out");
  ASSERT_GE(domain.rows.size(), 10u);
  double energy = 0.0;
  for (const std::string& c : kGasEnergies) energy += domain.rows.back()[domain.column(c)];
  const double volume = 0.4 * 0.4 * 0.4;
  const double pressure = mean(last_particle_field("settled", "Pressure"));
  EXPECT_GT(pressure, 0.29 * energy / volume);
  EXPECT_LT(pressure, 1.4 * 0.4 * energy / volume);
}

// The detonation waits for its trigger curve (positive from 4 us): the
// charge keeps its chemical energy until then and is converted within one
// front transit after it.
TEST_F(ParticleStepDecks, TriggerCurveFiresTheDetonationOnce) {
  const History domain = charge_run("trigger", "tnt_triggered.k");
  ASSERT_GE(domain.rows.size(), 10u);
  const int chemical = domain.column("Chemical energy - high explosive");
  const double c0 = domain.rows.front()[chemical], fire = 4e-6, front = 0.04 / 6930.0;
  ASSERT_GT(c0, 0.0);
  for (const auto& row : domain.rows) {
    if (row[0] < fire) {
      EXPECT_EQ(row[chemical], c0) << "t = " << row[0];
    } else if (row[0] > fire + front + 1e-6) {
      EXPECT_EQ(row[chemical], 0.0) << "t = " << row[0];
    }
  }
  EXPECT_LT(spread(domain, kGasEnergies), 1e-4);
}

// The burn-time curve (10 us) burns each explosive particle from the time
// the front reaches it (r / D): while every particle burns, the stored
// chemical energy is C0 (1 - (t - 0.75 R / D) / tau), the mean over the
// sphere. The energy stays balanced.
TEST_F(ParticleStepDecks, BurnTimeCurveBurnsTheChargeGradually) {
  const History domain = charge_run("burn", "tnt_burn.k");
  ASSERT_GE(domain.rows.size(), 10u);
  const int chemical = domain.column("Chemical energy - high explosive");
  const double c0 = domain.rows.front()[chemical], tau = 1e-5, front = 0.04 / 6930.0;
  int checked = 0;
  for (std::size_t k = 1; k < domain.rows.size(); ++k) {
    const double t = domain.rows[k][0];
    EXPECT_LE(domain.rows[k][chemical], domain.rows[k - 1][chemical]);
    if (t < front + 2e-7 || t > tau) continue;
    EXPECT_NEAR(domain.rows[k][chemical] / c0, 1.0 - (t - 0.75 * front) / tau, 0.03) << "t = " << t;
    ++checked;
  }
  EXPECT_GE(checked, 3);
  EXPECT_GT(domain.rows.back()[chemical], 0.0);
  EXPECT_LT(spread(domain, kGasEnergies), 1e-4);
  EXPECT_LT(spread(history("burn", "energy.out"), {"Energy balance"}), 1e-4);
  // Part-burnt particles in the last state.
  int partial = 0;
  for (const float b : last_particle_field("burn", "Burn fraction")) partial += b > 0.05f && b < 0.95f ? 1 : 0;
  EXPECT_GT(partial, 50);
}

// A TNT charge blows into a layer of damp soil: the grains touch with
// friction and damping, so the soil's friction and damping work grow from
// 0 and the grains store elastic energy; the energy balance of the whole
// particle system stays flat, and one and four threads write the same rows.
// The layer is set up with 3,000 particles instead of 10,000 (larger grains
// take the same blast).
TEST_F(ParticleStepDecks, SoilLayerTakesTheBlastWithFrictionAndDamping) {
  ASSERT_NO_FATAL_FAILURE(run_coarse_on_one_and_four_threads("soil_blast.k"));
  const History domain = history("one", "particle_domain.out");
  ASSERT_GE(domain.rows.size(), 20u);
  const auto& first = domain.rows.front();
  const auto& last = domain.rows.back();
  EXPECT_GT(last[domain.column("Kinetic energy - soil")], first[domain.column("Kinetic energy - soil")]);
  EXPECT_GT(last[domain.column("Friction energy - soil")], 0.0);
  EXPECT_GT(last[domain.column("Damping energy - soil")], 0.0);
  double elastic = 0.0;
  for (const auto& row : domain.rows) elastic = std::max(elastic, row[domain.column("Elastic energy - soil")]);
  EXPECT_GT(elastic, 0.0);
  // The balance of the particle system (820 kJ) moves by a small share of
  // the work the soil took up.
  const double work = last[domain.column("Kinetic energy - soil")] + elastic +
                      last[domain.column("Friction energy - soil")] + last[domain.column("Damping energy - soil")];
  EXPECT_GT(work, 1e4);
  const History energy = history("one", "energy.out");
  const int balance = energy.column("Energy balance");
  for (const auto& row : energy.rows)
    EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.02 * work);
  for (const char* name : {"particle_domain.out", "energy.out"}) {
    std::ifstream a(folder_ / "one" / name), b(folder_ / "four" / name);
    std::stringstream ta, tb;
    ta << a.rdbuf();
    tb << b.rdbuf();
    EXPECT_EQ(ta.str(), tb.str()) << name;
  }
}

// Two soil grains released from their casings meet head-on at +-1 m/s and
// rebound alone: the soil's kinetic energy after the impact is e^2 times
// the energy before, e = exp(-pi z / sqrt(1 - z^2)) with z = c / (2
// sqrt(k m / 2)) = sqrt(2) times the damping ratio; the damping column takes
// what the kinetic energy loses, energy.out books it as particle internal
// energy with the balance flat, and one and four threads write the same rows.
// The right casing starts 1.516 mm from the left one instead of 10 mm, so
// that the grains meet near 0.54 ms (between two rows of the output, as
// they do at 4.8 ms), and the run ends at 1 ms instead of 10 ms; the domain
// box keeps 1 mm around the grains (5.2 mm radius) where they move. The
// wet soil runs the same pair law with its own density and damping ratio:
// the four-thread run of the user soil covers the code of both (each run
// spends some 2 s sampling the volumes of the two casings).
TEST_F(ParticleStepDecks, SoilGrainPairReboundsWithItsDampingRestitution) {
  struct Case {
    const char* name;
    const char* soil;  // replaces the USER soil words of the deck
    double zeta;
    bool four;  // also run on four threads and compared
  };
  const std::string base = [] {
    std::ifstream in(quentar_test::deck_path("particles", "soil_grain_pair.k"));
    std::stringstream t;
    t << in.rdbuf();
    std::string text = t.str();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                       "11, 0.02, 0.00, 0.00\n12, 0.03, 0.00, 0.00\n13, 0.03, 0.01, 0.00\n"
                                       "14, 0.02, 0.01, 0.00\n15, 0.02, 0.00, 0.01\n16, 0.03, 0.00, 0.01\n"
                                       "17, 0.03, 0.01, 0.01\n18, 0.02, 0.01, 0.01\n",
                                       "11, 0.011516, 0.00, 0.00\n12, 0.021516, 0.00, 0.00\n13, 0.021516, 0.01, 0.00\n"
                                       "14, 0.011516, 0.01, 0.00\n15, 0.011516, 0.00, 0.01\n16, 0.021516, 0.00, 0.01\n"
                                       "17, 0.021516, 0.01, 0.01\n18, 0.011516, 0.01, 0.01\n"},
                                   {"     -0.05     -0.05     -0.05      0.08      0.05      0.05\n",
                                    "    -0.002    -0.002    -0.002    0.0235     0.012     0.012\n"},
                                   {"*TIME\n      1e-2       0.0       0.0      2e-7\n",
                                    "*TIME\n      1e-3       0.0       0.0      2e-7\n"}}) {
      EXPECT_NE(text.find(from), std::string::npos) << from;
      if (text.find(from) != std::string::npos) text.replace(text.find(from), from.size(), to);
    }
    return text;
  }();
  for (const Case& c : {Case{"user", "USER     ", 0.1, true}, Case{"wet", "WET      ", 0.005, false}}) {
    SCOPED_TRACE(c.name);
    std::string text = base;
    for (const char* grain : {"USER               1", "USER               2"}) {
      const std::size_t at = text.find(grain);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 9, c.soil);
    }
    for (const int threads : {1, 4}) {
      if (threads == 4 && !c.four) continue;
      const std::filesystem::path sub = folder_ / (std::string(c.name) + std::to_string(threads));
      std::filesystem::create_directories(sub);
      std::ofstream(sub / "deck.k") << text;
      const RunResult r = quentar_test::run_quentar("i='deck.k'", sub, quentar_test::with_threads(threads));
      ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::string one = std::string(c.name) + "1";
    const History domain = history(one, "particle_domain.out");
    ASSERT_GE(domain.rows.size(), 100u);
    const int ks = domain.column("Kinetic energy - soil"), ds = domain.column("Damping energy - soil");
    const int fs = domain.column("Friction energy - soil"), es = domain.column("Elastic energy - soil");
    // Released at the first step, the grains carry 2 x m / 2 x 1^2 until they meet.
    const double before = domain.rows[1][ks];
    const double mass = c.zeta == 0.1 ? 1800.0e-6 : 2020.0e-6;
    EXPECT_NEAR(before, mass, 2e-3 * mass);
    const std::vector<double>& last = domain.rows.back();
    EXPECT_EQ(last[es], 0.0);  // apart again
    const double z = std::sqrt(2.0) * c.zeta;
    const double expected = std::exp(-3.141592653589793 * z / std::sqrt(1.0 - z * z));
    const double e = std::sqrt(last[ks] / before);
    EXPECT_NEAR(e, expected, 0.01 * expected);
    // Head-on: the friction takes nothing; the damping takes the lost energy.
    EXPECT_LT(last[fs], 1e-6 * before);
    EXPECT_NEAR(last[ds], before - last[ks], 5e-3 * before);
    const History energy = history(one, "energy.out");
    const std::vector<double>& end = energy.rows.back();
    EXPECT_NEAR(end[energy.column("Discrete particle - kinetic energy")], last[ks], 1e-3 * before);
    EXPECT_NEAR(end[energy.column("Discrete particle - internal energy")], last[ds], 1e-3 * before);
    const int balance = energy.column("Energy balance");
    // Flat after the impact; while the grains touch it moves by the
    // contact's stored energy sampled at the half step (about 1 %).
    EXPECT_NEAR(end[balance], energy.rows.front()[balance], 5e-3 * before);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.02 * before);
    if (!c.four) continue;
    for (const char* name : {"particle_domain.out", "energy.out"}) {
      std::ifstream a(folder_ / one / name), b(folder_ / (std::string(c.name) + "4") / name);
      std::stringstream ta, tb;
      ta << a.rdbuf();
      tb << b.rdbuf();
      EXPECT_EQ(ta.str(), tb.str()) << name;
    }
  }
}

// The detonated charge with 3,000 particles instead of 10,000 (the same
// 15 us, the front across the whole charge) on one and on four threads.
TEST_F(ParticleStepDecks, OneAndFourThreadsWriteTheSameRows) {
  ASSERT_NO_FATAL_FAILURE(run_coarse_on_one_and_four_threads("tnt_charge.k"));
  for (const char* name : {"particle_domain.out", "particle_sub_domain.out", "energy.out"}) {
    std::ifstream a(folder_ / "one" / name), b(folder_ / "four" / name);
    std::stringstream ta, tb;
    ta << a.rdbuf();
    tb << b.rdbuf();
    EXPECT_FALSE(ta.str().empty()) << name;
    EXPECT_EQ(ta.str(), tb.str()) << name;
  }
}

// The particle state lives in the dump: a run continued from the dump
// appends exactly the rows the uninterrupted run wrote after it. A closed
// box of air continues from 1.2e-4; a plate striking a block of
// SPH-coupled particles continues from 1.8e-4, while the neighbour lists
// built at 1.71e-4 are still in use (the next build falls at 2.14e-4): the
// continued run must rebuild the same lists, with the same order of every
// sum, from the dump (lists built afresh at the restart change the rows).
// The plate's run ends at 2.3e-4, past that next build, instead of 4e-4.
TEST_F(ParticleStepDecks, ContinuedRunAppendsTheRowsOfTheUninterruptedRun) {
  struct Case {
    const char* name;
    const char* folder;
    const char* deck;
    const char* output;     // the deck's output intervals
    const char* with_dump;  // the same with the dump interval
    const char* include;    // file the deck includes, "" for none
    const char* end;        // the end time replacing the deck's 4e-4, "" for the deck's own
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"air", "particles", "air_box_closed.k", "      5e-5      2e-5\n", "      5e-5      2e-5    1.2e-4\n", "", "",
       {"particle_domain.out", "particle_sensor.out"}},
      {"sph", "particles_sph", "metal_block_plate.k", "      1e-4      1e-5\n", "      1e-4      1e-5    1.8e-4\n",
       "plate.inc", "    2.3e-4", {"particle_domain.out", "sph_sensor.out", "energy.out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path sub = folder_ / c.name;
    std::filesystem::create_directories(sub);
    std::ifstream in(quentar_test::deck_path(c.folder, c.deck));
    std::stringstream text;
    text << in.rdbuf();
    std::string deck = text.str();
    const std::string output = c.output;
    ASSERT_NE(deck.find(output), std::string::npos);
    deck.replace(deck.find(output), output.size(), c.with_dump);
    if (std::string(c.end) != "") {
      const std::string end = "*TIME\n      4e-4";
      ASSERT_NE(deck.find(end), std::string::npos);
      deck.replace(deck.find(end), end.size(), std::string("*TIME\n") + c.end);
    }
    std::ofstream(sub / "deck.k") << deck;
    if (std::string(c.include) != "")
      std::filesystem::copy_file(quentar_test::deck_path(c.folder, c.include), sub / c.include,
                                 std::filesystem::copy_options::overwrite_existing);
    auto text_of = [&](const std::string& name) {
      std::ifstream file(sub / name);
      std::stringstream s;
      s << file.rdbuf();
      return s.str();
    };
    RunResult r = quentar_test::run_quentar("i=deck.k", sub);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> before;
    for (const std::string& name : c.files) before.push_back(text_of(name));
    r = quentar_test::run_quentar("d=quentar_database1.bin", sub);
    ASSERT_EQ(r.status, 0) << r.output;
    for (std::size_t k = 0; k < c.files.size(); ++k) {
      SCOPED_TRACE(c.files[k]);
      quentar_test::expect_continued_rows(before[k], text_of(c.files[k]));
    }
  }
}

}  // namespace
