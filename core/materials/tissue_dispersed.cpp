// MAT_TISSUE_DISPERSED: a nearly incompressible neo-Hookean matrix with one
// or two families of collagen fibres dispersed about a mean direction (a
// generalised structure tensor per family), with an exponential fibre law
// or a crimped-fibre law that straightens at a critical stretch. The stress
// is computed in total form from the deformation gradient; the model has no
// inelastic state.
//
// History (written by the initialiser only): 1-3, 4-6, 7-9 the material
// axes e1 (mean fibre direction), e2, e3; 10-12 the dispersion values of
// texture 1.
#include <algorithm>
#include <cmath>

#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/materials/material_record.h"
#include "core/materials/soft_models.h"
#include "core/materials/soft_point.h"
#include "core/materials/stress_update.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {


}  // namespace

void init_mat_tissue_dispersed(double* H, const double* M) {
  if (parm(M, 20) == 0.0 && round_int(parm(M, 19)) > 1) {
    input_error(material_command(MAT_TISSUE_DISPERSED), 0, 0, 0, kMessageZeroSeparationAngle, 1);
  }
  double w1[3] = {H[0], H[1], H[2]}, w2[3] = {H[3], H[4], H[5]};
  double l1 = 0.0, l2 = 0.0;
  normalize_vector(w1, l1);
  normalize_vector(w2, l2);
  double e1[3] = {1.0, 0.0, 0.0}, e2[3] = {0.0, 1.0, 0.0}, e3[3] = {0.0, 0.0, 1.0};
  if (l1 != 0.0 && l2 != 0.0) {
    double len = 0.0;
    for (int i = 0; i < 3; ++i) e1[i] = w1[i];
    cross_product(e1, w2, e3);
    normalize_vector(e3, len);
    cross_product(e3, e1, e2);
  }
  for (int i = 0; i < 3; ++i) {
    H[i] = e1[i];
    H[3 + i] = e2[i];
    H[6 + i] = e3[i];
  }
  H[9] = l1;
  H[10] = l2;
  H[11] = 1.0 - l1 - l2;
}

void update_mat_tissue_dispersed(double* T, const double* Fm, const double* U, const double* H, const double* M,
                                 double& stiff_g, double& stiff_k, int element, int point, int type) {
  if (!soft_point::tissue_dispersed_point(T, Fm, U, H, M, stiff_g, stiff_k))
    material_stop_request(kStopTissueAngle, element, point, type, 0);
}
