// Point updates of the orthotropic, composite and cable models driven
// directly, one integration point at a time: the orthotropic stiffness
// against the compliance for axes along and rotated from the global axes,
// the failure modes of the orthotropic and composite models at their
// strengths, and the tension-only fibres of the cable.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/materials/composite_models.h"

namespace {

using Params = std::array<double, 100>;
using Six = std::array<double, 6>;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Material axes rotated by `angle` about z: a1, a2, a3 into h.
void axes_about_z(double angle, double* h) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double q[9] = {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0};
  for (int i = 0; i < 9; ++i) h[i] = q[i];
}

// Six components (tensor shears) into the axes q (columns): q^T x q.
Six to_axes(const Six& x, const double* q) {
  const double m[3][3] = {{x[0], x[3], x[5]}, {x[3], x[1], x[4]}, {x[5], x[4], x[2]}};
  double r[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) r[i][j] += q[3 * i + k] * m[k][l] * q[3 * j + l];
  return {r[0][0], r[1][1], r[2][2], r[0][1], r[1][2], r[2][0]};
}

// The inverse rotation: the axes of q (columns) as rows.
void transposed(const double* q, double* qt) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) qt[3 * i + j] = q[3 * j + i];
}

// Orthotropic elastic: E1 140 GPa, E2 10 GPa, G12 5 GPa, pr12 0.3, pr23 0.4.
Params orthotropic() {
  Params m{};
  m[0] = 1600.0;
  m[1] = 140e9;
  m[2] = 10e9;
  m[3] = 5e9;
  m[4] = 0.3;
  m[5] = 0.4;
  m[15] = 0.1;  // residual strength
  return m;
}

struct OrthotropicPoint {
  Params m = orthotropic();
  std::array<double, kOrthotropicHistory> h{};
  std::int32_t fail = 0;
  double s4 = 0.0;
  explicit OrthotropicPoint(double angle, void (*edit)(Params&) = nullptr) {
    if (edit != nullptr) edit(m);
    axes_about_z(angle, h.data() + 10);
    double xi = 0.0;
    init_mat_orthotropic(m.data(), h.data(), xi);
  }
  Six stress(const Six& strain) {
    Six t{}, d{};
    update_mat_orthotropic(strain.data(), d.data(), t.data(), fail, h.data(), m.data(), s4, {1e-3, 1e-6});
    return t;
  }
};

TEST(CompositePoint, OrthotropicStiffnessIsTheInverseOfItsCompliance) {
  const double E1 = 140e9, E2 = 10e9, G12 = 5e9, nu12 = 0.3, nu23 = 0.4, G23 = E2 / (2.0 * (1.0 + nu23));
  for (const double angle : {0.0, 30.0 * kDegree}) {
    OrthotropicPoint p(angle);
    const double* q = p.h.data() + 10;
    for (int j = 0; j < 6; ++j) {
      Six strain{};  // engineering shears
      strain[j] = 1e-4;
      const Six s = to_axes(p.stress(strain), q);
      Six tensor = strain;
      for (int k = 3; k < 6; ++k) tensor[k] *= 0.5;
      const Six e = to_axes(tensor, q);
      // The compliance applied to the stress in the material axes gives
      // back the strain (engineering shears).
      const double back[6] = {s[0] / E1 - nu12 / E1 * (s[1] + s[2]), -nu12 / E1 * s[0] + s[1] / E2 - nu23 / E2 * s[2],
                              -nu12 / E1 * s[0] - nu23 / E2 * s[1] + s[2] / E2, s[3] / G12, s[4] / G23, s[5] / G12};
      const double expect[6] = {e[0], e[1], e[2], 2.0 * e[3], 2.0 * e[4], 2.0 * e[5]};
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], expect[k], 1e-12) << "angle " << angle << " j " << j << " k " << k;
    }
  }
}

TEST(CompositePoint, OrthotropicFailsInEachModeAtItsStrength) {
  // Strengths: Xt 1.5 GPa, Xc 1.2 GPa, Yt 50 MPa, Yc 200 MPa, S 70 MPa;
  // beta 0 so the tension tests read the normal stress alone.
  const auto strengths = [](Params& m) {
    m[8] = 1.5e9;
    m[9] = 1.2e9;
    m[10] = 50e6;
    m[11] = 200e6;
    m[13] = 70e6;
  };
  struct Case {
    const char* mode;
    int axis;          // material axis loaded in uniaxial stress
    double strength;   // signed stress at failure
    int flag;          // history position of the mode (from 0)
  };
  const Case cases[] = {{"fibre tension", 0, 1.5e9, 6}, {"fibre compression", 0, -1.2e9, 7},
                        {"matrix tension", 1, 50e6, 8}};
  for (const Case& c : cases) {
    for (const double angle : {0.0, 30.0 * kDegree}) {
      for (const double factor : {0.99, 1.01}) {
        OrthotropicPoint p(angle, strengths);
        // Uniaxial stress along the axis: the strain of the compliance, in
        // the global axes.
        const double s = factor * c.strength;
        Six local{};
        const double nu12 = 0.3, nu23 = 0.4;
        if (c.axis == 0) {
          local = {s / 140e9, -nu12 * s / 140e9, -nu12 * s / 140e9, 0, 0, 0};
        } else {
          local = {-nu12 * s / 140e9, s / 10e9, -nu23 * s / 10e9, 0, 0, 0};
        }
        const double* q = p.h.data() + 10;
        double qt[9];
        transposed(q, qt);
        Six global = to_axes(local, qt);
        for (int k = 3; k < 6; ++k) global[k] *= 2.0;  // engineering shears
        const Six stress = to_axes(p.stress(global), q);
        EXPECT_NEAR(stress[c.axis], factor > 1.0 ? 0.1 * s : s, 1e-6 * std::fabs(s))
            << c.mode << " angle " << angle << " factor " << factor;
        for (int f = 6; f <= 9; ++f)
          EXPECT_EQ(p.h[static_cast<std::size_t>(f)], f == c.flag && factor > 1.0 ? 1.0 : 0.0)
              << c.mode << " angle " << angle << " factor " << factor << " flag " << f;
      }
    }
  }
}

// MAT_COMPOSITE / MAT_COMPOSITE_WOVEN: Ea 100 GPa, Eb 10 GPa, Ec 10 GPa,
// no Poisson coupling (so the elastic strain along an axis is the stress
// over its modulus), shear moduli 5 GPa, strengths Sat 1 GPa, Sac 800 MPa,
// Sbt 40 MPa, Sbc 150 MPa, Sfc 1 GPa, Sfs 1 GPa, S_ab 60 MPa; omax 0.99,
// erosion limits of the volume ratio wide open.
Params composite() {
  Params m{};
  m[0] = 1600.0;
  m[1] = 100e9;
  m[2] = 10e9;
  m[3] = 10e9;
  m[9] = m[10] = m[11] = 5e9;
  m[12] = 1e9;
  m[13] = 800e6;
  m[14] = 40e6;
  m[15] = 150e6;
  m[16] = 1e9;
  m[17] = 1e9;
  m[18] = 60e6;
  m[20] = 1.0;   // elim
  m[21] = 0.99;  // omax
  m[22] = 0.0;   // erch
  m[23] = 10.0;  // eexp
  m[25] = 1.0;   // eref
  for (int k = 26; k < 30; ++k) m[static_cast<std::size_t>(k)] = 2.0;
  return m;
}

struct CompositePoint {
  Params m = composite();
  std::array<double, kCompositeHistory> h{};
  Six t{};
  Six e{};
  std::int32_t fail = 0;
  bool woven;
  explicit CompositePoint(bool w) : woven(w) {
    axes_about_z(30.0 * kDegree, h.data());
    double g = 0.0, k = 0.0;
    init_mat_composite(m.data(), h.data(), g, k);
  }
  // Steps of the strain in the material axes (shears as stored) towards
  // `target` in n equal increments.
  void load(const Six& target, int n) {
    const double* q = h.data();
    double qt[9];
    transposed(q, qt);
    const Six goal = to_axes(target, qt);
    for (int s = 1; s <= n; ++s) {
      Six next{}, d{};
      for (int j = 0; j < 6; ++j) {
        next[j] = goal[j] * s / n;
        d[j] = next[j] - e[j];
      }
      e = next;
      (woven ? update_mat_composite_woven : update_mat_composite)(e.data(), d.data(), t.data(), fail, h.data(),
                                                                  m.data(), 1.0, 1.0, {1e-3, 1e-9});
    }
  }
  double w(int j) const { return h[static_cast<std::size_t>(20 + j)]; }
};

TEST(CompositePoint, CompositeDamagesOnlyInTheLoadedModeAtItsStrength) {
  struct Case {
    const char* mode;
    bool woven;
    Six strain;  // in the material axes, at the strength (factor 1)
    std::array<bool, 6> damaged;  // w11, w22, w33, w12, w23, w31
  };
  const Case cases[] = {
      {"fibre tension", false, {1e9 / 100e9, 0, 0, 0, 0, 0}, {true, false, false, true, false, true}},
      {"fibre compression", false, {-800e6 / 100e9, 0, 0, 0, 0, 0}, {true, false, false, true, false, true}},
      {"matrix cracking", false, {0, 40e6 / 10e9, 0, 0, 0, 0}, {false, true, false, true, true, false}},
      {"transverse compression", false, {0, -150e6 / 10e9, 0, 0, 0, 0}, {false, true, false, true, true, false}},
      {"woven tension along a", true, {1e9 / 100e9, 0, 0, 0, 0, 0}, {true, false, false, true, false, true}},
      {"woven tension along b", true, {0, 40e6 / 10e9, 0, 0, 0, 0}, {false, true, false, true, true, false}},
      {"woven compression along b", true, {0, -150e6 / 10e9, 0, 0, 0, 0}, {false, true, false, true, true, false}},
      {"woven in-plane shear", true, {0, 0, 0, 60e6 / 5e9, 0, 0}, {false, false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    for (const double factor : {0.98, 1.1}) {
      CompositePoint p(c.woven);
      Six target = c.strain;
      for (double& x : target) x *= factor;
      p.load(target, 20);
      p.load(target, 1);  // the failure functions read the stress of the last step
      for (int j = 0; j < 6; ++j) {
        const bool expect = factor > 1.0 && c.damaged[static_cast<std::size_t>(j)];
        EXPECT_EQ(p.w(j) > 0.0, expect) << c.mode << " factor " << factor << " w" << j << " = " << p.w(j);
      }
    }
  }
}

TEST(CompositePoint, WovenElementErodesOnlyWhenBothFibreDirectionsHaveFailed) {
  CompositePoint one(true);
  one.m[20] = 0.001;  // elim
  one.load({0.05, 0, 0, 0, 0, 0}, 50);
  EXPECT_DOUBLE_EQ(one.w(0), 0.99);
  EXPECT_EQ(one.fail, 0);
  CompositePoint both(true);
  both.m[20] = 0.001;
  both.load({0.05, 0.05, 0, 0, 0, 0}, 50);
  EXPECT_EQ(both.fail, 1);
}

// MAT_COMPOSITE_DAMAGE: e11 100 GPa, e22 = e33 10 GPa, no Poisson coupling,
// shear moduli 5 GPa; xt 1 GPa, xc 800 MPa, yt 40 MPa, yc 150 MPa, zc 1 GPa,
// sfs 1 GPa, s12 = s23 60 MPa; omax 0.99; axes of a hexahedron from xn and
// alpha = 30 degrees.
TEST(CompositePoint, CompositeDamageFailsInEachModeAtItsStrength) {
  Params m{};
  m[1] = 100e9;
  m[2] = m[3] = 10e9;
  m[7] = m[8] = m[9] = 5e9;
  m[12] = 1e9;
  m[13] = 800e6;
  m[14] = 40e6;
  m[15] = 150e6;
  m[17] = 1e9;
  m[18] = 1e9;
  m[19] = m[20] = 60e6;
  m[24] = 1.0;   // elim
  m[26] = 0.99;  // omax
  m[28] = 10.0;  // eexp
  for (int k = 31; k < 35; ++k) m[static_cast<std::size_t>(k)] = 2.0;
  // A direction off the plane normal to the reference normal and not of
  // unit length: the axes still come out orthonormal.
  m[52] = 2.0;
  m[54] = 1.0;
  m[55] = 30.0;
  struct Case {
    const char* mode;
    Six strain;  // material axes, at the strength
    std::array<bool, 6> damaged;
  };
  const Case cases[] = {
      {"fibre tension", {1e9 / 100e9, 0, 0, 0, 0, 0}, {true, false, false, true, false, true}},
      {"fibre compression", {-800e6 / 100e9, 0, 0, 0, 0, 0}, {true, false, false, true, false, true}},
      {"matrix cracking", {0, 40e6 / 10e9, 0, 0, 0, 0}, {false, true, false, true, true, false}},
      {"transverse compression", {0, -150e6 / 10e9, 0, 0, 0, 0}, {false, true, false, true, true, false}},
      {"crush", {0, 0, -1e9 / 10e9, 0, 0, 0}, {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    for (const double factor : {0.98, 1.1}) {
      std::array<double, kCompositeDamageHistory> h{};
      init_mat_composite_damage(m.data(), h.data(), true);
      const double* q = h.data();
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          const double dot = q[3 * i] * q[3 * j] + q[3 * i + 1] * q[3 * j + 1] + q[3 * i + 2] * q[3 * j + 2];
          EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
        }
      }
      EXPECT_NEAR(q[2], 0.0, 1e-15);  // a lies in the plane normal to m
      double qt[9];
      transposed(q, qt);
      Six local = c.strain;
      for (double& x : local) x *= factor;
      const Six global = to_axes(local, qt);
      Six t{};
      std::int32_t fail = 0;
      update_mat_composite_damage(global.data(), t.data(), fail, h.data(), m.data(), 1.0, 1.0);
      for (int j = 0; j < 6; ++j) {
        const bool expect = factor > 1.0 && c.damaged[static_cast<std::size_t>(j)];
        EXPECT_EQ(h[static_cast<std::size_t>(20 + j)] > 0.0, expect) << c.mode << " factor " << factor << " w" << j;
      }
      if (factor < 1.0) {
        // Undamaged: the stress along the loaded axis is its modulus times
        // the strain.
        const Six s = to_axes(t, q);
        for (int j = 0; j < 3; ++j) {
          const double E = j == 0 ? 100e9 : 10e9;
          EXPECT_NEAR(s[j], E * local[j], 1e-6 * 1e9) << c.mode << " " << j;
        }
      }
    }
  }
}

// MAT_MULTILAYER_ORTHOTROPIC: E1 100 GPa, E2 = E3 10 GPa, G12 = G13 5 GPa,
// no Poisson coupling; strain limits eps_t 1 %, eps_c -0.8 %; frame rotated
// 30 degrees about z. A ply direction fails the point when the in-plane
// strain along it passes a limit; strain along other directions does not.
TEST(CompositePoint, MultilayerFailsAtThePlyStrainLimitsOfItsDirections) {
  struct Case {
    const char* name;
    std::vector<double> plies;  // degrees
    Six strain;                 // material frame, tensor shears
    int erode;
    bool failed;
  };
  const Case cases[] = {
      {"tension along ply 0 below", {0.0, 90.0}, {0.0099, 0, 0, 0, 0, 0}, 0, false},
      {"tension along ply 0 above", {0.0, 90.0}, {0.0101, 0, 0, 0, 0, 0}, 0, true},
      {"compression along ply 90 above", {0.0, 90.0}, {0, -0.0081, 0, 0, 0, 0}, 1, true},
      {"shear with plies 0 and 90 only", {0.0, 90.0}, {0, 0, 0, 0.05, 0, 0}, 0, false},
      {"shear with a ply at 45", {0.0, 90.0, 45.0}, {0, 0, 0, 0.0101, 0, 0}, 0, true},
      {"elastic after failure with erode 2", {0.0}, {0.0101, 0, 0, 0, 0, 0}, 2, true},
  };
  for (const Case& c : cases) {
    Params m{};
    m[0] = 1600.0;
    m[1] = 100e9;
    m[2] = 10e9;
    m[3] = 5e9;
    m[6] = 10e9;
    m[7] = 5e9;
    m[11] = 0.01;
    m[12] = -0.008;
    m[13] = c.erode;
    m[14] = static_cast<double>(c.plies.size());
    for (std::size_t i = 0; i < c.plies.size(); ++i) m[15 + i] = c.plies[i] * kDegree;
    std::array<double, kMultilayerHistory> h{};
    axes_about_z(30.0 * kDegree, h.data() + 1);
    double xi = 0.0;
    init_mat_multilayer_orthotropic(m.data(), h.data(), xi);
    double qt[9];
    transposed(h.data() + 1, qt);
    Six strain = to_axes(c.strain, qt);
    for (int k = 3; k < 6; ++k) strain[k] *= 2.0;  // engineering shears
    Six t{};
    const Six d{};
    std::int32_t nfail = 0;
    update_mat_multilayer_orthotropic(strain.data(), d.data(), t.data(), nfail, h.data(), m.data(), {1e-3, 1e-6});
    EXPECT_EQ(h[0] == 1.0, c.failed) << c.name << ": F = " << h[0];
    EXPECT_EQ(nfail, c.failed && c.erode == 1 ? 1 : 0) << c.name;
    const Six s = to_axes(t, h.data() + 1);
    const Six& e = c.strain;
    if (!c.failed || c.erode == 2) {
      const double elastic[6] = {100e9 * e[0], 10e9 * e[1], 10e9 * e[2], 2.0 * 5e9 * e[3], 0.0, 0.0};
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(s[j], elastic[j], 1e-6 * 1e9) << c.name << " " << j;
    } else {
      const double p = 10e9 * (e[0] + e[1] + e[2]) / 3.0;  // smallest normal stiffness
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(s[j], p, 1e-6 * 1e9) << c.name << " " << j;
      EXPECT_NEAR(s[3], 0.0, 1e-6 * 1e9) << c.name;
    }
  }
}

TEST(CompositePoint, CableFibresCarryTensionOnly) {
  Params m{};
  m[6] = 2e9;    // Ef
  m[7] = 10e9;   // Ef2
  m[42] = 1e6;   // G
  m[43] = 3e6;   // K
  for (const double stretch : {1.02, 0.98}) {
    // Uniaxial stretch along a direction in the x-y plane at 30 degrees.
    const double c = std::cos(30.0 * kDegree), s = std::sin(30.0 * kDegree);
    const double l = stretch - 1.0;
    const Six U = {1.0 + l * c * c, 1.0 + l * s * s, 1.0, l * c * s, 0.0, 0.0};
    const double e = std::log(stretch);
    const Six strain = {e * c * c, e * s * s, 0.0, 2.0 * e * c * s, 0.0, 0.0};
    Six t{};
    double s1 = 0.0, s2 = 0.0;
    update_mat_cable(strain.data(), U.data(), t.data(), m.data(), s1, s2);
    // The matrix part alone, and the fibre stress along the stretch.
    const double ev = e;
    const double matrix_xx = 2.0 * 1e6 * (strain[0] - ev / 3.0) + 3e6 * ev;
    const double fibre = stretch > 1.0 ? (10e9 * e + 2e9) * e : 0.0;
    // The unit principal stretches come out of the eigenvalue solution
    // within about 1e-7: a fibre strain of that size is allowed for.
    const double tolerance = 1e-5 * std::fabs(fibre) + 2e9 * 2e-7;
    EXPECT_NEAR(t[0], matrix_xx + fibre * c * c, tolerance) << stretch;
    EXPECT_NEAR(t[3], 1e6 * strain[3] + fibre * c * s, tolerance) << stretch;
    EXPECT_NEAR(s1, 0.5 * 2e9 + 1e6 + 10e9 * std::max(e, 0.0), 1e-5 * s1);
  }
}

}  // namespace
