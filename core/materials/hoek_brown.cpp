// MAT_HOEK_BROWN: hypoelastic rock mass with the generalised Hoek-Brown
// criterion in principal stresses, a non-associated return with a
// pressure-dependent dilation angle and an accumulated plastic strain.
//
// Parameters: 7 sig_ci; 8 m_i; 9 GSI; 10 D; 11 psi_max (degrees); 12
// sig_psi; 31 m_b, 32 s, 33 a, 34 s sig_ci / m_b (initialiser); 43 G; 44 K.
// History: 1 plastic strain; 2 mean stress / K minus the volumetric strain.
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/materials/hoek_brown_point.h"

void update_mat_hoek_brown(const double* S, const double* D, double* T, double* H, const double* M) {
  hoek_brown_point(S, D, T, H, M);
}

void init_mat_hoek_brown(double* M) {
  const double sig_ci = M[7 - 1], m_i = M[8 - 1], gsi = M[9 - 1], dist = M[10 - 1];
  const double m_b = m_i * std::exp((gsi - 100.0) / (28.0 - 14.0 * dist));
  const double s = std::exp((gsi - 100.0) / (9.0 - 3.0 * dist));
  M[31 - 1] = m_b;
  M[32 - 1] = s;
  M[33 - 1] = 0.5 + (std::exp(-gsi / 15.0) - 0.0012726338013398079) / 6.0;
  M[34 - 1] = s * sig_ci / m_b;
}
