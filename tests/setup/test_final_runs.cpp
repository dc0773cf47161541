// The quentar executable through the whole set-up on the command files of
// tests/decks/final.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class QuentarFinalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quentar_final_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs quentar on a deck of tests/decks/final; returns the exit status.
  int run(const std::string& deck, const std::string& options, std::string& output) const {
    const std::string path = std::string(QUENTAR_SOURCE_DIR) + "/tests/decks/final/" + deck;
    const std::string command =
        "cd '" + folder_.string() + "' && '" + QUENTAR_BINARY + "' i='" + path + "' " + options + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int raw = pclose(pipe);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string file(const std::string& name) const {
    std::ifstream in(folder_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST_F(QuentarFinalRun, SetUpOnlyRunGoesThroughTheWholeSetUpAndEndsWithTheCounts) {
  std::string output;
  EXPECT_EQ(run("cube_outputs.k", "m=6", output), 0) << output;
  const std::string info = file("quentar.info");
  const std::size_t velocities = info.find("[ INITIAL VELOCITIES ]");
  const std::size_t parts = info.find("[ PART DATA ]");
  const std::size_t nodes = info.find("[ NUMBER OF NODES ]\n\n  8\n\n[ NUMBER OF ELEMENTS ]\n\n");
  ASSERT_NE(nodes, std::string::npos) << info;
  EXPECT_LT(parts, velocities);
  EXPECT_LT(velocities, nodes);
  EXPECT_NE(info.find("  Linear hexahedra            1\n", nodes), std::string::npos) << info;
  EXPECT_NE(info.find("  Rebar elements              0\n\n", nodes), std::string::npos) << info;
  EXPECT_EQ(file("part.out").rfind("#", 0), 0u);
}

}  // namespace
