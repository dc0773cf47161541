// Point updates of the fibre composite with a plastic matrix, the fabric and
// the sandwich core driven directly, one integration point at a time,
// against the closed forms of their laws: rule of mixtures and fibre
// failure, the matrix return and its damage, the fibre direction of a
// hexahedron; fabric fibres that carry no compression, their damage and the
// erosion once all have failed; the core's glue, crushing and damage floor.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/materials/composite_models.h"
#include "metal_model_support.h"

namespace {

using Params = std::array<double, 100>;
using Six = std::array<double, 6>;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Slot k of a parameter block (from 1).
double& slot(Params& m, int k) { return m[static_cast<std::size_t>(k - 1)]; }

// Deviator of a strain with engineering shears, shears halved.
Six strain_deviator(const Six& e) {
  const double third = (e[0] + e[1] + e[2]) / 3.0;
  return {e[0] - third, e[1] - third, e[2] - third, 0.5 * e[3], 0.5 * e[4], 0.5 * e[5]};
}

// ----------------------------------------------------------- MAT_ORTHOTROPIC_2

// Matrix E 3 GPa, nu 0.3; fibre 100 GPa; flow curve 1 (50 MPa + 1 GPa eps_p).
constexpr double kMatrixE = 3e9, kMatrixNu = 0.3;
constexpr double kG = kMatrixE / (2.0 * (1.0 + kMatrixNu)), kK = kMatrixE / (3.0 * (1.0 - 2.0 * kMatrixNu));
constexpr double kFibreE = 100e9;

class FibreCompositePoint : public metal_test::MetalModelTest {
 protected:
  void SetUp() override {
    MetalModelTest::SetUp();
    curves({{{0.0, 50e6}, {1.0, 1.05e9}}});
    slot(m, 2) = kMatrixE;
    slot(m, 3) = kMatrixNu;
    slot(m, 4) = kFibreE;
    slot(m, 10) = 1.0;  // n along x
    slot(m, 15) = 1.0;  // curve index
    slot(m, 19) = 1e9;  // fibre failure stress above the stresses of these steps
    slot(m, mat_slot::shear_modulus) = kG;
    slot(m, mat_slot::bulk_modulus) = kK;
  }
  // The point of a non-hexahedral element: a0 = n.
  void init() {
    h = {};
    double stiffness[6] = {};
    init_mat_orthotropic_2(m.data(), h.data(), stiffness, nullptr, 1, ELEMENT_TETL);
    shear = stiffness[0];
    bulk = stiffness[1];
  }
  // One step from the current state by the strain increment d, with the
  // stretch U of the new total strain (small strains: U = 1 + strain).
  Six step(const Six& d) {
    for (int j = 0; j < 6; ++j) strain[j] += d[j];
    const Six U = {1.0 + strain[0], 1.0 + strain[1], 1.0 + strain[2], 0.5 * strain[3], 0.5 * strain[4],
                   0.5 * strain[5]};
    Six t{};
    update_mat_orthotropic_2(strain.data(), d.data(), t.data(), h.data(), U.data(), nfail, m.data());
    return t;
  }
  Params m{};
  std::array<double, kOrthotropic2History> h{};
  Six strain{};
  std::int32_t nfail = 0;
  double shear = 0.0, bulk = 0.0;
};

// Uniaxial strain along the fibres: (1 - eta) times the elastic matrix plus
// eta times the fibre, for a pure matrix, a pure fibre and a mixture.
TEST_F(FibreCompositePoint, RuleOfMixturesAlongTheFibre) {
  for (const double eta : {0.0, 1.0, 0.6}) {
    slot(m, 16) = eta;
    init();
    EXPECT_DOUBLE_EQ(shear, kFibreE * eta / 2.0 + kG * (1.0 - eta)) << eta;
    EXPECT_DOUBLE_EQ(bulk, kFibreE * eta / 3.0 + kK * (1.0 - eta)) << eta;
    strain = {};
    const double e = 1e-3;
    const Six t = step({e, 0, 0, 0, 0, 0});
    const double matrix_xx = kK * e + 2.0 * kG * (2.0 / 3.0) * e, matrix_yy = kK * e - 2.0 * kG * e / 3.0;
    EXPECT_NEAR(t[0], (1.0 - eta) * matrix_xx + eta * kFibreE * e, 1e-9 * kFibreE) << eta;
    EXPECT_NEAR(t[1], (1.0 - eta) * matrix_yy, 1e-9 * kFibreE) << eta;
    EXPECT_NEAR(t[3], 0.0, 1e-9 * kFibreE) << eta;
  }
}

// The fibre fails for good above sig_fail; in compression it carries its
// negative stress (no limit there); a limit of 0 fails it at its first
// tensile stress.
TEST_F(FibreCompositePoint, FibreFailsAboveItsLimitStressOnlyAndStaysFailed) {
  slot(m, 16) = 1.0;  // fibre alone
  struct Case {
    const char* name;
    double sig_fail, stretch;
    bool fails;
  };
  const Case cases[] = {{"below", 500e6, 0.0049, false},
                        {"above", 500e6, 0.0051, true},
                        {"compression", 500e6, -0.02, false},
                        {"zero limit", 0.0, 0.05, true}};
  for (const Case& c : cases) {
    slot(m, 19) = c.sig_fail;
    init();
    strain = {};
    const Six t = step({c.stretch, 0, 0, 0, 0, 0});
    EXPECT_EQ(h[2], c.fails ? 1.0 : 0.0) << c.name;
    EXPECT_NEAR(t[0], c.fails ? 0.0 : kFibreE * c.stretch, 1e-6 * kFibreE) << c.name;
    if (c.fails) {
      // Back below the limit: still no fibre stress.
      const Six back = step({-c.stretch + 0.001, 0, 0, 0, 0, 0});
      EXPECT_NEAR(back[0], 0.0, 1e-6 * kFibreE) << c.name;
    }
  }
}

// One shear step far past the yield stress: the return of the linear
// hardening curve, dep = (q - sy) / (3G + H); the damage of the plastic work
// of the largest principal stress; a failed matrix keeps its normal
// stresses and counts for erosion only with erode set.
TEST_F(FibreCompositePoint, MatrixReturnsToTheCurveAndDamagesByItsPlasticWork) {
  slot(m, 16) = 0.0;
  slot(m, 18) = 1e7;  // Wc
  init();
  const double g = 0.05;  // engineering shear xy
  const Six t = step({0, 0, 0, g, 0, 0});
  const double q = std::sqrt(3.0) * kG * g, H = 1e9, sy = 50e6;
  const double dep = (q - sy) / (3.0 * kG + H);
  EXPECT_NEAR(h[0], dep, 1e-9 * dep);
  EXPECT_NEAR(std::sqrt(3.0) * t[3], sy + H * dep, 1e-6 * sy);
  // Pure shear: the largest principal stress is the shear stress.
  EXPECT_NEAR(h[1], t[3] * dep / 1e7, 1e-9);
  EXPECT_GT(h[1], 0.01);

  for (const double erode : {0.0, 1.0}) {
    slot(m, 20) = erode;
    init();
    h[1] = 1.0;  // failed matrix
    nfail = 0;
    strain = {};
    const Six f = step({1e-3, 0, 0, 1e-3, 0, 0});
    EXPECT_EQ(f[3], 0.0);
    EXPECT_NEAR(f[0], kK * 1e-3 + 2.0 * kG * (2.0 / 3.0) * 1e-3, 1e-6 * kK);
    EXPECT_EQ(nfail, erode != 0.0 ? 1 : 0);
  }
}

// A flat brick (1 x 1 x 0.1): the fibres lie in its largest face (the
// bottom, first of the two), turned by alpha about the face normal, which
// points away from the reference point; an n out of that face leaves a
// shorter a0 and a fibre stress at rest.
TEST_F(FibreCompositePoint, HexahedronDirectionLiesInItsLargestFace) {
  const double corners[24] = {0, 0, 0,   1, 0, 0,   1, 1, 0,   0, 1, 0,
                              0, 0, 0.1, 1, 0, 0.1, 1, 1, 0.1, 0, 1, 0.1};
  struct Case {
    const char* name;
    double ref_z;
    std::array<double, 3> n;
    std::array<double, 3> a0;
  };
  const double c = std::cos(30.0 * kDegree), s = std::sin(30.0 * kDegree), r = std::sqrt(0.5);
  const Case cases[] = {{"reference below", -1.0, {2, 0, 0}, {c, -s, 0}},
                        {"reference above", 1.0, {2, 0, 0}, {c, s, 0}},
                        {"n out of the face", -1.0, {1, 0, 1}, {r * c, -r * s, 0}}};
  slot(m, 7) = 0.5;
  slot(m, 8) = 0.5;
  slot(m, 13) = 30.0;
  for (const Case& k : cases) {
    slot(m, 9) = k.ref_z;
    for (int j = 0; j < 3; ++j) slot(m, 10 + j) = k.n[static_cast<std::size_t>(j)];
    double a0[3];
    orthotropic_2_hexahedron_direction(m.data(), corners, a0);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a0[j], k.a0[static_cast<std::size_t>(j)], 1e-9) << k.name << " " << j;
  }
  // At rest, the short a0 of the last case stretches to |a0| < 1.
  slot(m, 16) = 1.0;
  init();
  for (int j = 0; j < 3; ++j) h[static_cast<std::size_t>(3 + j)] = cases[2].a0[static_cast<std::size_t>(j)];
  const Six t = step({});
  EXPECT_NEAR(t[0] + t[1] + t[2], (r - 1.0) * kFibreE, 1e-6 * kFibreE);
}

// ----------------------------------------------------------- MAT_FABRIC

// Matrix E 100 MPa, nu 0.3; fibres 50 GPa with locking strain 0.2 %.
Params fabric() {
  Params m{};
  slot(m, 1) = 800.0;
  slot(m, 2) = 100e6;
  slot(m, 3) = 0.3;
  slot(m, 7) = 50e9;
  slot(m, 8) = 0.002;
  for (int k = 9; k <= 11; ++k) slot(m, k) = 1e20;  // as the set-up leaves unset strains
  slot(m, 12) = 1e12;  // matrix stays elastic
  slot(m, mat_slot::bulk_modulus) = 100e6 / (3.0 * (1.0 - 0.6));
  return m;
}

struct FabricPoint {
  Params m;
  std::array<double, kFabricHistory> h{};
  std::int32_t nfail = 0;
  double shear = 0.0, bulk = 0.0, visc = 0.0;
  explicit FabricPoint(const Params& p) : m(p) { init_mat_fabric(m.data(), h.data(), shear, bulk, visc); }
  // One step from rest to the stretches (lx, ly, 1): log strains, U diagonal.
  Six stretch(double lx, double ly) {
    const Six S = {std::log(lx), std::log(ly), 0, 0, 0, 0};
    const Six U = {lx, ly, 1, 0, 0, 0};
    Six t{};
    update_mat_fabric(S.data(), S.data(), t.data(), h.data(), 1e-9, m.data(), U.data(), nfail, {1e-6, 1e-7});
    return t;
  }
  // The matrix alone for the same step: deviator and pressure.
  double matrix_xx(double lx, double ly) const {
    const double a = m[18] + m[19] + m[20] + m[21];
    const double E = m[1], nu = m[2], Ef = m[6];
    const double Gm = std::min(E / ((1.0 - a) * 2.0 * (1.0 + nu)), Ef * a / (2.0 * (1.0 + nu)));
    const Six S = {std::log(lx), std::log(ly), 0, 0, 0, 0};
    return 2.0 * Gm * strain_deviator(S)[0] + m[43] * (S[0] + S[1]);
  }
};

// The fibre law of one family: stiffness k = vf Ef; with xi the share of it
// in compression and at zero strain.
double fibre_stress(double e, double k, double xi, double eps_l) {
  if (e <= 0.0) return xi * e * k;
  if (e >= eps_l) return (e + 0.5 * eps_l * (xi - 1.0)) * k;
  return (xi - 0.5 * (xi - 1.0) * e / eps_l) * e * k;
}

// Families along x (0 degrees) and y (90 degrees). Pulled along x the first
// family carries its law (the transition below the locking strain, linear
// above it); pushed, it carries nothing with xi = 0 and xi e k with xi 0.3.
TEST(FabricPoint, FibresCarryTheirLawInTensionAndNoCompressionWithoutXi) {
  struct Case {
    double lx, xi;
  };
  for (const Case c : {Case{1.001, 0.0}, Case{1.01, 0.0}, Case{0.99, 0.0}, Case{0.99, 0.3}, Case{1.001, 0.3}}) {
    Params m = fabric();
    slot(m, 16) = 90.0 * kDegree;
    slot(m, 19) = slot(m, 20) = 0.3;
    slot(m, 24) = c.xi;
    FabricPoint p(m);
    EXPECT_EQ(slot(p.m, 30), 2.0);
    const Six t = p.stretch(c.lx, 1.0);
    const double fibre = fibre_stress(std::log(c.lx), 0.3 * 50e9, c.xi, 0.002);
    EXPECT_NEAR(t[0] - p.matrix_xx(c.lx, 1.0), fibre, 1e-6 * std::fabs(fibre) + 1.0) << c.lx << " xi " << c.xi;
    if (c.xi == 0.0 && c.lx < 1.0) {
      EXPECT_NEAR(t[0], p.matrix_xx(c.lx, 1.0), 1.0) << "no compression";
    }
    // The family along y is not stretched.
    EXPECT_NEAR(t[3], 0.0, 1e-6);
  }
}

// The update takes the first n families, n the number with a fill
// fraction: families 1 and 2 both act in an equal biaxial stretch, while a
// family given only in the second position (n = 1, family 1 unused) is left
// out, which is why the set-up refuses such a card.
TEST(FabricPoint, TheFirstFamiliesUpToTheActiveCountAct) {
  const double fibre = fibre_stress(std::log(1.01), 0.4 * 50e9, 0.0, 0.002);
  struct Case {
    const char* name;
    double vf1, vf2;
    double expected;  // stress yy - xx of the equal biaxial stretch
  };
  for (const Case c : {Case{"families 1 and 2", 0.4, 0.4, 0.0}, Case{"family 1 only", 0.4, 0.0, -fibre},
                       Case{"family 2 behind an unused one", 0.0, 0.4, 0.0}}) {
    Params m = fabric();
    slot(m, 15) = 0.0;
    slot(m, 16) = 90.0 * kDegree;  // family 2 along y
    slot(m, 19) = c.vf1;
    slot(m, 20) = c.vf2;
    FabricPoint p(m);
    EXPECT_EQ(slot(p.m, 30), c.vf1 > 0.0 && c.vf2 > 0.0 ? 2.0 : 1.0) << c.name;
    const Six t = p.stretch(1.01, 1.01);
    EXPECT_NEAR(t[1] - t[0], c.expected, 1e-6 * fibre) << c.name;
  }
}

// Damage between eps_f0 3 % and eps_f1 5 % (no rate effect): half way the
// stiffness keeps 1 - D^2 = 0.75; past eps_f1 the family carries nothing.
// The point counts for erosion only when every family has failed at the
// erosion strain.
TEST(FabricPoint, FibresDamageBetweenTheirStrainsAndErodeWhenAllHaveFailed) {
  Params m = fabric();
  slot(m, 9) = 0.03;
  slot(m, 10) = 0.05;
  slot(m, 11) = 0.05;
  slot(m, 16) = 90.0 * kDegree;
  slot(m, 19) = slot(m, 20) = 0.3;
  const double half = std::exp(0.04);
  {
    FabricPoint p(m);
    const Six t = p.stretch(half, 1.0);
    EXPECT_NEAR(p.h[12], 0.5, 1e-9);
    EXPECT_EQ(p.h[13], 0.0);
    const double fibre = fibre_stress(0.04, 0.75 * 0.3 * 50e9, 0.0, 0.002);
    EXPECT_NEAR(t[0] - p.matrix_xx(half, 1.0), fibre, 1e-6 * fibre);
    EXPECT_GT(p.h[1], 0.0) << "the damage dissipates energy";
  }
  struct Case {
    double lx, ly;
    int nfail;
  };
  const double past = std::exp(0.051);
  for (const Case c : {Case{past, 1.0, 0}, Case{past, past, 1}}) {
    FabricPoint p(m);
    const Six t = p.stretch(c.lx, c.ly);
    EXPECT_EQ(p.h[12], 1.0);
    EXPECT_NEAR(t[0], p.matrix_xx(c.lx, c.ly), 1.0);
    EXPECT_EQ(p.nfail, c.nfail) << c.ly;
  }
}

// A fully damaged matrix carries only its pressure.
TEST(FabricPoint, DamagedMatrixCarriesOnlyThePressure) {
  Params m = fabric();
  slot(m, 19) = 0.3;
  slot(m, 15) = 90.0 * kDegree;  // the only family along y, not stretched
  FabricPoint p(m);
  p.h[2] = 1.0;
  const Six t = p.stretch(1.01, 1.0);
  const double p_xx = m[43] * std::log(1.01);
  EXPECT_NEAR(t[0], p_xx, 1e-6 * p_xx);
  EXPECT_NEAR(t[1], p_xx, 1e-6 * p_xx);
  EXPECT_NEAR(t[2], p_xx, 1e-6 * p_xx);
}

// ----------------------------------------------------------- MAT_HYBRIX

// G 10 MPa, K 30 MPa; glue 2 GPa, gap strain 1 %, beta 1; crush limit 0.5
// at a through-thickness strain of 10 %.
Params hybrix() {
  Params m{};
  slot(m, 7) = 2e9;
  slot(m, 8) = 0.01;
  slot(m, 9) = 1.0;
  slot(m, 11) = 0.5;  // t_0: no damage in these steps
  slot(m, 13) = 0.5;
  slot(m, 14) = 0.1;
  slot(m, mat_slot::shear_modulus) = 10e6;
  slot(m, mat_slot::bulk_modulus) = 30e6;
  return m;
}

struct HybrixPoint {
  Params m = hybrix();
  std::array<double, kHybrixHistory> h{};
  double shear = 0.0, bulk = 0.0;
  // Axes a1, a2 of the point (zero: none given).
  HybrixPoint(std::array<double, 3> a1, std::array<double, 3> a2, double buckling = 0.0) {
    slot(m, 10) = buckling;
    for (int j = 0; j < 3; ++j) {
      h[static_cast<std::size_t>(j)] = a1[static_cast<std::size_t>(j)];
      h[static_cast<std::size_t>(3 + j)] = a2[static_cast<std::size_t>(j)];
    }
    init_mat_hybrix(m.data(), h.data(), shear, bulk);
  }
  Six update(const Six& S) {
    Six t{};
    update_mat_hybrix(S.data(), t.data(), h.data(), 1e-9, m.data());
    return t;
  }
};

// The glue stress of a through-thickness compression h with crush c.
double glue(double h, double c) {
  const double ag = -std::log(1.0 - 0.01), kg = 2e9, beta = 1.0;
  if (ag > h) return -kg * (1.0 - c) * std::pow(h, 1.0 + beta) / ((1.0 + beta) * std::pow(ag, beta));
  return -kg * (ag / (1.0 + beta) - ag + h) * (1.0 - c);
}

// Compression along the third axis: shear and bulk response plus the glue
// (both branches, around the gap), with the crush variable of the largest
// compression; tension through the thickness has no glue. Without axes the
// third axis is z; with a1 = y, a2 = z it is x.
TEST(HybrixPoint, GlueActsOnlyInThroughThicknessCompression) {
  struct Case {
    const char* name;
    bool axes;
    double h;
  };
  for (const Case c : {Case{"no axes, in the gap", false, 0.005}, Case{"no axes, past the gap", false, 0.03},
                       Case{"no axes, tension", false, -0.02}, Case{"axes, past the gap", true, 0.03}}) {
    HybrixPoint p = c.axes ? HybrixPoint({0, 1, 0}, {0, 0, 1}) : HybrixPoint({0, 0, 0}, {0, 0, 0});
    EXPECT_DOUBLE_EQ(p.shear, 2e9 + 10e6);
    EXPECT_DOUBLE_EQ(p.bulk, 30e6 + 2e9);
    const int thick = c.axes ? 0 : 2, other = c.axes ? 2 : 0;
    Six S{};
    S[static_cast<std::size_t>(thick)] = -c.h;
    const Six t = p.update(S);
    const double crush = c.h > 0.0 ? std::min(0.5, 0.5 * c.h / 0.1) : 0.0;
    const double elastic = 2.0 * 10e6 * (-c.h - (-c.h) / 3.0) + 30e6 * (-c.h);
    const double expect = elastic + (c.h > 0.0 ? glue(c.h, crush) : 0.0);
    EXPECT_NEAR(t[static_cast<std::size_t>(thick)], expect, 1e-6 * std::fabs(expect)) << c.name;
    EXPECT_NEAR(t[static_cast<std::size_t>(other)], 2.0 * 10e6 * (c.h / 3.0) + 30e6 * (-c.h), 1.0) << c.name;
    EXPECT_DOUBLE_EQ(p.h[12], crush) << c.name;
  }
}

// In-plane stretch past t_0 grows the damage towards t_max; at D = 1 the
// point keeps 1 % of its shear and bulk stiffness. The chain stretch
// stiffens the shear with p_buckling.
TEST(HybrixPoint, DamageLeavesOnePercentAndStretchStiffensTheShear) {
  HybrixPoint p({0, 0, 0}, {0, 0, 0});
  slot(p.m, 11) = 0.01;  // t_0
  slot(p.m, 12) = 0.03;  // t_max
  const Six pulled = {0.02, 0, 0, 0, 0, 0};
  Six t = p.update(pulled);
  EXPECT_NEAR(p.h[11], 0.5, 1e-12);
  EXPECT_GT(p.h[9], 0.0) << "energy of the damage growth";
  const double w = 1.0 - 0.25;
  EXPECT_NEAR(t[0], (2.0 * 10e6 * (0.02 - 0.02 / 3.0) + 30e6 * 0.02) * w, 1e-3);
  t = p.update({0.04, 0, 0, 0, 0, 0});
  EXPECT_DOUBLE_EQ(p.h[11], 1.0);
  EXPECT_NEAR(t[0], (2.0 * 10e6 * (0.04 - 0.04 / 3.0) + 30e6 * 0.04) * 0.01, 1e-3);

  // Simple shear gamma: principal strains +-gamma/2, chain stretch l.
  const double gamma = 0.2, buckling = 3.0;
  HybrixPoint s({0, 0, 0}, {0, 0, 0}, buckling);
  t = s.update({0, 0, 0, gamma, 0, 0});
  const double l = std::sqrt((std::exp(gamma) + std::exp(-gamma) + 1.0) / 3.0) - 1.0;
  EXPECT_NEAR(t[3], 10e6 * (buckling * l + 1.0) * gamma, 1e-6 * 10e6 * gamma);
}

}  // namespace
