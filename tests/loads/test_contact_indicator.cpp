// The filtered contact indicator of pressure records with a relaxation time:
// at every integration point it decays and moves by (1 - e) / n per face
// node toward -1 (node in contact) or +1 (node free).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/loads/external_forces.h"

namespace {

TEST(ContactIndicator, DecaysTowardMinusOneInContactAndPlusOneOutside) {
  const int nodes[4] = {1, 2, 3, 4};
  const std::int32_t none[4] = {0, 0, 0, 0};
  const std::int32_t all[4] = {1, 1, 1, 1};
  const std::int32_t half[4] = {1, 0, 1, 0};
  const double e = std::exp(-0.1);
  struct Case {
    const char* name;
    const std::int32_t* active;
    double start;
    int points;
    double expected;
  };
  const double sixteen = std::pow(e, 16);
  const Case cases[] = {
      {"free quadrilateral", none, 0.0, 16, 1.0 - sixteen},
      {"quadrilateral in contact", all, 0.5, 16, -1.0 + 1.5 * sixteen},
      {"half in contact keeps decaying", half, 0.5, 16, 0.5 * sixteen},
      {"one point", all, 1.0, 1, e - (1.0 - e)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(relaxed_contact_indicator(c.start, e, nodes, 4, c.active, c.points), c.expected, 1e-14);
  }
}

}  // namespace
