/*
 * Decodes JWL part records and derives the burnt charge's sound speed, the solver's lower bound
 * for that part.
 */
#include "ext/module_sph/cplus/sph_eos_parts.h"

#include <cmath>

namespace sph_module {

SphEosPart sph_eos_part(const float* w, bool z_word) {
  SphEosPart e;
  e.code = static_cast<int>(w[9]);
  if (e.code != kEosJwl) return e;
  e.jwl = JwlForm{w[10], w[11], w[12], w[13], w[14]};
  // Energy per volume becomes energy per mass: 8 at density 2 gives 4.
  e.energy = w[0] > 0.0f ? w[15] / w[0] : 0.0f;
  e.velocity = w[16];
  e.delay = w[17];
  e.point[0] = w[21];
  e.point[1] = w[22];
  e.point[2] = z_word ? w[23] : 0.0f;
  return e;
}

float sph_eos_reference_sound(const SphEosPart& e, float rho0) {
  if (e.code != kEosJwl) return 0.0f;
  const double E = static_cast<double>(rho0) * e.energy;
  const double p = e.jwl.pressure(1.0, E);
  const double c2 = e.jwl.stiffness(1.0, E, p) / rho0;
  // A negative or non-finite square gives 0, which never raises the solver's maximum.
  return c2 > 0.0 && std::isfinite(c2) ? static_cast<float>(std::sqrt(c2)) : 0.0f;
}

}  // namespace sph_module
