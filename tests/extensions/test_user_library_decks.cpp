// User-material libraries ("dll="), the material library and benchmark mode
// as a user meets them: decks of tests/decks/umat run through the executable
// with the test libraries of tests/extensions/umat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/database/trusted_files.h"
#include "core/extensions/user_library.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;

class UserLibraryRun : public quentar_test::RunFolder {
 protected:
  static std::string deck(const std::string& name) { return "i='" + quentar_test::deck_path("umat", name) + "'"; }
  static std::string library() { return std::string(" dll='") + QUENTAR_UMAT_LIBRARY + "'"; }
  RunResult run(const std::string& args, const std::string& launcher = "") const {
    return quentar_test::run_quentar(args, folder_, launcher);
  }
  std::string out(const std::string& sub, const std::string& name) const { return file(sub + "/" + name); }
};

// The library's elastic model gives the built-in elastic model's node and
// element histories to the last printed digit, for one and for four
// threads, and the same energies: a user material books its whole stress
// work as elastic energy, as the built-in elastic model does, so its
// plastic work is 0 throughout.
TEST_F(UserLibraryRun, LibraryElasticGivesTheBuiltInHistories) {
  const std::string one = "env OMP_NUM_THREADS=1";
  RunResult r = run(deck("elastic_builtin.k") + " o=builtin", one);
  ASSERT_EQ(r.status, 0) << r.output;
  // Materials 4 and 5 of the library are its elastic model too: each number
  // gives the same answers, from elastic_user.k with the number put into its
  // material command and its included mesh named by its full path.
  std::string text;
  {
    std::ifstream in(quentar_test::deck_path("umat", "elastic_user.k"));
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::size_t include = text.find("\npull_cube.k\n");
  ASSERT_NE(include, std::string::npos) << text;
  text.replace(include + 1, 11, quentar_test::deck_path("umat", "pull_cube.k"));
  const std::string command = "*MAT_USER_1\n";
  ASSERT_NE(text.find(command), std::string::npos) << text;
  const std::size_t number_at = text.find(command) + command.size() - 2;
  for (const char number : {'1', '4', '5'}) {
    SCOPED_TRACE(std::string("*MAT_USER_") + number);
    std::string numbered = text;
    numbered[number_at] = number;
    const std::string name = std::string("elastic_") + number + ".k";
    const std::string user = std::string("user") + number, user4 = user + "_4";
    std::ofstream(folder_ / name) << numbered;
    r = run("i=" + name + library() + " o=" + user, one);
    ASSERT_EQ(r.status, 0) << r.output;
    r = run("i=" + name + library() + " o=" + user4, "env OMP_NUM_THREADS=4");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* history : {"node.out", "element.out"}) {
      const std::string built_in = out("builtin", history);
      ASSERT_FALSE(built_in.empty()) << history;
      EXPECT_EQ(out(user, history), built_in) << history;
    }
    for (const char* history : {"energy.out", "node.out", "element.out"})
      EXPECT_EQ(out(user4, history), out(user, history));
    // Every other column to the last printed digit.
    quentar_test::expect_same_energies(quentar_test::read_history(folder_ / "builtin" / "energy.out"),
                                       quentar_test::read_history(folder_ / user / "energy.out"), 0.0, 1e-4);
    quentar_test::expect_no_plastic_work(quentar_test::read_history(folder_ / user / "energy.out"));
    // Material 2's names are dropped when no element uses it.
    EXPECT_EQ(out(user, "quentar.qnt").find("equivalent stress"), std::string::npos);
    // The cube is stretched: it carries tension.
    const History h = quentar_test::read_history(folder_ / user / "element.out");
    EXPECT_GT(h.rows.back()[h.column("Stress XX")], 1e9);
    quentar_test::expect_energy_balance_within_work(folder_ / user, 0.03);
  }
}

// The constants after Poisson's ratio on the first line of a library
// material reach the routine as given, also where a transformation block
// shifts material IDs: the library's material 5 fails its element when
// slots 4 to 6 differ from c1 to c3, which first_line_user.k repeats. The
// pulled cube keeps its element and carries its tension to the end.
TEST_F(UserLibraryRun, FirstLineConstantsReachTheLibraryAsGiven) {
  const RunResult r = run(deck("first_line_user.k") + library());
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = quentar_test::read_history(folder_ / "element.out");
  ASSERT_FALSE(h.rows.empty());
  EXPECT_GT(h.rows.back()[0], 9e-6);
  EXPECT_GT(h.rows.back()[h.column("Stress XX")], 1e9);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

// A run continued from its dump binds the library's routines again: it
// writes the rows of the uninterrupted run; without "dll=" it stops.
TEST_F(UserLibraryRun, RestartedRunCallsTheLibraryAgain) {
  RunResult r = run(deck("elastic_user.k") + library());
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string before = file("element.out");
  r = run("d=quentar_database1.bin");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Error, couldn't find user material file!"), std::string::npos) << r.output;
  r = run("d=quentar_database1.bin" + library());
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(before, file("element.out"));
}

// Plasticity through the exported von Mises helpers: past yield the
// equivalent stress follows the linear hardening law of the library's
// parameters (yield 2e8, hardening 2e9), the plastic strain taken from the
// strains (exx - eyy = (1 + nu) / E seq + 1.5 ep), and the energy stays
// balanced.
TEST_F(UserLibraryRun, LibraryPlasticityFollowsItsHardeningLaw) {
  const RunResult r = run(deck("plastic_user.k") + library());
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = quentar_test::read_history(folder_ / "element.out");
  const int sxx = h.column("Stress XX"), syy = h.column("Stress YY");
  const int exx = h.column("Strain XX"), eyy = h.column("Strain YY");
  int plastic = 0;
  double largest = 0.0;
  for (const auto& row : h.rows) {
    const double seq = row[sxx] - row[syy];
    const double ep = (row[exx] - row[eyy] - 1.3 / 2.1e11 * seq) / 1.5;
    if (ep < 1e-4) continue;
    ++plastic;
    largest = std::max(largest, ep);
    EXPECT_NEAR(seq, 2.0e8 + 2.0e9 * ep, 0.005 * seq) << "t = " << row[0];
  }
  EXPECT_GE(plastic, 20);
  EXPECT_GT(largest, 0.005);
  // The state variables the library named are result-database variables.
  const std::string database = file("quentar.qnt");
  EXPECT_NE(database.find("plastic strain"), std::string::npos);
  EXPECT_NE(database.find("equivalent stress"), std::string::npos);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

// Bad libraries and decks: a clear message and status 1, before any step.
TEST_F(UserLibraryRun, BadLibrariesEndTheRunAtStartOrSetUp) {
  namespace fs = std::filesystem;
  // A world-writable copy, a copy in a world-writable folder, a text file.
  fs::copy_file(QUENTAR_UMAT_LIBRARY, folder_ / "writable.so");
  fs::permissions(folder_ / "writable.so", fs::perms::others_write, fs::perm_options::add);
  fs::create_directories(folder_ / "open");
  fs::permissions(folder_ / "open", fs::perms::all, fs::perm_options::replace);
  fs::copy_file(QUENTAR_UMAT_LIBRARY, folder_ / "open" / "lib.so");
  {
    std::ofstream text(folder_ / "text.so");
    text << "not a library\n";
  }
  struct Case {
    std::string args, message;
  } cases[] = {
      {deck("elastic_user.k") + " dll=missing.so", " Error loading missing.so (no such file)"},
      {deck("elastic_user.k") + " dll=writable.so", " Error loading writable.so (the file can be written by every user)"},
      {deck("elastic_user.k") + " dll=open/lib.so", "can be written by every user"},
      {deck("elastic_user.k") + " dll=text.so", " Error loading text.so ("},
      {deck("elastic_user.k"), " Error, couldn't find user material file!"},
      {deck("elastic_user.k") + " dll='" + QUENTAR_UMAT_LACKS_INIT_LIBRARY + "'",
       " Error, couldn't find subroutine: init_mat_user_1"},
      {deck("user_number_3.k") + library(), " Error, couldn't find subroutine: init_mat_user_3"},
      // A library is asked for its state variables even without library
      // materials; the material library has no such routine.
      {deck("elastic_builtin.k") + " dll='" + QUENTAR_MATLIB_HOME + "/qntmat.so'",
       " Error, couldn't find subroutine: mat_user_set_state_variables"},
      {deck("elastic_user.k") + " dll='" + QUENTAR_UMAT_BAD_COUNT_LIBRARY + "'",
       " Error, mat_user_set_state_variables: the history count of MAT_USER_2 is -3 (0 to 1000 allowed)"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

// A folder every user may write is safe with the sticky bit (others cannot
// replace the files in it) and unsafe without; a link is judged by the file
// it leads to.
TEST_F(UserLibraryRun, CodeFilesAreJudgedByTheirResolvedPath) {
  namespace fs = std::filesystem;
  fs::create_directories(folder_ / "shared");
  fs::copy_file(QUENTAR_UMAT_LIBRARY, folder_ / "shared" / "lib.so");
  fs::create_symlink(folder_ / "shared" / "lib.so", folder_ / "link.so");
  std::string absolute, reason;
  fs::permissions(folder_ / "shared", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  EXPECT_TRUE(trusted_code_file((folder_ / "link.so").string(), absolute, reason)) << reason;
  EXPECT_EQ(absolute, fs::canonical(folder_ / "shared" / "lib.so").string());
  fs::permissions(folder_ / "shared", fs::perms::all, fs::perm_options::replace);
  EXPECT_FALSE(trusted_code_file((folder_ / "link.so").string(), absolute, reason));
  EXPECT_NE(reason.find("can be written by every user"), std::string::npos) << reason;
  EXPECT_FALSE(trusted_code_file(folder_.string(), absolute, reason));
  EXPECT_EQ(reason, "not a regular file");
}

// The routine tables hold library materials 1 to 5: another number ends the
// run instead of leaving a slot unbound or reading past the table.
TEST(UserLibraryTable, NumbersOutsideTheTableEndTheRun) {
  EXPECT_EXIT(user_dll_bind_material(6), ::testing::ExitedWithCode(1), "user material number 6 outside 1 to 5");
  EXPECT_EXIT(user_dll_bind_material(0), ::testing::ExitedWithCode(1), "user material number 0 outside 1 to 5");
  EXPECT_EXIT(user_dll_mat_user(6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "user material number 6 outside 1 to 5");
}

// "*MAT_LIBRARY" takes its card from the library in QUENTAR_HOME, converted
// from mm-tonne-s into the deck's SI units: the cube then carries the
// stresses of the same steel given directly, and the report names the
// library material without its values. Without a library the command is an
// input error.
TEST_F(UserLibraryRun, MaterialLibraryCardIsConvertedIntoTheModel) {
  RunResult r = run(deck("library_steel.k") + " o=library", std::string("env QUENTAR_HOME='") + QUENTAR_MATLIB_HOME + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = out("library", "quentar.info");
  EXPECT_NE(info.find("  TITLE                       test steel\n\n"), std::string::npos) << info;
  r = run(deck("elastic_builtin.k") + " o=builtin");
  ASSERT_EQ(r.status, 0) << r.output;
  const History library = quentar_test::read_history(folder_ / "library" / "element.out");
  const History built_in = quentar_test::read_history(folder_ / "builtin" / "element.out");
  ASSERT_EQ(library.rows.size(), built_in.rows.size());
  const int sxx = library.column("Stress XX");
  EXPECT_GT(built_in.rows.back()[sxx], 1e9);
  for (std::size_t i = 0; i < library.rows.size(); ++i) {
    EXPECT_NEAR(library.rows[i][sxx], built_in.rows[i][sxx], 1e-6 * std::fabs(built_in.rows.back()[sxx])) << i;
  }
  quentar_test::expect_energy_balance_within_work(folder_ / "library", 0.03);

  // No library, and a library that every user could replace: the run stops
  // at the command.
  namespace fs = std::filesystem;
  fs::create_directories(folder_ / "home");
  fs::copy_file(fs::path(QUENTAR_MATLIB_HOME) / "qntmat.so", folder_ / "home" / "qntmat.so");
  fs::permissions(folder_ / "home" / "qntmat.so", fs::perms::others_write, fs::perm_options::add);
  const struct {
    std::string home, message;
  } cases[] = {{"/nonexistent", " MATLIB DLL not found"}, {(folder_ / "home").string(), " Load failed"}};
  for (const auto& c : cases) {
    r = run(deck("library_steel.k") + " o=none", "env QUENTAR_HOME='" + c.home + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(" Error in command *MAT_LIBRARY at line 5"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }

  // A card the library does not hold: the error names the command, the line
  // of the card's name and the name.
  fs::create_directories(folder_ / "unknown");
  std::ofstream(folder_ / "unknown" / "deck.k")
      << "*INCLUDE\n" << quentar_test::deck_path("umat", "pull_cube.k") << "\n*MAT_LIBRARY\n\"no such card\", 1\n*END\n";
  r = run("i='" + (folder_ / "unknown" / "deck.k").string() + "' o=unknown",
          std::string("env QUENTAR_HOME='") + QUENTAR_MATLIB_HOME + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Error in command *MAT_LIBRARY at line 4 in file"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Material not found in MATLIB \"no such card\""), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
}

// Benchmark mode: the list and the rejected options (status 1).
TEST_F(UserLibraryRun, BenchmarkOptionsListAndReject) {
  RunResult r = run("--list-bm");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find(" Tests (8):\n   1: Linear elements\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("   8: Contact test 2\n"), std::string::npos) << r.output;
  struct Case {
    const char* option;
    const char* message;
  } cases[] = {
      {"bm=t9", " Invalid benchmark test id"},
      {"bm=t0", " Invalid benchmark test id"},
      {"bm=x", " Invalid benchmark test id"},
      {"bm=t", " No benchmark test selected"},
      {"bm=t1g", " Invalid benchmark test id"},
      {"bm=t99999999999", " Invalid benchmark test id"},
      {"bm=t3junk", " Invalid benchmark test id"},
      {"bm=g1t2x", " Invalid benchmark test id"},
  };
  for (const Case& c : cases) {
    r = run(c.option);
    EXPECT_EQ(r.status, 1) << c.option << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.option << "\n" << r.output;
  }
  // Nothing left behind by the rejected options.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) ADD_FAILURE() << entry.path();
}

// A benchmark run that writes its states into the named output folder says,
// after its first state, what the database will take: that state's size and
// the output times up to the end (test 1: every term/100, 101 states).
TEST_F(UserLibraryRun, BenchmarkNotesTheSizeOfItsDatabase) {
  std::filesystem::create_directories(folder_ / "res");
  const std::string stop_when_stepping =
      "rm -f res/quentar.mem && bash -c '\"$@\" & p=$!; for i in $(seq 1200); do [ -e res/quentar.mem ] && break; "
      "sleep 0.1; done; sleep 1; kill -TERM $p; wait $p' stop";
  const RunResult r = run("bm=t1 o=res/", stop_when_stepping);
  const std::filesystem::path first = folder_ / "res" / "quentar_0000.bm";
  ASSERT_TRUE(std::filesystem::exists(first)) << r.output;
  const double mb = static_cast<double>(std::filesystem::file_size(first)) / 1.0e6;
  char expected[200];
  std::snprintf(expected, sizeof expected,
                " Note: each result state takes %.1f MB; the run writes about 101 states (%.0f MB) into res\n", mb,
                101 * mb);
  EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
}

// The tests start from their generated decks, which are gone once read.
TEST_F(UserLibraryRun, BenchmarkTestsStartFromTheirDecks) {
  RunResult r;
  // The other element and contact tests set up (set-up-only mode: their
  // full runs take minutes).
  for (const char* option : {"bm=t2 m=0", "bm=t3 m=0", "bm=t7 m=0", "bm=t8 m=0"}) {
    r = run(option);
    EXPECT_EQ(r.status, 0) << option << "\n" << r.output;
    EXPECT_NE(r.output.find(" Used CPU memory:"), std::string::npos) << option << "\n" << r.output;
  }

  // Test 1 runs from its generated deck; a stop request once it steps (the
  // memory-size file is written as the time loop starts) ends it with its
  // timing report and status 1. The deck is gone.
  const std::string stop_when_stepping =
      "rm -f quentar.mem && bash -c '\"$@\" & p=$!; for i in $(seq 1200); do [ -e quentar.mem ] && break; "
      "sleep 0.1; done; sleep 1; kill -TERM $p; wait $p' stop";
  // The particle blasts (4, 5) and the SPH test (6) step the same way.
  for (const char* option : {"bm=t1", "bm=t4", "bm=t5", "bm=t6"}) {
    r = run(option, stop_when_stepping);
    EXPECT_EQ(r.status, 1) << option << "\n" << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << option << "\n" << r.output;
    EXPECT_NE(r.output.find(" TIMING INFORMATION"), std::string::npos) << option << "\n" << r.output;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      EXPECT_EQ(entry.path().filename(), "quentar.mem") << option;
    }
  }
  // Its GPU form asks for the device modules: on a machine without a
  // device the run never goes on with them on the host; it ends at the
  // device start-up with status 1 and the device message, and the generated
  // deck is gone too.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  r = run("bm=gt1", "timeout --preserve-status -s TERM 20");
  for (const char* driver : {"/proc/driver/nvidia/version", "/dev/nvidia0"})
    if (std::filesystem::exists(driver)) GTEST_SKIP() << "this machine has a GPU driver (" << driver << ")";
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  EXPECT_TRUE(r.output.find(" Error: No CUDA 3.5 (or higher) capable devices found.") != std::string::npos ||
              r.output.find(" Error: This software requires a newer version of the graphics driver.") !=
                  std::string::npos)
      << r.output;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("quentar.") || name == "gpu.info") << name;
  }
}

}  // namespace
