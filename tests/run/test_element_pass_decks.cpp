// The element stages of a step in one pass over each block of elements give
// the results of the separate stages to the last bit: each deck runs as it
// is (the pass) and with a geometric erosion strain on its parts that no
// element reaches (a part strain limit keeps the separate stages), and every
// history file of the two runs is the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The deck with a geometric erosion strain of 100, which no element reaches,
// on the line of every part (the line after its title; fields 3 to 6 kept
// or 0).
std::string with_erosion_strain(const std::string& deck) {
  std::istringstream in(deck);
  std::string out, line;
  int after_part = 0;  // lines since "*PART"
  while (std::getline(in, line)) {
    if (after_part == 2) {
      int fields = 1 + static_cast<int>(std::count(line.begin(), line.end(), ','));
      for (; fields < 6; ++fields) line += ", 0";
      line += ", 100.0";
    }
    after_part = line.rfind("*PART", 0) == 0 ? 1 : (after_part > 0 && after_part < 2 ? after_part + 1 : 0);
    out += line + "\n";
  }
  return out;
}

struct PassCase {
  const char* folder;  // under tests/decks
  const char* deck;
  const char* threads;  // of the run with the pass
  bool erodes;          // the run erodes elements
  // The energy balance within this share of the initial kinetic energy (0:
  // a run too short for the check).
  double balance;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.folder << "/" << c.deck; }

class ElementPass : public quentar_test::RunFolder, public ::testing::WithParamInterface<PassCase> {
 protected:
  // Runs `text` in the sub-folder `name` with the thread count; the folder.
  fs::path run_variant(const std::string& text, const std::string& name, const std::string& threads) const {
    const fs::path at = folder_ / name;
    fs::create_directories(at);
    std::ofstream(at / "deck.k") << text;
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", at, quentar_test::with_threads(std::stoi(threads)));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    return at;
  }
};

TEST_P(ElementPass, SameHistoriesAsTheSeparateStages) {
  const PassCase& c = GetParam();
  const fs::path source = quentar_test::deck_path(c.folder, c.deck);
  std::string deck = text_of(source);
  // Included files from the deck's own folder.
  deck = std::regex_replace(deck, std::regex("\\*INCLUDE\\n([^\\n/][^\\n]*)"),
                            "*INCLUDE\n" + source.parent_path().string() + "/$1");
  const std::string staged = with_erosion_strain(deck);
  ASSERT_NE(staged, deck);

  const fs::path pass = run_variant(deck, "pass", c.threads);
  const fs::path stages = run_variant(staged, "stages", "1");
  EXPECT_NE(text_of(pass / "quentar.info").find(" element stages in one pass"), std::string::npos);
  EXPECT_EQ(text_of(stages / "quentar.info").find(" element stages in one pass"), std::string::npos);

  int files = 0;
  for (const auto& entry : fs::directory_iterator(stages)) {
    const std::string name = entry.path().filename().string();
    // dt.out carries the clock time of each row.
    if (entry.path().extension() != ".out" || name == "dt.out") continue;
    ++files;
    const std::string a = text_of(pass / name), b = text_of(entry.path());
    EXPECT_FALSE(b.empty()) << name;
    EXPECT_TRUE(a == b) << name << " differs";
  }
  EXPECT_GE(files, 3);
  const std::string eroded = text_of(pass / "eroded_elements.info");
  EXPECT_EQ(eroded, text_of(stages / "eroded_elements.info"));
  EXPECT_EQ(!eroded.empty(), c.erodes);
  if (c.balance > 0.0) quentar_test::expect_free_body_balance(pass, c.balance);
}

// Johnson-Cook plasticity with damage erosion and an equation of state on
// linear hexahedra; an element that turns inside out in its first step;
// every solid type with Johnson-Cook plasticity; erosions pending from the
// time step calculation (the staged run keeps the part's erosion time step).
INSTANTIATE_TEST_SUITE_P(Decks, ElementPass,
                         ::testing::Values(PassCase{"gpu_materials", "jc_damage_eos.k", "3", true, 0.05},
                                           PassCase{"gpu", "crushed_cube.k", "2", true, 0.0},
                                           PassCase{"results", "every_solid.k", "2", false, 0.05},
                                           PassCase{"run", "taylor_time_step_erosion.k", "2", true, 0.05}),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                           std::string name = info.param.deck;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
