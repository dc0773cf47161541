// The Gruneisen equation of state of the solid elements and the energy
// bookkeeping around the point updates.
#include <cmath>
#include <limits>

#include "core/materials/eos.h"
#include "core/materials/johnson_cook.h"
#include "core/mesh/material_codes.h"
#include "stress_test_support.h"

using stress_test::StressTest;

namespace {

constexpr double kK = 1.6e11;

struct EosPoint {
  double parm[100] = {};
  double eos[50] = {};
  double eosdata[3] = {};
  double stress[6] = {};
  double deps[6] = {};
  double k = 0.0, x = 0.0;
  EosPoint(double s, double gamma, double length) {
    parm[0] = 7850.0;
    parm[41] = 8.0e10;
    parm[43] = kK;
    eos[0] = s;
    eos[1] = gamma;
    eos[2] = length;
  }
  void update(double volume, double time) {
    eos_gruneisen_update(stress, deps, volume, 1.0, eos, parm, eosdata, k, x, MaterialStepValues{time, 1.0e-6});
  }
};

}  // namespace

TEST(GruneisenEos, PressureMatchesHandComputedValues) {
  struct Case {
    double s, gamma, volume, energy;
    double pressure, tangent;
  };
  const Case cases[] = {
      // Compression by 10 % with S = 1.49, Gamma = 2.17 and an energy of 100.
      {1.49, 2.17, 0.9, 100.0, 19696189558.717686, 260506556219.3651},
      // Tension: K eta with the plain bulk modulus.
      {1.49, 2.17, 1.1, 100.0, kK * (1.0 - 1.1), kK},
      // S = Gamma = 0: K ln(V0 / V), symmetric in the logarithm.
      {0.0, 0.0, 0.9, 100.0, 16857682505.252216, kK},
      {0.0, 0.0, 1.0 / 0.9, 100.0, -16857682505.252216, kK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    EosPoint x(c.s, c.gamma, 0.0);
    x.eosdata[1] = c.energy;
    x.stress[0] = 3.0e8;
    x.stress[3] = 1.0e8;
    x.update(c.volume, 0.0);
    EXPECT_NEAR(x.eosdata[0], c.pressure, 1.0e-9 * std::fabs(c.pressure));
    EXPECT_NEAR(x.k, c.tangent, 1.0e-9 * c.tangent);
    EXPECT_EQ(x.x, 0.0);  // no viscosity at time 0
    // The deviator stays, the mean stress becomes -p.
    EXPECT_NEAR(x.stress[0], 2.0e8 - c.pressure, 1.0e-9 * std::fabs(c.pressure) + 1.0);
    EXPECT_NEAR(x.stress[1], -1.0e8 - c.pressure, 1.0e-9 * std::fabs(c.pressure) + 1.0);
    EXPECT_EQ(x.stress[3], 1.0e8);
  }
}

TEST(GruneisenEos, BulkViscosityUnderCompressionAfterTimeZero) {
  // Volume rate -1e-3 per 1e-6 s; L = 0 takes the cube root of the volume.
  for (const double time : {0.0, 1.0e-3}) {
    SCOPED_TRACE(time);
    EosPoint x(0.0, 0.0, 0.0);
    x.deps[0] = -1.0e-3;
    x.eosdata[2] = 5.0e6;  // additional pressure
    x.update(0.9, time);
    const double viscous = time != 0.0 ? 13029320685.343021 : 0.0;
    EXPECT_NEAR(x.eosdata[0], 16857682505.252216 + viscous + 5.0e6, 1.0e-9 * 3.0e10);
    EXPECT_NEAR(x.x, time != 0.0 ? 0.49324558451049827 : 0.0, 1.0e-12);
  }
  // Expansion adds nothing; a given length is used as it is.
  EosPoint y(0.0, 0.0, 2.0);
  y.deps[0] = 1.0e-3;
  y.update(1.1, 1.0e-3);
  EXPECT_DOUBLE_EQ(y.eosdata[0], kK * std::log(1.0 / 1.1));
  EXPECT_EQ(y.x, 0.0);
}

TEST(InternalEnergy, HalvesGiveTheTrapezoidalWorkAndSkipNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double stress[12] = {1.0e8, 0, 0, 2.0e7, 0, 0, nan, 0, 0, 0, 0, 0};
  const double deps[12] = {1.0e-3, 0, 0, 2.0e-3, 0, 0, 1.0e-3, 0, 0, 0, 0, 0};
  const double volume[2] = {2.0, 1.0};
  float eint[2] = {10.0f, 20.0f};
  double total = 5.0;
  accumulate_internal_energy(stress, deps, volume, eint, total, 2);
  stress[0] = 3.0e8;
  accumulate_internal_energy(stress, deps, volume, eint, total, 2);
  const double work = 0.5 * ((1.0e8 + 3.0e8) * 1.0e-3 + 2.0 * 2.0e7 * 2.0e-3) * 2.0;
  EXPECT_FLOAT_EQ(eint[0], static_cast<float>(10.0 + work));
  EXPECT_EQ(eint[1], 20.0f);
  EXPECT_DOUBLE_EQ(total, 5.0 + work);
}

TEST_F(StressTest, EquationOfStateWorkAndStiffnessOfAJohnsonCookElement) {
  // Element 1 in a part with an equation of state, element 2 without.
  materials(1);
  set_material(1, MAT_JC, {{7, 1.0e12}, {8, 0.0}, {9, 1.0}});
  set_elastic(1, 2.1e11, 0.3);
  parts(2);
  set_part(1, 1, 1);
  set_part(2, 1, 0);
  equations_of_state(1);
  eos_real(1, 1) = 0.0;
  eos_real(1, 2) = 0.0;
  elements(ELEMENT_TETL, {1, 2});
  model_flags.eos_active = 1;
  init_states();
  const double k = mat_parm(1, 44);
  for (int e = 1; e <= 2; ++e) pool_r[element_arrays::volume.base(ELEMENT_TETL) + e - 1] = 0.99;
  eosdata(ELEMENT_TETL, 1, 1)[0] = 1.0e6;  // pressure of the last step
  material_clock = {0.0, 1.0e-6};
  for (int e = 1; e <= 2; ++e) load_element(ELEMENT_TETL, e, {-0.01, 0.0, 0.0, 0.0, 0.0, 0.0});
  dispatch(ELEMENT_TETL);

  const double p = k * std::log(1.0 / 0.99);
  EXPECT_NEAR(eosdata(ELEMENT_TETL, 1, 1)[0], p, 1.0e-9 * p);
  const double* t = stress(ELEMENT_TETL, 1, 1);
  EXPECT_NEAR((t[0] + t[1] + t[2]) / 3.0, -p, 1.0e-9 * p);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 2), k);
  EXPECT_EQ(stiffness(ELEMENT_TETL, 1, 3), 0.0);
  // Pressure work in two halves: old pressure, then the new one.
  EXPECT_NEAR(eosdata(ELEMENT_TETL, 1, 1)[1], -(1.0e6 + p) * 0.5 * -0.01 * 0.99, 1.0e-6 * p);
  // Without an equation of state the pressure comes from the strain and the
  // record keeps the moduli of the initialisation.
  const double* t2 = stress(ELEMENT_TETL, 2, 1);
  EXPECT_NEAR((t2[0] + t2[1] + t2[2]) / 3.0, k * -0.01, 1.0e-9 * k);
  EXPECT_EQ(stiffness(ELEMENT_TETL, 2, 2), k);
  EXPECT_EQ(eosdata(ELEMENT_TETL, 2, 1)[0], 0.0);
}
