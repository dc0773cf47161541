// The result database as a run writes it: the executable runs small decks
// and a test reader walks the main file and the state files, decodes the
// compressed blocks and checks the model and field records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunFolder;
using namespace result_db;

class ResultDatabaseRun : public RunFolder {
 protected:
  // A deck of tests/decks/results with the text from `from` up to `until`
  // replaced, written into the run folder.
  std::string deck_edited(const std::string& deck, const std::string& from, const std::string& until,
                          const std::string& replacement) const {
    std::ifstream in(quentar_test::deck_path("results", deck));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(from);
    const std::size_t end = text.find(until, at);
    EXPECT_NE(end, std::string::npos);
    text.replace(at, end - at, replacement);
    const std::string path = (folder_ / deck).string();
    std::ofstream(path) << text;
    return path;
  }
  std::string deck_with_output(const std::string& deck, const std::string& output_block) const {
    return deck_edited(deck, "*OUTPUT\n", "*TIME", output_block);
  }

  Database main_file() const { return read_main(folder_ / "quentar.qnt"); }
  Walk state_file(const Database& d, int k) const {
    char name[32];
    std::snprintf(name, sizeof name, "quentar_%04d.qnt", k);
    return read_state(folder_ / name, d.header);
  }

  // Runs a deck and checks that the run ended well.
  void run_ok(const std::string& deck, const std::string& options = "") {
    const auto r = run_deck("results", deck, options);
    ASSERT_EQ(r.status, 0) << r.output;
  }
};

std::vector<const Record*> with_tag(const Walk& w, int tag) {
  std::vector<const Record*> out;
  for (const Record& r : w.records)
    if (r.tag() == tag) out.push_back(&r);
  return out;
}

// The hexahedron/tetrahedron deck writes 11 states (0 to 10 us, every 1 us).
constexpr int kStates = 11;

// Header, chunk tiling and block decoding, with compression chosen on the
// command line or in "*OUTPUT" (sixth integer).
TEST_F(ResultDatabaseRun, ChunksTileEveryFileAndBlocksDecode) {
  struct Case {
    const char* what;
    const char* output_block;  // nullptr: the deck as it is
    const char* options;
    bool compressed;
  };
  const Case cases[] = {
      {"default", nullptr, "", false},
      {"--compress", nullptr, "--compress", true},
      {"*OUTPUT flag 1", "*OUTPUT\n1e-6, 1e-6\n0, 0, 0, 0, 0\n1, 0\n", "", true},
      {"*OUTPUT flag 0", "*OUTPUT\n1e-6, 1e-6\n0, 0, 0, 0, 0\n0, 0\n", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::time_t before = std::time(nullptr);
    quentar_test::RunResult r;
    if (c.output_block == nullptr) {
      r = run_deck("results", "hex_tet.k", c.options);
    } else {
      r = quentar_test::run_quentar("i='" + deck_with_output("hex_tet.k", c.output_block) + "' " + c.options, folder_);
    }
    ASSERT_EQ(r.status, 0) << r.output;

    // The 20-byte header.
    const Bytes raw = read_file(folder_ / "quentar.qnt");
    ASSERT_GE(raw.size(), 20u);
    const Header h = read_header(raw);
    EXPECT_EQ(h.magic, "QNDB");
    EXPECT_EQ(h.version, 4);
    EXPECT_EQ(h.size, 20);
    EXPECT_EQ(h.flags, (c.compressed ? 1 : 0) | 2);
    EXPECT_GE(static_cast<std::int64_t>(h.created), static_cast<std::int64_t>(before) - 1);
    EXPECT_LE(static_cast<std::int64_t>(h.created), static_cast<std::int64_t>(std::time(nullptr)) + 1);

    // Every file is tiled by its chunks; compressed blocks decode to their
    // stated length; records of 12 bytes or less stay plain.
    std::vector<Walk> walks = {walk_chunks(raw, 20, c.compressed)};
    for (int k = 0; k < kStates; ++k) walks.push_back(state_file(Database{h, {}}, k));
    int compressed = 0;
    for (const Walk& w : walks) {
      EXPECT_EQ(w.error, "");
      for (const Record& rec : w.records) {
        EXPECT_EQ(rec.compressed, c.compressed && rec.bytes.size() > 12) << "tag " << rec.tag();
        if (rec.compressed) {
          ++compressed;
          EXPECT_EQ(rec.properties, 93);
          EXPECT_EQ(rec.dictionary, 16777216u);
        } else {
          EXPECT_EQ(static_cast<std::size_t>(rec.length), rec.bytes.size() + 4);
        }
      }
    }
    EXPECT_EQ(compressed > 0, c.compressed);
    EXPECT_EQ(with_tag(walks[0], 1000).size(), static_cast<std::size_t>(kStates));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_0011.qnt"));
  }
}

// The main file holds run information, node IDs and the element blocks in
// type order (tetrahedra before hexahedra, whatever the deck's order), then
// per state a marker and a range table.
TEST_F(ResultDatabaseRun, MainFileHoldsTheModelInTypeOrder) {
  run_ok("hex_tet.k", "--compress");
  const Database d = main_file();
  ASSERT_EQ(d.main.error, "");
  std::vector<int> tags;
  for (const Record& r : d.main.records) tags.push_back(r.tag());
  std::vector<int> expected = {1022, 1004, 1005, 1006, 1009, 1005, 1006, 1009};
  for (int k = 0; k < kStates; ++k) {
    expected.push_back(1000);
    expected.push_back(1021);
  }
  ASSERT_EQ(tags, expected);
  const auto& rec = d.main.records;

  // Run information: two pairs, labels first.
  const Record& info = rec[0];
  EXPECT_EQ(info.state(), 0);
  ASSERT_EQ(info.i32(2), 1);
  const int label_length = info.i32(3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.bytes.data() + 20), 14), "Solver Version");
  EXPECT_EQ(label_length, 100);

  // Node IDs in index order.
  std::vector<int> nodes;
  for (std::size_t w = 2; w < rec[1].bytes.size() / 4; ++w) nodes.push_back(rec[1].i32(w));
  EXPECT_EQ(nodes, (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 108, 109}));

  // Blocks: type code, element IDs, part IDs, connectivity in node IDs.
  struct Block {
    int type_code, element, part;
    std::vector<int> nodes;
  };
  const Block blocks[] = {{1, 20, 2, {105, 106, 107, 109}}, {2, 10, 1, {101, 102, 103, 104, 105, 106, 107, 108}}};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    const Record& ids = rec[2 + 3 * b];
    const Record& parts = rec[3 + 3 * b];
    const Record& conn = rec[4 + 3 * b];
    for (const Record* r : {&ids, &parts, &conn}) {
      EXPECT_EQ(r->state(), 0);
      EXPECT_EQ(r->i32(2), blocks[b].type_code);
    }
    EXPECT_EQ(ids.bytes.size(), 16u);
    EXPECT_EQ(ids.i32(3), blocks[b].element);
    EXPECT_EQ(parts.i32(3), blocks[b].part);
    EXPECT_EQ(conn.name_at(12), "Structure");
    std::vector<int> n;
    for (std::size_t w = 13; w < conn.bytes.size() / 4; ++w) n.push_back(conn.i32(w));
    EXPECT_EQ(n, blocks[b].nodes);
  }
  // State markers count the states with their times.
  const auto markers = with_tag(d.main, 1000);
  EXPECT_EQ(markers[0]->f32_at(8), 0.0f);
  for (int k = 1; k < kStates; ++k) {
    EXPECT_EQ(markers[k]->state(), k);
    EXPECT_GT(markers[k]->f32_at(8), markers[k - 1]->f32_at(8));
    EXPECT_NEAR(markers[k]->f32_at(8), 1e-6 * k, 1e-6);
  }
}

// A state file holds the node fields, then per block in type order its
// element fields; the range table of the state agrees with them.
TEST_F(ResultDatabaseRun, StateFilesHoldTheFieldRecords) {
  run_ok("hex_tet.k", "--compress");
  const Database d = main_file();
  const Walk s0 = state_file(d, 0);
  const Walk s5 = state_file(d, 5);
  ASSERT_EQ(s5.error, "");
  std::vector<std::pair<int, std::string>> fields;
  for (const Record& r : s5.records) {
    EXPECT_EQ(r.state(), 5);
    fields.emplace_back(r.tag(), field_name(r));
  }
  // Elastic material: temperature and both damage variables of its history.
  const std::vector<std::pair<int, std::string>> block = {
      {1010, "Stress"},      {1010, "Strain"}, {1010, "Back Stress"},   {1008, "Effective strain rate"},
      {1008, "Temperature"}, {1008, "Damage"}, {1008, "Damage initial"}};
  std::vector<std::pair<int, std::string>> expected = {{1007, "Coordinate"},
                                                       {1020, "Surface pressure"},
                                                       {1020, "Contact pressure"},
                                                       {1020, "Added mass (%)"},
                                                       {1007, "Velocity"}};
  expected.insert(expected.end(), block.begin(), block.end());
  expected.insert(expected.end(), block.begin(), block.end());
  ASSERT_EQ(fields, expected);
  // Element records name their block: tetrahedron (1) first, then hexahedron (2).
  EXPECT_EQ(s5.records[5].i32(2), 1);
  EXPECT_EQ(s5.records[12].i32(2), 2);
  // Reduced output: one point for the tetrahedron, eight for the hexahedron.
  EXPECT_EQ(s5.records[5].bytes.size(), 56u + 24u);
  EXPECT_EQ(s5.records[12].bytes.size(), 56u + 8u * 24u);

  // State 0: the coordinates of the deck and the initial velocity of node 109.
  const Record& coord = s0.records[0];
  EXPECT_EQ(coord.i32(2), 2000);
  EXPECT_DOUBLE_EQ(coord.f64_at(52 + 8 * (3 * 8 + 0)), 0.005);
  EXPECT_DOUBLE_EQ(coord.f64_at(52 + 8 * (3 * 8 + 2)), 0.02);
  const Record& velo = s0.records[4];
  EXPECT_EQ(velo.i32(2), 2001);
  EXPECT_DOUBLE_EQ(velo.f64_at(52 + 8 * (3 * 8 + 2)), 1.0);
  EXPECT_DOUBLE_EQ(velo.f64_at(52 + 8 * (3 * 0 + 2)), 0.0);

  // The range table of state 5: "Stress ZZ" per part (G = 2) spans the
  // values of the stress records of that part.
  const auto ranges = with_tag(d.main, 1021);
  ASSERT_EQ(ranges.size(), static_cast<std::size_t>(kStates));
  const Record& table = *ranges[5];
  const int groups = table.i32(2);
  ASSERT_EQ(groups, 2);
  std::map<std::string, std::vector<float>> minimum, maximum;
  std::map<std::string, std::vector<int>> ids;
  for (std::size_t at = 12; at < table.bytes.size(); at += 48 + 16 * groups) {
    const std::string name = table.name_at(at);
    const std::size_t w = at / 4 + 12;
    EXPECT_EQ(table.i32(at / 4 + 10), 1) << name;  // elements are the source
    for (int g = 0; g < groups; ++g) {
      EXPECT_EQ(table.i32(w + g), 2) << name;  // solid part
      ids[name].push_back(table.i32(w + groups + g));
      minimum[name].push_back(table.f32_at(4 * (w + 2 * groups + g)));
      maximum[name].push_back(table.f32_at(4 * (w + 3 * groups + g)));
    }
  }
  ASSERT_TRUE(minimum.count("Stress ZZ"));
  EXPECT_EQ(ids["Stress ZZ"], (std::vector<int>{1, 2}));
  // Part 2 is the tetrahedron: one point, so its range is its value.
  const float tet_zz = s5.records[5].f32_at(56 + 8);
  EXPECT_EQ(minimum["Stress ZZ"][1], tet_zz);
  EXPECT_EQ(maximum["Stress ZZ"][1], tet_zz);
  float lo = 1e30f, hi = -1e30f;
  for (int p = 0; p < 8; ++p) {
    const float zz = s5.records[12].f32_at(56 + 24 * p + 8);
    lo = std::fmin(lo, zz);
    hi = std::fmax(hi, zz);
  }
  EXPECT_EQ(minimum["Stress ZZ"][0], lo);
  EXPECT_EQ(maximum["Stress ZZ"][0], hi);
  EXPECT_NE(tet_zz, 0.0f);
  // Every variable of the table is one of the catalogue's or a named one.
  for (const char* name : {"Coordinate X", "Displacement Magnitude", "Velocity Magnitude", "Added mass (%)",
                           "Pressure", "Lode angle", "Strain ZX", "Effective strain rate", "Damage"})
    EXPECT_TRUE(minimum.count(name)) << name;
}

// A cube that turns about z while it vibrates along its own edges: the
// stress of the state files is the global tensor, so its principal axes in
// the xy plane turn with the cube's edges. The measure is |sin 2 phi| of the
// angle phi between the principal axes and the turned edges: a tensor left in
// the element's own frame would show the whole turn (phi = theta), one turned
// the wrong way twice the turn; the written stress must stay well inside
// that. The cube is free, so some lag is physical: the Coriolis forces of the
// spin couple its two in-plane shear modes, which share one frequency, and
// the vibration pattern turns at half the spin rate, its axes trailing the
// edges by half the turn (a rigidly driven turn shows no lag at all).
TEST_F(ResultDatabaseRun, StressOfATurnedElementTurnsWithIt) {
  run_ok("spinning_cube.k", "--compress");
  const Database d = main_file();
  int checked = 0;
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const Walk s = state_file(d, k);
    ASSERT_EQ(s.error, "");
    double x[8][3];
    for (int n = 0; n < 8; ++n)
      for (int c = 0; c < 3; ++c) x[n][c] = s.records[0].f64_at(52 + 8 * (3 * n + c));
    // Edge directions: a from node 1 to node 2, b from node 1 to node 4.
    double a[3], b[3];
    for (int c = 0; c < 3; ++c) a[c] = x[1][c] - x[0][c], b[c] = x[3][c] - x[0][c];
    const double la = std::hypot(a[0], a[1], a[2]);
    for (double& v : a) v /= la;
    const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    for (int c = 0; c < 3; ++c) b[c] -= ab * a[c];
    const double lb = std::hypot(b[0], b[1], b[2]);
    for (double& v : b) v /= lb;
    const double theta = std::atan2(a[1], a[0]);
    EXPECT_NEAR(theta, 300.0 * 1e-4 * k, 0.01);  // 300 rad/s
    const Record* stress = nullptr;
    for (const Record& r : s.records)
      if (r.tag() == 1010 && field_name(r) == "Stress") stress = &r;
    ASSERT_NE(stress, nullptr);
    for (int p = 0; p < 8; ++p) {
      float t[6];
      for (int c = 0; c < 6; ++c) t[c] = stress->f32_at(56 + 24 * p + 4 * c);
      const double m[3][3] = {{t[0], t[3], t[5]}, {t[3], t[1], t[4]}, {t[5], t[4], t[2]}};
      auto form = [&m](const double* u, const double* v) {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) sum += u[i] * m[i][j] * v[j];
        return sum;
      };
      const double half = 0.5 * (form(a, a) - form(b, b)), shear = form(a, b);
      const double scale = std::fmax(std::fabs(t[0]), std::fmax(std::fabs(t[1]), std::fabs(t[2])));
      if (std::fabs(half) < 0.1 * scale) continue;  // nearly isotropic in the plane: no axis to follow
      ++checked;
      EXPECT_LT(std::fabs(shear) / std::hypot(half, shear), 0.75 * std::sin(2 * theta)) << "point " << p;
    }
  }
  EXPECT_GE(checked, 40);
}

// The "*OUTPUT" levels of node and element output and the location of
// element values (reduced points, or every integration point).
TEST_F(ResultDatabaseRun, OutputSettingsChooseTheFields) {
  struct Case {
    const char* output_block;
    int flags;
    std::vector<std::string> fields;  // names of the state file's records
    std::size_t stress_points;
  };
  const std::vector<std::string> all = {"Coordinate", "Surface pressure", "Contact pressure", "Added mass (%)",
                                        "Velocity", "Stress", "Strain", "Back Stress", "Effective strain rate",
                                        "Temperature", "Damage", "Damage initial"};
  const Case cases[] = {
      {"*OUTPUT\n0.0005, 0.0005\n", 2, all, 8},
      {"*OUTPUT\n0.0005, 0.0005\n0, 0, 0, 0, 0\n0, 1\n", 0, all, 27},
      {"*OUTPUT\n0.0005, 0.0005\n1, 1\n", 2,
       {"Coordinate", "Effective stress", "Effective strain rate", "Damage"}, 0},
      {"*OUTPUT\n0.0005, 0.0005\n3, 2\n", 2, {"Coordinate"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_block);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const auto r = quentar_test::run_quentar("i='" + deck_with_output("hexq.k", c.output_block) + "'", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    const Database d = main_file();
    EXPECT_EQ(d.header.flags, c.flags);
    const Walk s = state_file(d, 2);
    ASSERT_EQ(s.error, "");
    std::vector<std::string> names;
    for (const Record& rec : s.records) {
      names.push_back(field_name(rec));
      if (field_name(rec) == "Stress") {
        EXPECT_EQ(rec.bytes.size(), 56 + 24 * c.stress_points);
      }
      if (rec.tag() == 1008) {
        EXPECT_EQ(rec.i32(2), 5);  // quadratic hexahedron
      }
    }
    EXPECT_EQ(names, c.fields);
  }
}

// A node outside every element is listed as inactive in every state and
// stays out of the ranges of the parts.
TEST_F(ResultDatabaseRun, FreeNodesAreListedInactive) {
  const std::string deck = deck_edited("hex_tet.k", "*ELEMENT_SOLID", "*ELEMENT_SOLID", "110, 5, 5, 5\n");
  const auto r = quentar_test::run_quentar("i='" + deck + "'", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = main_file();
  for (int k : {0, 4}) {
    const Walk state = state_file(d, k);
    const auto inactive = with_tag(state, 1032);
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_EQ(inactive[0]->bytes.size(), 12u);
    EXPECT_EQ(inactive[0]->i32(2), 110);
  }
  // Coordinate X of both parts stays within the elements' 10 mm.
  const Record& table = *with_tag(d.main, 1021)[4];
  ASSERT_EQ(table.name_at(12), "Coordinate X");
  for (int g = 0; g < 2; ++g) EXPECT_LT(table.f32_at(4 * (3 + 10 + 2 + 2 * 2 + 2 + g)), 0.011f);
}

// Set-up-only runs that ask for the model write the model with its
// connectivity and a state 0 of coordinates alone, never compressed.
TEST_F(ResultDatabaseRun, ModelOnlyModeWritesTheModelAndCoordinates) {
  run_ok("hex_tet.k", "m=2 --compress");
  const Database d = main_file();
  ASSERT_EQ(d.main.error, "");
  EXPECT_EQ(d.header.flags, 2);
  std::vector<int> tags;
  for (const Record& r : d.main.records) tags.push_back(r.tag());
  EXPECT_EQ(tags, (std::vector<int>{1004, 1005, 1006, 1009, 1005, 1006, 1009, 1000}));
  EXPECT_EQ(d.main.records.back().state(), 0);
  EXPECT_EQ(d.main.records.back().f32_at(8), 0.0f);
  const Walk s0 = state_file(d, 0);
  ASSERT_EQ(s0.records.size(), 1u);
  EXPECT_EQ(field_name(s0.records[0]), "Coordinate");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_0001.qnt"));
}

// A file that cannot be opened or written stops the run with a message that
// names it and a non-zero status: on one thread, where the states are
// written in the time loop, and on four, where they are written behind it.
TEST_F(ResultDatabaseRun, FailedWritesStopTheRun) {
  struct Case {
    const char* file;
    bool directory;  // a folder in the file's place (cannot be opened), else a link to a full device
  };
  // The last state's failure is found only when the loop ends.
  const Case cases[] = {{"quentar.qnt", true},
                        {"quentar_0003.qnt", true},
                        {"quentar_0002.qnt", false},
                        {"quentar_0010.qnt", false}};
  for (const char* threads : {"1", "4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.file << " on " << threads << " threads");
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directories(folder_);
      if (c.directory) {
        std::filesystem::create_directory(folder_ / c.file);
      } else {
        if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
        std::filesystem::create_symlink("/dev/full", folder_ / c.file);
      }
      const auto r = run_deck("results", "hex_tet.k", "", std::string("env OMP_NUM_THREADS=") + threads);
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.output.find("result database file"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(c.file), std::string::npos) << r.output;
      if (std::string(c.file) != "quentar_0010.qnt")
        EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_0009.qnt"));
    }
  }
}

// A fresh run removes the database of an earlier run in its folder; the old
// files of another name stay.
TEST_F(ResultDatabaseRun, FreshRunReplacesAnOldDatabase) {
  std::ofstream(folder_ / "quentar.qnt") << "old";
  std::ofstream(folder_ / "quentar_0042.qnt") << "old";
  std::ofstream(folder_ / "keep.qnt") << "old";
  run_ok("hex_tet.k");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_0042.qnt"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "keep.qnt"));
  EXPECT_EQ(main_file().header.magic, "QNDB");
  EXPECT_EQ(main_file().main.error, "");
}

// Nodal ranges of a model of two element types: each part gets the range of
// its own nodes, the tetrahedron part (block written first) as well as the
// hexahedron part.
TEST_F(ResultDatabaseRun, EveryPartOfAMixedModelHasItsNodalRanges) {
  run_ok("hex_tet.k");
  const Database d = main_file();
  const int state = 5;
  const Walk s = state_file(d, state);
  ASSERT_EQ(s.error, "");
  const Record& coord = s.records[0];
  const Record& velo = *with_tag(s, 1007)[1];
  ASSERT_EQ(velo.i32(2), 2001);
  const std::vector<RangeVariable> table = range_variables(*with_tag(d.main, 1021)[state]);
  // Nodes (from 0) of the hexahedron (part 1) and of the tetrahedron (part 2).
  const std::vector<std::vector<int>> part_nodes = {{0, 1, 2, 3, 4, 5, 6, 7}, {4, 5, 6, 8}};
  struct Case {
    const char* name;
    const Record* field;
    int component;
  };
  for (const Case& c : {Case{"Coordinate X", &coord, 0}, Case{"Coordinate Z", &coord, 2}, Case{"Velocity Z", &velo, 2}}) {
    SCOPED_TRACE(c.name);
    const RangeVariable* v = find_range(table, c.name, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, (std::vector<int>{1, 2}));
    for (int part = 0; part < 2; ++part) {
      float lo = 1e30f, hi = -1e30f;
      for (int n : part_nodes[static_cast<std::size_t>(part)]) {
        const float x = static_cast<float>(c.field->f64_at(52 + 8 * (3 * n + c.component)));
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
      }
      EXPECT_EQ(v->kind[static_cast<std::size_t>(part)], 2) << "part " << part + 1;
      EXPECT_EQ(v->minimum[static_cast<std::size_t>(part)], lo) << "part " << part + 1;
      EXPECT_EQ(v->maximum[static_cast<std::size_t>(part)], hi) << "part " << part + 1;
    }
  }
}

// Springs: the model record names each spring with its end nodes; a state
// lists the springs broken by then, and a state without one has no list.
TEST_F(ResultDatabaseRun, SpringsAndTheirFailuresAreRecorded) {
  const auto r = run_deck("connectors", "spring_failure.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = main_file();
  ASSERT_EQ(d.main.error, "");
  ASSERT_GE(d.main.records.size(), 3u);
  EXPECT_EQ(d.main.records[1].tag(), 1004);
  const Record& springs = d.main.records[2];
  ASSERT_EQ(springs.tag(), 1026);
  EXPECT_EQ(springs.state(), 0);
  EXPECT_EQ(words_from(springs, 2), (std::vector<int>{11, 1, 2, 12, 3, 4}));
  const int last = static_cast<int>(with_tag(d.main, 1000).size()) - 1;
  ASSERT_GE(last, 1);
  EXPECT_TRUE(with_tag(state_file(d, 0), 1027).empty());
  const Walk s = state_file(d, last);
  const auto failed = with_tag(s, 1027);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]->state(), last);
  EXPECT_EQ(words_from(*failed[0], 2), (std::vector<int>{11}));
}

// SPR connectors: the model record of their IDs; every state their state
// words and their damage, which the range table gives per connector. The
// rivet opens at 1 m/s, 0.2 mm between states: the damage is the opening
// over its 10 mm, and the master side's display cylinder (state words 6 to
// 11) moves up with the block.
TEST_F(ResultDatabaseRun, SprConnectorsCarryTheirStateAndDamage) {
  const auto r = run_deck("connectors", "spr_pull.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = main_file();
  const auto ids = with_tag(d.main, 1033);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(words_from(*ids[0], 2), (std::vector<int>{3}));
  const auto tables = with_tag(d.main, 1021);
  ASSERT_EQ(tables.size(), 61u);
  for (int k = 0; k <= 60; k += 10) {
    SCOPED_TRACE(k);
    const Walk s = state_file(d, k);
    ASSERT_EQ(s.error, "");
    const auto state = with_tag(s, 1034), damage = with_tag(s, 1035);
    ASSERT_EQ(state.size(), 1u);
    ASSERT_EQ(damage.size(), 1u);
    ASSERT_EQ(state[0]->bytes.size(), 8u + 14u * 4u);
    EXPECT_NEAR(state[0]->f32_at(8 + 4 * 8), 0.075 + 2e-4 * k, 5e-5);
    EXPECT_NEAR(state[0]->f32_at(8 + 4 * 13), 0.1, 1e-7);  // the display radius
    EXPECT_EQ(damage[0]->name_at(8), "Damage");
    ASSERT_EQ(damage[0]->bytes.size(), 52u);
    const float value = damage[0]->f32_at(48);
    EXPECT_NEAR(value, std::min(1.0, 0.02 * k), 0.002);
    const std::vector<RangeVariable> table = range_variables(*tables[static_cast<std::size_t>(k)]);
    const RangeVariable* range = find_range(table, "Damage", 16);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->code, 53);
    EXPECT_EQ(range->kind, (std::vector<int>{6, 0}));
    EXPECT_EQ(range->id, (std::vector<int>{3, 0}));
    EXPECT_EQ(range->minimum[0], value);
    EXPECT_EQ(range->maximum[0], value);
  }
}

// Tied nodes whose ties failed: the nodes and the merge definition of every
// failed tie, in the states after the release and not before.
TEST_F(ResultDatabaseRun, FailedTiesAreListedInTheStatesAfterTheRelease) {
  const auto r = run_deck("merge", "pulled_apart.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = main_file();
  const auto markers = with_tag(d.main, 1000);
  ASSERT_GE(markers.size(), 2u);
  const Walk s0 = state_file(d, 0);
  EXPECT_TRUE(with_tag(s0, 1023).empty());
  EXPECT_TRUE(with_tag(s0, 1024).empty());
  const int last = static_cast<int>(markers.size()) - 1;
  const Walk s = state_file(d, last);
  const auto nodes = with_tag(s, 1023), values = with_tag(s, 1024);
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(values.size(), 1u);
  std::vector<int> released = words_from(*nodes[0], 2);
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<int>{11, 12, 13, 14}));
  EXPECT_EQ(words_from(*values[0], 2), (std::vector<int>{1, 1, 1, 1}));
  // The lists follow the coordinates.
  EXPECT_EQ(s.records[1].tag(), 1023);
  EXPECT_EQ(s.records[2].tag(), 1024);
}

}  // namespace

namespace {

// A sheet stretched by 1.5 in plane strain with its volume kept, of linear,
// quadratic and cubic hexahedra: the states carry the nodal sheet thickness,
// t0 at the start and t0 / 1.5 at the end for every node, and the thinning
// 1 - 1 / 1.5 in percent.
TEST_F(ResultDatabaseRun, FormingThicknessOfAStretchedSheetIsT0OverTheStretch) {
  std::ifstream in(quentar_test::deck_path("sms", "forming_stretched_sheet.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    int order, nodes;
  };
  for (const Case c : {Case{1, 18}, Case{2, 75}, Case{3, 196}}) {
    SCOPED_TRACE(c.order);
    const std::filesystem::path sub = folder_ / ("order" + std::to_string(c.order));
    std::filesystem::create_directories(sub);
    std::string text = deck;
    if (c.order > 1)
      text.replace(text.find("\n*OUTPUT_FORMING") + 1, 0,
                   "*CHANGE_P-ORDER\n\"raise\"\n         6         1         " + std::to_string(c.order) +
                       "         0\n");
    std::ofstream(sub / "sheet.k") << text;
    const auto r = quentar_test::run_quentar("i=sheet.k", sub);
    ASSERT_EQ(r.status, 0) << r.output;
    const Database d = read_main(sub / "quentar.qnt");
    for (int state = 0; state <= 1; ++state) {
      SCOPED_TRACE(state);
      const Walk s = read_state(sub / ("quentar_000" + std::to_string(state) + ".qnt"), d.header);
      ASSERT_EQ(s.error, "");
      std::map<std::string, const Record*> fields;
      for (const Record& rec : s.records)
        if (rec.tag() == 1020) fields[field_name(rec)] = &rec;
      ASSERT_TRUE(fields.count("Thickness") && fields.count("Thickness reduction"));
      ASSERT_EQ(fields["Thickness"]->bytes.size(), 52u + 4u * c.nodes);
      const double t = state == 0 ? 1e-3 : 1e-3 / 1.5;
      const double thinning = state == 0 ? 0.0 : 100.0 * (1.0 - 1.0 / 1.5);
      for (int n = 0; n < c.nodes; ++n) {
        EXPECT_NEAR(fields["Thickness"]->f32_at(52 + 4 * n), t, 1e-5 * t) << "node " << n + 1;
        EXPECT_NEAR(fields["Thickness reduction"]->f32_at(52 + 4 * n), thinning, 2e-3) << "node " << n + 1;
      }
    }
  }
}

// A glued and a spot-welded pair of blocks pulled apart, with a state every
// 50 us: every state holds one record of the glue line (its five points:
// position on the lower block's face, damage) or of the weld list (its
// point: weld ID, centre, direction, damage), whose largest damage is the
// history's "Maximum damage" of the step before the state (a state is
// written after the time advance); 1 and 4 threads write the same states,
// and the glued pair's energy balance holds.
TEST_F(ResultDatabaseRun, GlueLinesAndSpotWeldsCarryTheirPointsPerState) {
  struct WeldCase {
    const char* deck;
    const char* history;
    int tag, id, points;
  };
  const WeldCase cases[] = {{"glue_line_shear.k", "glue_line.out", 1054, 3, 5},
                            {"spot_weld_pull.k", "spot_weld.out", 1055, 5, 1}};
  for (const WeldCase& wc : cases) {
    SCOPED_TRACE(wc.deck);
    std::ifstream in(quentar_test::deck_path("welds", wc.deck));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find("*OUTPUT\n1.0,"), 12, "*OUTPUT\n5e-5,");
    std::ofstream(folder_ / "deck.k") << text;
    std::vector<std::vector<Record>> runs;
    for (const int threads : {1, 4}) {
      const auto r = quentar_test::run_quentar("i=deck.k", folder_, quentar_test::with_threads(threads));
      ASSERT_EQ(r.status, 0) << r.output;
      const Database d = main_file();
      ASSERT_EQ(d.main.error, "");
      const auto markers = with_tag(d.main, 1000);
      ASSERT_EQ(markers.size(), 7u);
      const quentar_test::History h = quentar_test::read_history(folder_ / wc.history);
      const int damage_column = h.column("Maximum damage");
      std::vector<Record> records;
      for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const Walk s = state_file(d, k);
        ASSERT_EQ(s.error, "");
        const auto found = with_tag(s, wc.tag);
        ASSERT_EQ(found.size(), 1u);
        const Record& rec = *found[0];
        EXPECT_EQ(rec.i32(2), wc.id);
        ASSERT_EQ(rec.i32(3), wc.points);
        float largest = 0.0f;
        if (wc.tag == 1054) {
          ASSERT_EQ(rec.bytes.size(), 20u + 16u * wc.points);
          EXPECT_EQ(rec.i32(4), 0);  // an open path
          for (int p = 0; p < wc.points; ++p) {
            const std::size_t at = 20 + 16 * static_cast<std::size_t>(p);
            EXPECT_NEAR(rec.f32_at(at), 0.001 + 0.002 * p, 2e-6 * (k + 1));  // the lower block stays
            EXPECT_NEAR(rec.f32_at(at + 4), 0.005, 1e-6);
            EXPECT_NEAR(rec.f32_at(at + 8), 0.01, 1e-6);
            largest = std::max(largest, rec.f32_at(at + 12));
          }
        } else {
          ASSERT_EQ(rec.bytes.size(), 24u + 32u * wc.points);
          EXPECT_EQ(rec.i32(6), 1);  // the weld ID of its table row
          EXPECT_NEAR(rec.f32_at(28), 0.005, 1e-6);
          EXPECT_NEAR(rec.f32_at(32), 0.005, 1e-6);
          EXPECT_NEAR(std::fabs(rec.f32_at(48)), 1.0, 1e-6);  // along z
          largest = rec.f32_at(52);
        }
        // A state is written after the time advance, with the damage of the
        // step before: the damage never falls, so it lies between the
        // history's rows before the state's time and at or after it.
        const double t = markers[static_cast<std::size_t>(k)]->f32_at(8);
        EXPECT_NEAR(t, 5e-5 * k, 3e-6);
        double before = 0.0, after = 1.0;
        bool after_found = false;
        for (const auto& row : h.rows) {
          const double d = row[static_cast<std::size_t>(damage_column)];
          if (row[0] < t * (1.0 - 1e-5)) {
            before = d;
          } else if (!after_found) {
            after = d;
            after_found = true;
          }
        }
        EXPECT_GE(largest, before - 1e-5);
        EXPECT_LE(largest, after + 1e-5);
        records.push_back(rec);
      }
      // The last state is after the break.
      EXPECT_EQ(records.back().f32_at(records.back().bytes.size() - 4), 1.0f);
      runs.push_back(records);
      // (The welded pair's energy.out does not book the weld's energies.)
      if (wc.tag == 1054) quentar_test::expect_energy_balance_within_work(folder_, 0.05);
    }
    ASSERT_EQ(runs.size(), 2u);
    for (std::size_t k = 0; k < runs[0].size(); ++k) EXPECT_EQ(runs[0][k].bytes, runs[1][k].bytes) << k;
  }
}

// Two orthotropic cubes (material 1), the first with its fibres along x, the
// second at 30 degrees in the x-y plane, pulled along x with a state every
// 2 us: every state lists the two elements of the material (1056) and their
// three unit directions (1057), at time 0 the given axes; the x pull keeps
// the first cube's axes. 1 and 4 threads write the same records.
TEST_F(ResultDatabaseRun, MaterialDirectionsOfEveryStateFollowTheElements) {
  std::ifstream in(quentar_test::deck_path("composite", "orthotropic_tension.k"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.replace(text.find("*OUTPUT\n1.0,"), 12, "*OUTPUT\n2e-6,");
  std::ofstream(folder_ / "deck.k") << text;
  const double c = std::sqrt(0.75), h = 0.5;
  const std::vector<double> initial = {1, 0, 0, 0, 1, 0, 0, 0, 1, c, h, 0, -h, c, 0, 0, 0, 1};
  std::vector<std::vector<Bytes>> runs;
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const auto r = quentar_test::run_quentar("i=deck.k", folder_, quentar_test::with_threads(threads));
    ASSERT_EQ(r.status, 0) << r.output;
    const Database d = main_file();
    ASSERT_EQ(d.main.error, "");
    const auto markers = with_tag(d.main, 1000);
    ASSERT_EQ(markers.size(), 4u);
    std::vector<Bytes> bytes;
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const Walk s = state_file(d, k);
      ASSERT_EQ(s.error, "");
      const auto lists = with_tag(s, 1056), vectors = with_tag(s, 1057);
      ASSERT_EQ(lists.size(), 1u);
      ASSERT_EQ(vectors.size(), 1u);
      EXPECT_EQ(lists[0]->i32(2), 1);
      EXPECT_EQ(words_from(*lists[0], 3), (std::vector<std::int32_t>{1, 2}));
      const Record& v = *vectors[0];
      EXPECT_EQ(v.i32(2), 1);
      EXPECT_EQ(v.i32(3), 3);
      ASSERT_EQ(v.bytes.size(), 16u + 4u * 18u);
      for (int d3 = 0; d3 < 6; ++d3) {
        double length = 0.0;
        for (int i = 0; i < 3; ++i) length += std::pow(v.f32_at(16 + 4 * (3 * d3 + i)), 2);
        EXPECT_NEAR(std::sqrt(length), 1.0, 1e-5) << d3;
      }
      // Later states: the pull along x turns the first cube's axes by less
      // than its strain.
      for (int i = 0; i < 18; ++i) {
        if (k == 0 || i < 9) EXPECT_NEAR(v.f32_at(16 + 4 * i), initial[i], k == 0 ? 1e-6 : 1e-3) << i;
      }
      bytes.push_back(lists[0]->bytes);
      bytes.push_back(v.bytes);
    }
    runs.push_back(bytes);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// Rebar bars (two lines of 20 mm bars, parts 2 and 3, merged end to end):
// every state holds the activity of the four bars and their five fields,
// with ranges per rebar part (source 8, group kind 5, the part IDs) for the
// fields and for the coordinates of the bars' end nodes.
TEST_F(ResultDatabaseRun, RebarBarsCarryTheirFieldsAndRanges) {
  const auto r = run_deck("rebar_mesh", "merge_lines.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = main_file();
  ASSERT_EQ(d.main.error, "");
  const auto tables = with_tag(d.main, 1021);
  ASSERT_EQ(tables.size(), 11u);
  for (int k : {0, 10}) {
    SCOPED_TRACE(k);
    const Walk s = state_file(d, k);
    ASSERT_EQ(s.error, "");
    const auto active = with_tag(s, 1030), fields = with_tag(s, 1031);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(words_from(*active[0], 2), (std::vector<std::int32_t>{0, 0, 0, 0}));
    ASSERT_EQ(fields.size(), 5u);
    const char* names[5] = {"Diameter", "Damage", "Effective plastic strain", "Axial stress", "Axial force"};
    for (int f = 0; f < 5; ++f) {
      EXPECT_EQ(fields[static_cast<std::size_t>(f)]->name_at(8), names[f]);
      ASSERT_EQ(fields[static_cast<std::size_t>(f)]->bytes.size(), 48u + 16u);
    }
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(fields[0]->f32_at(48 + 4 * b), 0.02f, 1e-8) << b;
    // 1030 and the five 1031 follow each other, after the coordinates and
    // the inactive nodes (node 3, merged away, is used by no bar).
    std::vector<std::int32_t> tags;
    for (const Record& rec : s.records) tags.push_back(rec.tag());
    ASSERT_GE(tags.size(), 8u);
    EXPECT_EQ(std::vector<std::int32_t>(tags.begin(), tags.begin() + 8),
              (std::vector<std::int32_t>{1007, 1032, 1030, 1031, 1031, 1031, 1031, 1031}));
    EXPECT_EQ(words_from(*with_tag(s, 1032)[0], 2), (std::vector<std::int32_t>{3}));
    const std::vector<RangeVariable> table = range_variables(*tables[static_cast<std::size_t>(k)]);
    const RangeVariable* diameter = find_range(table, "Diameter", 8);
    ASSERT_NE(diameter, nullptr);
    EXPECT_EQ(diameter->code, 53);
    ASSERT_GE(diameter->kind.size(), 2u);
    EXPECT_EQ(diameter->kind[0], 5);
    EXPECT_EQ(diameter->id[0], 2);
    EXPECT_EQ(diameter->id[1], 3);
    EXPECT_NEAR(diameter->minimum[1], 0.02f, 1e-8);
    EXPECT_NEAR(diameter->maximum[1], 0.02f, 1e-8);
    // Line A ends on node 4 of line B after the merge: x from 0 to 1;
    // line B from 1 to 2.
    const RangeVariable* x = find_range(table, "Coordinate X", 8);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->code, 18);
    EXPECT_NEAR(x->minimum[0], 0.0f, 1e-6);
    EXPECT_NEAR(x->maximum[0], 1.0f, 1e-6);
    EXPECT_NEAR(x->minimum[1], 1.0f, 1e-6);
    EXPECT_NEAR(x->maximum[1], 2.0f, 1e-6);
    EXPECT_NE(find_range(table, "Displacement Magnitude", 8), nullptr);
    EXPECT_NE(find_range(table, "Velocity Magnitude", 8), nullptr);
  }
}

// The reinforced tie (a bar line of four 20 mm bars embedded in a block
// stretched by 1e-4), with a state every 2 ms: the last state's 1031
// fields give every bar the axial stress E_s eps and force E_s A eps that
// the rebar sensor reports, and no bar has failed.
TEST_F(ResultDatabaseRun, StretchedTieBarFieldsAreItsStressAndForce) {
  std::ifstream in(quentar_test::deck_path("rebar", "reinforced_tie.k"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.replace(text.find("*OUTPUT\n1.0,"), 12, "*OUTPUT\n2e-3,");
  std::ofstream(folder_ / "deck.k") << text;
  const auto r = quentar_test::run_quentar("i=deck.k", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const Database d = main_file();
  ASSERT_EQ(with_tag(d.main, 1000).size(), 5u);
  const Walk s = state_file(d, 4);
  ASSERT_EQ(s.error, "");
  const auto active = with_tag(s, 1030), fields = with_tag(s, 1031);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(words_from(*active[0], 2), (std::vector<std::int32_t>{0, 0, 0, 0}));
  ASSERT_EQ(fields.size(), 5u);
  const quentar_test::History sensor = quentar_test::read_history(folder_ / "sensor_rebar.out");
  ASSERT_FALSE(sensor.rows.empty());
  const auto& last = sensor.rows.back();
  const double stress = 200e9 * 1e-4, force = stress * 0.785398 * 0.02 * 0.02;
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    EXPECT_NEAR(fields[3]->f32_at(48 + 4 * b), stress, 0.005 * stress);
    EXPECT_NEAR(fields[4]->f32_at(48 + 4 * b), force, 0.005 * force);
    EXPECT_NEAR(fields[3]->f32_at(48 + 4 * b), last[static_cast<std::size_t>(sensor.column("Axial stress"))], 0.005 * stress);
    EXPECT_NEAR(fields[4]->f32_at(48 + 4 * b), last[static_cast<std::size_t>(sensor.column("Axial force"))], 0.005 * force);
  }
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

}  // namespace
