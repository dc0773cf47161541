// The timing report, its total-time and mass-share texts, and the estimate of
// the time to complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/progress.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/input/report_writers.h"
#include "core/mesh/model_counts.h"
#include "core/run/timing_report.h"
#include "core/setup/final_phase.h"
#include "core/records/run_settings.h"

namespace fs = std::filesystem;

namespace {

// Fixture for tests that work on global state: it resets the slot tables, model counts, run
// settings, final phase and run state before each test. Because timer k holds k seconds, the
// number in a printed row tells which timer feeds it, so a mixed-up index shows at once.
class TimingReport : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    reset_run_settings();
    final_phase_state = FinalPhaseState{};
    reset_run_state();
    run_flags.log_on = 0;
    // The whole table is cleared first, so an entry beyond the 25 that get values below reads as
    // zero.
    for (float& entry : timing_table) entry = 0.0f;
    // Distinct values: entry k holds k seconds.
    for (int k = 1; k <= 25; ++k) timing_table[k - 1] = static_cast<float>(k);
    // The estimate in its terminal form (standard output is captured here).
    set_progress_form(1);
  }
  // The globals outlive the fixture, so the progress form and the log flag set for these tests are
  // put back along with the counts and settings.
  void TearDown() override {
    set_progress_form(-1);
    reset_model_counts();
    reset_run_settings();
    final_phase_state = FinalPhaseState{};
    reset_run_state();
    run_flags.log_on = 1;
  }

  // Nodes with the given masses and added masses.
  static void make_nodes(const std::vector<double>& mass, const std::vector<double>& added) {
    // The length of `mass` rules both arrays, so `added` must have at least as many entries.
    const auto n = static_cast<std::int64_t>(mass.size());
    db_extend_long("ip_node_mass", 1, n, "r");
    db_extend_long("ip_node_addmass", 1, n, "r");
    // Both arrays are extended before either is filled, and the bases and the pool pointer are
    // read afresh on each pass, so growth of the pool by the second extension cannot leave the
    // loop with an old position.
    for (std::int64_t i = 0; i < n; ++i) {
      pool_r[ip_node_mass + i] = mass[static_cast<std::size_t>(i)];
      pool_r[ip_node_addmass + i] = added[static_cast<std::size_t>(i)];
    }
    model_counts.node_count = static_cast<std::int32_t>(n);
  }

  // Row labels (first 30 columns without trailing blanks) between the heading
  // and the total-time row.
  static std::vector<std::string> stage_labels(const std::vector<std::string>& lines) {
    std::vector<std::string> labels;
    // Starts at 2 to skip the blank line and the heading. `rfind` with position 0 is a prefix
    // test, so the loop ends at the total-time row and the model information after it is not
    // collected.
    for (std::size_t i = 2; i < lines.size() && lines[i].rfind(" total time", 0) != 0; ++i) {
      std::string label = lines[i].substr(0, 30);
      // For a line of blanks only, `find_last_not_of` gives npos, and npos + 1 wraps to 0, so the
      // label becomes empty.
      label.erase(label.find_last_not_of(' ') + 1);
      labels.push_back(label);
    }
    return labels;
  }
  // The seconds column of the row with this label.
  static std::string value_of(const std::vector<std::string>& lines, const std::string& label) {
    // The first matching row wins, which matters when two rows share the label " contact update".
    for (const std::string& line : lines) {
      std::string head = line.substr(0, 30);
      head.erase(head.find_last_not_of(' ') + 1);
      // The length test comes first because `substr(30)` throws on a shorter line, such as the
      // blank ones around the report.
      if (line.size() >= 30 && head == label) return line.substr(30);
    }
    return "<missing>";
  }
};

// Fills a label up to the 30 columns before the seconds: " output" has 7 characters and gets 23
// blanks. The label must not be longer than 30, since the unsigned subtraction would wrap.
std::string padded(const std::string& label) { return label + std::string(30 - label.size(), ' '); }

TEST_F(TimingReport, PlainModelPrintsExactlyTheElevenRows) {
  const std::vector<std::string> lines = timing_report_lines();
  // The total is timer 12 itself and not the sum of the rows: the ten stages above it add up to 65
  // s. Timer 6 has no row here because the plain model has no contact.
  const std::vector<std::string> expected = {
      "",
      " TIMING INFORMATION",
      padded(" output") + "     1.000",
      padded(" strains and rotations") + "     2.000",
      padded(" stress update") + "     3.000",
      padded(" internal forces") + "     4.000",
      padded(" external forces") + "     5.000",
      padded(" acceleration") + "     7.000",
      padded(" time step calculation") + "     8.000",
      padded(" prescribed motion") + "    10.000",
      padded(" time integration") + "    11.000",
      padded(" geometry functions") + "    14.000",
      padded(" total time") + "    12.000   (0h:0m:12s)",
      "",
  };
  EXPECT_EQ(lines, expected);
}

struct OptionalRowsCase {
  // The name goes into the failure trace, the set-up changes the globals for one feature, and the
  // labels are the complete expected list in order. A plain function pointer suffices because the
  // lambdas capture nothing.
  const char* name;
  void (*setup)();
  std::vector<std::string> labels;
};

TEST_F(TimingReport, ModelFeaturesAddTheirRows) {
  // The stages of a plain model, cut at the places where optional rows go in: contact after the
  // external forces, the rigid body update after the time step calculation, and the thermal rows
  // after the geometry functions.
  const std::vector<std::string> head = {" output", " strains and rotations", " stress update", " internal forces",
                                         " external forces"};
  const std::vector<std::string> middle = {" acceleration", " time step calculation"};
  const std::vector<std::string> tail = {" prescribed motion", " time integration", " geometry functions"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // Legacy, surface or rebar contact alone is enough for a contact row. Debug level 5 replaces the
  // single row of surface contact by three, as level 4 does in the next test.
  const OptionalRowsCase cases[] = {
      {"legacy contact", [] { model_counts.legacy_contact_count = 1; },
       join({head, {" contact update"}, middle, tail})},
      {"surface contact", [] { model_counts.contact_count = 2; }, join({head, {" contact update"}, middle, tail})},
      {"rebar contact", [] { run_settings.rebar_contact_on = 1; }, join({head, {" contact update"}, middle, tail})},
      {"surface contact, debug 4", [] { model_counts.contact_count = 1; run_settings.debug_level = 4 + 1; },
       join({head, {" contact setup", " contact forces", " contact forces (diff)"}, middle, tail})},
      {"both contacts",
       [] {
         // Each kind of contact has its own row, so the same label is expected twice.
         model_counts.legacy_contact_count = 1;
         model_counts.contact_count = 1;
       },
       join({head, {" contact update", " contact update"}, middle, tail})},
      {"rigid bodies", [] { model_counts.rigid_body_count = 3; },
       join({head, middle, {" rigid body update"}, tail})},
      {"thermal", [] { final_phase_state.thermal = 1; },
       join({head, middle, tail, {" thermal heat conduction", " thermal contact", " thermal loads"}})},
  };
  for (const OptionalRowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to the plain model before each set-up, or the rows of earlier cases would pile up in
    // later ones.
    reset_model_counts();
    reset_run_settings();
    final_phase_state = FinalPhaseState{};
    c.setup();
    EXPECT_EQ(stage_labels(timing_report_lines()), c.labels);
  }
}

TEST_F(TimingReport, ContactDifferenceIsShownAsItIsButCountsAsZeroInTheUpdate) {
  // Contact workers 6 s against 2 + 3 + 4 + 5 = 14 s of element stages: -8.
  model_counts.contact_count = 1;
  run_settings.debug_level = 4;
  std::vector<std::string> lines = timing_report_lines();
  // The set-up row shows timer 19 and the forces row timer 6; the difference row is printed with
  // its sign.
  EXPECT_EQ(value_of(lines, " contact setup"), "    19.000");
  EXPECT_EQ(value_of(lines, " contact forces"), "     6.000");
  EXPECT_EQ(value_of(lines, " contact forces (diff)"), "    -8.000");
  run_settings.debug_level = 0;
  // The single row is set-up time plus the difference, held at zero from below: 19 + max(0, 6 -
  // 14) = 19.
  EXPECT_EQ(value_of(timing_report_lines(), " contact update"), "    19.000");
  // A positive difference is added to the set-up time.
  timing_table[6 - 1] = 20.5f;
  // Now 20.5 - 14 = 6.5 s, and 19 + 6.5 = 25.5.
  EXPECT_EQ(value_of(timing_report_lines(), " contact update"), "    25.500");
  // The legacy row shows timer 6 alone.
  model_counts.contact_count = 0;
  // Surface contact is switched off first, so the legacy row is the only one with this label that
  // `value_of` can find.
  model_counts.legacy_contact_count = 1;
  EXPECT_EQ(value_of(timing_report_lines(), " contact update"), "    20.500");
}

// The note on GPU acceleration: only a run of five minutes or more whose
// contact takes a third of its time or more; a one-second run never.
TEST_F(TimingReport, GpuContactAdviceOnlyForALargeShareOfALongRun) {
  const struct {
    float contact, total;
    bool due;
  } cases[] = {
      {0.9f, 1.0f, false},      // a one-second run, almost all of it contact
      {290.0f, 299.0f, false},  // just short of five minutes
      {100.0f, 300.0f, true},   // a third of five minutes
      {99.0f, 300.0f, false},
      {3000.0f, 3600.0f, true},
      {600.0f, 3600.0f, false},  // a sixth of an hour
      {0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.contact) + " of " + std::to_string(c.total));
    // The case of 100 s in 300 s sits on both limits at once, so both are inclusive; one second
    // less of contact turns the advice off.
    EXPECT_EQ(gpu_contact_advice_due(c.contact, c.total), c.due);
  }
}

TEST_F(TimingReport, GpuContactAdviceComesFromTheContactRowAndTheTotal) {
  // Contact update 19 s + (6 - 14 < 0) = 19 s; total time (timer 12).
  model_counts.contact_count = 1;
  EXPECT_FLOAT_EQ(contact_update_seconds(), 19.0f);
  const auto console = [] {
    ::testing::internal::CaptureStdout();
    advise_gpu_contact();
    return ::testing::internal::GetCapturedStdout();
  };
  timing_table[12 - 1] = 57.0f;  // 19 of 57 s: a third, but a short run
  EXPECT_EQ(console(), "");
  timing_table[12 - 1] = 570.0f;  // 19 of 570 s: a long run, a small share
  EXPECT_EQ(console(), "");
  // Timer 19 feeds the contact update, which becomes 400 + 0 s, about 70 % of the unchanged total.
  timing_table[19 - 1] = 400.0f;  // 400 of 570 s
  EXPECT_NE(console().find("GPU acceleration may shorten them"), std::string::npos);
  // The times stay as they were, so the silence comes from this setting alone.
  run_settings.gpu_contact = 1;  // contact on the GPU already
  EXPECT_EQ(console(), "");
}

TEST_F(TimingReport, TotalTimeText) {
  // Fractions of a second are dropped, not rounded: 59.99 gives 59 s. Hours are not folded into
  // days: 360610 = 100 x 3600 + 10 x 60 + 10.
  const std::pair<float, const char*> cases[] = {
      {3725.5f, "  3725.500   (1h:2m:5s)"},
      {0.0f, "     0.000   (0h:0m:0s)"},
      {59.99f, "    59.990   (0h:0m:59s)"},
      {36000.0f, " 36000.000   (10h:0m:0s)"},
      {360610.0f, "360610.000   (100h:10m:10s)"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(total_time_text(seconds), text) << seconds;
  // The bracket starts after ten columns of seconds and three blanks.
  EXPECT_EQ(total_time_text(3725.5f).find("(1h:2m:5s)"), 13u);
}

TEST_F(TimingReport, MassShareText) {
  struct Case {
    double mass, total;
    const char* text;
  };
  // The share loses its decimal at 100 % or more, as in 100% and 150%, and goes to exponent form
  // when very large: 2e7 of 10 is 2e8 %. A total of zero gives 0% instead of a division by zero.
  const Case cases[] = {
      {12.5, 1000.0, "    12.500   (1.2%)"},
      {1000.0, 1000.0, " 0.100E+04   (100%)"},
      {0.0, 1000.0, "       0.0   (0.0%)"},
      {0.005, 1000.0, " 0.500E-02   (0.0%)"},
      {5.0, 0.0, " 0.500E+01   (0%)"},
      {999.6, 1000.0, "   999.600   (100.0%)"},  // 99.96 % needs five columns
      {2e7, 10.0, " 0.200E+08   (0.2E+09%)"},
      {30.0, 20.0, "    30.000   (150%)"},
      {1e300, 1e300, "  Infinity   (NaN%)"},  // infinite in single precision: no share
  };
  for (const Case& c : cases) {
    const std::string text = format_mass_share(c.mass, c.total);
    // The text has a fixed width of 40 columns, checked before the trailing blanks are cut off for
    // the comparison.
    EXPECT_EQ(text.size(), 40u);
    std::string shown = text;
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, c.text) << c.mass << " of " << c.total;
  }
}

TEST_F(TimingReport, ModelInformationOnlyWhenMassWasAddedOrEroded) {
  make_nodes({400.0, 600.0}, {0.0, 0.0});
  std::vector<std::string> lines = timing_report_lines();
  EXPECT_EQ(lines.size(), 14u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("MODEL INFORMATION"), std::string::npos);

  // Below a millionth of the total the added mass counts as none.
  pool_r[ip_node_addmass] = 0.0005;
  // The total is 400 + 600 = 1000, so 0.0005 is a share of 5e-7.
  EXPECT_EQ(timing_report_lines().size(), 14u);

  pool_r[ip_node_addmass] = 10.0;
  pool_r[ip_node_addmass + 1] = 2.5;
  lines = timing_report_lines();
  // The block adds four lines to the plain 14: its heading, two rows and a closing blank. The
  // blank that ended the plain report, index 13, now separates the two parts.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], " MODEL INFORMATION");
  EXPECT_EQ(lines[15], padded(" added mass") + "    12.500   (1.2%)");
  EXPECT_EQ(lines[16], padded(" eroded mass") + "       0.0   (0.0%)");
  EXPECT_EQ(lines[17], "");

  // Eroded mass alone also shows the block.
  pool_r[ip_node_addmass] = 0.0;
  pool_r[ip_node_addmass + 1] = 0.0;
  run_clock.eroded_mass = 1000.0;
  lines = timing_report_lines();
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[15], padded(" added mass") + "       0.0   (0.0%)");
  // The share is taken of the nodes' mass alone: 1000 of 1000 is 100 %, whereas counting the
  // eroded mass into the total would give 50 %.
  EXPECT_EQ(lines[16], padded(" eroded mass") + " 0.100E+04   (100%)");
}

TEST_F(TimingReport, ReportGoesToScreenAndReportFileThenTheEstimate) {
  // The process ID in the name keeps test processes running side by side from writing to the same
  // file.
  const fs::path report = fs::temp_directory_path() / ("quentar_timing_" + std::to_string(::getpid()) + ".txt");
  ASSERT_TRUE(open_unit(kReportUnit, report.string(), {UnitStatus::replace}));
  run_flags.log_on = 1;
  run_clock.time = 0.5;
  run_clock.t_end = 1.0;
  run_requests.stop = 1;  // stopping: no estimate
  ::testing::internal::CaptureStdout();
  print_timing_report();
  std::string screen = ::testing::internal::GetCapturedStdout();
  // Built from the same lines the report prints, so this test checks where the text goes and not
  // what it says.
  std::string expected;
  for (const std::string& line : timing_report_lines()) expected += line + "\n";
  EXPECT_EQ(screen, expected);
  {
    // Read while the unit is still open, since closing it would flush the text and hide a missing
    // flush.
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected);  // flushed by the report
  }
  close_unit(kReportUnit);
  fs::remove(report);

  run_requests.stop = 0;
  ::testing::internal::CaptureStdout();
  // The report unit is closed by now, so this second call is checked on the screen only: the
  // report first, then the estimate.
  print_timing_report();
  screen = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen.rfind(expected, 0), 0u);
  EXPECT_EQ(screen.substr(expected.size()).rfind(" Estimated time to complete: ", 0), 0u) << screen;
}

TEST_F(TimingReport, EstimateNeedsProgressAndAFiniteEnd) {
  float wall_before = 0.0f;
  wall_clock_seconds(wall_before);
  run_clock.t_end = 1.0;
  run_clock.time = 0.25;
  // The last estimate point is put at time 0 and wall time 0, so the rate is taken over the whole
  // run so far: 0.75 left against 0.25 done.
  run_clock.estimate_time = 0.0f;
  run_clock.estimate_wall = 0.0f;
  ::testing::internal::CaptureStdout();
  print_time_estimate_update();
  std::string out = ::testing::internal::GetCapturedStdout();
  // Three times the wall time so far remains.
  EXPECT_EQ(out.rfind(" Estimated time to complete: ", 0), 0u);
  // The line ends in a carriage return without a newline, so on a terminal the next output starts
  // over it.
  EXPECT_EQ(out.back(), '\r');
  // A printed estimate moves the point to the current time, and the cases below are measured from
  // this 0.25.
  EXPECT_FLOAT_EQ(run_clock.estimate_time, 0.25f);
  EXPECT_GE(run_clock.estimate_wall, wall_before);

  struct NoEstimate {
    double time, t_end;
  };
  for (const NoEstimate& c : {NoEstimate{0.25, 1.0},     // no progress since the point
                              NoEstimate{0.2, 1.0},      // time before the point
                              NoEstimate{1.0, 1.0},      // at the end
                              NoEstimate{0.5, 1e20}}) {  // no termination time
    run_clock.time = c.time;
    run_clock.t_end = c.t_end;
    ::testing::internal::CaptureStdout();
    print_time_estimate_update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.time << " " << c.t_end;
    // A call that prints nothing must leave the point alone, which also keeps the cases
    // independent of their order.
    EXPECT_FLOAT_EQ(run_clock.estimate_time, 0.25f);
  }
}

TEST_F(TimingReport, HugeEstimateDoesNotOverflow) {
  run_clock.t_end = 1e19;
  run_clock.time = 1e-12;
  run_clock.estimate_time = 0.0f;
  // A point 1000 s before wall time zero makes the elapsed wall time large. With 1e19 left and
  // 1e-12 done, the estimate is about 1e34 s or more, far outside an integer.
  run_clock.estimate_wall = -1000.0f;
  ::testing::internal::CaptureStdout();
  print_time_estimate_update();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The estimate is held at the largest 32-bit signed integer: 2147483647 s = 596523 x 3600 + 14 x
  // 60 + 7.
  EXPECT_EQ(out, " Estimated time to complete: 596523h:14m:7s \r");
}

}  // namespace
