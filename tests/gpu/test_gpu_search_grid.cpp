// Cell counts of the device contact search grid: every box, however large,
// flat or broken (infinite, NaN), gets between 1 and the cap of cells, so
// the 32-bit cell hashes stay inside the cell arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "ext/gpu/src/contact_module.h"

namespace {

TEST(GpuSearchGrid, CellCountsStayWithinTheCap) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float extent[3];
    float width;
    std::int64_t cap;
    std::int64_t expected[3];  // 0: any count within the cap
  } cases[] = {
      {{1.0f, 1.0f, 1.0f}, 0.125f, 10000, {8, 8, 8}},
      {{1.0f, 0.5f, 0.0f}, 0.125f, 10000, {8, 4, 1}},
      {{1.0f, 1.0f, 1.0f}, 0.0f, 10000, {1, 1, 1}},
      // Far more cells than the cap: each axis alone would overflow the
      // product of the counts in 64 bits.
      {{1e30f, 1e30f, 1e30f}, 1e-3f, 1000, {0, 0, 0}},
      {{3e38f, 3e38f, 3e38f}, 1e-30f, 4'000'000'000, {0, 0, 0}},
      {{1e6f, 1e-6f, 1e-6f}, 1e-7f, 10, {0, 0, 0}},
      {{1.0f, 1.0f, 1e-9f}, 1e-10f, 10, {0, 0, 0}},
      {{kInf, 1.0f, 1.0f}, 0.1f, 10000, {1, 1, 1}},
      {{1.0f, kNaN, 1.0f}, 0.1f, 10000, {1, 1, 1}},
      {{1.0f, 1.0f, -1.0f}, 0.1f, 10000, {1, 1, 1}},
      {{1.0f, 1.0f, 1.0f}, kNaN, 10000, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    std::int64_t n[3] = {-1, -1, -1};
    contact_grid_counts(c.extent, c.width, c.cap, n);
    const std::string what = std::to_string(c.extent[0]) + " " + std::to_string(c.extent[1]) + " " +
                             std::to_string(c.extent[2]) + " / " + std::to_string(c.width);
    double product = 1.0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(n[k], 1) << what;
      if (c.expected[k] != 0) EXPECT_EQ(n[k], c.expected[k]) << what << ", axis " << k;
      product *= static_cast<double>(n[k]);
    }
    EXPECT_LE(product, static_cast<double>(c.cap)) << what;
    EXPECT_LE(product, 4294967295.0) << what;
  }
}

}  // namespace
