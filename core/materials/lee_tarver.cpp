// MAT_LEE_TARVER: a heterogeneous solid explosive as a mixture of unreacted
// explosive and reaction products, each with its own JWL equation of state,
// relative volume and internal energy, kept in pressure equilibrium by a
// relaxation; the reacted fraction grows by the three-term ignition-and-
// growth rate; the unreacted solid is elastic-plastic in shear; a bulk
// viscosity acts in compression.
//
// The equilibrium relaxation runs at most 100 passes. From pass 51 on each
// pass writes its state to the diagnostics file "lee_tarver_diagnostics.txt"
// of the output folder and a line to the console; after pass 100 the point
// asks the time loop to stop (results and the reason are written first).
//
// History: 1 plastic strain, 2 reacted fraction F, 4 ignition flag, 5 and 6
// energies of the unreacted part and of the products (per initial volume),
// 7, 8 their pressures, 9, 10 their relative volumes, 11 initial point
// volume, 12 total energy, 13 viscosity length, 14 bulk viscosity, 15 volume
// closure.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/run_paths.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/lee_tarver_point.h"
#include "core/materials/soft_models.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_exports.h"

using material_point::parm;

namespace {

// The diagnostic lines of one pass (rare: only a pass beyond the 50th).
void write_diagnostics(const LeeTarverEquilibrium& s, int pass, double time, int element, int point, int type) {
  const std::string path = output_path("lee_tarver_diagnostics.txt");
  std::FILE* f = std::fopen(path.c_str(), "a");
  bool ok = f != nullptr;
  if (ok) {
    ok = std::fprintf(f, " %.9E %d %.9E %.9E %.9E %.9E\n", time, pass, s.F, s.w, s.factor, s.Q) > 0 &&
         std::fprintf(f, " dV: %.9E %.9E\n", s.dVu, s.limiter) > 0 &&
         std::fprintf(f, " V:  %.9E %.9E\n", s.Vu, s.Vr) > 0 &&
         std::fprintf(f, " p:  %.9E %.9E\n", s.pu, s.pr) > 0 &&
         std::fprintf(f, " K:  %.9E %.9E\n", s.Ku, s.Kr) > 0 &&
         std::fprintf(f, " e:  %.9E %.9E %.9E\n", s.Wn, s.eu, s.er) > 0;
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) std::printf(" Error writing %s\n", path.c_str());
  const int id = element_i2u_(&element, &type);
  std::printf(" Lee-Tarver equilibrium: time %.6E element %d point %d id %d pass %d F %.6E Q %.6E p_u %.6E"
              " p_r %.6E e %.6E\n",
              time, element, point, id, pass, s.F, s.Q, s.pu, s.pr, s.Vu * s.eu + s.Vr * s.er);
}

}  // namespace

double jwl_stiffness(double A, double B, double R1, double R2, double omega, double V, double p, double e) {
  return jwl_phase_stiffness(A, B, R1, R2, omega, V, p, e);
}

double update_mat_lee_tarver(const double* D, double* T, double* H, const double* M, double& stiff_k, int element,
                             int point, int type, const MaterialStepValues& step) {
  // The host's passes: diagnostics from pass 51 on, a stop of the run when
  // the relaxation does not converge.
  struct HostPasses {
    double time;
    int element, point, type;
    void diagnose(const LeeTarverEquilibrium& s, int pass) const {
      write_diagnostics(s, pass, time, element, point, type);
    }
    void unconverged(int passes) const {
      material_stop_request(kStopLeeTarverEquilibrium, element, point, type, passes);
    }
  };
  return lee_tarver_point(D, T, H, M, stiff_k, step, HostPasses{step.time, element, point, type});
}

void init_mat_lee_tarver(double* M, double* H, double point_volume, double& stiff_g, double& stiff_k, int element,
                         int type) {
  const double eu0 = -(parm(M, 10) * std::exp(-parm(M, 12)) + parm(M, 11) * std::exp(-parm(M, 13))) / parm(M, 14);
  M[39 - 1] = eu0;
  if (M[21 - 1] == 0.0) M[21 - 1] = 1.0;
  double length = parm(M, 38);
  if (length == 0.0) length = std::cbrt(element_volume_(&element, &type));
  H[4] = eu0;
  H[11] = eu0 * point_volume;
  H[12] = length;
  H[8] = 1.0;
  H[9] = 1.0;
  H[10] = point_volume;
  stiff_g = parm(M, mat_slot::shear_modulus);
  stiff_k = parm(M, mat_slot::bulk_modulus);
}
