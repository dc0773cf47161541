// The writer's framing and compression, the range table, the variable
// catalogue, the stress measures and the element field records, written to a
// file of the test's own and read back with the test reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/persist/range_table.h"
#include "core/persist/result_database.h"
#include "core/persist/result_db_writer.h"
#include "core/persist/result_records.h"
#include "core/persist/result_variables.h"
#include "core/persist/stress_measures.h"
#include "tests/persist/result_db_reader.h"

namespace {

using namespace result_db;

// The folder of this test process, removed when the process ends.
struct ScratchFolder {
  // The process ID in the folder name keeps two test processes that run at the same time from
  // writing into each other's files.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quentar_persist_" + std::to_string(getpid()));
  ~ScratchFolder() {
    // The overload that takes an error code reports a failed removal through ec instead of
    // throwing. An exception leaving this destructor would terminate the process after the tests
    // have already finished.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
} scratch;

// The folder is made on each call, and create_directories accepts one that is already there. The
// same name gives the same path, so a test that loops over cases with one name relies on
// open(path, false) to begin the file afresh.
std::filesystem::path scratch_file(const std::string& name) {
  std::filesystem::create_directories(scratch.dir);
  return scratch.dir / name;
}

// Two 4-byte words go before the payload, so a record is 8 bytes longer than its payload. A
// payload of 5 bytes gives a record of 13, and one of 1 byte a record of 9; the framing test uses
// these sizes to sit on either side of the compression limit.
RecordBuffer record_of(int tag, int state, const std::vector<std::uint8_t>& payload) {
  RecordBuffer r;
  r.put_int(tag);
  r.put_int(state);
  r.put_raw(payload.data(), payload.size());
  return r;
}

TEST(ResultDbWriter, FramesRecordsPlainOrCompressed) {
  ResultVariableNames names;
  std::vector<std::uint8_t> small(5, 7);  // 13-byte record
  std::vector<std::uint8_t> large(5000);
  // Squares modulo 251 repeat with a period of 251, so the 5000 bytes are the same short run about
  // twenty times over. That makes them compress well, which the check on the stored length below
  // depends on.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>((i * i) % 251);
  struct Case {
    int flags, benchmark;
  };
  // Bit 0 of the flags selects compression. The value 3 sets a further bit and must read back just
  // like 1, while the benchmark case changes the magic and the chunk lengths.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " benchmark " << c.benchmark);
    const auto path = scratch_file("frames.qnt");
    ResultDatabaseWriter w(4, c.flags, c.benchmark, &names);
    w.open(path.string(), false);
    w.write_header();
    w.write_state_marker(3, 0.25f);
    w.write_record(record_of(1020, 3, std::vector<std::uint8_t>(small.begin(), small.begin() + 1)));
    w.write_record(record_of(1020, 3, small));
    w.write_record(record_of(1020, 3, large));
    w.close();
    const Bytes raw = read_file(path);
    const Header h = read_header(raw);
    EXPECT_EQ(h.magic, c.benchmark ? "QNBM" : "QNDB");
    EXPECT_EQ(h.flags, c.flags);
    if (c.benchmark) {
      // Every chunk length is 1: the lengths cannot be walked.
      EXPECT_EQ(get<std::int32_t>(raw, 20), 1);
      // The first chunk is a 4-byte length at 20 and the 12-byte state marker, so the next length
      // sits at 36. A normal file would hold 12 at offset 20, which is what lets a reader step on
      // to the next chunk.
      EXPECT_EQ(get<std::int32_t>(raw, 20 + 4 + 12), 1);
      continue;
    }
    // The walk starts behind the 20-byte file header and has to be told whether chunks may be
    // compressed. It should find four records: the state marker and the three written after it.
    const Walk walk = walk_chunks(raw, 20, (c.flags & 1) != 0);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.records.size(), 4u);
    EXPECT_FALSE(walk.records[0].compressed);  // 12 bytes: always plain
    EXPECT_EQ(walk.records[0].f32_at(8), 0.25f);
    EXPECT_FALSE(walk.records[1].compressed);  // 9 bytes
    // This record is one byte longer than the 12-byte marker that stays plain, so together they
    // pin the limit: 12 bytes are stored as they are, 13 are compressed when bit 0 is set.
    EXPECT_EQ(walk.records[2].compressed, (c.flags & 1) != 0);  // 13 bytes
    EXPECT_EQ(walk.records[3].compressed, (c.flags & 1) != 0);
    // The comparison skips the first 8 bytes, the tag and the state that record_of put before the
    // payload.
    EXPECT_EQ(std::vector<std::uint8_t>(walk.records[2].bytes.begin() + 8, walk.records[2].bytes.end()), small);
    EXPECT_EQ(std::vector<std::uint8_t>(walk.records[3].bytes.begin() + 8, walk.records[3].bytes.end()), large);
    if ((c.flags & 1) != 0) {
      EXPECT_LT(walk.records[3].length, 5000);
    }
  }
}

TEST(ResultDbWriter, CompressionThatDoesNotFitIsReported) {
  std::vector<std::uint8_t> noise(4000);
  std::uint32_t x = 12345;
  for (auto& b : noise) {
    // A linear congruential generator with a fixed start gives the same noise on each run, and the
    // unsigned product wraps by definition. The byte is taken from the top because the low bits of
    // such a generator repeat after short periods.
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  std::vector<std::uint8_t> block;
  // The message goes to standard output, so capturing has to start before the call and end right
  // after it. Otherwise the text would land in the test log and the searches below would find
  // nothing.
  testing::internal::CaptureStdout();
  // The capacity of 113 bytes leaves 100 for the stream behind a 13-byte head. 4000 bytes of noise
  // cannot shrink that far, so the call must return false.
  EXPECT_FALSE(lzma_compress_block(noise.data(), noise.size(), 13 + 100, block));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error in compressing output file!\ncompressed size: "), std::string::npos) << out;
  EXPECT_NE(out.find("uncompressed size: 4000\n"), std::string::npos) << out;
  // With the writer's room, incompressible data still gives a block.
  ASSERT_TRUE(lzma_compress_block(noise.data(), noise.size(), compression_capacity(noise.size()), block));
  Bytes decoded;
  // The head of a block is a 64-bit value at 0, one byte at 8 and a 32-bit value at 9, which makes
  // 8 + 1 + 4 = 13 bytes. The compressed stream starts directly behind it, so the decoder gets
  // these values separately and the data from offset 13.
  ASSERT_TRUE(lzma_decode(block.data() + 13, block.size() - 13, block[8], get<std::uint32_t>(block, 9),
                          get<std::uint64_t>(block, 0), decoded));
  EXPECT_EQ(decoded, noise);
}

// A restarted run continues its database: the states from the restart on
// are cut from the main file, so no state marker appears twice.
TEST(ResultDbWriter, ContinuedDatabaseKeepsEarlierStates) {
  ResultVariableNames names;
  // Both storage forms are tried because the cut has to fall on a chunk boundary whether the
  // records behind it are plain or compressed.
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    const auto path = scratch_file("continued.qnt");
    ResultDatabaseWriter w(4, flags, 0, &names);
    w.open(path.string(), false);
    w.write_header();
    // This record comes before the first state marker and belongs to no state block. It must
    // survive the cut, and it is the leading 1 in the record count at the end.
    w.write_record(record_of(1004, 0, std::vector<std::uint8_t>(40, 1)));
    for (int k = 0; k < 5; ++k) {
      w.write_state_marker(k, 0.1f * k);
      w.write_record(record_of(1021, k, std::vector<std::uint8_t>(30, 2)));
    }
    w.close();
    // The writer is closed first, so that the whole file is on disk before it is cut. The cut
    // drops the markers and records of states 3 and 4 and leaves states 0, 1 and 2.
    keep_states_before(path.string(), 3);
    // The run goes on with state 3.
    w.open(path.string(), true);
    // After reopening with true, no header is written: the one from the first run is still at the
    // front. A second header here would stand in the middle of the chunks and break the walk.
    w.write_state_marker(3, 0.3f);
    w.close();
    const Walk walk = walk_chunks(read_file(path), 20, flags != 0);
    ASSERT_EQ(walk.error, "");
    std::vector<int> markers;
    for (const Record& r : walk.records)
      if (r.tag() == 1000) markers.push_back(r.state());
    EXPECT_EQ(markers, (std::vector<int>{0, 1, 2, 3}));
    // One record before the states, a marker and a record for each of the three kept states, and
    // the new marker of state 3 make 1 + 6 + 1 = 8.
    EXPECT_EQ(walk.records.size(), 1u + 2u * 3u + 1u);
    EXPECT_EQ(read_header(read_file(path)).magic, "QNDB");
  }
}

TEST(ResultDbWriter, NameFieldsAreFortyBytes) {
  RecordBuffer r;
  r.put_name("Stress");
  r.put_name(std::string(45, 'a'));
  ASSERT_EQ(r.size(), 80u);
  // A short name is filled up with zeros, so the byte after the six letters is 0. A name of 45
  // letters is cut at 40 and has no closing zero: byte 79, the last of the second field, is still
  // a letter. Readers must therefore stop at 40 bytes and not rely on a terminator.
  EXPECT_EQ(r.data()[6], 0);
  EXPECT_EQ(r.data()[79], 'a');
}

// A record longer than its reserve (and one with none) grows without losing
// or moving a byte: little-endian values, names and runs of floats.
TEST(ResultDbWriter, RecordsGrowBeyondTheirReserve) {
  // Each turn of the loop below adds 4 + 1 + 40 + 12 + 8 = 65 bytes, 2600 in all. Even the reserve
  // of 1000 is passed, so all three cases go through growth, the first one from an empty buffer.
  for (const std::size_t reserve : {std::size_t{0}, std::size_t{4}, std::size_t{1000}}) {
    SCOPED_TRACE(testing::Message() << "reserve " << reserve);
    RecordBuffer r(reserve);
    std::vector<std::uint8_t> expected;
    // The expected bytes are built by shifting, lowest byte first, so they are little-endian
    // whatever the byte order of the machine that runs the test.
    auto le = [&expected](std::uint64_t v, int n) {
      for (int i = 0; i < n; ++i) expected.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (int k = 0; k < 40; ++k) {
      r.put_int(-k);
      le(static_cast<std::uint32_t>(-k), 4);
      r.put_byte(static_cast<std::uint8_t>(k));
      expected.push_back(static_cast<std::uint8_t>(k));
      // Every third name, k = 0 included, has 45 letters and must be cut to 40. The others have k
      // letters and are padded: k = 38 gives 38 letters and two zeros.
      r.put_name(std::string(static_cast<std::size_t>(k % 3 == 0 ? 45 : k), 'n'));
      for (int i = 0; i < 40; ++i) expected.push_back(i < (k % 3 == 0 ? 45 : k) ? 'n' : 0);
      const float f[3] = {1.5f * k, -2.0f, 0.25f};
      r.put_floats(f, 3);
      for (float v : f) {
        std::uint32_t bits;
        // Copying the bytes gives the bit pattern of the float without converting its value and
        // without breaking the aliasing rules.
        std::memcpy(&bits, &v, 4);
        le(bits, 4);
      }
      r.put_double(0.1 * k);
      std::uint64_t bits;
      const double d = 0.1 * k;
      std::memcpy(&bits, &d, 8);
      le(bits, 8);
    }
    ASSERT_EQ(r.size(), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(r.data(), r.data() + r.size()), expected);
  }
}

// The arguments come in another order than the members of RangeEntry, where the limits follow the
// name. Source and kind are fixed to elements and solid part; a test that needs another kind
// changes the entry afterwards.
RangeEntry entry(const char* name, int code, int id, float lo, float hi) {
  return RangeEntry{name, lo, hi, kRangeSourceElements, code, kGroupSolidPart, id};
}

TEST(RangeTable, NormaliseOrdersMergesAndPads) {
  RangeTable t;
  // The table gets six groups, so after normalising each variable fills a block of six entries.
  // Two variables make the 12 entries checked below, with \"Stress XX\" at 0 to 5 and \"Damage\"
  // at 6 to 11.
  t.reset(6);
  // "Stress XX" reported for parts 2 and 5, twice for part 2 (two blocks).
  merge_range_entry(t.groups[1], entry("Stress XX", 0, 12, -1, 4));
  // Same name, kind and ID as the entry before it, so the two become one that spans both: minimum
  // -3 from this one, maximum 4 from the first.
  merge_range_entry(t.groups[1], entry("Stress XX", 0, 12, -3, 2));
  merge_range_entry(t.groups[4], entry("Stress XX", 0, 15, 5, 6));
  merge_range_entry(t.groups[1], entry("Damage", 53, 12, 1e20f, -1e20f));  // nothing fed
  const std::vector<RangeEntry> out = normalise_range_table(t);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[0].group_id, 12);
  EXPECT_EQ(out[0].minimum, -3);
  EXPECT_EQ(out[0].maximum, 4);
  EXPECT_EQ(out[1].group_id, 15);
  // The padding keeps the variable's name, but its group ID and kind are 0, which marks it as
  // belonging to no part.
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(out[i].name, "Stress XX");
    EXPECT_EQ(out[i].group_id, 0);
    EXPECT_EQ(out[i].group_kind, 0);
    EXPECT_EQ(out[i].minimum, 0);
    EXPECT_EQ(out[i].maximum, 0);
  }
  EXPECT_EQ(out[6].name, "Damage");
  EXPECT_EQ(out[6].minimum, 0);  // nothing fed: 0, not +-1e20
  EXPECT_EQ(out[6].maximum, 0);
}

TEST(ResultVariables, NamesCodesAndHistoryPositions) {
  EXPECT_EQ(name_by_code(0), "Stress XX");
  EXPECT_EQ(name_by_code(24), "Displacement Magnitude");
  EXPECT_EQ(name_by_code(52), "Lode angle");
  EXPECT_EQ(name_by_code(58), "Generic vector magnitude");
  // These codes lie in gaps of the numbering or outside it, a negative one included. They must
  // give an empty name and not read beyond a table.
  for (int code : {33, 40, 59, 1000, -1}) EXPECT_EQ(name_by_code(code), "") << code;
  struct Position {
    int code, material, position;
  };
  // Positions count from 0, so 0 is a real place in the history and -1 says that the material does
  // not hold the variable. A caller must test for the negative value before using the result as an
  // offset.
  const Position cases[] = {{1, 1, -1}, {1, 5, 0}, {1, 99, 0}, {3, 1, 6},  {20, 6, 7},   {7, 23, 13},
                            {19, 23, 25}, {24, 29, 0}, {39, 29, 15}, {40, 29, 20}, {3, 39, 0}, {51, 51, 6}};
  for (const Position& p : cases)
    EXPECT_EQ(material_history_index(p.code, p.material), p.position) << p.code << " in " << p.material;
  ResultVariableNames names;
  EXPECT_TRUE(names.has("Blast and SPH impulse intensity"));
  EXPECT_TRUE(names.has("Generic vector magnitude"));
}

TEST(ResultVariables, CataloguePresentFlags) {
  // Parts 1 to 3 use materials 1 (elastic, code 1), 2 (rigid, code 4) and 3 (code 6).
  const std::int32_t part_matid[3] = {1, 2, 3};
  const std::int32_t mat_type[3] = {1, 4, 6};
  // One entry of fail and part stands for one element. The lookup goes through two tables numbered
  // from 1: part 3 has material 3, and material 3 has code 6. A nonzero fail value takes the
  // element out, so its material no longer makes a variable present.
  auto present = [&](std::vector<std::int32_t> fail, std::vector<std::int32_t> part) {
    const auto cat = build_element_variable_catalogue(static_cast<int>(fail.size()), fail.data(), part.data(),
                                                      part_matid, 3, mat_type, 3);
    std::vector<std::string> names;
    for (const auto& e : cat)
      if (e.present) names.emplace_back(e.name);
    return names;
  };
  EXPECT_EQ(present({0}, {1}), (std::vector<std::string>{"Stress", "Strain", "Back Stress", "Effective strain rate",
                                                          "Temperature", "Damage", "Damage initial"}));
  EXPECT_EQ(present({0, 0}, {2, 2}), (std::vector<std::string>{"Temperature"}));  // rigid: no tensor
  EXPECT_TRUE(present({1, 1}, {1, 3}).empty());                                   // all failed
  // The elastic element has failed, so what is present comes from the element of code 6 alone. Its
  // list has the effective plastic strain at index 4, where the elastic list above has the
  // temperature.
  const auto metal = present({1, 0}, {1, 3});
  EXPECT_EQ(metal[4], "Effective plastic strain");
  // The catalogue has a fixed length of 85 entries, even without any element. What depends on the
  // elements is the present flag, not the number of entries.
  EXPECT_EQ(build_element_variable_catalogue(0, nullptr, nullptr, part_matid, 3, mat_type, 3).size(), 85u);
}

TEST(StressMeasures, KnownStates) {
  struct Case {
    const char* what;
    float s[6];
    // By the numbers: 0 is minus the mean stress, 1 the von Mises stress, 2 to 4 the principal
    // stresses in descending order, 5 to 7 the same less the mean, 8 half the spread between the
    // largest and the smallest, 9 the mean over the von Mises stress. The last two run from -1 to
    // 1 and from -30 to 30 between uniaxial compression and tension.
    float expected[12];
  };
  // For a tension of 300 the mean is 100, so the deviatoric values are 200, -100 and -100 and the
  // ratio is 100 / 300. In the first two cases the von Mises stress is 0, and the ratios must come
  // out as 0 instead of a division by zero.
  const Case cases[] = {
      {"zero", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"hydrostatic tension", {100, 100, 100, 0, 0, 0}, {-100, 0, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0}},
      {"uniaxial tension", {300, 0, 0, 0, 0, 0}, {-100, 300, 300, 0, 0, 200, -100, -100, 150, 1.f / 3, 1, 30}},
      {"uniaxial compression", {-300, 0, 0, 0, 0, 0}, {100, 300, 0, 0, -300, 100, 100, -200, 150, -1.f / 3, -1, -30}},
      {"pure shear", {0, 0, 0, 50, 0, 0}, {0, 86.60254f, 50, 0, -50, 50, 0, -50, 50, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StressMeasures m = stress_measures(c.s);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[static_cast<std::size_t>(i)], c.expected[i], 1e-3) << i;
  }
}

// One element block in memory (no pools): a single hexahedron whose
// per-point arrays the test fills.
struct OneHex {
  static constexpr int kPoints = 8;
  std::int32_t fail[1] = {0};
  std::int32_t part[1] = {1};
  std::int32_t lochis[1] = {1};
  std::int32_t node[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Tensors take six values per point in the order xx, yy, zz, xy and then the other two shears,
  // and rotations take nine. Point p therefore starts at 6 * p or 9 * p.
  double stress[6 * kPoints] = {};
  double strain[6 * kPoints] = {};
  double deps[6 * kPoints] = {};
  double rmat[9 * kPoints] = {};
  std::vector<double> history;
  std::int32_t part_matid[1] = {1};
  std::int32_t mat_type[1] = {1};
  std::int32_t hist_count[100] = {};

  explicit OneHex(int material_code, int hist) : history(static_cast<std::size_t>(kPoints * hist)) {
    mat_type[0] = material_code;
    // The counts are indexed by material code less 1, so the code given must lie between 1 and
    // 100. With a wrong entry here, the rows of the history would be read at the wrong stride.
    hist_count[material_code - 1] = hist;
    // Elements 0, 4 and 8 are the diagonal, which makes each point's frame the global one. Left at
    // zero, the matrix would turn any stress into zeros.
    for (int p = 0; p < kPoints; ++p) rmat[9 * p] = rmat[9 * p + 4] = rmat[9 * p + 8] = 1;
    // Each value equals its own index, so a value read back from a record tells exactly which
    // history slot it came from.
    for (std::size_t i = 0; i < history.size(); ++i) history[i] = static_cast<double>(i);
  }
  // The result holds pointers into this object and copies no data. The OneHex must outlive it and
  // must not be moved or copied in the meantime; the tests keep both in the same scope.
  ElementBlockArrays arrays() const {
    ElementBlockArrays a;
    a.fail = fail;
    a.part = part;
    a.lochis = lochis;
    a.node = node;
    a.stress = stress;
    a.strain = strain;
    a.deps = deps;
    a.rmat = rmat;
    a.history = history.data();
    a.history_length = static_cast<std::int64_t>(history.size());
    a.part_matid = part_matid;
    a.mat_type = mat_type;
    a.material_count = 1;
    a.hist_count = hist_count;
    a.hist_codes = 100;
    return a;
  }
  static ElementBlockHeader header() {
    ElementBlockHeader h;
    h.part_count = 1;
    h.group_count = 0;  // no ranges: part user IDs need the model
    h.element_count = 1;
    h.active_count = 1;
    h.points = kPoints;
    h.reduced_points = kPoints;
    h.nodes_per_element = 8;
    h.type_code = 2;
    // The strain rate is the increment divided by this step, so 0.5 doubles it and a forgotten
    // division would show.
    h.time_step = 0.5f;
    return h;
  }
};

// Writes records with `write` and returns them as read back.
template <typename Write>
std::vector<Record> written(Write write) {
  // The names are declared before the writer, which is given their address, so they are destroyed
  // after it.
  ResultVariableNames names;
  const auto path = scratch_file("block.qnt");
  ResultDatabaseWriter w(4, kFlagCompressed, 0, &names);
  w.open(path.string(), false);
  write(w);
  w.close();
  // No file header is written here, so the walk starts at offset 0 and not at 20. It is told to
  // expect compression because the writer was made with that flag.
  Walk walk = walk_chunks(read_file(path), 0, true);
  // A fatal assertion returns without a value and cannot be used in a function that returns one.
  // The failure is recorded here, and the callers stop at their own check of the record count.
  EXPECT_EQ(walk.error, "");
  return walk.records;
}

// Record 1021: G, then per variable name, source, code and G kinds, IDs,
// minima and maxima. A variable that solid and shell parts both carry,
// with its two runs of entries side by side, still gives blocks of G; a
// variable of the second group only has its entry first, then the padding.
TEST(RangeTable, RecordHoldsGEntriesPerVariableBlock) {
  RangeTable t;
  t.reset(2);
  RangeEntry shell = entry("Stress XX", 0, 7, -2, 3);
  shell.group_kind = kGroupShellPart;
  // This entry and the next share name, code and ID 7 and differ in the kind alone. That is enough
  // to keep them apart: they are not merged and each gets a block of its own.
  merge_range_entry(t.groups[0], entry("Stress XX", 0, 7, -1, 4));
  merge_range_entry(t.groups[0], shell);
  merge_range_entry(t.groups[1], entry("Damage", 53, 9, 0.5f, 0.75f));
  const std::vector<RangeEntry> normalised = normalise_range_table(t);
  ASSERT_EQ(normalised.size(), 6u);
  const auto records = written([&](ResultDatabaseWriter& w) { write_range_table(w, 3, 2, normalised); });
  ASSERT_EQ(records.size(), 1u);
  const Record& r = records[0];
  EXPECT_EQ(r.tag(), 1021);
  EXPECT_EQ(r.state(), 3);
  // A block is the 40-byte name, two words for source and code, and four runs of G = 2 words: 40 +
  // 8 + 32 = 80 bytes. With the 12-byte head, the record of three blocks has 252 bytes.
  constexpr std::size_t kBlock = 40 + 8 + 4 * 4 * 2;
  ASSERT_EQ(r.bytes.size(), 12 + 3 * kBlock);
  EXPECT_EQ(r.i32(2), 2);
  struct Block {
    const char* name;
    std::vector<std::int32_t> head;  // source, code, kinds, IDs
    std::vector<float> ranges;       // minima, maxima
  };
  const Block blocks[] = {
      {"Stress XX", {kRangeSourceElements, 0, kGroupSolidPart, 0, 7, 0}, {-1, 0, 4, 0}},
      {"Stress XX", {kRangeSourceElements, 0, kGroupShellPart, 0, 7, 0}, {-2, 0, 3, 0}},
      {"Damage", {kRangeSourceElements, 53, kGroupSolidPart, 0, 9, 0}, {0.5f, 0, 0.75f, 0}},
  };
  for (std::size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    // i32 takes a word index and f32_at a byte offset, hence the division by 4 below. In the first
    // block, at 12, the source is word 52 / 4 = 13, and the minima start 64 bytes in, behind the
    // name and six words.
    const std::size_t at = 12 + b * kBlock;
    EXPECT_EQ(r.name_at(at), blocks[b].name);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(r.i32((at + 40) / 4 + k), blocks[b].head[k]) << k;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(r.f32_at(at + 64 + 4 * k), blocks[b].ranges[k]) << k;
  }
}

float point_value(const Record& r, int point, int component, int per_point) {
  // The values start at byte 56, behind four words and the 40-byte name. With six components,
  // component 0 of point 3 is at 56 + 4 * 18 = 128.
  return r.f32_at(56 + 4 * (per_point * point + component));
}

// A uniaxial stress of 100 along the direction turned 30 degrees about z,
// stored in the point's rotated frame, is written as that global stress.
TEST(ElementRecords, RotatedUniaxialStressReadsBackGlobal) {
  OneHex hex(1, 9);
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // With the axis n = (c, s, 0) the global stress is 100 times n_i * n_j: xx is 75, yy 25 and xy
  // about 43.3.
  const double sigma[6] = {100 * c * c, 100 * s * s, 0, 100 * c * s, 0, 0};
  for (int p = 0; p < OneHex::kPoints; ++p) {
    // R by columns: rotation about z by 30 degrees.
    double* m = hex.rmat + 9 * p;
    // The first three numbers are the first column, the rotated x axis seen in global directions.
    // Stored by rows, the matrix would turn the other way and the sign of xy would flip.
    const double r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::copy(r, r + 9, m);
    // Stored stress: uniaxial 100 along the rotated frame's first axis.
    hex.stress[6 * p] = 100;
    // Engineering shear strain 0.2 in the rotated frame.
    hex.strain[6 * p + 3] = 0.2;
  }
  const auto a = hex.arrays();
  const auto records = written([&](ResultDatabaseWriter& w) {
    write_element_tensor_field(w, OneHex::header(), a, "Stress", field_code::stress);
    write_element_tensor_field(w, OneHex::header(), a, "Strain", field_code::strain);
  });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].i32(3), 4001);
  EXPECT_EQ(records[0].name_at(16), "Stress");
  ASSERT_EQ(records[0].bytes.size(), 56u + 8u * 24u);
  for (int p = 0; p < OneHex::kPoints; ++p)
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(point_value(records[0], p, k, 6), sigma[k], 1e-4) << p << " " << k;
  // Tensor shear 0.1 turned by 30 degrees: xx = -yy = 2 * 0.1 * c * s, xy = 0.1 (c^2 - s^2).
  EXPECT_NEAR(point_value(records[1], 0, 0, 6), -0.2 * c * s, 1e-6);
  // In numbers, xx is about -0.0866, yy 0.0866 and xy 0.05. If the engineering shear were not
  // halved before the rotation, all three would come out twice as large.
  EXPECT_NEAR(point_value(records[1], 0, 1, 6), 0.2 * c * s, 1e-6);
  EXPECT_NEAR(point_value(records[1], 0, 3, 6), 0.1 * (c * c - s * s), 1e-6);
}

TEST(ElementRecords, TensorZerosForNanFailedAndRigid) {
  struct Case {
    const char* what;
    int material_code, failed;
    bool nan;
  };
  // NaN clears a single point, while a failed element or the rigid material with code 4 clears all
  // eight.
  for (const Case& c : {Case{"NaN", 1, 0, true}, Case{"failed", 1, 1, false}, Case{"rigid", 4, 0, false}}) {
    SCOPED_TRACE(c.what);
    OneHex hex(c.material_code, 9);
    hex.fail[0] = c.failed;
    for (int p = 0; p < OneHex::kPoints; ++p) hex.stress[6 * p] = 7;
    // The NaN sits in component 4 of point 3, but the check reads component 0. One bad component
    // must therefore clear the whole tensor of its point and leave the other points at 7.
    if (c.nan) hex.stress[6 * 3 + 4] = std::numeric_limits<double>::quiet_NaN();
    const auto a = hex.arrays();
    const auto records =
        written([&](ResultDatabaseWriter& w) { write_element_tensor_field(w, OneHex::header(), a, "Stress", 4001); });
    ASSERT_EQ(records.size(), 1u);
    for (int p = 0; p < OneHex::kPoints; ++p) {
      const bool zero = !c.nan || p == 3;
      EXPECT_EQ(point_value(records[0], p, 0, 6), zero ? 0.0f : 7.0f) << p;
    }
  }
}

TEST(ElementRecords, EffectiveValuesUseTensorShear) {
  OneHex hex(1, 9);
  for (int p = 0; p < OneHex::kPoints; ++p) {
    hex.deps[6 * p + 3] = 0.2;    // engineering shear increment
    hex.stress[6 * p] = 300;      // uniaxial: effective stress 300
  }
  const auto a = hex.arrays();
  const auto records = written([&](ResultDatabaseWriter& w) {
    write_element_derived_scalar(w, OneHex::header(), a, "Effective stress", field_code::stress);
    write_element_derived_scalar(w, OneHex::header(), a, "Effective strain rate", field_code::strain_rate);
  });
  ASSERT_EQ(records.size(), 2u);
  // The derived record carries 3999, while the tensor record made from the same field code carries
  // 4001, so a reader can tell the two apart.
  EXPECT_EQ(records[0].i32(3), 3999);
  EXPECT_NEAR(point_value(records[0], 5, 0, 1), 300, 1e-3);
  // Tensor shear 0.1 over a step of 0.5: sqrt(2/3 * 2 * 0.01) / 0.5.
  EXPECT_NEAR(point_value(records[1], 5, 0, 1), std::sqrt(2.0 / 3.0 * 0.02) / 0.5, 1e-6);
}

TEST(ElementRecords, HistoryScalarsFromTheMaterialsPositions) {
  struct Case {
    const char* what;
    int material_code, hist;
    bool named;
    int code;
    int position;  // -1: zeros
  };
  // The same number means different things on the two paths: code 1 goes to a material's plastic
  // strain position when written as a scalar field, but gives zeros as a named variable of the
  // elastic material. Where a material has no position, the record is still written, filled with
  // zeros.
  const Case cases[] = {
      {"user material 12, named 60", 12, 30, true, 60, 10},
      {"user material 12, named 10", 12, 30, true, 10, -1},
      {"elastic, named 1", 1, 9, true, 1, -1},
      {"elastic, damage", 1, 9, false, 4, 7},
      {"metal code 6, plastic strain", 6, 20, false, 1, 0},
      {"elastic, plastic strain", 1, 9, false, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneHex hex(c.material_code, c.hist);
    const auto a = hex.arrays();
    const auto records = written([&](ResultDatabaseWriter& w) {
      if (c.named)
        write_element_named_variable(w, OneHex::header(), a, "Named", c.code);
      else
        write_element_scalar_field(w, OneHex::header(), a, "Scalar", c.code);
    });
    ASSERT_EQ(records.size(), 1u);
    for (int p = 0; p < OneHex::kPoints; ++p) {
      // history[i] = i: point p's position g sits at p * hist + g.
      const float expected = c.position < 0 ? 0.0f : static_cast<float>(p * c.hist + c.position);
      EXPECT_EQ(point_value(records[0], p, 0, 1), expected) << p;
    }
  }
}

// SPH fields go out in ascending particle ID with ranges per SPH group;
// the failed-particle record lists storage indices.
TEST(ParticleRecords, SphSortedByIdWithGroupRanges) {
  // Entry k is the storage index of the particle that goes out k-th. The other arrays stay in
  // storage order, so failed, group and coord are looked up through this one.
  const std::int32_t order[3] = {2, 0, 1};  // IDs 30, 10, 20 stored as 10, 20, 30 by index 1, 2, 0
  const std::int32_t failed[3] = {0, 1, 0};
  const std::int32_t group[3] = {0, 0, 1};
  const std::int32_t group_ids[2] = {7, 9};
  // The input has four floats per particle, the fourth not being part of the vector. The output
  // has three, so the second particle's X is 12 bytes after the first one's.
  const float coord[12] = {1, 2, 3, 0.5f, 4, 5, 6, 0.5f, 7, 8, 9, 0.5f};
  const SphHeader h{4, 3, 2, 3};
  RangeTable table;
  const auto records = written([&](ResultDatabaseWriter& w) {
    // The field writers add their ranges to the writer's own table, so it has to be sized before
    // them. It is copied out at the end because the writer is gone once written returns. Three
    // groups for two SPH parts leave one to show the padding.
    w.ranges().reset(3);
    write_sph_vector_field(w, h, order, failed, group, group_ids, coord, nullptr, "Coordinate", 2000);
    write_sph_failed(w, h, order, failed, nullptr);
    table = w.ranges();
  });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tag(), 1013);
  EXPECT_EQ(records[0].i32(2), 2000);
  EXPECT_EQ(records[0].f32_at(52), 7.0f);  // storage index 2 first
  EXPECT_EQ(records[0].f32_at(52 + 12), 1.0f);
  EXPECT_EQ(records[1].bytes.size(), 12u);
  EXPECT_EQ(records[1].i32(2), 1);  // storage index of the failed particle
  // Group 0 saw particle 0 only (particle 1 failed); group 1 particle 2.
  ASSERT_EQ(table.groups[0].size(), 3u);  // X, Y, Z
  EXPECT_EQ(table.groups[0][0].name, "Coordinate X");
  EXPECT_EQ(table.groups[0][0].group_id, 7);
  EXPECT_EQ(table.groups[0][0].minimum, 1.0f);
  EXPECT_EQ(table.groups[0][0].maximum, 1.0f);
  EXPECT_EQ(table.groups[1][2].minimum, 9.0f);
  EXPECT_EQ(table.groups[1][2].group_id, 9);
  EXPECT_EQ(table.groups[2][0].group_id, 0);  // beyond the SPH parts
}

TEST(ParticleRecords, SubDomainFlagsAndInactiveRanges) {
  // Zero means active here. The record turns this round and stores 1 for an active particle, as
  // the checks on bytes 20 and 21 show, and the count of active particles is 2.
  const std::int32_t active[3] = {0, 1, 0};
  const std::int32_t none[3] = {1, 1, 1};
  const float values[3] = {2, 3, 4};
  RangeTable table;
  const auto records = written([&](ResultDatabaseWriter& w) {
    w.ranges().reset(2);
    write_particle_flags(w, 1, active, 55, 4001, 3);
    write_particle_scalar_field(w, 1, 0, active, 55, 4001, values, "Pressure", 3);
    write_particle_scalar_field(w, 1, 1, none, 56, 4001, values, "Pressure", 3);
    table = w.ranges();
  });
  ASSERT_EQ(records.size(), 3u);
  // Five words and one byte for each of the three particles make 23 bytes; the flags are not
  // padded to a whole word.
  ASSERT_EQ(records[0].bytes.size(), 23u);
  EXPECT_EQ(records[0].i32(2), 55);
  EXPECT_EQ(records[0].i32(4), 2);  // active particles
  EXPECT_EQ(records[0].bytes[20], 1);
  EXPECT_EQ(records[0].bytes[21], 0);
  EXPECT_EQ(records[1].i32(4), 3996);
  EXPECT_EQ(records[1].name_at(20), "Pressure");
  EXPECT_EQ(table.groups[0][0].minimum, 2.0f);
  EXPECT_EQ(table.groups[0][0].maximum, 4.0f);
  EXPECT_EQ(table.groups[1][0].minimum, 0.0f);  // nothing active: 0 and 0
  EXPECT_EQ(table.groups[1][0].maximum, 0.0f);
  EXPECT_EQ(table.groups[1][0].group_kind, kGroupParticleDomain);
}

// Rebar bars of two parts (IDs 7 and 9) and a third rebar part without a
// bar: activity, one field with its ranges per rebar part, and the ranges
// of the bars' end nodes (a node of status 1 left out).
TEST(ConnectorRecords, RebarActivityFieldsAndRanges) {
  constexpr int kBars = 3;
  // Each bar has a row of 100 integers and 100 reals whose slots are numbered from 1, so slot 11
  // is index 10. Parts and nodes are numbered from 1 as well.
  std::vector<std::int32_t> ints(100 * kBars, 0);
  std::vector<double> reals(100 * kBars, 0.0);
  struct Bar {
    int part, node1, node2, failed;
    double stress;
  };
  const Bar bars[kBars] = {{1, 1, 2, 0, 150.0}, {2, 2, 3, 1, -40.0}, {1, 3, 4, 0, 60.0}};
  for (int b = 0; b < kBars; ++b) {
    ints[100 * b + 5] = bars[b].part;  // slot 6: rebar part
    ints[100 * b + 6] = bars[b].node1;
    ints[100 * b + 7] = bars[b].node2;
    ints[100 * b + 8] = bars[b].failed;
    reals[100 * b + 10] = bars[b].stress;  // slot 11: axial stress
  }
  const std::int32_t part_ids[3] = {7, 9, 11};
  RebarBarTable table{kBars, ints.data(), reals.data(), 3, part_ids};
  // Less the initial coordinates, node 3 has moved by 5 in Y and node 4 by -8 in Z, while nodes 1
  // and 2 have not moved. The large value at node 4 would show at once if its status were ignored.
  const double coord[12] = {0, 0, 0, 1, 0, 0, 2, 5, 0, 3, 0, -8};
  const double initial[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  const std::int32_t status[4] = {0, 0, 0, 1};
  RangeTable ranges;
  const auto records = written([&](ResultDatabaseWriter& w) {
    w.ranges().reset(4);
    write_rebar_active(w, 5, table);
    write_rebar_field(w, 5, table, 11, "Axial stress");
    add_rebar_node_ranges(w, table, 4, status, coord, initial, 2003);
    ranges = w.ranges();
  });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tag(), 1030);
  EXPECT_EQ(records[0].state(), 5);
  EXPECT_EQ(words_from(records[0], 2), (std::vector<std::int32_t>{0, 1, 0}));
  EXPECT_EQ(records[1].tag(), 1031);
  EXPECT_EQ(records[1].name_at(8), "Axial stress");
  ASSERT_EQ(records[1].bytes.size(), 48u + 4u * kBars);
  EXPECT_EQ(records[1].f32_at(48), 150.0f);
  EXPECT_EQ(records[1].f32_at(52), -40.0f);  // a failed bar is written too
  EXPECT_EQ(records[1].f32_at(56), 60.0f);

  const std::vector<RangeEntry> table_entries = normalise_range_table(ranges);
  auto entry = [&](const std::string& name, int group) {
    int seen = 0;
    // The counter goes up on a matching name alone, because && does not evaluate its right side
    // otherwise. The result is thus the group-th entry of that name, which relies on the
    // normalised table listing a variable's groups in order.
    for (const RangeEntry& e : table_entries)
      if (e.name == name && seen++ == group) return e;
    ADD_FAILURE() << name << " " << group;
    return RangeEntry{};
  };
  // Every bar counts; the part without bars gets 0 and 0; G pads to 4.
  const RangeEntry p7 = entry("Axial stress", 0), p9 = entry("Axial stress", 1), empty = entry("Axial stress", 2);
  EXPECT_EQ(p7.minimum, 60.0f);
  EXPECT_EQ(p7.maximum, 150.0f);
  EXPECT_EQ(p7.source, kRangeSourceRebar);
  EXPECT_EQ(p7.code, 53);
  EXPECT_EQ(p7.group_kind, kGroupRebarPart);
  EXPECT_EQ(p7.group_id, 7);
  EXPECT_EQ(p9.minimum, -40.0f);
  EXPECT_EQ(p9.group_id, 9);
  EXPECT_EQ(empty.group_id, 11);
  EXPECT_EQ(empty.minimum, 0.0f);
  EXPECT_EQ(empty.maximum, 0.0f);
  EXPECT_EQ(entry("Axial stress", 3).group_id, 0);
  // Displacements: part 7 over nodes 1, 2, 3 (node 4 has status 1), part 9
  // over nodes 2 and 3; four entries (X, Y, Z and the magnitude).
  EXPECT_EQ(entry(std::string(name_by_code(22)), 0).maximum, 5.0f);
  // Bar 3 ends at node 4, so the minimum would be -8 if that node were counted.
  EXPECT_EQ(entry(std::string(name_by_code(23)), 0).minimum, 0.0f);
  EXPECT_EQ(entry(std::string(name_by_code(24)), 1).maximum, 5.0f);
  EXPECT_EQ(entry(std::string(name_by_code(24)), 1).source, kRangeSourceRebar);
}

// Fragments, glue lines, spot welds and vector-group entries, field by
// field; an empty fragment is 24 words, a glue line of one point has it.
TEST(ConnectorRecords, FragmentGlueWeldAndGroupLayouts) {
  const float velocity[3] = {1, 2, 3}, centre[3] = {4, 5, 6}, spin[3] = {7, 8, 9};
  float shape[9];
  // Velocity, centre, spin and shape together hold 1 to 18 in the order of the record, so a single
  // loop can check all 18 floats and would notice any swapped group.
  for (int k = 0; k < 9; ++k) shape[k] = 10.0f + k;
  const std::int32_t members[2] = {41, 42};
  double glue[20] = {}, weld_reals[40] = {};
  // The slots are indices into the point's row of 20. The record stores them in the order 16, 17,
  // 18 and then 12, not in ascending order.
  glue[16] = 0.5, glue[17] = 0.25, glue[18] = 0.125, glue[12] = 0.75;
  std::int32_t weld_ints[40] = {};
  weld_ints[0] = 101, weld_ints[20] = 102;
  for (int p = 0; p < 2; ++p)
    for (int k = 12; k <= 18; ++k) weld_reals[20 * p + k] = 100.0 * p + k;
  const double weld_values[2] = {3.5, 4.5};
  const std::int32_t list[3] = {5, 6, 7};
  const double vectors[6] = {1, 2, 3, 4, 5, 6};
  const auto records = written([&](ResultDatabaseWriter& w) {
    // Without members the count is 0 and the list may be null. The record then ends after six
    // words and 18 floats, 96 bytes; the two members of the next fragment bring it to 104.
    write_fragment(w, 2, 0, 1, 0, 2.5f, velocity, centre, spin, shape, nullptr);
    write_fragment(w, 2, 2, 8, 2, 1.5f, velocity, centre, spin, shape, members);
    write_glue_line(w, 2, 33, 1, 1, glue);
    write_spot_weld(w, 2, 44, 2, weld_values, weld_ints, weld_reals);
    write_group_list(w, 2, 55, 3, list);
    write_group_vectors(w, 2, 55, -1, 6, vectors);
  });
  ASSERT_EQ(records.size(), 6u);
  const Record& empty = records[0];
  EXPECT_EQ(empty.tag(), 1053);
  ASSERT_EQ(empty.bytes.size(), 96u);
  EXPECT_EQ(empty.i32(2), 100);
  EXPECT_EQ(empty.i32(3), 1);
  EXPECT_EQ(empty.f32_at(16), 2.5f);
  EXPECT_EQ(empty.i32(5), 0);
  for (int k = 0; k < 18; ++k) EXPECT_EQ(empty.f32_at(24 + 4 * k), static_cast<float>(k + 1)) << k;
  ASSERT_EQ(records[1].bytes.size(), 104u);
  EXPECT_EQ(records[1].i32(3), 8);
  EXPECT_EQ(records[1].i32(5), 2);
  EXPECT_EQ(words_from(records[1], 24), (std::vector<std::int32_t>{41, 42}));

  const Record& line = records[2];
  EXPECT_EQ(line.tag(), 1054);
  ASSERT_EQ(line.bytes.size(), 36u);
  EXPECT_EQ(words_from(line, 2).front(), 33);
  EXPECT_EQ(line.i32(3), 1);
  EXPECT_EQ(line.i32(4), 1);
  EXPECT_EQ(line.f32_at(20), 0.5f);
  EXPECT_EQ(line.f32_at(24), 0.25f);
  EXPECT_EQ(line.f32_at(28), 0.125f);
  EXPECT_EQ(line.f32_at(32), 0.75f);

  const Record& weld = records[3];
  EXPECT_EQ(weld.tag(), 1055);
  // The head is four words and the two weld values. Each point adds 32 bytes: its integer, the six
  // reals of slots 13 to 18 and last the real of slot 12. The filled values show point and slot,
  // so 113 is slot 13 of the second point.
  ASSERT_EQ(weld.bytes.size(), 24u + 2u * 32u);
  EXPECT_EQ(weld.i32(2), 44);
  EXPECT_EQ(weld.i32(3), 2);
  EXPECT_EQ(weld.f32_at(16), 3.5f);
  EXPECT_EQ(weld.f32_at(20), 4.5f);
  for (int p = 0; p < 2; ++p) {
    const std::size_t at = 24 + 32 * static_cast<std::size_t>(p);
    EXPECT_EQ(weld.i32(at / 4), 101 + p);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(weld.f32_at(at + 4 + 4 * k), static_cast<float>(100.0 * p + 13 + k));
    EXPECT_EQ(weld.f32_at(at + 28), static_cast<float>(100.0 * p + 12));
  }

  EXPECT_EQ(records[4].tag(), 1056);
  EXPECT_EQ(words_from(records[4], 2), (std::vector<std::int32_t>{55, 5, 6, 7}));
  EXPECT_EQ(records[5].tag(), 1057);
  // The count passed is the number of single values, not of vectors: six doubles are stored as six
  // floats, 24 bytes behind a head of four words. The -1 goes through to the record unchanged.
  ASSERT_EQ(records[5].bytes.size(), 16u + 24u);
  EXPECT_EQ(records[5].i32(2), 55);
  EXPECT_EQ(records[5].i32(3), -1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(records[5].f32_at(16 + 4 * k), static_cast<float>(k + 1));
}

}  // namespace
