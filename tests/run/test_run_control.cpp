// Steering a running job: the control file, the console prompt and signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/input/report_writers.h"
#include "core/run/run_control.h"
#include "tests/support/quentar_run.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a folder of its own: the control file lives in the
// current folder, and other tests may run at the same time. A death-test
// child that starts the test anew works in the same folder.
class RunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = quentar_test::unique_test_folder("quentar_run_control");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
    reset_run_state();
    reset_run_control();
    run_flags.log_on = 0;
    run_clock.time = 0.5;
    run_clock.dt = 1e-3;
  }
  void TearDown() override {
    close_unit(kReportUnit);
    reset_run_control();
    reset_run_state();
    run_flags.log_on = 1;
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  static void write_control(const std::string& content) {
    std::ofstream(kControlFileName, std::ios::binary) << content;
  }
  static bool control_exists() { return fs::exists(kControlFileName); }
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Standard output of one poll.
  static std::string poll_output() {
    ::testing::internal::CaptureStdout();
    poll_control_file();
    return ::testing::internal::GetCapturedStdout();
  }
  static std::string time_dt_line() { return list_directed("Time, dt:", 0.5, 1e-3) + "\n"; }

  fs::path folder_;
  fs::path previous_;
};

struct LetterCase {
  const char* content;
  int stop, dump, output, timing_report, flush;
};

TEST_F(RunControl, EachLetterSetsItsRequestsPrintsTheLineAndRemovesTheFile) {
  const LetterCase cases[] = {
      {"t\n", 1, 1, 0, 0, 0},
      {"o", 0, 0, 1, 0, 0},
      {"c", 0, 0, 0, 1, 0},
      {"clock\n", 0, 0, 0, 1, 0},  // only the first character counts
      {"d\r\n", 0, 1, 0, 0, 0},
      {"f", 0, 0, 0, 0, 1},
      {"T\n", 0, 0, 0, 0, 0},      // upper case is no command
      {"x", 0, 0, 0, 0, 0},        // unknown letter
      {" t", 0, 0, 0, 0, 0},       // a blank first character
      {"\n", 0, 0, 0, 0, 0},       // an empty line is not an empty file
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.content)));
    run_requests = RunRequests{};
    write_control(c.content);
    EXPECT_EQ(poll_output(), time_dt_line());
    EXPECT_EQ(run_requests.stop, c.stop);
    EXPECT_EQ(run_requests.dump, c.dump);
    EXPECT_EQ(run_requests.output, c.output);
    EXPECT_EQ(run_requests.timing_report, c.timing_report);
    EXPECT_EQ(run_requests.flush, c.flush);
    EXPECT_EQ(run_requests.signal_stop, 0);
    EXPECT_FALSE(control_exists());
  }
}

TEST_F(RunControl, TimeDtLineGoesToTheReportFileWhenTheReportIsOn) {
  EXPECT_EQ(time_dt_line().rfind(" Time, dt:  0.50000000000000000  ", 0), 0u);
  ASSERT_TRUE(open_unit(kReportUnit, "report.txt", {UnitStatus::replace}));
  run_flags.log_on = 1;
  write_control("o");
  EXPECT_EQ(poll_output(), time_dt_line());
  EXPECT_EQ(read_file("report.txt"), time_dt_line());  // flushed at once
  run_flags.log_on = 0;
  write_control("o");
  poll_output();
  EXPECT_EQ(read_file("report.txt"), time_dt_line());
}

TEST_F(RunControl, MissingFileDoesNothing) {
  EXPECT_EQ(poll_output(), "");
  EXPECT_EQ(run_requests.stop + run_requests.dump + run_requests.output + run_requests.timing_report +
                run_requests.flush,
            0);
}

TEST_F(RunControl, EmptyFileIsLeftForOnePollThenDeleted) {
  write_control("");
  EXPECT_EQ(poll_output(), "");
  EXPECT_TRUE(control_exists());  // a writer may still be filling it
  EXPECT_EQ(poll_output(), "");
  EXPECT_FALSE(control_exists());
  EXPECT_EQ(run_requests.stop, 0);
}

TEST_F(RunControl, FileFilledAfterAnEmptyPollIsActedOn) {
  write_control("");
  poll_output();
  write_control("t");
  EXPECT_EQ(poll_output(), time_dt_line());
  EXPECT_EQ(run_requests.stop, 1);
  EXPECT_FALSE(control_exists());
  // The empty mark is gone: a new empty file again gets one poll of grace.
  write_control("");
  poll_output();
  EXPECT_TRUE(control_exists());
}

TEST_F(RunControl, KillEndsTheRunWithStatusZeroAndNoResults) {
  EXPECT_EXIT(
      {
        open_unit(kReportUnit, "report.txt", {UnitStatus::replace});
        run_flags.log_on = 1;
        write_control("k");
        poll_control_file();
        std::exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
  // Absolute paths: a child that starts the test anew recreates the folder.
  EXPECT_FALSE(fs::exists(folder_ / kControlFileName));
  const std::string report = read_file(folder_ / "report.txt");
  const std::string killed = list_directed("Simulation killed at time", 0.5) + "\n";
  ASSERT_EQ(report.rfind(killed, 0), 0u) << report;
  // No "Time, dt:" line; the dashed date line follows.
  const std::string date = report.substr(killed.size());
  ASSERT_EQ(date.size(), 81u) << date;
  EXPECT_EQ(date.substr(0, 29), std::string(29, '-'));
  EXPECT_EQ(date[29], '|');
  EXPECT_NE(date.find("M|-"), std::string::npos);
}

TEST_F(RunControl, DateStampLineLayout) {
  std::tm t{};
  t.tm_year = 121;  // 2021
  t.tm_mon = 5;
  t.tm_mday = 7;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  const std::string line = date_stamp_line(t);
  ASSERT_EQ(line.size(), 80u);
  EXPECT_EQ(line, std::string(29, '-') + "|6/7/2021 2:05:09 PM|" + std::string(30, '-'));
  EXPECT_EQ(date_stamp_text(t), "6/7/2021 2:05:09 PM");
  t.tm_hour = 0;
  EXPECT_EQ(date_stamp_text(t), "6/7/2021 0:05:09 AM");
  t.tm_hour = 12;
  EXPECT_EQ(date_stamp_text(t), "6/7/2021 12:05:09 PM");
}

struct PromptCase {
  const char* input;
  const char* file;  // nullptr: no control file written
  bool asks_confirmation;
};

TEST_F(RunControl, PromptWritesTheWordOnlyForCommandLetters) {
  const PromptCase cases[] = {
      {"t\nn\n", nullptr, true},
      {"t\nno\n", nullptr, true},
      {"t\n", nullptr, true},  // no answer at all
      {"t\nyes\n", "t\n", true},
      {"clock\n", "clock\n", false},
      {"  o  \n", "o\n", false},
      {"x\n", nullptr, false},
      {"T\n", nullptr, false},
      {"", nullptr, false},
      {"k\n", "k\n", false},  // accepted although the menu does not list it
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
    fs::remove(kControlFileName);
    std::istringstream in(c.input);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    console_command_prompt(in, out);
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    std::string expected = " (t=terminate c=clock o=output d=dump f=flush):\n";
    if (c.asks_confirmation) expected += "Do you really want to terminate the simulation (y=yes n=no)?\n";
    EXPECT_EQ(printed, expected);
    if (c.file == nullptr) {
      EXPECT_FALSE(control_exists());
    } else {
      EXPECT_EQ(read_file(kControlFileName), c.file);
    }
  }
  // Written through a temporary file that is renamed: nothing else is left.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename(), kControlFileName);
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(RunControl, PromptWordReachesTheNextPoll) {
  std::istringstream in("clock\n");
  std::FILE* out = std::fopen("/dev/null", "w");
  console_command_prompt(in, out);
  std::fclose(out);
  poll_output();
  EXPECT_EQ(run_requests.timing_report, 1);
  EXPECT_FALSE(control_exists());
}

struct SignalCase {
  int signal_number;
  int signal_stop;  // 1: the run ends with a non-zero status
};
constexpr SignalCase kSignalCases[] = {
    {SIGINT, 0}, {SIGQUIT, 0}, {SIGTERM, 1}, {SIGHUP, 1}};

TEST_F(RunControl, SignalsWithoutTerminalStopTheRunAtTheNextPoll) {
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.signal_number);
    run_requests = RunRequests{};
    EXPECT_TRUE(console_ctrl_handler(c.signal_number, false));
    EXPECT_EQ(run_requests.stop, 0);  // the watcher never touches the run state
    EXPECT_EQ(poll_output(), time_dt_line());
    EXPECT_EQ(run_requests.stop, 1);
    EXPECT_EQ(run_requests.dump, 1);
    EXPECT_EQ(run_requests.signal_stop, c.signal_stop);
    EXPECT_FALSE(control_exists());
    // Taken once.
    run_requests = RunRequests{};
    EXPECT_EQ(poll_output(), "");
    EXPECT_EQ(run_requests.stop, 0);
  }
  EXPECT_FALSE(console_ctrl_handler(SIGUSR1, false));
}

// The watcher thread takes real signals sent to the process; the process
// still ends normally with the thread asleep in sigwait.
TEST_F(RunControl, InstalledHandlerTurnsProcessSignalsIntoRequests) {
  EXPECT_EXIT(
      {
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        install_console_handler();
        install_console_handler();  // a second call changes nothing
        int failures = 0;
        for (const SignalCase& c : kSignalCases) {
          run_requests = RunRequests{};
          ::kill(::getpid(), c.signal_number);
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (run_requests.stop == 0 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            poll_control_file();
          }
          if (run_requests.stop != 1 || run_requests.dump != 1 || run_requests.signal_stop != c.signal_stop)
            ++failures;
        }
        std::exit(failures == 0 ? 0 : 10 + failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
