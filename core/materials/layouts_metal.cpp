// Per-type steps of the isotropic elastic and metal plasticity materials:
// MAT_ELASTIC, MAT_JC, MAT_METAL, MAT_RIGID, MAT_FORMING, MAT_CREEP,
// MAT_JC_FIELD, MAT_VISCO_PLASTIC and MAT_FORMING_R.
#include <string>
#include <string_view>

#include "core/input/attention.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_type_steps.h"
#include "core/materials/metal.h"
#include "core/mesh/model_counts.h"

// Settles and reports the card values of one material at a time: the steps fill zero slots of the
// context with defaults, echo the settled values to the material report and check those that could
// conflict. Several also leave a yield and a softening sample in the context, taken from a
// parameter or from the yield curve. The defaults come before the echo, so the report shows the
// values in force. The steps also write material_flags, which is shared by the whole model: one
// material can clear gpu_material_update, and no step here sets it again. This pointer is the hook
// through which step_mat_metal resets its field work; null skips the reset.
MetalFieldWorkReset metal_field_work_reset = clear_metal_field_work;

namespace {

// Message numbers that step_mat_jc passes to input_error: T0 above Tm, then a heat capacity and a
// conversion factor that differ from the thermal property.
constexpr int kMessageTemperatureOrder = 80;
constexpr int kMessageHeatCapacity = 198;
constexpr int kMessageConversionFactor = 199;
constexpr int kSuspiciousMaterialFlag = 9;
constexpr double kDefaultConversionFactor = 0.9;

void real_line(std::string_view label, double value, int label_length = 30) {
  echo_real(report_label(label, label_length), value, 30);
}
void int_line(std::string_view label, std::int32_t value) { echo_int(report_label(label), value, 30, 1); }

// The curve line ("<label> (curve ID)" with the user ID of fcn k) when the
// card gave a curve for the parameter, else the value line.
void value_or_reference(std::string_view label, std::string_view suffix, std::int32_t reference, double value) {
  if (reference != 0) {
    // The joined label is a temporary that lives only until int_line returns, so nothing called
    // from here may keep the view.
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
  // Index 0 means no curve and is tested first, so the hook is not asked for it. On this early
  // return the softening sample keeps whatever value it had.
  if (index == 0 || !material_curve_hooks.value(index, 0.0, value)) {
    c.yield_sample = kMissingValue;
    return;
  }
  c.yield_sample = value;
  double low = kNoLimit, high = -kNoLimit;
  // A failed interval search leaves the softening sample as it was; the yield sample is already
  // set by then.
  if (material_curve_hooks.minmax_in_interval(index, 0.0, kNoLimit, low, high)) c.softening_sample = low;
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
  // Printed only when nonzero, as is pc below, so a report without the line means the value is
  // zero.
  if (c.slot(11) != 0) real_line("damp", c.slot(11), 29);
  if (c.slot(12) != 0) real_line("pc", c.slot(12), 29);
}

void step_mat_jc(MaterialStepContext& c) {
  // Heat capacity and conversion factor: the card's values must agree with
  // the thermal property; a zero card value takes the property's.
  double& cp = c.slot(15);
  const double property_cp = c.slot(72);
  if (cp != 0) {
    // The comparison is exact. A property of zero or kNoLimit counts as not given and cannot
    // conflict: card 450 with property 460 raises the message, card 450 with property 0 does not.
    if (property_cp != 0 && property_cp != kNoLimit && property_cp != cp) {
      input_error(c.command(), c.record, c.line(3), 1, kMessageHeatCapacity, 1);
    }
  } else if (property_cp < kNoLimit) {
    cp = property_cp;
  }
  double& k = c.slot(16);
  const double property_k = c.slot(74);
  if (k != 0) {
    if (property_k != 0 && property_k != k) {
      input_error(c.command(), c.record, c.line(3), 2, kMessageConversionFactor, 1);
    }
  } else {
    k = property_k;
  }
  // Must precede the T0 and Tm comparison below: a melting temperature left at zero would
  // otherwise fail it for a positive T0 such as 300.
  if (c.slot(13) == 0) c.slot(13) = kNoLimitSingle;
  if (c.slot(14) == 0) c.slot(14) = c.default_rate;
  // Applied last, so the default is not mistaken for a card value and compared with the property.
  // Card 0 with property 0.85 gives 0.85; only when both are zero does 0.9 apply.
  if (k == 0) k = kDefaultConversionFactor;

  elastic_pair(c);
  constexpr std::string_view kLabels[] = {"A", "B", "n", "C", "m", "T0", "Tm", "eps0", "Cp", "k", "d", "e"};
  for (int i = 0; i < 12; ++i) real_line(kLabels[i], c.slot(7 + i));
  real_line("Transition strain (VadaDiz)", c.slot(19));
  real_line("Thermal softening limit", c.slot(20));
  real_line("Thermal node split limit", c.slot(21));

  // Slot 17 is also the d echoed above, and init_mat_jc turns a zero there into 1. This test
  // therefore needs the card's values: after that set-up it would warn for every material.
  if (c.slot(17) != 0 || c.slot(22) != 0 || c.slot(23) != 0) {
    att_int("The *MAT_JC keyword input has changed from version 2.0. Damage parameters and   ", 0, 80, 0);
    att_int("element erosion flag are defined in *PROP_DAMAGE.                               ", 0, 80, 0);
    att_blank_line();
    raise_warning_flag(kSuspiciousMaterialFlag);
  }
  if (c.slot(12) > c.slot(13)) input_error(c.command(), c.record, c.line(2), 6, kMessageTemperatureOrder, 1);
  c.yield_sample = c.slot(7);
  // With B at or above zero the hardening term cannot take the flow stress below A, so A is its
  // lowest value; a negative B can, and the sample falls to 0.
  c.softening_sample = c.slot(8) >= 0 ? c.slot(7) : 0.0;
}

void step_mat_metal(MaterialStepContext& c) {
  // A zero reference strain rate means one per second, in model time units.
  if (c.slot(11) == 0) c.slot(11) = c.default_rate;
  // Zero in Tm, s0 or the plastic strain limit stands for no limit. Left at zero, each would read
  // as a limit already reached.
  for (const int k : {14, 15, 22}) {
    if (c.slot(k) == 0) c.slot(k) = kNoLimitSingle;
  }
  if (c.slot(17) > 0) material_flags.gpu_material_update = 0;

  elastic_pair(c);
  // The report takes the curve number from the card, while slot 7 serves below as the internal
  // index.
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
  // Runs before the return for curve kinds of 2 and above, so the field work is reset for every
  // material of this type.
  if (metal_field_work_reset != nullptr) metal_field_work_reset(model_counts.field_count);
  const int curve = nint(c.slot(7));
  // An entry of kind 2 or above is not sampled as a yield curve: the yield sample is marked
  // missing and the material update is kept off the GPU.
  if (curve_entry_kind(curve) >= 2) {
    material_flags.gpu_material_update = 0;
    c.yield_sample = kMissingValue;
    return;
  }
  samples_from_yield_curve(c, curve);
}

// Nothing to settle or echo; the context and the samples stay as the caller set them.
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
  // One material of this type turns the output on for the whole model.
  material_flags.creep_strain_output = 1;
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

  // The field functions are evaluated per point through their entry index.
  for (int l = 1; l <= 19; ++l) {
    if (c.fcn(l) == 0) continue;
    const int index = curve_find_first(c.fcn(l));
    if (index != 0) c.fcn(l) = index;
  }
  c.slot(81) = c.slot(20);
  // Both flags are set whatever erode holds, even 0.
  material_flags.node_splitting_flag = 1;
  material_flags.failure_flag = 1;
}

void step_mat_visco_plastic(MaterialStepContext& c) {
  elastic_pair(c);
  constexpr std::string_view kFirst[] = {"sigy", "Q1", "C1", "Q2", "C2"};
  for (int i = 0; i < 5; ++i) real_line(kFirst[i], c.slot(7 + i));
  int_line("lcv", nint(c.card[12]));
  constexpr std::string_view kLast[] = {"cdec", "alpha", "beta", "m", "T0", "Tm"};
  // Slots 13 to 18; slot 12 between the two groups is the curve lcv, echoed from the card.
  for (int i = 0; i < 6; ++i) real_line(kLast[i], c.slot(13 + i));
  const int curve = nint(c.slot(12));
  // Index 0 means no curve and leaves the GPU update as it was.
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
  // The label changes with the source, so the report tells a curve from a constant: slot 9 appears
  // as lc00 with a curve number or as R00 with its value.
  for (const Row& row : kRows) {
    if (c.fcn(row.k) != 0) {
      int_line(row.curve_label, c.fcn(row.k));
    } else {
      real_line(row.value_label, c.slot(row.k));
    }
  }
  real_line("s0", c.slot(12));
  real_line("s1", c.slot(13));
}
