// MAT_COMPOSITE and MAT_COMPOSITE_WOVEN: rate-dependent continuum damage of
// fibre composites in the material axes of each point. Failure functions of
// the elastic strains of the last step grow damage variables by an
// exponential softening law; the damaged orthotropic compliance is inverted
// for the stress of the total strain. The unidirectional model fails in fibre
// tension, fibre compression, crush, transverse compression and matrix
// cracking with friction; the woven model has tension and compression along
// both in-plane axes, crush and in-plane shear.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/exit.h"
#include "core/database/run_state.h"
#include "core/materials/composite_models.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr double kUnset = 1e20;
constexpr double kPi = 3.14159265;

// History positions (from 0).
constexpr int kAxes = 0;  // a, b, c: the columns of Q
constexpr int kPointFailed = 9;
constexpr int kFailure = 13;   // largest failure functions, 14 .. 20
constexpr int kDamage = 20;    // w11, w22, w33, w12, w23, w31
constexpr int kStiffness = 30;  // C11, C22, C33, C12, C23, C13, G12, G23, G31

// Parameters (slots).
struct Moduli {
  double Ea, Eb, Ec, Gab, Gbc, Gca;
};

// Softening law: damage of the failure function f with exponent m.
double softening(double f, double m) { return 1.0 - std::exp((1.0 - std::pow(f, m)) / m); }
double positive(double x) { return std::max(x, 0.0); }

// The damaged compliance inverted: C11, C22, C33, C12, C23, C13.
void damaged_stiffness(const double* M, const Moduli& m, const double* w, double* C) {
  const double nuba = M[6], nuca = M[7], nucb = M[8];
  const double compliance[9] = {1.0 / ((1.0 - w[0]) * m.Ea), -nuba / m.Eb, -nuca / m.Ec,
                                -nuba / m.Eb, 1.0 / ((1.0 - w[1]) * m.Eb), -nucb / m.Ec,
                                -nuca / m.Ec, -nucb / m.Ec, 1.0 / ((1.0 - w[2]) * m.Ec)};
  double inverse[9], det = 0.0;
  inv_3x3_(compliance, inverse, &det);
  C[0] = inverse[0];
  C[1] = inverse[4];
  C[2] = inverse[8];
  C[3] = inverse[1];
  C[4] = inverse[5];
  C[5] = inverse[2];
}

bool stable(const Moduli& m, const double* C) {
  return m.Ea > 0.0 && m.Eb > 0.0 && m.Ec > 0.0 && m.Gab > 0.0 && m.Gbc > 0.0 && m.Gca > 0.0 && C[0] > 0.0 &&
         C[1] > 0.0 && C[2] > 0.0;
}

void report_unstable(const double* C) {
  std::printf(" Thermodynamically Unstable Material\n C11= %g\n C22= %g\n C33= %g\n", C[0], C[1], C[2]);
  std::fflush(stdout);
}

// At set-up an unstable constant set ends the run at once.
void check_stability(const Moduli& m, const double* C) {
  if (stable(m, C)) return;
  report_unstable(C);
  exit_program(1);
}

// During the run the reason is printed first (once) and the run is asked to
// stop at the end of this step, which writes the results like any other stop
// and ends with a non-zero status.
void stop_when_unstable(const Moduli& m, const double* C) {
  if (stable(m, C)) return;
  if (run_requests.signal_stop == 0) report_unstable(C);
  run_requests.stop = 1;
  run_requests.signal_stop = 1;
}

// What both updates share before their failure functions: the point state
// in the material axes, the rate-scaled moduli and strengths and the elastic
// strains of the last stress and damage.
struct PointState {
  double s[6], e[6];
  Moduli m;
  double Sat, Sac, Sbt, Sbc, Sfc, Sfs;
  double g[6];
};

void point_state(const double* S, const double* D, const double* T, const double* H, const double* M, double dt,
                 PointState& p) {
  const double* Q = H + kAxes;
  double d[6];
  rotate_sym_tensor(T, Q, p.s, 1);
  rotate_sym_tensor(S, Q, p.e, 1);
  rotate_sym_tensor(D, Q, d, 1);
  const double eref = M[25];
  double r[6];
  for (int j = 0; j < 6; ++j) r[j] = dt > 0.0 ? std::fabs(d[j]) / dt : 0.0;
  const auto L = [eref](double x) { return eref > 0.0 ? std::log(std::max(1.0, x / eref)) : 0.0; };
  const double L11 = L(r[0]), L22 = L(r[1]), L33 = L(r[2]), Lt = L(std::sqrt(r[4] * r[4] + r[5] * r[5]));
  const double cral = M[24], cra2 = M[30], cra3 = M[31], cra4 = M[32];
  p.m = {M[1] * (1.0 + cra2 * L11), M[2] * (1.0 + cra2 * L22), M[3] * (1.0 + cra4 * L33),
         M[9] * (1.0 + cra3 * L(r[3])), M[10] * (1.0 + cra3 * L(r[4])), M[11] * (1.0 + cra3 * L(r[5]))};
  p.Sat = M[12] * (1.0 + cral * L11);
  p.Sac = M[13] * (1.0 + cral * L11);
  p.Sbt = M[14] * (1.0 + cral * L22);
  p.Sbc = M[15] * (1.0 + cral * L22);
  p.Sfc = M[16] * (1.0 + cral * L33);
  p.Sfs = M[17] * (1.0 + cral * Lt);
  const double* w = H + kDamage;
  const double moduli[6] = {p.m.Ea, p.m.Eb, p.m.Ec, p.m.Gab, p.m.Gbc, p.m.Gca};
  for (int j = 0; j < 6; ++j) p.g[j] = p.s[j] / ((1.0 - w[j]) * moduli[j]);
}

// The largest value reached of failure function i (from 0 at history 14).
double largest(double* H, int i, double f) {
  H[kFailure + i] = std::max(H[kFailure + i], f);
  return H[kFailure + i];
}

// Steps shared after the damage: the stiffness, the stress of the total
// strain, history 31-39 and the erosion by volume change.
void finish_point(const PointState& p, double* T, std::int32_t& fl, double* H, const double* M, double V, double V0,
                  bool check) {
  const double* w = H + kDamage;
  double C[6];
  damaged_stiffness(M, p.m, w, C);
  if (check) stop_when_unstable(p.m, C);
  const double G12 = p.m.Gab * (1.0 - w[3]), G23 = p.m.Gbc * (1.0 - w[4]), G31 = p.m.Gca * (1.0 - w[5]);
  double* k = H + kStiffness;
  for (int j = 0; j < 6; ++j) k[j] = C[j];
  k[6] = G12;
  k[7] = G23;
  k[8] = G31;
  const double* e = p.e;
  const double s[6] = {C[0] * e[0] + C[3] * e[1] + C[5] * e[2], C[3] * e[0] + C[1] * e[1] + C[4] * e[2],
                       C[5] * e[0] + C[4] * e[1] + C[2] * e[2], G12 * e[3],
                       G23 * e[4], G31 * e[5]};
  rotate_sym_tensor(s, H + kAxes, T, 0);
  const double ratio = V0 != 0.0 ? V / V0 : 1.0;
  if (ratio < M[22] || ratio > M[23]) fl = 1;
  if (fl == 1 && material_point::round_int(M[34]) > 1) {
    fl = 0;
    H[kPointFailed] = 1.0;
  }
}

}  // namespace

void update_mat_composite(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                          const double* M, double V, double V0, const MaterialStepValues& step) {
  PointState p;
  point_state(S, D, T, H, M, step.dt, p);
  const Moduli& m = p.m;
  const double* g = p.g;
  const double S_ab = M[18], Sffc = M[19], elim = M[20], omax = M[21];
  const double am1 = M[26], am2 = M[27], am3 = M[28], am4 = M[29];

  const double ft = m.Ea * positive(g[0]) / p.Sat;
  const double f1 = largest(H, 0, std::sqrt(ft * ft + ((m.Gab * g[3]) * (m.Gab * g[3]) +
                                                       (m.Gca * g[5]) * (m.Gca * g[5])) / (p.Sfs * p.Sfs)));
  const double q = positive(-(m.Ec * g[2] + m.Eb * g[1]));
  const double f2 = largest(H, 1, m.Ea * positive(-g[0] - q / (2.0 * m.Ea)) / p.Sac);
  const double f3 = largest(H, 2, m.Ec * positive(-g[2]) / p.Sfc);
  const double f4 = largest(H, 3, m.Eb * positive(-g[1]) / p.Sbc);
  // The b-c shear term divides by the friction stress plus the in-plane
  // shear strength, as the a-b term does: the friction stress alone is 0
  // whenever the point is not under transverse compression.
  const double tf = std::tan(M[33] * kPi / 180.0) * m.Eb * positive(-g[1]);
  const double a = m.Eb * positive(g[1]) / p.Sbt, b = m.Gbc * g[4] / (S_ab + tf), c = m.Gab * g[3] / (S_ab + tf);
  const double f5 = largest(H, 4, std::sqrt(a * a + b * b + c * c));

  const double wft = softening(f1, am1);
  double wfc = softening(f2, am1);
  const double wcr = softening(f3, am3);
  if (g[0] < 0.0) wfc = std::min(wfc, 1.0 - Sffc / f2);
  const double wtc = softening(f4, am2), wm = softening(f5, am4);
  double* w = H + kDamage;
  w[0] = w[5] = std::min(omax, std::max({wft, wfc, wcr}));
  w[2] = std::min(omax, wcr);
  w[1] = w[4] = std::min(omax, std::max({wcr, wtc, wm}));
  w[3] = std::min(omax, std::max({wft, wfc, wcr, wtc, wm}));
  if (elim < g[0] && w[0] == omax) fl = 1;
  finish_point(p, T, fl, H, M, V, V0, false);
}

void update_mat_composite_woven(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                                const double* M, double V, double V0, const MaterialStepValues& step) {
  PointState p;
  point_state(S, D, T, H, M, step.dt, p);
  const Moduli& m = p.m;
  const double* g = p.g;
  const double S_ab = M[18], Sffc = M[19], elim = M[20], omax = M[21];
  const double am1 = M[26], am2 = M[27], am3 = M[28], am4 = M[29];

  const double xa = m.Ea * positive(g[0]) / p.Sat, ya = m.Gca * g[5] / p.Sfs;
  const double fa = largest(H, 0, std::sqrt(xa * xa + ya * ya));
  const double xb = m.Eb * positive(g[1]) / p.Sbt, yb = m.Gbc * g[4] / (p.Sbt * p.Sfs / p.Sat);
  const double fb = largest(H, 1, std::sqrt(xb * xb + yb * yb));
  const double pc = m.Ec * positive(-g[2]);
  const double fac = largest(H, 2, m.Ea * positive(-g[0] - pc / m.Ea) / p.Sac);
  const double fbc = largest(H, 3, m.Eb * positive(-g[1] - pc / m.Eb) / p.Sbc);
  const double fc = largest(H, 4, pc / p.Sfc);
  const double fs = largest(H, 5, std::fabs(m.Gab * g[3]) / S_ab);

  const double w_at = softening(fa, am1), w_bt = softening(fb, am2);
  double w_ac = softening(fac, am1), w_bc = softening(fbc, am2);
  const double w_c = softening(fc, am3), w_s = softening(fs, am4);
  if (g[0] < 0.0) w_ac = std::min(w_ac, 1.0 - Sffc / fac);
  if (g[1] < 0.0) w_bc = std::min(w_bc, 1.0 - Sffc / fbc);
  double* w = H + kDamage;
  w[0] = w[5] = std::min(omax, std::max({w_at, w_ac, w_c}));
  w[1] = w[4] = std::min(omax, std::max({w_bt, w_bc, w_c}));
  w[2] = std::min(omax, w_c);
  w[3] = std::min(omax, std::max({w_at, w_bt, w_ac, w_bc, w_c, w_s}));
  if (elim < g[0] && w[0] == omax && elim < g[1] && w[1] == omax) fl = 1;
  finish_point(p, T, fl, H, M, V, V0, true);
}

void init_mat_composite(double* M, double* H, double& shear, double& bulk) {
  for (int k = 14; k <= 20; ++k) H[k - 1] = 1.0;
  const Moduli m = {M[1], M[2], M[3], M[9], M[10], M[11]};
  const double none[3] = {0.0, 0.0, 0.0};
  double C[6];
  damaged_stiffness(M, m, none, C);
  double* k = H + kStiffness;
  for (int j = 0; j < 6; ++j) k[j] = C[j];
  k[6] = m.Gab;
  k[7] = m.Gbc;
  k[8] = m.Gca;
  check_stability(m, C);
  for (int s = 13; s <= 19; ++s)
    if (M[s - 1] == 0.0) M[s - 1] = kUnset;
  shear = std::max({m.Gab, m.Gbc, m.Gca});
  bulk = std::max({m.Ea, m.Eb, m.Ec}) * 0.333 / (1.0 - 2.0 * std::max({M[6], M[7], M[8]}));
}

// ------------------------------------------------------- MAT_COMPOSITE_DAMAGE

namespace {

// The closed-form damaged orthotropic stiffness with d1 = 1 - w11,
// d2 = 1 - w22, d3 = 1 - w33: C11, C22, C33, C12, C13, C23.
struct DamagedStiffness {
  double C11, C22, C33, C12, C13, C23;
};

DamagedStiffness closed_form_stiffness(const double* M, double d1, double d2, double d3) {
  const double E11 = M[1], E22 = M[2], E33 = M[3], nu21 = M[4], nu31 = M[5], nu32 = M[6];
  const double d = d1 * d2 * d3;
  const double R = 1.0 / (1.0 - 2.0 * nu21 * E11 * nu31 * nu32 * d / E33 - d1 * d2 * nu21 * nu21 * E11 / E22 -
                          d2 * d3 * nu32 * nu32 * E22 / E33 - d1 * d3 * nu31 * nu31 * E11 / E33);
  DamagedStiffness k;
  k.C11 = (d1 - nu32 * nu32 * E22 * d / E33) * E11 * R;
  k.C22 = (d2 - nu31 * nu31 * E11 * d / E33) * E22 * R;
  k.C33 = (d3 - nu21 * nu21 * E11 * d / E22) * E33 * R;
  k.C12 = (E22 * nu31 * nu32 * d / E33 + d1 * d2 * nu21) * E11 * R;
  k.C13 = (nu21 * nu32 * d + nu31 * d1 * d3) * E11 * R;
  k.C23 = (E11 * nu21 * nu31 * d + E22 * nu32 * d2 * d3) * R;
  return k;
}

}  // namespace

void update_mat_composite_damage(const double* S, double* T, std::int32_t& fl, double* H, const double* M, double V,
                                 double V0) {
  const double* Q = H + kAxes;
  double e[6];
  rotate_sym_tensor(S, Q, e, 1);
  const double E11 = M[1], E22 = M[2], E33 = M[3], G12 = M[7], G23 = M[8], G13 = M[9];
  const double xt = M[12], xc = M[13], yt = M[14], yc = M[15], zc = M[17], sfs = M[18];
  const double s12 = M[19], s23 = M[20], sffc = M[22], phic = M[23], elim = M[24], omax = M[26];
  const double am1 = M[31], am2 = M[32], am3 = M[33], am4 = M[34];

  const double a = G13 * e[5], b = G12 * e[3], c = positive(E11 * e[0]) / xt;
  const double f1 = largest(H, 0, std::sqrt((a * a + b * b) / (sfs * sfs) + c * c));
  const double f5 = largest(H, 5, positive(-E22 * e[1]) / yc);
  const double f4 = largest(H, 4, positive(-E33 * e[2]) / zc);
  const double f3 = largest(H, 2, positive(-E11 * e[0] - positive(-(E22 * e[1] + E33 * e[2]) / 2.0)) / xc);
  const double tf = positive(-e[1]) * E22 * std::tan(phic * kPi / 180.0);
  const double x = positive(e[1]) * E22 / yt, y = G12 * e[3] / (s12 + tf), z = G23 * e[4] / (s23 + tf);
  const double f2 = largest(H, 1, std::sqrt(x * x + y * y + z * z));

  double wfc = softening(f3, am1);
  if (e[0] < 0.0) wfc = std::min(wfc, 1.0 - sffc / f3);
  const double wft = softening(f1, am1), wcc = softening(f4, am3), wtc = softening(f5, am2), wm = softening(f2, am4);
  double* w = H + kDamage;
  w[0] = w[5] = std::min(omax, std::max({wft, wfc, wcc}));
  w[2] = std::min(omax, wcc);
  w[1] = w[4] = std::min(omax, std::max({wcc, wtc, wm}));
  w[3] = std::min(omax, std::max({wft, wfc, wcc, wtc, wm}));

  const double d1 = 1.0 - w[0], d2 = 1.0 - w[1], d3 = 1.0 - w[2];
  const DamagedStiffness k = closed_form_stiffness(M, d1, d2, d3);
  const double g12 = G12 * (1.0 - w[3]), g23 = G23 * d2, g13 = G13 * d1;
  const double s[6] = {k.C11 * e[0] + k.C12 * e[1] + k.C13 * e[2], k.C12 * e[0] + k.C22 * e[1] + k.C23 * e[2],
                       k.C13 * e[0] + k.C23 * e[1] + k.C33 * e[2], g12 * e[3],
                       g23 * e[4], g13 * e[5]};
  rotate_sym_tensor(s, Q, T, 0);
  double* out = H + kStiffness;
  const double values[9] = {k.C11, k.C22, k.C33, k.C12, k.C23, k.C13, g12, g23, g13};
  std::copy(values, values + 9, out);

  if (w[0] == omax && elim < e[0]) fl = 1;
  const double ratio = V0 != 0.0 ? V / V0 : 1.0;
  if (ratio < M[27] || ratio > M[28]) fl = 1;
  if (fl == 1 && material_point::round_int(M[38]) > 1) {
    fl = 0;
    H[kPointFailed] = 1.0;
  }
}

void init_mat_composite_damage(const double* M, double* H, bool hexahedron) {
  for (const int k : {14, 15, 16, 18, 19, 20}) H[k - 1] = 1.0;
  std::fill(H + kDamage, H + kDamage + 6, 0.0);
  const DamagedStiffness k = closed_form_stiffness(M, 1.0, 1.0, 1.0);
  const double values[9] = {k.C11, k.C22, k.C33, k.C12, k.C13, k.C23, M[7], M[8], M[9]};
  std::copy(values, values + 9, H + kStiffness);
  H[53] = k.C11;
  H[55] = k.C22;
  H[56] = k.C33;
  if (!hexahedron) return;
  // Axes from the direction xn and the angle alpha about the fixed reference
  // normal m = (0, 0, -1); t1 and t2 are made unit vectors so the axes are
  // orthonormal whatever the direction of xn.
  double dn[3] = {M[52], M[53], M[54]}, length = 0.0;
  normalize_vector(dn, length);
  const double m[3] = {0.0, 0.0, -1.0};
  double t1[3], t2[3];
  cross_product(dn, m, t1);
  normalize_vector(t1, length);
  cross_product(m, t1, t2);
  normalize_vector(t2, length);
  const double A = M[55] * 0.0174532925, ca = std::cos(A), sa = std::sin(A);
  for (int j = 0; j < 3; ++j) {
    H[kAxes + j] = ca * t2[j] + sa * t1[j];
    H[kAxes + 3 + j] = ca * t1[j] - sa * t2[j];
    H[kAxes + 6 + j] = -m[j];
  }
}
