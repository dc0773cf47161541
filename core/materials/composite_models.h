// Point updates and initialisers of the direction-dependent materials:
// orthotropic elastic, the composite family (composite, woven composite),
// the fibre composite with a plastic matrix, the fabric, the sandwich core
// and the cable. The material axes of a point are unit vectors kept in its
// history, with components in the frame of the point's stresses and strains;
// the material-direction set-up writes them before the initialisers run.
//
// Arguments follow the other models: S total strain, D strain increment
// (engineering shears), T stress (tensor shears, in/out), H the point's
// history, M the material's 100 parameters (M[k - 1] is slot k).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/material_point.h"

// A fibre stress s along the unit direction v added to the stress T.
QGPU_HD inline void add_fibre_stress(double* T, double s, const double* v) {
  T[0] += s * v[0] * v[0];
  T[1] += s * v[1] * v[1];
  T[2] += s * v[2] * v[2];
  T[3] += s * v[0] * v[1];
  T[4] += s * v[1] * v[2];
  T[5] += s * v[2] * v[0];
}

// The direction d carried by the stretch U (six components): a = U d.
QGPU_HD inline void stretched_direction(const double* U, const double* d, double* a) {
  a[0] = U[0] * d[0] + U[3] * d[1] + U[5] * d[2];
  a[1] = U[3] * d[0] + U[1] * d[1] + U[4] * d[2];
  a[2] = U[5] * d[0] + U[4] * d[1] + U[2] * d[2];
}

// Whether three axes (q[0..2], q[3..5], q[6..8]) are unit vectors at right
// angles to each other, within a rounding tolerance.
inline bool axes_orthonormal(const double* q) {
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      const double d = q[3 * i] * q[3 * j] + q[3 * i + 1] * q[3 * j + 1] + q[3 * i + 2] * q[3 * j + 2];
      if (!(std::fabs(d - (i == j ? 1.0 : 0.0)) <= 1e-6)) return false;
    }
  return true;
}

// History reals per point.
inline constexpr int kOrthotropicHistory = 19;
inline constexpr int kCompositeHistory = 39;

// MAT_ORTHOTROPIC (orthotropic.cpp): transversely isotropic elasticity from
// the total strain in the material axes (history 11-19), rate viscosity and
// four failure modes. fl: the element's fail flag (set for erosion with the
// failure type 1); s4: decay factor of the rate filter. Returns whether the
// point asks for a rebuild of the surface.
bool update_mat_orthotropic(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                            const double* M, double& s4, const MaterialStepValues& step);
// Zero strengths become 1e20, the stiffness C11 .. 2 G23 into slots 24-29;
// xi the viscous time-step term. Ends the run when the point has no axes.
void init_mat_orthotropic(double* M, const double* H, double& xi);

// MAT_COMPOSITE and MAT_COMPOSITE_WOVEN (composite.cpp): rate-dependent
// continuum damage in the material axes (history 1-9). V, V0: current and
// initial point volume; fl: the element's fail flag.
void update_mat_composite(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                          const double* M, double V, double V0, const MaterialStepValues& step);
void update_mat_composite_woven(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                                const double* M, double V, double V0, const MaterialStepValues& step);
// History 14-20 = 1 and the undamaged stiffness; ends the run when the
// elastic constants are not stable. shear, bulk: stiffness entries 1 and 2.
void init_mat_composite(double* M, double* H, double& shear, double& bulk);

// MAT_COMPOSITE_DAMAGE (composite.cpp): strain-based damage of the family,
// no rate effects, a closed-form damaged stiffness.
inline constexpr int kCompositeDamageHistory = 60;
void update_mat_composite_damage(const double* S, double* T, std::int32_t& fl, double* H, const double* M, double V,
                                 double V0);
// History 14-20 = 1 and the undamaged stiffness; for hexahedra the axes from
// the direction xn and the angle alpha of the card (slots 53-56).
void init_mat_composite_damage(const double* M, double* H, bool hexahedron);

// MAT_MULTILAYER_ORTHOTROPIC (multilayer_orthotropic.cpp): orthotropic
// elasticity in the point's frame (history 2-10) with ply strain failure.
// nfail counts the failed points of the element (erode 1).
inline constexpr int kMultilayerHistory = 11;
void update_mat_multilayer_orthotropic(const double* S, const double* D, double* T, std::int32_t& nfail, double* H,
                                       const double* M, const MaterialStepValues& step);
// Unset strain limits, the stiffness into slots 31-39 and the viscous
// time-step term xi; ends the run when the point has no frame.
void init_mat_multilayer_orthotropic(double* M, const double* H, double& xi);

// MAT_CABLE (cable.cpp): elastic matrix plus tension-only fibres along the
// principal stretches of U (the right stretch tensor, six components).
// s1, s2: shear- and bulk-type stiffness, raised to the largest of the points.
void update_mat_cable(const double* S, const double* U, double* T, const double* M, double& s1, double& s2);
void init_mat_cable(const double* M, double& s1, double& s2);

// MAT_ORTHOTROPIC_2 (orthotropic_2.cpp): rule of mixtures of an
// elastic-plastic matrix (curve slot 15, damage from plastic work) and one
// fibre family along the point's direction a0 (history 4-6), carried by U
// (the right stretch tensor, six components). nfail counts the failed
// matrix points of the element (erode not 0).
inline constexpr int kOrthotropic2History = 12;
void update_mat_orthotropic_2(const double* S, const double* D, double* T, double* H, const double* U,
                              std::int32_t& nfail, const double* M);
// Stiffness entries 1 and 2 and the fibre direction a0 of the point: the
// direction n of the card, for hexahedra turned into the plane of the
// element's largest face by the angle alpha.
void init_mat_orthotropic_2(const double* M, double* H, double* stiffness, const double* coord, int e, int type);
// a0 of a hexahedron from its eight corners (24 reals, node order).
void orthotropic_2_hexahedron_direction(const double* M, const double* corners, double* a0);

// MAT_FABRIC (fabric.cpp): elastic-plastic matrix with up to four fibre
// families along directions carried by U. V: the point volume; nfail
// counts the points whose fibres have all failed at the erosion strain.
inline constexpr int kFabricHistory = 38;
void update_mat_fabric(const double* S, const double* D, double* T, double* H, double V, const double* M,
                       const double* U, std::int32_t& nfail, const MaterialStepValues& step);
// The family directions from the point's material axes (history 17-25),
// the active family count (slot 30), eps_0 = 0 becomes 1; the three
// stiffness outputs.
void init_mat_fabric(double* M, double* H, double& shear, double& bulk, double& visc);

// MAT_HYBRIX (hybrix.cpp): layered sandwich core with glue in the material
// axes of history 1-9. V: the point volume.
inline constexpr int kHybrixHistory = 17;
void update_mat_hybrix(const double* S, double* T, double* H, double V, const double* M);
// a_g (slot 15), unset t_max and s_max, the third axis (or the global axes
// when the point has none); the two stiffness outputs.
void init_mat_hybrix(double* M, double* H, double& shear, double& bulk);
