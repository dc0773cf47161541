// The surface tables a model keeps after set-up: a model of the plain
// commands whose loop reads no edge list, node-to-face list or face geometry
// but the areas hands them back before the loop; any other keeps them. The
// runs through the executable show that handing them back changes no value
// of a run, of a run continued from a dump, or of a run on more threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/model_counts.h"
#include "core/records/phase_states.h"
#include "core/setup/element_store.h"
#include "core/setup/setup_driver.h"
#include "setup_test_support.h"
#include "tests/support/prestressed_block.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::part;
using setup_test::reals_at;

// A command the loop of the model never calls: it keeps the tables.
const std::string kUnusedFunction = "*FUNCTION\n\"unused\"\n5\n2*t\n";

struct TableCase {
  const char* name;
  std::string extra;
  bool unread;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class SurfaceTables : public setup_test::SetupTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SurfaceTables, PlainModelsHandBackWhatTheLoopNeverReads) {
  const TableCase& c = GetParam();
  parse("*NODE\n" + cube_nodes() + cube_nodes(9, 1.0) +
        "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 1, 9, 10, 11, 12, 13, 14, 15, 16\n" + part(1, 1) +
        elastic_material(1) + c.extra + "*TIME\n0.001\n");
  setup_model();
  const int faces = model_counts.face_count;
  const int edges = model_counts.edge_count;
  ASSERT_EQ(faces, 12);
  ASSERT_EQ(edges, 24);
  const std::vector<double> areas = reals_at(ip_face_area, faces);
  const std::vector<double> centres = reals_at(ip_face_center, 3 * faces);
  ASSERT_EQ(areas[0], 1.0);
  ASSERT_NE(centres, std::vector<double>(3 * faces, 0.0));
  EXPECT_EQ(surface_tables_unread(), c.unread);

  release_unread_surface_tables(false);
  EXPECT_EQ(final_phase_state.surface_unread, c.unread ? kSurfaceTablesReleased : 0);
  // The element sizes read the face areas every step: they stay.
  EXPECT_EQ(reals_at(ip_face_area, faces), areas);
  EXPECT_EQ(model_counts.edge_count, c.unread ? 0 : edges);
  EXPECT_EQ(reals_at(ip_face_center, 3 * faces), c.unread ? std::vector<double>(3 * faces, 0.0) : centres);
  EXPECT_EQ(pool_i[ip_edge_1] == 0, c.unread);
  EXPECT_EQ(pool_i[ip_hexl_edge] == 0, c.unread);
  EXPECT_EQ(pool_r[ip_node_area] == 0.0, c.unread);
}

INSTANTIATE_TEST_SUITE_P(
    Models, SurfaceTables,
    ::testing::Values(TableCase{"Plain", "", true},
                      TableCase{"PlainWithMotions", "*INITIAL_VELOCITY\n6, 1, 0, 0, 1, 0, 0, 0\n0, 0, 0, 0, 0, 0\n",
                                true},
                      TableCase{"Function", kUnusedFunction, false}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// A block of 6 x 6 x 6 hexahedra thrown against a symmetry plane, with
// dumps every 3 us of its 12 us, history rows every 0.5 us and element 1 in
// element.out.
std::string thrown_block(const std::string& extra) {
  std::ostringstream d;
  d.precision(9);
  quentar_test::write_block_mesh(d, 6);
  d << "*PART\n1, 1\n"
    << quentar_test::kElastic << "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, -20.0, 0.0, 0.0, 0.0\n0, 0, 0, 0, 0, 0\n"
    << "*BC_SYMMETRY\n7, 0, 0, 0, 0.0\n"
    << extra << "*OUTPUT\n2e-6, 5e-7, 3e-6\n*OUTPUT_ELEMENT\n4, 1\n*TIME\n1.2e-5\n*END\n";
  return d.str();
}

class SurfaceTableRuns : public quentar_test::RunFolder {
 protected:
  static quentar_test::RunResult run_in(const fs::path& folder, const std::string& deck, int threads) {
    fs::create_directories(folder);
    std::ofstream(folder / "deck.k") << deck;
    return quentar_test::run_quentar("i=deck.k", folder, quentar_test::with_threads(threads));
  }
  static std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

// The plain block and the same block with an unused function write the same
// histories, on one thread and on three; the plain block's dumps are
// smaller (its emptied tables hold zeros, which a dump leaves out), and the
// run continued from its first dump goes on with the rows of the
// uninterrupted run.
TEST_F(SurfaceTableRuns, HandedBackTablesChangeNoValueOfARunOrOfItsRestart) {
  const fs::path plain = folder_ / "plain", kept = folder_ / "kept", threads = folder_ / "threads";
  for (const auto& [folder, extra, team] :
       {std::tuple{plain, std::string(), 1}, std::tuple{kept, kUnusedFunction, 1},
        std::tuple{threads, std::string(), 3}}) {
    const auto r = run_in(folder, thrown_block(extra), team);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  for (const char* name : {"energy.out", "part.out", "element.out"}) {
    SCOPED_TRACE(name);
    const std::string rows = text(plain / name);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows, text(kept / name));
    EXPECT_EQ(rows, text(threads / name));
  }
  ASSERT_TRUE(fs::exists(plain / "quentar_database1.bin"));
  EXPECT_LT(fs::file_size(plain / "quentar_database1.bin") + 20000, fs::file_size(kept / "quentar_database1.bin"));

  const fs::path continued = folder_ / "continued";
  fs::copy(plain, continued, fs::copy_options::recursive);
  fs::remove(continued / "quentar_database1.dat");
  const auto r = quentar_test::run_quentar("d=quentar_database1.bin", continued);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"energy.out", "part.out", "element.out"}) {
    SCOPED_TRACE(name);
    quentar_test::expect_continued_rows(text(plain / name), text(continued / name));
  }
}

}  // namespace
