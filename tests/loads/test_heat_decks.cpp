// Heat through the executable: conduction along a bar between two held
// temperatures against the series solution of the 1-D heat equation, a
// surface heat flux and a body heat source heating insulated blocks by
// their power (part thermal energy, thermal work, the surface-load history),
// heat across a contact and across tied nodes, plastic heating, a run
// continued from a dump, and the input errors of the thermal commands. Also
// the helpers of the thermal stages that the decks cannot isolate.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/loads/thermal.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class HeatDeck : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("heat", deck) + "'"); }

  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name << " has no rows";
    return h;
  }

  quentar_test::RunResult run_text(const std::string& deck) const {
    std::ofstream(folder_ / "deck.k") << deck;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

// Temperature at x of a bar of length 1 and diffusivity 1 held at 400 (x = 0)
// and 300 (x = 1), starting at 300 everywhere.
double bar_series(double x, double t) {
  double temperature = 400.0 - 100.0 * x;
  for (int n = 1; n <= 400; ++n) {
    const double k = n * M_PI;
    temperature += -200.0 / k * std::sin(k * x) * std::exp(-k * k * t);
  }
  return temperature;
}

}  // namespace

// Sensors at x = 0.25, 0.5 and 0.75 follow the series solution within 2 % of
// the held difference at three times, and the bar ends on a straight line
// (equal steps between the sensors) near the line from 400 to 300, at the
// default time-step factor (1.4 K from the series at most).
TEST_F(HeatDeck, BarBetweenHeldEndsFollowsTheSeriesSolutionAndEndsOnAStraightLine) {
  std::ifstream in(quentar_test::deck_path("heat", "bar_conduction.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const quentar_test::RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  const History h = history("sensor.out");
  const int temperature = h.column("Temperature");
  const double xs[3] = {0.25, 0.5, 0.75};
  std::map<int, double> last;
  int compared = 0;
  for (const auto& row : h.rows) {
    const int sensor = static_cast<int>(std::lround(row[1]));
    ASSERT_GE(sensor, 1);
    ASSERT_LE(sensor, 3);
    const double t = row[0], x = xs[sensor - 1];
    last[sensor] = row[temperature];
    for (const double when : {0.05, 0.1, 0.2}) {
      if (std::fabs(t - when) > 0.003) continue;
      EXPECT_NEAR(row[temperature], bar_series(x, t), 2.0) << "sensor " << sensor << " at t = " << t;
      ++compared;
    }
  }
  EXPECT_GE(compared, 9);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_NEAR(last[1] - last[2], last[2] - last[3], 0.05);
  EXPECT_NEAR(last[1], 375.0, 1.5);
  EXPECT_NEAR(last[2], 350.0, 1.5);
  EXPECT_NEAR(last[3], 325.0, 1.5);
  // Heat enters at the held hot end and leaves at the cold end.
  const History bc = history("prescribed_thermal.out");
  const auto hot = bc.rows_of("Prescribed thermal id", 1);
  const auto cold = bc.rows_of("Prescribed thermal id", 2);
  ASSERT_FALSE(hot.empty());
  ASSERT_FALSE(cold.empty());
  EXPECT_GT(hot.back()[2], 0.0);
  EXPECT_LT(cold.back()[3], 0.0);
}

// Both blocks take 1e4 W: their thermal energy is m c dT = the heat brought
// in (1e4 W times the time of the last thermal step, within 1 %), the
// surface load reports the same heat and its flux at every output time,
// and the energy balance books it as external thermal work.
TEST_F(HeatDeck, SurfaceFluxAndBodySourceHeatInsulatedBlocksByTheirPower) {
  run("heated_blocks.k");
  const History part = history("part.out");
  const int thermal = part.column("Thermal energy");
  const auto surface_block = part.rows_of("Part id", 1);
  const auto body_block = part.rows_of("Part id", 2);
  ASSERT_FALSE(surface_block.empty());
  ASSERT_FALSE(body_block.empty());
  const double t_end = surface_block.back()[0];
  EXPECT_NEAR(surface_block.back()[thermal], 1e4 * t_end, 0.01 * 1e4 * t_end);
  EXPECT_NEAR(body_block.back()[thermal], 1e4 * t_end, 0.01 * 1e4 * t_end);

  const History load = history("load_thermal_surface.out");
  const int energy = load.column("Energy");
  // A row at every history output time (interval 0.05 up to 0.5), although
  // the thermal step is sub-cycled past most of them.
  EXPECT_GE(load.rows.size(), 11u);
  double previous = -1.0;
  for (const auto& row : load.rows) {
    EXPECT_EQ(row[1], 7.0);
    EXPECT_GE(row[0], previous);
    previous = row[0];
    if (row[0] > 0.0) {
      EXPECT_DOUBLE_EQ(row[load.column("Maximum positive heat flux")], 1e6);
    }
  }
  EXPECT_NEAR(load.rows.back()[energy], surface_block.back()[thermal], 1e-3 * surface_block.back()[thermal]);

  const History balance = history("energy.out");
  const int work = balance.column("External - thermal work");
  EXPECT_NEAR(balance.rows.back()[work], surface_block.back()[thermal] + body_block.back()[thermal],
              1e-3 * balance.rows.back()[work]);

  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ LOAD THERMAL SURFACE ]"), std::string::npos);
  EXPECT_NE(info.find("  Initial area                0.01"), std::string::npos);
  EXPECT_NE(info.find("[ THERMAL BODY LOAD ]"), std::string::npos);
  EXPECT_NE(info.find("  Heat distribution function  2"), std::string::npos);
}

// Two cubes in contact exchange heat at the rate the interface conductance
// sets: the difference of their mean temperatures (from the part thermal
// energies) decays as 100 exp(-h A (1 / C1 + 1 / C2) t) within 1 %, no heat
// is created or lost, and contact.out reports the heat that crossed. A
// two-way definition, whose faces on both sides meet each other, passes the
// same heat as a one-way one, and so does a "*CONTACT_LEGACY" interface
// whose heat-transfer function stands on the line after its data lines.
TEST_F(HeatDeck, CubesInContactExchangeHeatAtTheRateOfTheInterfaceConductance) {
  for (const char* deck : {"contact_blocks.k", "contact_blocks_two_way.k", "legacy_contact_blocks.k"}) {
    SCOPED_TRACE(deck);
    run(deck);
    const History part = history("part.out");
    const int thermal = part.column("Thermal energy");
    const auto cold = part.rows_of("Part id", 1);
    const auto hot = part.rows_of("Part id", 2);
    ASSERT_EQ(cold.size(), hot.size());
    ASSERT_GE(cold.size(), 15u);
    constexpr double kMass = 3.5325;  // m c of each cube
    const double rate = 2e6 * 1e-4 * 2.0 / kMass;
    for (std::size_t i = 0; i < cold.size(); ++i) {
      const double t = cold[i][0];
      const double difference = (hot[i][thermal] - cold[i][thermal]) / kMass;
      EXPECT_NEAR(difference, 100.0 * std::exp(-rate * t), 0.01 * 100.0 * std::exp(-rate * t)) << "t = " << t;
      EXPECT_NEAR(hot[i][thermal] + cold[i][thermal], 100.0 * kMass, 0.02) << "t = " << t;
    }
    if (std::string(deck).rfind("legacy", 0) == 0) continue;
    const History contact = history("contact.out");
    EXPECT_NEAR(contact.rows.back()[contact.column("Heat transfer")], cold.back()[thermal],
                0.01 * cold.back()[thermal]);
  }
}

// A run continued from a dump of the heated blocks goes on as if never
// stopped: the sub-cycling state, the load records and the temperatures
// come back with the dump, so the rows after the dump repeat the
// uninterrupted run's digit for digit.
TEST_F(HeatDeck, RunContinuedFromADumpHeatsAsIfNeverStopped) {
  std::ifstream in(quentar_test::deck_path("heat", "heated_blocks.k"));
  std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string output = "*OUTPUT\n1.0, 0.05\n";
  ASSERT_NE(deck.find(output), std::string::npos);
  deck.replace(deck.find(output), output.size(), "*OUTPUT\n1.0, 0.05, 0.2\n");
  const quentar_test::RunResult full = run_text(deck);
  ASSERT_EQ(full.status, 0) << full.output;
  const std::string names[] = {"part.out", "load_thermal_surface.out"};
  std::map<std::string, std::string> before;
  for (const std::string& name : names) before[name] = file(name);
  const quentar_test::RunResult continued = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(continued.status, 0) << continued.output;
  auto rows = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::string> old_rows = rows(before[name]);
    std::vector<std::string> expected = old_rows;
    for (const std::string& row : old_rows)
      if (std::strtod(row.c_str(), nullptr) > 0.2) expected.push_back(row);
    ASSERT_GT(expected.size(), old_rows.size() + 2);
    EXPECT_EQ(rows(file(name)), expected);
  }
}

// Heat crosses tied nodes: the cubes of a "*MERGE" move towards their common
// temperature at every row without creating or losing heat.
TEST_F(HeatDeck, TiedCubesEvenOutTheirTemperaturesAndKeepTheirHeat) {
  run("tied_blocks.k");
  const History part = history("part.out");
  const int thermal = part.column("Thermal energy");
  const auto lower = part.rows_of("Part id", 1);
  const auto upper = part.rows_of("Part id", 2);
  ASSERT_EQ(lower.size(), upper.size());
  ASSERT_GE(lower.size(), 10u);
  constexpr double kMass = 3.5325;  // m c of each cube
  double previous = 100.0 + 1e-9;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const double difference = (upper[i][thermal] - lower[i][thermal]) / kMass;
    EXPECT_LT(difference, previous) << "t = " << lower[i][0];
    EXPECT_GT(difference, 0.0) << "t = " << lower[i][0];
    previous = difference;
    EXPECT_NEAR(upper[i][thermal] + lower[i][thermal], 100.0 * kMass, 0.02) << "t = " << lower[i][0];
  }
  EXPECT_LT(previous, 30.0);
}

// Plastic work heats a Johnson-Cook cube by its Taylor-Quinney share: the
// part thermal energy, computed from the temperatures the material model
// writes, is 0.9 of the plastic work at every row once the cube yields.
TEST_F(HeatDeck, PlasticWorkHeatsAJohnsonCookCubeByTheTaylorQuinneyShare) {
  run("jc_heating.k");
  const History part = history("part.out");
  const int plastic = part.column("Plastic and viscous work");
  const int thermal = part.column("Thermal energy");
  int compared = 0;
  for (const auto& row : part.rows_of("Part id", 1)) {
    if (row[plastic] < 1e-3) continue;
    EXPECT_NEAR(row[thermal], 0.9 * row[plastic], 0.01 * row[plastic]) << "t = " << row[0];
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

// "*BC_TEMPERATURE" on a node set holds only the points next to the face of
// those nodes (four of the cube's eight at 500), "*INITIAL_TEMPERATURE" on a
// node sets only the point at that corner (350): without conduction the
// cube's thermal energy is m c (mean - 300) = 1000 (100 + 50 / 8).
TEST_F(HeatDeck, FaceAndNodeTemperaturesReachOnlyTheirPoints) {
  const quentar_test::RunResult r = run_text(R"(*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PROP_THERMAL
1, 0.0, 1.0, 0.0, 0.9, 300.0, 0.0, 1
*MAT_ELASTIC
"holder"
1, 1000.0, 1.0e7, 0.3, 0, 1
*INITIAL_TEMPERATURE
100, 0, 0, 300.0
*INITIAL_TEMPERATURE
0, 7, 0, 350.0
*SET_NODE
"x = 0"
4
1, 4, 5, 8
*BC_TEMPERATURE
"x = 0"
1, 4, 1, 1.0, 0.0, 0.0
*CURVE
"T"
1
0.0, 500.0
1.0, 500.0
*OUTPUT
1.0, 0.01
*TIME
0.02
*END
)");
  ASSERT_EQ(r.status, 0) << r.output;
  const History part = history("part.out");
  const auto rows = part.rows_of("Part id", 1);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back()[part.column("Thermal energy")], 1000.0 * (100.0 + 50.0 / 8.0), 1.0);
  // The prescribed points took 4 x 200 x m c / 8 = 1e5 of heat at once.
  const History bc = history("prescribed_thermal.out");
  EXPECT_NEAR(bc.rows.back()[bc.column("Heat influx")], 1e5, 1.0);
  EXPECT_NE(file("quentar.info").find("  Entity type                 Node set"), std::string::npos);
}

// Faulty thermal commands end the run with their input error (the messages
// name "*LOAD_THERMAL_SURFACE" by its catalogue name), where given at the
// line and field of the faulty value.
TEST_F(HeatDeck, FaultyThermalCommandsEndWithTheirInputError) {
  const std::string cube = R"(*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"conductor"
1, 1000.0, 1.0e7, 0.3, 0, 1
*CURVE
"T"
1
0.0, 300.0
1.0, 300.0
*TIME
0.01
)";
  const std::string property = "*PROP_THERMAL\n1, 0.0, 500.0, 50.0, 0.9, 300.0, 0.0, 1\n";
  struct Case {
    const char* name;
    std::string commands;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"negative heat capacity", "*PROP_THERMAL\n1, 0.0, -500.0, 50.0, 0.9, 300.0, 0.0, 1\n",
       "*PROP_THERMAL at line 28,3",
       "Invalid value"},
      {"negative conductivity", "*PROP_THERMAL\n1, 0.0, 500.0, -50.0, 0.9, 300.0, 0.0, 1\n",
       "*PROP_THERMAL at line 28,4",
       "Invalid value"},
      {"prescribed entity type", property + "*BC_TEMPERATURE\n55, 1, 1, 1.0, 0.0, 0.0\n",
       "*BC_TEMPERATURE at line 30,1", "Invalid entity type"},
      {"prescribed face set", property + "*BC_TEMPERATURE\n3, 1, 1, 1.0, 0.0, 0.0\n", "*BC_TEMPERATURE at line 30,1",
       "Invalid entity type"},
      {"prescribed node set", property + "*BC_TEMPERATURE\n1, 9, 1, 1.0, 0.0, 0.0\n", "*BC_TEMPERATURE at line 30,2",
       "Invalid node set ID"},
      {"prescribed geometry set", property + "*BC_TEMPERATURE\n8, 9, 1, 1.0, 0.0, 0.0\n",
       "*BC_TEMPERATURE at line 30,2", "Invalid geometry set ID"},
      {"temperature curve", property + "*BC_TEMPERATURE\n6, 1, 9, 1.0, 0.0, 0.0\n", "*BC_TEMPERATURE",
       "Invalid curve/function ID"},
      {"end before start", property + "*BC_TEMPERATURE\n6, 1, 1, 1.0, 0.5, 0.2\n", "*BC_TEMPERATURE",
       "Termination time occurs before activation time"},
      {"prescribed part", property + "*BC_TEMPERATURE\n6, 4, 1, 1.0, 0.0, 0.0\n", "*BC_TEMPERATURE",
       "Invalid part ID"},
      {"surface face set", property + "*LOAD_THERMAL_SURFACE\n7, 3, 99, 1, 1.0, 0.0, 0.0\n",
       "*LOAD_SURFACE_THERMAL", "Invalid face set ID"},
      {"surface entity", property + "*LOAD_THERMAL_SURFACE\n7, 5, 1, 1, 1.0, 0.0, 0.0\n", "*LOAD_SURFACE_THERMAL",
       "Invalid entity type"},
      {"body part set", property + "*LOAD_THERMAL_BODY\n8, 7, 3, 1, 1.0, 0.0, 0.0, 0\n", "*LOAD_THERMAL_BODY",
       "Invalid part set ID"},
      {"body power function", property + "*LOAD_THERMAL_BODY\n8, 6, 1, 1, 1.0, 0.0, 0.0, 5\n",
       "*LOAD_THERMAL_BODY", "Invalid curve/function ID"},
      {"initial node", property + "*INITIAL_TEMPERATURE\n0, 77, 0, 300.0\n", "*INITIAL_TEMPERATURE",
       "Invalid node ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const quentar_test::RunResult r = run_text(cube + c.commands + "*END\n");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("Error in command ") + c.command), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// The exchange law passes (Tm - Ts) G through a small conductance and at
// most half of what would even two equal masses out through a large one;
// the heat goes from the hotter side to the colder.
TEST(ThermalHelpers, ExchangeLawDepthWeightsAndTheTiedFaceRule) {
  // Small conductance: q = (Tm - Ts) G; large: at most half of what would
  // even the two out for equal masses.
  EXPECT_NEAR(exchange_heat(1.0, 400.0, 1.0, 300.0, 1e-6), 100.0 * 1e-6, 1e-9);
  EXPECT_NEAR(exchange_heat(1.0, 400.0, 1.0, 300.0, 1e6), 100.0 * 0.5 / 2.0, 1e-9);
  EXPECT_LT(exchange_heat(1.0, 300.0, 1.0, 400.0, 0.1), 0.0);
  EXPECT_EQ(exchange_heat(1.0, 400.0, 1.0, 300.0, 0.0), 0.0);

  // Points on a hexahedron face have depth 0.21 (Gauss point 0.57735 from
  // the centre), those on the opposite side 0.79; a linear tetrahedron 1/3.
  EXPECT_NEAR(face_depth_weight(2, 1, 1), (1.0 - 0.57735) / 2.0, 1e-9);
  EXPECT_NEAR(face_depth_weight(2, 2, 1), (1.0 + 0.57735) / 2.0, 1e-9);
  EXPECT_NEAR(face_depth_weight(1, 1, 3), 1.0 / 3.0, 1e-12);

  // Sample points: one for a linear tetrahedron on every face, four on a
  // prism's quadrilateral face, three on its triangle.
  int points[16];
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(face_sample_points(1, k, points), 1);
    EXPECT_EQ(points[0], 1);
  }
  EXPECT_EQ(face_sample_points(7, 2, points), 4);
  EXPECT_EQ(face_sample_points(7, 4, points), 3);
  EXPECT_EQ(face_sample_points(6, 6, points), 16);

  // A face colder than the other side by more than a thousandth of the
  // difference drops out, in kelvin and in Celsius below zero alike.
  struct Case {
    double face, other, side;
    bool drops;
  };
  const Case cases[] = {
      {299.0, 300.0, 400.0, true},  {299.95, 300.0, 400.0, false}, {-21.0, -20.0, -10.0, true},
      {-20.005, -20.0, -10.0, false}, {-0.5, 0.0, 10.0, true},   {-0.001, 0.0, 10.0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(face_drops_out(c.face, c.other, c.side), c.drops) << c.face << " " << c.other << " " << c.side;
}
