// Point updates of the rubber, fluid, explosive and tissue models driven
// directly: the uniaxial law of Mooney-Rivlin over a range of stretches and
// the relaxation of its Prony terms, the stress of the fluid, the rest
// state, pass limit and reaction rate of the explosive, the exponential and
// crimped fibre laws of the tissue, and the rate dependence, relaxation and
// damage of the Bergstrom-Boyce elastomer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/database/run_paths.h"
#include "core/materials/soft_models.h"
#include "core/materials/stress_update.h"

namespace {

struct Parameters {
  double m[100] = {};
  double& operator()(int k) { return m[k - 1]; }
};

// Deformation gradient (by columns) of an isochoric uniaxial stretch l.
void uniaxial_gradient(double l, double* F) {
  for (int i = 0; i < 9; ++i) F[i] = 0.0;
  F[0] = l;
  F[4] = F[8] = 1.0 / std::sqrt(l);
}

}  // namespace

TEST(MooneyRivlinPoint, UniaxialNominalStressFollowsTheStrainEnergy) {
  Parameters M;
  M(1) = 1000.0;
  M(7) = 0.5e6;
  M(8) = 0.1e6;
  M(44) = 1e9;
  const double S[6] = {}, D[6] = {};
  double H[kMooneyRivlinHistory] = {};
  for (const double l : {0.5, 0.8, 1.3, 2.0, 3.0}) {
    double F[9], T[6] = {}, s4 = 1.0;
    uniaxial_gradient(l, F);
    update_mat_mooney_rivlin(S, D, T, F, H, M.m, s4, MaterialStepValues{0.0, 1e-6});
    const double nominal = (T[0] - T[1]) / l;
    const double expected = 2.0 * (0.5e6 + 0.1e6 / l) * (l - 1.0 / (l * l));
    EXPECT_NEAR(nominal, expected, 0.01 * std::fabs(expected)) << "stretch " << l;
    EXPECT_NEAR(T[1], T[2], 1e-6 * std::fabs(expected));
    EXPECT_EQ(s4, 1.0);  // no Prony terms
  }
}

TEST(MooneyRivlinPoint, PronyTermRelaxesAHeldStretchWithItsTimeConstant) {
  Parameters M;
  M(1) = 1000.0;
  M(7) = 0.5e6;
  M(44) = 1e9;
  M(9) = 1e6;    // G1
  M(10) = 1e-3;  // beta1
  double H[kMooneyRivlinHistory] = {};
  double F[9];
  uniaxial_gradient(1.0, F);
  const double S[6] = {};
  const double dt = 1e-5;
  // One step of a deviatoric rate, then the stretch is held.
  const double D1[6] = {1e-3, -0.5e-3, -0.5e-3, 0, 0, 0};
  double T[6] = {}, s4 = 1.0;
  update_mat_mooney_rivlin(S, D1, T, F, H, M.m, s4, MaterialStepValues{0.0, dt});
  const double first = T[0];
  EXPECT_NEAR(s4, std::exp(-dt / 1e-3), 1e-15);
  const double D0[6] = {};
  for (int n = 0; n < 100; ++n) update_mat_mooney_rivlin(S, D0, T, F, H, M.m, s4, MaterialStepValues{0.0, dt});
  // After 100 steps (one time constant) the overstress is down by e^-1.
  EXPECT_NEAR(T[0] / first, std::exp(-1.0), 1e-9);
  EXPECT_GT(H[60], 0.0);  // dissipated energy
}

TEST(FluidPoint, PressureViscosityAndShearStiffness) {
  Parameters M;
  M(3) = 0.0;
  M(4) = -1e20;
  M(44) = 2e9;
  const double H[kFluidHistory] = {};
  struct Case {
    double mu, Ga, cutoff;
    double S[6], D[6];
    double expected[6];
  };
  const Case cases[] = {
      // Pure pressure: -K ev on the normal stresses.
      {0.0, 0.0, -1e20, {-1e-3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {-2e6, -2e6, -2e6, 0, 0, 0}},
      // Tension limited by the cut-off (pressure -1e5 at most).
      {0.0, 0.0, -1e5, {1e-3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1e5, 1e5, 1e5, 0, 0, 0}},
      // Viscous stress mu deps / dt on the normal, half on the shear terms.
      {1.0, 0.0, -1e20, {0, 0, 0, 0, 0, 0}, {1e-6, 0, 0, 2e-6, 0, 0}, {1.0, 0, 0, 1.0, 0, 0}},
      // Artificial shear stiffness on the total deviatoric strain.
      {0.0, 1e6, -1e20, {0, 0, 0, 1e-3, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1e3, 0, 0}},
  };
  for (const Case& c : cases) {
    M(3) = c.mu;
    M(7) = c.Ga;
    M(4) = c.cutoff;
    double T[6] = {9, 9, 9, 9, 9, 9};
    update_mat_fluid(c.S, c.D, T, H, M.m, MaterialStepValues{0.0, 1e-6});
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(T[i], c.expected[i], 1e-9 * (1.0 + std::fabs(c.expected[i]))) << i;
  }
  // A step of dt <= 1e-20 has no viscous stress.
  M(3) = 1.0;
  M(7) = 0.0;
  const double S0[6] = {}, D[6] = {1e-6, 0, 0, 0, 0, 0};
  double T[6] = {};
  update_mat_fluid(S0, D, T, H, M.m, MaterialStepValues{0.0, 1e-21});
  EXPECT_EQ(T[0], 0.0);
}

namespace {

// A half-reacted point of an explosive whose unreacted pressure is far above
// anything its products reach: the relaxation cannot balance the phases.
Parameters unbalanced_explosive() {
  Parameters M;
  M(1) = 1000.0;
  M(10) = 1e12;  // A_u, with R1_u = 0: a constant pressure
  M(14) = 0.1;   // omega_u
  M(19) = 0.1;   // omega_r
  M(20) = 1e6;   // e0_r
  M(23) = 1.0;   // ignition threshold out of reach
  M(33) = M(34) = 1.0;
  M(35) = 2.0;
  return M;
}

// Runs one update of a half-reacted point in a folder of its own; returns
// the number of diagnostic lines written.
int diagnostic_lines_of_update(Parameters& M, const double* D) {
  const std::string folder = ::testing::TempDir() + "lee_tarver_point_" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  set_output_folder(folder);
  double H[kLeeTarverHistory] = {};
  H[1] = 0.5;         // F
  H[4] = H[5] = 1e6;  // energies
  H[8] = H[9] = 1.0;  // volumes
  double T[6] = {}, s2 = 0.0;
  // Element type 0: no element table behind the point (user ID 0).
  update_mat_lee_tarver(D, T, H, M.m, s2, 3, 2, 0, MaterialStepValues{1e-6, 1e-8});
  std::ifstream in(folder + "lee_tarver_diagnostics.txt");
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  set_output_folder("");
  std::filesystem::remove_all(folder);
  return lines;
}

}  // namespace

TEST(LeeTarverPoint, SlowEquilibriumWritesDiagnosticsFromPass51AndGoesOn) {
  reset_material_stage();
  Parameters M = unbalanced_explosive();
  const double D[6] = {};
  const int lines = diagnostic_lines_of_update(M, D);
  // It converges in the 60s: six lines per pass from pass 51.
  EXPECT_GT(lines, 0);
  EXPECT_EQ(lines % 6, 0);
  EXPECT_LT(lines, 6 * 50);
  EXPECT_EQ(material_signals.stop, 0);
}

TEST(LeeTarverPoint, EquilibriumThatCannotConvergeStopsTheRunAfter100Passes) {
  reset_material_stage();
  Parameters M = unbalanced_explosive();
  M(10) = std::numeric_limits<double>::infinity();  // no finite pressure difference
  const double D[6] = {-1e-6, 0, 0, 0, 0, 0};
  EXPECT_EQ(diagnostic_lines_of_update(M, D), 6 * 50);
  EXPECT_EQ(material_signals.stop, kStopLeeTarverEquilibrium);
  EXPECT_EQ(material_signals.stop_element, 3);
  EXPECT_EQ(material_signals.stop_point, 2);
  EXPECT_EQ(material_signals.stop_passes, 100);
  reset_material_stage();
}

TEST(LeeTarverPoint, UnreactedPointIsAtRestAtItsInitialEnergy) {
  reset_material_stage();
  Parameters M;
  M(1) = 1900.0;
  M(10) = 7.8e13;
  M(11) = -5.0e9;
  M(12) = 11.3;
  M(13) = 1.13;
  M(14) = 0.8938;
  M(23) = 0.01;
  M(38) = 1e-3;
  M(43) = 3.5e9;
  M(44) = 9.7e9;
  double H[kLeeTarverHistory] = {};
  double g = 0.0, k = 0.0;
  init_mat_lee_tarver(M.m, H, 1e-9, g, k, 1, 2);
  EXPECT_EQ(M(21), 1.0);  // p0 default
  double T[6] = {}, s2 = 0.0;
  const double D[6] = {};
  update_mat_lee_tarver(D, T, H, M.m, s2, 1, 1, 2, MaterialStepValues{0.0, 1e-8});
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(T[i], 0.0, 1e-3) << i;
  EXPECT_EQ(H[1], 0.0);  // no reaction without ignition
  EXPECT_EQ(material_signals.stop, 0);
}

namespace {

// An explosive whose products follow the same JWL form as the unreacted
// solid and release no chemical energy: at a held volume the reaction then
// leaves the pressure unchanged, so the reacted fraction can be followed
// along its rate law at constant pressure. Rate: ignition I (1-F)^b
// (eta1 - a)^x while F < F1, growth G1 (1-F)^c F^d p^y while F < F2, and
// G2 (1-F)^e F^g p^z from F3 on.
Parameters inert_explosive() {
  Parameters M;
  M(1) = 1900.0;
  M(7) = 1e9;  // flow stress of the solid, never reached
  M(9) = 1.0;
  const double jwl[5] = {7.8e13, -5.0e9, 11.3, 1.13, 0.8938};
  for (int k = 0; k < 5; ++k) M(10 + k) = M(15 + k) = jwl[k];
  M(23) = 0.01;   // a
  M(24) = 2.0;    // b
  M(25) = 0.667;  // c
  M(26) = 0.333;  // d
  M(27) = 1.0;    // e
  M(28) = 1.0;    // g
  M(29) = 1e9;    // I
  M(30) = 4.0;    // x
  M(31) = 1.0;    // y
  M(32) = 2.0;    // z
  M(33) = 0.3;    // F1
  M(34) = 0.5;    // F2
  M(35) = 0.4;    // F3
  M(36) = 1e-4;   // G1
  M(37) = 1e-13;  // G2
  M(38) = 1e-3;
  M(43) = 3.5e9;
  M(44) = 9.7e9;
  return M;
}

}  // namespace

TEST(LeeTarverPoint, ReactedFractionFollowsIgnitionAndGrowthAtConstantPressure) {
  reset_material_stage();
  const Parameters M = inert_explosive();
  // Compressed to V = 0.9 at the energy of the solid at rest.
  const double V = 0.9, eu = -(7.8e13 * std::exp(-11.3) - 5.0e9 * std::exp(-1.13)) / 0.8938;
  auto state = [&](double* H) {
    for (int i = 0; i < kLeeTarverHistory; ++i) H[i] = 0.0;
    H[4] = eu * V;
    H[8] = H[9] = V;
    H[10] = 1e-9;
    H[12] = 1e-3;
  };
  double H[kLeeTarverHistory];
  state(H);
  const double dt = 1e-8, eta1 = 1.0 / V - 1.0;
  const double D[6] = {};
  double T[6] = {}, s2 = 0.0, p0 = 0.0, F = 0.0;
  int ignition = 0, growth = 0, completion = 0;
  for (int n = 1; n <= 3000; ++n) {
    update_mat_lee_tarver(D, T, H, M.m, s2, 1, 1, 0, MaterialStepValues{n * dt, dt});
    const double p = -(T[0] + T[1] + T[2]) / 3.0;
    if (n == 1) p0 = p;
    ASSERT_NEAR(p, p0, 1e-6 * p0) << "step " << n;
    double rate = 0.0;
    if (F < 0.3) rate += 1e9 * std::pow(1.0 - F, 2.0) * std::pow(eta1 - 0.01, 4.0), ++ignition;
    if (F < 0.5) rate += 1e-4 * std::pow(1.0 - F, 0.667) * std::pow(F, 0.333) * p, ++growth;
    if (F >= 0.4) rate += 1e-13 * (1.0 - F) * F * p * p, ++completion;
    F += std::min(1.0 - F, dt * rate);
    ASSERT_NEAR(H[1], F, 1e-9) << "step " << n;
    EXPECT_EQ(H[3], 1.0);
  }
  EXPECT_GT(p0, 1e9);
  EXPECT_GT(ignition, 100);
  EXPECT_GT(growth, 100);
  EXPECT_GT(completion, 100);
  EXPECT_GT(F, 0.95);
  EXPECT_LE(F, 1.0);
  EXPECT_EQ(material_signals.stop, 0);

  // Below the ignition threshold nothing reacts, whatever the pressure.
  Parameters cold = M;
  cold(23) = 0.2;
  state(H);
  for (int n = 1; n <= 10; ++n) update_mat_lee_tarver(D, T, H, cold.m, s2, 1, 1, 0, MaterialStepValues{n * dt, dt});
  EXPECT_EQ(H[3], 0.0);
  EXPECT_EQ(H[1], 0.0);
  EXPECT_GT(-T[0], 1e9);
}

namespace {

// Tissue with one family of fibres along x (no dispersion) and the global
// axes as its frame.
Parameters tissue() {
  Parameters M;
  M(1) = 1000.0;
  M(2) = 1e5;    // mu
  M(9) = 1e8;    // kappa
  M(16) = 1e6;   // k1
  M(17) = 1.0;   // k2
  M(19) = 1.0;   // one family
  M(21) = 1.0;   // simple stiffness estimate
  return M;
}

void tissue_frame(double* H, const double* M) {
  for (int i = 0; i < kTissueDispersedHistory; ++i) H[i] = 0.0;
  init_mat_tissue_dispersed(H, M);
}

// Symmetric stretch tensor of a diagonal F.
void diagonal_stretch(const double* F, double* U) {
  U[0] = F[0];
  U[1] = F[4];
  U[2] = F[8];
  U[3] = U[4] = U[5] = 0.0;
}

}  // namespace

TEST(TissuePoint, RestStateCarriesNoStressAndGivesTheTangentBounds) {
  Parameters M = tissue();
  M(21) = 0.0;  // full tangent
  double H[kTissueDispersedHistory];
  tissue_frame(H, M.m);
  EXPECT_EQ(H[0], 1.0);   // global axes
  EXPECT_EQ(H[11], 1.0);  // texture value D3 without orientation vectors
  const double F[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, U[6] = {1, 1, 1, 0, 0, 0};
  double T[6], g = 0.0, k = 0.0;
  update_mat_tissue_dispersed(T, F, U, H, M.m, g, k, 1, 1, 0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(T[i], 0.0, 1e-6) << i;
  EXPECT_DOUBLE_EQ(k, 1e8);
  EXPECT_GE(g, 8.0 / 3.0 * 1e5);
}

TEST(TissuePoint, StiffensAlongItsFibresAndNotAcross) {
  const Parameters M = tissue();
  Parameters matrix_only = tissue();
  matrix_only(16) = 0.0;
  double H[kTissueDispersedHistory];
  tissue_frame(H, M.m);
  const double l = 1.3, c = 1.0 / std::sqrt(l);
  const double along[9] = {l, 0, 0, 0, c, 0, 0, 0, c}, across[9] = {c, 0, 0, 0, l, 0, 0, 0, c};
  auto axial = [&](const Parameters& p, const double* F, int axis) {
    double U[6], T[6], g = 0.0, k = 0.0;
    diagonal_stretch(F, U);
    update_mat_tissue_dispersed(T, F, U, H, p.m, g, k, 1, 1, 0);
    return T[axis] - T[2];
  };
  const double fibre_along = axial(M, along, 0) - axial(matrix_only, along, 0);
  const double fibre_across = axial(M, across, 1) - axial(matrix_only, across, 1);
  // Along: k1 l (exp((l^2 - 1) / 2) - 1) for an isochoric stretch.
  EXPECT_NEAR(fibre_along, 1e6 * l * (std::exp((l * l - 1.0) / 2.0) - 1.0), 1e-6 * 1e6);
  EXPECT_LT(std::fabs(fibre_across), 0.3 * fibre_along);
}

// Crimped-fibre law (Type 1) with A/H0 = 1, B/R0 = 0.05 and E_f = 100 MPa:
// the fibres straighten at lambda_c = L / a = 1.048; below it the crimp law
// of the Part, at and above it the straight-fibre law, continuous at
// lambda_c. For an isochoric stretch l along one undispersed family the
// axial less the lateral Cauchy stress of the fibres is s l^2.
TEST(TissuePoint, CrimpedFibresStraightenAtTheirCriticalStretch) {
  Parameters M = tissue();
  M(15) = 1.0;
  M(16) = 1.0;
  M(17) = 0.05;
  M(18) = 1e8;
  Parameters matrix_only = M;
  matrix_only(18) = 0.0;
  double H[kTissueDispersedHistory];
  tissue_frame(H, M.m);
  const double pi = 3.14159265358979323846, p2 = pi * pi, a = 1.0, Ef = 1e8;
  const double L = std::sqrt(a * a + (2.0 * pi * 0.05) * (2.0 * pi * 0.05)), lc = L / a;
  const double Gf = Ef / ((a / L) * (a / L) + a * (L - a) / (L * L) * (37.0 / (6.0 * p2) + 1.0 + 2.0 * (L / pi) * (L / pi)));
  auto law = [&](double l) {
    if (l >= lc) return Ef * (l - lc) * l + (lc - 1.0) * Gf * l / lc;
    const double I = l * l;
    const double N = (lc * lc - I) * 3.0 * a * a * (I * (8.0 * p2 - 3.0) + 3.0 * lc * lc) +
                     8.0 * p2 * (I * (3.0 * p2 - 10.0) + 10.0 * lc * lc);
    const double Q = 6.0 * p2 * l * ((4.0 * p2 - 1.0) * I + lc * lc) / (lc * N);
    return Q * (l - 1.0) * Gf;
  };
  struct Result {
    double fibre, stiff_g, stiff_k;
  };
  auto fibre = [&](double l) {
    const double c = 1.0 / std::sqrt(l);
    const double F[9] = {l, 0, 0, 0, c, 0, 0, 0, c};
    double U[6];
    diagonal_stretch(F, U);
    double T[6], Tm[6], g = 0.0, k = 0.0, gm = 0.0, km = 0.0;
    update_mat_tissue_dispersed(T, F, U, H, M.m, g, k, 1, 1, 0);
    update_mat_tissue_dispersed(Tm, F, U, H, matrix_only.m, gm, km, 1, 1, 0);
    EXPECT_NEAR(T[1] - Tm[1], T[2] - Tm[2], 1e-6 * Ef);
    return Result{(T[0] - T[2]) - (Tm[0] - Tm[2]), g, k};
  };
  EXPECT_NEAR(lc, 1.0482, 1e-4);
  EXPECT_NEAR(fibre(1.0).fibre, 0.0, 1e-6);  // no fibre stress at rest
  double last = -1e300;
  for (const double l : {0.95, 0.99, 1.01, 1.02, 1.03, 1.04, lc - 1e-9, lc + 1e-9, 1.06, 1.1, 1.2}) {
    const Result r = fibre(l);
    EXPECT_NEAR(r.fibre, law(l), 1e-6 * std::fabs(law(l)) + 1e-3) << "stretch " << l;
    EXPECT_GT(r.fibre, last) << "stretch " << l;  // stiffer the further it is stretched
    last = r.fibre;
    EXPECT_EQ(r.stiff_k, 1e8);
    if (l > lc) {
      EXPECT_EQ(r.stiff_g, Ef) << "stretch " << l;  // straight fibres: their own modulus
    }
  }
  // The two laws meet at lambda_c.
  EXPECT_NEAR(fibre(lc - 1e-9).fibre, (lc - 1.0) * Gf, 1e-5 * (lc - 1.0) * Gf);
  EXPECT_NEAR(fibre(lc + 1e-9).fibre, (lc - 1.0) * Gf, 1e-5 * (lc - 1.0) * Gf);
}

namespace {

// Small-strain Bergstrom-Boyce: network A plus a linear viscous network B
// (m = 1, B = 0: tau = tau0 V / gamma0), no filter.
Parameters elastomer() {
  Parameters M;
  M(1) = 1000.0;
  M(2) = 3e6;
  M(7) = 1e6;   // mu
  M(8) = 5.0;   // lam_lock
  M(12) = 1.0;  // gamma0
  M(15) = 1e5;  // tau0
  M(18) = 1.0;  // m
  M(43) = 1e6;
  M(44) = 1e9;
  return M;
}

// Axial stress over lateral at a uniaxial isochoric stretch path: from 1 up
// to l_max and back in n steps each way at the given rate; returns the
// values at the stretch 1.25 on the way up and down and the largest one.
struct Loop {
  double up = 0.0, down = 0.0, peak = 0.0;
};
Loop stretch_loop(double rate, double l_max, int n) {
  Parameters M = elastomer();
  double H[kBergstromBoyceHistory] = {};
  double g = 0.0, k = 0.0, visc = 0.0;
  init_mat_bergstrom_boyce(M.m, H, g, k, visc);
  Loop out;
  double e = 0.0;  // axial log strain
  const double de_max = std::log(l_max) / n;
  const double dt = de_max / rate;
  for (int step = 0; step < 2 * n; ++step) {
    const double de = step < n ? de_max : -de_max;
    e += de;
    const double l = std::exp(e), c = 1.0 / std::sqrt(l);
    const double F[9] = {c, 0, 0, 0, c, 0, 0, 0, l};
    const double S[6] = {-e / 2, -e / 2, e, 0, 0, 0}, D[6] = {-de / 2, -de / 2, de, 0, 0, 0};
    double T[6] = {}, s4 = 1.0;
    std::int32_t nf = 0;
    update_mat_bergstrom_boyce(S, D, T, F, H, M.m, 1.0, s4, nf, MaterialStepValues{1.0, dt});
    const double s = T[2] - T[0];
    out.peak = std::max(out.peak, s);
    if (std::fabs(l - 1.25) < 0.5 * de_max * l) (step < n ? out.up : out.down) = s;
  }
  return out;
}

}  // namespace

TEST(BergstromBoycePoint, RateDependentLoadingAndHysteresisOnUnloading) {
  const Loop slow = stretch_loop(1.0, 1.5, 400), fast = stretch_loop(10.0, 1.5, 400);
  EXPECT_GT(slow.up, slow.down + 1e4);      // hysteresis
  EXPECT_GT(fast.peak, slow.peak + 1e5);    // a faster stretch carries more stress
  EXPECT_GT(fast.up - fast.down, slow.up - slow.down);
}

TEST(BergstromBoycePoint, InverseLangevinBranches) {
  EXPECT_NEAR(inverse_langevin(0.5), 1.314460039138794 * std::tan(1.589859962463379 * 0.5) + 0.912090003490448 * 0.5,
              1e-6);
  EXPECT_DOUBLE_EQ(inverse_langevin(0.9), 1.0 / (1.0 - 0.9));
  EXPECT_DOUBLE_EQ(inverse_langevin(1.0), 100.0);  // at the locking limit
}

TEST(BergstromBoycePoint, LargeStrainNetworkBRelaxesAHeldStretch) {
  Parameters M = elastomer();
  M(26) = 1e6;  // mu_B: large-strain form
  Parameters only_a = elastomer();
  only_a(12) = 0.0;  // no viscous network in the small-strain form
  auto run = [](Parameters& p, int hold_steps) {
    double H[kBergstromBoyceHistory] = {};
    double g = 0.0, k = 0.0, visc = 0.0;
    init_mat_bergstrom_boyce(p.m, H, g, k, visc);
    const double e_end = std::log(1.3);
    const int n = 20;
    double T[6] = {}, e = 0.0;
    for (int step = 0; step < n + hold_steps; ++step) {
      const double de = step < n ? e_end / n : 0.0;
      e += de;
      const double l = std::exp(e), c = 1.0 / std::sqrt(l);
      const double F[9] = {c, 0, 0, 0, c, 0, 0, 0, l};
      const double S[6] = {-e / 2, -e / 2, e, 0, 0, 0}, D[6] = {-de / 2, -de / 2, de, 0, 0, 0};
      double s4 = 1.0;
      std::int32_t nf = 0;
      update_mat_bergstrom_boyce(S, D, T, F, H, p.m, 1.0, s4, nf, MaterialStepValues{1.0, 1e-4});
    }
    return T[2] - T[0];
  };
  const double loaded = run(M, 0), held = run(M, 2000), network_a = run(only_a, 0);
  EXPECT_GT(loaded, network_a + 1e5);  // network B carries stress after a fast stretch
  EXPECT_LT(held, loaded - 1e5);       // and relaxes while the stretch is held
  EXPECT_GE(held, network_a - 1.0);
}

namespace {

// Damage of the small-strain form (no filter: the viscous stress follows
// the current rate): each step adds rate dt max(0, largest principal value
// of s_B + sigma_m) / Wc. With tau = tau0 rate / gamma0 an isochoric
// uniaxial stretch at rate r gives s_B = (2/3) tau along the axis, so D
// grows by de (2/3) tau0 r / Wc per step of de.
struct DamageRun {
  double damage = 0.0;
  std::int32_t failed = 0;  // nf of the last step
  double T[6] = {};
  double H[kBergstromBoyceHistory] = {};
};
DamageRun damage_run(int failure, double Wc, double volumetric, int steps) {
  Parameters M = elastomer();
  M(21) = Wc;
  M(81) = failure;
  DamageRun out;
  double g = 0.0, k = 0.0, visc = 0.0;
  init_mat_bergstrom_boyce(M.m, out.H, g, k, visc);
  const double de = 1e-3, dt = 1e-3;
  double e = 0.0;
  for (int step = 0; step < steps; ++step) {
    e += de;
    const double l = std::exp(e), c = 1.0 / std::sqrt(l);
    const double F[9] = {c, 0, 0, 0, c, 0, 0, 0, l};
    const double v = volumetric / 3.0;
    const double S[6] = {v - e / 2, v - e / 2, v + e, 0, 0, 0}, D[6] = {-de / 2, -de / 2, de, 0, 0, 0};
    double s4 = 1.0;
    out.failed = 0;
    update_mat_bergstrom_boyce(S, D, out.T, F, out.H, M.m, 1.0, s4, out.failed, MaterialStepValues{1.0, dt});
  }
  out.damage = out.H[1];
  return out;
}

}  // namespace

TEST(BergstromBoycePoint, DamageGrowsWithTheTensileViscousWorkAndLeavesThePressure) {
  // dD per step = 1e-3 (2/3) 1e5 / 1e4 = 1 / 150.
  const DamageRun partial = damage_run(0, 1e4, 0.0, 75);
  EXPECT_NEAR(partial.damage, 0.5, 1e-9);
  EXPECT_NEAR(partial.H[4], 75e-3, 1e-12);  // accumulated viscous strain
  const DamageRun undamaged = damage_run(0, 0.0, 0.0, 75);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(partial.T[i], undamaged.T[i]) << i;  // no softening before failure
  EXPECT_EQ(undamaged.damage, 0.0);

  struct Case {
    int failure;
    double volumetric;
    int failed;         // nf of the last step
    bool full_stress;   // keeps the stress of the undamaged point
  };
  const Case cases[] = {{0, 2e-4, 0, false}, {1, 2e-4, 1, false}, {2, 2e-4, 0, true}};
  const DamageRun reference = damage_run(0, 0.0, 2e-4, 200);
  for (const Case& c : cases) {
    const DamageRun r = damage_run(c.failure, 1e4, 2e-4, 200);
    EXPECT_EQ(r.damage, 1.0) << "failure type " << c.failure;
    EXPECT_EQ(r.failed, c.failed) << "failure type " << c.failure;
    const double sm = 1e9 * 2e-4;  // K times the volumetric strain
    for (int i = 0; i < 6; ++i) {
      const double expected = c.full_stress ? reference.T[i] : (i < 3 ? sm : 0.0);
      EXPECT_NEAR(r.T[i], expected, 1e-6 * sm) << "failure type " << c.failure << ", component " << i;
    }
  }
  // A compressive pressure above the viscous stress: no damage.
  EXPECT_EQ(damage_run(0, 1e4, -3e-4, 200).damage, 0.0);
}
