// MAT_FORMING_R: the lateral strain ratio of uniaxial tension along the
// first and second material axes equals R00 and R90, the flow curve holds,
// softening scales the yield stress, and the two meanings of slots 12 and 13.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::AxisDriver;
using metal_test::MetalModelTest;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;

double flow(double ep) { return 3.0e8 + 2.0e8 * ep; }

class FormingRTest : public MetalModelTest {
 protected:
  void sheet(stress_test::SlotValues slots) {
    curves({{{0.0, 3.0e8}, {1.0, 5.0e8}}});
    one_point(MAT_FORMING_R, slots, kE, kNu, 7850.0, false);
    mat_parm(1, 7) = 1.0;
    init_states();
    material_clock.dt = 1.0e-6;
  }
};

}  // namespace

TEST_F(FormingRTest, LateralStrainRatioOfTensionIsTheRValue) {
  struct Case {
    int axis;  // 0: first material axis (x), 1: second (y)
    double r00, r45, r90, expected;
  };
  const Case cases[] = {{0, 1.0, 1.0, 1.0, 1.0}, {0, 2.0, 1.5, 0.8, 2.0}, {0, 0.5, 1.0, 1.0, 0.5},
                        {1, 2.0, 1.0, 1.5, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << ", R00 " << c.r00 << ", R90 " << c.r90);
    SetUp();
    sheet({{9, c.r00}, {10, c.r45}, {11, c.r90}});
    AxisDriver driver(c.axis, kFormingRHistory);
    int checked = 0;
    // Small increments: the flow direction is taken at the trial stress.
    for (int step = 1; step <= 6000; ++step) {
      const auto [width, thickness] = driver.step(5.0e-6);
      const double ep = point_history()[0];
      if (ep < 0.01 || step % 400 != 0) continue;
      // Width over thickness strain rate: (y, z) for x, (z, x) for y.
      const double ratio = c.axis == 0 ? width / thickness : thickness / width;
      EXPECT_NEAR(ratio, c.expected, 0.01 * c.expected) << "step " << step;
      EXPECT_NEAR(point_stress()[c.axis], flow(ep), 0.01 * flow(ep)) << "step " << step;
      ++checked;
    }
    EXPECT_GE(checked, 8);
  }
}

TEST_F(FormingRTest, DamageSofteningScalesTheYieldStress) {
  // Softening mode (s1 = 0.5 not 0): D = 0.6 above s0 = 0.2 gives
  // r = 0.5 and N = 0.75: the point yields at 0.75 of the flow curve.
  // Without softening (s1 = 0) the same damage changes nothing.
  struct Case {
    double s0, s1, factor;
  };
  for (const Case c : {Case{0.2, 0.5, 0.75}, Case{0.2, 0.0, 1.0}}) {
    SCOPED_TRACE(testing::Message() << "s1 " << c.s1);
    SetUp();
    sheet({{12, c.s0}, {13, c.s1}});
    point_history()[2] = 0.6;
    AxisDriver driver(0, kFormingRHistory);
    for (int step = 1; step <= 20; ++step) driver.step(1.0e-4);
    const double ep = point_history()[0];
    ASSERT_GT(ep, 1.0e-4);
    ASSERT_LT(ep, 2.0e-3);
    EXPECT_NEAR(point_stress()[0], c.factor * flow(ep), 0.01 * flow(ep));
    // The frame is the global one in both modes (system 0 or softening).
    EXPECT_EQ(point_history()[4], 1.0);
    EXPECT_EQ(point_history()[12], 1.0);
  }
}

TEST_F(FormingRTest, InitialisationDefaultsFrameAndBackStress) {
  sheet({{17, 1.0e7}, {18, -1.0e7}});
  EXPECT_EQ(mat_parm(1, 9), 1.0);
  EXPECT_EQ(mat_parm(1, 11), 1.0);
  EXPECT_EQ(mat_parm(1, 15), 1.0e20);
  EXPECT_EQ(mat_parm(1, 16), 1.0);
  const double* h = point_history();
  EXPECT_EQ(h[1], 3.0e8);
  EXPECT_EQ(h[19], 3.0e8);
  const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(h[4 + i], axes[i]) << i;
  EXPECT_DOUBLE_EQ(h[13], 1.0e7);
  EXPECT_DOUBLE_EQ(h[14], -1.0e7);
}

TEST_F(FormingRTest, ShearAndCompressionPaths) {
  // With R00 = R45 = R90 = 1 the return is a von Mises return.
  sheet({});
  int checked = 0;
  for (int step = 1; step <= 800; ++step) {
    shear_step(5.0e-4);
    const double ep = point_history()[0];
    if (ep < 0.02 || step % 50 != 0) continue;
    EXPECT_NEAR(std::sqrt(3.0) * point_stress()[3], flow(ep), 0.01 * flow(ep)) << "step " << step;
    ++checked;
  }
  EXPECT_GE(checked, 10);
  SetUp();
  sheet({{9, 2.0}});
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -metal_test::kSteelK * 3.0e-3, 1e-9 * metal_test::kSteelK);
  EXPECT_EQ(point_history()[0], 0.0);
}
