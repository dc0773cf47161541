/*
 * Set-up completes the material record and one point's history; the update then advances that
 * history through the point routine shared with the GPU kernel, giving it a host environment for
 * curves, damage and messages. Set-up has to run first, because the return rotates stresses with
 * the stored axes and starts from the stored yield stress and back stress. Zero marks what is
 * still to be set, so a frame or yield stress already in the history is kept.
 */
#include "core/materials/forming_r.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/material_record.h"
#include "core/materials/forming_r_point.h"
#include "core/materials/host_point_env.h"
#include "core/materials/metal_point.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {



// Softening mode: the damage s0 and yield factor s1 in slots 12 and 13.
bool softening_mode(const double* M) { return parm(M, 13) != 0.0; }

// The host environment: function curves read the plastic strain and the
// flow stress as expression values; a return that did not converge is
// reported with its element and point.
struct HostFormingREnv : HostPointEnv {
  int element;
  int point;
  // The expression variables are shared between points, so the point routine calls this before its
  // first curve look-up. The last argument is the yield stress at the start of the step.
  void publish(double, double, double, double, double eps_p, double initial) const {
    expression_variables[material_variable::plastic_strain] = eps_p;
    expression_variables[material_variable::initial_yield] = initial;
  }
  void report(double residual) const {
    std::printf("%s\n", list_directed("Bad convergence in mat_forming_R:", element, point, residual).c_str());
  }
};

}  // namespace

void update_mat_forming_r(const double* S, const double* D, double* T, std::int32_t& efail, double* H,
                          const double* M, int element, int point, const MaterialStepValues& step) {
  forming_r_point(S, D, T, efail, H, M, step.dt, HostFormingREnv{{M, step.dt}, element, point});
}

void init_mat_forming_r(double* M, double* H, int element, int point, int type) {
  if (M[15 - 1] == 0.0 && M[16 - 1] == 0.0) {
    M[15 - 1] = kNoLimit;
    M[16 - 1] = 1.0;
  }
  // R-values of 1 give isotropic yielding: the return then has f00 = f90 = 0 and c = 3 / (2 * 1 +
  // 1) = 1, so its weighted stress equals the plain one.
  for (const int k : {9, 10, 11}) {
    if (M[k - 1] == 0.0) M[k - 1] = 1.0;
  }
  double* axes = H + 4;
  if (std::fabs(axes[0]) + std::fabs(axes[1]) + std::fabs(axes[2]) == 0.0) {
    double e1[3] = {1.0, 0.0, 0.0}, e2[3] = {0.0, 1.0, 0.0}, e3[3] = {0.0, 0.0, 1.0};
    const int system = softening_mode(M) ? 0 : static_cast<int>(std::trunc(M[12 - 1]));
    if (system != 0) {
      int kind = 0;
      double origin[3], w[3];
      get_csys(system, 1, material_command(MAT_FORMING_R), kind, origin, e1, e2, e3, w);
      // e2 becomes the radial direction from the line along e1 through the origin. With e1 = (1,
      // 0, 0), origin 0 and the point at (5, 3, 4), d reduces to (0, 3, 4), so e2 = (0, 0.6, 0.8)
      // and e3 = (0, -0.8, 0.6).
      if (kind == 2) {
        double x[3], len = 0.0;
        ip_coord_(&element, &type, &point, x);
        double d[3] = {x[0] - origin[0], x[1] - origin[1], x[2] - origin[2]};
        const double along = dot_product(d, e1);
        for (int i = 0; i < 3; ++i) d[i] -= along * e1[i];
        normalize_vector(d, len);
        for (int i = 0; i < 3; ++i) e2[i] = d[i];
        cross_product(e1, e2, e3);
      }
    }
    // The third axis of a hexahedron follows the normals of its faces.
    const bool hexahedron = type == ELEMENT_HEXL || type == ELEMENT_HEXQ || type == ELEMENT_HEXC;
    if (hexahedron && !named_array_empty(POOL_R, named_slot::ip_face_norm) &&
        !named_array_empty(POOL_R, named_slot::ip_face_area)) {
      // Starting from e1 to e3 keeps the frame unchanged when no face pair is usable.
      double a1[3] = {e1[0], e1[1], e1[2]}, a2[3] = {e2[0], e2[1], e2[2]}, a3[3] = {e3[0], e3[1], e3[2]};
      for (int k = 1; k <= 3; ++k) {
        const int f1 = element_face(2 * k - 1, element, type), f2 = element_face(2 * k, element, type);
        if (f1 <= 0 || f2 <= 0) continue;
        const double* n1 = pool_r + ip_face_norm + 3 * static_cast<std::int64_t>(f1 - 1);
        const double* n2 = pool_r + ip_face_norm + 3 * static_cast<std::int64_t>(f2 - 1);
        if (dot_product(n1, n1) <= 0.0 || dot_product(n2, n2) <= 0.0) continue;
        if (pool_r[ip_face_area + f1 - 1] + pool_r[ip_face_area + f2 - 1] <= 0.0) continue;
        const double sign = dot_product(n1, e3) > 0.0 ? 1.0 : -1.0;
        double len = 0.0;
        for (int i = 0; i < 3; ++i) a3[i] = sign * n1[i];
        // The two cross products leave a1 along the part of e1 that lies in the face plane and
        // keep the frame right-handed. a2 is normalized because e1 need not be perpendicular to
        // a3.
        cross_product(a3, e1, a2);
        normalize_vector(a2, len);
        cross_product(a2, a3, a1);
      }
      for (int i = 0; i < 3; ++i) {
        e1[i] = a1[i];
        e2[i] = a2[i];
        e3[i] = a3[i];
      }
    }
    for (int i = 0; i < 3; ++i) {
      axes[i] = e1[i];
      axes[3 + i] = e2[i];
      axes[6 + i] = e3[i];
    }
  }
  // The initial back stress is given in material axes, so the frame must be final before this
  // rotation to global axes.
  if (H[1] == 0.0) {
    H[1] = load_curve(round_int(M[7 - 1]), 0.0);
    const double back[6] = {M[17 - 1], M[18 - 1], M[19 - 1], 0.0, 0.0, 0.0};
    rotate_sym_tensor(back, axes, H + 13, 0);
  }
  H[19] = H[1];
}
