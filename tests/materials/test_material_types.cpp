// Per-type steps and frame rules: curve resolution, derived elastic
// constants, failure presets, defaults, warnings and report lines of the
// elastic, Johnson-Cook and metal plasticity family and of the cable, rebar
// and advanced metal materials.
#include "material_test_support.h"
#include "core/mesh/material_codes.h"

using material_test::lines;
using material_test::MaterialSetup;

namespace {

// Three curve entries: 1 = curve 7 (tabulated, 1e11 at 0), 2 = function 5
// (of time), 3 = curve 12 (tabulated, 3e8 at 0, smallest ordinate 1e8).
struct FakeEntry {
  // The id is the number a deck writes and kind is 1 for a tabulated curve or 2 for a function;
  // the two ordinates are all that the fake hooks below can report about an entry.
  int id, kind;
  double at_zero, smallest;
};
constexpr FakeEntry kEntries[] = {{7, 1, 1.0e11, 1.0e11}, {5, 2, 0.0, 0.0}, {12, 1, 3.0e8, 1.0e8}};

int fake_count() { return 3; }
// Returns the 1-based position of the entry, the number that resolved slots hold, or 0 when no
// entry has the ID: 12 gives 3 and 99 gives 0. With last set, the scan runs on and keeps the final
// match; the IDs here are unique, so both modes agree.
int fake_find(int id, bool last) {
  int found = 0;
  for (int i = 1; i <= 3; ++i) {
    if (kEntries[i - 1].id == id) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}
// An index outside 1 to 3 gives kind 0, so the 0 of a failed search may be passed here. The value
// and range hooks below index the table directly and need a valid index.
int fake_kind(int index) { return index >= 1 && index <= 3 ? kEntries[index - 1].kind : 0; }
// The abscissa is ignored: whatever the argument, the answer is the ordinate at 0.
bool fake_value(int index, double, double& result) {
  result = kEntries[index - 1].at_zero;
  return true;
}
// The range of abscissas is ignored too, and the ordinate at 0 serves as the upper bound. Curve 12
// therefore reports 1e8 to 3e8, which is what drives the softening note.
bool fake_minmax(int index, double, double, double& low, double& high) {
  low = kEntries[index - 1].smallest;
  high = kEntries[index - 1].at_zero;
  return true;
}

class MaterialTypes : public MaterialSetup {
 protected:
  // The hooks go in after the base set-up and before a deck is run, so curve references resolve
  // against the fake entries. Tests that run several decks call this again between them to start
  // from a fresh state.
  void SetUp() override {
    MaterialSetup::SetUp();
    material_curve_hooks = {fake_count, fake_find, fake_kind, fake_value, fake_minmax};
  }
  // The expected lines are searched as one joined string, so they must stand next to each other in
  // the report and in this order; a missing, extra or reordered line in between fails the check.
  static bool has(const std::string& text, std::initializer_list<std::string_view> expected) {
    return text.find(lines(expected)) != std::string::npos;
  }
};

}  // namespace

TEST_F(MaterialTypes, MetalYieldCurveDefaultsAndWarnings) {
  // The first data line fills the slots from 1 (density) and the second those from 7, so 12.0 is
  // the curve in slot 7, 2.5 the exponent n in slot 9 and the last 12.0 the thermal exponent m in
  // slot 12. The unit system is given because the plausibility notes depend on it.
  run("*UNIT_SYSTEM\n         1\n"
      "*MAT_METAL\n\"m\"\n1, 7850.0, 2.1e11, 0.3\n12.0, 0.0, 2.5, 0.0, 0.0, 12.0\n");
  EXPECT_EQ(slot(1, 7), 3.0);  // entry index of curve 12
  EXPECT_EQ(slot(1, 11), 1.0);
  // Fields left at zero become 1e20 in single precision, whose exact value is the number written
  // here; a double 1e20 would not compare equal. Slots 14, 15 and 22 are Tm, s0 and the plastic
  // strain limit.
  EXPECT_EQ(slot(1, 14), 1.0000000200408773e20);
  EXPECT_EQ(slot(1, 15), 1.0000000200408773e20);
  EXPECT_EQ(slot(1, 22), 1.0000000200408773e20);
  // The slot keeps 2.5 although the report prints n as 3: rounding belongs to the report and must
  // not reach the stored value.
  EXPECT_EQ(slot(1, 9), 2.5);
  EXPECT_EQ(material_flags.gpu_material_update, 1);
  const std::string text = report();
  EXPECT_TRUE(has(text, {"  Poisson's ratio             0.3", "  lcid                        12",
                         "  xi                          0.", "  n                           3",
                         "  C                           0.", "  eps0                        1.",
                         "  m                           12.", "  T0                          0.",
                         "  Tm                          1.0000E+20", "  s0                          1.0000E+20",
                         "  s1                          0.", "  evoid                       0.",
                         "  Thermal softening limit     0.", "  Plastic strain limit        1.0000E+20", ""}))
      << text;
  const std::string log = attention_log();
  EXPECT_NE(log.find("Unusual thermal softening parameter of material with id 1"), std::string::npos) << log;
  EXPECT_NE(log.find("  m = "), std::string::npos);
  // The smallest ordinate 1e8 is below half the yield stress 3e8.
  EXPECT_NE(log.find("Unusual softening in material with id 1"), std::string::npos);
  // A yield stress of 3e8 and a density of 7850 are plausible in this unit system, so the log must
  // hold the two softening notes without these.
  EXPECT_EQ(log.find("Unusual yield stress"), std::string::npos);
  EXPECT_EQ(log.find("Unusual density"), std::string::npos);
  EXPECT_EQ(warning_flags[9], 1);
}

TEST_F(MaterialTypes, AnalyticYieldCurveLeavesTheGpuAndSkipsYieldWarnings) {
  // The 5.0 names function 5, entry 2, which is of kind 2. The unit system is given, so the
  // absence of notes comes from the kind of the curve and not from skipped plausibility checks.
  run("*UNIT_SYSTEM\n         1\n*MAT_METAL\n1, 7850.0, 2.1e11, 0.3\n5.0\n");
  EXPECT_EQ(slot(1, 7), 2.0);
  EXPECT_EQ(material_flags.gpu_material_update, 0);
  EXPECT_EQ(attention_log().find("Unusual"), std::string::npos);
}

TEST_F(MaterialTypes, CurveGivenElasticConstantsOfCreep) {
  parse("*MAT_CREEP\n1, 7850.0, 2.1e11, 0.3\n1.0, 2.0\n");
  // References are set between parse and setup because setup is what turns the user ID into an
  // entry index. Slot 2 then takes its value from curve 7 instead of the 2.1e11 on the card.
  set_material_reference(1, 2, 7.0);  // Young's modulus from curve 7
  setup();
  EXPECT_EQ(slot(1, 22), 1.0);
  EXPECT_EQ(slot(1, 23), 0.0);
  // G = E / (2 (1 + nu)) with nu = 0.3 divides by 2.6. Slot 43 uses the curve's 1e11 and gives
  // about 3.85e10; slot 42 uses the card's 2.1e11 and gives about 8.08e10, so the two must not be
  // swapped.
  EXPECT_DOUBLE_EQ(slot(1, 43), 1.0e11 / 2.6);   // from the curve at 0
  EXPECT_DOUBLE_EQ(slot(1, 42), 2.1e11 / 2.6);   // from the card
  EXPECT_EQ(material_flags.creep_strain_output, 1);
  EXPECT_TRUE(has(report(), {"  Young's modulus (curve ID)  7", "  Poisson's ratio             0.3",
                             "  A                           1.", "  B                           2."}));
}

TEST_F(MaterialTypes, FieldJohnsonCookNamesItsFunctions) {
  // The 4.0e8 on the card is the constant A in slot 7. The test then gives that slot a function,
  // and the report must show the function's ID in place of the constant.
  parse("*MAT_JC_FIELD\n1, 7850.0, 2.1e11, 0.3\n4.0e8\n0.0, 0.0, 0.0, 0.0, 0.0, 1.6\n");
  set_material_reference(1, 1, 12.0);
  set_material_reference(1, 7, 5.0);
  setup();
  // The function table is indexed by material and slot and holds entry indices: curve 12 is 3,
  // function 5 is 2, and 0 marks a slot that stays a plain number.
  EXPECT_EQ(mat_fcn(1, 1), 3);
  EXPECT_EQ(mat_fcn(1, 7), 2);
  EXPECT_EQ(mat_fcn(1, 8), 0);
  EXPECT_EQ(slot(1, 81), 1.6);
  EXPECT_EQ(slot(1, 14), 1.0);
  EXPECT_EQ(material_flags.node_splitting_flag, 1);
  EXPECT_EQ(material_flags.failure_flag, 1);
  const std::string text = report();
  EXPECT_TRUE(has(text, {"  Type                        Johnson-Cook (field version)",
                         "  Density (function)          12", "  Young's modulus             2.1000E+11",
                         "  Poisson's ratio             0.3", "  A (function)                5",
                         "  B                           0.", "  n                           0."}))
      << text;
  EXPECT_TRUE(has(text, {"  c2                          0.", "  erode                       2", ""})) << text;
}

TEST_F(MaterialTypes, FieldFunctionThatDoesNotExistEndsTheRun) {
  // B (slot 8: line 2, field 2) names function 99, which no entry has.
  parse("*MAT_JC_FIELD\n1, 7850.0, 2.1e11, 0.3\n4.0e8\n");
  set_material_reference(1, 8, 99.0);
  EXPECT_CONSOLE_EXIT(setup(), "\\*MAT_JC_FIELD at line 3,2 in file deck.k\n Invalid curve/function ID");
}

TEST_F(MaterialTypes, FormingWithRValuesShowsCurveOrValue) {
  parse("*MAT_FORMING_R\n1, 7850.0, 2.1e11, 0.3\n7.0, 0.5, 1.1, 0.0, 1.3\n");
  set_material_reference(1, 10, 12.0);  // R45 from curve 12
  setup();
  EXPECT_EQ(slot(1, 7), 1.0);
  // The entry index of the R45 curve is kept in slot 26, apart from the slot 10 that the reference
  // was given for.
  EXPECT_EQ(slot(1, 26), 3.0);
  EXPECT_TRUE(has(report(), {"  lcid                        7", "  xi                          0.5",
                             "  R00                         1.1", "  lc45                        12",
                             "  R90                         1.3", "  s0                          0."}));
}

TEST_F(MaterialTypes, MissingRequiredCurveOfFormingEndsTheRun) {
  parse("*MAT_FORMING\n1, 7850.0, 2.1e11, 0.3\n44.0\n");
  EXPECT_CONSOLE_EXIT(setup(), "\\*MAT_FORMING at line 3,1 in file deck.k\n Invalid curve/function ID");
}

TEST_F(MaterialTypes, ElasticConstantsOfTheFrame) {
  struct Case {
    std::string_view deck;
    double slot2, slot3, G, K;
  };
  // nu = (3K - 2G) / (6K + 2G) with G = 10 and K = 20 is 40 / 140, about 0.286, and E = 2G (1 +
  // nu) is then about 25.7.
  const double nu_jh = (60.0 - 20.0) / (120.0 + 20.0);
  const Case cases[] = {
      // Shear modulus 10 and bulk modulus 20 (slot 20) become E and nu.
      // (phel, slot 16, and sigma_HEL, slot 25, are given: the strengths
      // are normalised by the one and scaled by the other.)
      {"*MAT_JH_CERAMIC\n1, 3900.0, 10.0\n0, 0, 0, 0, 0, 0, 0, 0\n0, 1.0, 0, 0, 0, 20.0\n0, 0, 1.0\n",
       2 * 10 * (1 + nu_jh),
       nu_jh, 10.0, 20.0},
      // A fluid keeps its bulk modulus in slot 2 and its shear modulus in 7.
      {"*MAT_FLUID\n1, 1000.0, 2.2e9, 0.0\n5.0\n", 2.2e9, 0.0, 5.0, 2.2e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    // The framework calls SetUp once per test, so each further deck needs its own call or it would
    // be read on top of the state of the one before.
    SetUp();
    run(c.deck);
    EXPECT_DOUBLE_EQ(slot(1, 2), c.slot2);
    EXPECT_DOUBLE_EQ(slot(1, 3), c.slot3);
    EXPECT_DOUBLE_EQ(slot(1, 43), c.G);
    EXPECT_DOUBLE_EQ(slot(1, 44), c.K);
  }
}

TEST_F(MaterialTypes, OrthotropicFailurePresets) {
  // Slot 15 of 2 or more: brittle damage with node splitting.
  EXPECT_EQ(run("*MAT_ORTHOTROPIC\n1, 1500.0, 1.0e10, 1.0e10, 0.0, 0.3\n0, 0, 5.0e7, 0, 0, 0, 0, 0\n2.0, 0, 1.0, "
                "2.0, 3.0\n"),
            1);
  EXPECT_EQ(slot(1, 80), 8.0);
  EXPECT_EQ(slot(1, 81), 3.0);
  EXPECT_EQ(slot(1, 82), 5.0e7);
  EXPECT_EQ(slot(1, 85), 3.0);
  SetUp();
  // With slot 15 at 1 the preset stays off: slot 80 remains 0, slot 81 takes the 1, and the run
  // returns 0 instead of 1.
  EXPECT_EQ(run("*MAT_ORTHOTROPIC\n1, 1500.0, 1.0e10, 1.0e10, 0.0, 0.3\n0\n1.0\n"), 0);
  EXPECT_EQ(slot(1, 80), 0.0);
  EXPECT_EQ(slot(1, 81), 1.0);
}

TEST_F(MaterialTypes, PlausibilityNotesNeedAUnitSystem) {
  // The values are wrong on purpose: at a density of 100, sqrt(E / density) is about 45800,
  // roughly nine times that of steel, the yield stress is only 1e3, and the negative hardening
  // constant makes the curve fall.
  const std::string_view deck = "*MAT_JC\n1, 100.0, 2.1e11, 0.3\n1.0e3, -1.0\n";
  run(deck);
  EXPECT_EQ(attention_log(), "");
  SetUp();
  run("*UNIT_SYSTEM\n         1\n" + std::string(deck));
  const std::string log = attention_log();
  for (const char* text : {"Unusual density of material with id 1", "  density = ",
                           "Unusual speed-of-sound in material with id 1", "Unusual yield stress in material with id 1",
                           "Unusual softening in material with id 1"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
  EXPECT_EQ(warning_flags[9], 1);
}

TEST_F(MaterialTypes, JohnsonCookVersionNote) {
  run("*MAT_JC\n1, 7850.0, 2.1e11, 0.3\n4.0e8\n0.0, 0.0, 0.1\n");
  EXPECT_EQ(slot(1, 17), 0.1);
  const std::string log = attention_log();
  // The message lines are padded with blanks to 80 columns; the trailing blanks are part of the
  // expected text.
  EXPECT_NE(log.find("The *MAT_JC keyword input has changed from version 2.0. Damage parameters and   \n"
                     "element erosion flag are defined in *PROP_DAMAGE.                               \n\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(warning_flags[9], 1);
  EXPECT_NE(report().find("  d                           0.1\n"), std::string::npos);
}

// The last type that gained its step: the frame's lines, then its own in
// slot order with the flow curve's user ID; the slot holds the entry index.
TEST_F(MaterialTypes, FibreCompositeReportsItsSlotsAndResolvesItsFlowCurve) {
  // The quoted title stands on a line of its own and takes no slot. The third data line starts at
  // slot 15, which is why the curve 12 lands there.
  run("*MAT_ORTHOTROPIC_2\n\"p\"\n1, 1500.0, 1.0e10, 0.3, 2.0e11\n"
      "0, 0, -1.0, 1.0, 0, 0, 30.0, 0\n12, 0.6, 0, 1.0e6, 1.5e9, 1\n");
  EXPECT_EQ(slot(1, 15), 3.0);  // entry index of curve 12
  const std::string text = report();
  // The block runs unbroken from the title to the erosion flag, so a slot printed out of order
  // fails too. The minus sign of z0 takes the column before the value.
  EXPECT_TRUE(has(text, {"  TITLE                       p", "  Type                        orthotropic for fiber composites",
                         "  Density                     1500.", "  Young's modulus (matrix)    1.0000E+10",
                         "  Poisson's ratio (matrix)    0.3", "  Young's modulus (fiber)     2.0000E+11",
                         "  x0                          0.", "  y0                          0.",
                         "  z0                         -1.", "  xn                          1.",
                         "  yn                          0.", "  zn                          0.",
                         "  alpha                       30.", "  lcid                        12",
                         "  eta                         0.6", "  c                           0.",
                         "  Wc                          1.0000E+06", "  sig_fail                    1.5000E+09",
                         "  erode                       1", ""}))
      << text;
}

TEST_F(MaterialTypes, OrthotropicReportsItsOwnModuli) {
  run("*MAT_ORTHOTROPIC\n\"o\"\n1, 1500.0, 1.0e10, 1.0e10, 0.0, 0.3\n0, 0, 5.0e7, 0, 0, 0, 0, 0\n2.0\n");
  EXPECT_TRUE(has(report(), {"  TITLE                       o", "  Type                        orthotropic elastic",
                             "  Density                     1500.", "  E1                          1.0000E+10",
                             "  E2                          1.0000E+10", "  G12                         0.",
                             "  pr12                        0.3"}));
  // Xt and erode are looked up on their own because other lines stand between them and the moduli
  // block.
  EXPECT_TRUE(has(report(), {"  Xt                          5.0000E+07"}));
  EXPECT_TRUE(has(report(), {"  erode                       2"}));
  EXPECT_EQ(slot(1, 80), 8.0);  // the orthotropic preset still applies
}

TEST_F(MaterialTypes, AdvancedMetalLayoutsReportTheirSlots) {
  struct Case {
    std::string_view deck;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Zerilli-Armstrong: l = 0 and e0 = 0 (no unit system) become 1.
      {"*PROP_THERMAL\n3, 1.0e-5, 385.0\n*MAT_ZA\n1, 8960.0, 1.2e11, 0.33, 0, 3\n"
       "6.5e7, 0.0, 0.0, 0.0, 0.5, 0.0, 8.9e8, 0.0\n0.0028, 0.000115, 0.0, 0.0, 0.0\n",
       {"  Young's modulus             1.2000E+11", "  Poisson's ratio             0.33",
        "  sig_g                       6.5000E+07", "  k_h                         0.",
        "  l                           1.", "  K                           0.", "  n                           0.5",
        "  B                           0.", "  B0                          8.9000E+08",
        "  alpha_0                     0.0028", "  alpha_1                     0.000115",
        "  beta_0                      0.", "  beta_1                      0.", "  e0                          1."}},
      // TRIP: trip_sf = 0 becomes 1.
      {"*MAT_TRIP\n1, 7850.0, 2.1e11, 0.3\n1, 2, 3, 4, 5, 6, 7, 8\n9, 10, 11, 12, 13, 14, 15, 16\n"
       "17, 18, 19, 20, 0, 22, 0, 0\n0.05, 0\n",
       {"  a1_0                        1.", "  b1_0                        2.", "  k2_1                        16.",
        "  M_s                         17.", "  b_g                         20.",
        "  idlc                        0", "  L_pt                        22.", "  x_0                         0.05",
        "  trip_sf                     1."}},
      // HSS without curves.
      {"*MAT_HSS\n1, 7850.0, 2.1e11, 0.3\n3.0e8, 4.0e8, 0.3, 0.01, 1.0e-3, 0.1, 4.0, 0.0\n"
       "1, 2, 3, 4, 5, 6, 0, 0\n7, 8\n",
       {"  A                           3.0000E+08", "  B                           4.0000E+08",
        "  n                           0.3", "  c                           0.01", "  c_dec                       0.001",
        "  triax                       0.1", "  hosford                     4.", "  edot_soft                   1.",
        "  Lref_soft                   6.", "  c_rate                      7.", "  edot_rate                   8."}},
      // Tarnvel without a Burgers vector curve.
      {"*MAT_TARNVEL\n1, 7850.0, 2.1e11, 0.3\n1, 2, 3, 4, 0.5, 6, 7, 8\n9, 10, 11, 12, 13, 14, 15, 16\n"
       "17, 18, 19, 20, 21, 0, 23, 24\n25, 26, 27, 28, 29, 30\n",
       {"  sig0                        1.", "  rho_rec0                    21.", "  Burgers vector (curve ID)   0",
        "  gamma_gb                    23.", "  kr                          30."}},
      // Rebar: bend 0.4 is printed as 0; cable.
      {"*MAT_REBAR\n1, 7850.0, 2.1e11, 0.0\n7, 0.5, 0.1, 3.0, 4.0, 0.4\n",
       {"  Young's modulus             2.1000E+11", "  lcid                        7", "  C                           0.5",
        "  eps0                        0.1", "  Wc                          3.", "  tauf                        4.",
        "  bend                        0"}},
      {"*MAT_CABLE\n1, 7850.0, 2.1e11, 0.3\n1.0e9, 2.0e9\n",
       {"  Young's modulus             2.1000E+11", "  Poisson's ratio             0.3",
        "  Ef                          1.0000E+09", "  Ef2                         2.0000E+09"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    SetUp();
    run(c.deck);
    const std::string text = report();
    // Each line is searched with a line break on both sides, so it must match whole: an expected
    // "1." cannot be satisfied by a longer number. Unlike has(), this does not check the order.
    for (const std::string& line : c.lines) EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
  }
}

TEST_F(MaterialTypes, TripFlagsAndZerilliArmstrongDefaults) {
  run("*MAT_TRIP\n1, 7850.0, 2.1e11, 0.3\n0.0, -20.0, 1.0e-8, 0.0, -18.0, 1.0e-8, 5.0, 0.0\n"
      "0.0, -19.0, 1.0e-8, 0.0, -17.0, 1.0e-8, 5.0, 0.0\n");
  EXPECT_EQ(material_flags.martensite_output, 1);
  EXPECT_EQ(material_flags.trip_material, 1);
  // The card stops after its third line, so trip_sf in slot 32 gets its default of 1 even when its
  // line is absent.
  EXPECT_EQ(slot(1, 32), 1.0);
  SetUp();
  run("*UNIT_SYSTEM\n         5\n*PROP_THERMAL\n3, 1.0e-5, 385.0\n*MAT_ZA\n1, 8.96e-6, 120.0, 0.33, 0, 3\n");
  // The default reference rate e0 is converted to the unit system of the deck: 1 per second is
  // 0.001 per millisecond. Slot 9, the length l, becomes 1 without conversion.
  EXPECT_DOUBLE_EQ(slot(1, 19), 1e-3);  // one per second in milliseconds
  EXPECT_EQ(slot(1, 9), 1.0);
}

TEST_F(MaterialTypes, ZerilliArmstrongWithoutThermalPropertyEndsTheRun) {
  // Field 6 of the first data line would name the thermal property command. The card ends before
  // it, yet the message still points to that field.
  parse("*MAT_ZA\n1, 8960.0, 1.2e11, 0.33\n6.5e7\n");
  EXPECT_CONSOLE_EXIT(setup(), "\\*MAT_ZA at line 2,6 in file deck.k\n Thermal property command ID is missing");
}

TEST_F(MaterialTypes, HssViscousCurveReplacesTheCLine) {
  parse("*MAT_HSS\n1, 7850.0, 2.1e11, 0.3\n3.0e8\n");
  set_material_reference(1, 10, 12.0);
  setup();
  const std::string text = report();
  EXPECT_TRUE(has(text, {"  viscous stress (curve ID)   12", "  c_dec                       0."})) << text;
  // The blanks after the c belong to the search text: without them c_dec and c_rate would match as
  // well.
  EXPECT_EQ(text.find("  c                           "), std::string::npos) << text;
}
