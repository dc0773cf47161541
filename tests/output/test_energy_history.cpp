// Rows of energy.out and part.out for the two-cube model: masses, kinetic
// energy of the moving cube, internal energy sums, eroded mass, the part
// rows that outlive their elements and the critical-step columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/output/result_files.h"
#include "tests/output/output_model_fixture.h"

namespace {

using output_test::data_rows;
using output_test::fields;

class EnergyHistory : public output_test::OutputModel {
 protected:
  void SetUp() override {
    OutputModel::SetUp();
    build_two_cubes();
    open_file(kEnergyOutUnit, "energy.out");
    open_file(kPartOutUnit, "part.out");
    run_clock.time = 0.5;
  }
  std::vector<std::vector<double>> part_rows() {
    flush_all_units();
    std::vector<std::vector<double>> rows;
    for (const std::string& row : data_rows(file("part.out"))) rows.push_back(fields(row));
    return rows;
  }
  std::vector<std::vector<double>> energy_rows() {
    flush_all_units();
    std::vector<std::vector<double>> rows;
    for (const std::string& row : data_rows(file("energy.out"))) rows.push_back(fields(row));
    return rows;
  }
};

// The columns hold five or six significant digits.
void expect_column(const std::vector<double>& row, int column, double value) {
  ASSERT_GE(static_cast<int>(row.size()), column);
  EXPECT_NEAR(row[column - 1], value, 1e-4 * std::max(1.0, std::abs(value))) << "column " << column;
}

TEST_F(EnergyHistory, PartAndEnergyRowsOfAMovingCube) {
  *part_word(1, 12) = 1.5;  // internal energy of the element stages
  *part_word(2, 12) = 2.5;
  integration_state.external_work = 7.0;
  integration_state.damping_energy = 0.25;  // nodal damping forces
  damping_state.energy = 0.5;               // element stiffness damping
  write_energy_and_part_output(1);

  const auto parts = part_rows();
  // Parts 7 and 9, then the model total; part 5 has no element and no row.
  ASSERT_EQ(parts.size(), 3u);
  for (const auto& row : parts) ASSERT_EQ(row.size(), 30u);
  EXPECT_EQ(parts[0][1], 7);
  EXPECT_EQ(parts[1][1], 9);
  EXPECT_EQ(parts[2][1], 0);

  // Moving cube: mass 8, velocity (3, 0, 4): kinetic energy 100.
  const auto& moving = parts[0];
  expect_column(moving, 1, 0.5);
  expect_column(moving, 3, 1.0);   // volume
  expect_column(moving, 4, 8.0);   // mass
  expect_column(moving, 7, 100.0);
  expect_column(moving, 11, 1.5);  // plastic work = internal energy without elastic energy
  for (const auto& [column, value] : {std::pair{13, 3.0}, {14, 0.0}, {15, 4.0}, {16, 24.0}, {17, 0.0}, {18, 32.0},
                                      {22, 0.5}, {23, 0.5}, {24, 0.5}, {25, 0.0}, {26, 0.0}, {27, 0.0}})
    expect_column(moving, column, value);

  // Resting cube with mass scaling 1.5: 8 of added mass (50 %).
  const auto& resting = parts[1];
  expect_column(resting, 4, 16.0);
  expect_column(resting, 5, 8.0);
  expect_column(resting, 6, 50.0);
  expect_column(resting, 7, 0.0);
  expect_column(resting, 22, 2.5);

  // Model: mass 24, velocity 8 (3, 0, 4) / 24, centre (8 * 0.5 + 24 * 2.5) / 32.
  const auto& total = parts[2];
  expect_column(total, 3, 2.0);
  expect_column(total, 4, 24.0);
  expect_column(total, 5, 8.0);
  expect_column(total, 6, 100.0 * 8.0 / 24.0);
  expect_column(total, 7, 100.0);
  expect_column(total, 11, 4.0);
  expect_column(total, 13, 1.0);
  expect_column(total, 15, 4.0 / 3.0);
  expect_column(total, 22, 2.0);

  const auto energy = energy_rows();
  ASSERT_EQ(energy.size(), 1u);
  ASSERT_EQ(energy[0].size(), 26u);
  expect_column(energy[0], 1, 0.5);
  expect_column(energy[0], 3, 4.0);    // plastic and viscous work
  expect_column(energy[0], 8, 100.0);  // physical kinetic energy
  expect_column(energy[0], 9, 0.0);    // mass-scaling kinetic energy (the scaled cube rests)
  expect_column(energy[0], 12, 7.0);   // external work
  expect_column(energy[0], 14, 0.75);  // artificial damping of both kinds
  expect_column(energy[0], 26, 100.0 + 4.0 + 0.75 - 7.0);

  // Published totals.
  EXPECT_DOUBLE_EQ(run_clock.internal_energy, 4.0);
  EXPECT_DOUBLE_EQ(energy_totals.kinetic_energy_total, 100.0);
  EXPECT_DOUBLE_EQ(energy_totals.kinetic_energy_physical, 100.0);
}

// A failed element adds its mass and momentum to the eroded columns only
// while eroded elements are not turned into particles; its part keeps
// getting rows because it remembers its largest mass.
class ErodedElements : public EnergyHistory, public ::testing::WithParamInterface<int> {};

TEST_P(ErodedElements, PartKeepsItsRow) {
  const int to_particles = GetParam();
  const double eroded_kinetic = to_particles == 0 ? 100.0 : 0.0;
  // The first output (rows not written) sees the intact cube.
  write_energy_and_part_output(0);
  EXPECT_TRUE(part_rows().empty());
  EXPECT_TRUE(energy_rows().empty());
  pool_i[ip_hexl_fail] = 1;
  run_flags.erosion_to_particles = to_particles;
  write_energy_and_part_output(1);
  const auto parts = part_rows();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0][1], 7);
  expect_column(parts[0], 4, 0.0);
  expect_column(parts[0], 7, 0.0);
  expect_column(parts[0], 9, eroded_kinetic);
  expect_column(parts[0], 19, to_particles == 0 ? 24.0 : 0.0);
  expect_column(parts[0], 21, to_particles == 0 ? 32.0 : 0.0);
  EXPECT_DOUBLE_EQ(run_clock.eroded_mass, to_particles == 0 ? 8.0 : 0.0);
  expect_column(energy_rows()[0], 11, eroded_kinetic);
}

INSTANTIATE_TEST_SUITE_P(ErosionToParticles, ErodedElements, ::testing::Values(0, 1));

TEST_F(EnergyHistory, CriticalStepColumnsAndScalingLevel) {
  // Words 40-41 and 51-52 as the time-step stage leaves them; word 49 is the
  // erosion mode of the part and never shows up here.
  *part_word(1, 40) = 3.0;
  *part_word(1, 41) = 11.0;
  *part_word(1, 49) = 1.0;
  *part_word(1, 51) = 1234.0;
  *part_word(1, 52) = 2.0e-6;
  *part_word(2, 40) = 5.0;
  *part_word(2, 51) = 0.0;  // no critical element: no step
  *part_word(2, 52) = 1.0e-7;
  write_energy_and_part_output(1);
  const auto parts = part_rows();
  ASSERT_EQ(parts.size(), 3u);
  expect_column(parts[0], 28, 3.0);
  expect_column(parts[0], 29, 2.0e-6);
  EXPECT_EQ(parts[0][29], 1234);
  expect_column(parts[1], 29, 0.0);
  EXPECT_EQ(parts[1][29], 0);
  expect_column(parts[2], 28, 5.0);
  expect_column(parts[2], 29, 2.0e-6);
  EXPECT_EQ(parts[2][29], 1234);
  // The level words are cleared after each row.
  EXPECT_EQ(*part_word(1, 40), 0.0);
  EXPECT_EQ(*part_word(1, 41), 0.0);
  EXPECT_EQ(*part_word(2, 40), 0.0);
  EXPECT_EQ(*part_word(1, 52), 2.0e-6);
}

TEST_F(EnergyHistory, TotalRowWithoutCriticalStepsAndAtTimeZero) {
  run_clock.time = 0.0;
  *part_word(1, 24) = 0.0;
  *part_word(1, 48) = 9.0;  // replaced at time 0 by the current elastic energy
  write_energy_and_part_output(1);
  const auto parts = part_rows();
  ASSERT_EQ(parts.size(), 3u);
  expect_column(parts[2], 29, 0.0);
  EXPECT_EQ(parts[2][29], 0);
  EXPECT_EQ(*part_word(1, 48), 0.0);
  expect_column(energy_rows()[0], 3, 0.0);
}

}  // namespace
