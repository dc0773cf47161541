// The parameter commands "*PARAMETER", "*PARAMETER_GLOBAL" and
// "*PARAMETER_DEFAULT": one definition per line,
//
//   name[(n)] = expression  ["description"]  [, UNITWORD]
//
// evaluated at once and entered into the parameter table. A "#" or a double
// quote ends the expression; the unit word (MASS, LENGTH, TIME, STRESS, ...)
// after the last comma of the line gives the parameter a unit kind, so that
// its values are converted into the model's units where they are used.
#pragma once

#include <cstdint>

#include "core/input/input_line.h"

// Which table entry a definition writes.
enum ParameterRule : std::int32_t {
  kParameterRuleScope = 0,    // "*PARAMETER": the parameter of the current scope
  kParameterRuleGlobal = 1,   // "*PARAMETER_GLOBAL": the global parameter
  kParameterRuleDefault = 2,  // "*PARAMETER_DEFAULT": yields to an enclosing scope's definition
};

// block 0: processes the one line in `line` (the reading pass; file -1, no
// unit kind). block 1: reads the following stored lines with
// next_stored_line and processes them until the block ends at a blank line,
// a line starting with "*" or "~" (left in `line` for the caller); "#" and
// "$" lines are skipped. transform is the *TRANSFORM block handed to the
// compiler, unit_system the system of the innermost "~CONVERT_FROM" block (0
// outside any), rule the kind of command.
void read_parameter_line(InputLine& line, std::int32_t block, std::int32_t transform, std::int32_t unit_system,
                         std::int32_t rule);

// Quantity code of the unit word at column pos (1-based) of the line, 0 when
// none: MASS 1, LENGTH and DISP 2, TIME 3, DENSITY 4, STRESS and PRESSURE 5,
// ENERGY and MOMENT 6, VELO 7, TEMP 8, ACC 9, FORCE 10, VISCOSITY 11, RATE
// and SPIN 12, ROTATION 13, STRAIN 28.
std::int32_t parameter_unit_kind(const InputLine& line, std::int32_t pos);
