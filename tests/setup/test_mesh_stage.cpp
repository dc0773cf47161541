// The mesh stage of model set-up on small command files: generated nodes of
// elements given by their corners, the surface data of a cube, the
// "*SMOOTH_MESH" report, and the runs that the stage ends (connectivity
// errors, the set-up-only stop).
#include <gtest/gtest.h>

#include "tests/support/quentar_run.h"
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/mesh_stage.h"
#include "core/setup/setup_driver.h"
#include "setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::part;

using MeshStage = setup_test::SetupTest;

std::string hexq_deck() {
  return "*NODE\n" + cube_nodes() +
         "*ELEMENT_QHEX\n"
         "1, 1\n"
         "1, 2, 3, 4, 5, 6, 7, 8\n" +
         part(1, 1, "block") + elastic_material(1) + "*TIME\n0.001\n";
}

TEST_F(MeshStage, QuadraticHexahedronByItsCornersGetsItsNineteenNodes) {
  parse(hexq_deck());
  setup_model();
  ASSERT_EQ(model_counts.node_count, 27);
  EXPECT_EQ(model_counts.max_node_id, 27);
  EXPECT_EQ(mesh_stage_state.first_new, 8);
  for (int n = 9; n <= 27; ++n) {
    EXPECT_EQ(pool_i[ip_node_i2u + n - 1], n);
    EXPECT_EQ(pool_i[ip_node_u2i + n - 1], n);
  }
  EXPECT_EQ(pool_slots[POOL_I][named_slot::ip_node_u2k + 1].first, pool_slots[POOL_I][named_slot::ip_node_u2k].first);
  // The interior node at the centre, every face centre on its face.
  const int centre = pool_i[ip_hexq_node + 26];
  for (int d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(pool_r[ip_node_coord + 3 * (centre - 1) + d], 0.5);
  for (int slot = 21; slot <= 26; ++slot) {
    const double* x = pool_r + ip_node_coord + 3 * (pool_i[ip_hexq_node + slot - 1] - 1);
    int on_face = 0;
    for (int d = 0; d < 3; ++d) on_face += (x[d] == 0.0 || x[d] == 1.0) ? 1 : 0;
    EXPECT_EQ(on_face, 1) << slot;
  }
  EXPECT_EQ(model_counts.face_count, 6);
  EXPECT_EQ(model_counts.edge_count, 12);
  // Node arrays allocated for the final count.
  EXPECT_EQ(pool_slots[POOL_R][named_slot::ip_node_velo + 1].first - pool_slots[POOL_R][named_slot::ip_node_velo].first,
            3 * 27);
}

// The node constraint tables and the geometry-free flags get their room with
// the face tables; they end set-up at the lengths the merge and final phases
// give them, also when the face connectivity adds nodes (the quadratic
// hexahedron's nineteen).
TEST_F(MeshStage, ConstraintTablesAndFreeFlagsEndAtTheirPhaseLengths) {
  const std::string linear = "*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" +
                             part(1, 1, "block") + elastic_material(1) + "*TIME\n0.001\n";
  for (const auto& [deck, nodes] : {std::pair{linear, 8}, std::pair{hexq_deck(), 27}}) {
    parse(deck);
    setup_model();
    ASSERT_EQ(model_counts.node_count, nodes);
    const std::int64_t n = nodes, f = model_counts.face_count;
    ASSERT_EQ(f, 6);
    struct Length {
      const char* name;
      int slot;
      std::int64_t expected;
    };
    for (const Length& c : {Length{"ip_icon1", named_slot::ip_icon1, n + 1},
                            Length{"ip_jcon1", named_slot::ip_jcon1, 2 * n + 2},
                            Length{"ip_node_merge", named_slot::ip_node_merge, n},
                            Length{"ip_node_merge_face", named_slot::ip_node_merge_face, n},
                            Length{"ip_node_geofree", named_slot::ip_node_geofree, n},
                            Length{"ip_face_geofree", named_slot::ip_face_geofree, f}})
      EXPECT_EQ(pool_slots[POOL_I][c.slot + 1].first - pool_slots[POOL_I][c.slot].first, c.expected)
          << c.name << " with " << nodes << " nodes";
    TearDown();
    SetUp();
  }
}

TEST_F(MeshStage, UnitCubeSharpEdgesNormalsAndSearchGrid) {
  parse("*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1) + elastic_material(1) +
        "*TIME\n0.001\n");
  setup_model();
  for (int x = 1; x <= 12; ++x) EXPECT_DOUBLE_EQ(pool_r[ip_edge_sharp + x - 1], 90.00001872397223);
  const double c = 1.0 / std::sqrt(3.0);
  for (int n = 1; n <= 8; ++n)
    for (int d = 0; d < 3; ++d) {
      const double x = pool_r[ip_node_coord + 3 * (n - 1) + d];
      EXPECT_NEAR(pool_r[ip_node_norm + 3 * (n - 1) + d], x > 0.5 ? c : -c, 1e-12);
    }
  for (int f = 1; f <= 6; ++f) EXPECT_EQ(pool_i[ip_face_ext + f - 1], 1);
  const int buckets = pool_i[ip_face_ext_nbuk] * pool_i[ip_face_ext_nbuk + 1] * pool_i[ip_face_ext_nbuk + 2];
  EXPECT_GE(buckets, 1);
  EXPECT_LE(buckets, 6);
  // The corner normals serve the set-up only.
  EXPECT_TRUE(named_array_empty(POOL_R, named_slot::ip_cnorm_val));
}

TEST_F(MeshStage, SmoothMeshCommandForAllPartsIsReported) {
  parse("*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1) + elastic_material(1) +
        "*SMOOTH_MESH\n"
        "\"surface\"\n"
        "7, -100, 30.0, 0, 0\n"
        "0\n"
        "*SMOOTH_MESH\n"
        "100, 0, 20.0\n"
        "0\n"
        "*TIME\n0.001\n");
  setup_model();
  const std::string report = info();
  EXPECT_NE(report.find("[ SMOOTH MESH ]\n\n  COMMAND ID                  1\n  TITLE                       surface\n"),
            std::string::npos)
      << report;
  // Part set -100 stays "all parts".
  EXPECT_NE(report.find("  Entity ID                  -100\n  alpha_max                   30.\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  COMMAND ID                  2\n  TITLE                       -no title-\n"
                        "  Entity type                 ALL\n"),
            std::string::npos)
      << report;
}

// Runs of the executable on the decks of tests/decks/mesh, in a folder of
// their own apart from the report files of the test process.
using quentar_test::RunResult;

RunResult run_deck(const std::string& deck, const std::string& options, const std::filesystem::path& base) {
  const std::filesystem::path folder = base / "run";
  std::filesystem::create_directories(folder);
  return quentar_test::run_quentar("i='" + quentar_test::deck_path("mesh", deck) + "' " + options, folder);
}

TEST_F(MeshStage, ConnectivityErrorsEndTheRunWithStatusOne) {
  const RunResult tets = run_deck("three_tets.k", "", folder_);
  EXPECT_EQ(tets.status, 1);
  EXPECT_NE(tets.output.find("\n Error: Connectivity error at face with corner nodes:       1       3       2       0\n"
                             "        Elements connected to this face:                    1       3       2\n"),
            std::string::npos)
      << tets.output;
  // The face report is in quentar.info too.
  EXPECT_NE(file_text("run/quentar.info").find("Error: Connectivity error at face with corner nodes:"),
            std::string::npos);

  // Degenerate elements are refused before their nodes are generated or
  // their faces smoothed: a collapsed edge of a linear hexahedron, a corner
  // named twice in a quadratic hexahedron, a given mid node that repeats a
  // corner of a quadratic tetrahedron.
  struct Case {
    const char* deck;
    const char* error;
  };
  for (const Case c : {Case{"degenerate_hex.k", "Error in command *ELEMENT_SOLID at line"},
                       Case{"repeated_corner_hexq.k", "Error in command *ELEMENT_QHEX at line 12 in file"},
                       Case{"repeated_node_tetq.k", "Error in command *ELEMENT_QTET at line 9 in file"}}) {
    const RunResult run = run_deck(c.deck, "", folder_);
    EXPECT_EQ(run.status, 1) << c.deck << run.output;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << c.deck << run.output;
    // The element is named by its ID.
    EXPECT_NE(run.output.find(" Bad nodal connectivity of element (1)\n"), std::string::npos) << c.deck << run.output;
    EXPECT_EQ(run.output.find("Termination"), std::string::npos) << c.deck << run.output;
  }
}

TEST_F(MeshStage, SetUpOnlyModeStopsAfterTheMeshStage) {
  // m=2: the model is written after the mesh stage and the run ends with 0,
  // before the later stages (the full run ends at the missing time loop).
  const RunResult stop = run_deck("hexq_corners.k", "m=2", folder_);
  EXPECT_EQ(stop.status, 0) << stop.output;
  EXPECT_EQ(stop.output.find("Error"), std::string::npos) << stop.output;
  const RunResult full = run_deck("hexq_corners.k", "", folder_);
  EXPECT_NE(full.output.find("| Element properties"), std::string::npos) << full.output;
  EXPECT_EQ(full.output.find("Invalid node ID"), std::string::npos) << full.output;
}

}  // namespace
