// Lumped nodal masses of one element with the mass added by mass scaling.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/nodal_masses.h"
#include "mesh_fixture.h"

namespace {

using NodalMasses = MeshPools;

TEST_F(NodalMasses, FractionsScalingAndShellTriangles) {
  allocate_type(ELEMENT_HEXL, 1);
  allocate_type(ELEMENT_PRIC, 1);
  extend("ip_shell_node", 8, "i");
  extend("ip_shell_mass", 2, "r");
  // hexl of mass 8 scaled by 3: nodal 1, added 2 each.
  pool_r[ip_hexl_mass] = 8.0;
  pool_r[ip_hexl_mscale] = 3.0;
  std::vector<double> nodal(64, -1.0), added(64, -1.0);
  element_nodal_masses(1, ELEMENT_HEXL, nodal.data(), added.data());
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(nodal[k], 1.0);
    EXPECT_EQ(added[k], 2.0);
  }
  EXPECT_EQ(nodal[8], -1.0);  // nothing beyond the element's nodes
  // A factor below 1 adds nothing; the cubic prism's fractions are used as
  // they stand and do not sum to 1.
  pool_r[ip_pric_mass] = 1.0;
  pool_r[ip_pric_mscale] = 0.5;
  element_nodal_masses(1, ELEMENT_PRIC, nodal.data(), added.data());
  EXPECT_NEAR(std::accumulate(nodal.begin(), nodal.begin() + 40, 0.0), 0.9999866, 1e-7);
  EXPECT_EQ(std::accumulate(added.begin(), added.begin() + 40, 0.0), 0.0);
  // Shells: a triangle (node 3 = node 4) gives node 4 nothing.
  const std::int32_t shells[8] = {1, 2, 3, 3, 1, 2, 3, 4};
  std::copy(shells, shells + 8, pool_i + ip_shell_node);
  pool_r[ip_shell_mass] = 3.0;
  pool_r[ip_shell_mass + 1] = 4.0;
  element_nodal_masses(1, ELEMENT_SHELL, nodal.data(), added.data());
  EXPECT_EQ(std::vector<double>(nodal.begin(), nodal.begin() + 4), (std::vector<double>{1.0, 1.0, 1.0, 0.0}));
  element_nodal_masses(2, ELEMENT_SHELL, nodal.data(), added.data());
  EXPECT_EQ(std::vector<double>(nodal.begin(), nodal.begin() + 4), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
  // Unknown types write nothing.
  std::fill(nodal.begin(), nodal.end(), -1.0);
  element_nodal_masses(1, 42, nodal.data(), added.data());
  EXPECT_EQ(nodal[0], -1.0);
}

TEST(NodalMassFractions, EveryTypeTable) {
  const double sums[9] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.999993, 0.9999866};
  for (int type = 1; type <= 9; ++type) {
    double sum = 0.0;
    for (int k = 1; k <= kTypeNodes[type - 1]; ++k) sum += nodal_mass_fraction(type, k);
    EXPECT_NEAR(sum, sums[type - 1], 2e-7) << type;
  }
  EXPECT_EQ(nodal_mass_fraction(ELEMENT_HEXQ, 27), 0.004629629629629629);
  EXPECT_EQ(nodal_mass_fraction(ELEMENT_HEXC, 64), 0.004629629629629629);
}

}  // namespace
