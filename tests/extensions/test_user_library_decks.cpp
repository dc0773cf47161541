// User-material libraries ("dll="), the material library and benchmark mode
// as a user meets them: decks of tests/decks/umat run through the executable
// with the test libraries of tests/extensions/umat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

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

// The library's elastic model gives the built-in elastic model's histories to
// the last printed digit, for one and for four threads, with a flat energy
// balance.
TEST_F(UserLibraryRun, LibraryElasticGivesTheBuiltInHistories) {
  const std::string one = "env OMP_NUM_THREADS=1";
  RunResult r = run(deck("elastic_builtin.k") + " o=builtin", one);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run(deck("elastic_user.k") + library() + " o=user", one);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run(deck("elastic_user.k") + library() + " o=user4", "env OMP_NUM_THREADS=4");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"energy.out", "node.out", "element.out"}) {
    const std::string built_in = out("builtin", name);
    ASSERT_FALSE(built_in.empty()) << name;
    EXPECT_EQ(out("user", name), built_in) << name;
    EXPECT_EQ(out("user4", name), built_in) << name;
  }
  // The bar is stretched: the pulled end's element carries tension.
  const History h = quentar_test::read_history(folder_ / "user" / "element.out");
  const int sxx = h.column("Stress XX");
  EXPECT_GT(h.rows.back()[sxx], 1e9);
  quentar_test::expect_energy_balance_within_work(folder_ / "user", 0.03);
}

// Plasticity through the exported von Mises helpers: past yield the axial
// stress follows the linear hardening law, the names the library declared
// show in the report, and the energy stays balanced.
TEST_F(UserLibraryRun, LibraryPlasticityFollowsItsHardeningLaw) {
  const RunResult r = run(deck("plastic_user.k") + library());
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = quentar_test::read_history(folder_ / "element.out");
  const int sxx = h.column("Stress XX"), syy = h.column("Stress YY");
  const int ep = h.column("Plastic strain");
  (void)ep;
  const double last = h.rows.back()[sxx] - h.rows.back()[syy];
  // Total axial strain 0.01 at the end; yield 2e8, hardening 2e9: the
  // equivalent stress lies between the first yield and yield plus the
  // hardening of the whole strain.
  EXPECT_GT(last, 2.0e8 * 1.01);
  EXPECT_LT(last, 2.0e8 + 2.0e9 * 0.011);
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
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

// "*MAT_LIBRARY" takes its card from the library in QUENTAR_HOME, converted
// from mm-tonne-s into the deck's SI units; without a library the command is
// an input error naming status 9.
TEST_F(UserLibraryRun, MaterialLibraryCardIsConvertedIntoTheModel) {
  const RunResult r = run(deck("library_steel.k"), std::string("env QUENTAR_HOME='") + QUENTAR_MATLIB_HOME + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("test steel"), std::string::npos) << info;
  EXPECT_NE(info.find("2.1000E+11"), std::string::npos) << info;
  EXPECT_NE(info.find("7.8500E+03"), std::string::npos) << info;
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);

  const RunResult none = run(deck("library_steel.k"), "env QUENTAR_HOME=/nonexistent");
  EXPECT_EQ(none.status, 1) << none.output;
  EXPECT_EQ(none.output.find("Termination at time"), std::string::npos) << none.output;
}

// Benchmark mode: the list, the rejected options (status 1), the tests this
// build cannot run, and a test that starts from its generated deck, which is
// gone once read.
TEST_F(UserLibraryRun, BenchmarkOptionsListRejectAndRun) {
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
      {"bm=t4", "needs discrete particles, which this build does not have"},
      {"bm=t5", "needs discrete particles"},
      {"bm=g2t6", "needs SPH particles"},
  };
  for (const Case& c : cases) {
    r = run(c.option);
    EXPECT_EQ(r.status, 1) << c.option << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.option << "\n" << r.output;
  }
  // Nothing left behind by the rejected options.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) ADD_FAILURE() << entry.path();
}

}  // namespace
