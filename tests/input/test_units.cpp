// Unit systems: conversion between the seven systems, quantity names, the
// rewriting of names into codes, conversion blocks and the field quantity
// tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "core/input/quantity_tables.h"
#include "core/input/units.h"
#include "keyword_test_support.h"

namespace {

// Checks the conversion of values from a block's unit system into the model's, and the steps that
// lead up to it. The global model_unit_system names the target, and the system passed to
// unit_convert names the source. Names on input lines are rewritten into codes, convert blocks
// supply the source system for the lines inside them, and the quantity tables tell which quantity
// a field holds; convert_field_value ties table and conversion together. A code of 0 means SI for
// the model, but no conversion when it is the source system or the quantity.
class Units : public ::testing::Test {
 protected:
  void SetUp() override { model_unit_system = 0; }
  void TearDown() override { model_unit_system = 0; }
};

// These codes have to match the ones unit_system_code returns, and they index
// unit_system_table.systems as well.
constexpr int SI = 1, MMTONS = 2, CMGUS = 3, IPS = 4, MMKGMS = 5, CMGS = 6, MMGMS = 7;

// One SI unit of each quantity expressed in the model's system, as physics
// gives it.
TEST_F(Units, SiValuesInEverySystemForEveryTabledQuantity) {
  // Each case converts 1.0 from SI. For density into MMTONS, a kilogram is 1e-3 t and a cubic
  // metre is 1e9 mm^3, so the factor is 1e-3 / 1e9 = 1e-12.
  struct Case {
    int system, quantity;
    double expected;
  };
  const Case cases[] = {
      // MMTONS: ton, mm, s
      {MMTONS, 1, 1e-3},      {MMTONS, 2, 1e3},        {MMTONS, 3, 1.0},        {MMTONS, 4, 1e-12},
      {MMTONS, 5, 1e-6},      {MMTONS, 6, 1e3},        {MMTONS, 7, 1e3},        {MMTONS, 9, 1e3},
      {MMTONS, 10, 1.0},      {MMTONS, 11, 1e-6},      {MMTONS, 12, 1.0},       {MMTONS, 13, 1e-3},
      {MMTONS, 14, 1e-6 * std::sqrt(1e3)},             {MMTONS, 15, 1e-9},      {MMTONS, 16, 1e9},
      {MMTONS, 17, 1.0},      {MMTONS, 18, 1e6},       {MMTONS, 19, 1.0},       {MMTONS, 20, 1e3},
      {MMTONS, 28, 1.0},      {MMTONS, 30, 1e3},
      // CMGUS: g, cm, microsecond (stress in Mbar)
      {CMGUS, 1, 1e3},        {CMGUS, 2, 1e2},         {CMGUS, 3, 1e6},         {CMGUS, 4, 1e-3},
      {CMGUS, 5, 1e-11},      {CMGUS, 6, 1e-5},        {CMGUS, 7, 1e-4},        {CMGUS, 10, 1e-7},
      {CMGUS, 12, 1e-6},      {CMGUS, 16, 1e6},
      // IPS: slinch, inch, s, degree Fahrenheit
      {IPS, 2, 39.37007874015748}, {IPS, 5, 0.000145038}, {IPS, 10, 0.224809}, {IPS, 17, 1.0 / 1.8},
      {IPS, 4, 0.0057101483039717505 / std::pow(39.37007874015748, 3)},
      // MMKGMS: kg, mm, ms (stress in GPa, force in kN)
      {MMKGMS, 4, 1e-9},      {MMKGMS, 5, 1e-9},       {MMKGMS, 6, 1.0},        {MMKGMS, 7, 1.0},
      {MMKGMS, 9, 1e-3},      {MMKGMS, 10, 1e-3},      {MMKGMS, 11, 1e-6},      {MMKGMS, 18, 1.0},
      // CMGS: g, cm, s (dyn, erg)
      {CMGS, 4, 1e-3},        {CMGS, 5, 10.0},         {CMGS, 6, 1e7},          {CMGS, 10, 1e5},
      {CMGS, 19, 1e5},        {CMGS, 20, 1e7},
      // MMGMS: g, mm, ms (force in N, stress in MPa)
      {MMGMS, 1, 1e3},        {MMGMS, 4, 1e-6},        {MMGMS, 5, 1e-6},        {MMGMS, 7, 1.0},
      {MMGMS, 10, 1.0},       {MMGMS, 13, 1e-3},       {MMGMS, 15, 1e-9},
      // SI model: nothing changes
      {SI, 5, 1.0},
  };
  for (const Case& c : cases) {
    model_unit_system = c.system;
    const double got = unit_convert(1.0, c.quantity, SI);
    // The IPS factors above carry six digits.
    const double tolerance = c.system == IPS ? 1e-5 : 1e-12;
    // Dividing by the expected value makes the tolerance relative. An absolute 1e-12 could accept
    // a result of 0 where the factor itself is 1e-12, and would be far too tight for 1e9.
    EXPECT_NEAR(got / c.expected, 1.0, tolerance) << "system " << c.system << " quantity " << c.quantity;
  }
}

TEST_F(Units, ConversionBetweenTwoNonSiSystems) {
  model_unit_system = MMTONS;
  EXPECT_NEAR(unit_convert(7.85, 4, CMGUS), 7.85e-9, 1e-21);         // g/cm^3 -> t/mm^3
  EXPECT_NEAR(unit_convert(1.0, 5, IPS), 6.894757e-3, 1e-8);         // psi -> MPa
  EXPECT_NEAR(unit_convert(1.0, 5, MMKGMS), 1e3, 1e-9);              // GPa -> MPa
  model_unit_system = IPS;
  EXPECT_NEAR(unit_convert(1.0, 10, MMGMS), 0.224809, 1e-6);         // N -> lbf
}

TEST_F(Units, DensityAndStressFromSiIntoMmtons) {
  model_unit_system = MMTONS;
  EXPECT_DOUBLE_EQ(unit_convert(7850.0, 4, SI), 7.85e-9);
  EXPECT_DOUBLE_EQ(unit_convert(1.0, 5, SI), 1e-6);
  // Without *UNIT_SYSTEM the model is SI.
  model_unit_system = 0;
  EXPECT_DOUBLE_EQ(unit_convert(7.85e-9, 4, MMTONS), 7850.0);
}

TEST_F(Units, TemperatureTakesTheFahrenheitOffsets) {
  model_unit_system = IPS;
  EXPECT_NEAR(unit_convert(300.0, 8, SI), 80.33, 1e-9);
  model_unit_system = SI;
  // The two directions are not exact inverses. Into IPS, 300 * 1.8 - 459.67 = 80.33; the way back
  // adds the rounded 255.37 where 459.67 / 1.8 is about 255.3722, so it ends at 299.9978 and not
  // at 300.
  EXPECT_NEAR(unit_convert(80.33, 8, IPS), 80.33 / 1.8 + 255.37, 1e-12);
  EXPECT_NEAR(unit_convert(80.33, 8, IPS), 299.9978, 1e-4);
  model_unit_system = MMTONS;
  EXPECT_EQ(unit_convert(300.0, 8, SI), 300.0);  // kelvin to kelvin
}

TEST_F(Units, ValuesThatAreNotConverted) {
  model_unit_system = MMTONS;
  struct Case {
    int quantity, system;
  };
  const Case cases[] = {
      {0, SI},       // no quantity
      {5, 0},        // no block system
      {5, MMTONS},   // the model's own system
      {41, SI},      // beyond the quantity slots
      {-3, SI},      // negative codes are refused, not used as an index
      {21, SI},      // a slot without a factor
      {40, SI},
      {5, 8},        // unknown systems
      {5, -1},
  };
  // Each of these has to hand the value back as it came in, and a code out of range must not reach
  // the factors.
  for (const Case& c : cases) EXPECT_EQ(unit_convert(2.5, c.quantity, c.system), 2.5) << c.quantity << " " << c.system;
  EXPECT_FALSE(quantity_has_factor(21));
  EXPECT_FALSE(quantity_has_factor(-1));
  // Having a factor is not the same as changing a value: quantity 28 is tabled with the factor 1
  // for MMTONS.
  EXPECT_TRUE(quantity_has_factor(28));
}

TEST_F(Units, FactorTableAndModelFactors) {
  model_unit_system = MMTONS;
  // The table is filled from model_unit_system as it stands at the call, so a change of the system
  // needs a new fill.
  fill_unit_system_table();
  EXPECT_DOUBLE_EQ(unit_system_table.model_unit_factors[5], 1e-6);
  EXPECT_DOUBLE_EQ(unit_system_table.model_unit_factors[4], 1e-12);
  EXPECT_EQ(std::string(unit_system_table.systems[CMGUS].unit_names[2], kUnitNameLength), "micro second   ");
  EXPECT_EQ(std::string(unit_system_table.systems[IPS].unit_names[3], kUnitNameLength), "F              ");
  model_unit_system = 9;
  fill_unit_system_table();
  EXPECT_EQ(unit_system_table.model_unit_factors[4], 1.0);
  model_unit_system = 0;
  // TearDown resets only the variable, so the table is filled again here to keep it in step for
  // later tests.
  fill_unit_system_table();
}

TEST_F(Units, QuantityNames) {
  EXPECT_EQ(quantity_name(18), "heat capacity       ");
  EXPECT_EQ(quantity_name(13), "unknown             ");
  EXPECT_EQ(quantity_name(28), "strain              ");
  EXPECT_EQ(quantity_name(-1), "unknown             ");
  EXPECT_EQ(unit_system_name(MMGMS), "MMGMS");
}

// A code is written over the columns of the name it replaces, after a leading blank and padded
// with blanks, so later fields keep their columns: the five characters of FORCE become " 10  " and
// the comma stays in column 6. A name inside a longer word, as in TIMESTEP or MY_TIME, is left
// alone.
TEST(UnitNames, DataLinesRewriteWholeNamesOnly) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"MMTONS", " 2"},
      {"FORCE,TIME", " 10  , 3"},
      {"SI,1", "SI,1"},  // a system name needs a trailing blank
      {"SI 1", " 1 1"},
      {"BASI 1", "BASI 1"},
      {"TIMESTEP,1", "TIMESTEP,1"},
      {"1,VELOCITY", "1, 7"},
      {"1,VELO", "1, 7"},
      {"TEMPERATURE", "TEMPERATURE"},
      {"STRAIN,STRESS", " 28   , 5"},
      {"MMGMS 2", " 7    2"},
      {"SPIN,RATE", " 12 , 12"},
      {"MY_TIME,DISP", "MY_TIME, 2"},
  };
  for (const Case& c : cases) {
    InputLine line = make_input_line(c.line);
    unit_names_to_numbers(line);
    EXPECT_EQ(line_text(line), c.expected) << c.line;
  }
}

TEST(UnitNames, ProtectedColumnsAreLeftAlone) {
  InputLine line = make_input_line("\"MASS\",MASS");
  // The six ones cover the first MASS with its quotes; the remaining columns are zero by
  // initialisation and stay open to rewriting.
  std::uint8_t mask[kLineLength] = {1, 1, 1, 1, 1, 1};
  unit_names_to_numbers(line, mask);
  EXPECT_EQ(line_text(line), "\"MASS\", 1");
}

// Cards follow other rules than data lines: lower case is taken, brackets and text after # are
// left alone, strain becomes 0 instead of 28, and SPIN and MMGMS stay as they are.
TEST(UnitNames, CardLines) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"1,velocity", "1, 7"},
      {"stress,[stress]", " 5    ,[stress]"},
      {"strain", " 0"},
      {"MMGMS ", "MMGMS"},
      {"1 # stress", "1 # stress"},
      {"SPIN", "SPIN"},
      {"mmtons ", " 2"},
  };
  for (const Case& c : cases) {
    InputLine line = make_input_line(c.line);
    card_unit_names_to_numbers(line);
    EXPECT_EQ(line_text(line), c.expected) << c.line;
  }
}

// The name has to start right after the last underscore, and text behind it does not count, so SIX
// is read as SI. 0 means that no system was recognised.
TEST(UnitNames, SystemCodeOfAConvertLine) {
  struct Case {
    const char* line;
    int code;
  };
  const Case cases[] = {
      {"~CONVERT_FROM_SI", 1},   {"~CONVERT_FROM_MMTONS", 2}, {"~CONVERT_FROM_CMGUS", 3},
      {"~CONVERT_FROM_IPS", 4},  {"~CONVERT_FROM_MMKGMS", 5}, {"~CONVERT_FROM_CMGS", 6},
      {"~CONVERT_FROM_MMGMS", 7}, {"~CONVERT_FROM_", 0},      {"~CONVERT_FROM_FOO", 0},
      // Only the name's own characters are compared.
      {"~CONVERT_FROM_SI   OLD DATA", 1}, {"~CONVERT_FROM_SIX", 1}, {"~CONVERT_FROM_MMTONS,", 2},
      {"~CONVERT_FROM_CMGUS2", 3},       {"~CONVERT_FROM_ SI", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(unit_system_code(make_input_line(c.line)), c.code) << c.line;
}

class ConvertBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    input_test::fresh_pools();
    input_test::fresh_messages();
    register_input_file("deck.k");
    convert_blocks_reset();
  }
};

TEST_F(ConvertBlocks, InnermostBlockGivesTheSystem) {
  // A false result tells the caller that the line is not a convert line and opened no block.
  EXPECT_FALSE(handle_convert_line(make_input_line("*NODE"), 1, 1));
  EXPECT_EQ(current_convert_system(), 0);
  EXPECT_TRUE(handle_convert_line(make_input_line("~CONVERT_FROM_IPS"), 1, 2));
  EXPECT_TRUE(handle_convert_line(make_input_line("~CONVERT_FROM_SI"), 1, 3));
  EXPECT_EQ(current_convert_system(), SI);
  EXPECT_TRUE(handle_convert_line(make_input_line("~END_CONVERT"), 1, 4));
  // Blocks form a stack: closing the SI block brings back the IPS block around it, and closing
  // that one leaves 0.
  EXPECT_EQ(current_convert_system(), IPS);
  EXPECT_TRUE(handle_convert_line(make_input_line("~END_CONVERT"), 1, 5));
  EXPECT_EQ(current_convert_system(), 0);
}

using ConvertBlocksDeathTest = ConvertBlocks;

TEST_F(ConvertBlocksDeathTest, UnknownSystemNameIsAnInputError) {
  // The call ends the process, so EXPECT_EXIT runs it in a child; the parent then reads the error
  // file the child left behind.
  EXPECT_EXIT(handle_convert_line(make_input_line("~CONVERT_FROM_FOO"), 1, 12), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(input_test::error_file_text(), "#E##deck.k#12#Invalid unit system#\n");
}

TEST_F(ConvertBlocksDeathTest, UnbalancedOrTooDeepBlocksAreInputErrors) {
  EXPECT_EXIT(handle_convert_line(make_input_line("~END_CONVERT"), 1, 3), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(input_test::error_file_text(), "#E##deck.k#3#Invalid input format#\n");
  EXPECT_EXIT(
      {
        for (int n = 1; n <= 11; ++n) handle_convert_line(make_input_line("~CONVERT_FROM_SI"), 1, n);
      },
      ::testing::ExitedWithCode(1), "");
}

class QuantityTables : public ::testing::Test {
 protected:
  // The pools come first because the tables are created in them, and the tables have to exist
  // before they are filled.
  void SetUp() override {
    input_test::fresh_pools();
    create_quantity_tables();
    fill_quantity_tables();
    model_unit_system = 0;
  }
  void TearDown() override { model_unit_system = 0; }
};

TEST_F(QuantityTables, FieldsAreLookedUpByCommandIdAndField) {
  struct Case {
    int id, field, quantity;
  };
  const Case cases[] = {
      {1, 1, 0},     {1, 2, 2},     {1, 4, 2},     {1, 5, 0},      // *NODE coordinates
      {2, 1, 0},                                                  // element lines: never
      {10, 6, 3},    {24, 14, 12},  {48, 34, 5},   {67, 11, 20},
      {80, 2, 17},   {80, 4, 19},   {169, 9, 13},
      {1001, 2, 4},  {1001, 3, 5},  {1001, 4, 0},  {1031, 14, 14}, {1051, 25, 14},
      {2005, 16, 2}, {3008, 12, 2}, {4003, 4, 2},  {5001, 1, 0},
      {6002, 8, 13}, {8002, 3, 10}, {9001, 4, 2},
      {7001, 1, 0},  {9000, 4, 0},  {8000, 2, 0},  {10000, 1, 0},   // no table
      {1, 0, 0},     {1, 101, 0},   {0, 2, 0},     {-5, 2, 0},
  };
  // 0 comes back for a field without a physical quantity, for an id without a table and for an id
  // or field out of range; unit_convert then leaves the value alone.
  for (const Case& c : cases) EXPECT_EQ(field_quantity(c.id, c.field), c.quantity) << c.id << " " << c.field;
  EXPECT_EQ(history_field_quantity(1, 7), 8);
  EXPECT_EQ(history_field_quantity(34, 12), 2);
  EXPECT_EQ(history_field_quantity(101, 1), 0);
}

TEST_F(QuantityTables, ConvertedCardsScaleOnlyTheirPhysicalFields) {
  model_unit_system = MMTONS;
  // Field 2 of command 1 holds quantity 2, whose factor from SI to MMTONS is 1e3: 1.5 * 1e3 =
  // 1500.
  EXPECT_DOUBLE_EQ(convert_field_value(1, 2, SI, 1.5), 1500.0);           // node coordinate
  EXPECT_DOUBLE_EQ(convert_field_value(1001, 2, SI, 7850.0), 7.85e-9);    // density
  EXPECT_DOUBLE_EQ(convert_field_value(1001, 3, SI, 2.1e11), 2.1e5);      // Young's modulus
  EXPECT_EQ(convert_field_value(1001, 4, SI, 0.3), 0.3);                  // Poisson's ratio
  EXPECT_EQ(convert_field_value(1001, 2, 0, 7850.0), 7850.0);             // outside a block
}

TEST_F(QuantityTables, CreatingTwiceKeepsTheSizes) {
  // SetUp has created the tables once, so the call below is the second; it has to leave the slot's
  // length as it is.
  const SlotExtent before = named_slot_extent("ip_key_unit", "i", 1);
  create_quantity_tables();
  EXPECT_EQ(named_slot_extent("ip_key_unit", "i", 1).length, before.length);
  EXPECT_EQ(before.length, 200000);
}

}  // namespace
