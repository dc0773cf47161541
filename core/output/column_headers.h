// Column-header lines of the ASCII history files and the unit labels of
// their quantities.
//
// A header line is a marker ("#." abscissa or unused column, "#!" data
// column, "#$" identifier column), the column's text and, for a physical
// quantity, a braced label with the unit of the model's unit system, such as
// "#. Time {Time [s]}". Callers pass the text with a "*" where the label goes
// ("#. Time*") and a label code naming the quantity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Label codes (the quantity a column holds). Every other code (11, 34-99,
// above 100, negative) gives no label.
constexpr std::int32_t kNoLabel = 0;
constexpr std::int32_t kLabelMass = 1;
constexpr std::int32_t kLabelDisplacement = 2;
constexpr std::int32_t kLabelTime = 3;
constexpr std::int32_t kLabelDensity = 4;
constexpr std::int32_t kLabelStress = 5;
constexpr std::int32_t kLabelEnergy = 6;
constexpr std::int32_t kLabelVelocity = 7;
constexpr std::int32_t kLabelTemperature = 8;
constexpr std::int32_t kLabelAcceleration = 9;
constexpr std::int32_t kLabelForce = 10;
constexpr std::int32_t kLabelStrainRate = 12;
constexpr std::int32_t kLabelRotation = 13;
constexpr std::int32_t kLabelSpin = 14;
constexpr std::int32_t kLabelMoment = 15;
constexpr std::int32_t kLabelMomentum = 16;
constexpr std::int32_t kLabelImpulseIntensity = 17;
constexpr std::int32_t kLabelVolume = 18;
constexpr std::int32_t kLabelArea = 19;
constexpr std::int32_t kLabelTimeStepSize = 20;
constexpr std::int32_t kLabelCoordinate = 21;
constexpr std::int32_t kLabelDistance = 22;
constexpr std::int32_t kLabelPenetration = 23;
constexpr std::int32_t kLabelDamage = 24;
constexpr std::int32_t kLabelEffectivePlasticStrain = 25;
constexpr std::int32_t kLabelImpulse = 26;
constexpr std::int32_t kLabelPressure = 27;
constexpr std::int32_t kLabelStrain = 28;
constexpr std::int32_t kLabelFlow = 29;
constexpr std::int32_t kLabelTorque = 30;
constexpr std::int32_t kLabelEnergyPerArea = 31;
constexpr std::int32_t kLabelHeatFlux = 32;
constexpr std::int32_t kLabelThickness = 33;
constexpr std::int32_t kLabelClockTime = 100;  // wall-clock seconds in every unit system

// The braced label of a code in a unit system (1 SI, 2 MMTONS, 3 CMGUS,
// 4 IPS, 5 MMKGMS, 6 CMGS, 7 MMGMS): "{Pressure [MPa]}"; "{Pressure}" for a
// unit system outside 1-7; empty for a code without a label. Rotation,
// damage, effective plastic strain, strain and clock time have one label
// for every unit system.
std::string quantity_label(std::int32_t code, std::int32_t unit_system);

// The unit suffix of a user column: "[MPa]}" for codes 1-30 (not 11), "}"
// alone outside the unit systems 1-7 (the dimensionless codes keep their
// "[rad]}" or "[-]}"), empty for every other code.
std::string user_column_suffix(std::int32_t code, std::int32_t unit_system);

// A user column's header: the text before its first "*" trimmed, one blank
// and the suffix trimmed, cut at 80 characters (not trimmed at the end).
std::string user_column_label(std::int32_t code, std::int32_t unit_system, std::string_view text);

// A header line: the text before the first "*" (the whole text when it has
// none), one blank and the label (its first 40 characters); without a label
// the text alone. Trailing blanks are removed.
std::string column_header_line(std::string_view text, std::int32_t code, std::int32_t unit_system);

// Writes column_header_line(text, code, model_unit_system) as one line to the
// open formatted unit. A failed write ends the run with an input/output error.
// The signature matches the curve files' ColumnHeaderWriter hook.
void write_column_header(int unit, std::string_view text, std::int32_t code);

// Writes the user column's header (user_column_label in the model's unit
// system, trailing blanks removed): "#.{Pressure*" with code 27 gives
// "#.{Pressure [MPa]}" in MMTONS.
void write_user_column_header(int unit, std::string_view text, std::int32_t code);
