/*
 * Checks the texts printed at start-up: usage, version, build date and the banner that opens a
 * run. Console output is captured around each call and compared line by line. The run banner also
 * goes to two file units, which the fixture opens in a temporary folder. Those files are read back
 * only after the units are closed, so that no text is still waiting in a buffer.
 */
#include "core/input/banners.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/database/file_units.h"
#include "core/input/report_writers.h"

namespace fs = std::filesystem;

namespace {

// Blank lines are kept as empty strings, but the newline that ends the text adds no further entry:
// "a\n\n" gives "a" and "".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Reads in binary mode so that the bytes can be compared exactly with the captured console text. A
// file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Banners, UsageText) {
  ::testing::internal::CaptureStdout();
  print_usage();
  const auto lines = split_lines(::testing::internal::GetCapturedStdout());
  const std::vector<std::string> expect = {
      " Usage: quentar [options]",
      "",
      " Options:",
      "   i=<input file>       Start an analysis with input file",
      "   d=<dump file>        Continue a run from its dump file",
      "   o=<folder>           Write results and reports there  ",
      "   m=<n>                Set up only; n selects what stays",
      "   bm=t<n>              Run built-in benchmark test n    ",
      "   bm=gt<n>             The same with GPU acceleration   ",
      "   bm=g<device>t<n>     The same on GPU device <device>  ",
      "   dll=<library>        Load a user-material library     ",
      "   --compress           Compress the result database     ",
      "   --list-out           Write list_out.txt before the run",
      "   --list-bm            List the benchmark tests and exit",
      "   --version, -v        Print version number and exit    ",
      "   --help, -h           Print this text and exit         ",
  };
  EXPECT_EQ(lines, expect);
  // From the fourth line on, the option lines are padded with blanks to one width, so the trailing
  // blanks in the expected texts matter.
  for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 57u);
}

TEST(Banners, VersionAndBuildDateTexts) {
  const std::string version = run_version_text();
  // The length is asserted first because substr throws when its start lies past the end.
  ASSERT_EQ(version.size(), 25u);
  EXPECT_EQ(version.substr(0, 8 + kQuentarVersion.size()), "version " + std::string(kQuentarVersion));
  // The last non-blank position plus one is the length without padding. It must equal the 8
  // characters of "version " plus the number, so only blanks fill the rest of the 25 columns.
  EXPECT_EQ(version.find_last_not_of(' ') + 1, 8 + kQuentarVersion.size());
  const std::string date = run_build_date_text();
  ASSERT_EQ(date.size(), 30u);
  // "Mmm dd yyyy at hh:mm:ss"
  EXPECT_EQ(date.substr(11, 4), " at ");
  // The date takes columns 0 to 10 and " at " 11 to 14, so the hour is at 15 and 16 and the first
  // colon at 17. The time ends at 22, which leaves 7 blanks up to 30.
  EXPECT_EQ(date[17], ':');
  EXPECT_EQ(date.substr(23), std::string(7, ' '));
  EXPECT_EQ(product_line(version), "QUENTAR Ravo Solver (version " + std::string(kQuentarVersion) + ")");
}

TEST(Banners, VersionBanner) {
  const std::string version = run_version_text();
  const std::string date = run_build_date_text();
  ::testing::internal::CaptureStdout();
  print_version(version, date);
  const auto lines = split_lines(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], " QUENTAR Ravo Solver, " + version);  // the full 25 characters
  EXPECT_NE(lines[1].find(date.substr(7, 4)), std::string::npos);  // the year
  EXPECT_EQ(lines[2], "");
  // The three lines share one layout: a blank, a label, a blank at index 11 and a value that
  // starts at index 12.
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(lines[i][0], ' ');
    EXPECT_NE(lines[i][1], ' ');
    EXPECT_EQ(lines[i][11], ' ');  // label padded to 11 columns
    EXPECT_NE(lines[i][12], ' ');
  }
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], " Built on " + date);
}

// Opens the report and log units on real files. The process number in the folder name keeps test
// programs running at the same time apart.
class RunBanner : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_report_writers();
    dir_ = fs::temp_directory_path() / ("quentar_banner_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A failed assertion here skips the test body, but TearDown still runs and removes the folder.
    ASSERT_TRUE(open_unit(kReportUnit, (dir_ / "info").string(), {.status = UnitStatus::replace}));
    ASSERT_TRUE(open_unit(kAttUnit, (dir_ / "att").string(), {.status = UnitStatus::replace}));
  }
  void TearDown() override {
    // The units are closed before their files are deleted.
    close_all_units();
    reset_report_writers();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(RunBanner, WritesTheLogHeaderConsoleAndReport) {
  const std::string version = run_version_text();
  ::testing::internal::CaptureStdout();
  write_run_banner(version);
  const std::string console = ::testing::internal::GetCapturedStdout();
  close_all_units();

  const auto att = split_lines(slurp(dir_ / "att"));
  ASSERT_EQ(att.size(), 5u);
  // Every log line fills exactly 70 columns, blank ones included.
  for (const auto& line : att) EXPECT_EQ(line.size(), 70u);
  const std::string product = " " + product_line(version);
  EXPECT_EQ(att[0], std::string(70, ' '));
  EXPECT_EQ(att[1], product + std::string(70 - product.size(), ' '));
  EXPECT_EQ(att[2], std::string(70, ' '));
  // Only the first 61 characters are compared; the other 9 columns are covered by the length check
  // above.
  EXPECT_EQ(att[3].substr(0, 61), " This is a log file that reports suspicious input parameters ");
  EXPECT_EQ(att[4], std::string(70, '-'));

  const auto lines = split_lines(console);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], product);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  for (int i = 4; i < 7; ++i) EXPECT_EQ(lines[i][0], ' ');
  EXPECT_EQ(lines[7], "");
  // The report receives the same bytes as the console, without the padding used in the log.
  EXPECT_EQ(slurp(dir_ / "info"), console);
}

TEST_F(RunBanner, LongProductLineIsCutOnlyInTheLog) {
  // A version of 90 characters makes a product line far wider than the 70 columns of the log. The
  // log keeps its first 70 characters, while console and report show it whole.
  const std::string version(90, 'v');
  ::testing::internal::CaptureStdout();
  write_run_banner(version);
  const std::string console = ::testing::internal::GetCapturedStdout();
  close_all_units();
  const std::string product = " " + product_line(version);
  ASSERT_GT(product.size(), 70u);
  const auto att = split_lines(slurp(dir_ / "att"));
  ASSERT_EQ(att.size(), 5u);
  EXPECT_EQ(att[1], product.substr(0, 70));
  EXPECT_EQ(split_lines(console)[1], product);
  EXPECT_EQ(split_lines(slurp(dir_ / "info"))[1], product);
}

TEST_F(RunBanner, SilentWhileEchoIsOff) {
  echo_enabled = 0;
  ::testing::internal::CaptureStdout();
  write_run_banner(run_version_text());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  close_all_units();
  // Opening the units has already created both files, so their sizes can be read. Zero means that
  // not even a blank line was written.
  EXPECT_EQ(fs::file_size(dir_ / "att"), 0u);
  EXPECT_EQ(fs::file_size(dir_ / "info"), 0u);
}

}  // namespace
