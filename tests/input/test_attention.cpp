// The attention summary of raised warning flags.
#include <gtest/gtest.h>

#include <string>

#include "core/input/attention.h"
#include "core/input/report_writers.h"

namespace {

// The flags are process-wide, so they are cleared before and after each test and none raised here
// reaches a later one.
class Attention : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_warning_flags();
    reset_report_writers();
  }
  void TearDown() override { clear_warning_flags(); }

  static std::string summary() {
    ::testing::internal::CaptureStdout();
    print_attention_summary();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Attention, NothingRaisedWritesNothing) { EXPECT_EQ(summary(), ""); }

// Flag 22 is raised before flag 2, yet the line of flag 2 comes first: the order of the calls does
// not matter.
TEST_F(Attention, RaisedFlagsAreListedInFlagOrder) {
  raise_warning_flag(22);
  raise_warning_flag(2);
  EXPECT_EQ(summary(),
            " Attention:\n"
            "  There are initial contact penetrations\n"
            "  There are unreferenced parameters (*PARAMETER) in the command file\n"
            "\n");
}

TEST_F(Attention, OnlyTheValueOneCountsAndFlagsWithoutTextPrintOnlyTheHeading) {
  warning_flags[7] = 2;
  warning_flags[9] = -1;
  EXPECT_EQ(summary(), "");
  // Flag 4 stays raised through the next two summaries. Alone it gives the heading and the closing
  // blank line; with flag 20 added, only the text of 20 appears between them.
  raise_warning_flag(4);  // no text
  EXPECT_EQ(summary(), " Attention:\n\n");
  raise_warning_flag(20);
  EXPECT_EQ(summary(),
            " Attention:\n"
            "  Contact calculations took a large share of the run time on the CPU: GPU acceleration may shorten "
            "them, see quentar.att\n"
            "\n");
}

TEST_F(Attention, NothingWhileEchoIsOff) {
  raise_warning_flag(1);
  echo_enabled = 0;
  EXPECT_EQ(summary(), "");
  // TearDown clears only the flags, so echo is switched back on here.
  echo_enabled = 1;
}

// 0 and 101 lie just outside the accepted numbers. Slot 0 can be read but must stay 0.
TEST_F(Attention, FlagNumbersOutsideTheTableAreIgnored) {
  raise_warning_flag(0);
  raise_warning_flag(101);
  EXPECT_EQ(warning_flags[0], 0);
  EXPECT_EQ(summary(), "");
  EXPECT_EQ(attention_text(12), " Using dump file that was generated with a different solver version");
  EXPECT_TRUE(attention_text(25).empty());
}

}  // namespace
