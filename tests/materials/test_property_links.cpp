// Damage, thermal and equation-of-state properties linked into materials:
// the values the records receive and the report blocks.
#include "material_test_support.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/material_codes.h"

using material_test::lines;
using material_test::MaterialSetup;

namespace {

// A Johnson-Cook material with damage 5, thermal 3 and Gruneisen equation of
// state 8; Cp and k are left for the thermal property.
constexpr std::string_view kLinkedJc =
    "*PROP_DAMAGE_JC\n"
    "\"jc damage\"\n"
    "5, 1, 0, 0.0, 0.0\n"
    "0.05, 3.44, -2.12, 0.002, 0.61, 0.0, 293.0, 1800.0\n"
    "*PROP_THERMAL\n"
    "\"steel heat\"\n"
    "3, 1.0e-5, 450.0, 50.0, 0.0, 293.0\n"
    "*EOS_GRUNEISEN\n"
    "8, 1.49, 2.17\n"
    "*MAT_JC\n"
    "\"steel\"\n"
    "10, 7850.0, 2.1e11, 0.3, 5.0, 3.0, 8.0\n"
    "4.0e8, 3.0e8, 0.25, 0.015, 1.0, 293.0, 1800.0\n";

}  // namespace

// Checks the numbers a material record holds once its three property IDs (5, 3 and 8 on the
// material card) have been resolved. Omitted or zero inputs matter as much as given ones here:
// several slots expect a default and not the card's 0.
TEST_F(MaterialSetup, LinkedPropertiesFillTheRecord) {
  run(kLinkedJc);
  // Damage link.
  EXPECT_EQ(slot(1, 80), 1.0);
  // The failure type, second field of the damage card; 1 is reported as element erosion.
  EXPECT_EQ(slot(1, 81), 1.0);
  EXPECT_EQ(slot(1, 82), 0.05);
  // D3 keeps the sign of the card in the record, while the report block prints it as 2.12.
  EXPECT_EQ(slot(1, 84), -2.12);
  EXPECT_EQ(slot(1, 87), 1.0);  // eps0 of the damage law: one per second
  EXPECT_EQ(slot(1, 89), 1800.0);
  EXPECT_EQ(slot(1, 99), 0.0);
  // The irregularization cap stays 0 because the factor is 0 too; a factor above 0 without a cap
  // gets 1, as the brittle case below shows.
  EXPECT_EQ(slot(1, 69), 0.0);
  // Thermal link: volumetric expansion, conversion factor default.
  EXPECT_EQ(slot(1, 70), 1.0);
  // Three times the linear coefficient of the card, 3 x 1.0e-5. It is a computed product, so the
  // comparison allows for rounding where the copied values are compared exactly.
  EXPECT_DOUBLE_EQ(slot(1, 71), 3.0e-5);
  EXPECT_EQ(slot(1, 72), 450.0);
  EXPECT_EQ(slot(1, 73), 50.0);
  EXPECT_EQ(slot(1, 74), 0.9);
  EXPECT_EQ(slot(1, 75), 293.0);
  // The material takes Cp and k from the thermal property.
  EXPECT_EQ(slot(1, 15), 450.0);
  // The card gives 0 for the conversion factor, so the material must receive the value after
  // defaulting, 0.9, and not the raw entry.
  EXPECT_EQ(slot(1, 16), 0.9);
  // Equation of state: user ID in slot 100, Pcut 0 becomes no cut-off.
  EXPECT_EQ(slot(1, 100), 8.0);
  // Offset 3 follows S, Gamma and L, the order in which the report lists them; the card stops
  // after Gamma.
  EXPECT_EQ(pool_r[ip_eos_parm + 3], -1.0e20);
  EXPECT_EQ(material_flags.damage_flag, 0);
  EXPECT_EQ(material_flags.gpu_material_update, 1);
}

TEST_F(MaterialSetup, PropertyBlocksFollowTheMaterials) {
  run(kLinkedJc);
  const std::string text = report();
  const std::string material_tail = lines({
      "  MATERIAL ID                 10",
      "  TITLE                       steel",
      "  Damage property ID          5",
      "  Thermal property ID         3",
      "  Type                        Johnson-Cook",
  });
  // The links appear as the user's IDs, 5 and 3, between the title and the type of the material.
  EXPECT_NE(text.find(material_tail), std::string::npos) << text;
  EXPECT_NE(text.find(lines({
                "  Thermal node split limit    0.",
                "  Equation-of-state type      Gruneisen",
                "  S                           1.49",
                "  Gamma                       2.17",
                "  L                           0.",
                "  Pcut                       -1.0000E+20",
                "",
            })),
            std::string::npos)
      << text;
  // The damage and thermal blocks echo the cards: eps0 and the plastic work conversion print as 0
  // although the record holds 1.0 and 0.9. Pcut differs, being printed with its default already
  // applied.
  const std::string sections = lines({
      "[ DAMAGE PROPERTIES ]",
      "",
      "  DAMAGE ID                   5",
      "  TITLE                       jc damage",
      "  Type                        Johnson-Cook",
      "  Failure type                element erosion",
      "  Irregularization factor     0.",
      "  Irregularization cap        0.",
      "  D1                          0.05",
      "  D2                          3.44",
      "  D3                          2.12",
      "  D4                          0.002",
      "  D5                          0.61",
      "  eps0                        0.",
      "  T0                          293.",
      "  Tm                          1800.",
      "",
      "[ THERMAL PROPERTIES ]",
      "",
      "  THERMAL ID                  3",
      "  TITLE                       steel heat",
      "  Type                        constant",
      "  Heat expansion coefficient  0.00001",
      "  Heat capacity               450.",
      "  Thermal conductivity        50.",
      "  Plastic work conversion     0.",
      "  Reference temperature       293.",
      "",
  });
  // Stops the test when the report is too short; otherwise the unsigned subtraction below would
  // wrap around and substr would throw.
  ASSERT_GE(text.size(), sections.size());
  // Comparing the end of the text, not searching in it, also proves that the property blocks come
  // last and in this order.
  EXPECT_EQ(text.substr(text.size() - sections.size()), sections);
}

TEST_F(MaterialSetup, DamageLawsSetTheirFlagsAndDefaults) {
  // Brittle damage with node splitting, a cap default and Kc default.
  run("*PROP_DAMAGE_BRITTLE\n7, 3, 1, 0.2, 0.0\n1.0e8\n"
      "*MAT_ELASTIC\n1, 2500.0, 7.0e10, 0.2, 7.0\n");
  // Slot 80 holds a code for the damage law, not the property ID: 8 here for property 7, and 1 for
  // the Johnson-Cook law of property 5.
  EXPECT_EQ(slot(1, 80), 8.0);
  EXPECT_EQ(slot(1, 81), 3.0);
  EXPECT_EQ(slot(1, 83), 1.0e20);  // Kc
  EXPECT_EQ(slot(1, 69), 1.0);     // cap of a given factor
  EXPECT_EQ(slot(1, 98), 1.0);
  // Stays 0 for the linked Johnson-Cook damage in the first test, so the flag depends on the
  // damage property and is not raised by every link.
  EXPECT_EQ(material_flags.damage_flag, 1);
  EXPECT_EQ(material_flags.failure_flag, 1);
  EXPECT_EQ(material_flags.fracture_energy_output, 1);
  const std::string text = report();
  EXPECT_NE(text.find(lines({"  Failure type                node splitting",
                             "  Crack direction             stress based",
                             "  Material interface cracks   not allowed", "  sigs                        1.0000E+08",
                             "  Kc                          0."})),
            std::string::npos)
      << text;
  // The factor 0.2 was given and sets the cap in slot 69, yet this block must not mention it.
  EXPECT_EQ(text.find("Irregularization"), std::string::npos);
}

TEST_F(MaterialSetup, LibraryMaterialsHideTheirParametersAndProperties) {
  parse("*PROP_DAMAGE_JC\n5, 1\n*MAT_JC\n\"lib\"\n10, 7850.0, 2.1e11, 0.3, 5.0\n1.0\n"
        "*MAT_ELASTIC\n20, 7850.0, 2.1e11, 0.3\n");
  // Has to come between parsing and set-up, which is why the two steps are called separately. The
  // entry holds the user ID 10, so material 20 is still reported in full.
  library_material_ids[1] = 10;
  setup();
  const std::string text = report();
  // The whole report is compared, so a damage section for property 5 or any parameter of material
  // 10 would fail the test.
  EXPECT_EQ(text, lines({"[ MATERIAL PROPERTIES ]", "", "  MATERIAL ID                 10",
                         "  TITLE                       lib", "", "  MATERIAL ID                 20",
                         "  TITLE                       -no title-", "  Type                        elastic",
                         "  Density                     7850.", "  Young's modulus             2.1000E+11",
                         "  Poisson's ratio             0.3", "  a                           0.",
                         "  b                           0.", "  c                           0.",
                         "  cdec                        0.", ""}));
  // Hiding material 10 must not leave the echo switched off for whatever is printed later.
  EXPECT_EQ(echo_suppressed, 0);
  EXPECT_EQ(slot(1, 80), 1.0);  // the record still links the damage
}

TEST_F(MaterialSetup, ThermalCurvesBecomeEntryIndices) {
  // Curves 40 and 41 are entries 2 and 3 of three.
  model_counts.curve_count = 3;
  // Ten integers per curve for three curves, with the user ID first in each group: 39, 40 and 41.
  db_extend("ip_lc_idat", 0, 30, "i");
  for (int i = 0; i < 3; ++i) pool_i[ip_lc_idat + 10 * i] = 39 + i;
  parse("*PROP_THERMAL\n3, 1.0e-5, 450.0, 50.0\n*MAT_RIGID\n1, 7850.0, 0.0, 0.0, 0.0, 3.0\n");
  // The expansion coefficient is given by curve 40, the capacity by 41.
  const CommandRows rows = command_rows(kCodeThermalProperty);
  // Overwrites the references between parsing and set-up, because set-up turns the curve IDs into
  // entry numbers. The first reference belongs to the expansion coefficient, the next to the heat
  // capacity.
  pool_r[rows.ref_first] = 40.0;
  pool_r[rows.ref_first + 1] = 41.0;
  setup();
  // Entries count from 1, so curve 40 is entry 2; its companion lies one full curve count further
  // on, 3 + 2 = 5.
  EXPECT_EQ(slot(1, 77), 3.0 + 2.0);  // the integral companion of entry 2
  EXPECT_EQ(slot(1, 78), 3.0);
  // No curve is given for the conductivity, so its slot stays 0 and the constant 50 applies.
  EXPECT_EQ(slot(1, 79), 0.0);
  const std::string text = report();
  // The report names curves by user ID, 40 and 41, although the record now holds entry numbers.
  EXPECT_NE(text.find(lines({"  Type                        constant", "  Heat expansion curve        40",
                             "  Heat capacity curve         41", "  Thermal conductivity        50."})),
            std::string::npos)
      << text;
}
