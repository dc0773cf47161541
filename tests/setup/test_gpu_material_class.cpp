// The classes of material type codes for the GPU stress update: codes on the
// GPU list keep every material on the device, codes 10-19, 28, 40 and 45
// raise the first mixed path, 30, 35, 44 and 45 the second, any other code
// leaves the GPU list.
#include <gtest/gtest.h>

#include "core/setup/gpu_handover.h"

namespace {

TEST(GpuMaterialClass, ClassTableOfTheMaterialCodes) {
  const struct {
    int code;
    int expected;
  } cases[] = {{1, 0},
               {2, 0},
               {4, 0},  // rigid: listed, no model needed
               {28, kRaisesPathA},
               {40, kRaisesPathA},
               {45, kRaisesPathA | kRaisesPathB},
               {30, kRaisesPathB},
               {44, kRaisesPathB},
               {11, kNotOnGpu | kRaisesPathA},
               {19, kNotOnGpu | kRaisesPathA},
               {5, kNotOnGpu},
               {52, kNotOnGpu},
               {0, kNotOnGpu},
               {-3, kNotOnGpu}};
  for (const auto& c : cases) EXPECT_EQ(gpu_material_class(c.code), c.expected) << c.code;
}

}  // namespace
