// Equations of state of the two-dimensional SPH part lines: the checks of
// the part's equation of state and of the detonation point that lights an
// explosive (JWL) charge, and the words of the plane part record that carry
// them to the particle step.
#pragma once

#include <cstdint>

#include "core/sph/sph_checks.h"

namespace sph {

// Equation-of-state type of the JWL form; code of the ceramic's own
// pressure in the part record.
inline constexpr int kEosJwl = 4;
inline constexpr int kEosCeramic = 123;

// Checks the equation of state of a plane part line: a JWL form on a
// *MAT_FLUID part (positive exponents, omega and energy not negative) with
// exactly one *DETONATION_POINT given by its coordinates at a positive
// detonation velocity; any other equation of state is an input error
// naming its command.
void check_plane_eos(const PartMaterial& m, std::int32_t part_id);

// Words 10 to 23 of the plane part record (w[k] is word k): 10 the
// equation-of-state code (123 for *MAT_JH_CERAMIC), 11 to 16 its first six
// coefficients, and for a JWL charge 17 the detonation velocity, 18 the
// delay, 22 and 23 the point's x and y.
void write_plane_eos_words(float* w, const PartMaterial& m);

}  // namespace sph
