// Set-up steps of the fluid, foam, rubber, tissue, reacting and user
// materials: equivalent elastic constants, defaults, report lines and the
// checks of parameters that later divide.
#include "core/extensions/user_helpers.h"
#include "core/mesh/material_codes.h"
#include "material_test_support.h"

using material_test::MaterialSetup;

namespace {

// One curve entry: index 1 = curve 7.
int fake_count() { return 1; }
// Returns the internal index, with 0 for every ID other than 7, which the setup takes as a missing
// curve.
int fake_find(int id, bool) { return id == 7 ? 1 : 0; }
int fake_kind(int) { return 1; }
bool fake_value(int, double, double& result) {
  result = 1.0e6;
  return true;
}
// Matches fake_value: a constant curve has the same lower and upper bound.
bool fake_minmax(int, double, double, double& low, double& high) {
  low = high = 1.0e6;
  return true;
}

// The curve hooks and user material declarations are globals, so the fixture clears the
// declarations both before and after a test; otherwise one test's slots would apply to the next.
class SoftLayouts : public MaterialSetup {
 protected:
  void SetUp() override {
    MaterialSetup::SetUp();
    material_curve_hooks = {fake_count, fake_find, fake_kind, fake_value, fake_minmax};
    reset_user_material_tables();
  }
  void TearDown() override {
    reset_user_material_tables();
    MaterialSetup::TearDown();
  }
};

}  // namespace

TEST_F(SoftLayouts, MooneyRivlinStoresItsEquivalentElasticConstants) {
  run("*MAT_MOONEY_RIVLIN\n1, 1000.0, 1000.0\n0.5, 0.1\n");
  // E = 6 (0.5 + 0.1) = 3.6.
  EXPECT_DOUBLE_EQ(slot(1, 2), 3.6);
  // Poisson's ratio follows from E and the bulk modulus 1000: 0.5 - 3.6 / 6000 = 0.4994. The shear
  // modulus in slot 43 is then E / (2 (1 + 0.4994)).
  EXPECT_NEAR(slot(1, 3), 0.4994, 1e-12);
  EXPECT_NEAR(slot(1, 43), 3.6 / 2.9988, 1e-12);
  EXPECT_DOUBLE_EQ(slot(1, 44), 1000.0);
  EXPECT_NE(report().find("  Bulk modulus                1000.\n"), std::string::npos) << report();
}

TEST_F(SoftLayouts, BergstromBoyceTissueFluidAndViscousFoamDefaults) {
  run("*MAT_BERGSTROM_BOYCE\n1, 1000.0, 500.0\n2.0, 3.0\n"
      "*MAT_TISSUE_DISPERSED\n2, 1000.0, 1.0\n0, 0, 10.0, 0, 0, 0, 0, 0\n0, 0, 0, 5.0\n"
      "*MAT_TISSUE_DISPERSED\n3, 1000.0, 1.0\n0, 0, 10.0, 0, 0, 0, 0, 0\n0, 0, 0, 1.0\n"
      "*MAT_FLUID\n4, 1000.0, 2.2e9\n0\n"
      "*MAT_VISCOUS_FOAM\n5, 100.0, 1e7, 0.0\n0.5, 7\n");
  // Three times the 2.0 that opens the second row. Slot 43 keeps that 2.0 itself and is not
  // recomputed from E and 0.49, which would give about 2.013.
  EXPECT_DOUBLE_EQ(slot(1, 2), 6.0);
  EXPECT_DOUBLE_EQ(slot(1, 3), 0.49);
  EXPECT_DOUBLE_EQ(slot(1, 43), 2.0);
  EXPECT_DOUBLE_EQ(slot(1, 44), 500.0);
  // Materials 2 and 3 differ only in their last value. Half of 5.0 exceeds the 1.0 of the first
  // row and gives 2.5; half of 1.0 does not, so material 3 keeps 1.0.
  EXPECT_DOUBLE_EQ(slot(2, 43), 2.5);
  EXPECT_DOUBLE_EQ(slot(2, 44), 10.0);
  EXPECT_DOUBLE_EQ(slot(3, 43), 1.0);
  // The card leaves the cut-off out, and the default is so low that it sets no practical limit on
  // tension.
  EXPECT_DOUBLE_EQ(slot(4, 4), -1e20);
  EXPECT_DOUBLE_EQ(slot(4, 44), 2.2e9);
  EXPECT_DOUBLE_EQ(slot(5, 11), 1e20);
  EXPECT_DOUBLE_EQ(slot(5, 8), 1.0);  // internal index of curve 7
  const std::string text = report();
  EXPECT_NE(text.find("  bulk                        500.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  lc_v                        0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Pressure cut-off           -1.0000E+20\n"), std::string::npos) << text;
}

TEST_F(SoftLayouts, UserMaterialAppliesItsDeclarations) {
  // Material number 1: erosion flag from slot 9 (c3), curve ID in slot 10.
  user_material_declarations.erosion[0] = -9;
  user_material_declarations.curve_slots[0][0] = 10;
  // Material number 2: the constant erosion flag 2, no curve slot.
  user_material_declarations.erosion[1] = 2;
  // The constants start at slot 7, so c3 is slot 9 and c4 is slot 10.
  run("*MAT_USER_1\n1, 1000.0, 1e9, 0.3\n1.0, 2.0, 3.0, 7.0\n"
      "*MAT_USER_2\n2, 1000.0, 1e9, 0.3\n1.0, 2.0, 3.0, 4.0\n");
  EXPECT_DOUBLE_EQ(slot(1, 81), 3.0);
  EXPECT_DOUBLE_EQ(slot(1, 10), 1.0);
  EXPECT_DOUBLE_EQ(slot(2, 81), 2.0);
  // Without a declared curve slot c4 stays a plain number; looking up 4 as a curve would fail.
  EXPECT_DOUBLE_EQ(slot(2, 10), 4.0);
  // The report shows the curve ID of the deck, although slot 10 holds index 1.
  EXPECT_NE(report().find("  c4                          7.\n"), std::string::npos) << report();
}

TEST_F(SoftLayouts, UserMaterialRejectsAMissingCurve) {
  // Slot 15 is c9, which the card does not give, so the lookup finds no curve.
  user_material_declarations.curve_slots[0][0] = 15;
  parse("*MAT_USER_1\n1, 1000.0, 1e9, 0.3\n1.0\n");
  EXPECT_CONSOLE_EXIT(setup(), "\\*MAT_USER_1 at line 4,1 in file deck.k\n Invalid curve/function ID");
}

// Declared slots outside the record would be read or written beyond it.
TEST_F(SoftLayouts, UserMaterialCurveSlotOutsideTheRecordIsAnInputError) {
  // The record has 100 slots, so 101 is the first one outside. It sits in the fourth entry, so
  // checking the first entry alone would miss it.
  user_material_declarations.curve_slots[0][3] = 101;
  parse("*MAT_USER_1\n1, 1000.0, 1e9, 0.3\n1.0\n");
  EXPECT_CONSOLE_EXIT(setup(), "\\*MAT_USER_1 at line 2 in file deck.k\n Invalid value \\(101\\)");
}

TEST_F(SoftLayouts, UserMaterialErosionSlotOutsideTheRecordIsAnInputError) {
  // A negative flag names a slot, and the message gives that slot without the sign.
  user_material_declarations.erosion[0] = -200;
  parse("*MAT_USER_1\n1, 1000.0, 1e9, 0.3\n1.0\n");
  EXPECT_CONSOLE_EXIT(setup(), "Invalid value \\(200\\)");
}
