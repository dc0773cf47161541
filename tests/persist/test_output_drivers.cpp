// The history output driver (when rows are due, which writers run, the
// element and node rows against their headers) and the result output
// driver (output requests, model-only write, restart-dump rotation), with
// the part-energy sums of the GPU copy-back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/output/element_node_history.h"
#include "core/output/history_files.h"
#include "core/output/result_files.h"
#include "ext/gpu/public/gpu_output_bridge.h"
#include "tests/persist/result_output_fixture.h"

namespace {

using output_test::data_rows;
using output_test::fields;

// Calls of the feature writers the driver reaches through its hooks.
struct WriterCalls {
  int thickness = 0;
  std::vector<int> sensor_modes;
  int contact = 0;
  int sections = 0;
} calls;

void install_counting_hooks() {
  calls = WriterCalls{};
  history_output_hooks.update_thickness_sensors = [] { ++calls.thickness; };
  history_output_hooks.update_output_sensors = [](int mode) { calls.sensor_modes.push_back(mode); };
  history_output_hooks.write_contact_history = [] {
    ++calls.contact;
    energy_totals.contact_elastic_energy += 2.0;
  };
  history_output_hooks.write_section_forces = [] { ++calls.sections; };
}

class HistoryDriver : public output_test::ResultOutputModel {
 protected:
  void SetUp() override {
    ResultOutputModel::SetUp();
    build_two_cubes();
    run_clock.t_end = 1.0;
    run_clock.time = 0.5;
    run_clock.ascii_output_interval = 0.01;
  }
};

TEST_F(HistoryDriver, RowsOnlyAtHistoryOutputSteps) {
  struct Case {
    const char* name;
    double clock;
    double time;
    int springback;
    int log_on;
    bool rows;
  };
  const Case cases[] = {
      {"clock below the interval", 0.004, 0.5, 0, 1, false},
      {"clock reached the interval", 0.01, 0.5, 0, 1, true},
      {"termination time reached", 0.004, 1.0, 0, 1, true},
      {"springback past the termination time", 0.004, 1.2, 1, 1, false},
      {"springback with the clock due", 0.02, 1.2, 1, 1, true},
      {"report output off", 0.02, 0.5, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all_units();
    std::filesystem::remove(file("energy.out"));
    open_file(kEnergyOutUnit, "energy.out");
    install_counting_hooks();
    timing_table[0] = 0.0f;
    run_clock.ascii_output_clock = c.clock;
    run_clock.time = c.time;
    run_flags.springback_active = c.springback;
    run_flags.log_on = c.log_on;
    energy_totals.contact_elastic_energy = 5.0;

    write_history_output();
    flush_all_units();

    EXPECT_EQ(data_rows(file("energy.out")).size(), c.rows ? 1u : 0u);
    EXPECT_EQ(calls.sections, c.rows ? 1 : 0);
    EXPECT_EQ(calls.thickness, 1);  // every call, output on or off
    ASSERT_EQ(calls.sensor_modes.size(), 1u);
    EXPECT_EQ(integration_state.result_output_on, c.log_on);
    if (c.log_on != 0) {
      EXPECT_EQ(calls.sensor_modes[0], 1);
      EXPECT_EQ(calls.contact, 1);
      EXPECT_EQ(energy_totals.contact_elastic_energy, 0.0);  // cleared after the call
      EXPECT_EQ(integration_state.history_due, c.rows ? 1 : 0);
    } else {
      // Only the sensors are evaluated; the timer and the totals stay.
      EXPECT_EQ(calls.sensor_modes[0], 0);
      EXPECT_EQ(calls.contact, 0);
      EXPECT_EQ(energy_totals.contact_elastic_energy, 5.0);
      EXPECT_EQ(timing_table[0], 0.0f);
    }
  }
}

// Number of column-header lines ("#.", "#!", "#$") of a history file.
int header_columns(int unit, const HistoryFileCounts& counts) {
  int columns = 0;
  for (const std::string& line : history_file_header(unit, counts, 0)) {
    if (line.rfind("#.", 0) == 0 || line.rfind("#!", 0) == 0 || line.rfind("#$", 0) == 0) ++columns;
  }
  return columns;
}

TEST_F(HistoryDriver, RowsHaveTheColumnsOfTheirHeaders) {
  give_material();
  // Nodes 2 and 9, element 1 (a linear hexahedron: eight points).
  extend("ip_output_inode", 2, "i");
  extend("ip_output_rnode", 20, "r");
  extend("ip_output_element", 2, "i");
  pool_i[ip_output_inode] = 2;
  pool_i[ip_output_inode + 1] = 9;
  pool_i[ip_output_element] = 1;
  pool_i[ip_output_element + 1] = ELEMENT_HEXL;
  output_selection_counts.nodes = 2;
  output_selection_counts.elements = 1;
  pool_r[ip_node_ini_coord + 3] -= 0.25;  // node 2 moved by 0.25 in x
  pool_r[ip_node_acc + 5] = -9.81;
  for (int d = 0; d < 3; ++d) pool_r[ip_output_rnode + d] = 10.0 * (d + 1);
  // Point 3 of element 1: stresses, plastic strain 0.25 and damage 1.7.
  for (int i = 0; i < 6; ++i) pool_r[ip_hexl_stress + 6 * 2 + i] = 100.0 * (i + 1);
  pool_r[ip_hexl_history + 7 * 2 + 0] = 0.25;
  pool_r[ip_hexl_history + 7 * 2 + 3] = 1.7;

  HistoryFileCounts counts;
  counts.node_history_count = 2;
  counts.element_history_count = 1;
  counts.element_count = 2;
  set_result_file_names();  // the file paths in this test's folder
  open_history_files(0, counts);
  run_clock.ascii_output_clock = run_clock.ascii_output_interval;
  run_clock.time = 0.25;
  write_history_output();
  close_all_units();

  struct FileCase {
    int unit;
    const char* name;
    std::size_t rows;
  };
  for (const FileCase& f : {FileCase{kEnergyOutUnit, "energy.out", 1}, FileCase{kPartOutUnit, "part.out", 3},
                            FileCase{kNodeOutUnit, "node.out", 2}, FileCase{kElementOutUnit, "element.out", 8}}) {
    SCOPED_TRACE(f.name);
    const int columns = header_columns(f.unit, counts);
    EXPECT_GT(columns, 0);
    const auto rows = data_rows(file(f.name));
    ASSERT_EQ(rows.size(), f.rows);
    for (const std::string& row : rows) EXPECT_EQ(static_cast<int>(fields(row).size()), columns) << row;
  }

  const auto nodes = data_rows(file("node.out"));
  const auto n2 = fields(nodes[0]);
  EXPECT_EQ(n2[0], 0.25);
  EXPECT_EQ(n2[1], 102);
  EXPECT_NEAR(n2[5], 0.25, 1e-9);  // displacement x
  EXPECT_EQ(n2[8], 3.0);           // velocity x
  EXPECT_NEAR(n2[13], -9.81, 1e-9);
  EXPECT_EQ(n2[14], 10.0);
  EXPECT_EQ(n2[16], 30.0);
  EXPECT_EQ(n2[17], 0.0);  // no impulse output
  EXPECT_EQ(fields(nodes[1])[1], 109);

  const auto elements = data_rows(file("element.out"));
  for (int k = 1; k <= 8; ++k) {
    const auto row = fields(elements[k - 1]);
    EXPECT_EQ(row[1], 11);
    EXPECT_EQ(row[2], k);
    EXPECT_EQ(row[15], 0.125);  // volume of the point
  }
  const auto p3 = fields(elements[2]);
  EXPECT_EQ(p3[3], 100.0);
  EXPECT_EQ(p3[8], 600.0);
  EXPECT_EQ(p3[16], 0.25);  // plastic strain
  EXPECT_EQ(p3[17], 1.0);   // damage limited to 1
}

// The impulse column of node.out is a data column exactly when the node rows
// carry the nodal impulse.
TEST_F(HistoryDriver, ImpulseColumnFollowsTheImpulseSwitch) {
  extend("ip_output_inode", 1, "i");
  extend("ip_output_rnode", 10, "r");
  extend("ip_node_impulse", 16, "s");
  pool_i[ip_output_inode] = 3;
  pool_s[ip_node_impulse + 2] = 0.75f;
  output_selection_counts.nodes = 1;
  set_result_file_names();
  struct Case {
    std::int32_t switch_value;
    const char* header;
    double impulse;
  };
  const Case cases[] = {{0, "#. Impulse intensity {Impulse intensity}", 0.0},
                        {-1, "#! Impulse intensity {Impulse intensity}", 0.75},
                        {2, "#! Impulse intensity {Impulse intensity}", 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switch_value);
    close_all_units();
    std::filesystem::remove(file("node.out"));
    result_output_state.impulse_output = c.switch_value;
    HistoryFileCounts counts = history_file_counts_from_model();
    counts.node_history_count = 1;
    open_history_files(0, counts);
    run_clock.ascii_output_clock = run_clock.ascii_output_interval;
    write_history_output();
    close_all_units();
    std::ifstream in(file("node.out"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 18u + 4u + 1u);
    EXPECT_EQ(lines[17], c.header);
    const auto row = fields(lines.back());
    ASSERT_EQ(row.size(), 18u);
    EXPECT_EQ(row[1], 103);
    EXPECT_EQ(row[17], c.impulse);
  }
}

TEST_F(HistoryDriver, EmptySelectionsLeaveTheFilesUntouched) {
  open_file(kNodeOutUnit, "node.out");
  open_file(kElementOutUnit, "element.out");
  write_node_histories();
  write_element_histories();
  flush_all_units();
  EXPECT_TRUE(output_test::read_file(file("node.out")).empty());
  EXPECT_TRUE(output_test::read_file(file("element.out")).empty());
}

class ResultDriver : public output_test::ResultOutputModel {
 protected:
  void SetUp() override {
    ResultOutputModel::SetUp();
    build_two_cubes();
    run_clock.t_end = 1.0;
    run_clock.time = 0.3;
    run_clock.global_output_interval = 0.1;
    run_clock.global_output_clock = 0.05;
    run_clock.ascii_output_interval = 0.01;
    run_clock.dump_interval = 1e20;
    for (int n = 0; n < 16; ++n) {
      pool_r[ip_node_mass + n] = 2.0;
      pool_r[ip_node_addmass + n] = 1.0;
      pool_s[ip_node_mscale + n] = -1.0f;
    }
    pool_r[ip_node_mass + 15] = 0.0;  // a node without mass
  }
  static float mscale(int n) { return pool_s[ip_node_mscale + n - 1]; }
};

TEST_F(ResultDriver, GlobalOutputFollowsRequestsAndClocks) {
  // Nothing due: no state, the percentages are not touched.
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.global_output_count, 0);
  EXPECT_EQ(mscale(1), -1.0f);

  // A benchmark run without an output folder writes nothing at all.
  run_flags.benchmark_mode = 1;
  set_output_folder("");
  run_requests.output = 1;
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.global_output_count, 0);
  EXPECT_EQ(run_requests.output, 1);
  run_flags.benchmark_mode = 0;
  set_output_folder(dir_.string());

  // The output request writes a state and is consumed.
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.global_output_count, 1);
  EXPECT_EQ(run_requests.output, 0);
  EXPECT_EQ(mscale(1), 50.0f);
  EXPECT_EQ(mscale(16), 0.0f);  // no mass, no mass scaling (not inf or NaN)

  // The global clock, then a time beyond the end (not while springback runs).
  run_clock.global_output_clock = 0.1;
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.global_output_count, 2);
  run_clock.global_output_clock = 0.0;
  run_clock.time = 1.1;
  run_flags.springback_active = 1;
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.global_output_count, 2);
  run_flags.springback_active = 0;
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.global_output_count, 3);
}

TEST_F(ResultDriver, AnalysisTypesOneAndFiveCountOutputsAsTime) {
  open_file(kEnergyOutUnit, "energy.out");
  run_settings.analysis_type = 5;
  run_clock.time = 0.7;
  run_clock.ascii_output_clock = run_clock.ascii_output_interval;  // history rows due
  for (int k = 1; k <= 2; ++k) {
    run_requests.output = 1;
    write_results(kResultsStep);
    EXPECT_EQ(run_clock.time, k - 1.0);
  }
  flush_all_units();
  const auto rows = data_rows(file("energy.out"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fields(rows[0])[0], 0.0);
  EXPECT_EQ(fields(rows[1])[0], 1.0);
}

TEST_F(ResultDriver, ModelOnlyWriteReturnsToSetUp) {
  request_model_only_output();
  EXPECT_EQ(run_requests.stop, 1);
  EXPECT_EQ(run_requests.output, 1);
  write_results(kResultsInitial);
  EXPECT_EQ(result_output_state.global_output_count, 1);
  EXPECT_EQ(run_requests.output, 0);
  EXPECT_EQ(mscale(1), -1.0f);  // no state variables in the model-only write
  EXPECT_EQ(result_output_state.dump_number, 0);
}

TEST_F(ResultDriver, RestartDumpsRotateAndFollowTheirConditions) {
  struct Case {
    const char* name;
    int kept;             // fifth integer of "*OUTPUT"
    int beyond_end;       // dump interval larger than the termination time
    int mode;
    std::vector<int> numbers;  // dump number after each of three requested dumps
  };
  const Case cases[] = {
      {"two files in rotation", 2, 0, kResultsStep, {1, 2, 1}},
      {"no *OUTPUT: every dump is number 1", 0, 0, kResultsStep, {1, 1, 1}},
      {"dumps disabled", 9, 1, kResultsStep, {0, 0, 0}},
      {"initial call never dumps", 9, 0, kResultsInitial, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    result_output_state.dump_number = 0;
    run_settings.compression_level = c.kept;
    run_settings.dump_beyond_end = c.beyond_end;
    for (const int expected : c.numbers) {
      run_requests.dump = 1;
      write_results(c.mode);
      EXPECT_EQ(result_output_state.dump_number, expected);
      EXPECT_EQ(run_requests.dump, expected == 0 ? 1 : 0);
    }
  }
  // The dump clock: a due dump reduces it by the interval.
  run_settings.compression_level = 9;
  run_settings.dump_beyond_end = 0;
  run_requests.dump = 0;
  result_output_state.dump_number = 0;
  run_clock.dump_interval = 0.1;
  run_clock.dump_clock = 0.15;
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.dump_number, 1);
  EXPECT_NEAR(run_clock.dump_clock, 0.05, 1e-12);
  write_results(kResultsStep);
  EXPECT_EQ(result_output_state.dump_number, 1);
}

TEST(GpuOutputBridge, ElementEnergiesSumIntoTheirParts) {
  double part_rdata[200];
  for (double& x : part_rdata) x = 3.0;
  clear_part_energies(part_rdata, 2);
  EXPECT_EQ(part_rdata[11], 0.0);
  EXPECT_EQ(part_rdata[111], 0.0);
  EXPECT_EQ(part_rdata[10], 3.0);  // only word 12 is cleared
  const float energies[3] = {1.5f, 2.0f, 4.0f};
  const std::int32_t pid[3] = {2, 0, 2};  // the second element has no part
  add_element_energies_to_parts(energies, pid, part_rdata, 3);
  EXPECT_EQ(part_rdata[11], 0.0);
  EXPECT_EQ(part_rdata[111], 5.5);
  // A CPU run has no device: nothing to download.
  EXPECT_EQ(gpu_count(), 0);
  EXPECT_FALSE(gpu_element_processing());
}

}  // namespace
