// The case bundle beside a restart dump: what it packs, in which order, and
// what unpacking writes (never outside the output folder).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/extensions/case_bundle.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;

struct BundleRecord {
  std::int32_t type = 0;
  std::string name;
  std::string content;
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void put_int(std::string& out, std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// One record as the format frames it: L, type, the 40-byte name, the content.
std::string record(std::int32_t type, const std::string& name, const std::string& content) {
  std::string out;
  put_int(out, static_cast<std::int32_t>(44 + content.size()));
  put_int(out, type);
  std::string field = name.substr(0, 40);
  field.resize(40, '\0');
  return out + field + content;
}

std::string header_record() {
  std::string value;
  put_int(value, 1);
  return record(1, "QUENTAR DATABASE DATA", value);
}

// Splits a bundle into its records; the lengths must frame the file exactly.
std::vector<BundleRecord> records_of(const std::string& bytes) {
  std::vector<BundleRecord> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::int32_t length = 0, type = 0;
    EXPECT_LE(at + 48, bytes.size());
    if (at + 48 > bytes.size()) break;
    std::memcpy(&length, bytes.data() + at, 4);
    std::memcpy(&type, bytes.data() + at + 4, 4);
    EXPECT_GE(length, 44);
    EXPECT_LE(at + 4 + static_cast<std::size_t>(length), bytes.size());
    const char* name = bytes.data() + at + 8;
    EXPECT_EQ(name[39], '\0');
    out.push_back({type, std::string(name, strnlen(name, 40)), bytes.substr(at + 48, length - 44)});
    at += 4 + static_cast<std::size_t>(length);
  }
  return out;
}

class CaseBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = quentar_test::unique_test_folder("quentar_bundle");
    fs::remove_all(root_);
    out_ = root_ / "out";
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string folder() const { return out_.string() + "/"; }
  std::string dump() const { return (out_ / "quentar_database1.bin").string(); }
  fs::path bundle() const { return out_ / "quentar_database1.dat"; }

  fs::path root_, out_;
};

TEST(CaseBundleName, LastFourCharactersBecomeDat) {
  EXPECT_EQ(case_bundle_name("quentar_database3.bin"), "quentar_database3.dat");
  EXPECT_EQ(case_bundle_name("run/dump_x"), "run/du.dat");
  EXPECT_EQ(case_bundle_name("ab"), ".dat");
}

// Text files whose name holds ".out" or ".info" anywhere, in name order, then
// the database files as bytes; folders, other files and empty files are left
// out; a last line without its line end gets one. Unpacked into an empty
// folder they come back as packed.
TEST_F(CaseBundle, PacksListedFilesInNameOrderAndUnpacksThem) {
  write_bytes(out_ / "node.out", "# nodes\n 1 2\n");
  write_bytes(out_ / "energy.out", "# energy\n 0.0 1.0");  // no final line end
  write_bytes(out_ / "quentar.info", "report\n");
  write_bytes(out_ / "x.outline", "outline\n");
  write_bytes(out_ / "notes.txt", "not packed\n");
  write_bytes(out_ / "empty.out", "");
  fs::create_directories(out_ / "a.out");
  const std::string database("\x01\x00\x00\x00\xff\n\r", 7);
  write_bytes(out_ / "quentar.qnt", database);
  write_bytes(out_ / "quentar_0000.qnt", std::string("state\0", 6));
  write_bytes(out_ / "quentar.bnfo", "bnfo");

  write_case_bundle(folder(), dump());
  const std::vector<BundleRecord> got = records_of(read_bytes(bundle()));
  const std::vector<BundleRecord> expected = {
      {1, "QUENTAR DATABASE DATA", std::string("\x01\x00\x00\x00", 4)},
      {2, "energy.out", "# energy\n 0.0 1.0\n"},
      {2, "node.out", "# nodes\n 1 2\n"},
      {2, "quentar.info", "report\n"},
      {2, "x.outline", "outline\n"},
      {3, "quentar.qnt", database},
      {3, "quentar_0000.qnt", std::string("state\0", 6)},
      {3, "quentar.bnfo", "bnfo"},
  };
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_EQ(got[k].type, expected[k].type);
    EXPECT_EQ(got[k].name, expected[k].name);
    EXPECT_EQ(got[k].content, expected[k].content);
  }

  const fs::path restored = root_ / "restored";
  fs::create_directories(restored);
  extract_case_bundle(restored.string(), dump());  // a folder given without its "/"
  for (std::size_t k = 1; k < expected.size(); ++k)
    EXPECT_EQ(read_bytes(restored / expected[k].name), expected[k].content) << expected[k].name;
  EXPECT_FALSE(fs::exists(restored / "notes.txt"));
  EXPECT_FALSE(fs::exists(restored / "empty.out"));
}

// No database and no listed file: no bundle, and a bundle an earlier dump
// left under that name goes (it would not match this dump). A missing
// "quentar_0000.qnt" ends the packing before "quentar.bnfo".
TEST_F(CaseBundle, NothingToPackGivesNoBundleAndAMissingDatabaseFileEndsIt) {
  write_bytes(out_ / "notes.txt", "x\n");
  write_bytes(bundle(), header_record());
  write_case_bundle(folder(), dump());
  EXPECT_FALSE(fs::exists(bundle()));

  write_bytes(out_ / "quentar.qnt", "db");
  write_bytes(out_ / "quentar.bnfo", "bnfo");
  write_case_bundle(folder(), dump());
  const std::vector<BundleRecord> got = records_of(read_bytes(bundle()));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].name, "quentar.qnt");
}

// Bundles a user may be handed: records whose name is not a plain file name
// are skipped (nothing written outside the output folder), a length that
// is negative or runs past the end stops the unpacking with what came
// before it kept, a zero length is passed over.
TEST_F(CaseBundle, UnpackingRefusesPathsAndStopsAtBadLengths) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> written;
  };
  std::string negative;
  put_int(negative, -1);
  std::string too_long;
  put_int(too_long, 1000);
  std::string zero;
  put_int(zero, 0);
  std::string name39(39, 'n');
  const std::vector<Case> cases = {
      {"first length -1", negative + record(2, "energy.out", "1\n"), {}},
      {"negative length later", header_record() + record(2, "energy.out", "1\n") + negative +
                                    record(2, "node.out", "2\n"),
       {"energy.out"}},
      {"length beyond the end", header_record() + record(2, "energy.out", "1\n") + too_long + "short",
       {"energy.out"}},
      {"length shorter than the head", header_record() + std::string("\x08\x00\x00\x00", 4) + "12345678" +
                                           record(2, "node.out", "2\n"),
       {}},
      {"zero length passed over", zero + header_record() + zero + record(2, "node.out", "2\n"), {"node.out"}},
      {"unknown type skipped", record(7, "other.out", "?") + record(3, "quentar.qnt", "q"), {"quentar.qnt"}},
      {"path names refused",
       record(2, "../escape.out", "x") + record(2, "/tmp/abs.out", "x") + record(2, "a/b.out", "x") +
           record(2, "a\\b.out", "x") + record(2, ".", "x") + record(2, "..", "x") + record(2, "..hidden", "x") +
           record(2, "", "x") + record(2, std::string(40, 'z'), "x") + record(2, name39, "ok\n") +
           record(2, "energy.out", "1\n"),
       {"energy.out", name39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = root_ / "t";
    fs::remove_all(target);
    fs::create_directories(target / "a");
    write_bytes(bundle(), c.bytes);
    extract_case_bundle(target.string() + "/", dump());
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(target))
      if (entry.is_regular_file()) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written);
    EXPECT_FALSE(fs::exists(root_ / "escape.out"));
    EXPECT_FALSE(fs::exists("/tmp/abs.out"));
  }
}

// Entries already in the output folder stay as they are: a link is not
// followed, a folder not replaced, a file not overwritten.
TEST_F(CaseBundle, UnpackingLeavesExistingEntriesAlone) {
  const fs::path outside = root_ / "outside.txt";
  write_bytes(outside, "keep\n");
  const fs::path target = root_ / "t";
  fs::create_directories(target / "node.out");
  fs::create_symlink(outside, target / "energy.out");
  write_bytes(target / "part.out", "rows of the run\n");
  write_bytes(bundle(), header_record() + record(2, "energy.out", "1\n") + record(2, "node.out", "2\n") +
                            record(2, "part.out", "3\n") + record(2, "dt.out", "4\n"));
  EXPECT_EQ(extract_case_bundle(target.string(), dump()), (std::vector<std::string>{"dt.out"}));
  EXPECT_EQ(read_bytes(outside), "keep\n");
  EXPECT_TRUE(fs::is_symlink(target / "energy.out"));
  EXPECT_TRUE(fs::is_directory(target / "node.out"));
  EXPECT_EQ(read_bytes(target / "part.out"), "rows of the run\n");
  EXPECT_EQ(read_bytes(target / "dt.out"), "4\n");
}

// A listed file whose name does not fit the 40-byte field is left out, the
// rest is packed.
TEST_F(CaseBundle, LongNamesAreLeftOut) {
  write_bytes(out_ / (std::string(40, 'l') + ".out"), "long\n");
  write_bytes(out_ / "energy.out", "1\n");
  write_case_bundle(folder(), dump());
  const std::vector<BundleRecord> got = records_of(read_bytes(bundle()));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].name, "energy.out");
}

}  // namespace

namespace {

// Only the trailing rows of the given time go; headers, earlier rows and
// tables that do not end in rows of that time stay as they are.
TEST_F(CaseBundle, RowsOfTheDumpTimeAreDroppedFromTheEndOnly) {
  const struct {
    const char* what;
    std::string text, expected;
  } cases[] = {
      {"two rows of the time", "# t x\n 0.100000E-05 1\n 0.381779E-05 2\n 0.381779E-05 3\n",
       "# t x\n 0.100000E-05 1\n"},
      {"no line end at the end", "# t\n 0.1E-05 1\n 0.381779E-05 2", "# t\n 0.1E-05 1\n"},
      {"a later row ends it", " 0.381779E-05 1\n 0.47E-05 2\n", " 0.381779E-05 1\n 0.47E-05 2\n"},
      {"an ID table", "# id name\n 1 a\n 2 b\n", "# id name\n 1 a\n 2 b\n"},
      {"only the header", "# t x\n 0.381779E-05 2\n", "# t x\n"},
      {"text after the number", " 0.381779E-05x 2\n", " 0.381779E-05x 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(out_ / "t.out", c.text);
    drop_rows_at_time((out_ / "t.out").string(), 3.81779e-6);
    EXPECT_EQ(read_bytes(out_ / "t.out"), c.expected);
  }
}

}  // namespace
