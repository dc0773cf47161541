// Element erosion: the eroded-elements list, the run flags, fail flags,
// node-splitting links, the particle hooks and the two strain-limit checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/materials/erosion.h"
#include "core/materials/stress_update.h"
#include "tests/input/keyword_test_support.h"
#include "tests/mesh/mesh_fixture.h"

namespace {

// Drives the erosion routines on small in-memory pools and compares the results with the list file
// on disk, the fail flags, the run flags and the split links. The fixtures build on one another:
// the base one lays out three hexahedra and resets the run state, one derived fixture adds split
// links and a rebar record, and the other records erosion requests before passing them to the real
// routine. Pools, flags, hooks and the open list unit are global, so each setup resets them before
// filling in its own values, and teardown closes the unit.
constexpr int kHexl = ELEMENT_HEXL;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Resizing pads a short text with blanks but would also cut a longer one, so a label must fit in
// 45 characters.
std::string pad45(std::string text) {
  text.resize(45, ' ');
  return text;
}

// Sixteen lines in all: four of title, eight codes and four of table head. The record count in the
// particle test depends on this number.
const std::string kHeader = std::string("#\n# List of eroded elements\n#\n# Erosion codes:\n") +
                            pad45("# 1 - small time step size") + "\n" + pad45("# 2 - large geometric strain") + "\n" +
                            pad45("# 3 - large volumetric strain") + "\n" + pad45("# 4 - material failure") + "\n" +
                            pad45("# 5 - negative volume") + "\n" + pad45("# 6 - programmed deactivation") + "\n" +
                            pad45("# 7 - invalid stress component") + "\n" + pad45("# 8 - large strain increment") +
                            "\n" +
                            "#\n"
                            "#------------|-----------|--------------|------|\n"
                            "# element ID |  part ID  |     time     | code |\n"
                            "#------------|-----------|--------------|------|\n";

// Three hexl elements: IDs 101, 102 and 123456789, parts 1, 1 and 2 (user
// IDs 7 and 99); element 1 has nodes 1-8 and faces 12, 1, 2, 3, 4, 9.
class Erosion : public MeshPools {
 protected:
  // The old list is removed once the output folder is set and before anything is eroded. Otherwise
  // records of an earlier test would end up in the text comparisons and in the existence checks.
  void SetUp() override {
    MeshPools::SetUp();
    set_output_folder(input_test::test_folder().string());
    std::filesystem::remove(output_path(kErodedElementsFile));
    reset_run_state();
    run_flags.log_on = 1;
    reset_erosion_hooks();
    reset_material_stage();
    allocate_type(kHexl, 3);
    for (int e = 1; e <= 3; ++e) {
      // The third ID has nine digits on purpose: the list gives an ID eight, so this one cannot be
      // printed.
      set_int(element_arrays::i2u.base(kHexl), e, e == 3 ? 123456789 : 100 + e);
      set_int(element_arrays::pid.base(kHexl), e, e == 3 ? 2 : 1);
    }
    extend("ip_part_i2u", 2, "i");
    set_int(ip_part_i2u, 1, 7);
    set_int(ip_part_i2u, 2, 99);
    model_counts.part_count = 2;
    set_nodes_of(1, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});
    const int faces[6] = {12, 1, 2, 3, 4, 9};
    for (int i = 0; i < 6; ++i) pool_i[element_arrays::face.base(kHexl) + i] = faces[i];
  }
  // Closing the unit lets the next setup remove the file and start a new list.
  void TearDown() override {
    close_unit(kErodedElementsUnit);
    reset_erosion_hooks();
    reset_run_state();
  }

  // Takes an element index from 1 and returns a reference, so tests can both read and preset the
  // flag: 0 is intact, 1 eroded, and the larger values used here stand for a pending erosion.
  static int& fail(int e) { return pool_i[element_arrays::fail.base(kHexl) + e - 1]; }
  static std::string list_text() { return input_test::read_file(output_path(kErodedElementsFile)); }
  static bool list_exists() { return std::filesystem::exists(output_path(kErodedElementsFile)); }
};

TEST_F(Erosion, FirstErosionWritesTheHeaderThenOneRecordPerErosion) {
  run_clock.time = 1.5e-3;
  erode_element(1, kHexl, 4);
  // Flushed at once: the line is in the file while the unit stays open.
  EXPECT_EQ(list_text(), kHeader + "       101           7     0.150000E-02     4\n");

  run_clock.time = 12.0;
  // The nine-digit ID overflows its eight columns and the seven-digit code its six; the part ID
  // and time of the same record still print normally.
  erode_element(3, kHexl, 1234567);  // too wide for its fields: asterisks
  erode_element(1, kHexl, 2);        // an eroded element is listed again
  const std::string records =
      "       101           7     0.150000E-02     4\n"
      "  ********          99     0.120000E+02******\n"
      "       101           7     0.120000E+02     2\n";
  EXPECT_EQ(list_text(), kHeader + records);

  // A list reopened in the same run keeps its lines and gets no second header.
  close_unit(kErodedElementsUnit);
  // The clock goes back to 0 to show that an existing list is continued even at time 0.
  run_clock.time = 0.0;
  erode_element(2, kHexl, 6);
  EXPECT_EQ(list_text(), kHeader + records + "       102           7     0.000000E+00     6\n");
}

TEST_F(Erosion, FlagsAndFailFlagOfASolidElement) {
  run_flags.surface_rebuild_state = -1;  // rebuilt in the last step
  fail(2) = 3;                           // erosion pending
  erode_element_hooked(2, kHexl, 3);     // no replacement installed: the real routine
  EXPECT_EQ(fail(1), 0);
  EXPECT_EQ(fail(2), 1);
  EXPECT_EQ(fail(3), 0);
  EXPECT_EQ(run_flags.eroded_this_step, 1);
  EXPECT_EQ(run_flags.surface_rebuild_state, 1);
  EXPECT_EQ(run_flags.topology_changed, 1);
  EXPECT_NE(list_text().find("       102           7"), std::string::npos);
}

TEST_F(Erosion, WithoutReportFilesThereIsNoList) {
  // Only the file depends on this flag; the element is still marked as failed and the surface
  // rebuild still requested.
  run_flags.log_on = 0;
  erode_element(1, kHexl, 2);
  EXPECT_EQ(fail(1), 1);
  EXPECT_EQ(run_flags.surface_rebuild_state, 1);
  EXPECT_FALSE(list_exists());
}

TEST_F(Erosion, AnIndexOutsideTheTypeErodesNothing) {
  // Valid indices are 1 to 3, so 0 and 4 lie just outside both ends.
  for (int e : {0, 4}) erode_element(e, kHexl, 2);
  EXPECT_FALSE(list_exists());
  EXPECT_EQ(run_flags.topology_changed, 0);
}

// Node-splitting links: element 1's face 12 is joined to 40 and face 9 to
// 30; faces 20 and 21 belong to other elements. Every node has a split group.
class ErosionSplit : public Erosion {
 protected:
  void SetUp() override {
    Erosion::SetUp();
    extend("ip_split_face_neigh", 50, "i");
    extend("ip_split_n2g", 2 * 12, "i");
    // Each link is entered in both directions, so unlinking a face has to clear its partner's
    // entry as well.
    for (auto [f, g] : {std::array{12, 40}, {40, 12}, {9, 30}, {30, 9}, {20, 21}, {21, 20}})
      set_int(ip_split_face_neigh, f, g);
    // Two entries per node for 12 nodes: nodes 1 to 8 of element 1 own entries 1 to 16, and 17 to
    // 24 must survive its erosion.
    for (int k = 1; k <= 24; ++k) set_int(ip_split_n2g, k, 5);
    // Rebar bar 2 (ID 42) of rebar part record 1, which stands for part 2.
    extend("ip_rebar_itruss", 2 * kRebarTrussRecord, "i");
    extend("ip_rebar_iglob", kRebarTrussRecord, "i");
    // Bar 2 starts one record length in. Its part record 1 leads to part 2, whose user ID is 99,
    // hence "42" and "99" in the list.
    pool_i[ip_rebar_itruss + kRebarTrussRecord + 5] = 1;
    pool_i[ip_rebar_itruss + kRebarTrussRecord + 11] = 42;
    pool_i[ip_rebar_iglob + 1] = 2;
  }
  static int neigh(int f) { return pool_i[ip_split_face_neigh + f - 1]; }
  static int n2g(int k) { return pool_i[ip_split_n2g + k - 1]; }
};

TEST_F(ErosionSplit, AnErodedHexahedronLeavesItsSplitPartnersAndGroups) {
  // A nonzero group count switches the unlinking on; the next test leaves it unset and keeps its
  // links.
  model_counts.split_group_count = 1;
  erode_element(1, kHexl, 2);
  for (int f : {12, 40, 9, 30}) EXPECT_EQ(neigh(f), 0) << f;
  EXPECT_EQ(neigh(20), 21);
  EXPECT_EQ(neigh(21), 20);
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(n2g(k), 0) << k;
  for (int k = 17; k <= 24; ++k) EXPECT_EQ(n2g(k), 5) << k;
}

TEST_F(ErosionSplit, WithoutNodeSplittingTheLinksStay) {
  erode_element(1, kHexl, 2);
  EXPECT_EQ(fail(1), 1);
  EXPECT_EQ(neigh(12), 40);
  EXPECT_EQ(n2g(1), 5);
}

// A bar has no faces: its erosion is listed but changes neither the surface
// nor the contact topology.
TEST_F(ErosionSplit, ARebarBarIsListedAndLeavesSurfaceAndTopology) {
  run_flags.surface_rebuild_state = 0;
  run_flags.topology_changed = 0;
  model_counts.split_group_count = 1;
  run_clock.time = 2.0e-4;
  erode_element(2, ELEMENT_REBAR_TRUSS, 1);
  EXPECT_EQ(list_text(), kHeader + "        42          99     0.200000E-03     1\n");
  // Index 2 is also a valid hexahedron, so this shows that eroding bar 2 does not mark hexahedron
  // 2.
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(fail(e), 0);
  EXPECT_EQ(neigh(12), 40);
  EXPECT_EQ(n2g(1), 5);
  EXPECT_EQ(run_flags.eroded_this_step, 1);
  EXPECT_EQ(run_flags.surface_rebuild_state, 0);
  EXPECT_EQ(run_flags.topology_changed, 0);
}

// The hook lambdas capture nothing and can only record through variables at namespace scope, which
// the test must clear first.
std::vector<int> sync_calls;
std::vector<std::array<int, 2>> conversions;

TEST_F(Erosion, ParticleConversionOnlyForCodesOneToEightAndOneStateFetchPerStep) {
  sync_calls.clear();
  conversions.clear();
  // Marks the element state as fetched, so later erosions in the step have no reason to ask again.
  erosion_hooks.sync_element_state_gpu = [](int mode) {
    sync_calls.push_back(mode);
    run_flags.gpu_element_state = 1;
  };
  erosion_hooks.eroded_element_to_particles = [](int e, int type) { conversions.push_back({e, type}); };

  erode_element(1, kHexl, 3);  // erosion into particles off: no hook runs
  EXPECT_TRUE(sync_calls.empty());
  EXPECT_TRUE(conversions.empty());

  run_flags.erosion_to_particles = 1;
  // Codes 9 and 0 lie just outside the convertible range and 8 is its last member, so only element
  // 3 is converted.
  erode_element(1, kHexl, 9);
  erode_element(2, kHexl, 0);
  erode_element(3, kHexl, 8);
  EXPECT_EQ(sync_calls, std::vector<int>{1});
  EXPECT_EQ(conversions, (std::vector<std::array<int, 2>>{{3, kHexl}}));
  // All three are listed.
  const std::string text = list_text();
  // Header lines plus four records: one from before the conversion was switched on and three
  // after.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16 + 4);
}

// ---------------------------------------------------------------- limits

std::vector<std::array<int, 3>> checked;

class StrainLimits : public Erosion {
 protected:
  void SetUp() override {
    Erosion::SetUp();
    checked.clear();
    // The recorder also calls the real routine, because the checks rely on the fail flag becoming
    // 1 to skip an element afterwards.
    material_hooks.erode_element = [](int e, int type, int code) {
      checked.push_back({e, type, code});
      erode_element(e, type, code);
    };
  }
  // Six components per point and eight points per element, both counted from 1: element 2, point 5
  // starts at offset 6 * (8 + 4) = 72.
  static double* strain(int e, int k) {
    return pool_r + element_arrays::strain.base(kHexl) + 6 * ((e - 1) * 8 + k - 1);
  }
  static void set_strain(int e, int k, std::array<double, 6> s) { std::copy(s.begin(), s.end(), strain(e, k)); }
  static void geometric(double limit, int code = 2) {
    check_geometric_strain_erosion(strain(1, 1), &fail(1), limit, 8, 1, 3, kHexl, code);
  }
  static void volumetric(double limit, int code = 3) {
    check_volumetric_strain_erosion(strain(1, 1), &fail(1), limit, 8, 1, 3, kHexl, code);
  }
};

// For (1.5, 0, 0) the deviator is (1, -0.5, -0.5), with a sum of squares of 1.5; two thirds of
// that is 1. The volumetric strain is the plain sum, 0.25 + 0.25 + 0.5 = 1.
TEST_F(StrainLimits, LimitsAtTheBoundary) {
  // (1.5, 0, 0): equivalent strain exactly 1 (squared 1.0 in floating point);
  // (0.25, 0.25, 0.5): volumetric strain exactly 1.
  struct Case {
    bool geometric_check;
    double limit;
    std::array<double, 6> s;
    bool eroded;
  };
  const Case cases[] = {
      {true, 1.0, {1.5, 0, 0, 0, 0, 0}, true},  // equal: erodes
      {true, 1.0000001, {1.5, 0, 0, 0, 0, 0}, false},
      {true, 1.0, {0.5, 0.5, 0.5, 0, 0, 0}, false},     // pure dilatation has no equivalent strain
      {false, 1.0, {0.25, 0.25, 0.5, 0, 0, 0}, false},  // equal: does not erode
      {false, 0.9999999, {0.25, 0.25, 0.5, 0, 0, 0}, true},
      {false, 1.0, {-0.25, -0.25, -0.5 - 1e-9, 0, 0, 0}, true},  // compression counts by magnitude
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.geometric_check << " " << c.limit << " " << c.s[0]);
    // Every case needs intact elements and an empty record, so the fixture is rebuilt inside the
    // loop, on top of the framework's own setup and teardown.
    SetUp();
    // A single point over the limit is enough to erode the whole element.
    set_strain(2, 5, c.s);
    if (c.geometric_check) {
      geometric(c.limit);
    } else {
      volumetric(c.limit);
    }
    std::vector<std::array<int, 3>> expected;
    if (c.eroded) expected.push_back({2, kHexl, c.geometric_check ? 2 : 3});
    EXPECT_EQ(checked, expected);
    EXPECT_EQ(fail(2), c.eroded ? 1 : 0);
    TearDown();
  }
}

TEST_F(StrainLimits, NotANumberErodesWithNegativeVolumeThroughTheGeometricCheckOnly) {
  set_strain(2, 3, {kNaN, 0, 0, 0, 0, 0});
  // The volumetric check has to run first: after the geometric one element 2 would be eroded and
  // skipped, and an empty record would prove nothing.
  volumetric(0.1);
  EXPECT_TRUE(checked.empty());
  geometric(0.1);
  // The code passed in was 2; a strain that is not a number replaces it with 5.
  EXPECT_EQ(checked, (std::vector<std::array<int, 3>>{{2, kHexl, 5}}));
}

TEST_F(StrainLimits, OneErosionPerElementAndErodedElementsSkipped) {
  // The sum is 1.5 at all eight points, above the limit of 1, yet each element may be reported
  // only once.
  for (int e = 1; e <= 3; ++e)
    for (int k = 1; k <= 8; ++k) set_strain(e, k, {0.5, 0.5, 0.5, 0, 0, 0});
  fail(1) = 1;  // eroded: skipped
  fail(3) = 4;  // pending: still checked
  volumetric(1.0);
  EXPECT_EQ(checked, (std::vector<std::array<int, 3>>{{2, kHexl, 3}, {3, kHexl, 3}}));
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(fail(e), 1);
  checked.clear();
  volumetric(1.0);  // all eroded now
  geometric(1e-9);
  EXPECT_TRUE(checked.empty());
}

}  // namespace
