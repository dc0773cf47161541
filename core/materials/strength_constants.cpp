#include "core/input/message_codes.h"
#include "core/materials/strength_constants.h"

#include "core/materials/type_step_helpers.h"
#include "core/materials/material_curves.h"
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

// The documented range of a constant as given on the card (before a type
// step replaces a 0 by its default or converts units of angles): the check
// sees the value the user typed.
enum GivenRange {
  kNotNegative, kNotPositive, kPositive, kFraction, kPercent, kPoisson, kAngle, kAboveOne, kFlag, kThreeWay, kPlyCount
};

bool within(GivenRange range, double v) {
  switch (range) {
    case kNotNegative: return v >= 0.0;
    case kNotPositive: return v <= 0.0;
    case kPositive: return v > 0.0;
    case kFraction: return v >= 0.0 && v <= 1.0;
    case kPercent: return v >= 0.0 && v <= 100.0;
    case kPoisson: return v >= 0.0 && v < 0.5;
    case kAngle: return v >= 0.0 && v < 90.0;
    case kAboveOne: return v > 1.0;
    case kFlag: return v == 0.0 || v == 1.0;
    case kThreeWay: return v > -0.5 && v < 2.5;  // rounded to 0, 1 or 2
    case kPlyCount: return v > -0.5 && v < 7.5;  // rounded to 0 .. 7
  }
  return false;
}

// Slots of one material type whose given values must lie in one range (0
// ends the list). A 0 that the type step replaces by a default lies in
// every range of this table but kPositive, which is kept for constants
// without a default (divisors, moduli, densities).
struct GivenRanges {
  int type;
  GivenRange range;
  int slots[28];
};

constexpr GivenRanges kGivenRanges[] = {
    {MAT_BERGSTROM_BOYCE, kPositive, {2}},  // K
    // a0, gamma0, tau0, C, m, cdec, Wc, erode, b0, mu_B
    {MAT_BERGSTROM_BOYCE, kNotNegative, {9, 12, 15, 17, 18, 19, 21, 22, 23, 26}},
    {MAT_BERGSTROM_BOYCE, kFraction, {11}},  // vf_max
    {MAT_COMPOSITE, kPositive, {3, 4, 10, 11, 12}},  // Eb, Ec, Gab, Gbc, Gca
    // Sat, Sac, Sbt, Sbc, Sfc, Sfs, S_ab, Sffc, erch, eref
    {MAT_COMPOSITE, kNotNegative, {13, 14, 15, 16, 17, 18, 19, 20, 23, 26}},
    {MAT_COMPOSITE, kFraction, {22}},  // omax
    {MAT_COMPOSITE, kAngle, {34}},  // phic
    {MAT_COMPOSITE_DAMAGE, kPositive, {8, 9, 10}},  // g12, g23, g13
    {MAT_COMPOSITE_DAMAGE, kNotNegative, {23, 28}},  // sffc, ecrh
    {MAT_COMPOSITE_DAMAGE, kAngle, {24}},  // phic
    {MAT_COMPOSITE_DAMAGE, kFraction, {27}},  // omax
    {MAT_COMPOSITE_WOVEN, kPositive, {3, 4, 10, 11, 12}},  // Eb, Ec, Gab, Gbc, Gca
    // Sat, Sac, Sbt, Sbc, Sfc, Sfs, S_ab, Sffc, erch, eref
    {MAT_COMPOSITE_WOVEN, kNotNegative, {13, 14, 15, 16, 17, 18, 19, 20, 23, 26}},
    {MAT_COMPOSITE_WOVEN, kFraction, {22}},  // omax
    {MAT_COMPOSITE_WOVEN, kAngle, {34}},  // phic
    {MAT_CONCRETE, kPositive, {7}},  // K_0
    {MAT_CONCRETE, kNotNegative, {20}},  // G_I
    {MAT_CONCRETE_2018, kPositive, {7}},  // K_0
    {MAT_CONCRETE_2018, kNotNegative, {15, 16, 19, 20}},  // r, k, c, G_I
    {MAT_ELASTIC, kNotNegative, {9, 10, 11}},  // c, cdec, damp
    {MAT_FABRIC, kNotNegative, {8, 11, 12, 13, 23, 24, 26, 27}},  // eps_l, eps_erode, sig_y, p_c, c, xi, eps_0, W_c
    {MAT_FLUID, kNotNegative, {7}},  // shear
    // a positive pressure cut-off keeps pushing a fluid apart however far it
    // has expanded
    {MAT_FLUID, kNotPositive, {4}},  // cutoff
    {MAT_FOAM, kNotNegative, {8, 9}},  // cutoff, damping
    {MAT_FORMING, kFraction, {8, 11, 12}},  // xi, s0, s1
    {MAT_FORMING_R, kFraction, {8}},  // xi
    {MAT_GRANULAR, kNotNegative, {11}},  // B0
    {MAT_GRANULAR_CAP, kFraction, {9}},  // xi
    {MAT_GRANULAR_CAP, kNotNegative, {10, 11, 12}},  // eta, sig_cap, B0
    {MAT_HOEK_BROWN, kPercent, {9}},  // GSI
    {MAT_HYBRIX, kNotNegative, {9, 10, 11, 14}},  // beta, p_buckling, t_0, s_max
    {MAT_HYBRIX, kFraction, {13}},  // s_0
    // (a limit F1, F2 or F3 above 1 keeps its term on or off for the whole reaction)
    {MAT_LEE_TARVER, kNotNegative, {7, 20, 29, 33, 34, 35, 36, 37, 38}},  // A, e0_r, I, F1, F2, F3, G1, G2, L
    {MAT_MCC, kPositive, {7, 10}},  // M, e0
    {MAT_MCC, kNotNegative, {12}},  // pc
    {MAT_METAL, kFraction, {8, 21}},  // xi, softening_limit
    {MAT_METAL, kNotNegative, {9, 11, 15, 17, 22}},  // surface, eps0, s0, evoid, strain_limit
    {MAT_MMC, kFraction, {11, 13}},  // alpha, yield
    {MAT_MMC, kNotNegative, {12, 17, 21}},  // epsp_f, epsv_max, d
    {MAT_MMC, kPositive, {15}},  // K
    {MAT_MULTILAYER_ORTHOTROPIC, kPositive, {4, 8}},  // G12, G13
    {MAT_MULTILAYER_ORTHOTROPIC, kPoisson, {5}},  // pr12
    {MAT_MULTILAYER_ORTHOTROPIC, kNotNegative, {23}},  // c
    {MAT_ORTHOTROPIC_2, kNotNegative, {18}},  // Wc
    {MAT_POWDER_BURN, kPositive, {1, 7, 10}},  // density, cv, cvol
    {MAT_POWDER_BURN, kNotNegative, {9}},  // e0
    {MAT_RIGID, kNotNegative, {2}},  // E (0: 1 for the derived constants)
    {MAT_RIGID, kPoisson, {3}},  // nu
    // sig0, alpha, m, rp, L0, L1, L2, ohm, k, kv1, kv2, M0, Dm0, Qm0, Qv, Qmd,
    // Qg, rho0, rho_rec0, gamma_gb, kg, Mg0, cd, QN, kN, kr
    {MAT_TARNVEL,
     kNotNegative,
     {7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 34, 35, 36}},
    {MAT_TARNVEL, kFraction, {11}},  // fp
    {MAT_TARNVEL, kPositive, {12}},  // r0
    {MAT_TISSUE_DISPERSED, kFraction, {8}},  // f
    {MAT_TISSUE_DISPERSED, kNotNegative, {18}},  // Ef
    {MAT_TRIP, kNotNegative, {28}},  // L_pt
    {MAT_TRIP, kFraction, {31}},  // x_0
    {MAT_VISCOUS_FOAM, kNotNegative, {10, 11, 12, 13, 14, 15}},  // cdec, sig_cap, gamma, stretch_fail, Gs, sig_s
    {MAT_VISCO_PLASTIC, kNotNegative, {13}},  // cdec
    {MAT_ZA, kNotNegative, {19}},  // e0
    // the bulk moduli K1 of the pressure laws of the ceramic and concrete
    // models and the Poisson's ratio of modified Cam-Clay, at their own
    // fields (the frame checks the elastic pair they derive at the fields
    // of the common first card)
    {MAT_JH_CERAMIC, kPositive, {20}},         // K1
    {MAT_HJC_CONCRETE, kPositive, {22}},       // K1
    {MAT_CERAMIC, kPositive, {15}},            // K1
    {MAT_MCC, kPoisson, {2}},                  // nu
    {MAT_POWDER_BURN, kAboveOne, {8}},         // gamma
    // flags and counts: the failure modes of the orthotropic and spatial
    // Johnson-Cook models (1 erodes, 2 or more splits the nodes), the
    // erosion mode and the number of ply directions of the multilayer
    // model (rounded), the recrystallised start of TARNVEL
    {MAT_ORTHOTROPIC, kNotNegative, {15}},     // erode
    {MAT_JC_FIELD, kNotNegative, {20}},        // erode
    {MAT_MULTILAYER_ORTHOTROPIC, kThreeWay, {14}},  // erode
    {MAT_MULTILAYER_ORTHOTROPIC, kPlyCount, {15}},  // ndir
    {MAT_TARNVEL, kFlag, {37}},                // start
    // and the constants whose sign the updates need beyond the documented
    // ranges: the exponent of the fabric's compaction pressure (negative:
    // infinite at zero strain), the decay times of the strain-rate filters
    // of the MMC and high-strength steel models, the exponents of
    // the ignition and growth terms of Lee-Tarver ((1 - F)^b and F^d with a
    // negative exponent are infinite at the start or the end of the
    // reaction) and its JWL exponents (negative: a pressure that falls with
    // the compression)
    {MAT_FABRIC, kNotNegative, {14}},                          // n_c
    {MAT_MMC, kNotNegative, {22}},                             // d_dec
    {MAT_HSS, kNotNegative, {11}},                             // c_dec
    {MAT_LEE_TARVER, kNotNegative, {24, 25, 26, 27, 28, 30, 31, 32}},  // b, c, d, e, g, x, y, z
    {MAT_LEE_TARVER, kNotNegative, {12, 13, 17, 18}},          // R1_u, R2_u, R1_r, R2_r
    // Bergstrom-Boyce: the creep offset xi and the stretch exponent b1 (the
    // stretch term (lambda - 1 + xi)^B and (lambda - 1)^b1 of a stretch near
    // 1 is NaN or infinite otherwise)
    {MAT_BERGSTROM_BOYCE, kNotNegative, {13, 24}},             // xi, b1
    // TRIP: the hardening rates k0 + k1 / T of both phases (a negative rate
    // takes the flow stress sqrt(ss^2 - (ss^2 - s0^2) exp(-k eps)) to NaN) and
    // the coefficient a of the transformation curve 1 / (a g^-b + 1)
    {MAT_TRIP, kNotNegative, {13, 14, 21, 22, 25}},            // k1_0, k1_1, k2_0, k2_1, a_g
};

// Flow-stress curves (slot holding the internal curve index): a value below
// 0 at the start or anywhere after it turns the return over.
struct FlowCurve {
  int type;
  int k;
};

constexpr FlowCurve kFlowCurves[] = {{MAT_FOAM, 7}, {MAT_FORMING_R, 7}};

// A stress that starts at slot `base` and grows by slot `growth` (which may
// be negative: softening) towards its saturation: their sum must not be
// negative. The creep stress tau0 + Q (1 - exp(-C e)) of Bergstrom-Boyce
// below 0 pushes the network-B flow the wrong way.
struct Saturation {
  int type;
  int base;
  int growth;
};

constexpr Saturation kSaturations[] = {{MAT_BERGSTROM_BOYCE, 15, 16}};

}  // namespace

void check_strength_constants(const MaterialStepContext& c) {
  for (const Constraint& r : kConstraints) {
    if (r.type != c.stored_type || c.fcn(r.k) != 0) continue;
    const double v = c.slot(r.k);
    const bool ok = (r.above ? v > r.low : v >= r.low) && v <= r.high;
    if (!ok) type_step::reject_field(c, r.k, kMessageInvalidValue);
  }
  for (const Ordered& r : kOrdered) {
    if (r.type != c.stored_type || c.fcn(r.low) != 0 || c.fcn(r.high) != 0) continue;
    const double high = c.slot(r.high);
    if (high != 0.0 && !(c.slot(r.low) < high)) type_step::reject_field(c, r.high, kMessageInvalidValue);
  }
  for (const GivenRanges& r : kGivenRanges) {
    if (r.type != c.stored_type) continue;
    for (const int k : r.slots) {
      if (k == 0) break;
      if (c.fcn(k) == 0 && !within(r.range, c.card[k])) type_step::reject_field(c, k, kMessageInvalidValue);
    }
  }
  for (const Saturation& r : kSaturations) {
    if (r.type != c.stored_type) continue;
    if (!(c.card[r.base] + c.card[r.growth] >= 0.0)) type_step::reject_field(c, r.growth, kMessageInvalidValue);
  }
  for (const FlowCurve& r : kFlowCurves) {
    if (r.type != c.stored_type) continue;
    const int index = nint(c.slot(r.k));
    double start = 0.0, low = 0.0, high = 0.0;
    if (index == 0 || !material_curve_hooks.value(index, 0.0, start)) continue;
    const bool has_range = material_curve_hooks.minmax_in_interval(index, 0.0, kNoLimit, low, high);
    if (!(start >= 0.0) || (has_range && !(low >= 0.0))) type_step::reject_field(c, r.k, kMessageInvalidValue);
  }
}
