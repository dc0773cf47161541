// The example gallery: each deck of examples/ runs through the executable at
// the default time-step factor and gives the answer its header states (the
// closed form or the experiment it quotes) and the energy balance it states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fracture/split_deck_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::History;
using quentar_test::read_history;
using Rows = std::vector<std::vector<double>>;

std::string example_path(const std::string& deck) { return std::string(QUENTAR_SOURCE_DIR) + "/examples/" + deck; }

class GalleryDeck : public quentar_test::RunFolder {
 protected:
  // Runs a deck of examples/ in the sub-folder `sub` of the test folder
  // (the test folder itself when empty) and expects a normal end.
  fs::path run_example(const std::string& deck, const std::string& sub = "", const std::string& more = "") const {
    const fs::path where = sub.empty() ? folder_ : folder_ / sub;
    fs::create_directories(where);
    const quentar_test::RunResult r =
        quentar_test::run_quentar("i='" + example_path(deck) + "' " + more, where, quentar_test::with_threads(1));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    return where;
  }

  History history(const std::string& name, const fs::path& where = {}) const {
    History h = read_history((where.empty() ? folder_ : where) / name);
    EXPECT_FALSE(h.columns.empty()) << name << " has no column header";
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name << " has no rows";
    return h;
  }
};

// The largest distance of the energy balance of energy.out from `reference`
// over all rows.
double balance_swing(const History& energy, double reference) {
  const int eb = energy.column("Energy balance");
  double swing = 0.0;
  for (const auto& r : energy.rows) swing = std::max(swing, std::fabs(r[eb] - reference));
  return swing;
}

// Mean of column c over the rows with t0 <= time.
double mean_after(const Rows& rows, int c, double t0) {
  double sum = 0.0;
  int n = 0;
  for (const auto& r : rows)
    if (r[0] >= t0) {
      sum += r[c];
      ++n;
    }
  return n > 0 ? sum / n : std::nan("");
}

// The two blocks: the model keeps its momentum at every row, the velocities
// swap as for equal elastic bars (the short blocks keep some vibration),
// the contact acts only during the impact, and the balance stays within
// 5 % of the initial kinetic energy (the swing of the half-step kinetic
// energy in blocks of four elements).
TEST_F(GalleryDeck, BlockContactKeepsMomentumAndSwapsTheVelocities) {
  run_example("block_contact.k");
  const double mass = 7850.0 * 10e-3 * 10e-3 * 20e-3, v = 10.0;
  const History parts = history("part.out");
  const int pz = parts.column("Momentum in Z-direction"), vz = parts.column("Velocity in Z-direction");
  const Rows model = parts.rows_of("Part id", 0);
  ASSERT_GE(model.size(), 40u);
  for (const auto& r : model) EXPECT_NEAR(r[pz], -mass * v, 1e-6 * mass * v) << "t = " << r[0];
  const double target = parts.rows_of("Part id", 1).back()[vz];
  const double striker = parts.rows_of("Part id", 2).back()[vz];
  EXPECT_LT(target, -0.9 * v);
  EXPECT_GT(target, -v);
  EXPECT_LT(std::fabs(striker), 0.1 * v);
  EXPECT_NEAR(target + striker, -v, 1e-5 * v);

  const History contact = history("contact.out");
  const int fz = contact.column("Contact force in Z-direction");
  const int elastic = contact.column("Elastic contact energy");
  double peak = 0.0;
  for (const auto& r : contact.rows) {
    // The gap of 0.1 mm closes at 10 us; the blocks part within two wave
    // transits (7.7 us) and a little.
    if (r[0] < 9.9e-6 || r[0] > 20e-6) {
      EXPECT_EQ(r[fz], 0.0) << "t = " << r[0];
    }
    peak = std::max(peak, std::fabs(r[fz]));
  }
  // rho c A v / 2 of the bar wave: 7850 x 5172 x 1e-4 x 5 = 20.3 kN.
  EXPECT_GT(peak, 15e3);
  EXPECT_LT(peak, 30e3);
  EXPECT_EQ(contact.rows.back()[elastic], 0.0);

  const History energy = history("energy.out");
  const double kinetic = 0.5 * mass * v * v;
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  EXPECT_NEAR(energy.rows.front()[energy.column("Energy balance")], kinetic, 1e-4 * kinetic);
  EXPECT_LE(balance_swing(energy, kinetic), 0.05 * kinetic);
  EXPECT_GT(energy.rows.back()[ek], 0.85 * kinetic);
}

// The charge under the plate: the plate's impulse lies between the
// products stopping on it (the solid-angle share of sqrt(2 M E)) and 1.3
// times that (it is 438 Ns against the estimate of 406 Ns, far below the
// 812 Ns of a fully reflected gas); the plate's momentum is that impulse;
// the balance stays within 0.1 % of the energy the model starts with.
TEST_F(GalleryDeck, TntChargeGivesThePlateTheImpulseOfItsSolidAngle) {
  run_example("tnt_plate.k");
  const std::string info = file("quentar.info");
  // The charge of the report: its mass and its chemical energy.
  const std::size_t he = info.find("  Material type               TNT");
  ASSERT_NE(he, std::string::npos) << info;
  auto value_after = [&](const std::string& label) {
    const std::size_t at = info.find(label, he);
    return at == std::string::npos ? std::nan("") : std::stod(info.substr(at + label.size()));
  };
  const double charge = value_after("  Mass                        ");
  const double chemical = value_after("  Internal energy             ");
  EXPECT_NEAR(charge, 1.0, 0.01);
  EXPECT_NEAR(chemical, 4.29e6, 0.01e6);

  // The integral of cos(theta) over the plate's solid angle seen from the
  // charge centre: a square of half-width 0.25 m at 0.25 m.
  double cosine_solid_angle = 0.0;
  const int n = 200;
  const double b = 0.25, h = 0.25, dA = (2 * b / n) * (2 * b / n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = -b + (i + 0.5) * 2 * b / n, y = -b + (j + 0.5) * 2 * b / n;
      const double r2 = x * x + y * y + h * h;
      cosine_solid_angle += dA * h * h / (r2 * r2);
    }
  EXPECT_NEAR(cosine_solid_angle, 1.741, 0.001);
  const double estimate = cosine_solid_angle / (4 * std::numbers::pi) * std::sqrt(2 * charge * chemical);

  const History contact = history("particle_contact.out");
  const Rows plate = contact.rows_of("Part id", 1);
  ASSERT_GE(plate.size(), 50u);
  const int iz = contact.column("Total impulse in Z-direction");
  const double impulse = plate.back()[iz];
  EXPECT_GT(impulse, estimate);
  EXPECT_LT(impulse, 1.3 * estimate);
  // Complete after 0.5 ms: the last 0.1 ms adds under 1 %.
  for (const auto& r : plate)
    if (r[0] >= 5e-4) {
      EXPECT_NEAR(r[iz], impulse, 0.01 * impulse) << "t = " << r[0];
    }
  const double sideways = std::hypot(plate.back()[contact.column("Total impulse in X-direction")],
                                     plate.back()[contact.column("Total impulse in Y-direction")]);
  EXPECT_LT(sideways, 0.01 * impulse);

  const History parts = history("part.out");
  const Rows steel = parts.rows_of("Part id", 1);
  const double plate_mass = 7850.0 * 0.5 * 0.5 * 0.02;
  EXPECT_NEAR(steel.back()[parts.column("Physical mass")], plate_mass, 1e-4 * plate_mass);
  EXPECT_NEAR(steel.back()[parts.column("Momentum in Z-direction")], impulse, 0.01 * impulse);
  EXPECT_NEAR(steel.back()[parts.column("Velocity in Z-direction")], impulse / plate_mass, 0.01 * impulse / plate_mass);

  const History energy = history("energy.out");
  const double start = energy.rows.front()[energy.column("Energy balance")];
  EXPECT_GT(start, chemical);
  EXPECT_LE(balance_swing(energy, start), 1e-3 * start);
}

// The collapsing column: the flow sensors see the front at x/a = 1.5, 2,
// 2.5 and 3 at the non-dimensional times of the experiment (within 10 % of
// its band) and never before the shallow-water front; the water keeps its
// mass and the balance stays within 1 % of the work of gravity.
TEST_F(GalleryDeck, SphDamBreakFrontFollowsTheExperiment) {
  run_example("sph_dam_break.k");
  const double a = 0.2, scale = std::sqrt(2.0 * 9.81 / a);
  const History flow = history("sph_sensor_flow.out");
  const int mass_column = flow.column("Flow");
  const struct {
    int sensor;
    double x, low, high;
  } band[] = {{1, 1.5, 1.15, 1.24}, {2, 2.0, 1.66, 1.72}, {3, 2.5, 2.16, 2.20}, {4, 3.0, 2.55, 2.72}};
  for (const auto& b : band) {
    SCOPED_TRACE(b.x);
    const Rows rows = flow.rows_of("Sensor id", b.sensor);
    const auto first = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[mass_column] > 0.0; });
    ASSERT_NE(first, rows.end());
    const double arrival = (*first)[0] * scale;
    EXPECT_GE(arrival, 0.9 * b.low);
    EXPECT_LE(arrival, 1.1 * b.high);
    EXPECT_GT(arrival, (b.x - 1.0) / 2.0);
  }
  const History parts = history("part.out");
  for (const auto& r : parts.rows_of("Part id", 1)) EXPECT_NEAR(r[parts.column("Physical mass")], 3.2, 1e-5);

  const History energy = history("energy.out");
  const int work = energy.column("External - mechanical work");
  double largest = 0.0;
  for (const auto& r : energy.rows) largest = std::max(largest, std::fabs(r[work]));
  EXPECT_GT(largest, 3.0);
  EXPECT_LE(balance_swing(energy, 0.0), 0.01 * largest);
}

// The bar pulled out of the held block: the pull force levels off at
// tau_b pi d L, the bond slides at its strength and its slip energy takes
// the work; the balance stays within 1 % of the work.
TEST_F(GalleryDeck, RebarPullOutLevelsOffAtTheBondForce) {
  run_example("rebar_pullout.k");
  const double bond = 5e6 * std::numbers::pi * 0.012 * 0.175;
  const History prescribed = history("prescribed.out");
  const Rows pulled = prescribed.rows_of("Prescribed motion id", 2);
  ASSERT_GT(pulled.size(), 80u);
  const int fx = prescribed.column("Reaction force in X-direction");
  EXPECT_NEAR(mean_after(pulled, fx, 3e-3), bond, 0.02 * bond);
  for (const auto& r : pulled) EXPECT_LT(r[fx], 1.05 * bond) << "t = " << r[0];

  const History sensor = history("sensor_rebar.out");
  const Rows inside = sensor.rows_of("Sensor id", 1);
  ASSERT_FALSE(inside.empty());
  EXPECT_NEAR(inside.back()[sensor.column("Shear stress")], 5e6, 1.0);
  const double slip = inside.back()[sensor.column("Tangential slip")];
  EXPECT_GT(slip, 0.5e-3);
  EXPECT_LT(slip, 1.0e-3);
  const History rebar = history("rebar.out");
  const double slip_energy = rebar.rows_of("Rebar id", 2).back()[rebar.column("Interface slip energy")];
  EXPECT_NEAR(slip_energy, bond * slip, 0.1 * bond * slip);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

// The notched bar breaks at the outer faces of both notches into three
// fragments of the result database: the ends of 12 elements, the middle of
// 22, every node in one of them, the masses summing to the bar's and the
// momenta to zero (the ends at opposite velocities, the middle at rest).
// The balance, with the kinetic energy centred on the time of the work,
// stays within 1 % of the initial energy before and after the cracks open.
TEST_F(GalleryDeck, NotchedBarBreaksIntoFiveFragments) {
  run_example("notched_bar_fracture.k");
  const double element = 2500.0 * 125e-9, bar = 46 * element;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ NUMBER OF NODES ]\n\n  368\n"), std::string::npos);
  const std::vector<fs::path> states = split_decks::state_files(folder_);
  // Whole at the result states up to 20 us, in five pieces from 25 us on.
  ASSERT_EQ(states.size(), 13u);
  for (std::size_t k = 1; k <= 4; ++k)
    EXPECT_EQ(split_decks::fragments_of_state(folder_ / "quentar.qnt", states[k]).size(), 1u) << k;
  for (std::size_t k = 5; k < states.size(); ++k)
    EXPECT_EQ(split_decks::fragments_of_state(folder_ / "quentar.qnt", states[k]).size(), 5u) << k;
  const std::vector<split_decks::Fragment> pieces = split_decks::fragments_of_state(folder_ / "quentar.qnt", states.back());
  ASSERT_EQ(pieces.size(), 5u);
  const double expected[5] = {12 * element, 3 * element, 16 * element, 3 * element, 12 * element};
  double mass = 0.0, momentum = 0.0;
  std::size_t members = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(pieces[k].mass, expected[k], 1e-5 * bar) << k;
    mass += pieces[k].mass;
    momentum += pieces[k].mass * pieces[k].velocity[0];
    members += pieces[k].members.size();
  }
  EXPECT_NEAR(mass, bar, 1e-5 * bar);
  EXPECT_EQ(members, 368u);
  const double v = 1.5;
  EXPECT_NEAR(momentum, 0.0, 1e-4 * bar * v);
  EXPECT_NEAR(pieces[0].velocity[0], -pieces[4].velocity[0], 1e-3 * v);
  EXPECT_NEAR(pieces[1].velocity[0], -pieces[3].velocity[0], 1e-3 * v);
  EXPECT_LT(pieces[0].velocity[0], -0.5 * v);  // the ends fly outwards
  EXPECT_LT(pieces[1].velocity[0], -0.1 * v);  // so do the notched slices
  EXPECT_LT(std::fabs(pieces[2].velocity[0]), 1e-3 * v);

  // Nothing moves at the start; the pull's work becomes elastic, kinetic and
  // fracture energy with the balance within 1 % of it.
  const History energy = history("energy.out");
  const double start = energy.rows.front()[energy.column("Energy balance")];
  EXPECT_NEAR(start, 0.0, 1e-12);
  const double work = energy.rows.back()[energy.column("External - mechanical work")];
  EXPECT_GT(work, 0.05);
  EXPECT_LE(balance_swing(energy, start), 0.01 * work);
}

// The restart example: the blocks' run continued from its dump of 25 us
// into a new folder with the restart file writes, digit for digit, the
// history files of one run to 100 us, and those show the blocks flying
// apart.
TEST_F(GalleryDeck, RestartExampleContinuesTheRunDigitForDigit) {
  std::string whole = split_decks::text_of(example_path("block_contact.k"));
  const std::string end = "*TIME\n50e-6\n";
  const std::size_t at = whole.find(end);
  ASSERT_NE(at, std::string::npos);
  whole.replace(at, end.size(), "*TIME\n100e-6\n");
  fs::create_directories(folder_ / "whole");
  std::ofstream(folder_ / "whole" / "deck.k") << whole;
  const quentar_test::RunResult one = quentar_test::run_quentar("i=deck.k", folder_ / "whole", quentar_test::with_threads(1));
  ASSERT_EQ(one.status, 0) << one.output;

  const fs::path first = run_example("block_contact.k", "blocks");
  ASSERT_TRUE(fs::exists(first / "quentar_database1.bin"));
  const quentar_test::RunResult two = quentar_test::run_quentar(
      "d=blocks/quentar_database1.bin i='" + example_path("block_contact_restart.k") + "' o=blocks_continued", folder_,
      quentar_test::with_threads(1));
  ASSERT_EQ(two.status, 0) << two.output;
  EXPECT_NE(two.output.find("Termination at time    1.0000000000000000E-004"), std::string::npos) << two.output;
  const fs::path continued = folder_ / "blocks_continued";
  for (const char* name : {"part.out", "contact.out", "energy.out"}) {
    SCOPED_TRACE(name);
    const std::string text = split_decks::text_of(continued / name);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(text == split_decks::text_of(folder_ / "whole" / name));
  }
  const History h = history("part.out", continued);
  const int vz = h.column("Velocity in Z-direction");
  const Rows target = h.rows_of("Part id", 1);
  ASSERT_GT(target.back()[0], 99e-6);
  EXPECT_LT(target.back()[vz], -9.0);
  EXPECT_NEAR(h.rows_of("Part id", 0).back()[h.column("Momentum in Z-direction")], -0.157, 1e-5);
}

// Every deck of examples/ (the files that end with "*END"; the others are
// meshes they include) checked in set-up-only mode: "m=4" (the report files,
// particle domains left out) and "m=12" (the particle domains set up as
// well) end with status 0, no error record and the report of the whole
// set-up; a deck with a particle domain reports it only with bit value 8.
std::vector<std::string> example_decks() {
  std::vector<std::string> decks;
  for (const auto& entry : fs::directory_iterator(std::string(QUENTAR_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".k") continue;
    std::ifstream in(entry.path());
    std::string line;
    bool ends = false;
    while (std::getline(in, line)) ends = ends || line.rfind("*END", 0) == 0;
    if (ends) decks.push_back(entry.path().filename().string());
  }
  std::sort(decks.begin(), decks.end());
  return decks;
}

class ExampleSetUpOnly : public quentar_test::RunFolder, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleSetUpOnly, EndsWithoutErrorsInBothModes) {
  std::ifstream in(example_path(GetParam()));
  std::stringstream text;
  text << in.rdbuf();
  const bool particles = text.str().find("\n*PARTICLE_DOMAIN") != std::string::npos;
  for (const std::string mode : {"4", "12"}) {
    fs::remove(folder_ / "quentar.err");
    fs::remove(folder_ / "quentar.info");
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + example_path(GetParam()) + "' m=" + mode,
                                                                folder_, quentar_test::with_threads(1));
    EXPECT_EQ(r.status, 0) << "m=" << mode << "\n" << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << "m=" << mode << "\n" << r.output;
    EXPECT_EQ(file("quentar.err").find("#E#"), std::string::npos) << "m=" << mode;
    const std::string info = file("quentar.info");
    EXPECT_NE(info.find("[ GPU ACCELERATION ]"), std::string::npos) << "m=" << mode << "\n" << info;
    EXPECT_EQ(info.find("[ PARTICLE DOMAIN ]") != std::string::npos, particles && mode == "12") << "m=" << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSetUpOnly, ::testing::ValuesIn(example_decks()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 2);
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
