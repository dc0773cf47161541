/*
 * Takes the eigenvalues of the stress tensor in double precision, orders them and derives the
 * pressure, deviatoric and Lode measures from them, rounding to float only on return.
 */
#include "core/persist/stress_measures.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/eigen_polar.h"

StressMeasures stress_measures(const float* s) {
  const double t[6] = {s[0], s[1], s[2], s[3], s[4], s[5]};
  double lam[3];
  eigval_3x3_symm(t, lam);
  const double s1 = std::max({lam[0], lam[1], lam[2]});
  const double s3 = std::min({lam[0], lam[1], lam[2]});
  const double s2 = (lam[0] + lam[1] + lam[2]) - s1 - s3;
  const double p = -(s1 + s2 + s3) / 3.0;
  const double d1 = s1 + p, d2 = s2 + p, d3 = s3 + p;
  const double j2 = ((s1 - s2) * (s1 - s2) + (s2 - s3) * (s2 - s3) + (s3 - s1) * (s3 - s1)) * 0.16666666666666666;
  const double eff = std::sqrt(3.0 * j2);
  double theta = 0.0;
  if (j2 != 0.0) {
    // The ratio is the sine of three times the Lode angle; rounding can push it past one, where
    // asin gives NaN. Uniaxial tension of 300 gives p = -100, deviators 200, -100, -100, j2 =
    // 30000, x = 1 and theta = 30 degrees.
    double x = 2.598076211353316 * d1 * d2 * d3 / std::pow(j2, 1.5);
    x = std::min(x, 1.0);
    x = std::max(x, -1.0);
    theta = std::asin(x) * 60.0 / 3.141592653589793;
  }
  const double triaxiality = (p != 0.0 && eff != 0.0) ? -p / eff : 0.0;
  const double max_shear = -0.5 * (s3 - s1);
  return {static_cast<float>(p),  static_cast<float>(eff), static_cast<float>(s1),         static_cast<float>(s2),
          static_cast<float>(s3), static_cast<float>(d1),  static_cast<float>(d2),         static_cast<float>(d3),
          static_cast<float>(max_shear), static_cast<float>(triaxiality), static_cast<float>(theta / 30.0),
          static_cast<float>(theta)};
}
