// Twelve scalar measures of one stress state, whose ranges the result
// database records with every "Stress" field.
#pragma once

#include <array>

// In this order: pressure, effective stress, first, second and third
// principal stress, first, second and third deviatoric principal stress, max
// shear stress, stress triaxiality ratio, normalized Lode angle, Lode angle
// (degrees). Input xx, yy, zz, xy, yz, zx.
using StressMeasures = std::array<float, 12>;
StressMeasures stress_measures(const float* s);

// Range-entry codes of the twelve measures: 41 to 52.
inline constexpr int kStressMeasureFirstCode = 41;
