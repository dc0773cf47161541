// Per-type steps of the isotropic elastic and metal plasticity materials:
// MAT_ELASTIC, MAT_JC, MAT_METAL, MAT_RIGID, MAT_FORMING, MAT_CREEP,
// MAT_JC_FIELD, MAT_VISCO_PLASTIC and MAT_FORMING_R, and of the cable,
// rebar and advanced metal materials: MAT_CABLE, MAT_REBAR, MAT_ZA,
// MAT_TRIP, MAT_HSS and MAT_TARNVEL.
#include <string>
#include <string_view>

#include "core/expressions/curves.h"
#include "core/input/attention.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/type_step_helpers.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_type_steps.h"
#include "core/materials/metal.h"
#include "core/materials/tarnvel.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"

MetalFieldWorkReset metal_field_work_reset = clear_metal_field_work;

namespace {

constexpr int kSuspiciousMaterialFlag = 9;
constexpr double kDefaultConversionFactor = 0.9;

void real_line(std::string_view label, double value, int label_length = 30) {
  echo_real(fitted_report_label(label, label_length), value, 30);
}
void int_line(std::string_view label, std::int32_t value) { echo_int(fitted_report_label(label), value, 30, 1); }

// The curve line ("<label> (curve ID)" with the user ID of fcn k) when the
// card gave a curve for the parameter, else the value line.
void value_or_reference(std::string_view label, std::string_view suffix, std::int32_t reference, double value) {
  if (reference != 0) {
    int_line(std::string(label) + std::string(suffix), reference);
  } else {
    real_line(label, value);
  }
}

// The user's card value of slot k and what the report shows for it: E and
// nu as the frame settled them for slots 2 and 3.
double shown_value(const MaterialStepContext& c, int k) {
  if (k == 2) return c.E;
  if (k == 3) return c.nu;
  return c.slot(k);
}

void elastic_pair(const MaterialStepContext& c) {
  real_line("Young's modulus", c.E);
  real_line("Poisson's ratio", c.nu);
}

// Yield and softening samples from the yield curve (internal index): its
// value at 0 and its smallest ordinate over [0, 1e20]. Without curve values
// the yield sample is the mark of a missing value.
void samples_from_yield_curve(MaterialStepContext& c, int index) {
  double value = 0;
  if (index == 0 || !material_curve_hooks.value(index, 0.0, value)) {
    c.yield_sample = kMissingValue;
    return;
  }
  c.yield_sample = value;
  double low = kNoLimit, high = -kNoLimit;
  if (material_curve_hooks.minmax_in_interval(index, 0.0, kNoLimit, low, high)) c.softening_sample = low;
  // A yield stress below 0 anywhere on the curve (or NaN) turns the return
  // over: an input error at the curve's field.
  if (!(value >= 0.0) || low < 0.0 || low != low) type_step::reject_field(c, 7, kMessageInvalidValue);
}

void unusual_value(std::string_view text, std::int32_t id, std::string_view value_label, double value) {
  att_int(text, id, static_cast<int>(text.size()), 10);
  att_real(value_label, value, static_cast<int>(value_label.size()), 12);
  att_blank_line();
  raise_warning_flag(kSuspiciousMaterialFlag);
}

}  // namespace

void step_mat_elastic(MaterialStepContext& c) {
  elastic_pair(c);
  real_line("a", c.slot(7));
  real_line("b", c.slot(8));
  real_line("c", c.slot(9));
  real_line("cdec", c.slot(10));
  if (c.slot(11) != 0) real_line("damp", c.slot(11), 29);
  if (c.slot(12) != 0) real_line("pc", c.slot(12), 29);
}

void step_mat_jc(MaterialStepContext& c) {
  // Heat capacity and conversion factor: the card's values must agree with
  // the thermal property; a zero card value takes the property's.
  double& cp = c.slot(15);
  const double property_cp = c.slot(72);
  if (cp != 0) {
    if (property_cp != 0 && property_cp != kNoLimit && property_cp != cp) {
      input_error(c.command(), c.record, c.line(3), 1, kMessageDifferentHeatCapacities, 1);
    }
  } else if (property_cp < kNoLimit) {
    cp = property_cp;
  }
  double& k = c.slot(16);
  const double property_k = c.slot(74);
  if (k != 0) {
    if (property_k != 0 && property_k != k) {
      input_error(c.command(), c.record, c.line(3), 2, kMessageDifferentHeatConversionFactors, 1);
    }
  } else {
    k = property_k;
  }
  if (c.slot(13) == 0) c.slot(13) = kNoLimitSingle;
  if (c.slot(14) == 0) c.slot(14) = c.default_rate;
  if (k == 0) k = kDefaultConversionFactor;

  elastic_pair(c);
  constexpr std::string_view kLabels[] = {"A", "B", "n", "C", "m", "T0", "Tm", "eps0", "Cp", "k", "d", "e"};
  for (int i = 0; i < 12; ++i) real_line(kLabels[i], c.slot(7 + i));
  real_line("Transition strain (VadaDiz)", c.slot(19));
  real_line("Thermal softening limit", c.slot(20));
  real_line("Thermal node split limit", c.slot(21));

  if (c.slot(17) != 0 || c.slot(22) != 0 || c.slot(23) != 0) {
    att_int("The *MAT_JC keyword input has changed from version 2.0. Damage parameters and   ", 0, 80, 0);
    att_int("element erosion flag are defined in *PROP_DAMAGE.                               ", 0, 80, 0);
    att_blank_line();
    raise_warning_flag(kSuspiciousMaterialFlag);
  }
  if (c.slot(12) > c.slot(13)) input_error(c.command(), c.record, c.line(2), 6, kMessageReferenceTemperatureAboveMelting, 1);
  c.yield_sample = c.slot(7);
  c.softening_sample = c.slot(8) >= 0 ? c.slot(7) : 0.0;
}

void step_mat_metal(MaterialStepContext& c) {
  // A zero reference strain rate means one per second, in model time units.
  if (c.slot(11) == 0) c.slot(11) = c.default_rate;
  for (const int k : {14, 15, 22}) {
    if (c.slot(k) == 0) c.slot(k) = kNoLimitSingle;
  }
  if (c.slot(17) > 0) material_flags.gpu_material_update = 0;

  elastic_pair(c);
  int_line("lcid", trunc_int(c.card[7]));
  real_line("xi", c.slot(8));
  int_line("n", nint(c.slot(9)));
  constexpr std::string_view kLabels[] = {"C", "eps0", "m", "T0", "Tm", "s0", "s1", "evoid"};
  for (int i = 0; i < 8; ++i) real_line(kLabels[i], c.slot(10 + i));
  real_line("Thermal softening limit", c.slot(21));
  real_line("Plastic strain limit", c.slot(22));

  if (c.slot(12) > 10) {
    unusual_value("Unusual thermal softening parameter of material with id ", c.user_id, "  m = ", c.slot(12));
  }
  if (metal_field_work_reset != nullptr) metal_field_work_reset(model_counts.field_count);
  const int curve = nint(c.slot(7));
  if (curve_entry_kind(curve) >= 2) {
    material_flags.gpu_material_update = 0;
    c.yield_sample = kMissingValue;
    return;
  }
  samples_from_yield_curve(c, curve);
}

void step_mat_rigid(MaterialStepContext&) {}

void step_mat_forming(MaterialStepContext& c) {
  elastic_pair(c);
  int_line("lcid", trunc_int(c.card[7]));
  real_line("xi", c.slot(8));
  real_line("a0", c.slot(9));
  real_line("a1", c.slot(10));
  constexpr std::string_view kLabels[] = {"e11", "e22", "e33", "s11", "s22", "s33"};
  for (int i = 0; i < 6; ++i) real_line(kLabels[i], c.slot(15 + i));
  samples_from_yield_curve(c, nint(c.slot(7)));
}

void step_mat_creep(MaterialStepContext& c) {
  struct Row {
    int k;
    std::string_view label;
  };
  constexpr Row kRows[] = {{2, "Young's modulus"}, {3, "Poisson's ratio"}, {7, "A"},   {8, "B"}, {9, "n"},
                           {10, "c0"},             {11, "c1"},            {12, "c2"}, {13, "c3"}};
  for (const Row& row : kRows) value_or_reference(row.label, " (curve ID)", c.fcn(row.k), shown_value(c, row.k));
  material_flags.creep_strain_output = 1;
  // The creep rate is a power c0 of the stress over c1 (0 takes the
  // initialiser's default); a negative exponent or reference stress has no
  // creep law.
  if (c.fcn(10) == 0) type_step::require_not_negative(c, {10});
  if (c.fcn(11) == 0) type_step::require_not_negative(c, {11});
}

void step_mat_jc_field(MaterialStepContext& c) {
  if (c.slot(14) == 0) c.slot(14) = c.default_rate;

  value_or_reference("Density", " (function)", c.fcn(1), c.slot(1));
  struct Row {
    int k;
    std::string_view label;
  };
  constexpr Row kRows[] = {{2, "Young's modulus"}, {3, "Poisson's ratio"}, {7, "A"},    {8, "B"},
                           {9, "n"},               {10, "C"},             {11, "m"},   {12, "T0"},
                           {13, "Tm"},             {14, "eps0"},          {15, "Cp"},  {16, "k"},
                           {17, "Wc0"},            {18, "c1"},            {19, "c2"}};
  for (const Row& row : kRows) value_or_reference(row.label, " (function)", c.fcn(row.k), shown_value(c, row.k));
  int_line("erode", nint(c.slot(20)));
  // The constants that no field function replaces.
  type_step::require_elastic_constants(c, c.fcn(1) == 0 ? 1 : 0, c.fcn(2) == 0 ? 2 : 0, c.fcn(3) == 0 ? 3 : 0);

  // The field functions are evaluated per point through their entry index;
  // a function ID that names no entry is an input error (kept as it is, the
  // user ID would later be taken for an index).
  for (int l = 1; l <= 19; ++l) {
    if (c.fcn(l) == 0) continue;
    const int index = curve_find_first(c.fcn(l));
    if (index == 0) {
      const CardPosition at = parameter_card_position(l);
      input_error(c.command(), c.record, c.line(at.line), at.field, kMessageInvalidCurveId, 1);
    }
    c.fcn(l) = index;
  }
  c.slot(81) = c.slot(20);
  material_flags.node_splitting_flag = 1;
  material_flags.failure_flag = 1;
}

void step_mat_visco_plastic(MaterialStepContext& c) {
  elastic_pair(c);
  constexpr std::string_view kFirst[] = {"sigy", "Q1", "C1", "Q2", "C2"};
  for (int i = 0; i < 5; ++i) real_line(kFirst[i], c.slot(7 + i));
  int_line("lcv", nint(c.card[12]));
  constexpr std::string_view kLast[] = {"cdec", "alpha", "beta", "m", "T0", "Tm"};
  for (int i = 0; i < 6; ++i) real_line(kLast[i], c.slot(13 + i));
  const int curve = nint(c.slot(12));
  if (curve != 0 && curve_entry_kind(curve) >= 2) material_flags.gpu_material_update = 0;
}

void step_mat_forming_r(MaterialStepContext& c) {
  elastic_pair(c);
  int_line("lcid", nint(c.card[7]));
  struct Row {
    int k;
    std::string_view curve_label;
    std::string_view value_label;
  };
  constexpr Row kRows[] = {{8, "lcxi", "xi"}, {9, "lc00", "R00"}, {10, "lc45", "R45"}, {11, "lc90", "R90"}};
  for (const Row& row : kRows) {
    if (c.fcn(row.k) != 0) {
      int_line(row.curve_label, c.fcn(row.k));
    } else {
      real_line(row.value_label, c.slot(row.k));
    }
  }
  real_line("s0", c.slot(12));
  real_line("s1", c.slot(13));
  // The yield function takes square roots of the R-values: a value given
  // in place of a curve (0 takes the default 1) must not be negative.
  for (int k = 9; k <= 11; ++k) {
    if (c.fcn(k) == 0) type_step::require_not_negative(c, {k});
  }
}

// ------------------------------------------------ cable, rebar, advanced metal

namespace {

struct SlotRow {
  int k;
  std::string_view label;
};

void slot_lines(const MaterialStepContext& c, const SlotRow* rows, int count) {
  for (int i = 0; i < count; ++i) real_line(rows[i].label, c.slot(rows[i].k));
}

// E and nu as a curve line or a value line.
void elastic_pair_or_curves(const MaterialStepContext& c) {
  value_or_reference("Young's modulus", " (curve ID)", c.fcn(2), c.E);
  value_or_reference("Poisson's ratio", " (curve ID)", c.fcn(3), c.nu);
}

}  // namespace

void step_mat_cable(MaterialStepContext& c) {
  elastic_pair(c);
  real_line("Ef", c.slot(7));
  real_line("Ef2", c.slot(8));
  // Tension-only fibres: 0 leaves them out, a negative modulus would pull
  // the stretched cable together.
  type_step::require_not_negative(c, {7, 8});
}

void step_mat_rebar(MaterialStepContext& c) {
  real_line("Young's modulus", c.E);
  int_line("lcid", trunc_int(c.card[7]));
  constexpr SlotRow kRows[] = {{8, "C"}, {9, "eps0"}, {10, "Wc"}, {11, "tauf"}};
  slot_lines(c, kRows, 4);
  int_line("bend", nint(c.slot(12)));
  // Rate exponent, reference rate (0: rate independent), work to failure
  // (0: no damage) and bond strength (0: unlimited) are never negative.
  type_step::require_not_negative(c, {8, 9, 10, 11});
  // The plastic return divides by the hardening slope plus E: a tabulated
  // hardening curve may not soften as steeply as the elastic line (a modulus
  // that is not positive has its own message).
  const int curve = nint(c.slot(7));
  if (curve > 0 && c.E > 0.0 && curve_record(curve)[curve_int::kind] == kCurveTabulated) {
    const std::int32_t* rec = curve_record(curve);
    for (std::int64_t p = rec[curve_int::first_point]; p < rec[curve_int::last_point]; ++p) {
      const double* a = curve_pair(p);
      const double* b = curve_pair(p + 1);
      if (b[0] > a[0] && !((b[1] - a[1]) / (b[0] - a[0]) + c.E > 0.0)) {
        type_step::reject_field(c, 7, kMessageInvalidValue);
        break;
      }
    }
  }
}

void step_mat_za(MaterialStepContext& c) {
  // A zero reference strain rate means one per second in model time units.
  if (c.slot(19) == 0) c.slot(19) = c.default_rate;
  if (c.slot(9) == 0) c.slot(9) = 1.0;
  elastic_pair_or_curves(c);
  constexpr SlotRow kRows[] = {{7, "sig_g"},    {8, "k_h"},      {9, "l"},       {10, "K"},
                               {11, "n"},       {12, "B"},       {13, "B0"},     {15, "alpha_0"},
                               {16, "alpha_1"}, {17, "beta_0"},  {18, "beta_1"}, {19, "e0"}};
  slot_lines(c, kRows, 12);
  // The model heats by plastic work and reads its heat capacity.
  if (nint(c.slot(5)) == 0) {
    input_error(c.command(), c.record, c.line(1), 6, kMessageThermalPropertyIdMissing, 1);
  }
}

void step_mat_trip(MaterialStepContext& c) {
  if (c.slot(32) == 0) c.slot(32) = 1.0;
  elastic_pair_or_curves(c);
  constexpr SlotRow kFirst[] = {{7, "a1_0"},  {8, "b1_0"},  {9, "alpha1_0"},  {10, "a1_s"},   {11, "b1_s"},
                                {12, "alpha1_s"}, {13, "k1_0"}, {14, "k1_1"}, {15, "a2_0"},   {16, "b2_0"},
                                {17, "alpha2_0"}, {18, "a2_s"}, {19, "b2_s"}, {20, "alpha2_s"}, {21, "k2_0"},
                                {22, "k2_1"},     {23, "M_s"},  {24, "cmpdff"}, {25, "a_g"},   {26, "b_g"}};
  slot_lines(c, kFirst, 20);
  int_line("idlc", nint(c.card[27]));
  constexpr SlotRow kLast[] = {{28, "L_pt"}, {31, "x_0"}, {32, "trip_sf"}};
  slot_lines(c, kLast, 3);
  // E and nu where they are constants (not curves over temperature).
  type_step::require_elastic_constants(c, 1, c.fcn(2) == 0 ? 2 : 0, c.fcn(3) == 0 ? 3 : 0);
  // The initial and saturation stresses of both phases divide by their
  // alpha: a flow stress asinh(...) / alpha needs alpha above 0.
  type_step::require_positive(c, {9, 12, 17, 20});
  material_flags.martensite_output = 1;
  material_flags.trip_material = 1;
}

void step_mat_hss(MaterialStepContext& c) {
  elastic_pair_or_curves(c);
  value_or_reference("A", " (curve ID)", c.fcn(7), c.slot(7));
  value_or_reference("B", " (curve ID)", c.fcn(8), c.slot(8));
  value_or_reference("n", " (curve ID)", c.fcn(9), c.slot(9));
  if (c.fcn(10) != 0) {
    int_line("viscous stress (curve ID)", c.fcn(10));
  } else {
    real_line("c", c.slot(10));
  }
  constexpr SlotRow kRows[] = {{11, "c_dec"},     {12, "triax"},     {13, "hosford"},  {15, "edot_soft"},
                               {16, "eps0_soft"}, {17, "C_soft"},    {18, "eta_soft"}, {19, "Tmax_soft"},
                               {20, "Lref_soft"}, {23, "c_rate"},    {24, "edot_rate"}};
  slot_lines(c, kRows, 11);
  c.slot(43) = c.G;
  c.slot(44) = c.K;
}

void step_mat_tarnvel(MaterialStepContext& c) {
  elastic_pair_or_curves(c);
  constexpr std::string_view kLabels[] = {"sig0", "alpha", "m",   "rp",  "fp",  "r0",  "L0",
                                          "L1",   "L2",    "ohm", "k",   "kv1", "kv2", "M0",
                                          "Dm0",  "Qm0",   "Qv",  "Qmd", "Qg",  "rho0", "rho_rec0"};
  for (int i = 0; i < 21; ++i) real_line(kLabels[i], c.slot(7 + i));
  int_line("Burgers vector (curve ID)", nint(c.card[28]));
  constexpr std::string_view kLast[] = {"gamma_gb", "kg", "Mg0", "cd", "cm", "QN", "kN", "kr"};
  for (int i = 0; i < 8; ++i) real_line(kLast[i], c.slot(29 + i));
  // The activation energies are given in the model's units.
  c.slot(kTarnvelGasConstantSlot) = gas_constant(c.unit_system);
}
