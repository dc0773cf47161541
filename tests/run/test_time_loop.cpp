// The explicit time loop: the time advance to the termination time, and whole
// runs that end normally, on a control-file command and on signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/run_state.h"
#include "core/run/time_loop.h"
#include "tests/persist/result_output_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/quentar_run.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ time advance

struct AdvanceCase {
  const char* what;
  double time, dt, t_end;
  double expected_time, expected_dt;
  bool stops;
};

TEST(TimeAdvance, TheLastStepEndsExactlyAtTheTerminationTime) {
  const AdvanceCase cases[] = {
      {"ordinary step", 0.5, 0.1, 1.0, 0.6, 0.1, false},
      {"overshooting step is shortened", 0.95, 0.1, 1.0, 1.0, 0.05, true},
      {"less than 1 % of a step would remain: stretched", 0.8995, 0.1, 1.0, 1.0, 0.1005, true},
      {"a full step remains: not stretched", 0.8, 0.1, 1.0, 0.9, 0.1, false},
      {"landing exactly on the end", 0.75, 0.25, 1.0, 1.0, 0.25, true},
      {"already at the end: stop, clock kept", 1.0, 0.1, 1.0, 1.0, 0.1, true},
  };
  for (const AdvanceCase& c : cases) {
    run_clock = RunClock{};
    run_requests = RunRequests{};
    run_flags.springback_active = 0;
    run_clock.time = c.time;
    run_clock.dt = c.dt;
    run_clock.t_end = c.t_end;
    run_clock.global_output_interval = run_clock.ascii_output_interval = run_clock.dump_interval = 1e20;
    advance_time();
    EXPECT_DOUBLE_EQ(run_clock.time, c.expected_time) << c.what;
    EXPECT_NEAR(run_clock.dt, c.expected_dt, 1e-15) << c.what;
    EXPECT_EQ(run_requests.stop, c.stops ? 1 : 0) << c.what;
  }
}

TEST(TimeAdvance, AsciiOutputIsForcedOnTheLastTwoSteps) {
  run_clock = RunClock{};
  run_requests = RunRequests{};
  run_clock.t_end = 1.0;
  run_clock.dt = 0.1;
  run_clock.ascii_output_interval = 0.5;
  run_clock.global_output_interval = run_clock.dump_interval = 1e20;
  run_clock.time = 0.5;
  advance_time();  // t = 0.6: 0.8 < 1, the clock just runs on
  EXPECT_DOUBLE_EQ(run_clock.ascii_output_clock, 0.1);
  run_clock.time = 0.75;
  advance_time();  // t = 0.85: 0.85 + 0.2 >= 1
  EXPECT_DOUBLE_EQ(run_clock.ascii_output_clock, 0.5);
  EXPECT_DOUBLE_EQ(run_clock.global_output_clock, 0.2);
}

// ------------------------------------------------------------ internal energy

class InternalEnergyCheck : public output_test::ResultOutputModel {};

TEST_F(InternalEnergyCheck, InvalidEnergyWritesTheResultsAndEndsWithStatusOne) {
  build_two_cubes();
  run_clock.internal_energy = 1.0;
  check_internal_energy();  // a finite energy lets the run go on
  for (double invalid : {std::nan(""), HUGE_VAL}) {
    run_clock.internal_energy = invalid;
    std::filesystem::remove(dir_ / "quentar.err");
    EXPECT_EXIT(check_internal_energy(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(output_test::read_file(dir_ / "quentar.err").find("infinite internal energy"), std::string::npos);
  }
}

// ------------------------------------------------------------ whole runs

class TimeLoopRun : public quentar_test::RunFolder {};

TEST_F(TimeLoopRun, AnElementRunsToTheTerminationTime) {
  const quentar_test::RunResult r = run_deck("run", "one_hex.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Time, dt:   0.0000000000000000  "), std::string::npos);
  EXPECT_NE(r.output.find(" Estimated time to complete: "), std::string::npos);
  // The last step ends exactly at the termination time.
  EXPECT_NE(r.output.find(" Termination at time    1.0000000000000000E-004\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" TIMING INFORMATION\n"), std::string::npos);
  EXPECT_NE(r.output.find(" total time     "), std::string::npos);

  // dt.out: a row per ASCII output time, the first at time 0, each 198 long.
  std::istringstream dt(file("dt.out"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(dt, line);)
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front().substr(0, 15), "  0.0000000E+00");
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 198u) << row;

  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ ELEMENTS WITH SMALLEST CRITICAL TIME STEPS ]"), std::string::npos);
  EXPECT_NE(info.find("[ SIMULATION OUTPUT ]"), std::string::npos);
  EXPECT_NE(info.find(" Termination at time "), std::string::npos);
  EXPECT_NE(info.find(" TIMING INFORMATION"), std::string::npos);
}

// Without "*TIME" the termination time is 0: the one step at time 0 is cut
// to nothing, and the run ends there normally with the state at time 0.
TEST_F(TimeLoopRun, ADeckWithoutTimeEndsNormallyAtTimeZero) {
  const quentar_test::RunResult r = run_deck("run", "no_time.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Termination at time    0.0000000000000000     \n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(folder_ / "quentar.err"));
  std::istringstream energy(file("energy.out"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(energy, line);)
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  ASSERT_FALSE(rows.empty());
  for (const std::string& row : rows) EXPECT_EQ(row.substr(0, 13), " 0.000000E+00") << row;
}

TEST_F(TimeLoopRun, AStepThatCannotAdvanceOrAnInfiniteEnergyEndsTheRunWithItsResults) {
  const struct {
    const char* deck;
    std::vector<std::string> lines;  // in the output and the report
  } cases[] = {
      {"tiny_density.k",
       {" Error: Automatic termination of simulation due to an invalid time step\n"
        " Time step   0.0000000000000000      at time   0.0000000000000000     \n"
        " Smallest element time step   0.0000000000000000      in element           1\n"}},
      {"zero_step_curve.k",
       {" Error: Automatic termination of simulation due to an invalid time step\n"
        " Time step   0.0000000000000000      at time   9.9999999999999995E-007\n"}},
      {"huge_velocity.k", {" Error: Automatic termination of simulation due to infinite kinetic energy\n"}},
      // An energy column other than the internal and kinetic energies.
      {"huge_thermal_energy.k",
       {" Error: Automatic termination of simulation due to an infinite or undefined energy in column 4 of "
        "energy.out\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const quentar_test::RunResult r = run_deck("run", c.deck);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    const std::string info = file("quentar.info");
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
      EXPECT_NE(info.find(line), std::string::npos) << info;
    }
    // The report stays small (no table per step), and the histories hold
    // the rows of the state the run reached that are finite: a row with an
    // energy that is not is left out.
    EXPECT_LT(info.size(), 20000u);
    const std::string energy = file("energy.out");
    EXPECT_NE(energy.find("#! Energy balance"), std::string::npos) << energy;
    for (const char* not_finite : {"NaN", "Inf"}) EXPECT_EQ(energy.find(not_finite), std::string::npos) << energy;
  }
}

TEST_F(TimeLoopRun, AFileThatCannotBeWrittenEndsTheRunNamingIt) {
  // Every file may grow to 16000 bytes (the report fits, the result and
  // history files do not); the signal of the limit is ignored, so writes
  // fail instead.
  const quentar_test::RunResult r =
      run_deck("run", "one_hex.k", "", "trap '' XFSZ && prlimit --fsize=16000");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  // " Error: ... file <name>: File too large", naming the first file that
  // reached the limit; what was written to it before stays.
  const std::string reason = ": File too large";
  const std::size_t end = r.output.find(reason);
  ASSERT_NE(end, std::string::npos) << r.output;
  const std::size_t name = r.output.rfind("file ", end) + 5;
  ASSERT_LT(r.output.rfind(" Error: ", end), name) << r.output;
  const std::filesystem::path full = folder_ / r.output.substr(name, end - name);
  ASSERT_TRUE(std::filesystem::exists(full)) << full;
  EXPECT_GT(std::filesystem::file_size(full), 8000u);
  EXPECT_LE(std::filesystem::file_size(full), 16000u);
  EXPECT_NE(file("quentar.info").find("[ SIMULATION OUTPUT ]"), std::string::npos);
}

TEST_F(TimeLoopRun, SetUpOnlyEndsBeforeTheFirstStep) {
  const quentar_test::RunResult r = run_deck("run", "one_hex.k", "m=4");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Time, dt:"), std::string::npos);
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
}

// A run in the background whose standard output the test reads line by line.
class BackgroundRun {
 public:
  BackgroundRun(const fs::path& folder, const std::string& deck) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      // No terminal on standard input.
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      const std::string input = "i=" + deck;
      execl(QUENTAR_BINARY, QUENTAR_BINARY, input.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~BackgroundRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  // Reads until `text` appeared in the output (false after 30 s or at the end).
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output_.find(text, scanned_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    scanned_ = output_.find(text, scanned_) + text.size();
    return true;
  }

  // Waits for the end of the process; the exit status, or -1.
  int finish() {
    wait_for("\x01never\x01");  // drain to the end of the output
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  std::size_t scanned_ = 0;
};

void write_command(const fs::path& folder, const char* letter) {
  const fs::path temporary = folder / "command.tmp";
  std::ofstream(temporary) << letter << "\n";
  fs::rename(temporary, folder / ".quentar.command");
}

TEST_F(TimeLoopRun, ControlFileClockAndTerminate) {
  BackgroundRun run(folder_, quentar_test::deck_path("run", "long_hex.k"));
  ASSERT_TRUE(run.wait_for("Time, dt:")) << run.output();
  write_command(folder_, "c");
  ASSERT_TRUE(run.wait_for("TIMING INFORMATION")) << run.output();
  EXPECT_FALSE(fs::exists(folder_ / ".quentar.command"));
  write_command(folder_, "t");
  ASSERT_TRUE(run.wait_for("Termination at time")) << run.output();
  EXPECT_EQ(run.finish(), 0) << run.output();
  EXPECT_NE(run.output().find("TIMING INFORMATION", run.output().find("Termination at time")), std::string::npos);
}

// A stop that the user asks for (the letter "t", or Ctrl-C) writes the
// restart dump when the run has no dump interval and says its size once it
// is complete; a dump interval beyond the termination time means no dump,
// also not on request.
TEST_F(TimeLoopRun, UserStopWritesTheDumpTheSettingsAllow) {
  std::ifstream in(quentar_test::deck_path("run", "long_hex.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string beyond = text.str();
  const std::size_t at = beyond.find("*TIME\n");
  ASSERT_NE(at, std::string::npos);
  beyond.insert(at, "*OUTPUT\n0, 0, 1000\n");
  std::ofstream(folder_ / "beyond.k") << beyond;
  const struct {
    const char* deck;
    int signal;  // 0: the letter "t"
    bool dump;
  } cases[] = {
      {"long_hex.k", 0, true},
      {"long_hex.k", SIGINT, true},
      {"beyond.k", 0, false},
  };
  const fs::path dump = folder_ / "quentar_database1.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deck) + " " + std::to_string(c.signal));
    fs::remove(dump);
    const std::string deck = c.dump ? quentar_test::deck_path("run", c.deck) : (folder_ / c.deck).string();
    BackgroundRun run(folder_, deck);
    ASSERT_TRUE(run.wait_for("Time, dt:")) << run.output();
    if (c.signal != 0) {
      kill(run.pid(), c.signal);
    } else {
      write_command(folder_, "t");
    }
    ASSERT_TRUE(run.wait_for("Termination at time")) << run.output();
    EXPECT_EQ(run.finish(), 0) << run.output();
    const std::size_t said = run.output().find(" Restart dump quentar_database1.bin: ");
    ASSERT_EQ(fs::exists(dump), c.dump);
    ASSERT_EQ(said != std::string::npos, c.dump) << run.output();
    if (!c.dump) continue;
    EXPECT_GT(said, run.output().find("Termination at time"));
    const std::string size = std::to_string(fs::file_size(dump));
    EXPECT_EQ(run.output().compare(said + 37, size.size() + 7, size + " bytes\n"), 0) << run.output();
  }
}

TEST_F(TimeLoopRun, SignalsStopTheRunCleanly) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 0}, {SIGTERM, 1}, {SIGHUP, 1}};
  for (const auto& c : cases) {
    BackgroundRun run(folder_, quentar_test::deck_path("run", "long_hex.k"));
    ASSERT_TRUE(run.wait_for("Time, dt:")) << c.signal << run.output();
    kill(run.pid(), c.signal);
    ASSERT_TRUE(run.wait_for("Termination at time")) << c.signal << run.output();
    EXPECT_EQ(run.finish(), c.status) << c.signal;
  }
}

}  // namespace

// With the Python interpreter loaded (a Python material runs every step),
// the control file and Ctrl-C still stop the run with its results written:
// the interpreter does not take the solver's signal handlers.
TEST_F(TimeLoopRun, PythonRunsStopCleanly) {
  const std::string deck = quentar_test::deck_path("python", "long_python.k");
  {
    BackgroundRun run(folder_, deck);
    ASSERT_TRUE(run.wait_for("Time, dt:")) << run.output();
    write_command(folder_, "t");
    ASSERT_TRUE(run.wait_for("Termination at time")) << run.output();
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_TRUE(fs::exists(folder_ / "energy.out"));
  }
  BackgroundRun run(folder_, deck);
  ASSERT_TRUE(run.wait_for("Time, dt:")) << run.output();
  kill(run.pid(), SIGINT);
  ASSERT_TRUE(run.wait_for("Termination at time")) << run.output();
  EXPECT_EQ(run.finish(), 0) << run.output();
  EXPECT_EQ(run.output().find("KeyboardInterrupt"), std::string::npos) << run.output();
}
