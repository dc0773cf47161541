// Sections and J-integrals run through the executable: the decks of
// tests/decks/sections (written by generate_decks.py there) load a bar, a
// beam and a cracked strip slowly enough that the last rows show the static
// answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::history_number;
using quentar_test::RunFolder;

constexpr double kMm = 1e-3;
constexpr double kYoung = 2.1e11;
constexpr double kPoisson = 0.3;

// Columns of a section.out row after time and ID.
enum SectionColumn {
  kForce = 2,
  kForceU1,
  kForceU2,
  kForceN,
  kMoment,
  kMomentU1,
  kMomentU2,
  kMomentN,
  kArea,
  kCentreX,
  kSectionColumns = 23,
};

// Data rows of a history file (lines not starting with "#"), each as its
// numbers.
std::vector<std::vector<double>> data_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    std::string token;
    while (fields >> token) row.push_back(history_number(token));
    rows.push_back(row);
  }
  return rows;
}

// The last row of the definition with this ID.
std::vector<double> last_row(const std::vector<std::vector<double>>& rows, int id) {
  std::vector<double> last;
  for (const auto& r : rows)
    if (r.size() > 1 && std::lround(r[1]) == id) last = r;
  return last;
}

class SectionDeck : public RunFolder {
 protected:
  void run(const std::string& deck) {
    const quentar_test::RunResult r = run_deck("sections", deck);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    output_ = r.output;
  }
  std::string output_;
};

TEST_F(SectionDeck, BarInTensionTransmitsSigmaTimesAreaThroughEverySection) {
  run("bar_tension.k");
  // sigma_xx of element 35 (x from 8 to 10 mm): the mean of its points at
  // the last output time.
  std::map<double, std::pair<double, int>> sums;
  for (const auto& r : data_rows(file("element.out"))) {
    if (r.size() < 4 || std::lround(r[1]) != 35) continue;
    sums[r[0]].first += r[3];
    sums[r[0]].second += 1;
  }
  ASSERT_FALSE(sums.empty());
  const double sigma = sums.rbegin()->second.first / sums.rbegin()->second.second;
  EXPECT_NEAR(sigma, 2.1e8, 0.03 * 2.1e8);  // strain 1e-3
  const double area = 16 * kMm * kMm;
  const auto rows = data_rows(file("section.out"));
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE("section " + std::to_string(id));
    const std::vector<double> r = last_row(rows, id);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(kSectionColumns));
    EXPECT_NEAR(r[kForceN], sigma * area, 0.01 * sigma * area);
    EXPECT_NEAR(r[kForce], sigma * area, 0.01 * sigma * area);
    EXPECT_LT(std::abs(r[kForceU1]) + std::abs(r[kForceU2]), 1e-4 * r[kForce]);
    EXPECT_LT(r[kMoment], 1e-4 * r[kForce] * 4 * kMm);  // no moment about the centre
    EXPECT_NEAR(r[kArea], area, 0.01 * area);
    EXPECT_NEAR(r[kCentreX + 1], 2 * kMm, 1e-3 * kMm);
    EXPECT_NEAR(r[kCentreX + 2], 2 * kMm, 1e-3 * kMm);
  }
  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("[ OUTPUT SECTION ]"), std::string::npos);
  EXPECT_NE(report.find("  Number of faces             4"), std::string::npos);
  // The column headers name every column of the rows.
  const quentar_test::History history = quentar_test::read_history(folder_ / "section.out");
  EXPECT_EQ(history.problems, "");
  ASSERT_EQ(history.columns.size(), static_cast<std::size_t>(kSectionColumns));
  EXPECT_EQ(history.columns[kForceN], "Force in local Z-direction");
  EXPECT_EQ(history.columns[kArea], "Section area");
  // The file starts with its title table.
  const std::string text = file("section.out");
  EXPECT_NE(text.find("#%middle of an element (1)"), std::string::npos);
  EXPECT_NE(text.find("#%element faces (3)"), std::string::npos);
}

// A sampled section whose in-plane axes are turned about its normal covers
// the cut with the same area as the aligned one: its points stand in the
// middle of their cells, so the part of the bounding box outside the cut
// (larger the more the axes turn) takes nothing from the cut's area. At
// the default count the force and the area agree with the element faces'
// section within 0.3 %, also on thin wide strips at exactly 45 and 135
// degrees.
TEST_F(SectionDeck, SampledSectionWithTurnedAxesCarriesTheSameForce) {
  std::ifstream in(quentar_test::deck_path("sections", "bar_tension.k"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string axes = "\"plane 1\"\n1, 0.009, 0.002, 0.002, 0, 0\n0, 1, 0, 0, 0, 1\n";
  ASSERT_NE(text.str().find(axes), std::string::npos);
  for (const double degrees : {0.0, 10.0, 30.0, 45.0, 53.13, 75.0, 120.0}) {
    SCOPED_TRACE(degrees);
    const double a = degrees * std::numbers::pi / 180.0;
    std::ostringstream turned;
    turned.precision(17);
    turned << "\"plane 1\"\n1, 0.009, 0.002, 0.002, 0, 0\n0, " << std::cos(a) << ", " << std::sin(a) << ", 0, "
           << -std::sin(a) << ", " << std::cos(a) << "\n";
    std::string deck = text.str();
    deck.replace(deck.find(axes), axes.size(), turned.str());
    std::ofstream(folder_ / "turned.k") << deck;
    const quentar_test::RunResult r = quentar_test::run_quentar("i=turned.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    const auto rows = data_rows(file("section.out"));
    const std::vector<double> sampled = last_row(rows, 1), faces = last_row(rows, 3);
    ASSERT_EQ(sampled.size(), static_cast<std::size_t>(kSectionColumns));
    ASSERT_EQ(faces.size(), static_cast<std::size_t>(kSectionColumns));
    EXPECT_NEAR(sampled[kForce], faces[kForce], 0.003 * faces[kForce]);
    EXPECT_NEAR(std::abs(sampled[kForceN]), faces[kForce], 0.003 * faces[kForce]);
    EXPECT_NEAR(sampled[kArea], 16 * kMm * kMm, 0.003 * 16 * kMm * kMm);
    EXPECT_LT(std::abs(sampled[kForceU1]) + std::abs(sampled[kForceU2]), 1e-3 * sampled[kForce]);
    EXPECT_NEAR(sampled[kCentreX + 1], 2 * kMm, 1e-2 * kMm);
    EXPECT_NEAR(sampled[kCentreX + 2], 2 * kMm, 1e-2 * kMm);
  }
  // Thin wide strips (a bar along z, spun about its axis) cut across with
  // the axes turned by exactly 45 and 135 degrees: the strip's edges then
  // run along the diagonals of the sampling cells. The normal force and the
  // area agree with those of the aligned section of the same plane.
  struct Strip {
    double width, thickness;
    int cells_across;
  };
  for (const Strip& strip : {Strip{0.04, 0.001, 4}, Strip{0.06, 0.002, 20}, Strip{0.03, 0.003, 10}}) {
    SCOPED_TRACE(strip.width);
    std::ostringstream deck;
    deck.precision(17);
    deck << "*UNIT_SYSTEM\nSI\n*PART\n\"strip\"\n1, 1\n*MAT_ELASTIC\n\"steel\"\n1, 7850.0, 2.1e11, 0.3\n"
         << "*COMPONENT_BOX\n\"strip\"\n1, 1, " << strip.cells_across << ", 1, 40\n" << -strip.width / 2 << ", "
         << -strip.thickness / 2 << ", 0.0, " << strip.width / 2 << ", " << strip.thickness / 2 << ", 0.04\n"
         << "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.02, 0.0, 0.0, 500.0\n";
    const double turns[] = {0.0, 45.0, 135.0};
    for (int k = 0; k < 3; ++k) {
      const double a = turns[k] * std::numbers::pi / 180.0;
      deck << "*COORDINATE_SYSTEM_FIXED\n\"cut\"\n" << k + 1 << ", 0.001, 0.0, 0.0203\n" << std::cos(a) << ", "
           << std::sin(a) << ", 0.0, " << -std::sin(a) << ", " << std::cos(a) << ", 0.0\n";
    }
    for (int k = 1; k <= 3; ++k) deck << "*OUTPUT_SECTION\n\"cut\"\n" << k << ", 6, 1, " << k << ", 0.0, 0\n";
    deck << "*OUTPUT\n1.0, 1e-6\n*TIME\n3e-6\n*END\n";
    std::ofstream(folder_ / "strip.k") << deck.str();
    const quentar_test::RunResult r = quentar_test::run_quentar("i=strip.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    const auto rows = data_rows(file("section.out"));
    const std::vector<double> aligned = last_row(rows, 1);
    ASSERT_EQ(aligned.size(), static_cast<std::size_t>(kSectionColumns));
    const double area = strip.width * strip.thickness;
    EXPECT_NEAR(aligned[kArea], area, 0.003 * area);
    EXPECT_GT(std::abs(aligned[kForceN]), 0.0);
    for (const int id : {2, 3}) {
      SCOPED_TRACE(id);
      const std::vector<double> turned = last_row(rows, id);
      ASSERT_EQ(turned.size(), static_cast<std::size_t>(kSectionColumns));
      EXPECT_NEAR(turned[kForceN], aligned[kForceN], 0.003 * std::abs(aligned[kForceN]));
      EXPECT_NEAR(turned[kArea], aligned[kArea], 0.003 * aligned[kArea]);
    }
  }
}

// The quarter of a bar on three symmetry planes, pulled slowly along x and
// left at rest for 17 transits of its longitudinal wave: the sampled plane
// in the middle of an element layer and the element faces both carry the
// normal force alone, with no in-plane force and no moment about the centre
// of the cut; the elastic energy is the work of that force over the pull.
TEST_F(SectionDeck, QuarterBarOnSymmetryPlanesCarriesOnlyTheNormalForce) {
  run("quarter_bar.k");
  const double area = 16 * kMm * kMm, half_width = 2 * kMm, stretch = 20e-6;
  const auto rows = data_rows(file("section.out"));
  double normal = 0.0;
  for (int id : {1, 2}) {
    SCOPED_TRACE("section " + std::to_string(id));
    const std::vector<double> r = last_row(rows, id);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(kSectionColumns));
    const double f = std::abs(r[kForceN]);
    EXPECT_NEAR(f, kYoung * 1e-3 * area, 0.02 * kYoung * 1e-3 * area);
    EXPECT_LT(std::hypot(r[kForceU1], r[kForceU2]), 0.005 * f);
    EXPECT_LT(r[kMoment], 0.005 * f * half_width);
    EXPECT_NEAR(r[kArea], area, 0.01 * area);
    // The centre of the cut lies in its plane, which moved with the stretch.
    EXPECT_NEAR(r[kCentreX], (id == 1 ? 9 : 10) * kMm * (1 + 1e-3), 1e-3 * kMm);
    normal = f;
  }
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_FALSE(energy.rows.empty());
  const double elastic = energy.rows.back()[static_cast<std::size_t>(energy.column("Internal - elastic energy"))];
  EXPECT_NEAR(elastic, 0.5 * normal * stretch, 0.02 * elastic);
  for (const auto& row : energy.rows)
    EXPECT_LT(std::abs(row[static_cast<std::size_t>(energy.column("Energy balance"))]), 0.02 * elastic) << row[0];
}

// The beam of bent_beam_short.k, bent in 0.5 ms instead of the 1 ms of
// bent_beam.k, which gives the same moments in half the steps.
TEST_F(SectionDeck, SectionMomentOfABentBeamIsTheBeamsMoment) {
  run("bent_beam_short.k");
  // The bending moment from the reactions of the end rows (commands 1-5 at
  // x = 0, rows 2 mm apart, the middle row at y = 4 mm).
  const auto reactions = data_rows(file("prescribed.out"));
  double end_moment[2] = {0.0, 0.0};
  for (int end = 0; end < 2; ++end)
    for (int row = 0; row < 5; ++row) {
      const std::vector<double> r = last_row(reactions, 1 + 5 * end + row);
      ASSERT_GT(r.size(), 6u);
      end_moment[end] += r[6] * (row - 2) * 2 * kMm;  // reaction force in x times the lever
    }
  // The two ends hold the beam with opposite moments of about E I kappa.
  const double beam = std::abs(end_moment[0]);
  EXPECT_NEAR(std::abs(end_moment[1]), beam, 0.01 * beam);
  const double stiffness = kYoung * 4 * kMm * std::pow(8 * kMm, 3) / 12;
  EXPECT_NEAR(beam, stiffness * 2e-3 / (40 * kMm), 0.1 * beam);

  const auto rows = data_rows(file("section.out"));
  struct Case {
    int id;
    double tolerance;  // relative
  };
  // Element faces carry the element forces, in equilibrium with the
  // reactions; the sampled integration points come close.
  for (const Case& c : {Case{2, 0.01}, Case{1, 0.05}}) {
    SCOPED_TRACE("section " + std::to_string(c.id));
    const std::vector<double> r = last_row(rows, c.id);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(kSectionColumns));
    EXPECT_NEAR(std::abs(r[kMomentU2]), beam, c.tolerance * beam);
    EXPECT_NEAR(r[kMoment], std::abs(r[kMomentU2]), 0.01 * r[kMoment]);
    EXPECT_LT(std::abs(r[kForceN]), 0.02 * beam / (4 * kMm));  // no net axial force
    // No shear in pure bending: the sampled plane, in the middle of an
    // element layer, takes the points on both sides of it alike, so the
    // shear that varies through the layer of linear hexahedra cancels.
    EXPECT_LT(std::hypot(r[kForceU1], r[kForceU2]), 0.005 * beam / (4 * kMm));
    // The centre of the cut lies in its plane.
    EXPECT_NEAR(r[kCentreX], (c.id == 1 ? 21 : 20) * kMm, 1e-3 * kMm);
  }
}

// The strip of cracked_strip_short.k, two thirds as long as that of
// cracked_strip.k and pulled in a quarter of its time, which gives the
// J-integrals within 0.6 % of those of the longer strip in a sixth of the
// element steps.
TEST_F(SectionDeck, JIntegralOfACrackedStripMatchesItsStressIntensity) {
  run("cracked_strip_short.k");
  // Rice's strip in plane strain: J = W H, with the uniaxial-strain energy
  // density far ahead of the tip; K_I follows from it, and the J-integral
  // must give back K_I^2 (1 - nu^2) / E.
  const double modulus = kYoung * (1 - kPoisson) / ((1 + kPoisson) * (1 - 2 * kPoisson));
  const double strain = 1e-3, height = 20 * kMm;
  const double k_i = std::sqrt(kYoung * 0.5 * modulus * strain * strain * height / (1 - kPoisson * kPoisson));
  const double expected = k_i * k_i * (1 - kPoisson * kPoisson) / kYoung;
  const auto rows = data_rows(file("J_integral.out"));
  for (auto [id, radius] : {std::pair{1, 6 * kMm}, std::pair{2, 8 * kMm}}) {
    SCOPED_TRACE("J-integral " + std::to_string(id));
    const std::vector<double> r = last_row(rows, id);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r[2], expected, 0.05 * expected);
    // The sampled area is the cylinder over the strip's thickness.
    const double cylinder = 2 * std::numbers::pi * radius * kMm;
    EXPECT_NEAR(r[3], cylinder, 0.01 * cylinder);
  }
  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("[ OUTPUT J-INTEGRAL ]"), std::string::npos);
  EXPECT_NE(report.find("  Thickness                   0.001"), std::string::npos);
  EXPECT_NE(file("J_integral.out").find("#%crack tip (1)"), std::string::npos);
  const quentar_test::History history = quentar_test::read_history(folder_ / "J_integral.out");
  EXPECT_EQ(history.problems, "");
  EXPECT_EQ(history.columns, (std::vector<std::string>{"Time", "J-integral id", "J", "Area"}));
}

TEST_F(SectionDeck, SurfacesThatCutNoElementAreReportedAndGiveZeros) {
  run("cuts_nothing.k");
  for (const char* line : {" Warning: Section 1 cuts no element", " Warning: Section 2 cuts no element",
                           " Warning: J-integral 1 cuts no element"})
    EXPECT_NE(output_.find(line), std::string::npos) << line;
  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("  Number of sampling points   0"), std::string::npos);
  EXPECT_NE(report.find("  Number of faces             0"), std::string::npos);
  const auto sections = data_rows(file("section.out"));
  const auto integrals = data_rows(file("J_integral.out"));
  ASSERT_FALSE(sections.empty());
  ASSERT_FALSE(integrals.empty());
  // Everything measured is zero; a face-mode section keeps its plane's axes
  // (the columns from 15 on).
  auto all_zero = [](const std::vector<std::vector<double>>& rows, std::size_t end) {
    for (const auto& r : rows)
      for (std::size_t c = 2; c < std::min(end, r.size()); ++c) EXPECT_EQ(r[c], 0.0) << "column " << c + 1;
  };
  all_zero(sections, 14);
  all_zero(integrals, 4);
}

// A run restarted from a dump halfway continues section.out with the rows of
// the uninterrupted run: the section lists and records come back with the
// dump.
TEST_F(SectionDeck, RestartedRunContinuesTheSectionRows) {
  std::ifstream in(quentar_test::deck_path("sections", "bar_tension.k"));
  std::stringstream whole;
  whole << in.rdbuf();
  std::string deck = whole.str();
  const std::string output = "*OUTPUT\n0.0, 2e-06\n";
  ASSERT_NE(deck.find(output), std::string::npos);
  deck.replace(deck.find(output), output.size(), "*OUTPUT\n0.0, 2e-06, 2e-05\n");  // dumps every 20 us
  std::ofstream(folder_ / "deck.k") << deck;
  run_to_end("i=deck.k");
  const auto fresh = data_rows(file("section.out"));
  run_to_end("d=quentar_database1.bin");
  const auto continued = data_rows(file("section.out"));
  ASSERT_GT(continued.size(), fresh.size());
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE("section " + std::to_string(id));
    const std::vector<double> a = last_row(fresh, id), b = last_row(continued, id);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(kSectionColumns));
    EXPECT_EQ(a, b);
  }
}

// Input errors of the two commands stop the run with the message of the
// field: each case is the bar of cuts_nothing.k with one definition.
TEST_F(SectionDeck, InvalidDefinitionsStopTheRun) {
  struct Case {
    const char* name;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"negative sampling count", "*OUTPUT_SECTION\n\"s\"\n1, 6, 1, 1, 0.0, -5\n", " Invalid value"},
      {"unknown coordinate system", "*OUTPUT_SECTION\n\"s\"\n1, 6, 1, 9, 0.0, 0\n",
       " Invalid coodinate system ID"},
      {"negative J sampling count", "*OUTPUT_J_INTEGRAL\n\"j\"\n1, 6, 1, 2, 0.001, 0.0, -3\n", " Invalid value"},
      {"unknown J coordinate system", "*OUTPUT_J_INTEGRAL\n\"j\"\n1, 6, 1, 7, 0.001, 0.0, 0\n",
       " Invalid coodinate system ID"},
  };
  std::ifstream in(quentar_test::deck_path("sections", "cuts_nothing.k"));
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string model = whole.str().substr(0, whole.str().find("*OUTPUT_SECTION"));
  ASSERT_NE(model.find("*COORDINATE_SYSTEM_FIXED"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "deck.k") << model << c.command << "*TIME\n3e-06\n*END\n";
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
  }
}

}  // namespace
