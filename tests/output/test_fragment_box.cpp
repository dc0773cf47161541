#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/output/fragment_box.h"

namespace {

double edge_length(const float* shape, int a) {
  return std::sqrt(double(shape[3 * a]) * shape[3 * a] + double(shape[3 * a + 1]) * shape[3 * a + 1] +
                   double(shape[3 * a + 2]) * shape[3 * a + 2]);
}

TEST(FragmentBox, SidesFollowThePrincipalValuesAndTheVolume) {
  struct Case {
    const char* what;
    double volume;
    double t[9];
    double sides[3];  // expected lengths, in axis order of the principal values
  };
  // A block of sides a, b, c has moments proportional to b^2 + c^2,
  // a^2 + c^2, a^2 + b^2; T = diag of those gives back a, b, c.
  const double a = 2.0, b = 1.0, c = 0.5;
  const double block[9] = {b * b + c * c, 0, 0, 0, a * a + c * c, 0, 0, 0, a * a + b * b};
  const Case cases[] = {
      {"cube", 8.0, {5, 0, 0, 0, 5, 0, 0, 0, 5}, {2, 2, 2}},
      {"block", a * b * c, {block[0], 0, 0, 0, block[4], 0, 0, 0, block[8]}, {0, 0, 0}},
      {"doubled tensor", a * b * c, {2 * block[0], 0, 0, 0, 2 * block[4], 0, 0, 0, 2 * block[8]}, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    float shape[9];
    compute_fragment_box(k.volume, k.t, shape);
    const double l[3] = {edge_length(shape, 0), edge_length(shape, 1), edge_length(shape, 2)};
    EXPECT_NEAR(l[0] * l[1] * l[2], k.volume, 1e-5 * k.volume);
    if (k.sides[0] > 0) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(l[i], k.sides[i], 1e-6);
    }
    if (std::string(k.what) != "cube") {
      // The longest side lies along x, whose principal value is smallest.
      double longest = 0;
      int axis = -1;
      for (int i = 0; i < 3; ++i)
        if (l[i] > longest) longest = l[i], axis = i;
      EXPECT_NEAR(longest, a, 1e-5);
      EXPECT_NEAR(std::abs(shape[3 * axis]), a, 1e-5);
    }
  }
  // Doubling the volume scales every side by the cube root of 2.
  float one[9], two[9];
  compute_fragment_box(1.0, cases[1].t, one);
  compute_fragment_box(2.0, cases[1].t, two);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(edge_length(two, i) / edge_length(one, i), std::cbrt(2.0), 1e-6);
}

TEST(FragmentBox, AFragmentWithoutARealBoxGetsZeros) {
  const double flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 5};  // l1 + l2 - l3 < 0
  const double cube[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double nan_tensor[9] = {std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1};
  struct Case {
    double volume;
    const double* t;
  };
  for (const Case& c : {Case{1.0, flat}, Case{0.0, cube}, Case{-1.0, cube}, Case{1.0, nan_tensor}}) {
    float shape[9];
    for (float& s : shape) s = 7.0f;
    compute_fragment_box(c.volume, c.t, shape);
    for (float s : shape) EXPECT_EQ(s, 0.0f);
  }
}

}  // namespace
