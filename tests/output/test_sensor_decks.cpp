// Sensors and the specimen test as a user meets them: small decks run through
// the executable, checked on the sensor files, the node and element
// histories, the function files and the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/output/specimen_test.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::history_number;

// The numeric rows of a history or sensor file (every line not starting
// with "#").
std::vector<std::vector<double>> rows_of(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    std::string token;
    while (fields >> token) row.push_back(history_number(token));
    rows.push_back(row);
  }
  return rows;
}

class SensorDeck : public quentar_test::RunFolder {
 protected:
  quentar_test::RunResult run_text(const std::string& deck) const {
    std::ofstream(folder_ / "deck.k") << deck;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

TEST_F(SensorDeck, ThicknessOutputAndPartSensorsFollowASqueezedPlate) {
  run_to_end("i='" + quentar_test::deck_path("sensors", "plate_sensors.k") + "'");

  // Node 7 is a top corner: the plate's thickness is its z coordinate.
  const auto node = rows_of(file("node.out"));
  const auto thickness = rows_of(file("sensor_thickness.out"));
  const auto sensor = rows_of(file("sensor.out"));
  const auto part = rows_of(file("sensor_part.out"));
  const auto element = rows_of(file("element.out"));
  ASSERT_GE(node.size(), 5u);
  ASSERT_EQ(thickness.size(), node.size());
  ASSERT_EQ(sensor.size(), node.size());
  ASSERT_GE(part.size(), node.size());
  double thinnest = 1.0;
  for (std::size_t i = 0; i < node.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const double top = node[i][4];
    thinnest = std::min(thinnest, top);
    // time, ID, origin (3), thickness, direction (3)
    ASSERT_EQ(thickness[i].size(), 9u);
    EXPECT_EQ(thickness[i][1], 5.0);
    EXPECT_NEAR(thickness[i][0], node[i][0], 1e-9);
    EXPECT_NEAR(thickness[i][5], top, 2e-4 * top);
    EXPECT_NEAR(std::fabs(thickness[i][8]), 1.0, 1e-4);
    // The output sensor sits half-way up: its z is half the thickness
    // measured through the centre (within the tolerance of locating the point
    // in the element), its z displacement from 5 mm follows.
    ASSERT_EQ(sensor[i].size(), 34u);
    EXPECT_EQ(sensor[i][1], 3.0);
    EXPECT_NEAR(sensor[i][4], thickness[i][5] / 2.0, 5e-7);
    EXPECT_NEAR(sensor[i][7], thickness[i][5] / 2.0 - 0.005, 5e-7);
  }
  EXPECT_LT(thinnest, 0.00999) << "the plate is squeezed";

  // The part sensor's means are the means over the element's eight points
  // (equal volumes): every state of element.out appears among its rows.
  ASSERT_EQ(element.size(), 8 * node.size());
  int matched = 0;
  for (std::size_t r = 0; r < node.size(); ++r) {
    double mean[3] = {0.0, 0.0, 0.0};
    for (int p = 0; p < 8; ++p)
      for (int c = 0; c < 3; ++c) mean[c] += element[8 * r + p][3 + c] / 8.0;
    for (const auto& row : part) {
      ASSERT_EQ(row.size(), 14u);
      EXPECT_EQ(row[1], 7.0);
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::fabs(row[2 + c] - mean[c]) <= 1e-4 * std::fabs(mean[c]) + 1.0;
      if (same) {
        ++matched;
        break;
      }
    }
  }
  EXPECT_GE(matched, static_cast<int>(node.size()) - 1);
  double lowest = 0.0;
  for (const auto& row : part) lowest = std::min(lowest, row[4]);
  EXPECT_LT(lowest, -1e5) << "compressed through the thickness";

  // "T_sensor": 0 at a sensor without temperature and at an unknown ID.
  const auto temperature = rows_of(file("function_000008.out"));
  ASSERT_FALSE(temperature.empty());
  for (const auto& r : temperature) EXPECT_EQ(r[1], 5.0);

  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("[ OUTPUT SENSOR THICKNESS ]"), std::string::npos);
  EXPECT_NE(report.find("[ OUTPUT SENSOR ]"), std::string::npos);
  // Title tables, then the column headers, whose columns the rows match.
  EXPECT_NE(file("sensor_thickness.out").find("#%through the plate (5)"), std::string::npos);
  EXPECT_NE(file("sensor.out").find("#%centre"), std::string::npos);
  EXPECT_NE(file("sensor_part.out").find("#%plate (7)"), std::string::npos);
  for (const char* name : {"sensor.out", "sensor_thickness.out", "sensor_part.out"}) {
    SCOPED_TRACE(name);
    const quentar_test::History h = quentar_test::read_history(folder_ / name);
    EXPECT_EQ(h.problems, "");
    EXPECT_FALSE(h.rows.empty());
  }
}

// The data lines of a file, as written.
std::vector<std::string> data_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// The squeezed plate with a restart dump every 200 us, run to its end, and
// run again from its first dump in a copy of its folder: the sensor files go
// on with exactly the rows that the uninterrupted run wrote after the dump.
TEST_F(SensorDeck, RestartedRunContinuesTheSensorRows) {
  std::ifstream in(quentar_test::deck_path("sensors", "plate_sensors.k"));
  std::stringstream whole;
  whole << in.rdbuf();
  std::string deck = whole.str();
  const std::string output = "*OUTPUT\n0.0, 2e-05\n";
  ASSERT_NE(deck.find(output), std::string::npos);
  deck.replace(deck.find(output), output.size(), "*OUTPUT\n0.0, 2e-05, 2e-04\n");
  const auto full = folder_ / "full";
  const auto continued = folder_ / "continued";
  std::filesystem::create_directories(full);
  std::ofstream(full / "deck.k") << deck;
  const auto first = quentar_test::run_quentar("i=deck.k", full);
  ASSERT_EQ(first.status, 0) << first.output;
  std::filesystem::copy(full, continued, std::filesystem::copy_options::recursive);
  const auto second = quentar_test::run_quentar("d=quentar_database1.bin", continued);
  ASSERT_EQ(second.status, 0) << second.output;
  auto text = [](const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream all;
    all << file.rdbuf();
    return all.str();
  };
  for (const char* name : {"sensor.out", "sensor_thickness.out", "sensor_part.out"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> before = data_lines(text(full / name));
    const std::vector<std::string> after = data_lines(text(continued / name));
    ASSERT_GE(before.size(), 5u);
    ASSERT_GT(after.size(), before.size() + 1);
    const std::size_t repeated = after.size() - before.size();
    ASSERT_LT(repeated, before.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + before.size()), before);
    EXPECT_EQ(std::vector<std::string>(after.begin() + before.size(), after.end()),
              std::vector<std::string>(before.end() - repeated, before.end()));
  }
}

// Part sensors have no threshold and start nothing: each writes, at every
// history output, the volume-weighted mean stress and strain over the solid
// elements of its own part. Plate 1 is squeezed through its thickness (z),
// plate 2 beside it stretched along x; a sensor on a part without solid
// elements writes zeros (a part that does not exist is an input error).
TEST_F(SensorDeck, PartSensorsAverageOnlyTheirOwnPart) {
  const std::string deck =
      "*UNIT_SYSTEM\nSI\n*NODE\n"
      "1, 0.0, 0.0, 0.0\n2, 0.1, 0.0, 0.0\n3, 0.1, 0.1, 0.0\n4, 0.0, 0.1, 0.0\n"
      "5, 0.0, 0.0, 0.01\n6, 0.1, 0.0, 0.01\n7, 0.1, 0.1, 0.01\n8, 0.0, 0.1, 0.01\n"
      "11, 0.2, 0.0, 0.0\n12, 0.3, 0.0, 0.0\n13, 0.3, 0.1, 0.0\n14, 0.2, 0.1, 0.0\n"
      "15, 0.2, 0.0, 0.01\n16, 0.3, 0.0, 0.01\n17, 0.3, 0.1, 0.01\n18, 0.2, 0.1, 0.01\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 11, 12, 13, 14, 15, 16, 17, 18\n"
      "*PART\n1, 1\n*PART\n2, 1\n*PART\n3, 1\n*MAT_ELASTIC\n1, 1000, 2e7, 0.3\n"
      "*FUNCTION\n\"squeeze\"\n7\n-100.0*Z\n*FUNCTION\n\"stretch\"\n8\n10.0*(X-0.2)\n"
      "*INITIAL_VELOCITY\n6, 1, 0, 0, fcn(7), 0, 0, 0\n*INITIAL_VELOCITY\n6, 2, fcn(8), 0, 0, 0, 0, 0\n"
      "*OUTPUT_SENSOR_PART\n\"squeezed\"\n7, 1\n*OUTPUT_SENSOR_PART\n\"stretched\"\n8, 2\n"
      "*OUTPUT_SENSOR_PART\n\"nothing\"\n9, 3\n*OUTPUT\n0.0, 2e-05\n*TIME\n3e-04\n*END\n";
  const auto r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const quentar_test::History h = quentar_test::read_history(folder_ / "sensor_part.out");
  EXPECT_EQ(h.problems, "");
  const auto squeezed = h.rows_of("Sensor id", 7);
  const auto stretched = h.rows_of("Sensor id", 8);
  const auto nothing = h.rows_of("Sensor id", 9);
  ASSERT_GE(squeezed.size(), 5u);
  ASSERT_EQ(stretched.size(), squeezed.size());
  ASSERT_EQ(nothing.size(), squeezed.size());
  // Columns: time, ID, stress xx .. zx, strain xx .. zx; the third row
  // (about 80 us), before the free plates swing back.
  const auto& a = squeezed[2];
  const auto& b = stretched[2];
  ASSERT_LT(a[0], 1e-4);
  EXPECT_LT(a[4], -1e4);  // squeezed: compressive stress zz
  EXPECT_LT(a[2], 0.0);   // and the lateral stress of uniaxial strain
  EXPECT_LT(a[10], -1e-3);
  EXPECT_GT(b[2], 1e3);   // stretched: tensile stress xx
  EXPECT_GT(b[4], 0.0);
  EXPECT_GT(b[8], 1e-4);
  for (const auto& row : nothing)
    for (std::size_t c = 2; c < row.size(); ++c) EXPECT_EQ(row[c], 0.0);
}

TEST_F(SensorDeck, SpecimenTableIsReadAndWritten) {
  run_to_end("i='" + quentar_test::deck_path("sensors", "specimen_table.k") + "'");
  const auto flow = rows_of(file("function_000008.out"));
  ASSERT_FALSE(flow.empty());
  for (const auto& r : flow) EXPECT_NEAR(r[1], 215e6, 1.0);
  // Reading plastic strain 0.015 marks position 3: the table file lists
  // positions 1 to 4 of the straight line.
  const std::string table = file("specimen_test.out");
  ASSERT_EQ(table.rfind("#.epsp\n#!sig\n", 0), 0u) << table;
  const auto rows = rows_of(table);
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(rows[i][0], 0.01 * i, 1e-12);
    EXPECT_NEAR(rows[i][1], 200e6 + 1e9 * 0.01 * i, 1e-3);
  }
  // The sample of the new position goes to the trace file, which is opened
  // before its first line.
  const auto trace = rows_of(file("specimen_trace.out"));
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0][1], 3.0);
  EXPECT_EQ(file("specimen_voce.out").rfind("#.time\n#!sigy\n#!Q1\n#!Q2\n#!C1\n#!C2\n#!H\n", 0), 0u);
  EXPECT_GE(rows_of(file("specimen_slope.out")).size(), 5u);
}

// The refit of the flow table finds the hardening law of samples made with
// a known law.
TEST(SpecimenFit, RecoversTheLawOfItsSamples) {
  const int length = kSpecimenTableLength;
  const double sigma0 = 200.0, width = 0.01;
  // The law of grid point q = 50, c = 20, h = 10.
  const double q = 0.5 * 2.0 * sigma0, c = 0.3 * 20, h = 0.1 * sigma0;
  auto law = [&](double eps) { return sigma0 + h * eps + q * (1.0 - std::exp(-c * eps)); };
  const int samples = 4;
  std::vector<double> rows(static_cast<std::size_t>(samples) * length, 0.0);
  std::vector<double> elongations(samples), forces(samples), energies(samples, 1.0);
  for (int j = 1; j <= samples; ++j) {
    const double strain = 0.05 * j;  // uniform over a unit volume
    for (int b = 0; b < length; ++b) rows[(j - 1) * length + b] = std::min(1.0, std::max(0.0, strain / width - b));
    elongations[j - 1] = 0.001 * j;
  }
  forces[0] = 0.0;
  for (int j = 2; j <= samples; ++j) {
    double work = 0.0;
    for (int b = 0; b < length && rows[(j - 1) * length + b] > 0.0; ++b)
      work += (rows[(j - 1) * length + b] - rows[(j - 2) * length + b]) * width * law(b * width);
    forces[j - 1] = work / (elongations[j - 1] - elongations[j - 2]);
  }
  std::vector<double> table(length, 0.0);
  fit_specimen_flow_curve(rows.data(), table.data(), elongations.back(), energies.data(), forces.data(),
                          elongations.data(), samples, length, width, sigma0);
  for (int i : {1, 2, 10, 30, 100, 500}) EXPECT_NEAR(table[i - 1], law((i - 1) * width), 1e-9 * law(5.0)) << i;

  // Two samples at the same elongation: no candidate has a finite misfit,
  // and the table becomes constant at the initial yield stress.
  elongations[1] = elongations[0];
  fit_specimen_flow_curve(rows.data(), table.data(), elongations.back(), energies.data(), forces.data(),
                          elongations.data(), samples, length, width, sigma0);
  for (int i : {1, 50, 500}) EXPECT_EQ(table[i - 1], sigma0);
}

TEST_F(SensorDeck, InputErrorsEndTheRun) {
  // n value-name lines of an extended-sensor group.
  auto names = [](int n) {
    std::string text;
    for (int k = 1; k <= n; ++k) text += "value" + std::to_string(k) + "\n";
    return text;
  };
  const std::string mesh =
      "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n";
  struct Case {
    const char* what;
    std::string commands;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"repeated output sensor ID", "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n3, 1, 0.2, 0.2, 0.2\n",
       "Multiply defined sensor ID"},
      {"output sensor on an unknown part", "*OUTPUT_SENSOR\n3, 9, 0.5, 0.5, 0.5\n", "Invalid part ID"},
      {"particle sensor without radius", "*OUTPUT_SENSOR\n3, -7, 0.5, 0.5, 0.5, 0\n",
       "Discrete particle sensors must have a radius larger than zero"},
      {"rebar sensor without rebar", "*OUTPUT_SENSOR\n3, -8, 0.5, 0.5, 0.5\n",
       "There is no rebar element in the vicinity of the sensor"},
      {"output sensor in an unknown system", "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5, 0, 44\n",
       "Invalid coordinate system ID"},
      {"repeated thickness sensor ID",
       "*OUTPUT_SENSOR_THICKNESS\n5, 1, 0.5, 0.5, 0.5, 1\n0, 0, 1\n*OUTPUT_SENSOR_THICKNESS\n5, 1, 0.5, 0.5, 0.5, 1\n0, 0, 1\n",
       "Multiply defined sensor ID"},
      {"thickness sensor on an unknown part", "*OUTPUT_SENSOR_THICKNESS\n5, 9, 0.5, 0.5, 0.5, 1\n0, 0, 1\n",
       "Invalid part ID"},
      // Extended sensors: the range must name sensors, the curves must exist,
      // the values must fit the 100 arguments of "update", and the module
      // must give the two functions (no "*SCRIPT_PYTHON" loads one here).
      {"extended sensors over a range with an ID that names no sensor",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 4, 0.0\na\n",
       "Invalid sensor ID (4)"},
      {"extended sensors over a range that ends before it starts",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 2, 0.0\na\n",
       "Invalid sensor ID"},
      {"extended sensors over a range too wide for the sensors",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 2000000000, 0.0\na\n",
       "Invalid sensor ID"},
      {"extended sensors with an unknown curve",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 3, 0.0, 0, 12\na\n",
       "Invalid function ID (12)"},
      {"extended sensors without value names",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 3, 0.0\n", "Missing input"},
      {"extended sensors with more values than the arguments hold",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 3, 0.0\n" + names(77),
       "Invalid number of data columns"},
      {"extended sensors with a negative interval",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 3, -1.0\na\n", "Invalid value"},
      {"extended sensors whose module is not loaded",
       "*OUTPUT_SENSOR\n3, 1, 0.5, 0.5, 0.5\n*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n3, 3, 0.0\n" + names(76),
       " Error, couldn't find python module: calc"},
      {"specimen with a gauge length and no cross-section",
       "*CURVE\n1\n0.0, 0.0\n1.0, 1000.0\n*SPECIMEN\n1\n1, 1, 1, 1, 200e6, 1e9, 0.05, 0.0\n0.002\n", "Invalid value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run_text(mesh + c.commands + "*TIME\n1e-6\n*END\n");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

}  // namespace
