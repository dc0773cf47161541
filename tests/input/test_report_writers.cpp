/*
 * Checks the text report, the attention log and the unformatted side file by calling the writers
 * and reading the files back. The fixture opens the three units in a temporary folder of its own;
 * a test writes first and then fetches the lines, which closes the units. The writers share global
 * state, namely the echo and suppression switches and the node number hook, so it is reset around
 * every fixture test. Expected texts are exact to the character, since column positions are part
 * of what is checked. The title test needs no files, and the last test opens the units through
 * open_report_files instead of the fixture.
 */
#include "core/input/report_writers.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"

namespace fs = std::filesystem;

namespace {

// Process ID and test name make up the folder name, so tests running at the same time do not write
// into each other's files.
class ReportWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change global switches and install hooks, and a failed one may stop early, so the
    // state is reset here as well as in TearDown.
    reset_report_writers();
    dir_ = fs::temp_directory_path() /
           ("quentar_report_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(open_unit(kReportUnit, file("info"), {.status = UnitStatus::replace}));
    ASSERT_TRUE(open_unit(kAttUnit, file("att"), {.status = UnitStatus::replace}));
    ASSERT_TRUE(open_unit(kBnfoUnit, file("bnfo"), {.status = UnitStatus::replace, .form = UnitForm::unformatted}));
  }
  void TearDown() override {
    // The units are closed before their folder is removed, so no open file is left pointing into
    // it.
    close_all_units();
    reset_report_writers();
    fs::remove_all(dir_);
  }
  std::string file(const char* name) const { return (dir_ / name).string(); }
  // Reads in binary mode, so sizes and bytes are those on disk, which the side file test counts. A
  // file that cannot be opened gives an empty string.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The lines of a report file after closing all units.
  std::vector<std::string> lines_of(const char* name) {
    // Closing puts buffered output on disk, but it closes the other units too: a test has to
    // finish its writing before the first call. A later call for another file just reads.
    close_all_units();
    std::vector<std::string> lines;
    std::istringstream in(slurp(file(name)));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  fs::path dir_;
};

const std::string kTetLabel = "  Linear tetrahedra           ";  // 30 characters

// The arguments are label, value, label width and a switch; with switch 0 the label stands alone,
// and with width 0 the line is empty. A shorter label is pushed right: 20 characters in a width of
// 30 get 10 leading blanks.
TEST_F(ReportWriters, EchoIntPlacesTheValueAfterTheLabelColumn) {
  echo_int(kTetLabel, 1234, 30, 1);
  echo_int(kTetLabel, -5, 30, 1);
  echo_int("[ NUMBER OF NODES ]", 0, 19, 0);
  echo_int("anything", 7, 0, 0);
  echo_int("twenty characters...", 42, 30, 1);
  echo_int(kTetLabel, std::numeric_limits<std::int32_t>::min(), 30, 1);
  echo_int(kTetLabel, 1, 10, 1);  // a longer label is cut to its column
  echo_blank_line();
  const auto lines = lines_of("info");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], kTetLabel + "1234");
  // The minus sign replaces the last label character, so the digits of negative and positive
  // values start in the same column.
  EXPECT_EQ(lines[1], kTetLabel.substr(0, 29) + "-5");  // minus in column 30
  EXPECT_EQ(lines[1].find('-'), 29u);
  EXPECT_EQ(lines[2], "[ NUMBER OF NODES ]");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], std::string(10, ' ') + "twenty characters...42");
  // The smallest 32-bit integer needs 11 characters with its sign, one more than the field, so ten
  // stars are printed after the whole label.
  EXPECT_EQ(lines[5], kTetLabel + "**********");
  EXPECT_EQ(lines[6], "  Linear t1");
  EXPECT_EQ(lines[7], "");
}

// report_label pads to 30 and keeps a longer label whole; fitted_report_label
// pads or cuts to its length; echo_heading writes its text as it is.
TEST_F(ReportWriters, ReportLabelsAndHeadings) {
  // With the two leading blanks this makes 42 characters: report_label returns them all, while
  // fitted_report_label keeps 30, the blanks and 28 of the text. A negative length gives an empty
  // label.
  const std::string long_text(40, 'x');
  struct Case {
    std::string got, want;
  } cases[] = {
      {report_label("Part ID"), "  Part ID" + std::string(21, ' ')},
      {report_label(long_text), "  " + long_text},
      {report_label(""), std::string(30, ' ')},
      {fitted_report_label("Part ID"), "  Part ID" + std::string(21, ' ')},
      {fitted_report_label(long_text), "  " + long_text.substr(0, 28)},
      {fitted_report_label("Density", 29), "  Density" + std::string(20, ' ')},
      {fitted_report_label("Density", 5), "  Den"},
      {fitted_report_label("Density", -3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  echo_heading("[ TIME ]");
  echo_heading("  " + long_text);
  const auto lines = lines_of("info");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[ TIME ]");
  EXPECT_EQ(lines[1], "  " + long_text);
}

// The notation is chosen from the value before rounding: 9999.996 stays fixed and becomes
// "10000.", while 1e4 itself gets an exponent. At the lower end 1.0e-5 is still fixed, but
// 9.999999747378752e-6, just below it, is not. A three-digit exponent drops the E, as in
// "1.0000-300".
TEST_F(ReportWriters, RealValueTexts) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {1234.5, "1234.5"},         {5.0, "5."},
      {0.0, "0."},                {-0.5, "-0.5"},
      {0.001234, "0.001234"},     {9999.996, "10000."},
      {12345.678, "1.2346E+04"},  {0.000001, "1.0000E-06"},
      {1.0e-300, "1.0000-300"},   {0.1, "0.1"},
      {100.0, "100."},            {1e4, "1.0000E+04"},
      {1.0e-5, "0.00001"},        {9.999999747378752e-6, "1.0000E-05"},
      {-12345.678, "-1.2346E+04"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(report_real_text(c.x), c.text) << c.x;
  // Three significant digits for the unit variant.
  EXPECT_EQ(report_real_text(3.14159, 3), "3.14");
  // The same limit that cuts 3.14159 to 3.14 leaves 1234.5 with all its digits.
  EXPECT_EQ(report_real_text(1234.5, 3), "1234.5");
  // Integers have ten characters including the sign: -999999999 just fits, and -1000000000 needs
  // eleven and turns into stars.
  EXPECT_EQ(report_int_text(2147483647), "2147483647");
  EXPECT_EQ(report_int_text(-999999999), "-999999999");
  EXPECT_EQ(report_int_text(-1000000000), "**********");
}

// Text is stripped of blanks at both ends and cut at 160 characters; a blank text leaves the label
// alone on its line.
TEST_F(ReportWriters, EchoRealAndEchoText) {
  echo_real(kTetLabel, 0.1, 30, 1);
  echo_real(kTetLabel, -12345.678, 30);
  echo_text("  Title                       ", "   A model  ", 30);
  echo_text("  Title                       ", "     ", 30);
  echo_text("  T", std::string(200, 'x'), 3);
  const auto lines = lines_of("info");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kTetLabel + "0.1");
  EXPECT_EQ(lines[1], kTetLabel.substr(0, 29) + "-1.2346E+04");
  EXPECT_EQ(lines[2], "  Title                       A model");
  EXPECT_EQ(lines[3], "  Title                       ");
  EXPECT_EQ(lines[4], "  T" + std::string(160, 'x'));
}

// The file is read with slurp while its unit is open. lines_of would close the unit first, and the
// text would then be on disk even without a flush. The integer line written before the text must
// have arrived too.
TEST_F(ReportWriters, EchoTextFlushesTheReport) {
  echo_int(kTetLabel, 3, 30, 1);
  echo_text("  Name ", "abc", 7);
  // Still open: what was written is already in the file.
  EXPECT_EQ(slurp(file("info")), kTetLabel + "3\n  Name abc\n");
}

// First and last are indexes counted from 1, both included, and may run downwards. Seventeen IDs
// take three lines of 8, 8 and 1. The total of eight lines also shows that the calls marked
// "nothing" do not even leave an empty line.
TEST_F(ReportWriters, IdListsEightPerLine) {
  std::vector<std::int32_t> ids(17);
  for (int i = 0; i < 17; ++i) ids[i] = i + 1;
  echo_id_list(ids.data(), 1, 17, 0);
  echo_id_list(ids.data(), 17, 1, 0);
  echo_id_list(ids.data(), 1, 0, 0);  // last index 0: nothing
  echo_id_list(ids.data(), 1, 3, 2);  // unknown mode: nothing
  echo_id_list(ids.data(), 0, 3, 0);  // index outside the array: nothing
  // Mode 1 sends the IDs through this hook, so 2 and 3 print as 200 and 300; mode 0 prints them
  // unchanged although the hook is still set.
  set_node_i2u_hook([](std::int32_t i) { return i * 100; });
  echo_id_list(ids.data(), 2, 3, 1);
  echo_id_list(ids.data(), 2, 3, 0);
  const auto lines = lines_of("info");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "         1         2         3         4         5         6         7         8");
  EXPECT_EQ(lines[1], "         9        10        11        12        13        14        15        16");
  EXPECT_EQ(lines[2], "        17");
  EXPECT_EQ(lines[3], "        17        16        15        14        13        12        11        10");
  EXPECT_EQ(lines[5], "         1");
  EXPECT_EQ(lines[6], "       200       300");
  EXPECT_EQ(lines[7], "         2         3");
}

// Three rising neighbours become "1..3", but a pair stays "5, 6", and a falling sequence is listed
// in full. Numbers have eight characters here, so 123456789 prints as eight stars. The text is
// filled with blanks to 100 characters after two leading ones.
TEST_F(ReportWriters, IdRangesAreCompressed) {
  auto pad = [](const std::string& text) { return "  " + text + std::string(100 - text.size(), ' '); };
  const std::int32_t a[] = {1, 2, 3, 7};
  const std::int32_t b[] = {5, 6};
  const std::int32_t c[] = {9};
  const std::int32_t d[] = {1, 2, 3};
  const std::int32_t e[] = {123456789, 4};
  echo_id_ranges(a, 1, 4, 0);
  echo_id_ranges(b, 1, 2, 0);
  echo_id_ranges(c, 1, 1, 0);
  echo_id_ranges(d, 3, 1, 0);  // downwards: 3, 2, 1 is no run
  echo_id_ranges(d, 1, 0, 0);  // nothing
  echo_id_ranges(d, -1, 2, 0); // index outside the array: nothing
  echo_id_ranges(e, 1, 2, 0);
  set_node_i2u_hook([](std::int32_t i) { return i + 10; });
  echo_id_ranges(d, 1, 3, 1);
  const auto lines = lines_of("info");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], pad("1..3, 7"));
  EXPECT_EQ(lines[1], pad("5, 6"));
  EXPECT_EQ(lines[2], pad("9"));
  EXPECT_EQ(lines[3], pad("3, 2, 1"));
  EXPECT_EQ(lines[4], pad("********, 4"));
  EXPECT_EQ(lines[5], pad("11..13"));
}

// Every ID has four digits, so twelve of them with separators make 12*4 + 11*2 = 70 characters,
// which does not yet close a line. The thirteenth brings it to 76, hence the upper bound below.
TEST_F(ReportWriters, LongIdRangeListsWrapAfterSeventyCharacters) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 60; ++i) ids.push_back(1000 + 2 * i);  // no runs
  echo_id_ranges(ids.data(), 1, static_cast<int>(ids.size()), 0);
  const auto lines = lines_of("info");
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 102u);
    ASSERT_EQ(lines[i].substr(0, 2), "  ");
    std::string text(lines[i].substr(2));
    text.erase(text.find_last_not_of(' ') + 1);
    // A line is closed once it holds more than 70 characters.
    EXPECT_GT(text.size(), i + 1 < lines.size() ? 70u : 0u);
    EXPECT_LE(text.size(), 76u);
    // The separator is put back between lines, because a line ends in its last number without a
    // comma.
    joined += (i == 0 ? "" : ", ") + text;
  }
  std::string expect;
  for (std::size_t i = 0; i < ids.size(); ++i) expect += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
  EXPECT_EQ(joined, expect);
}

// Values stand 12 characters apart, and a minus sign uses up one of the two blanks between them.
// The first value has no blanks before it, so 16 values after a label of one character make 1 +
// 16*12 - 2 = 191.
TEST_F(ReportWriters, RealLists) {
  const double v[] = {1.0, -2.0, 12345.678};
  echo_real_list(kTetLabel, v, 30, 3);
  // Starts at -2.0, so that the first value is negative and its sign takes the last label column,
  // as in echo_int.
  echo_real_list(kTetLabel, v + 1, 30, 1);
  echo_real_list(kTetLabel, v, 30, 0);
  std::vector<double> many(20, 1.0);
  echo_real_list("L", many.data(), 1, 20);  // at most 16 values
  const auto lines = lines_of("info");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kTetLabel + "1.0000E+00 -2.0000E+00  1.2346E+04");
  EXPECT_EQ(lines[1], kTetLabel.substr(0, 29) + "-2.0000E+00");
  EXPECT_EQ(lines[2], kTetLabel);
  EXPECT_EQ(lines[3].size(), 1u + 16u * 12u - 2u);
}

// The last argument is the number of characters for the value. Unlike the report, the log cuts an
// integer that is too long: 123456 in 5 gives "12345", without stars. Of the reals, 0.5, 0 and the
// value near 1e-5 get eight decimals, while 2.0 and -0.5 get an exponent.
TEST_F(ReportWriters, AttentionLogLines) {
  const std::string label = "  Tolerance                   ";
  att_int(label, 123456, 30, 5);
  att_int(label, 42, 30, 8);
  att_int(label, -3, 30, 4);
  att_int(label, 1, 30, 0);
  att_int(label, 1, 0, 0);
  att_real(label, 0.5, 30, 12);
  att_real(label, 2.0, 30, 10);
  att_real(label, -0.5, 30, 11);
  att_real(label, 0.0, 30, 10);
  att_real(label, 9.999999747378752e-6, 30, 10);
  att_text("lbl", "   abc", 3, 6);
  // The blanks in front of abc move behind it, and the six characters are then right-aligned in
  // ten, which gives four blanks, "abc" and three blanks.
  att_text("lbl", "   abc", 3, 10);
  att_text("lbl", "   abcdef", 3, 4);
  att_blank_line();
  const auto lines = lines_of("att");
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], label + "12345");
  EXPECT_EQ(lines[1], label + "42      ");
  EXPECT_EQ(lines[2], label.substr(0, 29) + "-3  ");
  EXPECT_EQ(lines[3], label);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], label + "0.50000000  ");
  EXPECT_EQ(lines[6], label + "2.0000E+00");
  EXPECT_EQ(lines[7], label.substr(0, 29) + "-5.0000E-01");
  EXPECT_EQ(lines[8], label + "0.00000000");
  EXPECT_EQ(lines[9], label + "0.00001000");
  EXPECT_EQ(lines[10], "lbl" + std::string("abc   "));
  EXPECT_EQ(lines[11], "lbl" + std::string("    abc   "));
  EXPECT_EQ(lines[12], "lbl" + std::string("abcd"));
  EXPECT_EQ(lines[13], "");
}

TEST_F(ReportWriters, WritersWithoutCallersYet) {
  // Number, blank and unit share the one field: 10 + 1 + 8 characters are filled up to 24 here,
  // while the field of 8 in the next call leaves just "m/" of "m/s".
  echo_real_unit("  Density  ", 7.85e-9, 11, 24, "ton/mm^3");
  echo_real_unit("  Speed    ", -3.14159, 11, 8, "m/s");
  // Single precision values have their own form with a zero before the point, 0.1500E+01, where
  // the double writers print 1.5000E+00.
  echo_single_real("  Scale", 1.5f, 7, 14);
  echo_label("[ HEAD ]", 10);
  att_single_real("  Scale", -1.5f, 7, 11);
  att_label("x", 3);
  EXPECT_EQ(format_int_left(42), "42        ");
  EXPECT_EQ(format_int_left(-7), "-7        ");
  const auto info = lines_of("info");
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[0], "  Density  7.8500E-09 ton/mm^3     ");
  EXPECT_EQ(info[1], "  Speed   -3.14 m/");
  EXPECT_EQ(info[2], "  Scale0.1500E+01    ");
  EXPECT_EQ(info[3], "  [ HEAD ]");
  const auto att = lines_of("att");
  ASSERT_EQ(att.size(), 2u);
  EXPECT_EQ(att[0], "  Scal-0.1500E+01");
  EXPECT_EQ(att[1], "  x");
}

// A record holds a kind and an identifier, 8 bytes together, followed by the values. A count of 0
// or below writes these 8 bytes alone.
TEST_F(ReportWriters, SideFileRecords) {
  const std::int32_t ints[] = {10, 20, 30};
  const float floats[] = {1.5f, -2.0f};
  const double doubles[] = {0.25};
  bnfo_write_ints(4, 77, ints, 3);
  bnfo_write_ints(5, 78, ints, 0);
  bnfo_write_ints(5, 79, ints, -2);
  bnfo_write_floats(6, 80, floats, 2);
  bnfo_write_doubles(7, 81, doubles, 1);
  close_all_units();
  const std::string raw = slurp(file("bnfo"));
  // The 4 bytes on either side are the length marks of an unformatted record. The sum is 28 + 2*16
  // + 24 + 24 = 108 bytes.
  EXPECT_EQ(raw.size(), (4 + 20 + 4) + 2 * (4 + 8 + 4) + (4 + 16 + 4) + (4 + 16 + 4));

  // Opened as an existing file, since the replace status used in SetUp would empty it before it is
  // read.
  ASSERT_TRUE(open_unit(kBnfoUnit, file("bnfo"), {.status = UnitStatus::old_file, .form = UnitForm::unformatted}));
  std::vector<std::byte> rec;
  std::int32_t w[5];
  ASSERT_EQ(read_record(kBnfoUnit, rec), RecordStatus::ok);
  ASSERT_EQ(rec.size(), 20u);
  std::memcpy(w, rec.data(), 20);
  EXPECT_EQ((std::vector<std::int32_t>(w, w + 5)), (std::vector<std::int32_t>{4, 77, 10, 20, 30}));
  ASSERT_EQ(read_record(kBnfoUnit, rec), RecordStatus::ok);
  EXPECT_EQ(rec.size(), 8u);  // n = 0: kind and identifier only
  ASSERT_EQ(read_record(kBnfoUnit, rec), RecordStatus::ok);
  EXPECT_EQ(rec.size(), 8u);
  ASSERT_EQ(read_record(kBnfoUnit, rec), RecordStatus::ok);
  ASSERT_EQ(rec.size(), 16u);
  float f[2];
  // Offset 8 skips kind and identifier. The bytes are copied out because the buffer holds plain
  // bytes, not floats.
  std::memcpy(f, rec.data() + 8, 8);
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[1], -2.0f);
  ASSERT_EQ(read_record(kBnfoUnit, rec), RecordStatus::ok);
  ASSERT_EQ(rec.size(), 16u);
  double dv;
  std::memcpy(&dv, rec.data() + 8, 8);
  EXPECT_EQ(dv, 0.25);
  EXPECT_EQ(read_record(kBnfoUnit, rec), RecordStatus::end_of_file);
}

// Calls every writer once.
void write_everything() {
  const std::int32_t ids[] = {1, 2, 3};
  const double reals[] = {1.0};
  const float floats[] = {1.0f};
  // The suppression test picks report lines by their index, so a change in the order of these
  // calls changes what it must expect.
  echo_blank_line();
  echo_int("a", 1, 5, 1);
  echo_real("a", 1.0, 5);
  echo_text("a", "text", 5);
  echo_id_list(ids, 1, 3, 0);
  echo_id_ranges(ids, 1, 3, 0);
  echo_real_list("a", reals, 5, 1);
  echo_real_unit("a", 1.0, 5, 10, "m");
  echo_single_real("a", 1.0f, 5, 12);
  echo_label("a", 5);
  att_blank_line();
  att_int("a", 1, 5, 3);
  att_real("a", 1.0, 5, 12);
  att_text("a", "t", 5, 3);
  att_single_real("a", 1.0f, 5, 12);
  att_label("a", 5);
  bnfo_write_ints(1, 1, ids, 3);
  bnfo_write_floats(1, 1, floats, 1);
  bnfo_write_doubles(1, 1, reals, 1);
}

// The units are open here, so the empty files are due to the switch alone. copy_title writes to no
// file and does not depend on it.
TEST_F(ReportWriters, NothingIsWrittenWhileEchoIsOff) {
  echo_enabled = 0;
  write_everything();
  int flag = -1;
  std::string target;
  copy_title("  Title", target, flag);  // still works
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(target, "Title  ");
  close_all_units();
  EXPECT_EQ(fs::file_size(file("info")), 0u);
  EXPECT_EQ(fs::file_size(file("att")), 0u);
  EXPECT_EQ(fs::file_size(file("bnfo")), 0u);
}

TEST_F(ReportWriters, SuppressionHidesOnlyTheParameterEcho) {
  echo_suppressed = 1;
  write_everything();
  const auto info = lines_of("info");
  // Left: the blank line, the ID list, the ID ranges and the real list.
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[0], "");
  EXPECT_EQ(info[1], "         1         2         3");
  EXPECT_EQ(info[2].substr(0, 6), "  1..3");
  EXPECT_EQ(info[3], "    a1.0000E+00");
  // Six log calls give six lines: the suppression switch leaves the attention log untouched.
  EXPECT_EQ(lines_of("att").size(), 6u);
}

// Passes when write_everything returns normally; there is no output to compare.
TEST_F(ReportWriters, WritersOnClosedFilesDoNotFail) {
  close_all_units();
  write_everything();  // echo on, but nothing open: nothing happens
  SUCCEED();
}

// The length of the source sets how many characters of the target are written, with blanks filling
// up after a short title. The flag tells whether a title was found: 1 for text, 0 for blanks or an
// empty source.
TEST(CopyTitle, NormalisesTitles) {
  int flag = -1;
  std::string target;
  copy_title(std::string(80, ' '), target, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(target, "-no title-" + std::string(70, ' '));

  copy_title("   word" + std::string(73, ' '), target, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(target, "word" + std::string(76, ' '));

  std::string longer = "0123456789";
  copy_title("     ", longer, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(longer, "-no t56789");  // only the first n characters change

  std::string unchanged = "keep";
  // Set to 1 beforehand, so the 0 below shows that an empty source still sets the flag while the
  // target stays as it was.
  flag = 1;
  copy_title("", unchanged, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(unchanged, "keep");
}

TEST(OpenReportFiles, OpensTheThreeFilesInTheOutputFolder) {
  // This test has no fixture, so it resets the writers, makes its folder and cleans up by itself.
  reset_report_writers();
  const fs::path dir = fs::temp_directory_path() / ("quentar_open_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  set_output_folder(dir.string());
  {
    // These streams are temporaries that close at the end of their statement, so the old text is
    // on disk before the units are opened.
    std::ofstream(dir / "quentar.att") << "stale line of an earlier run\n";
    std::ofstream(dir / "quentar.info") << "earlier part of the run\n";
  }
  // A restart appends to the report; the log and the side file start anew.
  std::string error;
  ASSERT_TRUE(open_report_files(true, &error)) << error;
  echo_int("x", 1, 1, 1);
  close_all_units();
  std::ifstream info(dir / "quentar.info");
  std::stringstream ss;
  ss << info.rdbuf();
  EXPECT_EQ(ss.str(), "earlier part of the run\nx1\n");
  EXPECT_EQ(fs::file_size(dir / "quentar.att"), 0u);
  EXPECT_TRUE(fs::exists(dir / "quentar.bnfo"));

  // A fresh run writes the report from the start.
  ASSERT_TRUE(open_report_files(false));
  close_all_units();
  EXPECT_EQ(fs::file_size(dir / "quentar.info"), 0u);

  // With the echo off nothing is opened.
  fs::remove_all(dir);
  // The folder is emptied first; otherwise the quentar.info of the step before would still be
  // there and the check for it would fail.
  fs::create_directories(dir);
  echo_enabled = 0;
  // Returns true although no unit is opened, so a true result does not mean that the report can be
  // written to.
  EXPECT_TRUE(open_report_files(false));
  EXPECT_FALSE(unit_is_open(kReportUnit));
  EXPECT_FALSE(fs::exists(dir / "quentar.info"));
  // The echo switch and the output folder are global and outlive this test, so both are set back.
  reset_report_writers();
  set_output_folder("");
  fs::remove_all(dir);
}

}  // namespace
