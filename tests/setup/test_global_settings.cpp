// Global analysis, time, output, thread, GPU and unit settings: sources,
// defaults, checks, attention notes and report tables.
#include <gtest/gtest.h>

#include <string>

#include "core/input/attention.h"
#include "core/input/units.h"
#include "core/setup/global_settings.h"
#include "core/records/run_settings.h"
#include "core/setup/unit_report.h"
#include "setup_test_support.h"

namespace {

using Settings = setup_test::SetupTest;

// The deck holds a single node and neither command, so the values come from the set-up calls. No
// *TIME is not an error here: the run gets a termination time of 0, and with it a global output
// interval of 0.
TEST_F(Settings, WithoutTimeCommandTheDefaultsApply) {
  parse("*NODE\n1, 0, 0, 0\n");
  read_developer_settings();
  setup_time_settings();
  setup_output_settings();
  EXPECT_EQ(run_settings.termination_time, 0.0);
  EXPECT_EQ(run_settings.time_step_scale_factor, 0.9);
  EXPECT_EQ(run_settings.max_time_step, 1e10);
  EXPECT_EQ(run_settings.global_output_interval, 0.0);
  EXPECT_EQ(run_settings.dump_interval, 1e20);
  // The report is compared as exact text, so a change of spacing, number format or block order
  // fails here. The TIME block stands before the OUTPUT block, in the order of the two calls
  // above.
  EXPECT_EQ(info(),
            "[ TIME ]\n\n"
            "  Termination time            0.\n"
            "  Time step scale factor      0.9\n"
            "  Minimum allowed time step   0.\n"
            "  Maximum allowed time step   1.0000E+10\n"
            "  Maximum mass scaling factor 0.\n\n"
            "[ OUTPUT ]\n\n"
            "  Global output interval      0.\n"
            "  ASCII output interval       0.\n"
            "  Dump file output interval   1.0000E+20\n"
            "  Fragment list output        no\n"
            "  Part set in restart file    0\n\n");
}

// A 0 in most of these fields asks for the default rather than for zero. Both commands stand in
// one deck because output intervals left at 0 follow from the termination time.
TEST_F(Settings, TimeAndOutputCommandsGiveTheirValuesAndDefaults) {
  parse(
      "*TIME\n0.01, 0.0, 1e-7, 0.0, 0.0, 0\n"
      "*OUTPUT\n0.0, 0.0, 0.05, 1.0\n1, 2, 6, 4, 12\n0, 3\n");
  read_developer_settings();
  setup_time_settings();
  setup_output_settings();
  EXPECT_EQ(run_settings.termination_time, 0.01);
  EXPECT_EQ(run_settings.min_time_step, 1e-7);
  // The field is 0, yet the factor becomes 1e20 because a minimum time step is given; in the test
  // above, with no minimum step, it is reported as 0.
  EXPECT_EQ(run_settings.max_mass_scaling_factor, 1e20);
  // Both intervals were given as 0: 0.01 / 100 = 0.0001 for the global output and 0.01 / 1000 =
  // 0.00001 for the ASCII output.
  EXPECT_DOUBLE_EQ(run_settings.global_output_interval, 0.0001);
  EXPECT_DOUBLE_EQ(run_settings.ascii_output_interval, 0.00001);
  EXPECT_EQ(run_settings.dump_interval, 0.05);
  EXPECT_EQ(run_settings.dump_beyond_end, 1);
  EXPECT_EQ(run_settings.compression_level, 9);  // 12 is out of range
  EXPECT_EQ(run_settings.result_db_option, 3);
  EXPECT_EQ(run_settings.restart_entity_type, 6);
  EXPECT_EQ(run_settings.restart_entity_id, 4);
  const std::string report = info();
  // The label follows the entity type: type 6 prints "Part ID", while a deck without the command
  // prints "Part set".
  EXPECT_NE(report.find("  Fragment list output        yes\n  Part ID in restart file     4\n"), std::string::npos)
      << report;
}

// Each deck breaks one rule. In the patterns, [^\n]* skips the rest of the line that names the
// command, so the message has to start on the very next line. A curve ID of 0 means no curve, but
// 5 is refused since the deck defines no such curve.
TEST_F(Settings, RefusedTimeAndOutputCommandsEndTheRun) {
  const struct {
    const char* deck;
    const char* console;
  } cases[] = {
      {"*TIME\n-0.01\n", "TIME[^\n]*\n Invalid value"},
      {"*TIME\n0.01, -0.5\n", "TIME[^\n]*\n Negative time step scale factor"},
      {"*TIME\n0.01, 1.2\n", "TIME[^\n]*\n Time step scale factor must not be larger than 1"},
      {"*TIME\n0.01, 0.9, 0.0, -1.0\n", "TIME[^\n]*\n Negative maximum time step size"},
      {"*TIME\n0.01, 0.9, -1e-6\n", "TIME[^\n]*\n Mass scaling time step size can not be negative"},
      {"*TIME\n0.01\n*TIME\n0.02\n", "TIME[^\n]*\n Multiple commands not allowed"},
      {"*TIME\n0.01, 0.9, 0.0, 0.0, 0.0, 5\n", "TIME[^\n]*\n Invalid curve/function ID"},
      {"*OUTPUT\n-1.0\n", "OUTPUT[^\n]*\n Negative output interval"},
      {"*OUTPUT\n0.0, 0.0, -2.0\n", "OUTPUT[^\n]*\n Negative output interval"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    // Parsing and all three set-up calls run inside the block, so the case holds whichever of them
    // ends the run.
    EXPECT_CONSOLE_EXIT(
        {
          parse(c.deck);
          read_developer_settings();
          setup_time_settings();
          setup_output_settings();
        },
        c.console);
  }
}

// Neither the first nor the last command wins: the cap is 0 instead of 100 or 300, the run goes
// on, and the table is still printed.
TEST_F(Settings, TwoVelocityCapsGiveNoCapAndATableOfZeros) {
  parse("*VELOCITY_CAP\n100.0, 200.0\n*VELOCITY_CAP\n300.0\n*ANALYSIS_TYPE\n906.0\n");
  read_developer_settings();
  setup_analysis_type();
  EXPECT_EQ(run_settings.velocity_cap_nodes, 0.0);
  EXPECT_EQ(run_settings.analysis_type, 906);
  // Type 906 has no name line.
  EXPECT_EQ(info(),
            "[ ANALYSIS TYPE ]\n\n\n"
            "[ VELOCITY CAP ]\n\n"
            "  Nodes                       0.\n"
            "  Discrete particles          0.\n\n");
}

// Unlike *TIME and *UNIT_SYSTEM, a repeated *SMP does not end the run; the note shows the value
// taken.
TEST_F(Settings, TwoSmpCommandsRunWithTheLastAndNoteIt) {
  parse("*SMP\n4\n*SMP\n8\n");
  read_thread_and_rebar_settings();
  EXPECT_EQ(run_settings.smp_threads, 8);
  EXPECT_NE(att().find("Multiple SMP commands defined, using the last one.\n  flag: 8"), std::string::npos) << att();
}

// Each line is a count followed by that many device IDs. The second line, "3, 0, 1, 2", gives the
// element switch 3 and fills list 1; the fourth, "1, 5", gives the contact switch 1 and fills list
// 3. Entries past the count hold -1, and the largest switch is the largest count, 3.
TEST_F(Settings, GpuAdvancedListsGiveTheSwitches) {
  parse("*GPU_ADVANCED\n0\n3, 0, 1, 2\n0\n1, 5\n0\n");
  read_gpu_settings();
  EXPECT_EQ(run_settings.gpu_time_integration, 0);
  EXPECT_EQ(run_settings.gpu_element_devices, 3);
  EXPECT_EQ(run_settings.gpu_particles, 0);
  EXPECT_EQ(run_settings.gpu_contact, 1);
  EXPECT_EQ(run_settings.gpu_device_lists[1][2], 2);
  EXPECT_EQ(run_settings.gpu_device_lists[1][3], -1);
  EXPECT_EQ(run_settings.gpu_device_lists[3][0], 5);
  EXPECT_EQ(run_settings.gpu_device, -1);
  EXPECT_EQ(largest_gpu_switch(), 3);
}

// The count itself takes the first of the eight fields, which leaves seven for IDs, so 8 is
// already too many.
TEST_F(Settings, GpuAdvancedDeviceCountMustFitItsList) {
  // Nine IDs cannot stand on a list of eight fields (and a tenth position
  // would lie outside the device list).
  for (const char* count : {"8", "11", "-1"}) {
    SCOPED_TRACE(count);
    EXPECT_CONSOLE_EXIT(
        {
          parse(std::string("*GPU_ADVANCED\n0\n") + count + ", 0, 1, 2\n0\n0\n0\n");
          read_gpu_settings();
        },
        " Invalid number \\(" + std::string(count) + "\\)");
  }
}

// The second command replaces the first as a whole: time integration and contact go from 1 back to
// 0 instead of being merged. The eighth field lands in gpu_options[3], so the options begin at the
// fifth field.
TEST_F(Settings, LastGpuCommandGivesItsSwitches) {
  parse("*GPU\n1, 1, 0, 1\n*GPU\n0, 2, 1, 0, 0, 0, 0, 1\n");
  // Set by hand, since this test does not call setup_analysis_type, and ahead of the read so that
  // it is in place when the switches are taken.
  run_settings.analysis_type = 900;
  read_gpu_settings();
  EXPECT_EQ(run_settings.gpu_time_integration, 0);
  EXPECT_EQ(run_settings.gpu_element_devices, 2);
  EXPECT_EQ(run_settings.gpu_particles, 1);
  EXPECT_EQ(run_settings.gpu_contact, 0);
  EXPECT_EQ(run_settings.gpu_options[3], 1);
}

// A factor turns an SI value into model units, here ton, mm and s. Steel of 7850 kg/m^3 becomes
// 7850 * 1e-12 = 7.85e-9 ton/mm^3, 1 Pa is 1e-6 N/mm^2, and 1 J is 1000 N mm. Force keeps the
// factor 1 because 1 ton mm/s^2 is 1 N.
TEST_F(Settings, UnitSystemReportAndFactors) {
  parse("*UNIT_SYSTEM\n2\n");
  read_unit_system();
  EXPECT_EQ(run_settings.unit_system, 2);
  EXPECT_DOUBLE_EQ(unit_system_table.model_unit_factors[5], 1e-6);   // stress
  EXPECT_DOUBLE_EQ(unit_system_table.model_unit_factors[4], 1e-12);  // density
  EXPECT_DOUBLE_EQ(unit_system_table.model_unit_factors[6], 1000.0);  // energy
  EXPECT_DOUBLE_EQ(unit_system_table.model_unit_factors[10], 1.0);    // force
  EXPECT_EQ(info(),
            "[ UNITS ]\n\n"
            "  Mass                        ton\n"
            "  Distance                    mm\n"
            "  Time                        s\n"
            "  Temperature                 K\n\n");
}

// Here a missing command leaves the report empty, whereas the time and output settings print their
// defaults.
TEST_F(Settings, WithoutUnitSystemNoReportAndSiFactors) {
  parse("*NODE\n1, 0, 0, 0\n");
  read_unit_system();
  EXPECT_EQ(run_settings.unit_system, 0);
  EXPECT_EQ(unit_system_table.model_unit_factors[4], 1.0);
  EXPECT_EQ(info(), "");
}

TEST_F(Settings, TwoUnitSystemsAreRefused) {
  EXPECT_CONSOLE_EXIT(
      {
        parse("*UNIT_SYSTEM\n1\n*UNIT_SYSTEM\n4\n");
        read_unit_system();
      },
      "UNIT_SYSTEM[^\n]*\n Maximum one unit system command is allowed");
}

}  // namespace
