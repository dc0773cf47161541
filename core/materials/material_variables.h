// The material-function variables of the expression evaluator that the
// material models publish before they evaluate their curves and functions
// (index into expression_variables = variable code - 3000).
#pragma once

#include "core/expressions/expression_state.h"

namespace material_variable {
inline constexpr int pressure = 151;
inline constexpr int plastic_strain = 162;
inline constexpr int initial_yield = 163;
inline constexpr int temperature = 168;
inline constexpr int strain_rate = 170;
inline constexpr int damage = 171;
inline constexpr int field_base = kFieldVariableBase;
}  // namespace material_variable
