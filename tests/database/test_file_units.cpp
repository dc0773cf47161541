#include "core/database/file_units.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class FileUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quentar_units_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    close_all_units();
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
  }
  fs::path dir_;
};

std::span<const std::byte> bytes_of(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

TEST_F(FileUnits, FormattedLinesAreWrittenAndReadBack) {
  const auto p = path("a.txt");
  ASSERT_TRUE(open_unit(7, p));
  EXPECT_TRUE(unit_is_open(7));
  EXPECT_NE(unit_file(7), nullptr);
  EXPECT_EQ(unit_path(7), p);
  EXPECT_TRUE(write_line(7, "first"));
  EXPECT_TRUE(write_text(7, "sec"));
  EXPECT_TRUE(write_line(7, "ond"));
  EXPECT_TRUE(write_line(7, ""));
  ASSERT_TRUE(close_unit(7));
  EXPECT_FALSE(unit_is_open(7));
  EXPECT_EQ(unit_file(7), nullptr);
  EXPECT_EQ(slurp(p), "first\nsecond\n\n");

  put(p, "one\r\ntwo\nthree");
  ASSERT_TRUE(open_unit(8, p, {.status = UnitStatus::old_file, .action = UnitAction::read}));
  std::string line;
  std::vector<std::string> lines;
  while (read_line(8, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(FileUnits, OpenStatusesFollowTheClassicRules) {
  const auto p = path("s.txt");
  std::string error;
  EXPECT_FALSE(open_unit(10, p, {.status = UnitStatus::old_file}, &error));
  EXPECT_NE(error.find("s.txt"), std::string::npos);
  EXPECT_FALSE(unit_is_open(10));

  put(p, "old content that is long\n");
  EXPECT_FALSE(open_unit(10, p, {.status = UnitStatus::new_file}));
  EXPECT_EQ(slurp(p), "old content that is long\n");

  // "unknown" written from the start: the file ends after the new lines.
  ASSERT_TRUE(open_unit(10, p, {.status = UnitStatus::unknown}));
  write_line(10, "new");
  close_unit(10);
  EXPECT_EQ(slurp(p), "new\n");

  // "unknown" at the end: appended.
  ASSERT_TRUE(open_unit(10, p, {.status = UnitStatus::unknown, .position = UnitPosition::append}));
  write_line(10, "more");
  close_unit(10);
  EXPECT_EQ(slurp(p), "new\nmore\n");

  // "replace" empties the file even when nothing is written.
  ASSERT_TRUE(open_unit(10, p, {.status = UnitStatus::replace}));
  close_unit(10);
  EXPECT_EQ(slurp(p), "");

  // A read followed by a write cuts the file after the record read.
  put(p, "a\nb\nc\n");
  ASSERT_TRUE(open_unit(10, p, {.status = UnitStatus::old_file}));
  std::string line;
  ASSERT_TRUE(read_line(10, line));
  write_line(10, "X");
  close_unit(10);
  EXPECT_EQ(slurp(p), "a\nX\n");

  // A directory cannot be opened as a file.
  EXPECT_FALSE(open_unit(10, dir_.string(), {.status = UnitStatus::old_file}));
}

TEST_F(FileUnits, ReopeningAUnitClosesTheEarlierFile) {
  ASSERT_TRUE(open_unit(11, path("x1")));
  write_line(11, "to x1");
  ASSERT_TRUE(open_unit(11, path("x2")));
  write_line(11, "to x2");
  close_unit(11);
  EXPECT_EQ(slurp(path("x1")), "to x1\n");
  EXPECT_EQ(slurp(path("x2")), "to x2\n");
}

TEST_F(FileUnits, BinaryRecordsCarryLittleEndianLengthMarkers) {
  const auto p = path("b.bin");
  ASSERT_TRUE(open_unit(98, p, {.status = UnitStatus::replace, .form = UnitForm::unformatted}));
  const std::int32_t head[2] = {3, 0x01020304};
  const std::string tail = "xyz";
  ASSERT_TRUE(write_record(98, {std::as_bytes(std::span(head)), bytes_of(tail)}));
  ASSERT_TRUE(write_record(98, std::span<const std::byte>()));  // empty record
  ASSERT_TRUE(close_unit(98));

  const std::string raw = slurp(p);
  ASSERT_EQ(raw.size(), 4u + 11u + 4u + 4u + 4u);
  const unsigned char expect_head[] = {11, 0, 0, 0, 3, 0, 0, 0, 4, 3, 2, 1, 'x', 'y', 'z', 11, 0, 0, 0,
                                       0,  0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(raw.data(), expect_head, sizeof expect_head), 0);

  ASSERT_TRUE(open_unit(98, p, {.status = UnitStatus::old_file, .form = UnitForm::unformatted}));
  std::vector<std::byte> data;
  ASSERT_EQ(read_record(98, data), RecordStatus::ok);
  ASSERT_EQ(data.size(), 11u);
  std::int32_t back[2];
  std::memcpy(back, data.data(), 8);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[1], 0x01020304);
  EXPECT_EQ(std::memcmp(data.data() + 8, "xyz", 3), 0);
  ASSERT_EQ(read_record(98, data), RecordStatus::ok);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(read_record(98, data), RecordStatus::end_of_file);
  ASSERT_TRUE(rewind_unit(98));
  EXPECT_EQ(read_record(98, data), RecordStatus::ok);
  EXPECT_EQ(data.size(), 11u);
}

TEST_F(FileUnits, DamagedRecordsAreReportedAsErrors) {
  const UnitOptions old_binary{.status = UnitStatus::old_file, .form = UnitForm::unformatted};
  std::vector<std::byte> data;
  // Trailing marker that does not match the leading one.
  put(path("bad1"), std::string("\x02\0\0\0ab\x03\0\0\0", 10));
  ASSERT_TRUE(open_unit(20, path("bad1"), old_binary));
  EXPECT_EQ(read_record(20, data), RecordStatus::error);
  // Record cut short.
  put(path("bad2"), std::string("\x08\0\0\0ab", 6));
  ASSERT_TRUE(open_unit(21, path("bad2"), old_binary));
  EXPECT_EQ(read_record(21, data), RecordStatus::error);
  // Partial length marker.
  put(path("bad3"), std::string("\x08\0", 2));
  ASSERT_TRUE(open_unit(22, path("bad3"), old_binary));
  EXPECT_EQ(read_record(22, data), RecordStatus::error);
  // Negative length.
  put(path("bad4"), std::string("\xff\xff\xff\xff", 4));
  ASSERT_TRUE(open_unit(23, path("bad4"), old_binary));
  EXPECT_EQ(read_record(23, data), RecordStatus::error);
  // A damaged length of nearly 2 GB in a file of a few bytes: the buffer
  // never grows far beyond what the file holds.
  put(path("bad5"), std::string("\xf0\xff\xff\x7f" "abcdef", 10));
  ASSERT_TRUE(open_unit(24, path("bad5"), old_binary));
  std::vector<std::byte> fresh;
  EXPECT_EQ(read_record(24, fresh), RecordStatus::error);
  EXPECT_LE(fresh.capacity(), std::size_t{1} << 25);
}

TEST_F(FileUnits, TransfersOfTheWrongKindOrOnClosedUnitsFail) {
  ASSERT_TRUE(open_unit(30, path("f.txt")));
  ASSERT_TRUE(open_unit(31, path("u.bin"), {.form = UnitForm::unformatted}));
  const std::string s = "abc";
  EXPECT_FALSE(write_record(30, bytes_of(s)));
  EXPECT_FALSE(write_line(31, "abc"));
  EXPECT_FALSE(write_line(32, "abc"));
  EXPECT_FALSE(write_record(32, bytes_of(s)));
  std::vector<std::byte> data;
  EXPECT_EQ(read_record(30, data), RecordStatus::error);
  EXPECT_EQ(read_record(32, data), RecordStatus::error);
  EXPECT_FALSE(open_unit(kStdoutUnit, path("nope")));
  EXPECT_TRUE(close_unit(33));  // closing a unit that is not open does nothing
}

TEST_F(FileUnits, CloseWithDeleteAndScratchFiles) {
  const auto p = path("gone.txt");
  ASSERT_TRUE(open_unit(40, p));
  write_line(40, "x");
  ASSERT_TRUE(close_unit(40, true));
  EXPECT_FALSE(fs::exists(p));

  ASSERT_TRUE(open_unit(41, "", {.status = UnitStatus::scratch, .form = UnitForm::unformatted}));
  const std::string s = "scratch";
  ASSERT_TRUE(write_record(41, bytes_of(s)));
  ASSERT_TRUE(rewind_unit(41));
  std::vector<std::byte> data;
  ASSERT_EQ(read_record(41, data), RecordStatus::ok);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()), "scratch");
  EXPECT_TRUE(unit_path(41).empty());
}

TEST_F(FileUnits, StandardOutputIsUnitSix) {
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(write_line(kStdoutUnit, " hello"));
  EXPECT_TRUE(flush_unit(kStdoutUnit));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " hello\n");
  EXPECT_EQ(unit_file(kStdoutUnit), stdout);
  EXPECT_TRUE(unit_is_open(kStdoutUnit));
}

// An error path that closes every unit and then ends the process without the
// normal flush of the C library still leaves every written line in its file.
TEST_F(FileUnits, CloseAllUnitsKeepsWhatWasWrittenOnAnErrorPath) {
  const auto p1 = path("info");
  const auto p2 = path("side");
  EXPECT_EXIT(
      {
        open_unit(7, p1);
        open_unit(98, p2, {.form = UnitForm::unformatted});
        write_line(7, "last report line");
        const std::string s = "rec";
        write_record(98, bytes_of(s));
        close_all_units();
        ::_exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(slurp(p1), "last report line\n");
  EXPECT_EQ(slurp(p2).size(), 4u + 3u + 4u);

  ASSERT_TRUE(open_unit(7, p1));
  close_all_units();
  EXPECT_FALSE(unit_is_open(7));
}

// Failures of writes to a full device reach the failure handler with the
// unit, the file and the error; a write into the stream buffer succeeds and
// the failure shows at the flush, a large write fails at once.
struct SeenFailure {
  int unit = 0;
  std::string path;
  int error_number = 0;
  int calls = 0;
};
SeenFailure& seen_failure() {
  static SeenFailure seen;
  return seen;
}

TEST_F(FileUnits, FailedWritesFlushesAndClosesGoToTheFailureHandler) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  set_unit_failure_handler([](int unit, const std::string& p, int error_number) {
    seen_failure() = {unit, p, error_number, seen_failure().calls + 1};
  });
  const std::string big(1 << 20, 'x');
  const struct {
    const char* what;
    bool (*transfer)(const std::string& big);
  } cases[] = {
      {"flush", [](const std::string&) { return write_line(50, "short") && flush_unit(50); }},
      {"close", [](const std::string&) { return write_line(50, "short") && close_unit(50); }},
      {"flush of all units", [](const std::string&) {
         write_line(50, "short");
         flush_all_units();
         return seen_failure().calls == 0;
       }},
      {"large line", [](const std::string& text) { return write_line(50, text); }},
      {"large text", [](const std::string& text) { return write_text(50, text); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen_failure() = {};
    ASSERT_TRUE(open_unit(50, "/dev/full", {.action = UnitAction::write}));
    EXPECT_FALSE(c.transfer(big));
    EXPECT_EQ(seen_failure().calls, 1);
    EXPECT_EQ(seen_failure().unit, 50);
    EXPECT_EQ(seen_failure().path, "/dev/full");
    EXPECT_EQ(seen_failure().error_number, ENOSPC);
    close_all_units();  // quiet: an error path must not report again
    EXPECT_EQ(seen_failure().calls, 1);
  }
  // A record of an unformatted unit likewise.
  seen_failure() = {};
  ASSERT_TRUE(open_unit(51, "/dev/full", {.form = UnitForm::unformatted, .action = UnitAction::write}));
  EXPECT_FALSE(write_record(51, bytes_of(big)));
  EXPECT_EQ(seen_failure().unit, 51);

  // Without a handler the calls only report false; the standard streams
  // never reach the handler.
  set_unit_failure_handler(nullptr);
  seen_failure() = {};
  ASSERT_TRUE(open_unit(50, "/dev/full", {.action = UnitAction::write}));
  EXPECT_FALSE(write_line(50, big));
  EXPECT_EQ(seen_failure().calls, 0);
}

}  // namespace

namespace {

struct RowCase {
  const char* row;
  int column;  // the first field that is not a finite number, 0: none
};

// Fields are split at blanks and where numbers touch; an exponent of three
// digits without its "E" stays one field.
TEST(FiniteRows, TheFirstFieldThatIsNotAFiniteNumberIsFound) {
  const RowCase cases[] = {
      {" 0.100000E-05         7  0.12345E+01  0.50000-100", 0},
      {" 0.100000E-05         7-0.12345E+01-0.50000-100  0.10000+303", 0},
      {" 0.100000E-05         7          NaN  0.10000E+01", 3},
      {" 0.100000E-05         7  0.10000E+01    -Infinity", 4},
      {" 0.100000E-05         7-0.12345E+01-0.50000-100          Inf", 5},
      {" 0.100000E-05 *************  0.1E+01", 2},
      {" 0.100000E-05         7  0.12345E+01      +Infinity", 4},
      {" 1.000000e-06  nan  2.0e+00", 2},
      {" 1.000000e-06  1.0e+00  -inf", 3},
      {"", 0},
  };
  for (const RowCase& c : cases) EXPECT_EQ(first_non_finite_field(c.row), c.column) << c.row;
}

// A row that is not finite is held back on a marked unit only; headers and
// the rows of other units are written as they are.
TEST_F(FileUnits, RowsThatAreNotFiniteAreHeldBackOnMarkedUnits) {
  reset_finite_rows();
  require_finite_rows(120, 121);
  const auto marked = path("marked.out");
  const auto other = path("other.txt");
  ASSERT_TRUE(open_unit(120, marked));
  ASSERT_TRUE(open_unit(122, other));
  EXPECT_TRUE(write_line(120, "#! Spin {Spin [1/s]}"));
  EXPECT_TRUE(write_line(120, "#% NaN title"));
  EXPECT_TRUE(write_line(120, " 0.000000E+00  0.10000E+01"));
  EXPECT_EQ(first_non_finite_row().column, 0);
  EXPECT_TRUE(write_line(120, " 0.100000E-05          NaN"));
  EXPECT_TRUE(write_line(120, " 0.200000E-05  0.10000E+01    -Infinity"));
  EXPECT_TRUE(write_line(122, " NaN"));
  const NonFiniteRow row = first_non_finite_row();
  EXPECT_EQ(row.unit, 120);
  EXPECT_EQ(row.column, 2);
  EXPECT_EQ(row.path, marked);
  close_all_units();
  EXPECT_EQ(slurp(marked), "#! Spin {Spin [1/s]}\n#% NaN title\n 0.000000E+00  0.10000E+01\n");
  EXPECT_EQ(slurp(other), " NaN\n");
  reset_finite_rows();
  EXPECT_EQ(first_non_finite_row().column, 0);
  // A writer without a unit notes its row itself; the first noted counts.
  note_non_finite_row("state.out", 3);
  note_non_finite_row("other.out", 2);
  EXPECT_EQ(first_non_finite_row().path, "state.out");
  EXPECT_EQ(first_non_finite_row().column, 3);
  reset_finite_rows();
}

}  // namespace
