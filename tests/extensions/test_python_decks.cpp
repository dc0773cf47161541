// Embedded Python run from command files through the executable: a Python
// material and a Python load function give the built-in answers, extended
// sensors write the rows their module computes, and every Python failure
// ends the run with status 1 (after the results reached, during the run).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;

class PythonDecks : public quentar_test::RunFolder {
 protected:
  // Runs a deck of tests/decks/python in a fresh copy of the folder and
  // keeps the named files of the run.
  RunResult run_keeping(const std::string& deck, const std::vector<std::string>& names,
                        std::vector<std::string>& kept, const std::string& launcher = "") {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const RunResult r = run_deck("python", deck, "", launcher);
    kept.clear();
    for (const std::string& n : names) kept.push_back(file(n));
    return r;
  }

  static std::string file_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool file_holds(const std::string& name, const std::string& text) const {
    return file(name).find(text) != std::string::npos;
  }
};

// Every Python material number 1 to 5 runs the same module: elastic.py
// gives the built-in answers under each, from elastic_python.k with the
// number put into its material command.
TEST_F(PythonDecks, ElasticMaterialGivesTheBuiltInAnswers) {
  const std::vector<std::string> names = {"node.out", "element.out"};
  std::vector<std::string> builtin, python;
  RunResult r = run_keeping("elastic_builtin.k", names, builtin);
  ASSERT_EQ(r.status, 0) << r.output;
  const History builtin_energy = read_history(folder_ / "energy.out");
  // The deck's files are named from its own folder: from the run folder
  // they take their full paths.
  std::string text = file_of(quentar_test::deck_path("python", "elastic_python.k"));
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("\n../../extensions/python/elastic.py\n",
          "\n" + quentar_test::deck_path("python", "../../extensions/python/elastic.py") + "\n");
  replace("\nbar_mesh.k\n", "\n" + quentar_test::deck_path("python", "bar_mesh.k") + "\n");
  const std::string command = "*MAT_USER_PYTHON_1\n";
  const std::size_t number_at = text.find(command) + command.size() - 2;
  ASSERT_NE(text.find(command), std::string::npos);
  for (const char number : {'1', '2', '3', '4', '5'}) {
    std::string numbered = text;
    numbered[number_at] = number;
    SCOPED_TRACE(std::string("*MAT_USER_PYTHON_") + number);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "elastic_numbered.k") << numbered;
    r = quentar_test::run_quentar("i=elastic_numbered.k", folder_);
    python.clear();
    for (const std::string& n : names) python.push_back(file(n));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    // The same stresses to the last printed digit; the energies to the
    // printed digits.
    EXPECT_GT(builtin[0].size(), 2000u);
    EXPECT_TRUE(python[0] == builtin[0]) << "node.out differs";
    EXPECT_TRUE(python[1] == builtin[1]) << "element.out differs";
    quentar_test::expect_same_energies(builtin_energy, read_history(folder_ / "energy.out"), 1e-4, 1e-4);
    quentar_test::expect_no_plastic_work(read_history(folder_ / "energy.out"));
    quentar_test::expect_energy_balance_within_work(folder_, 0.02);
    // The history value the module declared is a named result variable.
    EXPECT_TRUE(file_holds("quentar.qnt", "volumetric_strain"));
  }
}

// probe.py checks the batch interface from inside a material call (index
// and list-length errors, records at the point's own stride, fail flags and
// stiffness records of the batch only, curves by user ID, declarations only
// at set-up) and raises when a check fails; it imports elastic.py from its
// own folder and then gives the elastic answers.
TEST_F(PythonDecks, BatchInterfaceChecksPassInsideAMaterialCall) {
  std::vector<std::string> builtin, probe;
  RunResult r = run_keeping("elastic_builtin.k", {"node.out"}, builtin);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run_keeping("probe.k", {"node.out"}, probe);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("PYTHON ERROR"), std::string::npos) << r.output;
  EXPECT_TRUE(probe == builtin) << "node.out differs";
}

// The constants after Poisson's ratio on the first line of a Python material
// reach the module as given, also where a transformation block shifts
// material IDs: first_line.py raises when slots 4 to 6 differ from c1 to c3,
// which first_line.k repeats; the bar then gives the built-in answers.
TEST_F(PythonDecks, FirstLineConstantsReachTheModuleAsGiven) {
  std::vector<std::string> builtin, shifted;
  RunResult r = run_keeping("elastic_builtin.k", {"node.out"}, builtin);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run_keeping("first_line.k", {"node.out"}, shifted);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("PYTHON ERROR"), std::string::npos) << r.output;
  EXPECT_TRUE(shifted == builtin) << "node.out differs";
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

TEST_F(PythonDecks, MaterialBlockRepeatsForOneAndFourThreads) {
  std::vector<std::string> one, four;
  RunResult r = run_keeping("block_python.k", {"energy.out", "part.out"}, one, "OMP_NUM_THREADS=1");
  ASSERT_EQ(r.status, 0) << r.output;
  r = run_keeping("block_python.k", {"energy.out", "part.out"}, four, "OMP_NUM_THREADS=4");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(one[0].size(), 3000u);
  EXPECT_TRUE(one == four) << "the histories differ between 1 and 4 threads";
  // The squeeze turns kinetic energy into elastic energy.
  const History energy = read_history(folder_ / "energy.out");
  EXPECT_GT(energy.rows.back()[energy.column("Internal - elastic energy")], 0.01);
  // No load works on the free block: its energy balance stays at the
  // kinetic energy it starts with.
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const double start = energy.rows.front()[balance];
  EXPECT_GT(start, 0.1);
  EXPECT_EQ(energy.rows.back()[energy.column("External - mechanical work")], 0.0);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, 0.05 * start) << "t = " << row[0];
}

TEST_F(PythonDecks, LoadFunctionGivesTheExpressionAnswers) {
  std::vector<std::string> expression, python;
  RunResult r = run_keeping("pulse_expression.k", {"node.out", "energy.out"}, expression);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* threads : {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=4"}) {
    r = run_keeping("pulse_python.k", {"node.out", "energy.out"}, python, threads);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(python == expression) << threads << ": node.out or energy.out differ";
  }
  // The pulse did work and the balance stays flat.
  const History energy = read_history(folder_ / "energy.out");
  EXPECT_GT(energy.rows.back()[energy.column("External - mechanical work")], 5e-4);
  quentar_test::expect_energy_balance_within_work(folder_, 0.06);
}

TEST_F(PythonDecks, ExtendedSensorsWriteTheRowsOfTheirModule) {
  const RunResult r = run_deck("python", "sensors.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = read_history(folder_ / "sensors_7.out");
  ASSERT_EQ(h.problems, "");
  const auto lower = h.rows_of("Sensor ID", 3);
  const auto upper = h.rows_of("Sensor ID", 4);
  ASSERT_GE(lower.size(), 10u);
  ASSERT_EQ(lower.size(), upper.size());
  // Count: one update per step for both sensors, so at the last row the
  // number of steps dt.out gives for the same time; the first rows hold the
  // values of "init" after the first update.
  EXPECT_EQ(lower.back()[3], upper.back()[3]);
  const History steps = read_history(folder_ / "dt.out");
  ASSERT_FALSE(steps.rows.empty());
  EXPECT_NEAR(steps.rows.back()[0], lower.back()[0], 1e-8);
  EXPECT_EQ(lower.back()[3], steps.rows.back()[steps.column("Number of time steps")]);
  EXPECT_GT(lower.back()[3], 50.0);
  // The largest compression under the weight of the plate above each
  // sensor (rho g h: 15 kPa below, 5 kPa above), at most twice that when
  // the load comes at once.
  EXPECT_GT(lower.back()[2], 1.5e4);
  EXPECT_LT(lower.back()[2], 3.3e4);
  EXPECT_GT(upper.back()[2], 5e3);
  EXPECT_LT(upper.back()[2], lower.back()[2]);
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

// Python failures: the " PYTHON ERROR" block (58 dashes) with the traceback
// or the message of the failure, status 1, never a crash.
TEST_F(PythonDecks, FailuresEndTheRunWithAMessage) {
  const std::string dashes(58, '-');
  const struct {
    const char* deck;
    std::vector<std::string> texts;
  } cases[] = {
      {"bad_syntax.k", {dashes + "\n PYTHON ERROR\n" + dashes, "bad_syntax.py\", line 2", "SyntaxError"}},
      {"three_args.k",
       {" Number of arguments in function call does not match the function definition 'scale'"}},
      {"shadow_test.k",
       {"*SCRIPT_PYTHON: A built-in module with the same name already exist, please choose another name.",
        " Built-in modules:\n    - test"}},
      {"shadow_json.k", {"the module name json is the name of a standard Python module", "line 3"}},
      {"two_files_one_name.k", {"the module name m is already taken by", "line 4"}},
      {"no_module.k", {" Error, couldn't find python module: nomodule"}},
      // Declarations past the point's history, whatever their order.
      {"damage_past_history.k",
       {" Error, set_mat_state_variables: the damage variable of MAT_USER_PYTHON_1 is 5 (0 to 2 allowed)"}},
      {"too_many_history.k", {dashes + "\n PYTHON ERROR\n" + dashes, "history count 1001 outside 0 .. 1000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const RunResult r = run_deck("python", c.deck);
    EXPECT_EQ(r.status, 1) << r.output;
    for (const std::string& text : c.texts) EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
  }
}

// A module file is judged by the file it resolves to: a link into a folder
// every user may write is refused on its "*SCRIPT_PYTHON" line.
TEST_F(PythonDecks, LinkedModuleInAnOpenFolderIsRefused) {
  namespace fs = std::filesystem;
  fs::create_directories(folder_ / "open");
  fs::permissions(folder_ / "open", fs::perms::all, fs::perm_options::replace);
  std::ofstream(folder_ / "open" / "linked.py") << "VALUE = 1\n";
  fs::create_symlink(folder_ / "open" / "linked.py", folder_ / "linked.py");
  std::ofstream(folder_ / "linked.k") << "*SCRIPT_PYTHON\nlinked.py\n*INCLUDE\n"
                                      << quentar_test::deck_path("python", "bar_mesh.k")
                                      << "\n*MAT_ELASTIC\n1, 1000, 1e7, 0.3\n*END\n";
  const RunResult r = quentar_test::run_quentar("i=linked.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("*SCRIPT_PYTHON: the module file " + (folder_ / "linked.py").string() +
                          " is not safe to run: its folder " + fs::canonical(folder_ / "open").string() +
                          " can be written by every user"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;
}

// The "pymodules" folder is the one beside the program's file, also when the
// program is started by its bare name from PATH (a "pymodules" folder in the
// working folder is never used), and only when nobody but its owners can
// change it.
TEST_F(PythonDecks, ModuleFolderIsTheOneBesideTheProgram) {
  namespace fs = std::filesystem;
  fs::create_directories(folder_ / "bin" / "pymodules" / "helper");
  fs::create_directories(folder_ / "work" / "pymodules" / "helper");
  std::error_code error;
  fs::create_hard_link(QUENTAR_BINARY, folder_ / "bin" / "quentar", error);
  if (error) fs::copy_file(QUENTAR_BINARY, folder_ / "bin" / "quentar");
  // "sh -c" runs the program by its bare name; the launcher's last word is
  // then the full path, which "shift" drops.
  const std::string launcher =
      "env PATH='" + (folder_ / "bin").string() + "':/usr/bin:/bin sh -c 'shift; exec quentar \"$@\"' sh";
  const std::string deck = "i='" + quentar_test::deck_path("python", "helper_module.k") + "'";
  const std::string taken = "A built-in module with the same name already exist";
  const std::string warning = " Warning: the Python modules beside the program are not used (its folder " +
                              (folder_ / "bin" / "pymodules").string() + " can be written by every user)";

  fs::permissions(folder_ / "bin" / "pymodules", fs::perms::all, fs::perm_options::replace);
  RunResult r = quentar_test::run_quentar(deck, folder_ / "work", launcher);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find(taken), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(warning), std::string::npos) << r.output;

  fs::permissions(folder_ / "bin" / "pymodules", fs::perms::others_write, fs::perm_options::remove);
  r = quentar_test::run_quentar(deck, folder_ / "work", launcher);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(taken), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Warning: the Python modules"), std::string::npos) << r.output;
}

// An exception in the tenth step, of a load function or of a material: the
// traceback, then the state reached written to the result database and the
// restart dump, then status 1.
TEST_F(PythonDecks, ExceptionsDuringTheRunWriteTheResultsReached) {
  const struct {
    const char* deck;
    const char* raised;
  } cases[] = {{"raises.k", "ValueError: raised at step 10"},
               {"raises_material.k", "RuntimeError: material raised at step 10"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const RunResult r = run_deck("python", c.deck);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(" PYTHON ERROR"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.raised), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    // The result states are due every 1 ms: the second one is the state of
    // step 10, written on the way out, with the restart dump.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "quentar_0001.qnt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_0002.qnt"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "quentar_database1.bin"));
    EXPECT_EQ(read_history(folder_ / "energy.out").problems, "");
  }
}

}  // namespace
