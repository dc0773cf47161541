// SPH particles against the structure and the SPH sensors, run through the
// executable: water falling onto a free plate (the impulse of
// sph_contact.out is the plate's momentum change), the sensors of a
// settled tank, thread counts, a restart with the contact on, and the input
// errors of the sensor and water-entry commands.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sph/sph_state_file.h"
#include "tests/support/history_file.h"
#include "tests/sph/sph_deck_folder.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

class SphStructureDecks : public sph_test::SphDeckFolder {
 protected:
  // Rows of a history file without its header: the numbers of each line.
  std::vector<std::vector<double>> rows(const std::string& name) const {
    std::vector<std::vector<double>> out;
    std::ifstream in(folder_ / name);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#' || line.find('#') != std::string::npos) continue;
      std::vector<double> row;
      std::size_t at = 0;
      while (at < line.size()) {
        std::size_t used = 0;
        const std::string rest = line.substr(at);
        if (rest.find_first_not_of(' ') == std::string::npos) break;
        row.push_back(std::stod(rest, &used));
        at += used;
      }
      out.push_back(row);
    }
    return out;
  }
};

// The water block hits the free plate: the impulse of the contact rows (one
// row per step) is the plate's momentum change, the water loses what the
// plate gains, the flow sensor counts the two upper layers once, the state
// sensor follows the block at its part's velocity, and the energy balance
// stays flat; four threads write the same rows as one.
TEST_F(SphStructureDecks, WaterOnPlateImpulseIsThePlatesMomentum) {
  std::string contact[2], energy[2];
  const int threads[2] = {1, 4};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(threads[t]);
    const RunResult r = run_text(deck_text("water_on_plate.k"), quentar_test::with_threads(threads[t]));
    ASSERT_EQ(r.status, 0) << r.output;
    contact[t] = file("sph_contact.out");
    energy[t] = file("energy.out");
  }
  EXPECT_EQ(contact[1], contact[0]);
  EXPECT_EQ(energy[1], energy[0]);

  const auto c = rows("sph_contact.out");
  ASSERT_GT(c.size(), 100u);
  double impulse[3] = {0.0, 0.0, 0.0}, deepest = 0.0;
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    ASSERT_EQ(c[k].size(), 9u);
    EXPECT_EQ(c[k][1], 1.0);
    for (int d = 0; d < 3; ++d) impulse[d] += c[k][2 + d] * (c[k + 1][0] - c[k][0]);
    deepest = std::max(deepest, c[k][7]);
    EXPECT_GE(c[k][3 + 2], 0.0);  // elastic energy
  }
  // Water pushes the plate down, never deeper than a tenth of a spacing.
  EXPECT_LT(impulse[2], -1.0);
  EXPECT_GT(deepest, 0.0);
  EXPECT_LT(deepest, 0.0025);

  const auto parts = quentar_test::read_history(folder_ / "part.out");
  const auto pz = static_cast<std::size_t>(parts.column("Momentum in Z-direction"));
  const auto vz = static_cast<std::size_t>(parts.column("Velocity in Z-direction"));
  const auto plate = parts.rows_of("Part id", 1), water = parts.rows_of("Part id", 2);
  ASSERT_FALSE(plate.empty());
  ASSERT_FALSE(water.empty());
  EXPECT_NEAR(plate.back()[pz], impulse[2], 0.01 * std::fabs(impulse[2]));
  EXPECT_NEAR(plate.back()[pz] + water.back()[pz], -16.0, 1e-3);
  EXPECT_NEAR(std::fabs(impulse[0]) + std::fabs(impulse[1]), 0.0, 1e-3);

  // The two layers above the disc pass it once each: 128 particles of
  // 1000 x 0.025^3 kg, counted as they cross, never more.
  const auto flow = rows("sph_sensor_flow.out");
  ASSERT_FALSE(flow.empty());
  double last = 0.0;
  for (const auto& row : flow) {
    EXPECT_EQ(row[1], 21.0);
    EXPECT_GE(row[2], last);
    last = row[2];
  }
  EXPECT_NEAR(flow.back()[2], 2.0, 1e-6);
  const auto state = rows("sph_sensor_state.out");
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(state.back()[1], 22.0);
  EXPECT_NEAR(state.back()[7], water.back()[vz], 1e-3);
  EXPECT_EQ(file("sph_sensor_state.out").rfind(" #. Time\n #$ Sensor id\n #! Position X\n", 0), 0u);

  // The energy balance stays within 3 % of the water's kinetic energy.
  const auto e = quentar_test::read_history(folder_ / "energy.out");
  const auto balance = static_cast<std::size_t>(e.column("Energy balance"));
  const auto elastic = static_cast<std::size_t>(e.column("Contact  - elastic energy"));
  const auto damping = static_cast<std::size_t>(e.column("Contact  - damping energy"));
  ASSERT_GT(e.rows.size(), 10u);
  double largest_elastic = 0.0;
  for (const auto& row : e.rows) {
    EXPECT_NEAR(row[balance], 16.0, 0.03 * 16.0) << row[0];
    EXPECT_GE(row[damping], 0.0);
    largest_elastic = std::max(largest_elastic, row[elastic]);
  }
  EXPECT_GT(largest_elastic, 0.0);
}

// A run continued from its dump in the middle of the impact (at 0.012 s,
// the run ending at 0.02 s) writes the uninterrupted run's last contact,
// energy and flow rows.
TEST_F(SphStructureDecks, RestartDuringTheImpactEqualsTheWholeRun) {
  const std::string text =
      edited(deck_text("water_on_plate.k"), {{"0.01, 1e-6\n", "0.01, 1e-4, 0.012\n"}, {"*TIME\n0.03", "*TIME\n0.02"}});
  RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string names[3] = {"sph_contact.out", "energy.out", "sph_sensor_flow.out"};
  std::string whole[3];
  for (int k = 0; k < 3; ++k) whole[k] = file(names[k]);
  r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const auto tail = [](const std::string& text) {
    const std::size_t at = text.rfind('\n', text.size() - 2);
    return text.substr(at + 1);
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    ASSERT_GT(whole[k].size(), 100u);
    EXPECT_EQ(tail(file(names[k])), tail(whole[k]));
  }
}

// A wedge enters the pool: the water slows it by the impulse of the contact
// rows, no particle ends inside it, and the energy balance stays flat. The
// wedge is a hundred times softer than steel (2.1e9 Pa), which gives it a
// tenth of the sound speed and so ten times the element step (467 steps, not
// 4668): the water's push of some 0.1 MPa strains it by 5e-5, and the
// contact spring follows the step, so the wedge still moves as a rigid body.
TEST_F(SphStructureDecks, WedgeEntersTheWater) {
  const RunResult r = run_text(edited(deck_text("wedge_entry.k"), {{"1, 7850, 2.1e11, 0.3", "1, 7850, 2.1e9, 0.3"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto c = rows("sph_contact.out");
  ASSERT_GT(c.size(), 100u);
  double impulse = 0.0, deepest = 0.0;
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    impulse += c[k][4] * (c[k + 1][0] - c[k][0]);
    deepest = std::max(deepest, c[k][7]);
  }
  EXPECT_LT(deepest, 0.001);
  const auto parts = quentar_test::read_history(folder_ / "part.out");
  const auto pz = static_cast<std::size_t>(parts.column("Momentum in Z-direction"));
  const auto vz = static_cast<std::size_t>(parts.column("Velocity in Z-direction"));
  const auto wedge = parts.rows_of("Part id", 1);
  ASSERT_FALSE(wedge.empty());
  const double mass = 7850.0 * 0.5 * 0.2 * 0.1 * 0.1;
  EXPECT_NEAR(wedge.front()[pz], -2.0 * mass, 1e-3);
  // The wedge is slowed, by what the water pushed.
  EXPECT_GT(impulse, 0.5);
  EXPECT_NEAR(wedge.back()[pz] - wedge.front()[pz], impulse, 0.01 * impulse);
  EXPECT_GT(wedge.back()[vz], -1.95);
  EXPECT_LT(wedge.back()[vz], -1.0);
  // The apex reached about 6 cm below the still surface; no particle lies
  // inside the wedge (between its faces z = apex + |x| and its top).
  const sph_test::StateFile s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.count, 512);
  const double apex = 0.205 + (wedge.back()[pz] + wedge.front()[pz]) / 2.0 / mass * 0.035;
  EXPECT_LT(apex, 0.15);
  for (int i = 0; i < s.count; ++i) EXPECT_FALSE(s.z(i) > apex + std::fabs(s.x(i)) + 0.002) << i;
  const auto e = quentar_test::read_history(folder_ / "energy.out");
  const auto balance = static_cast<std::size_t>(e.column("Energy balance"));
  for (const auto& row : e.rows) EXPECT_NEAR(row[balance], 0.5 * mass * 4.0, 0.01 * 0.5 * mass * 4.0) << row[0];
}

// One particle slides on a held plate under gravity: with friction 0.3 it
// stops after v^2 / (2 mu g) with its kinetic energy in the friction
// energy; without friction it slides on at its speed. The energy balance
// stays flat in both. The held plate is a hundred times softer than steel:
// its element step, which sets the run's, grows tenfold (11,000 steps, not
// 113,000), and its nodes, held by *BC_MOTION, never feel its stiffness.
TEST_F(SphStructureDecks, FrictionStopsASlidingParticle) {
  const struct {
    const char* name;
    const char* header;
    double travel, speed, friction_energy;
  } cases[] = {
      {"mu 0.3", "6, 1, 0.3, 0.0, 0.0, 0.0, 1\n", 0.5 * 0.5 / (2.0 * 0.3 * 9.81), 0.0, 1e-3},
      {"no friction", "6, 1, 0.0, 0.0, 0.0, 0.0, 1\n", 0.5 * 0.25, 0.5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r =
        run_text(edited(deck_text("friction_particle.k"),
                        {{"6, 1, 0.3, 0.0, 0.0, 0.0, 1\n", c.header}, {"1, 7850, 210e9, 0.3", "1, 7850, 2.1e9, 0.3"}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const sph_test::StateFile s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, 1);
    // The friction limit follows the penalty spring of the bouncing contact,
    // whose mean is close to the weight: within 10 % of Coulomb's travel.
    EXPECT_NEAR(s.x(0), c.travel, 0.1 * c.travel);
    EXPECT_NEAR(s.v(0, 0), c.speed, 0.01);
    const auto e = quentar_test::read_history(folder_ / "energy.out");
    const auto balance = static_cast<std::size_t>(e.column("Energy balance"));
    const auto friction = static_cast<std::size_t>(e.column("Contact  - friction energy"));
    for (const auto& row : e.rows) EXPECT_NEAR(row[balance], 1e-3, 0.02e-3) << row[0];
    EXPECT_NEAR(e.rows.back()[friction], c.friction_energy, 0.02e-3);
  }
}

// The settled tank (tank_narrow.k, the column of tank.k between walls 0.1 m
// apart): the pressure sensor over the bottom layer reads rho g times its
// depth, the water level is the top layer, a state sensor that follows the
// top layer stays with it and one over the bottom layer reads the bottom
// pressure. Without state sensors the pressure rows go to
// sph_sensor_state.out instead, under their own three header lines (a run
// of 0.1 s writes them as the whole run would).
TEST_F(SphStructureDecks, SensorsReadTheTanksHydrostaticPressure) {
  const std::string sensors =
      "*GEOMETRY_BOX\n\"bottom layer\"\n2, 0\n-0.1, -0.1, 0.0, 0.5, 0.2, 0.05\n"
      "*GEOMETRY_BOX\n\"whole tank\"\n3, 0\n-0.1, -0.1, -0.1, 0.5, 0.2, 2.0\n"
      "*GEOMETRY_BOX\n\"top layer\"\n4, 0\n-0.1, -0.1, 0.95, 0.5, 0.2, 1.0\n"
      "*SPH_SENSOR_PRESSURE\n11, 2\n*SPH_SENSOR_WATER_LEVEL\n12, 3\n";
  const std::string state = "*SPH_SENSOR_STATE\n13, 4, 1\n*SPH_SENSOR_STATE\n14, 2, 0\n";
  const double rho_g = 1000.0 * 9.81;
  {
    const RunResult r = run_text(edited(deck_text("tank_narrow.k"), {{"*OUTPUT\n", sensors + state + "*OUTPUT\n"}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto level = rows("sph_sensor_water_level.out");
    const auto pressure = rows("sph_sensor_pressure.out");
    const auto states = rows("sph_sensor_state.out");
    ASSERT_GT(level.size(), 10u);
    ASSERT_EQ(pressure.size(), level.size());
    ASSERT_EQ(states.size(), 2 * level.size());
    EXPECT_NEAR(level.front()[2], 0.975, 1e-6);
    const double top = level.back()[2], surface = top + 0.025;
    EXPECT_NEAR(top, 0.975, 0.02);
    const double bottom_z = states.back()[4];
    EXPECT_EQ(states.back()[1], 14.0);
    EXPECT_NEAR(pressure.back()[2] / (rho_g * (surface - bottom_z)), 1.0, 0.03);
    EXPECT_NEAR(pressure.back()[2] / (rho_g * 1.0), 0.975, 0.03);
    EXPECT_EQ(states.back()[8], pressure.back()[2]);
    // The followed top layer: 2 x 2 particles whose mean height is the level.
    EXPECT_EQ(states[states.size() - 2][1], 13.0);
    EXPECT_NEAR(states[states.size() - 2][4], top, 1e-4);
    const std::string text = file("sph_sensor_state.out");
    EXPECT_EQ(text.rfind(" #. Time\n #$ Sensor id\n #! Position X\n", 0), 0u) << text.substr(0, 200);
    EXPECT_EQ(text.find(" #! Plastic Strain"), std::string::npos);
  }
  {
    const RunResult r =
        run_text(edited(deck_text("tank_narrow.k"), {{"*OUTPUT\n", sensors + "*OUTPUT\n"}, {"*TIME\n1.0", "*TIME\n0.1"}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string text = file("sph_sensor_state.out");
    EXPECT_EQ(text.rfind(" #. Time\n #$ Sensor id\n #! Pressure\n  0.00000E+00        11", 0), 0u)
        << text.substr(0, 200);
    const auto copy = rows("sph_sensor_state.out");
    const auto pressure = rows("sph_sensor_pressure.out");
    ASSERT_EQ(copy.size(), pressure.size());
    EXPECT_EQ(copy.back(), pressure.back());
  }
}

// A water-level sensor over a region the water never reaches writes the
// marker level its banner explains, not a level of 0; the one over the
// lower half of the tank reads its highest particle (tank_narrow.k over the
// first 0.3 s, while gravity grows: 62 rows).
TEST_F(SphStructureDecks, WaterLevelOfAnEmptyRegionIsTheMarker) {
  const std::string sensors =
      "*GEOMETRY_BOX\n\"above the tank\"\n5, 0\n-0.1, -0.1, 3.0, 0.5, 0.2, 4.0\n"
      "*GEOMETRY_BOX\n\"lower half\"\n6, 0\n-0.1, -0.1, -0.1, 0.5, 0.2, 0.5\n"
      "*SPH_SENSOR_WATER_LEVEL\n21, 5\n*SPH_SENSOR_WATER_LEVEL\n22, 6\n";
  const RunResult r =
      run_text(edited(deck_text("tank_narrow.k"), {{"*OUTPUT\n", sensors + "*OUTPUT\n"}, {"*TIME\n1.0", "*TIME\n0.3"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto level = rows("sph_sensor_water_level.out");
  ASSERT_GT(level.size(), 10u);
  for (const auto& row : level) {
    if (row[1] == 21.0) EXPECT_EQ(row[2], -1e20) << row[0];
    else EXPECT_NEAR(row[2], 0.475, 0.02) << row[0];
  }
  EXPECT_NE(file("sph_sensor_water_level.out").find("-0.10000+021: no particle inside"), std::string::npos);
}

// The water level counts the active particles only: while the thrown block
// is switched off (before 0.02 s and after 0.08 s) a sensor over the whole
// tank reads the pool's surface, not the block waiting or frozen above it.
TEST_F(SphStructureDecks, WaterLevelSkipsSwitchedOffParticles) {
  const std::string sensor =
      "*GEOMETRY_BOX\n\"tank\"\n9, 0\n-1.0, -1.0, -1.0, 2.0, 2.0, 2.0\n*SPH_SENSOR_WATER_LEVEL\n41, 9\n";
  const RunResult r = run_text(edited(deck_text("activation_window.k"), {{"*OUTPUT\n", sensor + "*OUTPUT\n"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto level = rows("sph_sensor_water_level.out");
  ASSERT_GT(level.size(), 40u);
  for (const auto& row : level) {
    if (row[0] > 0.005 && row[0] < 0.018) EXPECT_LT(row[2], 0.1) << row[0];
    if (row[0] > 0.03 && row[0] < 0.07) EXPECT_GT(row[2], 0.3) << row[0];
    if (row[0] > 0.085) EXPECT_NEAR(row[2], 0.0873, 0.005) << row[0];
  }
}

// A flow sensor across the emitter's jet (0.1 x 0.1 m at 1 m/s) counts
// rho A v = 10 kg/s while the jet passes, and the whole reservoir (128
// particles, 2 kg) once it has (at 0.3 s, the run's end; the pool half as
// deep, 24 x 4 x 2 particles; a row every 0.005 s).
TEST_F(SphStructureDecks, FlowSensorCountsTheJetAtRhoAV) {
  const RunResult r = run_text(edited(
      deck_text("jet_tank.k"), {{"*OUTPUT\n", "*SPH_SENSOR_FLOW\n31, 0.25, 0.05, 0.45, 0.2, -1.0, 0.0, 0.0\n*OUTPUT\n"},
                                {"0.0, 0.0, 0.0, 0.6, 0.1, 0.1\n", "0.0, 0.0, 0.0, 0.6, 0.1, 0.05\n"},
                                {"*OUTPUT\n0.1, 0.01", "*OUTPUT\n0.1, 0.005"},
                                {"*TIME\n0.5", "*TIME\n0.3"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto flow = rows("sph_sensor_flow.out");
  ASSERT_GT(flow.size(), 40u);
  const auto at = [&](double t) {
    for (const auto& row : flow)
      if (row[0] >= t) return row;
    return flow.back();
  };
  const auto a = at(0.1), b = at(0.2);
  EXPECT_NEAR((b[2] - a[2]) / (b[0] - a[0]), 1000.0 * 0.1 * 0.1 * 1.0, 0.3);
  EXPECT_EQ(at(0.0)[2], 0.0);
  EXPECT_NEAR(at(0.3)[2], 2.0, 1e-6);
}

// Sensor, contact and water-entry input that cannot run ends with an input
// error naming the command.
TEST_F(SphStructureDecks, BadSensorContactAndWaterEntryInputIsAnInputError) {
  const std::string tank = deck_text("tank.k"), plate = deck_text("water_on_plate.k");
  const std::string contact = "*SPH\n6, 1, 0.0, 0.0, 0.0, 0.0, 1\n";
  std::string five_flows;
  for (int k = 1; k <= 5; ++k) five_flows += "*SPH_SENSOR_FLOW\n" + std::to_string(k) + ", 0, 0, 0.5, 1, 0, 0, 1\n";
  std::string five_states;
  for (int k = 1; k <= 5; ++k) five_states += "*SPH_SENSOR_STATE\n" + std::to_string(k) + ", 1, 0\n";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;
  } cases[] = {
      {"fifth flow sensor", tank, {{"*OUTPUT\n", five_flows + "*OUTPUT\n"}},
       "No more than 4 *SPH_SENSOR_FLOW commands allowed"},
      {"fifth state sensor", tank, {{"*OUTPUT\n", five_states + "*OUTPUT\n"}},
       "No more than 4 *SPH_SENSOR_STATE commands allowed"},
      {"unknown geometry", tank, {{"*OUTPUT\n", "*SPH_SENSOR_PRESSURE\n11, 77\n*OUTPUT\n"}}, "SPH_SENSOR_PRESSURE"},
      {"zero radius", tank, {{"*OUTPUT\n", "*SPH_SENSOR_FLOW\n1, 0, 0, 0.5, 0, 0, 0, 1\n*OUTPUT\n"}},
       "*SPH_SENSOR_FLOW at line 48,5"},
      {"zero normal", tank, {{"*OUTPUT\n", "*SPH_SENSOR_FLOW\n1, 0, 0, 0.5, 0.2, 0, 0, 0\n*OUTPUT\n"}},
       "*SPH_SENSOR_FLOW at line 48,6"},
      {"sensor without SPH",
       tank,
       {{"*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 1\n1, 1, 0.05\n", "*SPH_SENSOR_WATER_LEVEL\n12, 1\n"},
        {"*SPH_DOMAIN\n0.0, 0.0, 0.0, 0.4, 0.1, 0.0\n1, 1, 1, 1, 1, 0\n", ""}},
       "*SPH_SENSOR_WATER_LEVEL needs the particles of an *SPH command"},
      {"water entry",
       tank,
       {{"*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 1\n1, 1, 0.05\n", "*SPH_WATER_ENTRY_LAB\n0, 0\n0, 0\nwater\n"},
        {"*SPH_DOMAIN\n0.0, 0.0, 0.0, 0.4, 0.1, 0.0\n1, 1, 1, 1, 1, 0\n", ""}},
       "*SPH_WATER_ENTRY_LAB is not supported: the water-entry mode has no particle generation"},
      {"negative friction", plate, {{contact, "*SPH\n6, 1, -0.1, 0.0, 0.0, 0.0, 1\n"}},
       "the contact friction coefficient must not be negative"},
      {"negative time-step floor", plate, {{contact, "*SPH\n6, 1, 0.0, 0.0, 0.0, -1e-3, 1\n"}},
       "the contact time-step floor must not be negative"},
      {"entity type", plate, {{contact, "*SPH\n5, 1, 0.0, 0.0, 0.0, 0.0, 1\n"}}, "Invalid entity type"},
      {"unknown part", plate, {{contact, "*SPH\n6, 9, 0.0, 0.0, 0.0, 0.0, 1\n"}}, "*SPH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_input_error(c.text, c.edits, c.message);
  }
}

}  // namespace
