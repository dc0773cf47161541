// MAT_METAL: the yield curve, the von Mises and Hosford surfaces, kinematic
// hardening, the plastic strain limit, softening with void opening, and the
// initialisation.
#include <cmath>
#include <vector>

#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/metal.h"
#include "core/mesh/material_codes.h"
#include "stress_test_support.h"

using stress_test::StressTest;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;
// With these values G is about 8.08e10 and K is 1.75e11.
constexpr double kG = kE / (2.0 * (1.0 + kNu));
constexpr double kK = kE / (3.0 * (1.0 - 2.0 * kNu));

// Yield curve of the tests: strain, stress pairs.
const std::vector<std::pair<double, double>> kYieldCurve = {
    {0.0, 3.0e8}, {0.05, 4.0e8}, {0.2, 5.0e8}, {1.0, 6.0e8}};

class MetalTest : public StressTest {
 protected:
  void SetUp() override {
    StressTest::SetUp();
    // The curve store is shared by all tests, so it is emptied first; otherwise a curve from an
    // earlier test could still be found.
    reset_curve_store();
    expression_run_state.model_phase = 0;
  }

  // Tabulated curve record 1 with the pairs.
  static void yield_curve(const std::vector<std::pair<double, double>>& pairs) {
    // The store is sized from the number of pairs before the record is filled, and points count
    // from 1 to n with strain and stress side by side. Calling this again rewrites record 1, which
    // tests with several cases rely on.
    const int n = static_cast<int>(pairs.size());
    db_extend("ip_lc_idat", 1, kCurveRecordInts, "i");
    db_extend("ip_lc_rdat", 1, kCurveRecordReals, "r");
    db_extend("ip_lc_val", 1, 2 * n, "r");
    std::int32_t* rec = curve_record(1);
    rec[curve_int::id] = 1;
    rec[curve_int::first_point] = 1;
    rec[curve_int::last_point] = n;
    rec[curve_int::kind] = kCurveTabulated;
    for (int p = 1; p <= n; ++p) {
      curve_pair(p)[0] = pairs[static_cast<std::size_t>(p - 1)].first;
      curve_pair(p)[1] = pairs[static_cast<std::size_t>(p - 1)].second;
    }
    curve_store.curve_count = 1;
    curve_store.record_count = 1;
  }
  static double curve_at(double x) { return load_curve(1, x); }

  // METAL materials 1..n with the same slots except the yield surface, one
  // part each, one tetl element per part.
  void metal_elements(const std::vector<double>& surfaces, stress_test::SlotValues slots) {
    // The curve must exist before init_states at the end, because the initial yield stress of each
    // point is read from it at zero plastic strain.
    yield_curve(kYieldCurve);
    const int n = static_cast<int>(surfaces.size());
    materials(n);
    parts(n);
    std::vector<int> part_of;
    for (int m = 1; m <= n; ++m) {
      set_material(m, MAT_METAL, slots);
      set_elastic(m, kE, kNu);
      // Slots 7, 9 and 11 are written after the shared slots, so values passed for them in slots
      // have no effect.
      mat_parm(m, 7) = 1.0;
      mat_parm(m, 9) = surfaces[static_cast<std::size_t>(m - 1)];
      mat_parm(m, 11) = 1.0;
      // The slots are filled directly and not through a card, so the defaults of the material
      // set-up are repeated here. Without them Tm, s0 and the plastic strain limit would stay at
      // zero.
      for (const int k : {14, 15, 22}) {
        if (mat_parm(m, k) == 0.0) mat_parm(m, k) = 1.0e20;
      }
      set_part(m, m);
      part_of.push_back(m);
    }
    elements(ELEMENT_TETL, part_of);
    init_states();
  }
};

}  // namespace

TEST_F(MetalTest, UniaxialStressFollowsTheYieldCurve) {
  metal_elements({0.0}, {});
  EXPECT_EQ(history(ELEMENT_TETL, 1, 1)[4], 3.0e8);   // initial yield from the curve at 0
  EXPECT_EQ(history(ELEMENT_TETL, 1, 1)[24], 3.0e8);
  UniaxialDriver driver(kMetalHistory);
  int checked = 0;
  // 600 steps of 5e-4 give a strain of 0.3. The elastic part is about 0.0024 at the end, so the
  // plastic strain passes 0.25 and the test covers three segments of the curve.
  for (int step = 1; step <= 600; ++step) {
    driver.step(5.0e-4);
    const double* h = history(ELEMENT_TETL, 1, 1);
    const double* t = stress(ELEMENT_TETL, 1, 1);
    if (h[0] > 0.0 && step % 50 == 0) {
      EXPECT_NEAR(t[0], curve_at(h[0]), 1.0e-3 * 3.0e8) << "step " << step;
      EXPECT_NEAR(h[4], curve_at(h[0]), 1.0e-3 * 3.0e8);
      EXPECT_EQ(h[7], h[4]);  // no softening
      ++checked;
    }
  }
  // Yield comes at a strain of 3e8 / 2.1e11, about 0.0014, in step 3, so all 12 samples should
  // count. The bound keeps the test from passing without having compared anything.
  EXPECT_GE(checked, 10);
  EXPECT_GT(history(ELEMENT_TETL, 1, 1)[0], 0.25);
}

TEST_F(MetalTest, HosfordWithExponentTwoEqualsVonMises) {
  // Element 1 von Mises, element 2 Hosford 2; the same sheared loading.
  metal_elements({0.0, 2.0}, {});
  for (int step = 1; step <= 200; ++step) {
    for (int e = 1; e <= 2; ++e) {
      // Both elements are loaded before the single dispatch, so they take the same increment in
      // the same update.
      load_element(ELEMENT_TETL, e, {5.0e-4, -2.0e-4, -1.0e-4, 4.0e-4, 1.0e-4, 0.0});
    }
    dispatch(ELEMENT_TETL);
    const double* a = stress(ELEMENT_TETL, 1, 1);
    const double* b = stress(ELEMENT_TETL, 2, 1);
    for (int i = 0; i < 6; ++i) ASSERT_NEAR(a[i], b[i], 1.0e-4 * 3.0e8) << "step " << step << " component " << i;
    ASSERT_NEAR(history(ELEMENT_TETL, 1, 1)[0], history(ELEMENT_TETL, 2, 1)[0], 1.0e-6);
  }
  EXPECT_GT(history(ELEMENT_TETL, 1, 1)[0], 0.05);
}

TEST_F(MetalTest, SurfaceOneIsHosfordSixteen) {
  // Pure shear tau: von Mises gives sqrt(3) tau, Hosford 16 about 1.915 tau.
  const double tau = 1.0e8;
  struct Case {
    double surface;
    bool plastic;
  };
  std::vector<double> results;
  // The yield stress of 1.8 tau lies between the two equivalent stresses, 1.732 tau and 1.915 tau,
  // so the same shear is elastic for von Mises and plastic for Hosford. The flat curve keeps
  // hardening out of the comparison.
  for (const Case c : {Case{0.0, false}, Case{1.0, true}, Case{16.0, true}}) {
    SCOPED_TRACE(c.surface);
    yield_curve({{0.0, 1.8 * tau}, {1.0, 1.8 * tau}});
    // The update is called directly with raw arrays, which count from 0: m[6] is slot 7 and m[42]
    // is slot 43.
    double m[100] = {};
    m[0] = 7850.0;
    m[6] = 1.0;
    m[8] = c.surface;
    m[10] = 1.0;
    m[13] = m[14] = m[21] = 1.0e20;
    m[42] = kG;
    m[43] = kK;
    double h[36] = {};
    h[4] = 1.8 * tau;
    // These entries are set to 1 by init_mat_metal, which is not called here, so the test must
    // provide them itself.
    h[15] = h[19] = h[23] = 1.0;
    const double s[6] = {};
    // The shear increment tau / G gives a trial stress of exactly tau, which the elastic case must
    // return unchanged.
    double d[6] = {0, 0, 0, tau / kG, 0, 0};
    double t[6] = {};
    std::int32_t nf = 0;
    update_mat_metal(s, d, t, nf, h, m, nullptr, 0, 0.0, MaterialStepValues{1.0, 1.0e-6});
    EXPECT_EQ(h[0] > 0.0, c.plastic);
    results.push_back(t[3]);
  }
  EXPECT_DOUBLE_EQ(results[0], tau);
  EXPECT_LT(results[1], tau);
  EXPECT_EQ(results[1], results[2]);
}

TEST_F(MetalTest, KinematicHardeningMovesTheSurface) {
  // Slot 8 at 1 puts all hardening into the back stress; at 0, as in the other element tests, it
  // is all isotropic.
  metal_elements({0.0}, {{8, 1.0}});
  UniaxialDriver driver(kMetalHistory);
  for (int step = 1; step <= 40; ++step) driver.step(1.0e-4);
  const double* h = history(ELEMENT_TETL, 1, 1);
  const double peak = stress(ELEMENT_TETL, 1, 1)[0];
  EXPECT_GT(h[0], 0.0);
  EXPECT_DOUBLE_EQ(h[4], 3.0e8);  // purely kinematic: the isotropic part stays
  EXPECT_GT(h[8], 0.0);            // back stress in the loading direction
  EXPECT_GT(h[14], 0.0);
  EXPECT_GT(peak, 3.0e8);
  // Reverse loading yields before the stress reaches -peak (Bauschinger).
  const double eps_p = h[0];
  double reverse_yield = 0.0;
  for (int step = 1; step <= 200; ++step) {
    driver.step(-1.0e-4);
    // Plastic strain grows in either direction, so its first increase beyond a small margin marks
    // reverse yield. The peak is about 3.05e8 and the surface is 6e8 wide, which puts reverse
    // yield near -2.95e8. If none occurs, the stress stays 0 and the next check fails.
    if (history(ELEMENT_TETL, 1, 1)[0] > eps_p + 1.0e-6) {
      reverse_yield = stress(ELEMENT_TETL, 1, 1)[0];
      break;
    }
  }
  EXPECT_LT(reverse_yield, 0.0);
  EXPECT_GT(reverse_yield, -peak);
}

TEST_F(MetalTest, PlasticStrainLimitFailsThePoint) {
  metal_elements({0.0}, {{22, 0.002}, {81, 1.0}});
  UniaxialDriver driver(kMetalHistory);
  int steps = 0;
  // The limit of 0.002 is passed at a total strain of about 0.0035, around step 7. The cap of 200
  // only stops the loop when the point never fails.
  while (fail(ELEMENT_TETL, 1) == 0 && steps < 200) {
    driver.step(5.0e-4);
    ++steps;
  }
  EXPECT_EQ(fail(ELEMENT_TETL, 1), 1);
  EXPECT_EQ(history(ELEMENT_TETL, 1, 1)[2], 1.0);
  EXPECT_GT(history(ELEMENT_TETL, 1, 1)[0], 0.002);
  EXPECT_EQ(stress_test::erosions, (std::vector<stress_test::Erosion>{{1, ELEMENT_TETL, 4}}));
}

TEST_F(MetalTest, SofteningAndVoidOpeningStartAboveTheThreshold) {
  struct Case {
    double damage;
    double evoid;
    bool softened;
    bool voids;
  };
  // Damage equal to s0 = 0.5 must not soften yet; the threshold has to be exceeded. The last case
  // softens with evoid at zero, which must leave the void strains at zero.
  const Case cases[] = {{0.5, 0.1, false, false}, {0.75, 0.1, true, true}, {0.75, 0.0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    double m[100] = {};
    m[0] = 7850.0;
    m[6] = 1.0;
    m[10] = 1.0;
    m[13] = m[21] = 1.0e20;
    m[14] = 0.5;  // s0
    m[15] = 0.2;  // s1
    m[16] = c.evoid;
    m[42] = kG;
    m[43] = kK;
    yield_curve(kYieldCurve);
    double h[36] = {};
    h[2] = c.damage;
    h[4] = 3.0e8;
    h[15] = h[19] = h[23] = 1.0;
    const double s[6] = {1.0e-3, 0, 0, 0, 0, 0};
    double t[6] = {1.0e8, 2.0e7, 0, 0, 0, 0};
    double d[6] = {1.0e-5, 0, 0, 0, 0, 0};
    std::int32_t nf = 0;
    update_mat_metal(s, d, t, nf, h, m, nullptr, 0, 0.0, MaterialStepValues{1.0, 1.0e-6});
    // Progress is (damage - s0) / (1 - s0), here 0.25 / 0.5 = 0.5. The yield stress is then scaled
    // by (0.2 - 1) * 0.5 + 1 = 0.6, and would reach the fraction s1 at full damage.
    const double progress = c.softened ? 0.5 : 0.0;
    EXPECT_DOUBLE_EQ(h[29], progress);
    EXPECT_DOUBLE_EQ(h[7], h[4] * ((0.2 - 1.0) * progress + 1.0));
    if (c.voids) {
      // Opening along the largest principal stress (x): only xx grows.
      EXPECT_DOUBLE_EQ(h[30], 0.1 * 0.5);
      for (int i = 31; i < 36; ++i) EXPECT_GE(h[i], 0.0);
      // The void strain of 0.05 is taken out of the strain increment that the caller passed in, so
      // the update changes d as well as the stress and history.
      EXPECT_DOUBLE_EQ(d[0], 1.0e-5 - 0.05);
      EXPECT_DOUBLE_EQ(h[28], h[30] + h[31] + h[32]);
    } else {
      for (int i = 30; i < 36; ++i) EXPECT_EQ(h[i], 0.0);
      EXPECT_EQ(d[0], 1.0e-5);
    }
  }
}

TEST_F(MetalTest, InitialisationOfAPoint) {
  // A curve that starts at 0 with kinematic hardening: 1e-4 of its value at 0.01.
  yield_curve({{0.0, 0.0}, {0.1, 1.0e9}});
  double m[100] = {};
  m[6] = 1.0;
  // Slot 8 is above zero, so the fallback for a curve starting at 0 applies: the curve gives 1e8
  // at 0.01, and 1e-4 of that is an initial yield stress of 1e4.
  m[7] = 0.5;
  m[43] = kK;
  m[70] = 1.0e-5;
  m[74] = 293.0;
  double t[6] = {};
  double h[36] = {};
  h[1] = 393.0;
  init_mat_metal(m, t, h, nullptr, 0, 1, ELEMENT_TETL, 0);
  EXPECT_DOUBLE_EQ(h[4], 1.0e-4 * 1.0e8);
  EXPECT_EQ(h[24], h[4]);
  EXPECT_EQ(h[1], 393.0);
  // The point starts 100 degrees above the reference temperature of 293, and 1e-5 * 100 * K gives
  // a pressure of 1.75e8, entered as equal negative normal stresses.
  const double p0 = kK * (1.0e-5 * 100.0);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(t[i], -p0);
  EXPECT_EQ(h[15], 1.0);
  EXPECT_EQ(h[19], 1.0);
  EXPECT_EQ(h[23], 1.0);
  EXPECT_EQ(h[7], h[4]);

  // A state read from a binary include is left as it is.
  double kept[36] = {};
  kept[0] = 0.3;
  double stress_kept[6] = {1.0, 2.0, 3.0, 0, 0, 0};
  // The last argument is now 1. The yield stress staying at 0 shows that nothing was initialised,
  // since the same material gave 1e4 above.
  init_mat_metal(m, stress_kept, kept, nullptr, 0, 1, ELEMENT_TETL, 1);
  EXPECT_EQ(kept[4], 0.0);
  EXPECT_EQ(stress_kept[0], 1.0);
}
