// The point damage step shared by the host damage routine (damage.cpp) and
// the device material kernels: one criterion advances D and D2 of one
// integration point. Fixed >= 0 compiles the criterion of that number alone
// (a device kernel instance per criterion); kAnyCriterion takes it from
// itype at run time.
#pragma once

#include <cmath>

#include "core/materials/damage.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/model_scans.h"
#include "core/mesh/tensor_math.h"

inline constexpr int kAnyCriterion = -1;

namespace damage_detail {

// Rounded to six decimals, so at 90 degrees the interpolation weight of criterion 10 passes 1 by
// less than a millionth.
constexpr double kQuarterPi = 0.785398;
constexpr double kSixthPi = 0.5236;
// 0.04 as the single-precision constant of the Goldthorpe exponent.
constexpr double kGoldthorpeCube = 0.03999999910593033;

QGPU_HD inline double max3(const double* v) { return std::fmax(v[0], std::fmax(v[1], v[2])); }
QGPU_HD inline double min3(const double* v) { return std::fmin(v[0], std::fmin(v[1], v[2])); }

// Principal values of the deviator (any trace removed first).
QGPU_HD inline void traceless_principal(const double* sdev, double* s) {
  double d[6];
  material_point::stress_deviator(sdev, d);
  eigval_3x3_symm(d, s);
}

// von Mises value of three principal deviatoric values.
QGPU_HD inline double principal_von_mises(const double* s) { return std::sqrt(1.5 * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2])); }

// The Lode term xi of three principal deviatoric values with the von Mises
// value q and the normalised Lode angle term 1 - 0.63622 acos(xi).
struct Lode {
  double xi;
  double lbar;
};
// q must belong to the same principal values: criteria 2 and 12 pass the caller's seff, the others
// compute it from s.
QGPU_HD inline Lode lode(const double* s, double q) {
  const double xi = lode_xi(s, q);
  return {xi, lode_bar(xi)};
}

// Principal values and the unit vector of the largest value of the stress
// sdev - p I (the largest is the first value of eigval_3x3_symm).
struct Principal {
  double value[3];
  double vector[9];
};
// The pressure shifts only the diagonal, so the eigenvectors are those of the deviator and adding
// p to the values gives its principal values back.
QGPU_HD inline Principal stress_principal(const double* sdev, double p) {
  const double sigma[6] = {sdev[0] - p, sdev[1] - p, sdev[2] - p, sdev[3], sdev[4], sdev[5]};
  Principal r;
  eigval_3x3_symm(sigma, r.value);
  eigvec_3x3_symm(sigma, r.value, r.vector);
  return r;
}

// Strain tensor with the shear components halved.
QGPU_HD inline void tensor_strain(const double* strain, double* e) {
  // The eigenvalue solver needs tensor components: an engineering shear of 0.02 alone becomes 0.01
  // and yields principal strains of +0.01 and -0.01.
  for (int i = 0; i < 3; ++i) e[i] = strain[i];
  for (int i = 3; i < 6; ++i) e[i] = 0.5 * strain[i];
}

}  // namespace damage_detail


// Field number k of a damage reference (nearest integer, halves away from
// zero).
QGPU_HD inline int field_index(double x) { return static_cast<int>(x < 0.0 ? -std::floor(0.5 - x) : std::floor(x + 0.5)); }

namespace damage_detail {

// Works on local copies D and D2 and writes them back at the end, so a break inside a criterion
// means no further change this step, apart from the cap on D. seff and rate are references that
// criterion 1 may fill in for the caller. Some criteria accumulate D, others recompute it from the
// current state and can lower it.
template <int Fixed>
QGPU_HD inline DamageStatus damage_point_step(int itype, int imode, const double* dref, const double* dpar, double& dmg, double& dmg2,
                          const double* sdev, double& seff, double pres, const double* strain, double epsp,
                          double depsp, double& rate, double temp, double epsv, const double* dirs, double dt,
                          const double* fields) {
  double P[9];
  for (int k = 0; k < 9; ++k) {
    P[k] = dpar[k];
    // A null field table leaves the constant parameters in force even where a reference is set.
    if (dref[k] != 0.0 && fields != nullptr) P[k] = fields[field_index(dref[k])];
  }
  const double p = pres;
  double D = dmg, D2 = dmg2;

  // Principal deviatoric stresses and the largest principal stress.
  auto sdev_principal = [&](double* s) { eigval_3x3_symm(sdev, s); };

  switch (Fixed >= 0 ? Fixed : itype) {
    case 1: {  // Johnson-Cook
      // Leaving before the next two lines also means that seff and rate stay unfilled in a step
      // without plastic flow.
      if (depsp == 0.0) break;
      if (seff == 0.0) seff = von_mises_deviator(sdev);
      if (rate == 0.0) rate = depsp / dt;
      const double d1 = P[0], d2 = P[1], d3 = std::fabs(P[2]), d4 = P[3], d5 = P[4];
      const double eps0 = P[5], t0 = P[6], tm = P[7];
      const double fr = (d4 != 0.0 && rate > eps0) ? 1.0 + d4 * std::log(rate / eps0) : 1.0;
      const double ft = (d5 != 0.0 && tm > t0) ? 1.0 + d5 * (temp - t0) / (tm - t0) : 1.0;
      // Pressure raises the failure strain and tension lowers it. With d1 = 0.1, d2 = 1, d3 = 1.5,
      // p / seff = -1/3 and both factors 1, it is 0.1 + exp(-0.5) = 0.71, so depsp = 0.01 adds
      // 0.014 to D. P[8] is the lower bound, which keeps a strongly negative sum out of the
      // divisor when it is positive.
      const double eps_f = std::fmax(P[8], fr * (d1 + d2 * std::exp(d3 * p / seff)) * ft);
      D += depsp / eps_f;
      break;
    }
    case 2: {  // Cockcroft-Latham
      const double wc = P[0], sigs = P[2], ts = P[3], as = P[4], bs = P[5];
      if (depsp == 0.0 && sigs == 0.0) break;
      double s[3];
      sdev_principal(s);
      const double sigma1 = max3(s) - p;
      double w = 1.0;
      if (P[6] != 0.0) {
        const double xi = lode(s, seff).xi;
        // At xi = 1 or -1 the critical work is unchanged; at xi = 0 it is scaled by 1 - P[6], so
        // P[6] = 0.5 doubles the damage rate there.
        w = (1.0 - P[6]) + P[6] * xi * xi;
      }
      if (wc > 0.0) D += std::fmax(sigma1, 0.0) * depsp / (wc * w);
      // This part depends on time, not on plastic flow, which is why the early exit above also
      // asks for sigs = 0. With ts = 0 the point fails at once; otherwise a stress held at twice
      // sigs with as = 2 gives ratio 4 and adds a full unit of damage in ts / 4.
      if (sigs != 0.0 && sigs < bs * p + sigma1) {
        if (ts == 0.0) {
          D = std::fmax(D, 1.0);
        } else {
          const double ratio = as != 0.0 ? std::pow((bs * p + sigma1) / sigs, as) : 1.0;
          D += ratio * dt / ts;
        }
      }
      break;
    }
    case 3: {  // Quentar isotropic
      double s[3];
      sdev_principal(s);
      const double sigma1 = std::fmax(max3(s) - p, 0.0);
      D2 += depsp * P[0] * sigma1;
      // The first term follows the current stress and would drop on unloading; the maximum keeps D
      // from falling with it.
      D = std::fmax(D, (P[1] * epsp * sigma1 + D2) / P[2]);
      break;
    }
    case 4: {  // Quentar anisotropic
      double s[3];
      sdev_principal(s);
      const double sigma1 = max3(s) - p;
      D2 = P[0] == 0.0 ? 0.0 : D2 + depsp * P[0] * std::fmax(sigma1, 0.0);
      // Without shear strain the coordinate axes are the principal strain axes, so the plain
      // components below serve as principal strains. D2 is stored before the refusal, D is not.
      if (strain[3] != 0.0 || strain[4] != 0.0 || strain[5] != 0.0) {
        dmg2 = D2;
        return kDamageShearStrain;
      }
      const double e_max = max3(strain);
      double c[3];
      // The factor is zero along the largest strain and grows with the distance from it.
      for (int i = 0; i < 3; ++i) c[i] = P[2] * (e_max - strain[i]);
      // Row i of the stress scaled by c_i; matrix by columns, (i, j) at i + 3j.
      double m[9];
      // Scaling each row by its own factor makes the matrix unsymmetric, so the symmetric solver
      // used elsewhere does not apply.
      m[0] = (sdev[0] - p) * c[0] + P[1] * epsp;
      m[4] = (sdev[1] - p) * c[1] + P[1] * epsp;
      m[8] = (sdev[2] - p) * c[2] + P[1] * epsp;
      m[3] = sdev[3] * c[0];  // (1, 2)
      m[1] = sdev[3] * c[1];  // (2, 1)
      m[7] = sdev[4] * c[1];  // (2, 3)
      m[5] = sdev[4] * c[2];  // (3, 2)
      m[6] = sdev[5] * c[0];  // (1, 3)
      m[2] = sdev[5] * c[2];  // (3, 1)
      D = std::fmax(D, (largest_eigenvalue_3x3(m) + D2) / P[3]);
      break;
    }
    case 5: {  // strain
      const double egeo = P[0], emax = P[1], emin = P[2], evol = P[3], edev = P[4];
      double f = 0.0;
      if (egeo != 0.0) {
        const double q = std::sqrt(2.0 / 3.0 *
                                   (strain[0] * strain[0] + strain[1] * strain[1] + strain[2] * strain[2] +
                                    0.5 * (strain[3] * strain[3] + strain[4] * strain[4] + strain[5] * strain[5])));
        f = std::fmax(0.0, q / egeo);
      }
      if (emax != 0.0 || emin != 0.0) {
        double e[6], lam[3];
        tensor_strain(strain, e);
        eigval_3x3_symm(e, lam);
        if (emax != 0.0) f = std::fmax(f, max3(lam) / emax);
        // Both numbers are negative for a compressive limit: a smallest strain of -0.1 against
        // emin = -0.2 gives 0.5.
        if (emin != 0.0) f = std::fmax(f, min3(lam) / emin);
      }
      if (evol != 0.0) f = std::fmax(f, epsv / evol);
      if (edev != 0.0) {
        double e[6];
        material_point::strain_deviator(strain, e);
        f = std::fmax(f, material_point::equivalent_strain(e) / edev);
      }
      // Recomputed from the current strain, so D can fall on unloading. D2 is a fixed offset that
      // this criterion never changes.
      D = f + D2;
      break;
    }
    case 6: {  // Quentar
      if (depsp == 0.0) break;
      double lam[3], vec[9];
      eigval_3x3_symm(strain, lam);
      eigvec_3x3_symm(strain, lam, vec);
      double w[9] = {};
      for (int k = 0; k < 3; ++k) {
        // Only compression beyond P[2] gains weight: P[1] = 2, P[2] = 0.1 and lam = -0.3 give 1.4.
        // If no principal strain goes that far, w is the identity.
        const double weight = 1.0 + P[1] * std::fmax(0.0, -lam[k] - P[2]);
        const double* v = vec + 3 * k;
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) w[i + 3 * j] += weight * v[i] * v[j];
      }
      const double sigma[6] = {sdev[0] - p, sdev[1] - p, sdev[2] - p, sdev[3], sdev[4], sdev[5]};
      double weighted[6], s[3];
      rotate_sym_tensor_exact(sigma, w, weighted, 0);
      eigval_3x3_symm(weighted, s);
      D += std::fmax(0.0, max3(s)) * depsp / P[0];
      break;
    }
    case 7: {  // MTSB
      if (!(depsp > 0.0)) break;
      const double an = P[0], bn = P[1], a1 = P[2], b1 = P[3];
      // Enough tension can drive the sum to zero or below; the floor then makes the quotient huge,
      // and the limit below turns it into one full unit of damage.
      const double den = std::fmax(1.0e-20, bn * p + an + (depsp / dt) * (b1 * p + a1));
      D += std::fmin(1.0, depsp / den);
      break;
    }
    case 8: {  // brittle
      const double sigs = P[0], ts = P[2], as = P[3], bs = P[4];
      double s[3];
      sdev_principal(s);
      // Equals the largest principal stress plus bs * p. D2 is only read here, as a strength
      // reduction: 0.2 leaves 80 percent of sigs.
      const double sigma = max3(s) - (1.0 - bs) * p;
      double limit = sigs;
      if (D2 != 0.0) limit *= 1.0 - D2;
      if (ts == 0.0) {
        // An assignment, so D follows the stress up and down; the timed branch below only adds,
        // and only above the limit.
        D = std::fmax(0.0, sigma / limit);
      } else if (sigma > limit) {
        D += (dt / ts) * std::pow(sigma / limit, as);
      }
      break;
    }
    case 9:     // C-L anisotropic
    case 10: {  // C-L (0/45/90)
      if (depsp == 0.0) break;
      const Principal pr = stress_principal(sdev, p);
      const double sigma_1 = pr.value[0];
      if (sigma_1 <= 0.0) break;
      const double* v = pr.vector;
      // The test reads itype, not Fixed, so an instance compiled for 9 or 10 still needs the
      // matching itype.
      if (itype == 9) {
        // The length of r is the critical work in the direction of the largest principal stress:
        // P[0] along d1, and with 100 and 200 on d1 and d2, 158 midway between them.
        const double r[3] = {P[0] * dot_product(v, dirs), P[1] * dot_product(v, dirs + 3),
                             P[2] * dot_product(v, dirs + 6)};
        double w = 1.0;
        if (P[3] != 0.0) {
          const double s[3] = {pr.value[0] + p, pr.value[1] + p, pr.value[2] + p};
          const double lbar = lode(s, principal_von_mises(s)).lbar;
          w = (1.0 - P[3]) + P[3] * lbar * lbar;
        }
        D += depsp * sigma_1 / (w * std::sqrt(dot_product(r, r)));
      } else {
        const double a = dot_product(v, dirs), b = dot_product(v, dirs + 3);
        const double r = std::sqrt(a * a + b * b);
        // A direction along d3 has no in-plane angle; it adds no damage and would divide by zero
        // below.
        if (r == 0.0) break;
        // The absolute value folds the angle into 0 to 90 degrees from d1, and the minimum keeps
        // rounding from pushing the argument of acos above 1.
        const double phi = std::acos(std::fmin(1.0, std::fabs(a) / r));
        double w;
        if (phi < kQuarterPi) {
          const double t = phi / kQuarterPi;
          w = (1.0 - t) * P[0] + t * P[1];
        } else {
          const double t = (phi - kQuarterPi) / kQuarterPi;
          w = (1.0 - t) * P[1] + t * P[2];
        }
        D += depsp * sigma_1 * r / w;
      }
      break;
    }
    case 11: {  // adiabatic shear band
      const double h0 = P[0], h1 = P[1], h2 = P[2], h3 = P[3], h4 = P[4], dmg_max = P[5];
      double g = 0.0;
      if (depsp > 0.0) {
        double s[3];
        traceless_principal(sdev, s);
        const double lbar = lode(s, principal_von_mises(s)).lbar;
        const double eta = -p / seff;
        // The error-function factor runs from 0 to 2 and is 1 at eta = h3, so it switches damage
        // on with rising triaxiality.
        g = depsp * h0 * std::exp(-h1 * lbar * lbar) * (1.0 + std::erf(h2 * (eta - h3)));
      }
      // D2 fades even without plastic flow, to 37 percent after a time h4, while D below keeps the
      // largest value reached.
      D2 = g + std::exp(-dt / h4) * D2;
      D = std::fmax(D, std::fmin(dmg_max, D2));
      break;
    }
    case 12: {  // Hosford-Coulomb
      const double a = P[0], b = P[1], c = P[2], n = P[3], ta = P[4], tb = P[5];
      const double sigs = P[6], ts = P[7], as = P[8];
      double s[3];
      sdev_principal(s);
      if (depsp != 0.0) {
        const double lbar = lode(s, seff).lbar;
        const double eta = -p / seff;
        const double f1 = 2.0 / 3.0 * std::cos((1.0 - lbar) * kSixthPi);
        const double f2 = 2.0 / 3.0 * std::cos((3.0 + lbar) * kSixthPi);
        const double f3 = -2.0 / 3.0 * std::cos((1.0 + lbar) * kSixthPi);
        // In uniaxial tension lbar = 1 and eta = 1/3, so f1 = 2/3, f2 = f3 = -1/3 and h = 1 + c;
        // the failure strain is then exactly b.
        const double h = std::pow(0.5 * (std::pow(std::fabs(f1 - f2), a) + std::pow(std::fabs(f2 - f3), a) +
                                         std::pow(std::fabs(f3 - f1), a)),
                                  1.0 / a) +
                         c * (2.0 * std::fmin(eta, 1.0) + f1 + f3);
        // Strong compression can make h zero or negative; no damage is added then, and the power
        // below never sees such a base.
        if (h > 0.0) {
          double eps_f = b * std::pow((1.0 + c) / h, 1.0 / n);
          if (tb != 0.0 && temp > ta) eps_f *= std::exp((temp - ta) / tb);
          D += depsp / eps_f;
        }
      }
      if (sigs != 0.0) {
        const double sigma1 = max3(s) - p;
        if (ts != 0.0) {
          const double r = std::exp(-dt / ts);
          double B;
          if (sigma1 < 0.0) {
            B = 0.0;
          } else if (sigma1 > sigs) {
            // Relaxes towards a target between 1 and 1 + as for positive as. The target is 1 at
            // sigma1 = sigs, which joins the branch below without a jump.
            B = (1.0 - r) * (1.0 + as * (1.0 - std::exp((sigma1 - sigs) / (-sigs * as)))) + r * D2;
          } else {
            B = (1.0 - r) * sigma1 / sigs + r * D2;
          }
          // The floor latches failure: a D2 of 0.8 may decay to 0, but once it has reached 1 it
          // cannot drop below 1 again.
          D2 = std::fmax(B, std::floor(D2));
        } else if (sigma1 > sigs) {
          D2 = std::fmax(D2, 1.0);
        }
      }
      break;
    }
    case 13: {  // Xue-Wierzbicki
      const double c1 = P[0], c2 = P[1], c3 = P[2], c4 = P[3], n = P[4];
      double s[3];
      traceless_principal(sdev, s);
      const double tb = kLodeAngleScale * std::acos(lode(s, principal_von_mises(s)).xi);
      const double eta = -p / seff;
      const double upper = c1 * std::exp(-c2 * eta);
      const double lower = c3 * std::exp(-c4 * eta);
      // The angle term blends two bounds: tb = 0 gives upper and tb = 1 gives lower.
      const double eps_f = upper - (upper - lower) * std::pow(1.0 - std::pow(1.0 - tb, 1.0 / n), n);
      D += depsp / eps_f;
      break;
    }
    case 14: {  // C-L regularize
      if (depsp == 0.0) break;
      const double wc = P[0], ratio0 = P[1], dmg0 = P[2], c = P[3];
      double s[3];
      sdev_principal(s);
      double f = 1.0;
      if (dmg0 <= D) {
        double vec[9];
        eigvec_3x3_symm(sdev, s, vec);
        const double* u = vec + 3 * material_point::largest_index(s);
        const double proj[3] = {dot_product(u, dirs), dot_product(u, dirs + 3), dot_product(u, dirs + 6)};
        const double q = std::sqrt(dot_product(proj, proj)) / ratio0;
        // The factor amplifies but never reduces: a projected length of 3 with ratio0 = 2 and c =
        // 0.5 gives 1.22. With orthonormal rows in dirs the projected length is 1 for every
        // direction.
        f = std::pow(std::fmax(1.0, q), c);
      }
      D += std::fmax(max3(s) - p, 0.0) * depsp * f / wc;
      break;
    }
    case 15: {  // Goldthorpe
      const double sg = P[0], a = P[1];
      if (depsp != 0.0 && p < 0.0) {
        const double eta = -p / seff;
        if (eta > 0.0) {
          const double z = 1.0 / std::sqrt(eta);
          // Accumulates in tension only. At eta = 1/3 the exponent is 0.5 - 0.208, so the step
          // adds about 0.90 * depsp / sg.
          D2 += 0.67 * depsp * std::exp(1.5 * eta - kGoldthorpeCube * z * z * z) / sg;
        }
      }
      double e[6], lam[3];
      tensor_strain(strain, e);
      eigval_3x3_symm(e, lam);
      // The shear part follows the current strain and can recede; only the tensile part in D2 is
      // kept from step to step.
      D = (a / sg) * 0.5 * (max3(lam) - min3(lam)) + D2;
      break;
    }
    default: break;
  }

  // Only D is capped, and an unknown criterion also passes through here. In modes of 2 and above D
  // may exceed 1.
  if (imode < 2) D = std::fmin(D, 1.0);
  dmg = D;
  dmg2 = D2;
  return kDamageDone;
}

}  // namespace damage_detail

using damage_detail::damage_point_step;
