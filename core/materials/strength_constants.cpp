#include "core/input/message_codes.h"
#include "core/materials/strength_constants.h"

#include "core/materials/layout_helpers.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_codes.h"

namespace {

// One constant: slot k of material type `type` lies in [low, high], or in
// (low, high] when `above` is set (NaN fails either way).
struct Constraint {
  int type;
  int k;
  double low;
  double high;
  bool above;
};

constexpr double kAny = kNoLimit;

// Slots as the point updates read them (the headers of the models list
// them). Zero rate constants and temperature exponents mean "off"; the
// reference strain rate has its default by then. Hardening moduli may be
// negative (softening, which the plausibility notes report), and a
// negative transition strain of MAT_JC never applies.
constexpr Constraint kConstraints[] = {
    // A, n, C, m, eps0, cp, k, softening limit, split limit
    {MAT_JC, 7, 0.0, kAny, false},
    {MAT_JC, 9, 0.0, kAny, false},
    {MAT_JC, 10, 0.0, kAny, false},
    {MAT_JC, 11, 0.0, kAny, false},
    {MAT_JC, 14, 0.0, kAny, true},
    {MAT_JC, 15, 0.0, kAny, false},
    {MAT_JC, 16, 0.0, 1.0, false},
    {MAT_JC, 20, 0.0, 1.0, false},
    {MAT_JC, 21, 0.0, kAny, false},
    // A, n, C, m, eps0, cp, k of the spatial variant (each unless a field
    // function gives it)
    {MAT_JC_FIELD, 7, 0.0, kAny, false},
    {MAT_JC_FIELD, 9, 0.0, kAny, false},
    {MAT_JC_FIELD, 10, 0.0, kAny, false},
    {MAT_JC_FIELD, 11, 0.0, kAny, false},
    {MAT_JC_FIELD, 14, 0.0, kAny, true},
    {MAT_JC_FIELD, 15, 0.0, kAny, false},
    {MAT_JC_FIELD, 16, 0.0, 1.0, false},
    // creep: A, n and the exponent k of the creep hardening (c0 and c1 are
    // checked with the creep law; c2 and c3 may soften down to the floor c1 / 2)
    {MAT_CREEP, 7, 0.0, kAny, false},
    {MAT_CREEP, 9, 0.0, kAny, false},
    {MAT_CREEP, 14, 0.0, kAny, false},
    // Voce flow stress: sigma_0, C1, C2 (Q1 and Q2 may soften)
    {MAT_VISCO_PLASTIC, 7, 0.0, kAny, false},
    {MAT_VISCO_PLASTIC, 9, 0.0, kAny, false},
    {MAT_VISCO_PLASTIC, 11, 0.0, kAny, false},
    // and the exponent m of the thermal softening of the visco-plastic and
    // the metal models (negative: infinite at the reference temperature)
    {MAT_VISCO_PLASTIC, 16, 0.0, kAny, false},
    {MAT_METAL, 12, 0.0, kAny, false},
    // Zerilli-Armstrong: sig_g, k_h, l (a grain size under a square root, 0 taking 1), n
    {MAT_ZA, 7, 0.0, kAny, false},
    {MAT_ZA, 8, 0.0, kAny, false},
    {MAT_ZA, 9, 0.0, kAny, false},
    {MAT_ZA, 11, 0.0, kAny, false},
    // high-strength steel: A and n of the flow stress (A + B eps^n) m
    {MAT_HSS, 7, 0.0, kAny, false},
    {MAT_HSS, 9, 0.0, kAny, false},
    // Johnson-Holmquist ceramic: the strengths A (intact) and B (fractured),
    // C, the exponents m and n, the tensile strength T, the share beta of
    // the bulking energy and the damage constants D1, D2. A negative
    // exponent makes the strength at zero pressure infinite.
    {MAT_JH_CERAMIC, 7, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 8, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 9, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 10, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 11, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 13, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 17, 0.0, 1.0, false},
    {MAT_JH_CERAMIC, 18, 0.0, kAny, false},
    {MAT_JH_CERAMIC, 19, 0.0, kAny, false},
    // Ceramic: the intact and fractured strength constants and exponents
    // (a negative exponent makes the strength at zero pressure infinite),
    // the failure strain, the spall strength, the share beta of the bulking
    // energy and the two strength caps
    {MAT_CERAMIC, 7, 0.0, kAny, false},
    {MAT_CERAMIC, 8, 0.0, kAny, false},
    {MAT_CERAMIC, 9, 0.0, kAny, false},
    {MAT_CERAMIC, 10, 0.0, kAny, false},
    {MAT_CERAMIC, 11, 0.0, kAny, false},
    {MAT_CERAMIC, 12, 0.0, kAny, false},
    {MAT_CERAMIC, 18, 0.0, 1.0, false},
    {MAT_CERAMIC, 20, 0.0, kAny, false},
    {MAT_CERAMIC, 21, 0.0, kAny, false},
    // Holmquist-Johnson-Cook concrete: A, B and n of the normalised strength
    // A (1 - D) + B P*^n, the tensile strength, the smallest fracture strain,
    // the strength cap, the crushing and locking pressures and D1
    {MAT_HJC_CONCRETE, 7, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 8, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 9, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 12, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 14, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 15, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 16, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 18, 0.0, kAny, false},
    {MAT_HJC_CONCRETE, 20, 0.0, kAny, false},
    // Lee-Tarver unreacted solid: the hardening exponent of A + B eps^n
    {MAT_LEE_TARVER, 9, 0.0, kAny, false},
    // Orthotropic composite: the strengths along and across the fibres, the
    // shear strength, the residual strength, the fracture toughness and the
    // time constant of the crack growth
    {MAT_ORTHOTROPIC, 9, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 10, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 11, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 12, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 14, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 16, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 17, 0.0, kAny, false},
    {MAT_ORTHOTROPIC, 18, 0.0, kAny, false},
    // Glass: the fracture toughness and the time constant of the crack
    // growth (the flaw strength must be positive, checked with the model)
    {MAT_GLASS, 10, 0.0, kAny, false},
    {MAT_GLASS, 11, 0.0, kAny, false},
};

// Two values of one model in order (MAT_JC checks its temperatures with a
// message of its own): slot `low` below slot `high` when `high` is not 0
// (0: no melting temperature). A reference temperature at or above the
// melting temperature turns the thermal softening factor over or switches
// it off without a word.
struct Ordered {
  int type;
  int low;
  int high;
};

constexpr Ordered kOrdered[] = {
    {MAT_JC_FIELD, 12, 13},
    {MAT_METAL, 13, 14},
    {MAT_VISCO_PLASTIC, 17, 18},
    // HJC concrete: the crushing pressure below the locking pressure (the
    // compaction branch between them would fall; the model's step orders
    // their volumetric strains)
    {MAT_HJC_CONCRETE, 16, 18},
};

}  // namespace

void check_strength_constants(const MaterialStepContext& c) {
  for (const Constraint& r : kConstraints) {
    if (r.type != c.stored_type || c.fcn(r.k) != 0) continue;
    const double v = c.slot(r.k);
    const bool ok = (r.above ? v > r.low : v >= r.low) && v <= r.high;
    if (!ok) layout::reject_field(c, r.k, kMessageInvalidValue);
  }
  for (const Ordered& r : kOrdered) {
    if (r.type != c.stored_type || c.fcn(r.low) != 0 || c.fcn(r.high) != 0) continue;
    const double high = c.slot(r.high);
    if (high != 0.0 && !(c.slot(r.low) < high)) layout::reject_field(c, r.high, kMessageInvalidValue);
  }
}
