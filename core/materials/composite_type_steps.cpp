// Per-type steps of the direction-dependent materials: MAT_ORTHOTROPIC,
// MAT_COMPOSITE_DAMAGE, MAT_ORTHOTROPIC_2, MAT_MULTILAYER_ORTHOTROPIC, MAT_COMPOSITE,
// MAT_COMPOSITE_WOVEN, MAT_HYBRIX and MAT_FABRIC. Their moduli live in the
// type's own slots (the frame derives E and nu for the common constants and
// does not print them). Besides the report lines, each step refuses the
// moduli, fractions and strains its point update cannot take (message 256
// for a divisor, 171 for a value out of its range); the multi-layer and
// fabric steps also normalise signs, turn their angles into radians and
// check their strains and fill fractions.
#include <cmath>
#include <string_view>

#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/type_step_helpers.h"
#include "core/materials/material_type_steps.h"

namespace {

using namespace type_step;

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kUnset = 1e20;

void damage_and_failure_flags() {
  material_flags.damage_flag = 1;
  material_flags.failure_flag = 1;
}

}  // namespace

void step_mat_orthotropic(MaterialStepContext& c) {
  static constexpr Row kFirst[] = {{2, "E1"},  {3, "E2"},  {4, "G12"}, {5, "pr12"}, {6, "pr23"}, {7, "c"},
                                   {8, "cdec"}, {9, "Xt"}, {10, "Xc"}, {11, "Yt"},  {12, "Yc"},  {13, "beta"},
                                   {14, "S"}};
  real_rows(c, kFirst);
  int_line("erode", trunc_int(c.slot(15)));
  static constexpr Row kLast[] = {{16, "Residual strength"}, {17, "Kc"}, {18, "tc"}, {19, "ac"}};
  real_rows(c, kLast);
  require_positive(c, {3});
}

void step_mat_composite_damage(MaterialStepContext& c) {
  static constexpr std::string_view kLabels[] = {
      "e11", "e22", "e33", "nu21", "nu31", "nu32", "g12",  "g23",  "g13",  "bmod", "smod", "xt",   "xc",
      "yt",  "yc",  "zt",  "zc",   "sfs",  "s12",  "s23",  "s31",  "sffc", "phic", "elim", "sdel", "omax",
      "ecrh", "eexp", "crat", "eref", "am1", "am2", "am3", "am4", "cra2", "cra3", "cra4", "erode"};
  for (int k = 2; k <= 39; ++k) real_line(kLabels[k - 2], c.slot(k));
  static constexpr Row kAxes[] = {{50, "x0(1)"}, {51, "x0(2)"}, {52, "x0(3)"}, {53, "xn(1)"},
                                  {54, "xn(2)"}, {55, "xn(3)"}, {56, "alpha"}};
  real_rows(c, kAxes);
  // The failure functions divide by the strengths (xt, xc, yt, yc, zc, sfs,
  // s12, s23), the softening law by its exponents (am1 .. am4) and the
  // stiffness by e22 and e33; none has a default.
  require_positive(c, {3, 4, 13, 14, 15, 16, 18, 19, 20, 21, 32, 33, 34, 35});
}

// The flow curve (slot 15) is already an internal index; the report shows
// the user ID of the card.
void step_mat_orthotropic_2(MaterialStepContext& c) {
  static constexpr Row kFirst[] = {{2, "Young's modulus (matrix)"},
                                   {3, "Poisson's ratio (matrix)"},
                                   {4, "Young's modulus (fiber)"},
                                   {7, "x0"},
                                   {8, "y0"},
                                   {9, "z0"},
                                   {10, "xn"},
                                   {11, "yn"},
                                   {12, "zn"},
                                   {13, "alpha"}};
  real_rows(c, kFirst);
  int_line("lcid", trunc_int(c.card[15]));
  static constexpr Row kLast[] = {{16, "eta"}, {17, "c"}, {18, "Wc"}, {19, "sig_fail"}};
  real_rows(c, kLast);
  int_line("erode", nint(c.slot(20)));
  // The plastic strain increment divides by the matrix shear modulus; the
  // fibre modulus (0: no fibre stiffness) and the fibre fraction of the
  // mixture must be physical; a negative fibre failure stress would fail
  // the fibre at rest.
  require_positive(c, {2});
  require_not_negative(c, {4, 19});
  require_range(c, 16, 0.0, 1.0);
}

void step_mat_multilayer_orthotropic(MaterialStepContext& c) {
  c.slot(12) = std::fabs(c.slot(12));
  c.slot(13) = -std::fabs(c.slot(13));
  static constexpr Row kRows[] = {{2, "E1"},  {3, "E2"},    {4, "G12"},   {5, "pr12"}, {7, "E3"},
                                  {8, "G13"}, {9, "G23"},   {10, "pr13"}, {11, "pr23"}, {12, "eps_t"},
                                  {13, "eps_c"}};
  real_rows(c, kRows);
  int_line("erode", nint(c.slot(14)));
  int_line("ndir", nint(c.slot(15)));
  static constexpr std::string_view kDirections[] = {"dir1", "dir2", "dir3", "dir4", "dir5", "dir6", "dir7"};
  for (int k = 16; k <= 22; ++k) real_line(kDirections[k - 16], c.slot(k));
  real_line("c", c.slot(23));
  for (int k = 16; k <= 22; ++k) c.slot(k) *= kRadiansPerDegree;
  c.slot(81) = c.slot(14);
  require_positive(c, {2, 3, 7});
}

void step_mat_composite(MaterialStepContext& c) {
  static constexpr Row kRows[] = {
      {2, "Ea"},    {3, "Eb"},    {4, "Ec"},    {7, "nuba"},  {8, "nuca"},  {9, "nucb"},  {10, "Gab"},
      {11, "Gbc"},  {12, "Gca"},  {13, "Sat"},  {14, "Sac"},  {15, "Sbt"},  {16, "Sbc"},  {17, "Sfc"},
      {18, "Sfs"},  {19, "S_ab"}, {20, "Sffc"}, {21, "elim"}, {22, "omax"}, {23, "erch"}, {24, "eexp"},
      {25, "cral"}, {26, "eref"}, {27, "am1"},  {28, "am2"},  {29, "am3"},  {30, "am4"},  {31, "cra2"},
      {32, "cra3"}, {33, "cra4"}, {34, "phic"}, {35, "erode"}};
  real_rows(c, kRows);
  damage_and_failure_flags();
  // The softening law divides by its exponents (am1 .. am4).
  require_positive(c, {27, 28, 29, 30});
}

void step_mat_hybrix(MaterialStepContext& c) {
  real_line("Young's modulus", c.E);
  real_line("Poisson's ratio", c.nu);
  static constexpr Row kRows[] = {{7, "Glue stiffness"}, {8, "eps_gap"}, {9, "beta"}, {10, "p_buckling"},
                                  {11, "t_0"},           {12, "t_max"},  {13, "s_0"}, {14, "s_max"}};
  real_rows(c, kRows);
  // The glue (0: none) closes a gap of -ln(1 - eps_gap): a gap strain of 1
  // or more has no finite gap.
  require_not_negative(c, {7});
  if (!(c.slot(8) >= 0.0 && c.slot(8) < 1.0)) reject_field(c, 8, kMessageInvalidValue);
}

void step_mat_fabric(MaterialStepContext& c) {
  for (int k = 9; k <= 11; ++k)
    if (c.slot(k) == 0.0) c.slot(k) = kUnset;
  if (c.slot(9) < c.slot(8)) input_error(c.command(), c.record, c.line(2), 3, kMessageFiberDamageOnsetBelowLocking, 1);
  if (c.slot(10) < c.slot(9)) input_error(c.command(), c.record, c.line(2), 4, kMessageFailureStrainBelowOnset, 1);
  real_line("Young's modulus", c.E);
  real_line("Poisson's ratio", c.nu);
  static constexpr Row kRows[] = {{7, "E_f"},   {8, "eps_l"}, {9, "eps_f0"}, {10, "eps_f1"}, {11, "eps_erode"},
                                  {12, "sig_y"}, {15, "ang_1"}, {16, "ang_2"}, {17, "ang_3"}, {18, "ang_4"},
                                  {19, "vf_1"}, {20, "vf_2"}, {21, "vf_3"},  {22, "vf_4"},  {23, "c"},
                                  {24, "xi"},   {25, "c"},    {26, "eps_0"}, {27, "W_c"}};
  real_rows(c, kRows);
  for (int k = 15; k <= 18; ++k) c.slot(k) *= kRadiansPerDegree;
  // The fibre modulus (0: no fibre stiffness) and each fill fraction must
  // not be negative. The families are used from the first on, up to the
  // number of families with a fraction: one after an unused family would
  // be left out, so it is an error.
  require_not_negative(c, {7, 19, 20, 21, 22});
  for (int k = 20; k <= 22; ++k) {
    if (c.slot(k) > 0.0 && c.slot(k - 1) == 0.0) reject_field(c, k, kMessageInvalidValue);
  }
  const double fill = c.slot(19) + c.slot(20) + c.slot(21) + c.slot(22);
  if (!(fill > 0.0)) input_error(c.command(), c.record, c.line(3), 5, kMessageFillFractionsNotPositive, 1);
  if (fill > 1.0) input_error(c.command(), c.record, c.line(3), 5, kMessageFillFractionsAboveOne, 1);
}
