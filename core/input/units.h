// Unit systems and the conversion of values between them.
//
// The solver computes in the model's unit system ("*UNIT_SYSTEM"). Values
// written inside a "~CONVERT_FROM_<system>" .. "~END_CONVERT" block are
// converted into it field by field, by the physical quantity each field holds
// (quantity_tables.h). Systems and quantities are small integer codes:
// systems SI 1, MMTONS 2, CMGUS 3, IPS 4, MMKGMS 5, CMGS 6, MMGMS 7 (0: none
// given, converted as SI); quantities 1 to 40, of which 1-20, 28 and 30 have
// factors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/input/input_line.h"

inline constexpr int kUnitSystemCount = 7;
inline constexpr int kQuantitySlots = 40;
inline constexpr int kUnitNameLength = 15;

struct UnitSystemRow {
  // Mass, length, time and temperature unit names, 15 characters each.
  char unit_names[4][kUnitNameLength];
  // factors[q]: units of this system per SI unit of quantity q (entry 0 and
  // quantities without a factor hold 0).
  double factors[kQuantitySlots + 1];
};

struct UnitSystemTable {
  UnitSystemRow systems[kUnitSystemCount + 1];     // entry 0 unused
  double model_unit_factors[kQuantitySlots + 1];  // the model system's row (SI when none)
};

// Filled when the program starts, with the model factors of SI.
extern UnitSystemTable unit_system_table;

// The model's unit system: 0 until "*UNIT_SYSTEM" is parsed.
extern std::int32_t model_unit_system;

// Recomputes the factor table of the seven systems and copies the row of
// model_unit_system into model_unit_factors (the SI row when it is not 1 to
// 7). The "[ UNITS ]" report of the chosen system belongs to model set-up.
void fill_unit_system_table();

// The value, given in system from_system, expressed in the model's system.
// Unchanged when the quantity is 0, from_system is 0 or the model's system
// (a model system below 2 counts as SI), and also - instead of indexing out
// of the tables - for a quantity code outside 1 to 40 (negative codes
// included), a system code outside 0 to 7, or a quantity without a factor.
// Temperatures between kelvin and Fahrenheit systems take the offset:
// K -> F: 1.8 v - 459.67; F -> K: v / 1.8 + 255.37.
double unit_convert(double value, std::int32_t quantity, std::int32_t from_system);

// True for the quantity codes that have conversion factors.
bool quantity_has_factor(std::int32_t quantity);

// Lower-case name of a quantity, blank-padded to 20 characters; "unknown"
// for codes without a name.
std::string quantity_name(std::int32_t quantity);

// Upper-case name of a unit system ("SI" ... "MMGMS"); empty for other codes.
std::string_view unit_system_name(std::int32_t system);

// Rewrites unit-system and quantity names of a command-file data line into
// their codes: the matched columns become one blank, the code's digits and
// blanks. A name matches only as a whole word (the characters around it are
// no letter, digit, "_" or "%"); unit-system names must be followed by a
// blank. With a protection mask, a name in protected columns (quoted texts,
// bracket expressions, parameter references) stays.
void unit_names_to_numbers(InputLine& line, const std::uint8_t* protected_columns = nullptr);

// The same for one line of a material-library card: matched in an upper-cased
// copy of the line's plain fields, up to the first "#", double quote or "*";
// VELOCITY is known, STRAIN gives 0, MMGMS and SPIN are not known.
void card_unit_names_to_numbers(InputLine& line);

// Code of the system named on a "~CONVERT_FROM_" line: the text from column
// 15 is compared with each of the seven names over the name's own length, so
// characters after the name do not matter ("SI   old data" is SI); 0 when no
// name matches.
std::int32_t unit_system_code(const InputLine& line);

// Conversion blocks of the parse pass: up to 10 nested blocks, each with the
// code of its system.
inline constexpr int kConvertBlockDepth = 10;
struct ConvertBlockStack {
  std::int32_t code[kConvertBlockDepth + 1] = {};
  std::int32_t depth = 0;
};
extern ConvertBlockStack convert_blocks;

void convert_blocks_reset();

// Treats a stored line of the parse pass: a "~CONVERT_FROM" line opens a
// block, a "~END_CONVERT" line closes the innermost one; returns false for
// any other line. A line without a system name opens a block that converts
// nothing. An unknown system name, an 11th nested block and an
// "~END_CONVERT" without an open block are input errors naming the line
// (file number and line number as stored).
bool handle_convert_line(const InputLine& line, std::int32_t file_number, std::int32_t line_number);

// System of the innermost open block; 0 when none is open.
std::int32_t current_convert_system();
