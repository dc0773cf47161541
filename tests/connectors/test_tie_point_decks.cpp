// Spot welds, glue surfaces and glue lines run through the executable: two
// steel blocks on each other, joined by one weld pulled apart (it carries the
// pull up to its normal strength and breaks after dissipating its fracture
// energy), by a glue layer or by a bead of glue sheared along the joint
// (they carry their shear strength times the glued area). Also: blank weld strengths never break a weld, the input
// errors of both commands end the run naming the field, and a run continued
// from its dump goes on as if never stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;

std::string deck_text(const std::string& name) {
  std::ifstream in(quentar_test::deck_path("welds", name));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The deck with the data lines of its connector command replaced.
std::string with_lines(const std::string& deck, const std::string& keyword, const std::string& lines) {
  std::string text = deck_text(deck);
  const std::size_t at = text.find(keyword + "\n");
  const std::size_t title_end = text.find('\n', text.find('\n', at) + 1);  // keyword and title lines
  const std::size_t next = text.find("\n*", title_end) + 1;
  return text.substr(0, title_end + 1) + lines + text.substr(next);
}

class TiePointRun : public quentar_test::RunFolder {
 protected:
  RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
  History history(const std::string& name) const {
    History h = quentar_test::read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name;
    return h;
  }
  double largest(const History& h, const std::string& column) const {
    const int c = h.column(column);
    double m = 0.0;
    for (const auto& r : h.rows) m = std::max(m, r[c]);
    return m;
  }
  void expect_lines(const std::string& text, const std::vector<std::string>& lines) const {
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
  }
};

TEST_F(TiePointRun, PulledSpotWeldFailsAtItsNormalStrength) {
  run_to_end("i='" + quentar_test::deck_path("welds", "spot_weld_pull.k") + "'");
  const History h = history("spot_weld.out");
  // Elastic up to 1000 N at 0.1 mm, then softening: the largest tensile
  // force is the strength, the weld breaks for good after dissipating Wn.
  const double peak = largest(h, "Largest tensile force");
  EXPECT_GT(peak, 970.0);
  EXPECT_LE(peak, 1000.0 * 1.001);
  EXPECT_EQ(largest(h, "Largest shear force"), 0.0);
  const auto& last = h.rows.back();
  EXPECT_EQ(last[h.column("Maximum damage")], 1.0);
  EXPECT_EQ(last[h.column("Number of failed connectors")], 1.0);
  EXPECT_NEAR(last[h.column("Dissipated energy")], 0.1, 0.002);
  EXPECT_EQ(last[h.column("Elastic energy")], 0.0);
  EXPECT_NEAR(last[h.column("Critical time step size")], 0.5 * std::sqrt(0.001 / 1e7), 1e-12);
  // The weld's energies enter the model totals; the sheets ring while the
  // weld softens, so it unloads and reloads many times on the way: the
  // balance stays flat only if the force is continuous where it stops or
  // starts damaging again.
  const History energy = history("energy.out");
  EXPECT_NEAR(energy.rows.back()[energy.column("Point connector - dissipated energy")], 0.1, 0.002);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);

  expect_lines(file("quentar.info"),
               {"[ SPOT WELDS ]\n\n  SPOT WELD LIST ID           5\n  TITLE                       centre weld\n"
                "  Entity type                 Part set\n  Entity ID                   0\n"
                "  Table ID                    3\n  tol                         0.0004\n",
                "  Fn                          1000.\n  Ft                          800.\n",
                "  Valid spot welds            1\n  Unconnected spot welds      0\n"});
  const std::string out = file("spot_weld.out");
  const std::string titles =
            "#" + std::string(102, '-') + "|--------|\n#" + std::string(48, ' ') + "title" + std::string(49, ' ') +
                "|   id   |\n#" + std::string(102, '-') + "|--------|\n#%centre weld (5)" + std::string(85, ' ') +
                "         5\n#\n";
  EXPECT_EQ(out.substr(0, titles.size()), titles);
}

TEST_F(TiePointRun, ShearedSpotWeldFailsAtItsShearStrength) {
  // The top face moves along x (y and z held): the weld is sheared, carries
  // up to Ft = 800 N and breaks after dissipating Wt.
  std::string deck = deck_text("spot_weld_pull.k");
  deck.replace(deck.find("1, 2, 0, 0, 0, 0, 0.0, 0.0\n1, 3, 5, 1, 0"), 39, "1, 2, 5, 0, 0, 0, 0.0, 0.0\n1, 1, 5, 1, 0");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = history("spot_weld.out");
  const double peak = largest(h, "Largest shear force");
  EXPECT_GT(peak, 0.97 * 800.0);
  EXPECT_LE(peak, 800.0 * 1.001);
  EXPECT_LT(largest(h, "Largest tensile force"), 0.01 * 800.0);
  const auto& last = h.rows.back();
  EXPECT_EQ(last[h.column("Number of failed connectors")], 1.0);
  EXPECT_NEAR(last[h.column("Dissipated energy")], 0.1, 0.002);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

TEST_F(TiePointRun, BlankWeldStrengthsNeverBreakTheWeld) {
  const RunResult r = run_text(with_lines("spot_weld_pull.k", "*CONNECTOR_SPOT_WELD",
                                          "5\n7, -100, 3, 0.0, 0.0, 0.0\n0.0, 0.002, 0.001, 1e7, 0.0, 0.0, 0.0, 0.0\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = history("spot_weld.out");
  // The pull goes on: the weld force grows past any strength, never damaged.
  EXPECT_GT(largest(h, "Largest tensile force"), 2000.0);
  EXPECT_EQ(largest(h, "Maximum damage"), 0.0);
  EXPECT_EQ(largest(h, "Number of failed connectors"), 0.0);
  EXPECT_EQ(largest(h, "Dissipated energy"), 0.0);
  expect_lines(file("quentar.info"), {"  Fn                          1.0000E+20\n  Ft                          1.0000E+20\n"});
}

TEST_F(TiePointRun, UnconnectedWeldPointsAreListed) {
  // The second row repeats the first point; the third lies far off the sheets.
  std::string deck = deck_text("spot_weld_pull.k");
  const std::size_t at = deck.find("1, 0.005, 0.005, 0.01\n");
  deck.insert(at + 22, "2, 0.005, 0.005, 0.01\n3, 0.5, 0.5, 0.5\n");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  expect_lines(file("quentar.info"), {"  Valid spot welds            1\n  Unconnected spot welds      2\n"});
  expect_lines(file("quentar.att"),
               {"Unconnected spot welds:\n\nCommand ID        ID         X         Y         Z\n"
                "         5         2 0.500E-02 0.500E-02 0.100E-01\n         5         3 0.500E+00 0.500E+00 0.500E+00\n"});
}

TEST_F(TiePointRun, ShearedGlueCarriesItsShearStrength) {
  run_to_end("i='" + quentar_test::deck_path("welds", "glue_surface_shear.k") + "'");
  const History h = history("glue_surface.out");
  // Four tie points share the glued area of 1 cm2: the layer carries up to
  // tau_f A = 1000 N, then softens and breaks after dissipating G_II A.
  const double peak = largest(h, "Resultant force");
  EXPECT_GT(peak, 970.0);
  EXPECT_LT(peak, 1010.0);
  EXPECT_NEAR(largest(h, "X-force"), peak, 1e-6 * peak);
  const auto& last = h.rows.back();
  EXPECT_EQ(last[h.column("Area")], 0.0);
  EXPECT_EQ(last[h.column("Resultant force")], 0.0);
  EXPECT_NEAR(last[h.column("Dissipated energy")], 0.1, 0.003);
  EXPECT_GT(largest(h, "Maxiumum damage"), 0.9);

  expect_lines(file("quentar.info"),
               {"[ GLUE SURFACES ]\n\n  GLUE SURFACE ID             4\n  TITLE                       lap glue\n"
                "  Entity type 1               Part\n  Entity ID 1                 1\n"
                "  Entity type 2               Part\n  Entity ID 2                 2\n  tol                         0.001\n",
                "  Number of connectors        4\n  Area                        0.0001\n"});
  const std::string out = file("glue_surface.out");
  const std::string titles =
            "#" + std::string(62, '-') + "|--------|\n#" + std::string(28, ' ') + "title" + std::string(29, ' ') +
                "|   id   |\n#" + std::string(62, '-') + "|--------|\n#%lap glue (4)" + std::string(48, ' ') +
                "         4\n#\n";
  EXPECT_EQ(out.substr(0, titles.size()), titles);
  // The glue's fracture energy appears in the energy history.
  const History energy = history("energy.out");
  const int fracture = energy.column("Internal - dissipated fracture and delamination energy");
  EXPECT_NEAR(energy.rows.back()[fracture], 0.1, 0.003);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

TEST_F(TiePointRun, ShearedGlueLineCarriesItsShearStrength) {
  run_to_end("i='" + quentar_test::deck_path("welds", "glue_line_shear.k") + "'");
  const History h = history("glue_line.out");
  // Five points 2 mm apart on a bead 4 mm wide: 3.2e-5 m2 carrying up to
  // tau_f A = 320 N, then softening to nothing after dissipating G_II A.
  const double peak = largest(h, "Force in X-direction");
  EXPECT_GT(peak, 0.97 * 320.0);
  EXPECT_LT(peak, 1.01 * 320.0);
  // The glue starts free of stress.
  EXPECT_LT(std::fabs(h.rows.front()[h.column("Force in Z-direction")]), 1.0);
  const auto& last = h.rows.back();
  EXPECT_EQ(last[h.column("Maximum damage")], 1.0);
  EXPECT_NEAR(last[h.column("Delaminated area")], 3.2e-5, 1e-10);
  EXPECT_NEAR(last[h.column("Dissipated energy")], 0.032, 0.001);
  EXPECT_EQ(last[h.column("Elastic energy")], 0.0);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
  expect_lines(file("quentar.info"),
               {"[ GLUE LINES ]\n\n  GLUE LINE ID                3\n  TITLE                       bead glue\n"
                "  Entity type 1               Part\n  Entity ID 1                 1\n"
                "  Entity type 2               Part\n  Entity ID 2                 2\n  Path ID                     6\n"
                "  Number of connectors        5\n  tol                         0.0002\n",
                "  Length of glue string       0.008\n  Total glue area             0.000032\n"});
  const std::string out = file("glue_line.out");
  const std::string titles = "#" + std::string(102, '-') + "|--------|\n#" + std::string(48, ' ') + "title" +
                             std::string(49, ' ') + "|   id   |\n#" + std::string(102, '-') +
                             "|--------|\n#%bead glue (3)" + std::string(87, ' ') + "         3\n#\n";
  EXPECT_EQ(out.substr(0, titles.size()), titles);
}

TEST_F(TiePointRun, GlueLinePointsAlongClosedAndOffsetPaths) {
  // A closed square path of 4 mm sides with dx 1 mm: 16 points, each
  // carrying 1 mm of the 4 mm bead; the path lifted 0.3 mm off the faces
  // (tol 0.2 mm) connects nothing and lists every point.
  struct PathCase {
    const char* name;
    const char* path;
    const char* report;
  };
  const PathCase cases[] = {
      {"closed", "0.003, 0.003, 0.01\n0.007, 0.003, 0.01\n0.007, 0.007, 0.01\n0.003, 0.007, 0.01\n0.003, 0.003, 0.01\n",
       "  Number of connectors        16\n"},
      {"offset", "0.001, 0.005, 0.0103\n0.009, 0.005, 0.0103\n", "  Number of connectors        0\n"},
  };
  for (const PathCase& c : cases) {
    std::string deck = deck_text("glue_line_shear.k");
    const std::size_t from = deck.find("*PATH\n\"bead\"\n6\n") + 15;
    deck.replace(from, deck.find("*CONNECTOR_GLUE_LINE") - from, c.path);
    deck.replace(deck.find("0.0, 0.002, 0.004"), 17, "0.0, 0.001, 0.004");
    const RunResult r = run_text(deck);
    ASSERT_EQ(r.status, 0) << c.name << r.output;
    expect_lines(file("quentar.info"), {c.report});
    if (std::string(c.name) == "closed") {
      expect_lines(file("quentar.info"), {"  Length of glue string       0.016\n  Total glue area             0.000064\n"});
    } else {
      expect_lines(file("quentar.att"), {"Unconnected glue line:\n\n   Glue ID         X         Y         Z\n"
                                         "         3 0.100E-02 0.500E-02 0.103E-01\n"});
      EXPECT_NE(r.output.find(" Failed to connect glue line (*CONNECTOR_GLUE_LINE)"), std::string::npos);
    }
  }
}

TEST_F(TiePointRun, CommandErrorsEndTheRunNamingTheField) {
  struct ErrorCase {
    const char* name;
    const char* deck;
    const char* keyword;
    const char* lines;
    const char* message;
  };
  const char* weld = "*CONNECTOR_SPOT_WELD";
  const char* glue = "*CONNECTOR_GLUE_SURFACE";
  const char* bead = "*CONNECTOR_GLUE_LINE";
  const ErrorCase cases[] = {
      {"weld_stiffness_zero", "spot_weld_pull.k", weld, "5\n7, -100, 3\n0.0, 0.002, 0.001, 0.0, 1000, 800, 0.1, 0.1\n",
       " Value must be larger than 0"},
      {"weld_mass_zero", "spot_weld_pull.k", weld, "5\n7, -100, 3\n0.0, 0.002, 0.0, 1e7, 1000, 800, 0.1, 0.1\n",
       " Mass must not be zero"},
      {"weld_mass_negative", "spot_weld_pull.k", weld, "5\n7, -100, 3\n0.0, 0.002, -1.0, 1e7, 1000, 800, 0.1, 0.1\n",
       " Mass must be positive"},
      {"weld_table", "spot_weld_pull.k", weld, "5\n7, -100, 33\n0.0, 0.002, 0.001, 1e7, 1000, 800, 0.1, 0.1\n",
       " Invalid table ID"},
      {"weld_ductility", "spot_weld_pull.k", weld, "5\n7, -100, 3\n0.0, 0.002, 0.001, 1e7, 1000, 800, 0.01, 0.1\n",
       " Ductility parameter too small"},
      {"weld_entity", "spot_weld_pull.k", weld, "5\n6, 77, 3\n0.0, 0.002, 0.001, 1e7, 1000, 800, 0.1, 0.1\n",
       " Invalid entity ID (77)"},
      {"glue_thickness", "glue_surface_shear.k", glue, "4\n6, 1, 6, 2, 0.0\n0.0, 1000.0, 1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Value must be larger than 0"},
      {"glue_density", "glue_surface_shear.k", glue, "4\n6, 1, 6, 2, 0.0\n0.001, 0.0, 1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Value must be larger than 0"},
      {"glue_modulus", "glue_surface_shear.k", glue, "4\n6, 1, 6, 2, 0.0\n0.001, 1000, -1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Value must be larger than 0"},
      {"glue_poisson", "glue_surface_shear.k", glue, "4\n6, 1, 6, 2, 0.0\n0.001, 1000, 1e9, 0.5, 2e7, 1e7, 1000, 1000\n",
       " Invalid Poisson's ratio"},
      {"bead_path", "glue_line_shear.k", bead, "3\n6, 1, 6, 2, 66, 0.0, 0.002, 0.004\n0.001, 1000.0, 1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Invalid path ID"},
      {"bead_entity", "glue_line_shear.k", bead, "3\n6, 1, 6, 12, 6, 0.0, 0.002, 0.004\n0.001, 1000.0, 1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Invalid entity ID"},
      {"bead_thickness", "glue_line_shear.k", bead, "3\n6, 1, 6, 2, 6, 0.0, 0.002, 0.004\n0.0, 1000.0, 1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Value must be larger than 0"},
      {"bead_density", "glue_line_shear.k", bead, "3\n6, 1, 6, 2, 6, 0.0, 0.002, 0.004\n0.001, 0.0, 1e9, 0.3, 2e7, 1e7, 1000, 1000\n",
       " Value must be larger than 0"},
      {"bead_poisson", "glue_line_shear.k", bead, "3\n6, 1, 6, 2, 6, 0.0, 0.002, 0.004\n0.001, 1000.0, 1e9, 0.5, 2e7, 1e7, 1000, 1000\n",
       " Invalid Poisson's ratio"},
  };
  for (const ErrorCase& c : cases) {
    const RunResult r = run_text(with_lines(c.deck, c.keyword, c.lines));
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << c.name;
  }
}

// A run continued from its dump at 0.1 ms (the weld and the glue are
// softening then) writes the rows of the uninterrupted run. One continued run
// appends to both of its files, so both are checked after it.
TEST_F(TiePointRun, RestartedRunsContinueAsIfNeverStopped) {
  for (const auto& [deck, name] : {std::pair{"spot_weld_pull.k", "spot_weld.out"},
                                   std::pair{"glue_surface_shear.k", "glue_surface.out"},
                                   std::pair{"glue_line_shear.k", "glue_line.out"}}) {
    SCOPED_TRACE(deck);
    run_to_end("i='" + quentar_test::deck_path("welds", deck) + "'");
    const std::vector<std::string> file_names = {name, "energy.out"};
    std::vector<std::string> before;
    for (const std::string& file_name : file_names) before.push_back(file(file_name));
    const RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    for (std::size_t k = 0; k < file_names.size(); ++k) {
      const std::string& file_name = file_names[k];
      const std::string after = file(file_name);
      ASSERT_EQ(after.compare(0, before[k].size(), before[k]), 0) << file_name;
      const std::string continued = after.substr(before[k].size());
      ASSERT_FALSE(continued.empty()) << file_name;
      const std::size_t from = before[k].find(continued.substr(0, continued.find('\n') + 1));
      ASSERT_NE(from, std::string::npos) << file_name;
      EXPECT_EQ(before[k].substr(from), continued) << file_name;
    }
  }
}

}  // namespace
