// Thermal, damage and equation-of-state properties that materials refer to
// by ID: the look-ups that copy a property into a material's slots, the
// equation-of-state check and report of one material, the
// "[ DAMAGE PROPERTIES ]" and "[ THERMAL PROPERTIES ]" report sections, the
// duplicate-ID checks of the property commands, and the part-level
// failure-probability history.
//
// Keyword store rows read here (one record per command, input order):
//   "*PROP_THERMAL" (code 80): ints [ID, thermal type], 6 reals, 6 curve
//     references (ip_rfcn), an 80-character title;
//   "*PROP_DAMAGE_..." (code 78): ints [ID, failure type, interface-cracks
//     flag, damage type], reals [irregularization factor, cap, parameters
//     1 .. 16], one reference per real, an 80-character title.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kEosParameters = 50;
inline constexpr int kDamageParameters = 16;
inline constexpr int kThermalReals = 6;

// A thermal property as a material receives it.
struct ThermalProperty {
  std::int32_t type = 0;  // 0 none, 1 constant, 2 temperature dependent
  // Expansion (times 3: volumetric), heat capacity (1e20 for 0), conductivity,
  // plastic work conversion (0.9 for 0), reference temperature, a sixth value.
  double reals[kThermalReals] = {};
  // 1 integral companion of the expansion curve (entry count + index),
  // 2 heat capacity curve, 3 conductivity curve, 4 expansion curve index (or
  // the fourth reference as given), 5 and 6 the references as given.
  std::int32_t curves[kThermalReals] = {};
};

// A damage property as a material receives it.
struct DamageProperty {
  std::int32_t damage_type = 0;
  std::int32_t failure_type = 0;
  std::int32_t interface_flag = 0;
  double factor = 0;  // irregularization factor
  double cap = 0;     // irregularization cap (1 when the factor is given and the cap is 0)
  double parameters[kDamageParameters] = {};
  double references[kDamageParameters] = {};  // field or function IDs, 0 = plain value
};

// Position of the property ID in the material card, for the "not defined"
// messages (line 1 is the card's first data line).
struct PropertyIdField {
  int line;
  int field;
};

// Copies the first "*PROP_THERMAL" with that ID (defaults and curve indices
// applied). No such command: " Invalid thermal property command ID" for the
// material's command (1000 + stored type) at the current record, `where`.
// A curve of the property that does not exist: " Invalid curve/function ID"
// for the thermal command at field 2, 3 or 4.
void get_thermal_property(int id, ThermalProperty& out, int stored_type, PropertyIdField where = {1, 6});

// Copies the first damage property with that ID and applies its defaults;
// raises the node-splitting, damage, failure, mixed-crack and C-L regularize
// flags and clears the GPU material flag as the property asks. No such
// command: " Invalid damage property command ID" at `line`, field 5 of the
// material's command (line 1 is the card's first data line; a title line
// before it makes that line 2). `default_rate` replaces a zero reference
// strain rate of the Johnson-Cook damage law.
void get_damage_property(int id, DamageProperty& out, int stored_type, double default_rate, int line = 1);

// Finds the equation of state of a material (the first with that user ID
// among `eos_count` entries of ip_eos_i2u) and reports it: a Gruneisen Pcut
// of 0 becomes -1e20 in ip_eos_parm, then the type line and one line per
// parameter. No such equation of state: " Invalid EOS ID"; a type the solver
// does not compute (other than 1 to 5): " Invalid equation-of_state type";
// both at `line` (the card's first data line), field 7 of the material's
// command (record `record`).
void echo_equation_of_state(int eos_id, int eos_count, int record, int stored_type, int line = 1);

// One property block of the report sections, with the values as the command
// stores them.
void echo_damage_property(std::int32_t id, const DamageProperty& stored, const std::string& title);
void echo_thermal_property(std::int32_t id, const ThermalProperty& stored, const std::string& title);

// Two commands of one kind with the same ID are an input error on the later
// command (field 1 of its ID line: line 2 when it has a title line):
// " Multiply defined damage command ID" for damage properties,
// " Multiply defined command ID" for thermal properties.
void check_property_ids();

// The report sections, skipping the properties whose IDs are in the hidden
// lists (100 entries each, 0 = free).
void write_damage_section(const std::int32_t* hidden_ids);
void write_thermal_section(const std::int32_t* hidden_ids);

// Number of stored property commands.
int damage_property_count();
int thermal_property_count();

// Part-level failure probability of the solid elements of a part (user ID),
// one line per call to "prelvan.out" (opened, with its header, at time 0):
// the time and 1 - S, S being the product over all points with damage D < 1
// and o = 1 - D below 0.8826666474342346 of
// exp(-5e8 V (exp(-2 o) - 0.17112974031458175)), and 0 when a point has
// D >= 1. Nothing happens unless `output_due` (the history output clock has
// reached its interval).
void write_failure_probability(int part_id, double time, bool output_due);
