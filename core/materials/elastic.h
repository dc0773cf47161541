// MAT_ELASTIC (internal type 0): isotropic elasticity from the total strain,
// with an optional nonlinear shear term (a, b), a pressure cut-off in
// tension (pc), a filtered strain-rate viscosity (c, cdec), unloading
// damping (damp), thermal expansion and an optional damage property.
//
// Parameters (record slots): 1 density, 2 Young's modulus, 7 a, 8 b, 9 c,
// 10 cdec, 11 damp, 12 pc, 43 G, 44 K, 71 volumetric heat expansion,
// 75 reference temperature, 60-68 / 80 / 81 / 82-90 damage.
// History (10 per point): 1-6 filtered strain rate (engineering shear
// rates), 7 temperature, 8 damage, 9 initial damage, 10 unused.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kElasticHistory = 10;

// One point: S total strain, D strain increment, T stress (out: the new
// stress), nf failed-point counter of the element (raised when the point
// fails with failure mode 1), H history, M parameters; s1, s2 and s4 take
// the larger of themselves and the point's shear and bulk stiffness, and
// the viscosity filter factor.
void update_mat_elastic(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                        double& s1, double& s2, double& s4, const MaterialStepValues& step);

// The points of one element (n points, consecutive 6-vectors S, D, T; the
// history of point k at H + k history): the same as update_mat_elastic point
// after point, with the parameters read once. history 0 (a model whose
// elastic points keep no history, see keep_no_history) gives every point
// zero values and ignores H.
void update_mat_elastic_points(int n, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                               std::int64_t history, const double* M, double& s1, double& s2, double& s4,
                               const MaterialStepValues& step);

// The plain linear material (no nonlinear shear term, viscosity at the step,
// damage criterion or damping): the constants its points read.
struct LinearElastic {
  double g, k, pc, heat_expansion, reference_temperature;
};
// Whether the record M is plain linear for a step of length dt; if so l
// receives its constants.
bool linear_elastic(const double* M, double dt, LinearElastic& l);

// The stress T of a plain linear point from its total strain S and its
// temperature: what update_mat_elastic gives it, to the last bit. The strain
// is read into registers before T is written (T may be S's neighbour in
// the same cache line, never S itself), and no part of the stress goes
// through a local array, whose narrow stores and wide loads would stall.
inline void linear_elastic_point(const LinearElastic& m, const double* S, double temperature, double* T) {
  const double s0 = S[0], s1 = S[1], s2 = S[2], s3 = S[3], s4 = S[4], s5 = S[5];
  const double ev = s0 + s1 + s2;
  const double third = ev / 3.0;
  const double em = ev - m.heat_expansion * (temperature - m.reference_temperature);
  double p = -m.k * em;
  if (m.pc != 0.0 && -m.k * em <= m.pc) p = m.pc;
  const double g2 = 2.0 * m.g;
  T[0] = g2 * (s0 - third) - p;
  T[1] = g2 * (s1 - third) - p;
  T[2] = g2 * (s2 - third) - p;
  T[3] = g2 * (0.5 * s3);
  T[4] = g2 * (0.5 * s4);
  T[5] = g2 * (0.5 * s5);
}

// Set-up of one point: temperature, initial damage (kept when the element's
// state was read from a binary include: restart = 1), the viscous time-step
// term xi, and the mean stress of the initial strain.
void init_mat_elastic(const double* M, double* T, const double* S, double* H, double& xi, int restart);
