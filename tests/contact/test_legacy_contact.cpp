// "*CONTACT_LEGACY": the face projection and contact decision and the force
// law as tables of cases, and decks run through the executable: the report
// table and the title table of contact.out, a cube bouncing off a block,
// the initial-penetration report, two crossing bars held apart by the edge
// contact, a deck with both contact families, many definitions, input
// errors, and the same results for any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/contact/legacy_contact.h"
#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

// ------------------------------------------------------------ projection

// A flat 1 x 1 quadrilateral in the plane z = 0 (nodes 1-4, normal +z) and a
// slave node 5 whose own surface faces down (normal -z), unless a case turns
// it up.
struct FlatFace {
  double coord[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  double norm[15] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
  std::int32_t quad[16] = {1, 2, 3, 4};
  std::int32_t tri[16] = {1, 2, 3, 3};
  double face_normal[3] = {0, 0, 1};
};

struct DecisionCase {
  const char* name;
  double x, y, z;       // slave position
  double slave_nz;      // z of the slave's own normal
  double max_initial;   // real 8
  double offset;        // real 6
  double time;
  int expected_contact;
  double expected_pfac;  // checked when contact is 1
  double expected_gap;   // gap after the offset (1e10: failed projection)
};

// The case's name, in the test list and its failures, in place of its bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

// Base tolerance 0.01, no motion: B = 0.01.
constexpr double kB = 0.01;

class LegacyDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(LegacyDecision, QuadrilateralProjectionAndDecision) {
  const DecisionCase& c = GetParam();
  FlatFace f;
  f.coord[12] = c.x, f.coord[13] = c.y, f.coord[14] = c.z;
  f.norm[14] = c.slave_nz;
  FaceProjection p;
  SlaveFaceTest t;
  double pfac = 0.5, inipmag[3] = {0.0, 0.0, 0.0};
  t.tolerance = kB;
  t.time = c.time;
  t.max_initial = c.max_initial;
  t.offset = c.offset;
  t.pfac = &pfac;
  t.inipmag = inipmag;
  check_slave_on_face(f.coord, f.coord + 12, f.norm, f.quad, 2, 5, 1, f.face_normal, 1.0, p, t);
  EXPECT_EQ(t.contact, c.expected_contact);
  EXPECT_NEAR(p.gap, c.expected_gap, 1e-9);
  if (c.expected_contact == 1) {
    EXPECT_NEAR(pfac, c.expected_pfac, 1e-9);
  }
  if (c.expected_contact == 0 && c.expected_gap < 1e9) {
    EXPECT_EQ(pfac, 0.5);  // unchanged
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyDecision,
    ::testing::Values(
        DecisionCase{"above_within_tolerance", 0.5, 0.5, 0.8 * kB, -1.0, 0.0, 0.0, 1.0, 1, 1.0, 0.8 * kB},
        DecisionCase{"above_beyond_tolerance", 0.5, 0.5, 1.2 * kB, -1.0, 0.0, 0.0, 1.0, 0, 0.0, 1.2 * kB},
        DecisionCase{"slightly_below", 0.3, 0.6, -0.5 * kB, -1.0, 0.0, 0.0, 1.0, 1, 1.0, -0.5 * kB},
        // Penetration 0.1 between B and half the face size: released.
        DecisionCase{"released_without_initial_allowance", 0.5, 0.5, -0.1, -1.0, 0.0, 0.0, 1.0, -1, 0.0, -0.1},
        // With a larger allowed initial penetration the node stays in
        // contact with the scale (g + Dm) / Dm.
        DecisionCase{"scaled_by_initial_allowance", 0.5, 0.5, -0.1, -1.0, 0.4, 0.0, 1.0, 1, 0.75, -0.1},
        // Deeper than half the face size: nothing changes.
        DecisionCase{"too_deep", 0.5, 0.5, -0.7, -1.0, 0.0, 0.0, 1.0, 0, 0.0, -0.7},
        // The slave's own surface looks the same way as the face: no
        // projection, even below the face.
        DecisionCase{"same_orientation", 0.5, 0.5, -0.005, 1.0, 0.0, 0.0, 1.0, 0, 0.0, 1e10},
        // Outside the face by more than the outside limit.
        DecisionCase{"outside_the_face", 1.2, 0.5, 0.001, -1.0, 0.0, 0.0, 1.0, 0, 0.0, 0.001},
        // At time 0 the initial penetration offset takes up the gap.
        DecisionCase{"offset_at_time_zero", 0.5, 0.5, -0.2, -1.0, 0.0, 0.5, 0.0, 1, 1.0, 0.0}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(LegacyProjection, TriangleFarOutsideReturnsTheFlatValues) {
  FlatFace f;
  // Area coordinates (1.6, -0.3, -0.3) of the triangle (0,0), (1,0), (1,1).
  const double z1 = 1.6, z2 = -0.3, z3 = -0.3;
  const double x = z1 * 0 + z2 * 1 + z3 * 1, y = z3 * 1;
  f.coord[12] = x, f.coord[13] = y, f.coord[14] = 0.001;
  FaceProjection p;
  project_to_tri_face(f.coord, f.coord + 12, f.norm, f.tri, 1, 5, 1, p);
  EXPECT_EQ(p.projected, 1);
  EXPECT_NEAR(p.local[0], 1.6, 1e-12);
  EXPECT_NEAR(p.local[1], -0.3, 1e-12);
  EXPECT_NEAR(p.local[2], -0.3, 1e-12);
  EXPECT_NEAR(p.gap, 0.001, 1e-12);
  double pfac = 0.0, inipmag[3] = {};
  SlaveFaceTest t;
  t.tolerance = kB;
  t.time = 1.0;
  t.pfac = &pfac;
  t.inipmag = inipmag;
  FaceProjection q;
  check_slave_on_face(f.coord, f.coord + 12, f.norm, f.tri, 1, 5, 1, f.face_normal, 0.5, q, t);
  EXPECT_EQ(t.contact, 0);
  EXPECT_NEAR(t.outside_measure, 0.6, 1e-12);
}

TEST(LegacyProjection, InteriorPointsOfTriangleAndQuadrilateral) {
  FlatFace f;
  f.coord[12] = 0.7, f.coord[13] = 0.2, f.coord[14] = -0.003;
  FaceProjection t;
  project_to_tri_face(f.coord, f.coord + 12, f.norm, f.tri, 1, 5, 1, t);
  EXPECT_EQ(t.projected, 1);
  EXPECT_NEAR(t.gap, -0.003, 1e-9);
  EXPECT_NEAR(t.weights[0] * 0 + t.weights[1] * 1 + t.weights[2] * 1, 0.7, 1e-9);
  EXPECT_NEAR(t.weights[2], 0.2, 1e-9);
  EXPECT_NEAR(t.normal[2], 1.0, 1e-12);
  FaceProjection q;
  project_to_quad_face(f.coord, f.coord + 12, f.norm, f.face_normal, 1.0, f.quad, 2, 5, 1, q);
  EXPECT_EQ(q.projected, 1);
  EXPECT_NEAR(q.gap, -0.003, 1e-9);
  EXPECT_NEAR(q.local[0], 0.4, 1e-6);   // xi of x = 0.7
  EXPECT_NEAR(q.local[1], -0.6, 1e-6);  // eta of y = 0.2
  double sum = 0.0;
  for (int j = 0; j < 4; ++j) sum += q.weights[j];
  EXPECT_NEAR(sum, 1.0, 1e-12);
}

// ------------------------------------------------------------ force law

struct ForceCase {
  const char* name;
  double gap, mu;
  double fdisp_x;  // tangential displacement carried in
  double vr_x;     // tangential relative speed
  int expected_contact;
  double expected_fdisp_x, expected_ratio, expected_tangential_force, expected_work;
};

void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }

class LegacyForceLaw : public ::testing::TestWithParam<ForceCase> {};

// k = 1000, pf = 1, no damping, dt = 1e-3, normal +z, cos factor 1.
TEST_P(LegacyForceLaw, PenaltyAndFriction) {
  const ForceCase& c = GetParam();
  PenaltyPair q;
  q.gap = c.gap;
  q.normal[2] = 1.0;
  q.stiffness = 1000.0;
  q.mu = c.mu;
  q.dt = 1e-3;
  q.vr[0] = c.vr_x;
  double fdisp[3] = {c.fdisp_x, 0.0, 0.0};
  legacy_penalty_force(q, fdisp);
  EXPECT_EQ(q.contact, c.expected_contact);
  EXPECT_NEAR(fdisp[0], c.expected_fdisp_x, 1e-12);
  if (c.expected_contact == 0) {
    EXPECT_EQ(q.force[0], 0.0);
    EXPECT_EQ(q.force[2], 0.0);
    return;
  }
  EXPECT_NEAR(q.ratio, c.expected_ratio, 1e-12);
  EXPECT_NEAR(q.force[2], 1000.0 * c.gap, 1e-9);  // the face is pushed away, the slave out
  EXPECT_NEAR(q.force[0], c.expected_tangential_force, 1e-9);
  EXPECT_NEAR(q.friction_work, c.expected_work, 1e-12);
}

// Tangential displacement 0.001 + 1e-3 * 2 = 0.003 against the limit
// mu |g| with g = -0.01: sticking up to it, slipping beyond with the force
// mu k |g| and the work mu k |g| (|ut| - mu |g|).
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyForceLaw,
    ::testing::Values(
        // No penetration: no force, the tangential spring is cleared.
        ForceCase{"touching", 0.0, 0.3, 0.002, 1.0, 0, 0.0, 1.0, 0.0, 0.0},
        // Friction 0: full slip, nothing is kept and no work is counted.
        ForceCase{"frictionless", -0.01, 0.0, 0.001, 2.0, 1, 0.0, 0.0, 0.0, 0.0},
        ForceCase{"sticking_at_the_limit", -0.01, 0.3, 0.001, 2.0, 1, 0.003, 1.0, 3.0, 0.0},
        ForceCase{"slipping", -0.01, 0.1, 0.001, 2.0, 1, 0.001, 1.0 / 3.0, 1.0, 0.1 * 1000.0 * 0.01 * 0.002}),
    [](const ::testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

TEST(LegacyForceLaw, StiffnessOfDefaultAndUserPenalty) {
  double k = 0.0, c = 0.0, estimate = 0.0;
  legacy_pair_stiffness(1e6, 100.0, 2.0, 0.5, 3.0, k, c, estimate);
  EXPECT_DOUBLE_EQ(k, 1e6);
  EXPECT_DOUBLE_EQ(c, 200.0);
  EXPECT_EQ(estimate, 1e20);
  legacy_pair_stiffness(-8.0, 0.1, 2.0, 0.5, 3.0, k, c, estimate);
  EXPECT_DOUBLE_EQ(k, 12.0);                       // sf area |p|
  EXPECT_DOUBLE_EQ(estimate, std::sqrt(2.0 / 4.0));  // sqrt(M / (area |p|))
  EXPECT_DOUBLE_EQ(c, 0.1 * std::sqrt(24.0));
  EXPECT_DOUBLE_EQ(legacy_mass_factor(0.0), 1.0);
  EXPECT_NEAR(legacy_mass_factor(1e12), 1.0 + 25.0 * M_PI, 1e-6);
}

TEST(LegacyEdges, CrossingParallelAndSharedCases) {
  // Slave edge along x at z = -0.01, 0.01 behind the master edge along y at
  // z = 0 whose side faces +z; the slave side faces -z.
  const double coord[12] = {-1, 0, -0.01, 1, 0, -0.01, 0, -1, 0, 0, 1, 0};
  const double velo[12] = {0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};  // slave moving up at 1
  const double opposed[12] = {0, 0, -1, 0, 0, -1, 0, 0, 1, 0, 0, 1};
  const std::int32_t slave[4] = {1, 2, 0, 0}, master[4] = {3, 4, 0, 0};
  struct Case {
    const double* norm;
    double p0, dt;
    int expected;
  } cases[] = {
      {opposed, 0.0, 0.02, 1},    // new contact: q = 0.01 < 2 (vr n) dt = 0.04
      {opposed, 0.0, 0.001, 0},   // found deep at its first meeting: ignored
      {opposed, 0.01, 0.001, 1},  // held: q < 1.1 p0
  };
  for (const Case& c : cases) {
    EdgePairResult r;
    int contact = 0;
    double v[12];
    for (int i = 0; i < 12; ++i) v[i] = -velo[i];  // master relative to slave moves up: vr n > 0
    edge_pair_penetration(coord, v, c.norm, master, slave, c.p0, c.dt, r, contact);
    EXPECT_EQ(contact, c.expected) << c.p0 << " " << c.dt;
    EXPECT_NEAR(r.q, 0.01, 1e-12);
    EXPECT_NEAR(r.ns_weights[0], 0.5, 1e-12);
    EXPECT_NEAR(r.nm_weights[1], 0.5, 1e-12);
  }
  // Interpolated normals that do not face each other (n . ns = -0.05).
  const double halfway[12] = {1, 0, -0.05, 1, 0, -0.05, 0, 0, 1, 0, 0, 1};
  {
    EdgePairResult r;
    int contact = 0;
    edge_pair_penetration(coord, velo, halfway, master, slave, 0.02, 0.02, r, contact);
    EXPECT_EQ(contact, 0);
  }
  // Parallel edges: neither contact nor a distance.
  const double parallel[12] = {-1, 0, -0.01, 1, 0, -0.01, -1, 0, 0, 1, 0, 0};
  EdgePairResult r;
  int contact = 0;
  edge_pair_penetration(parallel, velo, opposed, master, slave, 0.02, 0.02, r, contact);
  EXPECT_EQ(contact, 0);
  EXPECT_EQ(r.has_distance, 0);
}

TEST(LegacyFreeNodes, PairForceBeyondTheFirstOverlap) {
  // Two free nodes of radius 1 on the x axis, stiffness 10, no friction.
  struct Case {
    double dist;
    float first_overlap;
    int expected_contact;
    double expected_force;  // on node 2 along +x
  } cases[] = {
      {1.6, 0.3f, 1, 10.0 * (2.0 - 1.6 - 0.999 * static_cast<double>(0.3f))},
      {1.71, 0.3f, 0, 0.0},  // within 0.999 of the first overlap: no force
      {1.9, 0.0f, 1, 10.0 * 0.1},
  };
  for (const Case& c : cases) {
    double forces[6] = {};
    float spring[3] = {0.0f, 0.0f, 0.0f};
    const double n[3] = {1.0, 0.0, 0.0}, vr[3] = {0.0, 0.0, 0.0};
    int in_contact = -1;
    free_node_pair_force(1, 2, 1.0, 1.0, n, vr, c.dist, 10.0, 0.0, forces, spring, c.first_overlap, 1e-3,
                         in_contact);
    EXPECT_EQ(in_contact, c.expected_contact) << c.dist;
    EXPECT_NEAR(forces[3], c.expected_force, 1e-9) << c.dist;
    EXPECT_NEAR(forces[0], -c.expected_force, 1e-9) << c.dist;
  }
  // Sliding: the tangential spring grows with dtp times the tangential
  // relative speed and is cut to |t| mu / delta of itself when that is below 1.
  double forces[6] = {};
  float spring[3] = {0.0f, 0.0f, 0.0f};
  const double n[3] = {1.0, 0.0, 0.0}, vr[3] = {5.0, 2.0, 0.0};
  int in_contact = 0;
  free_node_pair_force(1, 2, 1.0, 1.0, n, vr, 1.9, 10.0, 0.5, forces, spring, 0.0f, 0.01, in_contact);
  EXPECT_EQ(in_contact, 1);
  EXPECT_EQ(spring[0], 0.0f);
  const double t = static_cast<double>(0.02f), a = std::min(1.0, t * 0.5 / 0.1);
  EXPECT_NEAR(spring[1], a * t, 1e-7);
  EXPECT_NEAR(forces[4], -10.0 * a * t, 1e-6);
}

TEST(LegacyFreeNodes, NodalVectorMagnitude) {
  // Node 1 own vector (3, 4, 0); node 2 of kind 3 takes 0.5 of node 1 plus
  // 0.5 of node 3; node 3 of kind 3 but excluded; node 4 not selected.
  const double vectors[12] = {3, 4, 0, 100, 100, 100, 0, 0, 2, 7, 7, 7};
  const std::int32_t pointers[5] = {1, 1, 3, 3, 3};
  const std::int32_t sources[2] = {1, 3};
  const double weights[2] = {0.5, 0.5};
  const std::int32_t kind[4] = {1, 3, 3, 2}, excluded[4] = {0, 0, 1, 0}, selected[4] = {1, 1, 1, 0};
  double lengths[4] = {-1, -1, -1, -1};
  nodal_vector_magnitude(vectors, lengths, pointers, sources, weights, kind, excluded, selected, 4);
  EXPECT_DOUBLE_EQ(lengths[0], 5.0);
  EXPECT_DOUBLE_EQ(lengths[1], std::sqrt(1.5 * 1.5 + 2.0 * 2.0 + 1.0));
  EXPECT_DOUBLE_EQ(lengths[2], 2.0);
  EXPECT_DOUBLE_EQ(lengths[3], 0.0);
}

// ------------------------------------------------------- decks through runs

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;

class LegacyContactRuns : public quentar_test::RunFolder {
 protected:
  static std::string deck_text(const std::string& name) {
    std::ifstream in(quentar_test::deck_path("contact_legacy", name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  RunResult run_text(const std::string& text, const std::string& launcher = "") const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i='deck.k'", folder_, launcher);
  }
  History history(const std::string& name) const { return read_history(folder_ / name); }
  std::vector<double> last_row(const std::string& name, int part) const {
    const History h = history(name);
    const auto rows = h.rows_of("Part id", part);
    return rows.empty() ? std::vector<double>(h.columns.size(), 0.0) : rows.back();
  }
  double last_vz(int part) const {
    const History h = history("part.out");
    return last_row("part.out", part)[h.column("Velocity in Z-direction")];
  }
};

// The deck with the text `from` replaced by `to`.
std::string replaced(std::string deck, const std::string& from, const std::string& to) {
  const std::size_t at = deck.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? deck : deck.replace(at, from.size(), to);
}

constexpr const char* kBlockLine1 = "         3         6         2         6       0.0       0.0       0.0       0.0";

TEST_F(LegacyContactRuns, ReportTableAndContactOutTitles) {
  const RunResult r = run_deck("contact_legacy", "block_on_block.k", "", "");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ CONTACT DEFINITIONS ]\n\n"
                      "  CONTACT ID                  3\n"
                      "  TITLE                       \n"
                      "  Penalty coefficient         0.1\n"
                      "  Friction                    0.\n"
                      "  Damping                     0.05\n"
                      "  Eroding contact             no\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("  Death time                  1.0000E+10\n"
                      "  Number of slave nodes       8\n"
                      "  Number of slave faces       6\n"
                      "  Number of slave edges       0\n"
                      "  Number of master nodes      18\n"
                      "  Number of master faces      16\n"
                      "  Number of master edges      0\n"),
            std::string::npos)
      << info;
  const std::string titles = file("contact.out");
  EXPECT_EQ(titles.rfind("#------------------------------------------|--------|\n"
            "#                  title                   |   id   |\n"
            "#------------------------------------------|--------|\n"
                         "#%Slave P2 - Master P1 (3)                         3\n"
                         "#\n",
                         0),
            0u)
      << titles;
}

// A negative damping ends the run at its field (line 2 of the command at
// line 50); a death time before the birth time is named under "Attention:".
TEST_F(LegacyContactRuns, NegativeDampingIsRefusedAndAnEarlyDeathIsNamed) {
  const std::string line2 = "         1       0.0         0         0";
  RunResult r = run_text(replaced(deck_text("block_on_block.k"), line2, "         1      -0.5         0         0"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error in command *CONTACT_LEGACY at line 52,2 in file deck.k\n Invalid value\n"),
            std::string::npos)
      << r.output;
  r = run_text(replaced(deck_text("block_on_block.k"), kBlockLine1,
                        "         3         6         2         6       0.0       0.0      1e-4      5e-5"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Attention:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Contact deactivation time before activation time\n"), std::string::npos) << r.output;
}

TEST_F(LegacyContactRuns, CubeBouncesOffBlockWithMomentumKept) {
  const RunResult r = run_deck("contact_legacy", "block_on_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History part = history("part.out");
  ASSERT_TRUE(part.problems.empty()) << part.problems;
  const int pz = part.column("Momentum in Z-direction");
  const double p0 = -0.0785;  // 7.85e-3 kg at -10 m/s
  for (const auto& row : part.rows_of("Part id", 0)) EXPECT_NEAR(row[pz], p0, 0.002 * std::fabs(p0)) << row[0];
  EXPECT_GT(last_vz(2), 2.0);   // the cube bounced
  EXPECT_LT(last_vz(1), -2.0);  // the block took up the momentum
}

// Data rows of contact.out (lines not starting with "#"), split in fields.
std::vector<std::vector<std::string>> data_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

// The interface's contact.out rows: force only while the cube is on the
// block, elastic energy that returns to 0 after the bounce, damping work
// that stays; energy.out carries the contact elastic energy of the impact.
TEST_F(LegacyContactRuns, ContactOutRowsShowTheImpact) {
  const RunResult r = run_deck("contact_legacy", "block_on_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const auto rows = data_rows(file("contact.out"));
  ASSERT_GT(rows.size(), 10u);
  double peak_force = 0.0, peak_elastic = 0.0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 18u) << "legacy rows have no heat flux and area";
    EXPECT_EQ(row[1], "3");
    const double t = quentar_test::history_number(row[0]);
    const double fz = quentar_test::history_number(row[4]);
    if (t < 3.0e-5 || t > 2.0e-4) {
      EXPECT_EQ(fz, 0.0) << "force only while the cube is on the block, t " << t;
    }
    peak_force = std::max(peak_force, fz);
    peak_elastic = std::max(peak_elastic, quentar_test::history_number(row[5]));
    EXPECT_EQ(quentar_test::history_number(row[13]), 0.0) << "default penalty: no contact time step";
  }
  EXPECT_GT(peak_force, 100.0);
  EXPECT_GT(peak_elastic, 0.01);
  const auto& last = rows.back();
  EXPECT_LT(quentar_test::history_number(last[5]), 1e-6 * peak_elastic) << "elastic energy after separation";
  EXPECT_GT(quentar_test::history_number(last[7]), 0.0) << "damping work stays";
  const History energy = history("energy.out");
  const int elastic = energy.column("Contact  - elastic energy");
  double peak_total = 0.0;
  for (const auto& row : energy.rows) peak_total = std::max(peak_total, row[elastic]);
  EXPECT_GT(peak_total, 0.01);
  EXPECT_LT(energy.rows.back()[elastic], 1e-6 * peak_total);
}

// A block sliding at 1 m/s on a held plate under g = 1000 m/s^2 with a
// friction function: the function sees the pair's contact pressure, sliding
// speed and coordinates, and the block slows at mu g. Each function is 0
// when the variable it reads is left at 0.
TEST_F(LegacyContactRuns, FrictionFunctionReadsThePairsValues) {
  struct Case {
    const char* function;
    double mu;
  } cases[] = {
      {"min(0.4, pres*1.0e-3)", 0.4},
      {"min(0.2, vtang*1.0e3)", 0.2},
      {"min(0.3, max(0.0, (x-X+0.1)*1.0e3))", 0.3},
  };
  for (const Case& c : cases) {
    const RunResult r =
        run_text(replaced(deck_text("friction_function.k"), "min(0.4, pres*1.0e-3)", c.function));
    ASSERT_EQ(r.status, 0) << r.output;
    const double deceleration =
        quentar_test::mean_fall_rate(history("part.out"), 2, "Velocity in X-direction", 2e-4);
    EXPECT_NEAR(deceleration, c.mu * 1000.0, 0.03 * c.mu * 1000.0) << c.function;
  }
}

// The surface pressure field of the end state carries the legacy contact
// pressure: on the four nodes of the block's lower side (internal nodes 9
// to 12, each with a quarter of three faces, 7.5e-5 m^2) it adds up to the
// block's weight m g = 7.85 N; the upper side carries none.
TEST_F(LegacyContactRuns, SurfacePressureFieldCarriesTheContactPressure) {
  const RunResult r = run_deck("contact_legacy", "friction_function.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<float> pressure =
      result_db::node_field_values(folder_, "quentar_0001.qnt", "Surface pressure", 16);
  ASSERT_EQ(pressure.size(), 16u);
  auto value = [&](int node) { return pressure[node - 1]; };
  double force = 0.0;
  for (int node = 9; node <= 12; ++node) {
    EXPECT_GT(value(node), 0.0f) << node;
    EXPECT_EQ(value(node + 4), 0.0f) << node + 4;
    force += value(node) * 7.5e-5;
  }
  EXPECT_NEAR(force, 7.85, 0.2 * 7.85);
}

TEST_F(LegacyContactRuns, InitialPenetrationsAreReported) {
  const RunResult r = run_deck("contact_legacy", "initial_penetration.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Attention:\n  There are initial contact penetrations\n"), std::string::npos) << r.output;
  const std::string att = file("quentar.att");
  EXPECT_NE(att.find("There are initial penetrations in contact interface 3         \n"
                     "  largest initial penetration:                            0.00005000  \n"),
            std::string::npos)
      << att;
  EXPECT_NE(att.find("  total number of penetrating nodes:                      4         \n"
                     "  number of released nodes:                               4         \n"),
            std::string::npos)
      << att;
  EXPECT_NE(att.find("Released nodes in contact interface 3         \n"
                     "Slave node ID   Penetration vector  \n"
                     "           19   0.0000E+00  0.0000E+00  0.5000E-04\n"),
            std::string::npos)
      << att;
}

// Initial contact records put the penetrating nodes in contact with their
// faces from the start (the stored gap widens the tolerance), so they are
// neither released nor reported; records naming a face of the slave side
// are not master faces and change nothing.
TEST_F(LegacyContactRuns, InitialContactRecordsStartTheNodesInContact) {
  struct Case {
    const char* records;
    bool reported;
  } cases[] = {
      {"      19      10      11      14      13 -5.00e-05\n      20      11      12      15      14 -5.00e-05\n"
       "      21      13      14      17      16 -5.00e-05\n      22      14      15      18      17 -5.00e-05\n",
       false},
      {"      19      19      20      22      21 -5.00e-05\n", true},
  };
  for (const Case& c : cases) {
    const std::string deck = replaced(deck_text("initial_penetration.k"), "*OUTPUT",
                                      std::string("*INITIAL_CONTACT_LEGACY\n") + c.records + "*OUTPUT");
    const RunResult r = run_text(deck);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(file("quentar.att").find("There are initial penetrations in contact interface 3") != std::string::npos,
              c.reported);
  }
}

TEST_F(LegacyContactRuns, CrossingBarsTouchEdgeToEdge) {
  const std::string deck = deck_text("crossing_bars.k");
  struct Case {
    const char* threshold;
    bool edges;
  } cases[] = {{"      30.0", true}, {"       0.0", false}};
  for (const Case& c : cases) {
    const RunResult r = run_text(replaced(deck, "      30.0         0\n", std::string(c.threshold) + "         0\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.edges) {
      EXPECT_LT(last_vz(1), -9.0) << "the struck bar takes the momentum";
      EXPECT_GT(last_vz(2), -1.0) << "the striker stops";
    } else {
      EXPECT_NEAR(last_vz(1), 0.0, 1e-6) << "without edges the bars pass through each other";
    }
  }
}

TEST_F(LegacyContactRuns, DeckWithBothContactFamiliesRunsBoth) {
  // A "*CONTACT" self contact of the cube beside the legacy definition.
  const std::string deck = replaced(deck_text("block_on_block.k"), "*OUTPUT",
                                    "*CONTACT\n\"self\"\n         9\n         6         2         6         2\n*OUTPUT");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(last_vz(2), 2.0);
  EXPECT_LT(last_vz(1), -2.0);
}

TEST_F(LegacyContactRuns, ManyDefinitionsRunOnThreadsOfTheirOwn) {
  // Twelve definitions born after the end of the run beside the active one:
  // the same bounce, and every definition in the report.
  std::string more;
  for (int k = 0; k < 12; ++k)
    more += "*CONTACT_LEGACY\n" + std::string("        ") + std::to_string(10 + k) +
            "         6         2         6       0.0       0.0       1.0       0.0\n"
            "         1       0.0         0         0       0.0       0.0       0.0         0\n"
            "         0         0         0\n";
  const RunResult r = run_text(replaced(deck_text("block_on_block.k"), "*OUTPUT", more + "*OUTPUT"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(last_vz(2), 2.0);
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("  CONTACT ID                  21\n"), std::string::npos);
}

TEST_F(LegacyContactRuns, InputErrorsEndTheRun) {
  const std::string deck = deck_text("block_on_block.k");
  struct Case {
    std::string line1;
    const char* message;
  } cases[] = {
      {"         3         6         2         6      -0.2       0.0       0.0       0.0",
       "A negative coefficient of friction is not allowed"},
      {"         3         6        77         6       0.0       0.0       0.0       0.0", "Invalid part ID"},
      {"         3         6         2         5       0.0       0.0       0.0       0.0", "Invalid entity type"},
      {"         3         7        12         6       0.0       0.0       0.0       0.0", "Invalid part set ID"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_text(replaced(deck, kBlockLine1, c.line1));
    EXPECT_NE(r.status, 0) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // IDs given for some definitions only.
  const std::string mixed = replaced(deck, "*OUTPUT",
                                     "*CONTACT_LEGACY\n         0         6         1         6\n"
                                     "         2\n         0         0         0\n*OUTPUT");
  const RunResult r = run_text(mixed);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("ID's must either be defined for all commands or for none of the commands"),
            std::string::npos)
      << r.output;
}

// Two definitions (block on cube and cube on block) whose workers run at
// the same time: the same results for any number of threads.
TEST_F(LegacyContactRuns, ResultsAreTheSameForAnyThreadCount) {
  const std::string deck = replaced(deck_text("block_on_block.k"), "*OUTPUT",
                                    "*CONTACT_LEGACY\n"
                                    "         4         6         1         6       0.0       0.0       0.0       0.0\n"
                                    "         2       0.0         0         0       0.0       0.0       0.0         0\n"
                                    "         0         0         0\n*OUTPUT");
  std::ofstream(folder_ / "two.k") << deck;
  std::string reference;
  for (const char* threads : {"1", "4"}) {
    const RunResult r = quentar_test::run_quentar(
        "i='two.k'", folder_, std::string("OMP_NUM_THREADS=") + threads + " OMP_WAIT_POLICY=passive");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string part = file("part.out");
    EXPECT_GT(last_vz(2), 2.0);
    if (reference.empty()) {
      reference = part;
    } else {
      EXPECT_EQ(part, reference);
    }
  }
}

TEST_F(LegacyContactRuns, InconsistentMasterFacesAreReportedOnce) {
  const std::string deck = deck_text("shell_faces.k");
  struct Case {
    const char* second_shell;
    bool warned;
  } cases[] = {{"       2       1       2       3       6       5", true},
               {"       2       1       2       5       6       3", false}};
  for (const Case& c : cases) {
    const RunResult r = run_text(replaced(deck, "       2       1       2       3       6       5", c.second_shell));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string att = file("quentar.att");
    const std::string warning =
        "Potential problem in contact. Element face normals are not consistently oriented.\n"
        "  nodes shared by two element faces with different orientation: 2         3";
    EXPECT_EQ(att.find(warning) != std::string::npos, c.warned) << att;
  }
}

// "*CONTACT_PARTICLE": a region without geometry runs (the intact bodies
// have no free nodes, so the bounce is the same); a region geometry that is
// not a box is refused.
TEST_F(LegacyContactRuns, ParticleContactRegion) {
  const std::string deck = deck_text("block_on_block.k");
  RunResult r = run_text(replaced(deck, "*OUTPUT", "*CONTACT_PARTICLE\n0, 1000.0, 0.1, 0.0, 0.0\n*OUTPUT"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(last_vz(2), 2.0);
  r = run_text(replaced(deck, "*OUTPUT",
                        "*GEOMETRY_SPHERE\n7, 0, 0.0, 0.0, 0.0, 0.001\n*CONTACT_PARTICLE\n7, 1000.0, 0.1, 0.0, 0.0\n*OUTPUT"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("Error in command *CONTACT_PARTICLE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Invalid geometry type"), std::string::npos) << r.output;
}

// A run continued from a dump taken while the cube is in contact goes on
// as the uninterrupted run: the same part.out rows after the dump.
TEST_F(LegacyContactRuns, ContinuedRunGoesOnAsIfNeverStopped) {
  const std::string deck = replaced(deck_text("block_on_block.k"), "*OUTPUT\n1.0, 5e-06\n", "*OUTPUT\n1.0, 5e-06, 6e-05\n");
  ASSERT_EQ(run_text(deck).status, 0);
  const std::string full = file("part.out");
  std::filesystem::remove(folder_ / "part.out");
  std::filesystem::copy_file(folder_ / "quentar_database1.bin", folder_ / "dump.bin");
  const RunResult r = quentar_test::run_quentar("d=dump.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const auto data_rows = [](const std::string& text, double after) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#' && std::strtod(line.c_str(), nullptr) > after) out.push_back(line);
    return out;
  };
  const std::vector<std::string> expected = data_rows(full, 6.05e-5);
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(data_rows(file("part.out"), 6.05e-5), expected);
}

}  // namespace
