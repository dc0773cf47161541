// Initial fields checked inside set-up, where the values of every point can be
// read: the distributions of random damage and random yield stress over
// 10,000 elements, the interpolated plastic strain of state mapping, the
// nodal material directions, the wall thickness of a meshed tube and the
// element size axes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/setup/final_phase.h"
#include "core/records/random_draws.h"
#include "core/setup/setup_driver.h"
#include "core/setup/state_mapping.h"
#include "core/records/wall_thickness.h"
#include "core/setup/unit_report.h"
#include "setup_test_support.h"

namespace {

using InitialFields = setup_test::SetupTest;

// A block of nx x ny x nz unit hexahedra of part 1 (node and element IDs
// from 1, x fastest).
std::string block(int nx, int ny, int nz) {
  std::string text = "*NODE\n";
  const auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) text += fmt::format("{}, {}, {}, {}\n", id(i, j, k), i, j, k);
  text += "*ELEMENT_SOLID\n";
  int e = 1;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        text += fmt::format("{}, 1, {}, {}, {}, {}, {}, {}, {}, {}\n", e++, id(i, j, k), id(i + 1, j, k),
                            id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1), id(i + 1, j, k + 1),
                            id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1));
  return text;
}

const std::string kJc = "*MAT_JC\n\"steel\"\n1, 7850.0, 2.1e11, 0.3\n4.0e8, 3.0e8, 0.3\n";
const std::string kMetal = "*MAT_METAL\n\"metal\"\n1, 7850.0, 2.1e11, 0.3\n3\n*CURVE\n\"yield\"\n3\n0.0, 1e9\n1.0, 1e9\n";
const std::string kEnd = "*UNIT_SYSTEM\n1\n*TIME\n1e-9\n";

// Every integration point value of the hexahedra.
template <typename Value>
std::vector<double> hexl_point_values(Value&& value) {
  std::vector<double> v;
  for (int e = 1; e <= model_counts.element_type_counts[ELEMENT_HEXL - 1]; ++e)
    for (int k = 1; k <= 8; ++k) v.push_back(value(e, k));
  return v;
}

double mean_of(const std::vector<double>& v) {
  double s = 0.0;
  for (const double x : v) s += x;
  return s / static_cast<double>(v.size());
}

TEST_F(InitialFields, RandomDamageHasTheMeanAndSpreadOfItsDistribution) {
  reset_random_draws();
  // 10,000 unit cubes; every corner point stands for a volume of 1/8.
  const double a = 10.0, b = 2.0, d_max = 1.0, v = 0.125;
  parse(block(100, 10, 10) + setup_test::part(1, 1) + kJc +
        fmt::format("*INITIAL_DAMAGE_RANDOM\n6, 1, {}, {}, {}, 0.0, 0\n", a, b, d_max) + kEnd);
  setup_model();
  const std::vector<double> d = hexl_point_values([](int e, int k) { return ip_damage(e, ELEMENT_HEXL, k); });
  ASSERT_EQ(d.size(), 80000u);
  // P(D <= x) = exp(-(A V / B) (exp(-B x) - exp(-B D_max))) on 0 .. D_max:
  // mean and second moment from the integrals of 1 - P.
  const auto cdf = [&](double x) { return std::exp(-(a * v / b) * (std::exp(-b * x) - std::exp(-b * d_max))); };
  double mean = 0.0, second = 0.0;
  const int steps = 20000;
  for (int i = 0; i < steps; ++i) {
    const double x = (i + 0.5) * d_max / steps;
    mean += (1.0 - cdf(x)) * d_max / steps;
    second += 2.0 * x * (1.0 - cdf(x)) * d_max / steps;
  }
  const double variance = second - mean * mean;
  const double sample_mean = mean_of(d);
  double sample_variance = 0.0;
  for (const double x : d) sample_variance += (x - sample_mean) * (x - sample_mean);
  sample_variance /= static_cast<double>(d.size() - 1);
  EXPECT_NEAR(sample_mean, mean, 4.0 * std::sqrt(variance / d.size()));
  EXPECT_NEAR(sample_variance, variance, 0.03 * variance);
  // The share without any defect is P(0).
  const double zeros = static_cast<double>(std::count(d.begin(), d.end(), 0.0)) / d.size();
  EXPECT_NEAR(zeros, cdf(0.0), 0.01);
  EXPECT_LE(*std::max_element(d.begin(), d.end()), d_max);
}

TEST_F(InitialFields, RandomYieldStressHasTheMedianOfItsWeibullLaw) {
  reset_random_draws();
  // Weibull P(s <= x) = 1 - exp(-V (x / s0)^m): median s0 (ln 2 / V)^(1/m).
  parse(block(100, 10, 10) + setup_test::part(1, 1) + kJc +
        "*INITIAL_YIELD_STRESS_RANDOM\n6, 1, 1e8, 5.0, 0.0, 0.0, 0.0\n" + kEnd);
  setup_model();
  std::vector<double> s = hexl_point_values([](int e, int k) { return get_ip_history_var_c(e, ELEMENT_HEXL, k); });
  std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
  EXPECT_NEAR(s[s.size() / 2], 1e8 * std::pow(std::log(2.0) / 0.125, 0.2), 0.01 * 1.4e8);
}

TEST_F(InitialFields, NeighbourhoodRadiusRaisesDamageToTheLargestNearby) {
  // The same draws twice: without a radius, then with R = 1.5 unit cubes,
  // where every point ends at the largest first-run damage within 1.5.
  const auto run = [&](double radius) {
    parser_test::fresh_pass_state();
    reset_setup_state();
    setup_unit_systems();
    reset_random_draws();
    parse(block(6, 6, 1) + setup_test::part(1, 1) + kJc +
          fmt::format("*INITIAL_DAMAGE_RANDOM\n6, 1, 2.0, 2.0, 1.0, {}, 0\n", radius) + kEnd);
    setup_model();
    return hexl_point_values([](int e, int k) { return ip_damage(e, ELEMENT_HEXL, k); });
  };
  const std::vector<double> own = run(0.0);
  const std::vector<double> raised = run(1.5);
  ASSERT_EQ(own.size(), raised.size());
  const int n = model_counts.element_type_counts[ELEMENT_HEXL - 1];
  const int hexl = ELEMENT_HEXL;
  std::vector<std::array<double, 3>> at;
  for (int e = 1; e <= n; ++e)
    for (int k = 1; k <= 8; ++k) {
      std::array<double, 3> x{};
      ip_coord_(&e, &hexl, &k, x.data());
      at.push_back(x);
    }
  int raised_points = 0;
  for (std::size_t p = 0; p < at.size(); ++p) {
    double largest = 0.0;
    for (std::size_t q = 0; q < at.size(); ++q) {
      double r2 = 0.0;
      for (int j = 0; j < 3; ++j) r2 += (at[p][j] - at[q][j]) * (at[p][j] - at[q][j]);
      if (r2 <= 1.5 * 1.5) largest = std::max(largest, own[q]);
    }
    EXPECT_DOUBLE_EQ(raised[p], largest) << p;
    raised_points += raised[p] > own[p] ? 1 : 0;
  }
  EXPECT_GT(raised_points, 0);
}

TEST_F(InitialFields, MappedPartStartsWithTheInterpolatedPlasticStrainOfTheSource) {
  // Two cubes of one material at the same place: part 1 the source, part 2
  // the target of a mapping of the history variables, done again after the
  // source points got their values.
  std::string deck = "*NODE\n" + setup_test::cube_nodes(1) + setup_test::cube_nodes(11) +
                     "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 11, 12, 13, 14, 15, 16, 17, 18\n" +
                     setup_test::part(1, 1) + setup_test::part(2, 1) + kMetal +
                     "*REMAP\n0\n1, 2, 0, 0, 1, 0\n" + kEnd;
  parse(deck);
  setup_model();
  // Source point k: plastic strain 0.01 k, damage 0.1 k.
  for (int k = 1; k <= 8; ++k) {
    set_ip_history(1, ELEMENT_HEXL, k, 1, 0.01 * k);
    set_ip_history(1, ELEMENT_HEXL, k, 3, 0.1 * k);
  }
  setup_remap();
  for (int q = 1; q <= 8; ++q) {
    // The target point lies on source point q: its damage is that point's;
    // its plastic strain is the trilinear interpolation of the corner values
    // (each corner node's average is the value of its own point).
    double xi[4] = {};
    static constexpr double kCorner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int j = 0; j < 3; ++j) xi[j] = kCorner[q - 1][j] * 0.57735;
    double n[8];
    shape_values_solid(xi, ELEMENT_HEXL, n);
    double expected = 0.0;
    for (int c = 0; c < 8; ++c) expected += n[c] * 0.01 * (c + 1);
    EXPECT_NEAR(get_ip_history(2, ELEMENT_HEXL, q, 1), expected, 5e-5) << q;  // point location to 1e-6
    EXPECT_DOUBLE_EQ(get_ip_history(2, ELEMENT_HEXL, q, 3), 0.1 * q) << q;
  }
}

TEST_F(InitialFields, NodalDirectionsSetTheFrameOfEveryPoint) {
  std::string deck = "*NODE\n" + setup_test::cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" +
                     setup_test::part(1, 1) + kMetal + "*INITIAL_STATE_TEXTURE\n";
  for (int n = 1; n <= 8; ++n) deck += fmt::format("{}, 0, 1, 0, 0, 0, 2\n", n);
  parse(deck + kEnd);
  setup_model();
  // a = (0, 1, 0), b = (0, 0, 2), c = a x b = (2, 0, 0), at position 16.
  const double expected[9] = {0, 1, 0, 0, 0, 2, 2, 0, 0};
  for (int k = 1; k <= 8; ++k)
    for (int j = 0; j < 9; ++j) EXPECT_DOUBLE_EQ(get_ip_history(1, ELEMENT_HEXL, k, 16 + j), expected[j]) << k << " " << j;
}

TEST_F(InitialFields, WallThicknessOfAMeshedTubeIsItsWall) {
  // A tube of inner radius 10 and wall 2, 32 elements around, 2 through the
  // wall and 10 along its length of 20.
  const int around = 32, layers = 2, along = 10;
  const auto id = [&](int i, int j, int k) { return 1 + (i % around) + around * (j + (layers + 1) * k); };
  std::string deck = "*NODE\n";
  for (int k = 0; k <= along; ++k)
    for (int j = 0; j <= layers; ++j)
      for (int i = 0; i < around; ++i) {
        const double r = 10.0 + j, phi = 2.0 * M_PI * i / around;
        deck += fmt::format("{}, {:.17g}, {:.17g}, {}\n", id(i, j, k), r * std::cos(phi), r * std::sin(phi), 2.0 * k);
      }
  deck += "*ELEMENT_SOLID\n";
  int e = 1;
  for (int k = 0; k < along; ++k)
    for (int j = 0; j < layers; ++j)
      for (int i = 0; i < around; ++i)
        deck += fmt::format("{}, 1, {}, {}, {}, {}, {}, {}, {}, {}\n", e++, id(i, j, k), id(i, j + 1, k),
                            id(i + 1, j + 1, k), id(i + 1, j, k), id(i, j, k + 1), id(i, j + 1, k + 1),
                            id(i + 1, j + 1, k + 1), id(i + 1, j, k + 1));
  parse(deck + setup_test::part(1, 1) + kMetal + kEnd);
  setup_model();
  final_phase_state.forming = 1;  // a forming run measures every part
  compute_part_wall_thickness();
  final_phase_state.forming = 0;
  const int n = model_counts.element_type_counts[ELEMENT_HEXL - 1];
  ASSERT_EQ(n, around * layers * along);
  for (int el = 1; el <= n; ++el) EXPECT_NEAR(element_thickness(el, ELEMENT_HEXL), 2.0, 0.1) << el;
}

TEST(ProjectedTriangle, HitsOnlyFacesItSeesAndNeverAnEdgeOnFace) {
  // The ray along z through x; the triangle (0,0,0), (1,0,0), (0,1,0) turned
  // about the x axis by the given angle: at 90 degrees it is seen edge-on
  // and projects to a segment, whose area is rounding noise rather than 0
  // for most angles near 90 degrees (cos(pi/2) is 6e-17, not 0).
  struct Case {
    const char* what;
    double angle;  // rotation about x [rad]
    double x, y;   // where the ray crosses the plane z = 0
    int hit;
  };
  const Case cases[] = {
      {"face-on, inside", 0.0, 0.25, 0.25, 1},
      {"face-on, outside", 0.0, 0.75, 0.75, 0},
      {"tilted by 60 degrees, inside", M_PI / 3.0, 0.25, 0.2, 1},
      {"edge-on", M_PI / 2.0, 0.25, 0.0, 0},
      {"edge-on within rounding", M_PI / 2.0 * (1.0 + 1.0e-16), 0.25, 0.0, 0},
      {"edge-on, far side", -M_PI / 2.0, 0.25, 0.0, 0},
  };
  const double n[3] = {0.0, 0.0, 1.0};
  for (const Case& c : cases) {
    const double co = std::cos(c.angle), si = std::sin(c.angle);
    const double p1[3] = {0.0, 0.0, 0.0}, p2[3] = {1.0, 0.0, 0.0}, p3[3] = {0.0, co, si};
    const double x[3] = {c.x, c.y, 0.0};
    int hit = 0;
    double b1 = -1.0, b2 = -1.0, b3 = -1.0;
    point_in_projected_triangle(p1, p2, p3, x, n, hit, b1, b2, b3);
    EXPECT_EQ(hit, c.hit) << c.what << " b = " << b1 << ", " << b2 << ", " << b3;
    if (c.hit == 1) {
      EXPECT_NEAR(b1 + b2 + b3, 1.0, 1e-14) << c.what;
    }
  }
}

TEST_F(InitialFields, SizeAxesOfAUnitCube) {
  parse("*NODE\n" + setup_test::cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" +
        setup_test::part(1, 1) + setup_test::elastic_material(1) + kEnd);
  setup_model();
  double axes[9];
  element_size_axes(1, ELEMENT_HEXL, axes);
  // Three equal axes: axis 1 the longest, axis 2 the shortest, axis 3 the
  // middle; columns axis 1, axis 3 and axis 1 x axis 3, each 1 x the hexl
  // factor 3.
  const double expected[9] = {3, 0, 0, 0, 0, 3, 0, -3, 0};
  for (int j = 0; j < 9; ++j) EXPECT_NEAR(axes[j], expected[j], 1e-12) << j;
}

}  // namespace
