// Extended sensors with Python functions of a test module: a small model is
// set up through the set-up driver, the functions are stand-ins registered
// with the expression engine's Python hooks, and the per-step routine is run
// with a hand-driven clock.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/expressions/expression_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/output/result_files.h"
#include "core/output/sensors.h"
#include "core/setup/setup_driver.h"
#include "tests/setup/setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::part;

// The module "calc": init gives (1, 10); update adds 1 to the first value
// and puts the last argument (the last curve) into the second. Every call of
// update keeps its arguments.
std::vector<std::string> registered;
std::vector<std::vector<double>> update_calls;

bool register_calc(std::string_view name, std::int32_t& number) {
  if (name != "calc.init" && name != "calc.update") return false;
  registered.emplace_back(name);
  number = name == "calc.init" ? 1 : 2;
  return true;
}

void call_calc(std::int32_t number, std::int32_t argc, const double* args, std::int32_t& returned, double* results) {
  returned = 2;
  if (number == 1) {
    results[0] = 1.0;
    results[1] = 10.0;
    return;
  }
  update_calls.emplace_back(args, args + argc);
  results[0] = args[0] + 1.0;
  results[1] = args[argc - 1];
}

class ExtendedSensors : public setup_test::SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    registered.clear();
    update_calls.clear();
    set_python_functions(register_calc, call_calc);
    set_result_file_names();
  }
  void TearDown() override {
    set_python_functions(nullptr, nullptr);
    SetupTest::TearDown();
  }

  // One step of the loop at time t with step dt.
  static void step(double t, double dt) {
    run_clock.time = t;
    run_clock.dt = dt;
    sensor_extended_step();
  }
};

// Two sensors in a unit cube, a group over both with two values and the
// curves of fields 5 and 7 (curve 2 is 100 t, curve 3 is 1000 t), output every
// 2.5 us, termination at 10 us.
constexpr std::string_view kGroup =
    "*OUTPUT_SENSOR\n\"left\"\n4, 1, 0.25, 0.5, 0.5\n*OUTPUT_SENSOR\n\"right\"\n5, 1, 0.75, 0.5, 0.5\n"
    "*CURVE\n2\n0.0, 0.0\n1.0, 100.0\n*CURVE\n3\n0.0, 0.0\n1.0, 1000.0\n"
    "*OUTPUT_SENSOR_EXTENDED\n\"calc\"\n7\n4, 5, 2.5e-6, 0, 2, 0, 3, 0\nstrain sum\nlast curve\n";

TEST_F(ExtendedSensors, GroupsHeadTheirFileStartFromInitAndWriteAtTheirInterval) {
  parse("*NODE\n" + cube_nodes(1) + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1) +
        elastic_material(1) + std::string(kGroup) + "*TIME\n1e-5\n");
  setup_model();
  ASSERT_EQ(sensor_counts.extended_groups, 1);
  ASSERT_EQ(sensor_counts.extended_entries, 2);
  EXPECT_EQ(registered, (std::vector<std::string>{"calc.init", "calc.update"}));
  // Both sensors start from the values of init.
  for (int e = 0; e < 2; ++e) {
    EXPECT_EQ(pool_i[ip_senext_idata + 100 * e], sensor_u2i(4 + e));
    EXPECT_EQ(pool_r[ip_senext_rdata + 100 * e], 1.0);
    EXPECT_EQ(pool_r[ip_senext_rdata + 100 * e + 1], 10.0);
  }
  EXPECT_EQ(file_text("calc_7.out"), fmt::format("#%{:<60}{:>10}\n#%{:<60}{:>10}\n", "left (4)", 4, "right (5)", 5) +
                                         "#\n#. Time\n#$ Sensor ID\n" + fmt::format("#! {:<40}\n", "strain sum") +
                                         fmt::format("#! {:<40}\n", "last curve") + "#\n");

  // Known sensor quantities, to find them among the arguments of update.
  const int k = sensor_u2i(5);
  double* sr = pool_r + ip_sensor_rdata + 50 * (k - 1);
  sr[8] = 293.0;                                  // temperature
  for (int j = 0; j < 3; ++j) sr[23 + j] = 4.0 + j;  // velocity
  for (int j = 0; j < 3; ++j) sr[29 + j] = 7.0 + j;  // position
  sr[38] = 0.25;                                  // effective plastic strain
  sr[48] = 0.5;                                   // effective creep strain
  // The stress, strain and damage at the sensor's integration point.
  const std::int32_t* si = pool_i + ip_sensor_idata + 20 * (k - 1);
  const int element = si[2], type = si[3], point = si[4];
  ASSERT_EQ(type, 2);
  const double stress[6] = {1e6, 2e6, 3e6, 4e6, 5e6, 6e6};
  const double strain[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  set_ip_stress(element, type, point, stress);
  set_ip_strain(element, type, point, strain);
  set_ip_damage(element, type, point, 0.75);
  double global_stress[6] = {}, global_strain[6] = {};
  global_ip_stress(element, type, point, global_stress);
  global_ip_strain(element, type, point, global_strain);
  const double damage = ip_damage(element, type, point);

  run_clock.t_end = 1e-5;
  step(1e-6, 1e-6);  // the first step writes
  step(2e-6, 1e-6);
  step(3e-6, 1e-6);  // 2 us since the first row and 1 us of the step
  step(4e-6, 1e-6);
  step(1e-5, 1e-6);  // from the termination time on every step writes
  step(1.1e-5, 1e-6);

  // n + 24 + m arguments: the values, time, step, the quantities and the
  // two curves packed in field order.
  ASSERT_EQ(update_calls.size(), 12u);
  const std::vector<double>& a = update_calls[1];  // sensor 5 in the first step
  ASSERT_EQ(a.size(), 2u + 24u + 2u);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_EQ(a[1], 10.0);
  EXPECT_EQ(a[2], 1e-6);
  EXPECT_EQ(a[3], 1e-6);
  EXPECT_EQ(a[4], 0.25);
  EXPECT_EQ(a[5], 0.5);
  EXPECT_EQ(a[6], damage);
  EXPECT_EQ(a[7], 293.0);
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(a[8 + j], global_stress[j]);
    EXPECT_EQ(a[14 + j], global_strain[j]);
  }
  EXPECT_NE(a[10], 0.0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(a[20 + j], 7.0 + j);
    EXPECT_EQ(a[23 + j], 4.0 + j);
  }
  EXPECT_DOUBLE_EQ(a[26], 100.0 * 1e-6);
  EXPECT_DOUBLE_EQ(a[27], 1000.0 * 1e-6);
  // The values go on from step to step, output or not.
  EXPECT_EQ(update_calls[11][0], 6.0);

  const std::string text = file_text("calc_7.out");
  const std::string rows = text.substr(text.rfind("#\n") + 2);
  EXPECT_EQ(rows,
            " 0.100000E-05         4  0.20000E+01  0.10000E-02\n"
            " 0.100000E-05         5  0.20000E+01  0.10000E-02\n"
            " 0.300000E-05         4  0.40000E+01  0.30000E-02\n"
            " 0.300000E-05         5  0.40000E+01  0.30000E-02\n"
            " 0.100000E-04         4  0.60000E+01  0.10000E-01\n"
            " 0.100000E-04         5  0.60000E+01  0.10000E-01\n"
            " 0.110000E-04         4  0.70000E+01  0.11000E-01\n"
            " 0.110000E-04         5  0.70000E+01  0.11000E-01\n");
}

// A group whose interval is 0 writes at the ASCII output interval.
TEST_F(ExtendedSensors, ZeroIntervalIsTheAsciiOutputInterval) {
  std::string group(kGroup);
  group.replace(group.find("2.5e-6"), 6, "0.0");
  parse("*NODE\n" + cube_nodes(1) + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1) +
        elastic_material(1) + group + "*OUTPUT\n1e-6, 5e-6\n*TIME\n1e-5\n");
  setup_model();
  ASSERT_EQ(sensor_counts.extended_groups, 1);
  EXPECT_EQ(pool_r[ip_senext_rglob], 5e-6);
  EXPECT_EQ(pool_r[ip_senext_rglob + 1], 5e-6);
}

}  // namespace
