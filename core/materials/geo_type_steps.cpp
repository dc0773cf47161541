// Per-type steps of the brittle and pressure-dependent materials: MAT_GRANULAR,
// MAT_JH_CERAMIC, MAT_HJC_CONCRETE, MAT_GRANULAR_CAP, MAT_CERAMIC,
// MAT_CONCRETE, MAT_CONCRETE_2018, MAT_HOEK_BROWN, MAT_GLASS, MAT_MCC and
// MAT_MMC.
//
// Besides the defaults, derived values and report lines, each step rejects
// the parameters that a point update divides by when they are given as 0 (or
// would leave a zero or negative divisor): message 256 at the card position
// of the offending field. The elastic constants themselves (and so G and K)
// are checked by the frame after the step; while they are invalid the
// steps leave the run to that check, so its message comes first.
#include <cmath>
#include <string_view>

#include "core/input/attention.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/type_step_helpers.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_type_steps.h"
#include "core/mesh/material_codes.h"

namespace {

using namespace type_step;

constexpr int kSuspiciousMaterialFlag = 9;
constexpr double kMaxIntegerExponent = 100.0;  // crush and damage exponents of the concrete and cap models

// Whether the frame's check will accept the elastic constants (E > 0,
// 0 <= nu < 0.5, which makes G and K positive).
bool elastic_constants_valid(const MaterialStepContext& c) { return c.E > 0.0 && c.nu >= 0.0 && c.nu < 0.5; }

void shear_modulus_line(const MaterialStepContext& c) { real_line("G", c.G); }

void elastic_pair(const MaterialStepContext& c) {
  real_line("Young's modulus", c.E);
  real_line("Poisson's ratio", c.nu);
}

void damage_and_failure_flags() {
  material_flags.damage_flag = 1;
  material_flags.failure_flag = 1;
}

// The pressure of the elastic Hugoniot that comes closest to the Hugoniot
// elastic limit: a scan of the compression in steps of a thousandth of the
// linear estimate, up to ten times it. `given` when there is nothing to scan.
double scanned_hel_pressure(double G, double hel, double K1, double K2, double K3, double given) {
  const double mu_h = hel / (4.0 * G / 3.0 + K1);
  const double step = 0.001 * mu_h;
  double p_hel = given;
  if (!(10.0 * mu_h > 0.0) || !(step > 0.0) || !std::isfinite(mu_h)) return p_hel;
  double f_min = 1.0000000200408773e20;
  double mu = 0.0;
  // The loop ends after about 10000 steps; the bound guards rounding.
  for (int n = 0; n < 20000; ++n) {
    mu += step;
    const double p = mu * (K1 + mu * (K2 + K3 * mu));
    const double f = std::fabs(p + (4.0 * G / 3.0) * mu / (1.0 + mu) - hel);
    if (f < f_min) p_hel = p;
    f_min = std::fmin(f_min, f);
    if (mu >= 10.0 * mu_h) break;
  }
  return p_hel;
}

}  // namespace

void step_mat_granular(MaterialStepContext& c) {
  elastic_pair(c);
  for (int k = 7; k <= 10; ++k) {
    static constexpr std::string_view kLabels[] = {"lcid1", "lcid2", "lcid3", "lcid4"};
    int_line(kLabels[k - 7], nint(c.card[k]));
  }
  real_line("B0", c.slot(11));
  real_line("B1", c.slot(12));
}

void step_mat_jh_ceramic(MaterialStepContext& c) {
  const double G = c.G;
  const double hel = c.slot(15);
  const double card_phel = c.slot(16);
  const double p_hel = scanned_hel_pressure(G, hel, c.slot(20), c.slot(21), c.slot(22), card_phel);
  double phel = card_phel;
  if (phel != 0.0) {
    if (std::fabs(p_hel - phel) / phel > 0.05) {
      input_error(c.command(), c.record, c.line(3), 2, kMessagePhelIsInconsistentWithHel, 1);
    }
  } else {
    phel = p_hel;
  }
  // sigma_HEL follows from the limit and its pressure when the limit is
  // given; without it (hel = 0) the card's sigma_HEL stands. The strengths
  // scale with sigma_HEL: one of 0 or below would turn the return to the
  // strength into a reversal of the deviator, which gives energy to the
  // motion. A given limit at or below its pressure is inconsistent.
  if (hel != 0.0) {
    c.slot(25) = 1.5 * (hel - phel);
    if (!(c.slot(25) > 0.0)) input_error(c.command(), c.record, c.line(3), 2, kMessagePhelIsInconsistentWithHel, 1);
  }
  c.slot(16) = phel;
  if (c.slot(12) == 0) c.slot(12) = c.default_rate;

  shear_modulus_line(c);
  real_rows(c, {{7, "A"}, {8, "B"}, {9, "C"}, {10, "m"}, {11, "n"}, {12, "eps0"}, {13, "T"}, {14, "sfmax"},
                {15, "hel"}, {16, "phel"}, {25, "shel"}, {17, "beta"}, {18, "D1"}, {19, "D2"}, {20, "K1"},
                {21, "K2"}, {22, "K3"}});
  int_line("erode", trunc_int(c.slot(23)));
  real_line("Y", c.slot(24));
  c.slot(81) = c.slot(23);
  damage_and_failure_flags();

  // The strengths are normalised by phel and scaled by sigma_HEL.
  if (elastic_constants_valid(c)) {
    require_positive(c, 16);
    require_positive(c, 25);
  }
}

void step_mat_hjc_concrete(MaterialStepContext& c) {
  // Divisors of the crushing slope, the elastic bulk modulus, the normalised
  // pressure and the tensile branch.
  if (elastic_constants_valid(c)) {
    require_positive(c, 17);
    require_positive(c, 11);
    require_positive(c, 12);
    require_positive(c, 19);
    if (!(c.slot(19) > c.slot(17))) reject_field(c, 19);
  }

  c.slot(27) = (c.slot(18) - c.slot(16)) / (c.slot(19) - c.slot(17));
  if (std::fmax(c.slot(20), c.slot(21)) == 0.0) c.slot(20) = kNoLimit;
  if (c.slot(13) == 0) c.slot(13) = c.default_rate != 0.0 ? c.default_rate : 1.0;

  shear_modulus_line(c);
  real_rows(c, {{7, "A"}, {8, "B"}, {9, "n"}, {10, "C"}, {11, "fc"}, {12, "T"}, {13, "eps0"}, {14, "efmin"},
                {15, "sfmax"}, {16, "pc"}, {17, "uc"}, {18, "pl"}, {19, "ul"}, {20, "D1"}, {21, "D2"},
                {22, "K1"}, {23, "K2"}, {24, "K3"}});
  int_line("erode", trunc_int(c.slot(25)));
  int_line("lcid", trunc_int(c.card[26]));

  c.slot(81) = c.slot(25);
  const double initial_bulk = c.slot(16) / c.slot(17);
  if (initial_bulk > c.slot(22)) {
    constexpr std::string_view kHead = "Suspicious material parameters in *MAT_JHC_CONCRETE with material id ";
    constexpr std::string_view kInitial = "  initial bulk modulus (pc/us)                  = ";
    constexpr std::string_view kCompacted = "  bulk modulus of fully compacted material (K1) = ";
    att_int(kHead, c.user_id, static_cast<int>(kHead.size()), 10);
    att_real(kInitial, initial_bulk, static_cast<int>(kInitial.size()), 12);
    att_real(kCompacted, c.slot(22), static_cast<int>(kCompacted.size()), 12);
    att_blank_line();
    raise_warning_flag(kSuspiciousMaterialFlag);
  }
  damage_and_failure_flags();
}

void step_mat_granular_cap(MaterialStepContext& c) {
  if (c.slot(11) == 0) c.slot(11) = kNoLimit;
  if (c.fcn(2) != 0) {
    int_line("Young's modulus (curve ID)", c.fcn(2));
  } else {
    real_line("Young's modulus", c.E);
  }
  if (c.fcn(3) != 0) {
    int_line("Poisson's ratio (curve ID)", c.fcn(3));
  } else {
    real_line("Poisson's ratio", c.nu);
  }
  int_line("lcid1", nint(c.card[7]));
  int_line("lcid2", nint(c.card[8]));
  real_rows(c, {{9, "xi"}, {10, "eta"}, {11, "sig_cap"}, {12, "B0"}, {13, "B1"}});
  // B1 is an integer power taken by repeated multiplication at every point.
  require_range(c, 13, -kMaxIntegerExponent, kMaxIntegerExponent);

  const int e_curve = nint(c.slot(31));
  const int nu_curve = nint(c.slot(32));
  double value = 0.0;
  if (e_curve != 0 && material_curve_hooks.value(e_curve, 0.0, value)) c.slot(2) = value;
  if (nu_curve != 0 && material_curve_hooks.value(nu_curve, 0.0, value)) c.slot(3) = value;
  const double E = c.slot(2), nu = c.slot(3);
  c.G = E / (2.0 * (1.0 + nu));
  c.K = E / (3.0 * (1.0 - 2.0 * nu));
}

void step_mat_ceramic(MaterialStepContext& c) {
  if (c.slot(12) == 0) c.slot(12) = 0.5 * c.slot(7);
  if (c.slot(20) == 0) c.slot(20) = kNoLimit;
  if (c.slot(21) == 0) c.slot(21) = kNoLimit;

  shear_modulus_line(c);
  real_rows(c, {{7, "A0"}, {8, "B0"}, {9, "Af"}, {10, "Bf"}, {11, "eps_fail"}, {12, "sig_spall"},
                {13, "t_spall"}, {14, "alpha_spall"}, {15, "K1"}, {16, "K2"}, {17, "K3"}, {18, "beta"},
                {19, "Kc"}, {20, "sig0_max"}, {21, "sigf_max"}});
  damage_and_failure_flags();

  // Damage is the plastic strain over eps_fail.
  if (elastic_constants_valid(c)) require_positive(c, 11);
}

void step_mat_concrete(MaterialStepContext& c) {
  const double p0 = c.slot(9), ft = c.slot(13), fc = c.slot(14);
  const int command = material_command(MAT_CONCRETE);
  // The cap start divides by p_0 and the tension cut-off by f_t + f_c.
  if (elastic_constants_valid(c)) {
    require_positive(c, 9);
    require_positive(c, 14);
  }
  double xi = c.slot(21);
  if (xi == 0) xi = fc / (p0 + p0);
  if (fc > 2.1 * p0) input_error(command, c.record, c.line(2), 3, kMessageP0BelowHalfFc, 1);
  const double eta = 3.0 * (0.5 * fc - ft) / (ft + fc);
  // eta = 0 (f_t = f_c / 2) would make the tension cut-off p_s infinite and
  // the shear strength undefined: rejected with the negative slopes.
  if (!(eta > 0.0)) input_error(command, c.record, c.line(2), 3, kMessageInvalidRelationshipBetweenFtAndFc, 1);
  const double ps = -(3.0 * (ft * fc / (ft + fc))) / (2.0 * eta);
  if (c.slot(16) == 0) c.slot(16) = 1.0;
  c.slot(21) = xi;
  c.slot(31) = ps;
  c.slot(32) = eta;

  const bool v2018 = c.stored_type == MAT_CONCRETE_2018;
  shear_modulus_line(c);
  // n is an integer power taken by repeated multiplication at every point.
  require_range(c, 12, -kMaxIntegerExponent, kMaxIntegerExponent);
  real_rows(c, {{7, "K_0"}, {8, "K_L"}, {9, "p_0"}, {10, "p_L"}, {11, "eps_L"}});
  int_line("n", nint(c.slot(12)));
  real_rows(c, {{13, "f_t"}, {14, "f_c"}});
  real_line(v2018 ? "r" : "r_s", c.slot(15));
  real_line(v2018 ? "k" : "r_p", c.slot(16));
  real_rows(c, {{17, "epsf_t"}, {18, "epsf_c"}, {19, "c"}, {20, "G_I"}, {21, "xi"}, {22, "bfac"}, {23, "K_c"},
                {31, "p_s"}, {32, "eta"}});
  material_flags.fracture_energy_output = 1;
  c.brittle_damage = true;
  damage_and_failure_flags();

  // The compaction state divides by eps_L and the damage by epsf_c.
  if (elastic_constants_valid(c)) {
    require_positive(c, 11);
    require_positive(c, 18);
  }
}

void step_mat_hoek_brown(MaterialStepContext& c) {
  elastic_pair(c);
  real_rows(c, {{7, "sig_ci"}, {8, "m_i"}, {9, "GSI"}, {10, "D"}, {11, "psi_max"}, {12, "sig_psi"}});
  if (!elastic_constants_valid(c)) return;
  require_positive(c, 7);
  require_positive(c, 8);
  // The exponents divide by 28 - 14 D and 9 - 3 D.
  if (!(c.slot(10) >= 0.0 && c.slot(10) <= 1.0)) reject_field(c, 10);
}

void step_mat_glass(MaterialStepContext& c) {
  elastic_pair(c);
  real_rows(c, {{7, "c"}, {8, "c_dec"}, {9, "sig_c"}, {10, "K_c"}, {11, "t_c"}, {12, "a_c"}});
  if (elastic_constants_valid(c)) require_positive(c, 9);
}

void step_mat_mcc(MaterialStepContext& c) {
  // The material's moduli are those of a stress-free point (K = K_min); each
  // point keeps its own pressure-dependent moduli in its history.
  const double nu = c.slot(3);
  c.K = c.slot(11);
  c.G = 3.0 * (1.0 - 2.0 * nu) * c.K / (2.0 * (1.0 + nu));
  c.E = 3.0 * c.K * (1.0 - 2.0 * nu);
  c.nu = nu;
  c.slot(2) = c.E;
  real_line("Poisson's ratio", c.slot(3));
  real_rows(c, {{7, "M"}, {8, "l"}, {9, "k"}, {10, "e0"}, {11, "K_min"}, {12, "cp"}});
  // The elastic moduli divide by kappa, the hardening by lambda - kappa, and
  // the plastic flow by G and K (at least K_min).
  require_positive(c, 9);
  if (!(c.slot(8) > c.slot(9))) reject_field(c, 8);
  require_positive(c, 11);
  if (!(c.slot(3) > -1.0 && c.slot(3) < 0.5)) reject_field(c, 2);
}

void step_mat_mmc(MaterialStepContext& c) {
  if (c.slot(10) == 0) c.slot(10) = 1.0e15;
  shear_modulus_line(c);
  real_rows(c, {{7, "sig_c"}, {8, "sig_x"}, {9, "pressure_x"}, {10, "cap on yield strength"}, {11, "alpha"},
                {12, "epsp_f"}, {13, "yield"}, {15, "K"}, {16, "beta"}, {17, "epsv_max"}, {18, "c"}, {19, "eps0"},
                {20, "psi"}, {21, "d"}, {22, "d_dec"}, {23, "c1"}, {24, "c2"}, {25, "c3"}, {26, "c4"}});
  damage_and_failure_flags();
  // The strength line through (sig_c / 3, sig_c) and (pressure_x, sig_x)
  // needs two distinct pressures and a rising slope; the pressure law and
  // the plastic flow divide by K and G (checked by the frame).
  if (!elastic_constants_valid(c)) return;
  require_positive(c, 7);
  const double slope = (c.slot(7) - c.slot(8)) / (c.slot(7) / 3.0 - c.slot(9));
  if (!(slope > 0.0) || !std::isfinite(slope)) reject_field(c, 9);
}
