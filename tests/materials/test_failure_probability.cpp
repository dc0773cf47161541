// The part-level failure-probability history "prelvan.out".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/materials/property_commands.h"
#include "tests/input/keyword_test_support.h"
#include "tests/mesh/mesh_fixture.h"

namespace {

constexpr int kHexl = 2;

// One hexl element of part 1 (user ID 4) with a Johnson-Cook material:
// 7 history variables per point, damage at 4; every point volume 1e-9.
class FailureProbability : public MeshPools {
 protected:
  void SetUp() override {
    MeshPools::SetUp();
    set_output_folder(input_test::test_folder().string());
    allocate_type(kHexl, 1, 0, 8 * 7);
    extend("ip_part_i2u", 1, "i");
    extend("ip_part_matid", 1, "i");
    extend("ip_mat_type", 1, "i");
    extend("ip_mat_parm", 100, "r");
    set_int(ip_part_i2u, 1, 4);
    set_int(ip_part_matid, 1, 1);
    set_int(ip_mat_type, 1, 2);
    pool_i[element_arrays::pid.base(kHexl)] = 1;
    pool_i[element_arrays::lochis.base(kHexl)] = 1;
    for (int k = 0; k < 8; ++k) pool_r[element_arrays::volume.base(kHexl) + k] = 1e-9;
  }
  void TearDown() override { close_all_units(); }
  static void damage(int k, double d) { pool_r[element_arrays::history.base(kHexl) + (k - 1) * 7 + 3] = d; }
};

}  // namespace

TEST_F(FailureProbability, SurvivalOfTheDamagedPoints) {
  write_failure_probability(4, 0.0, true);  // undamaged: probability 0
  damage(3, 0.5);
  write_failure_probability(4, 1.0, false);  // not an output time: no line
  write_failure_probability(4, 2.0, true);
  damage(5, 1.0);
  write_failure_probability(4, 3.0, true);
  write_failure_probability(7, 4.0, true);  // another part has no points
  close_unit(234);
  const std::string text = input_test::read_file(output_path("prelvan.out"));
  const double p = 1.0 - std::exp(-5e8 * 1e-9 * (std::exp(-1.0) - 0.17112974031458175));
  std::string expected = std::string("#! Time") + std::string(43, ' ') + "\n" + "#! Probability of failure" +
                         std::string(25, ' ') + "\n";
  expected += list_directed(0.0, 0.0) + "\n" + list_directed(2.0, p) + "\n" + list_directed(3.0, 1.0) + "\n" +
              list_directed(4.0, 0.0) + "\n";
  EXPECT_EQ(text, expected);
}
