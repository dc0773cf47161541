// External loads through the executable: the decks of tests/decks/loads run
// and their node, part and load histories and report blocks are checked
// against the motion of a free body under the load (gravity, point forces,
// pressure, centrifugal force); faulty load commands end the run with their
// input error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class LoadDeck : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("loads", deck) + "'"); }

  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_FALSE(h.columns.empty()) << name << " has no column header";
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name << " has no rows";
    return h;
  }

  // The last row of node.out for the node.
  std::vector<double> last_node_row(int node) const {
    const History h = history("node.out");
    const auto rows = h.rows_of("Node id", node);
    EXPECT_FALSE(rows.empty());
    return rows.empty() ? std::vector<double>(h.columns.size(), 0.0) : rows.back();
  }

  // Writes a deck into the run folder and runs it.
  quentar_test::RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

// The report block of the report file that starts with the heading, up to
// the next heading.
std::string report_block(const std::string& info, const std::string& heading) {
  const std::size_t begin = info.find(heading);
  if (begin == std::string::npos) return "";
  const std::size_t end = info.find("\n[ ", begin + heading.size());
  return info.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

TEST_F(LoadDeck, CubeUnderGravityFallsWithHalfGTSquared) {
  run("gravity_cube.k");
  const History h = history("node.out");
  const auto row = last_node_row(7);
  const double t = row[0];
  ASSERT_GT(t, 0.45);
  const double g = 10.0;
  EXPECT_NEAR(row[h.column("Z-displacement")], -0.5 * g * t * t, 0.01 * 0.5 * g * t * t);
  EXPECT_NEAR(row[h.column("Z-velocity")], -g * t, 0.01 * g * t);
  EXPECT_NEAR(row[h.column("Y-displacement")], 0.0, 1e-9);
  EXPECT_EQ(report_block(file("quentar.info"), "[ GRAVITY LOADING ]"),
            "[ GRAVITY LOADING ]\n"
            "\n"
            "  TITLE                       earth\n"
            "  Direction                   Z\n"
            "  Curve ID                    1\n"
            "  Gravity load on added mass  yes\n"
            "  Local coordinate system ID  0\n"
            "\n"
            "  TITLE                       -no title-\n"
            "  Direction                   Y\n"
            "  Curve ID                    2\n"
            "  Gravity load on added mass  no\n"
            "  Local coordinate system ID  0\n"
            "\n");
}

TEST_F(LoadDeck, CubeUnderPointForcesAcceleratesAtForceOverMass) {
  run("force_cube.k");
  const History nodes = history("node.out");
  const auto row = last_node_row(7);
  const double t = row[0];
  const double a = 1000.0 / 1000.0;
  EXPECT_NEAR(row[nodes.column("X-displacement")], 0.5 * a * t * t, 0.01 * 0.5 * a * t * t);
  EXPECT_NEAR(row[nodes.column("X-velocity")], a * t, 0.02 * a * t);

  const History loads = history("load_force.out");
  const auto pushed = loads.rows_of("Command id", 11);
  ASSERT_FALSE(pushed.empty());
  for (const auto& r : pushed) {
    EXPECT_NEAR(r[loads.column("Resultant force")], 1000.0, 1e-6);
    EXPECT_NEAR(r[loads.column("X-force")], 1000.0, 1e-6);
    EXPECT_EQ(r[loads.column("Y-force")], 0.0);
  }
  const auto& last = pushed.back();
  EXPECT_NEAR(last[loads.column("External work")], 1000.0 * 0.5 * a * last[0] * last[0], 0.02 * 5.0);
  // The command without ID carries its sequence number.
  const auto unnamed = loads.rows_of("Command id", 2);
  EXPECT_EQ(unnamed.size(), pushed.size());
  const std::string text = file("load_force.out");
  EXPECT_NE(text.find("#%push (11)"), std::string::npos);
  EXPECT_EQ(report_block(file("quentar.info"), "[ LOAD FORCE ]"),
            "[ LOAD FORCE ]\n"
            "\n"
            "  DEFINITION                  1\n"
            "  TITLE                       push\n"
            "  Node set ID                 9\n"
            "  Force direction             X\n"
            "  Force curve ID              4\n"
            "  Force curve scale factor    2.\n"
            "  Local coordinate system ID  0\n"
            "  Start time                  0.\n"
            "  End time                    1.0000E+10\n"
            "\n"
            "  DEFINITION                  2\n"
            "  TITLE                       not defined\n"
            "  Node ID                     1\n"
            "  Force direction             Y\n"
            "  Force curve ID              5\n"
            "  Force curve scale factor    1.\n"
            "  Local coordinate system ID  0\n"
            "  Start time                  0.\n"
            "  End time                    0.05\n"
            "\n");
}

TEST_F(LoadDeck, PressureOnAFaceGivesForcePTimesArea) {
  run("pressure_cube.k");
  const History nodes = history("node.out");
  const auto row = last_node_row(7);
  const double t = row[0];
  const double a = 100.0 / 1000.0;
  EXPECT_NEAR(row[nodes.column("Z-displacement")], 0.5 * a * t * t, 0.01 * 0.5 * a * t * t);

  const History loads = history("load_pressure.out");
  const auto rows = loads.rows_of("Command id", 21);
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    EXPECT_NEAR(r[loads.column("Resultant force")], 100.0, 0.01);
    EXPECT_NEAR(r[loads.column("Z-force")], 100.0, 0.01);
    EXPECT_NEAR(r[loads.column("Area")], 1.0, 1e-4);
  }
  EXPECT_EQ(report_block(file("quentar.info"), "[ LOAD PRESSURE ]"),
            "[ LOAD PRESSURE ]\n"
            "\n"
            "  DEFINITION                  1\n"
            "  COMMAND ID                  21\n"
            "  TITLE                       under\n"
            "  Face set ID                 5\n"
            "  Number of faces             1\n"
            "  Pressure curve ID           6\n"
            "  Pressure curve scale factor 1.\n"
            "  Start time                  0.\n"
            "  End time                    1.0000E+20\n"
            "  Initial area                1.\n"
            "  Shadowing ID                not active\n"
            "\n");
  // The result states carry the load as the nodal surface pressure: the
  // pressure force of each loaded node over its area (a corner node of the
  // cube has 3 x 0.25 m^2), so the four loaded nodes sum to p A; the top
  // nodes carry none.
  const std::vector<float> pressure = result_db::node_field_values(folder_, "quentar_0001.qnt", "Surface pressure", 8);
  ASSERT_EQ(pressure.size(), 8u);
  double force = 0.0;
  for (int node = 1; node <= 4; ++node) force += pressure[node - 1] * 0.75;
  EXPECT_NEAR(force, 100.0, 0.01);
  for (int node = 5; node <= 8; ++node) EXPECT_EQ(pressure[node - 1], 0.0f) << node;
}

// Function-defined pressure and shear curves read the point variables of
// the integration point: unit normal, velocity, the record value (distance
// from the shadowing viewpoint) and the sliding speed.
TEST_F(LoadDeck, LoadFunctionsSeeTheirPointsNormalVelocityDistanceAndSlidingSpeed) {
  run("pressure_function_cube.k");
  const History nodes = history("node.out");
  const auto row = last_node_row(7);
  const double t = row[0];
  ASSERT_GT(t, 0.09);
  EXPECT_NEAR(row[nodes.column("Z-displacement")], 0.5 * 0.1 * t * t, 0.01 * 0.5 * 0.1 * t * t);
  EXPECT_NEAR(row[nodes.column("X-velocity")], 2.0, 1e-3);
  const History loads = history("load_pressure.out");
  for (const auto& r : loads.rows_of("Command id", 21)) EXPECT_NEAR(r[loads.column("Resultant force")], 100.0, 0.01);

  run("shear_function_cube.k");
  const History sliding = history("node.out");
  for (const auto& r : sliding.rows_of("Node id", 7)) {
    EXPECT_NEAR(r[sliding.column("X-velocity")], std::exp(-10.0 * r[0]), 0.01 * std::exp(-10.0 * r[0]))
        << "t = " << r[0];
    EXPECT_NEAR(r[sliding.column("Z-velocity")], 0.0, 1e-6) << "t = " << r[0];
  }
}

// A pressure whose function evaluates the buried-charge load records its
// nodal impulse: node 1, a corner of the loaded face, takes 25 N over its
// area of 0.75 m^2 (a quarter of each of its three faces); the unloaded top
// corner takes none. Without that function the impulse column stays off.
TEST_F(LoadDeck, PressureWithTheBuriedChargeLoadRecordsNodalImpulse) {
  run("pressure_impulse_cube.k");
  const History nodes = history("node.out");
  const int impulse = nodes.column("Impulse intensity");
  const auto row = last_node_row(1);
  const double t = row[0];
  ASSERT_GT(t, 0.09);
  EXPECT_NEAR(row[impulse], 25.0 * t / 0.75, 0.05 * 25.0 * t / 0.75);
  for (const auto& r : nodes.rows_of("Node id", 7)) EXPECT_EQ(r[impulse], 0.0);
  EXPECT_NE(file("node.out").find("#! Impulse intensity"), std::string::npos);

  run("pressure_cube.k");
  EXPECT_NE(file("node.out").find("#. Impulse intensity"), std::string::npos);
}

// A relaxation time gives the pressure records their filtered contact
// indicator, updated after the contact threads of the step have ended; the
// load does not depend on it.
TEST_F(LoadDeck, RelaxationTimeLeavesThePressureLoadAsItIs) {
  std::ifstream in(quentar_test::deck_path("loads", "pressure_cube.k"));
  std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = "         3         5         6       1.0       0.0       0.0         0\n";
  ASSERT_NE(deck.find(line), std::string::npos);
  deck.insert(deck.find(line) + line.size(), "         0      0.01\n");
  const quentar_test::RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History nodes = history("node.out");
  const auto row = last_node_row(7);
  const double t = row[0];
  EXPECT_NEAR(row[nodes.column("Z-displacement")], 0.05 * t * t, 0.01 * 0.05 * t * t);
  const History loads = history("load_pressure.out");
  for (const auto& rr : loads.rows_of("Command id", 21)) EXPECT_NEAR(rr[loads.column("Resultant force")], 100.0, 0.01);
}

TEST_F(LoadDeck, ShearTractionSlowsASlidingCube) {
  run("shear_cube.k");
  // The traction acts on the bottom face and also turns the cube: its centre
  // of gravity moves with x = 0.5 + t - 0.05 t^2.
  const History parts = history("part.out");
  const auto rows = parts.rows_of("Part id", 1);
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    const double t = r[0];
    EXPECT_NEAR(r[parts.column("X-center of gravity")], 0.5 + t - 0.05 * t * t, 2e-5) << "t = " << t;
  }
  const std::string block = report_block(file("quentar.info"), "[ LOAD SHEAR ]");
  EXPECT_NE(block.find("  COMMAND ID                  31\n"), std::string::npos) << block;
  EXPECT_NE(block.find("  Number of faces             1\n"), std::string::npos) << block;
  EXPECT_NE(block.find("  x-velocity curve ID         9\n"), std::string::npos) << block;
}

TEST_F(LoadDeck, CentrifugalLoadMovesTheCentreOfGravityOutward) {
  run("centrifugal_cube.k");
  const History parts = history("part.out");
  const auto rows = parts.rows_of("Part id", 1);
  ASSERT_FALSE(rows.empty());
  const auto& last = rows.back();
  const double omega = 10.0;
  const double t = last[0];
  EXPECT_NEAR(last[parts.column("X-center of gravity")], std::cosh(omega * t), 0.005 * std::cosh(omega * t));
  EXPECT_NEAR(last[parts.column("Y-center of gravity")], 0.0, 1e-9);
}

TEST_F(LoadDeck, AirBlastPushesTheNearCubeAndSparesTheShadowedOne) {
  run("air_blast_shadow.k");
  const History nodes = history("node.out");
  const auto near = nodes.rows_of("Node id", 7);
  const auto far = nodes.rows_of("Node id", 17);
  ASSERT_FALSE(near.empty());
  ASSERT_FALSE(far.empty());
  EXPECT_GT(near.back()[nodes.column("Z-velocity")], 0.0);
  for (const auto& r : far) {
    EXPECT_EQ(r[nodes.column("X-velocity")], 0.0);
    EXPECT_EQ(r[nodes.column("Y-velocity")], 0.0);
    EXPECT_EQ(r[nodes.column("Z-velocity")], 0.0);
  }
  const std::string block = report_block(file("quentar.info"), "[ LOAD AIR BLAST ]");
  EXPECT_NE(block.find("  COMMAND ID                  7\n"), std::string::npos) << block;
  EXPECT_NE(block.find("  TITLE                       charge below\n"), std::string::npos) << block;
  EXPECT_NE(block.find("  Ground reflection           no\n"), std::string::npos) << block;
  // The wave table: 101 rows from 0 to the termination time, nothing at 0.
  const History table = history("load_air_blast_7.out");
  ASSERT_EQ(table.rows.size(), 101u);
  EXPECT_EQ(table.rows.front(), std::vector<double>(5, 0.0));
  EXPECT_NEAR(table.rows.back()[0], 0.02, 1e-9);
  EXPECT_GT(table.rows.back()[1], 5.0);
}

// With diffraction the wave bends around the near cube: the far cube, hidden
// from the charge, starts to move after the near one, pressed on its sides
// (x = 1 and y = 1, inward at node 17) and, at the second level, on its
// bottom face (upward); the model is symmetric about the plane x = y. The
// soft cube rings under the pulse, so its side velocity turns later; the
// bottom push keeps it moving up.
TEST_F(LoadDeck, AirBlastDiffractionReachesTheHiddenCube) {
  run("air_blast_diffraction.k");
  const History nodes = history("node.out");
  const int vx = nodes.column("X-velocity"), vy = vx + 1, vz = vx + 2;
  const auto first_motion = [&](int node) {
    const auto rows = nodes.rows_of("Node id", node);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i][vx] != 0.0 || rows[i][vy] != 0.0 || rows[i][vz] != 0.0) return i;
    return rows.size();
  };
  const auto near = nodes.rows_of("Node id", 7);
  const auto far = nodes.rows_of("Node id", 17);
  const std::size_t near_start = first_motion(7), far_start = first_motion(17);
  ASSERT_LT(near_start, near.size());
  ASSERT_LT(far_start, far.size());
  EXPECT_GT(far[far_start][0], near[near_start][0]);
  const auto& first = far[far_start];
  EXPECT_LT(first[vx], 0.0);
  EXPECT_LT(first[vy], 0.0);
  EXPECT_GT(first[vz], 0.0);
  for (const auto& r : far) EXPECT_NEAR(r[vx], r[vy], 1e-9) << "t = " << r[0];
  EXPECT_GT(far.back()[vz], first[vz]);
  // The pulses' work goes into the cubes.
  quentar_test::expect_energy_balance_within_work(folder_, 1e-3);
  const std::string block = report_block(file("quentar.info"), "[ LOAD AIR BLAST ]");
  EXPECT_NE(block.find("  Diffraction level           2\n"), std::string::npos) << block;
}

// The time offset of the last command shifts only its own records: the
// second cube is loaded from time 0, the first only after the arrival time
// of its blast (5.3 ms).
TEST_F(LoadDeck, AirBlastTimeOffsetShiftsOnlyItsOwnCommand) {
  run("air_blast_time_offset.k");
  const History nodes = history("node.out");
  const int vz = nodes.column("Z-velocity");
  const auto on_time = nodes.rows_of("Node id", 3);
  const auto shifted = nodes.rows_of("Node id", 13);
  ASSERT_FALSE(on_time.empty());
  ASSERT_FALSE(shifted.empty());
  for (const auto& r : on_time) {
    if (r[0] < 0.005) {
      EXPECT_EQ(r[vz], 0.0) << "t = " << r[0];
    }
  }
  EXPECT_GT(on_time.back()[vz], 0.0);
  for (const auto& r : shifted) {
    if (r[0] > 0.002) {
      EXPECT_GT(r[vz], 0.0) << "t = " << r[0];
    }
  }
}

TEST_F(LoadDeck, BoltPreStressPullsBoltAndNutApart) {
  run("bolt_nut.k");
  const History parts = history("part.out");
  const int pz = parts.column("Momentum in Z-direction");
  const auto bolt = parts.rows_of("Part id", 1);
  const auto nut = parts.rows_of("Part id", 2);
  const auto model = parts.rows_of("Part id", 0);
  ASSERT_FALSE(bolt.empty());
  const double t = bolt.back()[0];
  ASSERT_GT(t, 0.009);
  // The momentum lags half a step (0.1 ms) behind t.
  EXPECT_NEAR(bolt.back()[pz], 100.0 * t, 0.01 * 100.0 * t);
  EXPECT_NEAR(nut.back()[pz], -bolt.back()[pz], 1e-9);
  EXPECT_NEAR(model.back()[pz], 0.0, 1e-9);
  const std::string block = report_block(file("quentar.info"), "[ PRE-STRESSED BOLTS ]");
  EXPECT_NE(block.find("  Number of bolt/nut pairs    1\n"), std::string::npos) << block;
  EXPECT_NE(block.find("  Bolt area                   1.\n"), std::string::npos) << block;
  EXPECT_NE(block.find("  Nut area                    4.\n"), std::string::npos) << block;
  EXPECT_NE(block.find("Bolt face list:\n        17        18        19        20\n"), std::string::npos) << block;
}

// A force on the four top nodes of the free 1000 kg cube, selected by each
// kind of node list the command takes: the whole 1000 N acts (the nodes'
// share sums to the scale factor), the cube's momentum grows by F t and the
// balance holds. The top nodes are a part of the model's nodes only, so the
// weights of the other nodes must stay out of the sum.
TEST_F(LoadDeck, ForceOnTheTopNodesCarriesTheWholeForceForEveryNodeList) {
  const std::string cube =
      "*UNIT_SYSTEM\nSI\n"
      "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n\"cube\"\n1, 1\n"
      "*MAT_ELASTIC\n\"soft\"\n         1    1000.0     4.0e7       0.3\n"
      "*SET_NODE\n\"top\"\n         9\n5, 6, 7, 8\n"
      "*SET_FACE\n\"top\"\n         9\n         5         6         7         8\n"
      "*GEOMETRY_BOX\n\"above half height\"\n         9         0\n"
      "      -1.0      -1.0       0.5       2.0       2.0       2.0\n"
      "*SET_GEOMETRY\n\"box\"\n         9         0\n         9\n"
      "*CURVE\n\"force\"\n4\n0.0, 500.0\n1.0, 500.0\n"
      "*OUTPUT\n0.0, 0.01\n*TIME\n0.1\n";
  struct Case {
    const char* name;
    int entity_type;
  };
  const Case cases[] = {{"node set", 1}, {"face set", 3}, {"geometry set", 8}, {"geometry", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char line[96];
    std::snprintf(line, sizeof line, "%10d%10d%10d%10d%10.1f%10d%10.1f%10.1f\n", c.entity_type, 9, 1, 4, 2.0, 0, 0.0,
                  0.0);
    const quentar_test::RunResult r =
        run_text(cube + "*LOAD_FORCE\n\"push\"\n        11\n" + line + "*END\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const History loads = history("load_force.out");
    const auto rows = loads.rows_of("Command id", 11);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
      EXPECT_NEAR(row[loads.column("Resultant force")], 1000.0, 1e-6) << "t = " << row[0];
      EXPECT_NEAR(row[loads.column("X-force")], 1000.0, 1e-6) << "t = " << row[0];
    }
    // The momentum of the last row lags F t by the half step (2.8 ms).
    const History part = history("part.out");
    const auto& last = part.rows.back();
    EXPECT_NEAR(last[part.column("Momentum in X-direction")], 1000.0 * last[0], 0.02 * 1000.0 * last[0]);
    quentar_test::expect_energy_balance_within_work(folder_, 1e-3);
  }
}

// Load commands that cannot be set up end the run with their input error:
// never a write past a table or a loop without end.
TEST_F(LoadDeck, FaultyLoadCommandsAreInputErrors) {
  const std::string cube =
      "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n\"cube\"\n1, 1\n"
      "*MAT_ELASTIC\n\"soft\"\n         1    1000.0     1.0e7       0.3\n"
      "*CURVE\n\"c\"\n1\n0.0, 1.0\n1.0, 1.0\n*TIME\n0.01\n";
  const std::string gravity = "*LOAD_GRAVITY\n\"\"\n         3         1         0         0\n";
  // `where`: the command and the line and field the error names.
  struct Case {
    const char* name;
    std::string commands;
    const char* message;
    const char* where = nullptr;
  };
  const std::string force_on = "*LOAD_FORCE\n\"\"\n         1\n";
  const std::string force_rest = "         1         1       1.0         0       0.0       0.0\n";
  const std::string blast_on = "*LOAD_AIR_BLAST\n\"\"\n         1\n";
  const std::string blast_rest =
      "       1.0       0.0       0.0      -5.0         0         0\n         0         0       0.0       0.0\n";
  const Case cases[] = {
      {"fourth gravity", gravity + gravity + gravity + gravity, "Multiple commands not allowed"},
      {"gravity direction 4", "*LOAD_GRAVITY\n\"\"\n         4         1         0         0\n",
       "Invalid definition of direction"},
      {"gravity direction 0", "*LOAD_GRAVITY\n\"\"\n         0         1         0         0\n",
       "Invalid definition of direction"},
      {"force direction 7",
       "*LOAD_FORCE\n\"\"\n         1\n         0         1         7         1       1.0         0       0.0       0.0\n",
       "Invalid definition of direction"},
      {"force unknown curve",
       "*LOAD_FORCE\n\"\"\n         1\n         0         1         1         9       1.0         0       0.0       0.0\n",
       "Invalid curve/function ID"},
      {"force unknown node",
       "*LOAD_FORCE\n\"\"\n         1\n         0        99         1         1       1.0         0       0.0       0.0\n",
       "Invalid node ID"},
      {"force on a deformable part",
       "*LOAD_FORCE\n\"\"\n         1\n         6         1         1         1       1.0         0       0.0       0.0\n",
       "Part must be rigid"},
      {"pressure without faces",
       "*SET_FACE\n\"none\"\n         5\n*LOAD_PRESSURE\n\"\"\n         1\n         3         5         1       1.0       0.0       0.0         0\n",
       "No external faces"},
      {"pressure unknown shadowing system",
       "*LOAD_PRESSURE\n\"\"\n         1\n         6         1         1       1.0       0.0       0.0         4\n",
       "Invalid coodinate system ID"},
      {"air blast without charge",
       "*LOAD_AIR_BLAST\n\"\"\n         1\n       100         0       0.0       0.0       0.0      -5.0         0         0\n"
       "         0         0       0.0       0.0\n",
       "Invalid value"},
      {"air blast ground axis 4",
       "*LOAD_AIR_BLAST\n\"\"\n         1\n       100         0       1.0       0.0       0.0      -5.0         0         0\n"
       "         0         4       0.0       0.0\n",
       "Invalid definition of direction"},
      {"air blast unknown opening table",
       "*LOAD_AIR_BLAST\n\"\"\n         1\n       100         0       1.0       0.0       0.0      -5.0         3         0\n"
       "         0         0       0.0       0.0\n",
       "Invalid table ID"},
      {"bolt without nut",
       "*PART\n\"nut\"\n2, 1\n*PRESTRESS_BOLT\n\"\"\n         1\n         1         2         1       0.0       0.0       0.0\n",
       "Number of bolts and nuts do not match"},
      // Entities that name nothing would load nothing.
      {"force unknown node set", force_on + "         1        77" + force_rest, "Invalid node set ID",
       "*LOAD_FORCE at line 28,2"},
      {"force unknown face set", force_on + "         3        77" + force_rest, "Invalid face set ID",
       "*LOAD_FORCE at line 28,2"},
      {"force unknown geometry set", force_on + "         8        77" + force_rest, "Invalid geometry set ID",
       "*LOAD_FORCE at line 28,2"},
      {"force unknown geometry", force_on + "         9        77" + force_rest, "Invalid geometry ID",
       "*LOAD_FORCE at line 28,2"},
      {"force unknown selection", force_on + "        10        77" + force_rest, "Invalid logical expression ID",
       "*LOAD_FORCE at line 28,2"},
      // A node list that selects no node would carry no force.
      {"force on a geometry without nodes",
       force_on + "         9         5" + force_rest +
           "*GEOMETRY_BOX\n\"far away\"\n         5         0\n"
           "       4.0       4.0       4.0       5.0       5.0       5.0\n",
       "The selection holds no node with mass to carry the force", "*LOAD_FORCE at line 28,2"},
      {"air blast unknown part", blast_on + "         6        77" + blast_rest, "Invalid part ID",
       "*LOAD_AIR_BLAST at line 28,2"},
      {"air blast unknown node set", blast_on + "         1        77" + blast_rest, "Invalid node set ID",
       "*LOAD_AIR_BLAST at line 28,2"},
      {"air blast face set", blast_on + "         3         1" + blast_rest, "Invalid entity type",
       "*LOAD_AIR_BLAST at line 28,1"},
      {"centrifugal without system",
       "*LOAD_CENTRIFUGAL\n\"\"\n         6         1         1         3       0.0       0.0         0\n",
       "Invalid coodinate system ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const quentar_test::RunResult r = run_text(cube + c.commands + "*END\n");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (c.where != nullptr) {
      EXPECT_NE(r.output.find(std::string("Error in command ") + c.where + " in file deck.k"), std::string::npos)
          << r.output;
    }
  }
}

// Without the report output the set-up opens no load history file, and the
// time loop writes no rows to it.
TEST_F(LoadDeck, ReportOffWritesNoLoadHistories) {
  const quentar_test::RunResult r =
      quentar_test::run_quentar("i='" + quentar_test::deck_path("loads", "force_cube.k") + "' m=0", folder_);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "load_force.out"));
}

}  // namespace
