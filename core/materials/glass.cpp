// MAT_GLASS: linear elastic brittle material whose failure measure grows when
// the largest principal stress exceeds the strength, or the stress intensity
// at a surface flaw exceeds the toughness, at once or at a rate that follows
// a power of the overload; an optional viscous stress. The stress itself is
// never reduced by the model.
//
// Parameters: 1 rho; 2 E; 7 c; 8 c_dec; 9 sig_c; 10 K_c; 11 t_c; 12 a_c;
// 43 G; 44 K. History: 1 failure measure; 2-7 viscous stress; 8 flaw depth;
// 9-11 flaw normal; 12 flaw shape factor (aspect ratio on input); 13 K_I.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/materials/geo_models.h"
#include "core/materials/glass_point.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_codes.h"

using material_point::parm;

namespace {
}  // namespace

void update_mat_glass(const double* S, const double* Dinc, double* T, double* H, const double* M, double& s4,
                      const MaterialStepValues& step) {
  glass_point(S, Dinc, T, H, M, s4, step);
}

void init_mat_glass(const double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc) {
  // A flaw needs a positive toughness: with K_c = 0 every flaw under any
  // tension would grow the failure measure at once.
  if (H[7] != 0.0 && !(parm(M, 10) > 0.0))
    input_error(material_command(MAT_GLASS), 0, 2, 4, kMessageInvalidNumber, 1);
  if (H[7] != 0.0) {
    const double e = H[11];
    const double g = (1.13 - 0.09 * e) / std::sqrt(1.0 + 1.464 * std::pow(e, 1.65));
    double largest = -1.0e300;
    for (int deg = 0; deg <= 90; ++deg) {
      const double phi = deg * std::numbers::pi / 180.0;
      const double sp = std::sin(phi), cp = std::cos(phi);
      const double value =
          g * (1.0 + 0.1 * (1.0 - sp) * (1.0 - sp)) * std::pow(sp * sp + e * e * cp * cp, 0.25);
      largest = std::max(largest, value);
    }
    H[11] = largest;
  } else {
    H[11] = 0.0;
  }
  stiff_g = parm(M, mat_slot::shear_modulus);
  stiff_k = parm(M, mat_slot::bulk_modulus);
  stiff_visc = parm(M, 7) / std::sqrt(2.0 * parm(M, mat_slot::youngs_modulus) * parm(M, mat_slot::density));
}
