// The element stages of a step in one pass over each block of elements give
// the results of the separate stages to the last bit: each deck runs as it
// is (the pass) and with a geometric erosion strain on its parts that no
// element reaches (a part strain limit keeps the separate stages), and every
// history file of the two runs is the same text. A block whose steps all
// run the pass keeps no model-wide gradients and booking values: its run
// peaks lower than the same block on the separate stages.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

class ElementPassRuns : public quentar_test::RunFolder {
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

class ElementPass : public ElementPassRuns, public ::testing::WithParamInterface<PassCase> {};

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

// An elastic steel block of n^3 linear hexahedra (side 0.1 m, inner nodes
// slightly moved) hitting a symmetry plane at 10 m/s for about 60 steps,
// with its energies, part values and one node's history; `material` the
// data lines of its "*MAT_ELASTIC".
std::string elastic_block(int n, const std::string& material = "1, 7850, 210e9, 0.3\n") {
  const double h = 0.1 / n, t_end = 60 * 0.9 * h / 5900.0 * 0.95;
  const int m = n + 1;
  const auto id = [m](int i, int j, int k) { return 1 + i + m * (j + m * k); };
  std::string deck = "*NODE\n";
  char line[160];
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        const bool inner = 0 < i && i < n && 0 < j && j < n && 0 < k && k < n;
        const double d = inner ? 0.02 * h * (((i * 7 + j * 13 + k * 29) % 11) - 5) / 5.0 : 0.0;
        std::snprintf(line, sizeof line, "%d, %.9g, %.9g, %.9g\n", id(i, j, k), i * h + d, j * h - d, k * h + 0.5 * d);
        deck += line;
      }
  deck += "*ELEMENT_SOLID\n";
  int e = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%d, 1, %d, %d, %d, %d, %d, %d, %d, %d\n", ++e, id(i, j, k), id(i + 1, j, k),
                      id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1),
                      id(i, j + 1, k + 1));
        deck += line;
      }
  std::snprintf(line, sizeof line, "%.6e, %.6e, %.6e\n", t_end, t_end / 20.0, 2.0 * t_end);
  deck += "*PART\n\"block\"\n1, 1\n*MAT_ELASTIC\n" + material + "*INITIAL_VELOCITY\n"
          "6, 1, 0.0, 0.0, -10.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n*BC_SYMMETRY\n7, 0, 0, 0, 0.0\n*OUTPUT\n" +
          std::string(line) + "*OUTPUT_NODE\n0, " + std::to_string(id(n / 2, n / 2, n)) + "\n";
  std::snprintf(line, sizeof line, "*TIME\n%.3e\n*END\n", t_end);
  return deck + line;
}

// The largest resident size of the test's finished runs so far, in bytes.
long children_peak_bytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss * 1024L;
}

// 64,000 elements on one thread: the run on the pass alone keeps neither
// the model-wide current gradients (9 values at each of 8 points, 576 B an
// element) nor the booking values of the strains (7 a point); on the
// separate stages the same block keeps both. The other scratch of the two
// paths differs too, so the check asks for three quarters of the gradients.
TEST_F(ElementPassRuns, BlockOnThePassAloneKeepsNoStepGradients) {
  constexpr int kEdge = 40;
  const std::string deck = elastic_block(kEdge);
  const fs::path pass = run_variant(deck, "pass", "1");
  const long pass_peak = children_peak_bytes();
  const fs::path stages = run_variant(with_erosion_strain(deck), "stages", "1");
  const long stages_peak = children_peak_bytes();
  const std::string info = text_of(pass / "quentar.info");
  EXPECT_NE(info.find(" element stages in one pass"), std::string::npos) << info;
  EXPECT_EQ(text_of(stages / "quentar.info").find(" element stages in one pass"), std::string::npos);
  int files = 0;
  for (const char* name : {"energy.out", "part.out", "node.out"}) {
    ++files;
    const std::string a = text_of(pass / name), b = text_of(stages / name);
    EXPECT_FALSE(b.empty()) << name;
    EXPECT_TRUE(a == b) << name << " differs";
  }
  EXPECT_EQ(files, 3);
  const long kept = 8L * 9 * 8 * kEdge * kEdge * kEdge;
  EXPECT_GT(stages_peak - pass_peak, kept * 3 / 4) << "pass " << pass_peak << " B, stages " << stages_peak << " B";
  quentar_test::expect_free_body_balance(pass, 0.05);
}

// The pass takes plain linear elastic elements on a path of their own (the
// work booked around each point's stress): the histories of the block, on
// two threads, are those of the separate stages with the pressure cut-off
// off, acting in the tension that follows the impact (pc -1 MPa), and
// acting at every point from the start (pc 200 MPa, above the unloaded
// pressure 0), and with a nonlinear shear term, which takes the general
// path.
TEST_F(ElementPassRuns, ElasticBlockSameHistoriesAsTheSeparateStages) {
  struct Material {
    const char* name;
    const char* lines;
  };
  const Material materials[] = {
      {"plain", "1, 7850, 210e9, 0.3\n"},
      {"cut_off_tension", "1, 7850, 210e9, 0.3\n0, 0, 0, 0, 0, -1.0e6\n"},
      {"cut_off_everywhere", "1, 7850, 210e9, 0.3\n0, 0, 0, 0, 0, 2.0e8\n"},
      {"nonlinear_shear", "1, 7850, 210e9, 0.3\n0.5, 0.5\n"},
  };
  for (const Material& m : materials) {
    SCOPED_TRACE(m.name);
    const std::string deck = elastic_block(8, m.lines);
    const fs::path pass = run_variant(deck, std::string("pass_") + m.name, "2");
    const fs::path stages = run_variant(with_erosion_strain(deck), std::string("stages_") + m.name, "1");
    EXPECT_NE(text_of(pass / "quentar.info").find(" element stages in one pass"), std::string::npos);
    for (const char* name : {"energy.out", "part.out", "node.out"}) {
      const std::string a = text_of(pass / name), b = text_of(stages / name);
      EXPECT_FALSE(b.empty()) << name;
      EXPECT_TRUE(a == b) << name << " differs";
    }
  }
}

}  // namespace
