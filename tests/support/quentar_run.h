// Runs the quentar executable in a fresh folder per test and reads the files
// it wrote there.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quentar_test {

struct RunResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs quentar with the arguments in the folder and waits for it; `shell`
// is a shell command run first in the same shell (a limit, say).
inline RunResult run_quentar(const std::string& args, const std::filesystem::path& folder,
                             const std::string& shell = "") {
  const std::string command = "cd '" + folder.string() + "' && " + (shell.empty() ? "" : shell + " && ") + "'" +
                              QUENTAR_BINARY + "' " + args + " 2>&1";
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

// A fixture with an empty folder of its own for each test.
class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("quentar_run_" + std::string(info->test_suite_name()) + "_" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs quentar on a deck of tests/decks/<deck_folder> with further options.
  RunResult run_deck(const std::string& deck_folder, const std::string& deck,
                     const std::string& options = "") const {
    return run_quentar("i='" + deck_path(deck_folder, deck) + "' " + options, folder_);
  }

  // The whole text of a file the run wrote (empty when missing).
  std::string file(const std::string& name) const {
    std::ifstream in(folder_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
};

}  // namespace quentar_test
