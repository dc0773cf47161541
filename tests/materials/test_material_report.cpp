// The material set-up end to end: parsed material cards become ordered
// material records and the "[ MATERIAL PROPERTIES ]" report.
#include "material_test_support.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/material_codes.h"

using material_test::lines;
using material_test::MaterialSetup;

namespace {

// An elastic card with ID 30 before a Johnson-Cook card with ID 10; the JC
// card leaves Tm, eps0 and k at 0 so that their defaults show, and gives a
// negative transition strain.
constexpr std::string_view kElasticAndJc =
    "*MAT_ELASTIC\n"
    "\"plate\"\n"
    "30, 7850.0, 2.1e11, 0.3\n"
    "*MAT_JC\n"
    "\"steel\"\n"
    "10, 7850.0, 2.1e11, 0.3\n"
    "4.0e8, 3.0e8, 0.25, 0.015, 1.0, 293.0, 0.0, 0.0\n"
    "452.0, 0.0, 0.0, 0.0, -0.25\n";

}  // namespace

// The records are reported by ascending ID, so card 10 precedes card 30 although it comes second
// in the deck. Zero Tm, eps0 and k appear as their defaults 1.0000E+20, 1. and 0.9. A minus sign
// takes the column in front of the digits, which is blank for positive values, so -0.25 directly
// follows the 27-character label.
TEST_F(MaterialSetup, ElasticAndJohnsonCookReport) {
  run(kElasticAndJc);
  EXPECT_EQ(report(), lines({
                          "[ MATERIAL PROPERTIES ]",
                          "",
                          "  MATERIAL ID                 10",
                          "  TITLE                       steel",
                          "  Type                        Johnson-Cook",
                          "  Density                     7850.",
                          "  Young's modulus             2.1000E+11",
                          "  Poisson's ratio             0.3",
                          "  A                           4.0000E+08",
                          "  B                           3.0000E+08",
                          "  n                           0.25",
                          "  C                           0.015",
                          "  m                           1.",
                          "  T0                          293.",
                          "  Tm                          1.0000E+20",
                          "  eps0                        1.",
                          "  Cp                          452.",
                          "  k                           0.9",
                          "  d                           0.",
                          "  e                           0.",
                          "  Transition strain (VadaDiz)-0.25",
                          "  Thermal softening limit     0.",
                          "  Thermal node split limit    0.",
                          "",
                          "  MATERIAL ID                 30",
                          "  TITLE                       plate",
                          "  Type                        elastic",
                          "  Density                     7850.",
                          "  Young's modulus             2.1000E+11",
                          "  Poisson's ratio             0.3",
                          "  a                           0.",
                          "  b                           0.",
                          "  c                           0.",
                          "  cdec                        0.",
                          "",
                      }));
}

// Material numbers follow the sorted IDs, not the input: material 1 is ID 10 (Johnson-Cook) and
// material 2 is ID 30 (elastic). The slot checks below rely on this.
TEST_F(MaterialSetup, RecordsInAscendingIdOrderWithDefaultsAndDerivedConstants) {
  run(kElasticAndJc);
  EXPECT_EQ(model_counts.material_count, 2);
  EXPECT_EQ(pool_i[ip_mat_i2u], 10);
  EXPECT_EQ(pool_i[ip_mat_i2u + 1], 30);
  EXPECT_EQ(pool_i[ip_mat_type], MAT_JC);
  EXPECT_EQ(pool_i[ip_mat_type + 1], MAT_ELASTIC);
  // The keyword rows keep their input order and IDs.
  EXPECT_EQ(parser_test::ikey(kCodeMaterialCommands), (std::vector<std::int32_t>{30, 1, 10, 2}));

  EXPECT_EQ(slot(1, 7), 4.0e8);
  // This is 1e20 rounded to single precision and widened to double. The comparison is exact, so a
  // default of the double 1.0e20 would fail here even though the report prints both alike.
  EXPECT_EQ(slot(1, 13), 1.0000000200408773e20);
  EXPECT_EQ(slot(1, 14), 1.0);
  EXPECT_EQ(slot(1, 16), 0.9);
  // Only a zero field takes a default in the fields checked here; the negative transition strain
  // is stored as given.
  EXPECT_EQ(slot(1, 19), -0.25);
  EXPECT_EQ(slot(1, 63), 0.0);  // beyond the card
  const double E = 2.1e11, nu = 0.3;
  // Both cards have the same E and nu, so one set of formulas serves both. Slots 42 and 43 both
  // hold the shear modulus, 2.1e11 / 2.6 = 8.08e10. Slot 44 is the bulk modulus, 2.1e11 / 1.2 =
  // 1.75e11, and slot 40 equals slot 41 plus twice the shear modulus.
  for (int m = 1; m <= 2; ++m) {
    EXPECT_DOUBLE_EQ(slot(m, 40), E * (1 - nu) / ((1 + nu) * (1 - 2 * nu)));
    EXPECT_DOUBLE_EQ(slot(m, 41), E * nu / ((1 + nu) * (1 - 2 * nu)));
    EXPECT_DOUBLE_EQ(slot(m, 42), E / (2 * (1 + nu)));
    EXPECT_DOUBLE_EQ(slot(m, 43), E / (2 * (1 + nu)));
    EXPECT_DOUBLE_EQ(slot(m, 44), E / (3 * (1 - 2 * nu)));
  }
  EXPECT_EQ(material_flags.gpu_material_update, 1);
}

// Without a quoted title line the data follows the command directly and the report shows a
// placeholder title. The second data line is zero up to its sixth value, 0.3, which appears as pc.
TEST_F(MaterialSetup, ConditionalElasticLinesAndUntitledCards) {
  run("*MAT_ELASTIC\n1, 2700.0, 7.0e10, 0.33\n0.0, 0.0, 0.0, 0.0, 0.0, 0.3\n");
  const std::string text = report();
  EXPECT_NE(text.find("  TITLE                       -no title-\n"), std::string::npos);
  EXPECT_EQ(text.find("damp"), std::string::npos);
  // The 29-character label stands one column further right.
  EXPECT_NE(text.find("\n   pc                         0.3\n"), std::string::npos);
}

// One per second shrinks with the time unit: it is 1e-3 per millisecond and 1e-6 per microsecond.
// The deck below selects system 5, whose entry is 1e-3, and neither card gives an eps0.
TEST_F(MaterialSetup, DefaultReferenceStrainRateIsOnePerSecondInTheModelTimeUnit) {
  const double expected[] = {1.0, 1.0, 1.0, 1e-6, 1.0, 1e-3, 1.0, 1e-3};  // no system, SI .. MMGMS
  for (int system = 0; system <= 7; ++system) {
    EXPECT_DOUBLE_EQ(default_reference_strain_rate(system), expected[system]) << "system " << system;
  }
  // Johnson-Cook and its field variant take it for a zero eps0.
  run("*UNIT_SYSTEM\n         5\n*MAT_JC\n1, 7.85e-6, 210.0, 0.3\n0.4\n"
      "*MAT_JC_FIELD\n2, 7.85e-6, 210.0, 0.3\n");
  EXPECT_DOUBLE_EQ(slot(1, 14), 1e-3);
  EXPECT_DOUBLE_EQ(slot(2, 14), 1e-3);
}

// The flag is 1 as soon as one material is not rigid, and 0 for rigid materials alone or no
// material at all. The heading depends only on whether there is a material.
TEST_F(MaterialSetup, GpuFlagFollowsTheRigidMaterials) {
  struct Case {
    std::string_view deck;
    std::int32_t gpu;
    bool heading;
  };
  const Case cases[] = {
      {"*NODE\n1", 0, false},
      {"*MAT_RIGID\n1, 7850.0\n*MAT_RIGID\n2, 7850.0\n", 0, true},
      {"*MAT_RIGID\n1, 7850.0\n*MAT_ELASTIC\n2, 7850.0, 2e11, 0.3\n", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    // The framework calls SetUp once per test, so it is repeated here for each deck; the decks
    // reuse material IDs 1 and 2.
    SetUp();
    run(c.deck);
    EXPECT_EQ(material_flags.gpu_material_update, c.gpu);
    // Compares presence with expectation, so a heading printed for a deck without materials fails
    // too.
    EXPECT_EQ(report().find("[ MATERIAL PROPERTIES ]") != std::string::npos, c.heading);
  }
}

TEST_F(MaterialSetup, RigidMaterialReportsTypeAndDensityOnly) {
  run("*MAT_RIGID\n\"plate\"\n4, 7850.0\n");
  EXPECT_EQ(report(), lines({"[ MATERIAL PROPERTIES ]", "", "  MATERIAL ID                 4",
                             "  TITLE                       plate", "  Type                        rigid",
                             "  Density                     7850.", ""}));
  // With nu = 0 the shear modulus E / (2 (1 + nu)) is 1 / 2, so the derived slots of a rigid
  // material are not left at zero.
  EXPECT_EQ(slot(1, 42), 1.0 / 2.0);  // E = 1 for the derived constants
}
