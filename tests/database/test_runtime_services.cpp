// Timer slots, the wall clock, the progress line and program exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "core/database/exit.h"
#include "core/database/progress.h"
#include "core/database/timers.h"

namespace {

class TimerSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    for (float& v : table) v = 7.0f;
    create_timer_slots(table);
  }
  void TearDown() override { free_timer_slots(); }
  float table[52];
};

TEST_F(TimerSlots, CreationClearsBoundEntriesOnly) {
  for (int k = 1; k <= 50; ++k) EXPECT_EQ(table[k - 1], 0.0f) << k;
  EXPECT_EQ(table[50], 7.0f);
  EXPECT_EQ(table[51], 7.0f);
  EXPECT_EQ(timer_slot(kStepTimer)->accumulator, &table[11]);
  EXPECT_EQ(timer_slot(kStepTimer)->frequency, kCounterFrequency);
}

// Seconds of the counter since `from`.
double seconds_since(std::int64_t from) {
  return static_cast<double>(performance_counter() - from) / static_cast<double>(kCounterFrequency);
}

// Sleeps are only lower bounds: a busy machine may wake a thread late, so
// every upper bound comes from the counter read around the calls.
TEST_F(TimerSlots, IntervalsAccumulateAndRestartOnSecondStart) {
  const std::int64_t before_first = performance_counter();
  timer_start(kStressUpdateTimer);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  timer_stop(kStressUpdateTimer);
  const double around_first = seconds_since(before_first);
  const float first = timer_slot(kStressUpdateTimer)->last_elapsed;
  EXPECT_GE(first, 0.019f);
  EXPECT_LE(first, around_first + 1e-6);
  // A second start before the stop restarts the interval: the interval is
  // no longer than the time since the restart, which is at least 30 ms
  // shorter than the time since the first start.
  timer_start(kStressUpdateTimer);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::int64_t before_restart = performance_counter();
  timer_start(kStressUpdateTimer);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  timer_stop(kStressUpdateTimer);
  const double since_restart = seconds_since(before_restart);
  const float second = timer_slot(kStressUpdateTimer)->last_elapsed;
  EXPECT_GE(second, 0.009f);
  EXPECT_LE(second, since_restart + 1e-6);
  EXPECT_FLOAT_EQ(table[2], first + second);
  EXPECT_EQ(table[3], 0.0f);
}

TEST_F(TimerSlots, ZeroOrNegativeIntervalIsNotAdded) {
  TimerSlot slot;
  float total = 1.5f;
  slot.accumulator = &total;
  slot.frequency = kCounterFrequency;
  slot.start_counter = performance_counter() + 1'000'000'000;  // in the future
  timer_stop_record(slot);
  EXPECT_LT(slot.last_elapsed, 0.0f);
  EXPECT_EQ(total, 1.5f);
}

TEST(WallClock, MillisecondResolutionSinceStart) {
  float a = 0, b = 0;
  const std::int64_t before = performance_counter();
  wall_clock_seconds(a);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  wall_clock_seconds(b);
  const double around = seconds_since(before);
  EXPECT_GE(a, 0.0f);
  // Both readings are cut to whole milliseconds: their difference is within
  // a millisecond of the time that passed between them, which is at least
  // the sleep and at most the time measured around both calls.
  EXPECT_GE(b - a, 0.020f - 0.0011f);
  EXPECT_LE(b - a, around + 0.0011);
  EXPECT_FLOAT_EQ(std::round(b * 1000.0f) / 1000.0f, b);
}

std::string captured_progress(int percent, std::string_view label) {
  testing::internal::CaptureStdout();
  print_progress_bar(percent, label);
  return testing::internal::GetCapturedStdout();
}

TEST(ProgressBar, LineLayout) {
  set_progress_output(1);
  set_progress_form(1);
  const std::string label25 = "Element connectivity     ";
  struct Case {
    int percent;
    std::string label;
    std::string expected;
  };
  const Case cases[] = {
      {45, label25,
       "  45% |" + std::string(15, '=') + std::string(18, ' ') + "| Element connectivity\r"},
      {100, "Finished                 ", " 100% |" + std::string(33, '=') + "| Finished\r"},
      {99, "x", "  99% |" + std::string(33, '=') + "| x\r"},
      {7, "Reading input            ", "   7% |==" + std::string(31, ' ') + "| Reading input\r"},
      {2, "a", "   2% |" + std::string(33, ' ') + "| a\r"},
      {50, "abcdefghijklmnopqrstuvwxyz1234", "  50% |" + std::string(16, '=') +
                                                 std::string(17, ' ') +
                                                 "| abcdefghijklmnopqrstuvwx\r"},
      {10, std::string(25, ' '), "  10% |===" + std::string(30, ' ') + "| \r"},
      {10, std::string("ab\0cd", 5), "  10% |===" + std::string(30, ' ') + "| ab\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(captured_progress(c.percent, c.label), c.expected);
}

TEST(ProgressBar, SwitchSilencesOnlyTheBar) {
  set_progress_form(1);
  set_progress_output(0);
  EXPECT_EQ(captured_progress(45, "x"), "");
  testing::internal::CaptureStdout();
  clear_progress_line();
  print_time_estimate(59);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string(70, ' ') + "\r\n Estimated time to complete: 0h:0m:59s \r");
  set_progress_output(2);  // anything but 1 is off
  EXPECT_FALSE(progress_output_enabled());
  set_progress_output(1);
  EXPECT_TRUE(progress_output_enabled());
}

TEST(ProgressBar, TimeEstimateHasNoLeadingZeros) {
  set_progress_form(1);
  testing::internal::CaptureStdout();
  print_time_estimate(3725);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Estimated time to complete: 1h:2m:5s \r");
  set_progress_form(-1);
}

// Into a file or a pipe every new update is a line of its own, without the
// carriage return and the trailing blanks; a repeated update is written once,
// and the end of the progress output writes nothing.
TEST(ProgressBar, LinesWhenNotOnATerminal) {
  set_progress_output(1);
  set_progress_form(0);
  testing::internal::CaptureStdout();
  print_progress_bar(7, "Reading input");
  print_progress_bar(7, "Reading input");
  print_progress_bar(45, "Element connectivity");
  print_time_estimate(59);
  print_time_estimate(59);
  clear_progress_line();
  print_progress_bar(45, "Element connectivity");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   7% |==" + std::string(31, ' ') + "| Reading input\n" +
            "  45% |" + std::string(15, '=') + std::string(18, ' ') + "| Element connectivity\n" +
            " Estimated time to complete: 0h:0m:59s\n" +
            "  45% |" + std::string(15, '=') + std::string(18, ' ') + "| Element connectivity\n");
  set_progress_form(-1);
}

TEST(ProgramExit, EndsWithTheGivenStatusAndWritesNothing) {
  for (int code : {0, 1, 2, 7}) {
    EXPECT_EXIT(
        {
          std::fputs("last words", stdout);
          exit_program(code);
        },
        ::testing::ExitedWithCode(code), "")
        << code;
  }
}

}  // namespace
