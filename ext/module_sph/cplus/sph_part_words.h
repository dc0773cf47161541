// Layout of the property record of an SPH part line: kStride single
// precision words per part line, written at set-up by the solver core and
// read by the particle engine. Positions are 0-based.
#pragma once

namespace sph_part_words {

inline constexpr int kStride = 60;
inline constexpr int kDensity = 0;       // reference density
inline constexpr int kBulkModulus = 1;   // linear bulk modulus
inline constexpr int kViscosity = 2;     // dynamic viscosity
inline constexpr int kPressureFloor = 3; // lowest pressure
inline constexpr int kAlpha = 5;         // artificial viscosity, linear term
inline constexpr int kBeta = 6;          // artificial viscosity, quadratic term
inline constexpr int kSmoothing = 7;     // smoothing length
inline constexpr int kEosCode = 9;       // equation of state, 0 for none
inline constexpr int kActivate = 25;     // activation window: start
inline constexpr int kDeactivate = 26;   // activation window: end
inline constexpr int kEmitterSide = 27;  // emitting side, 0 for none
inline constexpr int kEmitterSpeed = 28; // emitting speed
inline constexpr int kMaterialType = 30; // material type of the part
inline constexpr int kShearModulus = 33; // shear modulus of a solid

}  // namespace sph_part_words
