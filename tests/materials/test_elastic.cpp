// MAT_ELASTIC: the elastic response from the total strain, its options
// (nonlinear shear, viscosity, pressure cut-off, unloading damping), damage
// and the point initialisation.
#include <cmath>

#include "core/materials/elastic.h"
#include "stress_test_support.h"

using stress_test::StressTest;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;
constexpr double kG = kE / (2.0 * (1.0 + kNu));
constexpr double kK = kE / (3.0 * (1.0 - 2.0 * kNu));

class ElasticTest : public StressTest {
 protected:
  // One material of type ELASTIC with the given extra slots, one part.
  void elastic_material(stress_test::SlotValues slots = {}) {
    materials(1);
    set_material(1, MAT_ELASTIC, slots);
    set_elastic(1, kE, kNu);
    parts(1);
    set_part(1, 1);
  }

  // Parameters of a point update outside the element arrays.
  static void point_parameters(double* m, std::initializer_list<std::pair<int, double>> slots) {
    std::fill(m, m + 100, 0.0);
    m[0] = 7850.0;
    m[1] = kE;
    m[42] = kG;
    m[43] = kK;
    for (const auto& [k, v] : slots) m[k - 1] = v;
  }
};

}  // namespace

TEST_F(ElasticTest, UniaxialStrainOfACubeGivesTheConfinedModulus) {
  elastic_material();
  elements(ELEMENT_HEXL, {1});
  init_states();
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_HEXL, 1, 1), kG);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_HEXL, 1, 2), kK);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_HEXL, 1, 3), 0.0);  // no viscosity: no viscous term

  // Three increments in different sizes: the stress depends on the total
  // strain alone.
  double e = 0.0;
  for (const double d : {4.0e-4, 1.0e-4, -2.0e-4}) {
    load_element(ELEMENT_HEXL, 1, {d, 0.0, 0.0, 0.0, 0.0, 0.0});
    dispatch(ELEMENT_HEXL);
    e += d;
    for (int k = 1; k <= 8; ++k) {
      const double* t = stress(ELEMENT_HEXL, 1, k);
      EXPECT_NEAR(t[0], (kK + 4.0 * kG / 3.0) * e, 1.0e-6 * kE * std::fabs(e));
      EXPECT_NEAR(t[1], (kK - 2.0 * kG / 3.0) * e, 1.0e-6 * kE * std::fabs(e));
      EXPECT_NEAR(t[2], (kK - 2.0 * kG / 3.0) * e, 1.0e-6 * kE * std::fabs(e));
      EXPECT_EQ(t[3], 0.0);
      EXPECT_EQ(t[4], 0.0);
      EXPECT_EQ(t[5], 0.0);
    }
  }
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_HEXL, 1, 1), kG);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_HEXL, 1, 2), kK);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_HEXL, 1, 4), 0.0);
  EXPECT_EQ(fail(ELEMENT_HEXL, 1), 0);
  EXPECT_TRUE(stress_test::erosions.empty());
}

TEST_F(ElasticTest, OptionsOfThePointUpdate) {
  const MaterialStepValues step{1.0e-3, 1.0e-6};
  double m[100];
  double h[10];

  // Viscosity without memory: the filtered rate is the current rate, s4 = 0.
  {
    point_parameters(m, {{9, 1.0e3}});
    std::fill(h, h + 10, 0.0);
    const double s[6] = {0, 0, 0, 0, 0, 0};
    const double d[6] = {1.0e-6, 0, 0, 2.0e-6, 0, 0};
    double t[6] = {};
    std::int32_t nf = 0;
    double s1 = 0, s2 = 0, s4 = 0.7;
    update_mat_elastic(s, d, t, nf, h, m, s1, s2, s4, step);
    EXPECT_DOUBLE_EQ(h[0], 1.0);
    EXPECT_DOUBLE_EQ(h[3], 2.0);
    EXPECT_EQ(s4, 0.0);
    EXPECT_DOUBLE_EQ(t[0], 1.0e3 * 1.0);
    EXPECT_DOUBLE_EQ(t[3], 0.5 * 1.0e3 * 2.0);
    EXPECT_DOUBLE_EQ(s1, kG);
    EXPECT_DOUBLE_EQ(s2, kK);
  }
  // With a decay time the filter keeps part of the old rate.
  {
    point_parameters(m, {{9, 1.0e3}, {10, 2.0e-6}});
    std::fill(h, h + 10, 0.0);
    h[0] = 4.0;
    const double s[6] = {};
    const double d[6] = {1.0e-6, 0, 0, 0, 0, 0};
    double t[6] = {};
    std::int32_t nf = 0;
    double s1 = 0, s2 = 0, s4 = 0;
    update_mat_elastic(s, d, t, nf, h, m, s1, s2, s4, step);
    const double r = std::exp(-0.5);
    EXPECT_DOUBLE_EQ(s4, r);
    EXPECT_DOUBLE_EQ(h[0], r * 4.0 + (1.0 - r) * 1.0);
  }
  // Pressure cut-off of 5 in tension: the pressure stays at -5.
  {
    point_parameters(m, {{12, -5.0}});
    std::fill(h, h + 10, 0.0);
    const double s[6] = {0.01, 0.01, 0.01, 0, 0, 0};
    const double d[6] = {};
    double t[6] = {};
    std::int32_t nf = 0;
    double s1 = 0, s2 = 0, s4 = 0;
    update_mat_elastic(s, d, t, nf, h, m, s1, s2, s4, step);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(t[i], 5.0);
  }
  // Unloading damping: an increment against the stress scales it by 0.9.
  {
    point_parameters(m, {{11, 0.1}});
    std::fill(h, h + 10, 0.0);
    const double s[6] = {1.0e-3, 0, 0, 0, 0, 0};
    const double unload[6] = {-1.0e-4, 0, 0, 0, 0, 0};
    const double load[6] = {1.0e-4, 0, 0, 0, 0, 0};
    double t_unload[6] = {}, t_load[6] = {};
    std::int32_t nf = 0;
    double s1 = 0, s2 = 0, s4 = 0;
    update_mat_elastic(s, unload, t_unload, nf, h, m, s1, s2, s4, step);
    update_mat_elastic(s, load, t_load, nf, h, m, s1, s2, s4, step);
    EXPECT_DOUBLE_EQ(t_load[0], (kK + 4.0 * kG / 3.0) * 1.0e-3);
    EXPECT_DOUBLE_EQ(t_unload[0], 0.9 * t_load[0]);
    EXPECT_DOUBLE_EQ(t_unload[1], 0.9 * t_load[1]);
  }
  // Nonlinear shear: the shear stiffness output grows with the strain.
  {
    point_parameters(m, {{7, 2.0}, {8, 3.0}});
    std::fill(h, h + 10, 0.0);
    const double s[6] = {0, 0, 0, 2.0e-3, 0, 0};
    const double d[6] = {};
    double t[6] = {};
    std::int32_t nf = 0;
    double s1 = 0, s2 = 0, s4 = 0;
    update_mat_elastic(s, d, t, nf, h, m, s1, s2, s4, step);
    const double e12 = 1.0e-3;
    const double eq = 0.816497 * std::sqrt(2.0 * e12 * e12);
    EXPECT_DOUBLE_EQ(t[3], 2.0 * kG * e12 + 2.0 * kG * (2.0 + 3.0 * eq) * eq * e12);
    EXPECT_DOUBLE_EQ(s1, kG * (1.0 + (4.0 + 9.0 * eq) * eq));
  }
}

TEST_F(ElasticTest, DamagedPointsZeroTheStressAndErodeWithFailureModeOne) {
  struct Case {
    int mode;
    bool eroded;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.mode);
    SetUp();
    // Strain damage: failure at an equivalent strain of 1e-3.
    elastic_material({{80, 5.0}, {81, c.mode}, {82, 1.0e-3}});
    elements(ELEMENT_TETL, {1});
    init_states();
    load_element(ELEMENT_TETL, 1, {5.0e-4, 0, 0, 0, 0, 0});
    dispatch(ELEMENT_TETL);
    EXPECT_LT(history(ELEMENT_TETL, 1, 1)[7], 1.0);
    EXPECT_NE(stress(ELEMENT_TETL, 1, 1)[0], 0.0);
    load_element(ELEMENT_TETL, 1, {2.0e-3, 0, 0, 0, 0, 0});
    dispatch(ELEMENT_TETL);
    EXPECT_EQ(history(ELEMENT_TETL, 1, 1)[7], 1.0);
    // The failed point keeps only its pressure; an eroded element no stress.
    const double* t = stress(ELEMENT_TETL, 1, 1);
    const double normal = c.eroded ? 0.0 : kK * 2.5e-3;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[i], normal, 1.0e-6 * kK);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(t[i], 0.0);
    EXPECT_EQ(fail(ELEMENT_TETL, 1), c.eroded ? 1 : 0);
    EXPECT_EQ(material_signals.surface_rebuild, c.eroded ? 1 : 0);
    if (c.eroded) {
      EXPECT_EQ(stress_test::erosions, (std::vector<stress_test::Erosion>{{1, ELEMENT_TETL, 4}}));
    } else {
      EXPECT_TRUE(stress_test::erosions.empty());
    }
  }
}

TEST_F(ElasticTest, InitialisationOfAPoint) {
  double m[100];
  point_parameters(m, {{9, 50.0}, {71, 3.0e-5}, {75, 293.0}});
  double h[10] = {};
  h[7] = 0.25;  // damage before the run
  double t[6] = {10.0, 20.0, 30.0, 5.0, 0.0, 0.0};
  const double s[6] = {1.0e-4, 2.0e-4, 3.0e-4, 0, 0, 0};
  double xi = 0;
  init_mat_elastic(m, t, s, h, xi, 0);
  EXPECT_EQ(h[6], 293.0);     // temperature from the reference temperature
  EXPECT_EQ(h[8], 0.25);      // initial damage
  EXPECT_DOUBLE_EQ(xi, 50.0 / std::sqrt(2.0 * 7850.0 * kE));
  EXPECT_DOUBLE_EQ(t[0], 10.0 - 20.0 + kK * 6.0e-4);
  EXPECT_DOUBLE_EQ(t[2], 30.0 - 20.0 + kK * 6.0e-4);
  EXPECT_EQ(t[3], 5.0);

  // A state from a binary include keeps its initial damage; the brittle
  // criterion starts from zero damage.
  double kept[10] = {};
  kept[6] = 400.0;
  kept[7] = 0.5;
  kept[8] = 0.125;
  m[79] = 8.0;
  init_mat_elastic(m, t, s, kept, xi, 1);
  EXPECT_EQ(kept[6], 400.0);
  EXPECT_EQ(kept[8], 0.125);
  EXPECT_EQ(kept[7], 0.0);
}
