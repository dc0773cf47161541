// Per-type steps of the fluid, foam, rubber, tissue and reacting materials
// and of the user materials: MAT_FLUID, MAT_FOAM, MAT_MOONEY_RIVLIN,
// MAT_TISSUE_DISPERSED, MAT_BERGSTROM_BOYCE, MAT_VISCOUS_FOAM,
// MAT_POWDER_BURN, MAT_LEE_TARVER and MAT_USER_1 .. MAT_USER_PYTHON_5.
//
// Four of these types give no Young's modulus and Poisson's ratio; their
// steps write the equivalent values into slots 2 and 3 and hand G and K to
// the frame, which stores them in slots 43 and 44.
//
// Besides the report lines, each step rejects the parameters that a point
// update or initialiser divides by when they are given as 0 (or would leave
// a zero, negative or non-finite divisor): message 256 at the card position
// of the offending field.
#include <cmath>
#include <string_view>

#include "core/extensions/user_helpers.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/type_step_helpers.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_type_steps.h"
#include "core/materials/soft_models.h"
#include "core/mesh/material_codes.h"

namespace {

using namespace type_step;


void elastic_pair(const MaterialStepContext& c) {
  real_line("Young's modulus", c.slot(2));
  real_line("Poisson's ratio", c.slot(3));
}

}  // namespace

void step_mat_fluid(MaterialStepContext& c) {
  if (c.slot(4) == 0.0) c.slot(4) = -kNoLimit;
  real_rows(c, {{2, "Bulk modulus"}, {3, "Viscosity"}, {4, "Pressure cut-off"}, {7, "Artificial shear stiffness"}});
  // The pressure and the time step use the bulk modulus.
  require_positive(c, 2);
  // A negative viscosity would feed energy into every flow.
  require_not_negative(c, {3});
}

void step_mat_foam(MaterialStepContext& c) {
  elastic_pair(c);
  int_line("lcid", trunc_int(c.card[7]));
  real_line("Tensile stress cutoff", c.slot(8));
  real_line("Damping coefficient", c.slot(9));
}

void step_mat_mooney_rivlin(MaterialStepContext& c) {
  real_rows(c, {{2, "Bulk modulus"},
                {7, "C1"},
                {8, "C2"},
                {9, "G1"},
                {10, "beta1"},
                {11, "G2"},
                {12, "beta2"},
                {13, "G3"},
                {14, "beta3"},
                {15, "G4"},
                {16, "beta4"}});
  // The equivalent Poisson's ratio divides by K; the viscous time-step term
  // divides by E rho.
  require_positive(c, 1);
  require_positive(c, 2);
  // A negative Prony modulus or relaxation time makes the viscous stress
  // grow without bound, in any of the ten terms.
  require_not_negative(c, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
  const double K = c.slot(2);
  const double E = 6.0 * (c.slot(7) + c.slot(8));
  const double nu = (3.0 * K - E) / (6.0 * K);
  if (!(E > 0.0)) reject_field(c, 7);
  if (!(nu >= 0.0 && nu <= 0.5)) {
    input_error_value(c.command(), c.record, 0, 0, kMessageInconsistentElasticProperties, 1, c.user_id);
  }
  c.slot(2) = E;
  c.slot(3) = nu;
  c.E = E;
  c.nu = nu;
  c.G = E / (2.0 * (1.0 + nu));
  c.K = K;
}

void step_mat_tissue_dispersed(MaterialStepContext& c) {
  real_rows(c, {{2, "Isotropic shear modulus"}, {7, "zeta"}, {8, "f"}, {9, "kappa"}});
  int_line("Type", nint(c.slot(15)));
  real_rows(c, {{16, "(A/H0)"}, {17, "(B/R0)"}, {18, "Ef"}});
  int_line("Number of fibers", nint(c.slot(19)));
  real_line("theta", c.slot(20));
  int_line("Stiffness calculation", nint(c.slot(21)));
  int_line("Texture", nint(c.slot(23)));
  // The time step needs a density and the matrix its shear and bulk moduli;
  // the crimped law divides by the crimp amplitude ratio.
  require_positive(c, {1, 2, 9});
  if (nint(c.slot(15)) == 1) require_positive(c, 16);
  const double E = std::fmax(2.0 * c.slot(2), c.slot(18));
  c.nu = 0.0;
  c.E = E;
  c.G = E / 2.0;
  c.K = c.slot(9);
}

void step_mat_bergstrom_boyce(MaterialStepContext& c) {
  real_rows(c, {{2, "bulk"},
                {7, "mu"},
                {8, "lam_lock"},
                {9, "a0"},
                {10, "a1"},
                {11, "vf_max"},
                {12, "gamma0"},
                {13, "xi"},
                {14, "B"},
                {15, "tau0"},
                {16, "Q"},
                {17, "C"},
                {18, "m"},
                {19, "cdec"},
                {20, "beta"},
                {21, "Wc"}});
  int_line("erode", trunc_int(c.slot(22)));
  real_rows(c, {{23, "b0"}, {24, "b1"}, {25, "b2"}});
  // The chain stretch is divided by the locking stretch, the energy by W0
  // (zero for a locking stretch of 1 or less).
  require_positive(c, 7);
  const double lam_L = c.slot(8);
  const double beta_L = lam_L > 1.0 ? inverse_langevin(1.0 / lam_L) : 0.0;
  const double W0 = lam_L * (beta_L + lam_L * std::log(beta_L / std::sinh(beta_L)));
  if (!(lam_L > 1.0) || !(W0 > 0.0) || !std::isfinite(W0)) reject_field(c, 8);
  const double mu = c.slot(7);
  c.K = c.slot(2);
  c.G = mu;
  c.E = 3.0 * mu;
  c.nu = 0.49;
  c.slot(2) = c.E;
  c.slot(3) = 0.49;
}

void step_mat_viscous_foam(MaterialStepContext& c) {
  if (c.slot(11) == 0.0) c.slot(11) = kNoLimit;
  elastic_pair(c);
  real_line("eta", c.slot(7));
  int_line("lc_e", nint(c.card[8]));
  int_line("lc_v", nint(c.card[9]));
  real_rows(c, {{10, "cdec"}, {11, "sig_cap"}, {12, "gamma"}});
  // Full densification at the volume ratio 1 - eta, whose logarithm divides.
  if (!(c.slot(7) > 0.0 && c.slot(7) < 1.0)) reject_field(c, 7);
}

void step_mat_powder_burn(MaterialStepContext& c) {
  real_rows(c, {{7, "cv"}, {8, "gamma"}, {9, "e0"}, {10, "cvol"}});
  int_line("lcid", trunc_int(c.card[11]));
  real_rows(c, {{12, "T0"}, {13, "p0"}});
  material_flags.powder_burn = 1;
}

void step_mat_lee_tarver(MaterialStepContext& c) {
  material_flags.burn_fraction_output = 1;
  real_line("Shear modulus", c.card[2]);
  real_rows(c, {{7, "A"},     {8, "B"},     {9, "n"},      {10, "A_u"},   {11, "B_u"},  {12, "R1_u"},
                {13, "R2_u"}, {14, "ohm_u"}, {15, "A_r"},  {16, "B_r"},   {17, "R1_r"}, {18, "R2_r"},
                {19, "ohm_r"}, {20, "e0_r"}, {21, "p0"},   {23, "a"},     {24, "b"},    {25, "c"},
                {26, "d"},    {27, "e"},    {28, "g"},     {29, "I"},     {30, "x"},    {31, "y"},
                {32, "z"},    {33, "F1"},   {34, "F2"},    {35, "F3"},    {36, "G1"},   {37, "G2"},
                {38, "L"}});
  // The energies per volume of both phases are divided by their Gruneisen
  // factors; the bulk viscosity by the density.
  if (c.slot(14) == 0.0 || !std::isfinite(c.slot(14))) reject_field(c, 14);
  if (c.slot(19) == 0.0 || !std::isfinite(c.slot(19))) reject_field(c, 19);
  require_positive(c, 1);
  c.slot(2) = c.E;
  c.slot(3) = c.nu;
}

void step_mat_user(MaterialStepContext& c) {
  elastic_pair(c);
  static constexpr std::string_view kLabels[] = {"c1", "c2",  "c3",  "c4",  "c5",  "c6",  "c7",  "c8",
                                                 "c9", "c10", "c11", "c12", "c13", "c14", "c15", "c16"};
  for (int i = 1; i <= 16; ++i) real_line(kLabels[i - 1], c.slot(6 + i));
  const int t = c.stored_type - MAT_USER_1;  // 0 .. 9
  const std::int32_t e = user_material_declarations.erosion[t];
  // A declared slot outside the record is an input error naming the
  // material; it would otherwise read or write beyond the record.
  auto check_slot = [&](std::int32_t k) {
    if (k < 1 || k > kMaterialSlots) {
      input_error_value(c.command(), c.record, 0, 0, kMessageInvalidValue, 1, k);
    }
  };
  if (e < 0) {
    check_slot(-e);
    c.slot(81) = c.slot(-e);
  } else {
    c.slot(81) = static_cast<double>(static_cast<float>(e));
  }
  for (int l = 0; l < kUserCurveSlots; ++l) {
    const std::int32_t k = user_material_declarations.curve_slots[t][l];
    if (k == 0) continue;
    check_slot(k);
    const std::int32_t id = nint(c.slot(k));
    const int index = id == 0 ? 0 : curve_find_last(id);
    if (index == 0) {
      const CardPosition at = parameter_card_position(k);
      input_error(c.command(), c.record, c.line(at.line), at.field, kMessageInvalidCurveId, 1);
    }
    c.slot(k) = as_float_slot(index);
  }
  material_flags.damage_flag = 1;
  material_flags.node_splitting_flag = 1;
  material_flags.failure_flag = 1;
}
