// Local coordinate systems: set-up of the stored "*COORDINATE_SYSTEM_"
// records in three passes, the "[ LOCAL COORDINATE SYSTEMS ]" report and the
// title table of "coordinate_system.out", the input errors, the run-time
// update of node-based systems with its history lines, and get_csys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/coordinate_systems.h"
#include "mesh_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Command {
  int id, type, transform;
  std::array<double, 9> r;
  std::string title;
};

bool history_due = false;
double run_time = 0.0;

class CoordinateSystems : public MeshPools {
 protected:
  void SetUp() override {
    MeshPools::SetUp();
    dir_ = fs::temp_directory_path() / ("quentar_csys_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    set_output_folder(dir_.string());
    reset_report_writers();
    ASSERT_TRUE(open_unit(kReportUnit, (dir_ / "quentar.info").string(), {.status = UnitStatus::replace}));
    transform_events_reset();
    keyword_record_counts[kCodeCsys] = 0;
    keyword_record_counts[1] = 0;
    history_due = false;
    run_time = 0.0;
    set_csys_run_hooks({[] { return history_due; }, [] { return run_time; }});
  }
  void TearDown() override {
    close_all_units();
    reset_report_writers();
    set_output_folder("");
    set_csys_run_hooks({});
    keyword_record_counts[kCodeCsys] = 0;
    keyword_record_counts[1] = 0;
    fs::remove_all(dir_);
  }

  // Stores the commands as the parser files them (code 38: ID, type and
  // transformation block; nine reals; a 160-character title) and allocates
  // the records.
  static void store(const std::vector<Command>& commands) {
    for (const Command& c : commands) {
      const std::int32_t ints[3] = {c.id, c.type, c.transform};
      db_resize_i("ip_ikey", kCodeCsys, ints, 3);
      db_resize_r("ip_rkey", kCodeCsys, c.r.data(), 9);
      std::string title = c.title;
      title.resize(160, ' ');
      db_resize_c("ip_ckey", kCodeCsys, title.data(), 160);
    }
    keyword_record_counts[kCodeCsys] = static_cast<int>(commands.size());
    extend("ip_csys_idat", 20 * static_cast<std::int64_t>(commands.size()), "i");
    extend("ip_csys_rdat", 20 * static_cast<std::int64_t>(commands.size()), "r");
  }

  // Nodes with user IDs 10 + i at the given positions, both as stored "*NODE"
  // records (for pass 1) and as node arrays.
  static void nodes(const std::vector<std::array<double, 3>>& x) {
    const int n = static_cast<int>(x.size());
    allocate_nodes(n);
    extend("ip_node_u2i", 10 + n, "i");
    model_counts.max_node_id = 10 + n;
    for (int i = 1; i <= n; ++i) {
      set_node(i, x[i - 1][0], x[i - 1][1], x[i - 1][2]);
      pool_i[ip_node_u2i + 10 + i - 1] = i;
      const std::int32_t id = 10 + i;
      db_resize_i("ip_ikey", 1, &id, 1);
      const double reals[5] = {x[i - 1][0], x[i - 1][1], x[i - 1][2], 0.0, 0.0};
      db_resize_r("ip_rkey", 1, reals, 5);
    }
    keyword_record_counts[1] = n;
  }

  static const int* idat(int i) { return pool_i + ip_csys_idat + 20 * (i - 1); }
  static const double* rdat(int i) { return pool_r + ip_csys_rdat + 20 * (i - 1); }

  static void expect_vec(const double* v, double x, double y, double z, double tol = 1e-14) {
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
  }

  std::vector<std::string> lines_of(const std::string& name) const {
    flush_all_units();
    std::ifstream in(dir_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static void all_passes() {
    for (int pass = 1; pass <= 3; ++pass) setup_csys(pass);
    update_csys(2);
  }

  fs::path dir_;
};

#define EXPECT_RUN_ENDS(statement, pattern) \
  EXPECT_EXIT(                              \
      {                                     \
        dup2(2, 1);                         \
        statement;                          \
      },                                    \
      ::testing::ExitedWithCode(1), pattern)

const std::string kBlank30(30, ' ');

}  // namespace

TEST_F(CoordinateSystems, ReportAndHistoryFileHeader) {
  nodes({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
  store({{5, 0, 0, {1, 2, 3, 2, 0, 0, 1, 1, 0}, "Base frame"},
         {7, 1, 0, {11, 12, 13, 0, 0, 0, 0, 0, 0}, ""},
         {9, 2, 0, {0, 0, 0, 0, 0, 2, 1, 0, 0}, "Pipe"}});
  all_passes();
  EXPECT_EQ(model_counts.csys_count, 3);

  const std::vector<std::string> expected = {
      "[ LOCAL COORDINATE SYSTEMS ]",
      "",
      "  COORDINATE SYSTEM ID        5",
      "  TITLE                       Base frame",
      "  System type                 fixed cartesian",
      "  Origin                      1.",
      kBlank30 + "2.",
      kBlank30 + "3.",
      "  Local x-axis                1.",
      kBlank30 + "0.",
      kBlank30 + "0.",
      "  Local y-axis                0.",
      kBlank30 + "1.",
      kBlank30 + "0.",
      "  Local z-axis                0.",
      kBlank30 + "0.",
      kBlank30 + "1.",
      "",
      "  COORDINATE SYSTEM ID        7",
      "  TITLE                       ",
      "  System type                 node based cartesian",
      "  Node 1 (origin)             11",
      "  Node 2                      12",
      "  Node 3                      13",
      "",
      "  COORDINATE SYSTEM ID        9",
      "  TITLE                       Pipe",
      "  System type                 fixed cylindrical",
      "  Origin                      0.",
      kBlank30 + "0.",
      kBlank30 + "0.",
      "  Central axis                0.",
      kBlank30 + "0.",
      kBlank30 + "1.",
      "  Radial axis                 1.",
      kBlank30 + "0.",
      kBlank30 + "0.",
      "",
  };
  EXPECT_EQ(lines_of("quentar.info"), expected);

  const std::string rule =
      "#----------------------------------------------------------------------------------|--------|";
  std::vector<std::string> header = {
      rule, "#                                      title                                       |   id   |", rule,
      "#%" + std::string("Base frame (5)") + std::string(80 - 14, ' ') + "         5",
      "#%7" + std::string(79, ' ') + "         7",
      "#%Pipe (9)" + std::string(72, ' ') + "         9",
      "#"};
  EXPECT_EQ(lines_of("coordinate_system.out"), header);
  for (const std::string& line : header) EXPECT_LE(line.size(), 93u);

  // A cylindrical system keeps only its origin and central axis.
  for (int j = 6; j < 12; ++j) EXPECT_EQ(rdat(3)[j], 0.0);
  expect_vec(rdat(3) + 3, 0, 0, 1);
  // Node indices of the node-based system.
  EXPECT_EQ(idat(2)[2], 1);
  EXPECT_EQ(idat(2)[3], 2);
  EXPECT_EQ(idat(2)[4], 3);

  // History lines: only the call at the start of a due step writes them, for
  // every system in record order (e13.6, 2i10, 12e13.5).
  update_csys(1);
  history_due = true;
  update_csys(2);
  run_time = 0.5;
  update_csys(1);
  const std::vector<std::string> out = lines_of("coordinate_system.out");
  ASSERT_EQ(out.size(), header.size() + 3);
  EXPECT_EQ(out[7],
            " 0.500000E+00         5         0  0.10000E+01  0.20000E+01  0.30000E+01  0.10000E+01  0.00000E+00"
            "  0.00000E+00  0.00000E+00  0.10000E+01  0.00000E+00  0.00000E+00  0.00000E+00  0.10000E+01");
  EXPECT_EQ(out[8].substr(0, 33), " 0.500000E+00         7         1");
  EXPECT_EQ(out[9].substr(0, 33), " 0.500000E+00         9         2");
  EXPECT_EQ(out[7].size(), 13u + 20u + 12u * 13u);
}

TEST_F(CoordinateSystems, NodeBasedSystemsFollowTheirNodes) {
  nodes({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {5, 5, 5}});
  store({{1, 1, 0, {11, 12, 13, 0, 0, 0, 0, 0, 0}, ""},    // all three nodes
         {2, 1, 0, {14, 0, 0, 0, 0, 0, 0, 0, 0}, ""},      // origin only
         {3, 1, 0, {11, 12, 0, 0, 0, 0, 0, 0, 0}, ""},     // no third node
         {4, 0, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}, "fixed"}});
  all_passes();
  expect_vec(rdat(1), 1, 1, 1);
  expect_vec(rdat(1) + 3, 1, 0, 0);
  expect_vec(rdat(1) + 6, 0, 1, 0);
  expect_vec(rdat(1) + 9, 0, 0, 1);
  EXPECT_EQ(rdat(1)[12], 1.0);  // distance of node 2 at set-up
  EXPECT_EQ(rdat(1)[13], 2.0);
  EXPECT_EQ(rdat(2)[13], 0.0);
  EXPECT_EQ(rdat(3)[13], 1.0);

  // Rotate the first three nodes by 90 degrees about z around (0, 0, 0) and
  // move node 14; give node 11 and 14 velocities.
  set_node(1, -1, 1, 1);
  set_node(2, -1, 2, 1);
  set_node(3, -2, 1, 1);
  set_node(4, 7, 8, 9);
  for (int j = 0; j < 3; ++j) {
    pool_r[ip_node_velo + j] = 0.5 * (j + 1);
    pool_r[ip_node_velo + 9 + j] = -1.0;
  }
  update_csys(1);
  expect_vec(rdat(1), -1, 1, 1);
  expect_vec(rdat(1) + 3, 0, 1, 0);
  expect_vec(rdat(1) + 6, -1, 0, 0);
  expect_vec(rdat(1) + 9, 0, 0, 1);
  expect_vec(rdat(1) + 14, 0.5, 1.0, 1.5);
  // Only its origin: global axes, moving with the node.
  expect_vec(rdat(2), 7, 8, 9);
  expect_vec(rdat(2) + 3, 1, 0, 0);
  expect_vec(rdat(2) + 6, 0, 1, 0);
  expect_vec(rdat(2) + 9, 0, 0, 1);
  expect_vec(rdat(2) + 14, -1, -1, -1);
  // Without the third node: the x axis only.
  expect_vec(rdat(3) + 3, 0, 1, 0);
  expect_vec(rdat(3) + 6, 0, 0, 0);
  expect_vec(rdat(3) + 9, 0, 0, 0);
  // A fixed system does not move.
  expect_vec(rdat(4) + 3, 1, 0, 0);
  expect_vec(rdat(4), 0, 0, 0);

  int type = -2;
  double o[3], e1[3], e2[3], e3[3], w[3];
  EXPECT_EQ(get_csys(2, 1, 38, type, o, e1, e2, e3, w), 1);
  EXPECT_EQ(type, 1);
  expect_vec(o, 7, 8, 9);
  expect_vec(w, -1, -1, -1);
  EXPECT_EQ(get_csys(1, 0, 0, type, o, e1, e2, e3, w), 1);  // by record number
  expect_vec(e2, -1, 0, 0);
  EXPECT_EQ(get_csys(99, 1, 0, type, o, e1, e2, e3, w), 0);
  EXPECT_EQ(type, -1);
  EXPECT_RUN_ENDS(get_csys(99, 1, 38, type, o, e1, e2, e3, w), "Invalid coodinate system ID");
}

TEST_F(CoordinateSystems, DirectionsOfFixedSystems) {
  struct Case {
    std::array<double, 6> ab;
    double directions;
    std::array<double, 3> y;
  } cases[] = {
      {{1, 1, 0, 0, 0, 0}, 1, {-1, 1, 0}},   // x and y tie: built from x
      {{0, 2, 2, 0, 0, 0}, 1, {0, -1, 1}},   // y and z tie: built from y
      {{0, 0, 3, 0, 0, 0}, 1, {1, 0, 0}},    // z largest
      {{0, 0, 0, 0, 0, 0}, 0, {0, 1, 0}},    // nothing given: the global axes
      {{0, 0, 0, 0, 0, 5}, 0, {0, 1, 5}},    // no x axis: y component set to 1
      {{3, 0, 0, 1, 1, 0}, 2, {0, 1, 0}},
  };
  std::vector<Command> commands;
  int id = 1;
  for (const Case& c : cases)
    commands.push_back({id++, 0, 0, {0, 0, 0, c.ab[0], c.ab[1], c.ab[2], c.ab[3], c.ab[4], c.ab[5]}, ""});
  store(commands);
  setup_csys(1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double* r = rdat(static_cast<int>(i) + 1);
    EXPECT_EQ(r[13], cases[i].directions) << i;
    // Orthonormal, right-handed, y in the plane of x and the given y.
    double yn[3] = {cases[i].y[0], cases[i].y[1], cases[i].y[2]};
    const double len = std::sqrt(yn[0] * yn[0] + yn[1] * yn[1] + yn[2] * yn[2]);
    const double* x = r + 3;
    const double* y = r + 6;
    const double* z = r + 9;
    EXPECT_NEAR(x[0] * y[0] + x[1] * y[1] + x[2] * y[2], 0.0, 1e-14) << i;
    EXPECT_NEAR(z[0], x[1] * y[2] - x[2] * y[1], 1e-14) << i;
    EXPECT_NEAR(z[2], x[0] * y[1] - x[1] * y[0], 1e-14) << i;
    const double along = (y[0] * yn[0] + y[1] * yn[1] + y[2] * yn[2]) / len;
    const double xpart = (x[0] * yn[0] + x[1] * yn[1] + x[2] * yn[2]) / len;
    EXPECT_NEAR(along * along + xpart * xpart, 1.0, 1e-12) << i;
    EXPECT_GT(along, 0.0) << i;
  }
  const double* r = rdat(4);  // the global axes
  expect_vec(r + 3, 1, 0, 0);
  expect_vec(r + 6, 0, 1, 0);
  expect_vec(r + 9, 0, 0, 1);
}

TEST_F(CoordinateSystems, PointSystemsAndTransformBlocks) {
  // Block 1 moves by (10, 0, 0) and turns x into y (90 degrees about z).
  const std::int32_t block_ints[6] = {1000, 0, 0, 0, 0, 0};
  const double block_reals[15] = {0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 1, 0, -1, 0, 0};
  db_resize_i("ip_ikey", kCodeTransform, block_ints, 6);
  db_resize_r("ip_rkey", kCodeTransform, block_reals, 15);
  db_resize_c("ip_ckey", kCodeTransform, std::string(80, ' ').data(), 80);
  transform_event_begin(1, 1, 1);
  build_transform_record(1);
  nodes({{0, 0, 0}, {1, 0, 0}});
  store({{1, 3, 1, {1, 0, 0, 2, 0, 0, 1, 1, 0}, "points"},
         {2, 0, 1, {0, 0, 0, 4, 0, 0, 0, 0, 0}, "vector"},
         {3, 1, 1, {11, 12, 0, 0, 0, 0, 0, 0, 0}, "node"}});
  all_passes();
  expect_vec(rdat(1), 10, 1, 0);
  expect_vec(rdat(1) + 3, 0, 1, 0);
  expect_vec(rdat(1) + 6, -1, 0, 0);
  expect_vec(rdat(1) + 9, 0, 0, 1);
  expect_vec(rdat(2), 10, 0, 0);
  expect_vec(rdat(2) + 3, 0, 1, 0);
  // Node IDs are stored already shifted by the block's node offset; they are
  // used as stored.
  EXPECT_EQ(idat(3)[2], 1);
  EXPECT_EQ(idat(3)[3], 2);
}

TEST_F(CoordinateSystems, InputErrors) {
  nodes({{0, 0, 0}, {1, 0, 0}});
  struct Case {
    std::vector<Command> commands;
    int pass;
    const char* pattern;
  } cases[] = {
      {{{3, 0, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}, ""}, {3, 0, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}, ""}},
       1,
       "Multiply defined systems"},
      {{{3, 0, 0, {0, 0, 0, 1, 0, 0, 2, 0, 0}, ""}}, 2, "Invalid directions"},
      {{{3, 2, 0, {0, 0, 0, 0, 0, 1, 0, 0, -1}, ""}}, 1, "Invalid directions"},
      {{{3, 3, 0, {0, 0, 0, 1, 1, 1, 2, 2, 2}, ""}}, 1, "Invalid directions"},  // collinear points
      {{{3, 1, 0, {11, 19, 0, 0, 0, 0, 0, 0, 0}, ""}}, 3, "Invalid node ID"},
  };
  for (const Case& c : cases) {
    SetUp();
    nodes({{0, 0, 0}, {1, 0, 0}});
    store(c.commands);
    EXPECT_RUN_ENDS(for (int pass = 1; pass <= c.pass; ++pass) setup_csys(pass), c.pattern);
  }
  // An unknown node in passes 1 and 2 leaves zero axes without a message.
  SetUp();
  nodes({{0, 0, 0}, {1, 0, 0}});
  store({{3, 1, 0, {11, 19, 0, 0, 0, 0, 0, 0, 0}, ""}});
  setup_csys(1);
  setup_csys(2);
  expect_vec(rdat(1) + 3, 0, 0, 0);
  EXPECT_EQ(rdat(1)[13], 0.0);
}

TEST_F(CoordinateSystems, NothingIsWrittenWithTheReportOff) {
  echo_enabled = 0;
  store({{4, 0, 0, {1, 2, 3, 0, 0, 1, 1, 0, 0}, "quiet"}});
  all_passes();
  history_due = true;
  update_csys(1);
  expect_vec(rdat(1), 1, 2, 3);
  expect_vec(rdat(1) + 3, 0, 0, 1);
  EXPECT_TRUE(lines_of("quentar.info").empty());
  EXPECT_FALSE(fs::exists(dir_ / "coordinate_system.out"));
}
