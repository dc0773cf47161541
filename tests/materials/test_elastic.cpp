// MAT_ELASTIC: the elastic response from the total strain, its options
// (nonlinear shear, viscosity, pressure cut-off, unloading damping), damage
// and the point initialisation.
#include <cmath>
#include <cstring>

#include "core/materials/elastic.h"
#include "core/mesh/material_codes.h"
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

// The points of an element updated together give the bits of the point
// update called point after point, for the plain model and every option.
TEST_F(ElasticTest, ThePointsOfAnElementMatchThePointUpdateBitForBit) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, double>> slots;
    double s1, s2;  // stiffness outputs before the element
    // The history of zeros stays zero: the update without stored history
    // (count 0) gives the same bits.
    bool zero_history_stays;
  };
  const Case cases[] = {
      {"plain", {}, 0.0, 0.0, true},
      {"plain, larger stiffness outputs before", {}, 1.0e12, 1.0e12, true},
      {"pressure cut-off", {{12, -5.0e7}}, 0.0, 0.0, true},
      {"thermal expansion", {{71, 3.6e-5}, {75, 293.0}}, 0.0, 0.0, false},
      {"viscosity with memory", {{9, 1.0e3}, {10, 2.0e-6}}, 0.0, 0.0, false},
      {"unloading damping", {{11, 0.1}}, 0.0, 0.0, true},
      {"nonlinear shear", {{7, 2.0}, {8, 3.0}}, 0.0, 0.0, true},
      {"heat expansion without reference temperature", {{71, 3.6e-5}}, 0.0, 0.0, true},
  };
  constexpr int kPoints = 8;
  const MaterialStepValues step{1.0e-3, 1.0e-6};
  double m[100];
  double strain[6 * kPoints], deps[6 * kPoints];
  for (int i = 0; i < 6 * kPoints; ++i) {
    strain[i] = 1.0e-3 * std::sin(1.3 * i + 0.4);
    deps[i] = 1.0e-5 * std::cos(0.7 * i);
  }
  for (const Case& c : cases) {
    point_parameters(m, c.slots);
    double t_one[6 * kPoints] = {}, t_all[6 * kPoints] = {};
    double h_one[10 * kPoints], h_all[10 * kPoints];
    for (int i = 0; i < 10 * kPoints; ++i) h_one[i] = h_all[i] = i % 10 == 6 ? 300.0 + i : 0.5 * std::sin(i);
    std::int32_t nf_one = 0, nf_all = 0;
    double one[3] = {c.s1, c.s2, 0.25}, all[3] = {c.s1, c.s2, 0.25};
    for (int k = 0; k < kPoints; ++k)
      update_mat_elastic(strain + 6 * k, deps + 6 * k, t_one + 6 * k, nf_one, h_one + 10 * k, m, one[0], one[1],
                         one[2], step);
    update_mat_elastic_points(kPoints, strain, deps, t_all, nf_all, h_all, 10, m, all[0], all[1], all[2], step);
    EXPECT_EQ(std::memcmp(t_one, t_all, sizeof t_one), 0) << c.name;
    EXPECT_EQ(std::memcmp(h_one, h_all, sizeof h_one), 0) << c.name;
    EXPECT_EQ(std::memcmp(one, all, sizeof one), 0) << c.name;
    EXPECT_EQ(nf_one, nf_all) << c.name;
    if (!c.zero_history_stays) continue;
    double t_zero[6 * kPoints] = {}, t_none[6 * kPoints] = {};
    double h_zero[10 * kPoints] = {};
    std::int32_t nf_zero = 0, nf_none = 0;
    double zero[3] = {c.s1, c.s2, 0.25}, none[3] = {c.s1, c.s2, 0.25};
    update_mat_elastic_points(kPoints, strain, deps, t_zero, nf_zero, h_zero, 10, m, zero[0], zero[1], zero[2], step);
    update_mat_elastic_points(kPoints, strain, deps, t_none, nf_none, nullptr, 0, m, none[0], none[1], none[2], step);
    EXPECT_EQ(std::memcmp(t_zero, t_none, sizeof t_zero), 0) << c.name;
    EXPECT_EQ(std::memcmp(zero, none, sizeof zero), 0) << c.name;
    for (const double v : h_zero) ASSERT_EQ(v, 0.0) << c.name;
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
