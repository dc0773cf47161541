// Runs the quentar executable in a fresh folder per test and reads the files
// it wrote there.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_paths.h"

namespace quentar_test {

struct RunResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// The solver a test runs: this build's own, or the one that
// QUENTAR_TEST_BINARY names (QUENTAR_TEST_HOST_BINARY for the
// host-back-end build): the sanitizer pass runs the deck tests through its
// sanitized solvers that way.
inline std::string solver_binary(const std::string& binary) {
  const char* other = nullptr;
  if (binary == QUENTAR_BINARY) other = std::getenv("QUENTAR_TEST_BINARY");
#ifdef QUENTAR_HOST_BINARY
  if (binary == QUENTAR_HOST_BINARY) other = std::getenv("QUENTAR_TEST_HOST_BINARY");
#endif
  return other != nullptr && other[0] != '\0' ? std::string(other) : binary;
}

// Runs quentar with the arguments in the folder and waits for it. `launcher`
// (a command and its options, such as a resource limit, or a shell prefix
// ending in "&&") goes before the executable.
// `binary` is another build of the solver (the host-back-end one of the
// GPU tests).
inline RunResult run_quentar(const std::string& args, const std::filesystem::path& folder,
                             const std::string& launcher = "", const std::string& binary = QUENTAR_BINARY) {
  const std::string command =
      "cd '" + folder.string() + "' && " + launcher + " '" + solver_binary(binary) + "' " + args + " 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// The path of a deck under tests/decks/.
inline std::string deck_path(const std::string& folder, const std::string& deck) {
  return std::string(QUENTAR_SOURCE_DIR) + "/tests/decks/" + folder + "/" + deck;
}

// A folder under the temporary directory for the current test, unique to this
// test run: its name carries the identifier of the test process, handed on
// through the environment so that a death-test child started anew by the
// test finds the same folder. Two test runs on one machine never share one.
inline std::filesystem::path unique_test_folder(const std::string& stem) {
  constexpr const char* kRunVariable = "QUENTAR_TEST_RUN_ID";
  if (std::getenv(kRunVariable) == nullptr) setenv(kRunVariable, std::to_string(::getpid()).c_str(), 0);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = stem + "_" + std::getenv(kRunVariable);
  if (info != nullptr) leaf += std::string("_") + info->test_suite_name() + "_" + info->name();
  std::replace(leaf.begin(), leaf.end(), '/', '_');
  return std::filesystem::temp_directory_path() / leaf;
}

// Launcher of run_quentar that runs the solver with `threads` threads,
// whatever the test's own environment holds.
inline std::string with_threads(int threads) { return "env OMP_NUM_THREADS=" + std::to_string(threads); }

// A fixture with an empty folder of its own for each test.
class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = unique_test_folder("quentar_run");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs quentar on a deck of tests/decks/<deck_folder> with further options.
  RunResult run_deck(const std::string& deck_folder, const std::string& deck, const std::string& options = "",
                     const std::string& launcher = "") const {
    return run_quentar("i='" + deck_path(deck_folder, deck) + "' " + options, folder_, launcher);
  }

  // Runs quentar with the arguments and expects a normal end: status 0 and
  // the termination line.
  void run_to_end(const std::string& args, const std::string& launcher = "") const {
    const RunResult r = run_quentar(args, folder_, launcher);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  }

  // Runs the command file `text` to its end with the thread count; returns
  // the node, element and energy histories for comparisons between runs.
  std::string run_with_threads(const std::string& text, const std::string& threads) const {
    std::ofstream(folder_ / "variant.k") << text;
    const RunResult r = run_quentar("i=variant.k", folder_, "env OMP_NUM_THREADS=" + threads);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    return file("node.out") + file("element.out") + file("energy.out");
  }

  // The whole text of a file the run wrote (empty when missing).
  std::string file(const std::string& name) const {
    std::ifstream in(folder_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs the command file `text` after each edit (the first place of its
  // first string replaced by its second) and expects an input error: status
  // 1, the message on the console and an error record in quentar.err, which
  // is removed before the run so the record of an earlier run never counts.
  void expect_input_error(std::string text, const std::vector<std::pair<std::string, std::string>>& edits,
                          const std::string& message) const {
    for (const auto& [from, to] : edits) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    std::ofstream(folder_ / "variant.k") << text;
    std::filesystem::remove(folder_ / "quentar.err");
    const RunResult r = run_quentar("i=variant.k", folder_);
    EXPECT_EQ(r.status, 1) << message << "\n" << r.output;
    EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
    EXPECT_NE(file("quentar.err").find("#E#"), std::string::npos) << message;
  }

  std::filesystem::path folder_;
};

// A history file of a run continued from a dump (`after`) keeps the text of
// the uninterrupted run (`before`) and appends, without a header, exactly the
// last rows that run wrote after the dump.
inline void expect_continued_rows(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.compare(0, before.size(), before), 0);
  const std::string continued = after.substr(before.size());
  ASSERT_FALSE(continued.empty());
  EXPECT_EQ(continued.find('#'), std::string::npos);
  const std::size_t from = before.find(continued.substr(0, continued.find('\n') + 1));
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(before.substr(from), continued);
}

}  // namespace quentar_test
