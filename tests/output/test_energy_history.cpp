// Rows of energy.out and part.out for the two-cube model: masses, kinetic
// energy of the moving cube, internal energy sums, eroded mass, the part
// rows that outlive their elements and the critical-step columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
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

// Every model-wide energy total lands in its energy.out columns and enters
// the energy balance with its sign; the kinetic energy of the moving cube
// (100) is the baseline of every case.
TEST_F(EnergyHistory, EachEnergyTotalReachesItsColumnsAndTheBalance) {
  struct Case {
    const char* name;
    double* total;
    std::vector<std::pair<int, double>> columns;  // column and factor of the value
    double balance;                               // factor of the value in column 26
  };
  EnergyTotals& et = energy_totals;
  IntegrationState& is = integration_state;
  const Case cases[] = {
      {"spring elastic", &et.spring_elastic_energy, {{2, 1}}, 1},
      {"glue elastic", &et.glue_elastic_energy, {{2, 1}}, 1},
      {"weld elastic", &et.weld_elastic_energy, {{2, 1}}, 1},
      {"SPH viscosity", &et.sph_viscosity_energy, {{2, -1}, {22, 1}}, 0},
      {"rebar dissipated", &et.rebar_dissipated_energy, {{3, 1}}, 1},
      {"spring dissipated", &et.spring_dissipated_energy, {{3, 1}}, 1},
      {"fracture", &et.fracture_energy, {{6, 1}}, 1},
      {"glue dissipated", &et.glue_dissipated_energy, {{6, 1}}, 1},
      {"rigid kinetic", &et.rigid_kinetic_energy, {{7, 1}, {8, -1}}, 0},
      {"spring kinetic", &et.spring_kinetic_energy, {{8, 1}}, 1},
      {"added mass kinetic", &is.added_mass_totals[0], {{11, 1}}, 1},
      {"external work", &is.external_work, {{12, 1}}, -1},
      {"thermal work", &et.thermal_work, {{13, 1}}, 0},
      {"nodal damping", &is.damping_energy, {{14, 1}}, 1},
      {"stiffness damping", &damping_state.energy, {{14, 1}}, 1},
      {"contact elastic", &et.contact_elastic_energy, {{15, 1}}, 1},
      {"contact friction", &et.contact_friction_energy, {{16, 1}}, 1},
      {"particle contact friction", &et.particle_contact_friction_energy, {{16, 1}}, 1},
      {"contact damping", &et.contact_damping_energy, {{17, 1}}, 1},
      {"particle contact damping", &et.particle_contact_damping_energy, {{17, 1}}, 1},
      {"particle internal", &et.particle_internal_energy, {{18, 1}}, 1},
      {"particle kinetic", &et.particle_kinetic_energy, {{19, 1}}, 1},
      {"unburned", &et.unburned_energy, {{20, 1}}, 0},
      {"particle flux", &et.particle_boundary_flux, {{21, 1}}, 1},
      {"joint elastic", &et.joint_elastic_energy, {{23, 1}}, 1},
      {"damper elastic", &et.damper_elastic_energy, {{23, 1}}, 1},
      {"joint dissipated", &et.joint_dissipated_energy, {{24, 1}}, 1},
      {"damper dissipated", &et.damper_dissipated_energy, {{24, 1}}, 1},
      {"SPR dissipated", &et.spr_dissipated_energy, {{25, 1}}, 1},
      {"weld dissipated", &et.weld_dissipated_energy, {{25, 1}}, 1},
  };
  constexpr double kValue = 3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.total = kValue;
    write_energy_and_part_output(1);
    *c.total = 0.0;
    const auto rows = energy_rows();
    ASSERT_FALSE(rows.empty());
    const auto& row = rows.back();
    ASSERT_EQ(row.size(), 26u);
    std::vector<double> expected(27, 0.0);
    expected[1] = 0.5;
    expected[8] = 100.0;  // physical kinetic energy of the moving cube
    expected[26] = 100.0 + c.balance * kValue;
    for (const auto& [column, factor] : c.columns) expected[column] += factor * kValue;
    for (int column = 1; column <= 26; ++column) expect_column(row, column, expected[column]);
  }
  // The unburned energy of the powder burn enters the balance.
  material_flags.powder_burn = 1;
  energy_totals.unburned_energy = kValue;
  write_energy_and_part_output(1);
  expect_column(energy_rows().back(), 26, 100.0 + kValue);
}

// A rigid part reports its rigid body's mass, velocity, centre of gravity,
// momentum and kinetic energy (translation and spin); the spin of a
// deformable part comes from its angular momentum and inertia about its
// centre of gravity.
TEST_F(EnergyHistory, RigidPartsAndSpin) {
  // Cube 1 turns about the vertical axis through its centre (0.5, 0.5, 0.5)
  // at 2 rad/s while moving with (1, 0, 0).
  for (int n = 0; n < 8; ++n) {
    const double* x = pool_r + ip_node_coord + 3 * n;
    double* v = pool_r + ip_node_velo + 3 * n;
    v[0] = 1.0 - 2.0 * (x[1] - 0.5);
    v[1] = 2.0 * (x[0] - 0.5);
    v[2] = 0.0;
  }
  // Part 2 is rigid: body of mass 10 at (4, 5, 6) moving with (1, 2, 2),
  // spinning about x at 3 rad/s with Ixx 2.
  extend("ip_rigid_rdata", 100, "r");
  extend("ip_rigid_pid", 1, "i");
  model_counts.rigid_body_count = 1;
  pool_i[ip_rigid_pid] = 2;
  double* body = pool_r + ip_rigid_rdata;
  body[0] = 10.0;
  body[1] = 4.0, body[2] = 5.0, body[3] = 6.0;
  body[4] = 1.0, body[5] = 2.0, body[6] = 2.0;
  body[16] = 3.0;
  body[40] = 2.0, body[44] = 7.0, body[48] = 7.0;
  body[59] = 1.0;
  write_energy_and_part_output(1);
  auto parts = part_rows();
  ASSERT_EQ(parts.size(), 3u);
  const auto& turning = parts[0];
  for (const auto& [column, value] : {std::pair{13, 1.0}, {14, 0.0}, {15, 0.0}, {22, 0.5}, {23, 0.5}, {24, 0.5},
                                      {25, 0.0}, {26, 0.0}, {27, 2.0}})
    expect_column(turning, column, value);
  const auto& rigid = parts[1];
  for (const auto& [column, value] : {std::pair{4, 10.0}, {7, 0.5 * (10.0 * 9.0 + 2.0 * 9.0)}, {13, 1.0}, {14, 2.0},
                                      {15, 2.0}, {16, 10.0}, {17, 20.0}, {18, 20.0}, {22, 4.0}, {23, 5.0}, {24, 6.0}})
    expect_column(rigid, column, value);

  // A body without "*RIGID_BODY_INERTIA" leaves the part to its elements.
  body[59] = 0.0;
  write_energy_and_part_output(1);
  parts = part_rows();
  ASSERT_EQ(parts.size(), 6u);
  expect_column(parts[4], 4, 16.0);
  expect_column(parts[4], 22, 2.5);
}

// Fixed-width records: time E13.6, part ID I10, four values E13.6, 23
// values E13.5 and the element ID I10 in part.out; time E13.6 and 25 values
// E13.5 in energy.out; exponents beyond two digits drop the "E".
TEST_F(EnergyHistory, RowsAreFixedWidthRecords) {
  integration_state.external_work = 2.5e120;
  *part_word(1, 51) = 1234.0;
  *part_word(1, 52) = 2.0e-6;
  write_energy_and_part_output(1);
  flush_all_units();
  const auto parts = data_rows(file("part.out"));
  ASSERT_EQ(parts.size(), 3u);
  const std::string& row = parts[0];
  ASSERT_EQ(row.size(), 384u);
  EXPECT_EQ(row.substr(0, 13), " 0.500000E+00");
  EXPECT_EQ(row.substr(13, 10), "         7");
  EXPECT_EQ(row.substr(23, 13), " 0.100000E+01");  // volume
  EXPECT_EQ(row.substr(36, 13), " 0.800000E+01");  // mass
  EXPECT_EQ(row.substr(75, 13), "  0.10000E+03");  // kinetic energy
  EXPECT_EQ(row.substr(75 + 22 * 13, 13), "  0.20000E-05");  // critical step
  EXPECT_EQ(row.substr(374), "      1234");
  EXPECT_EQ(parts[2].substr(13, 10), "         0");
  const auto energy = data_rows(file("energy.out"));
  ASSERT_EQ(energy.size(), 1u);
  ASSERT_EQ(energy[0].size(), 338u);
  EXPECT_EQ(energy[0].substr(0, 13), " 0.500000E+00");
  EXPECT_EQ(energy[0].substr(13 + 10 * 13, 13), "  0.25000+121");  // external work
  EXPECT_EQ(energy[0].substr(13 + 24 * 13, 13), " -0.25000+121");  // balance
}

}  // namespace
