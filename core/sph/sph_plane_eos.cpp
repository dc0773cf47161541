/*
 * Vets the equation of state of one part for the two-dimensional particle step, then packs it into
 * that part's array of float words. check_plane_eos ends in an input error unless the part has no
 * equation of state or is a JWL fluid lit by a single coordinate detonation point.
 * write_plane_eos_words repeats none of these tests, so the check has to pass first. Both read the
 * same material and detonation point records.
 */
#include "core/sph/sph_plane_eos.h"

#include <cmath>
#include <string>

#include "core/input/keyword_codes.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_codes.h"
#include "core/sph/sph_common.h"

namespace sph {
namespace {

constexpr int kPointNode = 1;
constexpr int kPointCoordinates = 2;
// Reals of a detonation point record: x, y, z, delay, velocity, range.
constexpr std::int64_t kPointInts = 1;
constexpr std::int64_t kPointReals = 7;

const char* eos_command(int type) {
  switch (type) {
    case 1: return "*EOS_GRUNEISEN";
    case 2: return "*EOS_POLYNOMIAL";
    case 3: return "*EOS_TAIT";
    case 5: return "*EOS_TILLOTSON";
    default: return "*EOS";
  }
}

[[noreturn]] void part_error(std::int32_t part_id, const std::string& text) {
  sph_input_error(kCodeSph, 1, "*SPH part " + std::to_string(part_id) + ": " + text);
}

}  // namespace

void check_plane_eos(const PartMaterial& m, std::int32_t part_id) {
  // A part without an equation of state passes here, so it needs no detonation point.
  if (m.eos_type == 0) return;
  if (m.type == MAT_JH_CERAMIC) {
    part_error(part_id,
               "an equation of state on a *MAT_JH_CERAMIC part is not supported by the two-dimensional particle step "
               "(the ceramic's own pressure applies)");
  }
  if (m.eos_type != kEosJwl) {
    part_error(part_id, std::string(eos_command(m.eos_type)) + " is not supported by the two-dimensional particle step");
  }
  if (m.type != MAT_FLUID) part_error(part_id, "*EOS_JWL needs a *MAT_FLUID part in the two-dimensional particle step");
  double q[7];
  for (int k = 1; k <= 6; ++k) q[k] = eos_parm(m.eos, k);
  // One NaN or infinity makes the whole sum non-finite, so a single test covers all six
  // parameters.
  const bool finite = std::isfinite(q[1] + q[2] + q[3] + q[4] + q[5] + q[6]);
  if (!finite || !(q[3] > 0.0) || !(q[4] > 0.0) || q[5] < 0.0 || q[6] < 0.0) {
    part_error(part_id, "*EOS_JWL needs positive R1 and R2 and an Omega and E0 that are not negative");
  }
  const int points = record_count(kCodeDetonationPoint);
  if (points > 1) sph_input_error(kCodeDetonationPoint, 2, "Error: multiple detonation point not currently allowed for SPH");
  // Must precede the reads below, which take record 1 for granted.
  if (points == 0) part_error(part_id, "an explosive (*EOS_JWL) part needs a *DETONATION_POINT to light it");
  const int kind = record_int(kCodeDetonationPoint, kPointInts, 1, 1);
  if (kind == kPointNode) sph_input_error(kCodeDetonationPoint, 1, "*DETONATION_POINT_NODE not allowed for SPH");
  if (kind != kPointCoordinates) {
    sph_input_error(kCodeDetonationPoint, 1, "the detonation point of SPH must be given by *DETONATION_POINT_COORDINATE");
  }
  double d[6];
  for (int j = 1; j <= 5; ++j) d[j] = record_real(kCodeDetonationPoint, kPointReals, 1, j);
  if (!std::isfinite(d[1] + d[2] + d[3] + d[4] + d[5]) || d[4] < 0.0 || !(d[5] > 0.0)) {
    sph_input_error(kCodeDetonationPoint, 1,
                    "*DETONATION_POINT needs a finite point, a delay that is not negative and a positive "
                    "detonation velocity");
  }
}

void write_plane_eos_words(float* w, const PartMaterial& m) {
  auto put = [w](int k, double v) { w[k] = static_cast<float>(v); };
  // A ceramic gets its own code even when its eos_type is 0.
  const int code = m.type == MAT_JH_CERAMIC ? kEosCeramic : m.eos_type;
  put(10, code);
  // Only word 10 is written in this case; the caller's other words keep their values.
  if (code == 0 || m.eos <= 0) return;
  // Parameters 1 to 6 land in words 11 to 16, so R1, parameter 3, goes to word 13.
  for (int k = 1; k <= 6; ++k) put(10 + k, eos_parm(m.eos, k));
  if (m.eos_type != kEosJwl) return;
  auto d = [](int j) { return record_real(kCodeDetonationPoint, kPointReals, 1, j); };
  // Velocity (real 5) goes before delay (real 4), the reverse of the record's order.
  put(17, d(5));
  put(18, d(4));
  put(22, d(1));
  put(23, d(2));
}

}  // namespace sph
