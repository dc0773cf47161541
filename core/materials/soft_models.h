// Point updates and initialisers of the soft, fluid and energetic
// materials: foams, the fluid, rubbers, soft tissue and the reactive
// explosive. Each model lives in its own file; the dispatcher calls the
// update once per integration point of an active element, the state
// initialisation calls the initialiser once per point at set-up.
//
// Arguments follow the other models: S total strain, D strain increment
// (engineering shears), T stress (tensor shears, in/out), H the point's
// history, M the material's 100 parameters (M[k - 1] is slot k), F the
// deformation gradient (by columns), U the right stretch tensor (xx, yy,
// zz, xy, yz, zx), then the model's extra values and the element's
// stiffness outputs s1 .. s4 (shear, bulk, viscous term, decay factor).
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

// History reals per point of each model.
inline constexpr int kFoamHistory = 10;
inline constexpr int kFluidHistory = 1;
inline constexpr int kMooneyRivlinHistory = 62;

// MAT_FOAM (foam.cpp). h: the element size; nf: failed points of the
// element. Reads the crush curve (one thread).
void update_mat_foam(const double* S, const double* D, double* T, double* H, const double* M, double h,
                     std::int32_t& nf, const MaterialStepValues& step);
// History 10 (initial damage) = history 9.
void init_mat_foam(double* H);

// MAT_FLUID (fluid.cpp).
void update_mat_fluid(const double* S, const double* D, double* T, const double* H, const double* M,
                      const MaterialStepValues& step);
// The thermal pressure of the history temperature on the normal stresses.
void init_mat_fluid(const double* M, double* T, const double* H);

// MAT_MOONEY_RIVLIN (mooney_rivlin.cpp). s4: damping reduction factor
// (starts at 1 per element). Reads the thermal curves when given.
void update_mat_mooney_rivlin(const double* S, const double* D, double* T, const double* F, double* H,
                              const double* M, double& s4, const MaterialStepValues& step);
// The viscous time-step term (sum of the Prony moduli) / sqrt(2 E rho).
void init_mat_mooney_rivlin(const double* M, double& stiff_visc);

inline constexpr int kLeeTarverHistory = 15;

// MAT_LEE_TARVER (lee_tarver.cpp). s2: largest phase stiffness of the
// element's points; element, point and type name the point in the
// diagnostics and in a stop request. Returns the volume closure (history
// 15). Without pressure equilibrium after 100 passes it asks the time loop
// to stop (material_stop_request).
double update_mat_lee_tarver(const double* D, double* T, double* H, const double* M, double& s2, int element,
                             int point, int type, const MaterialStepValues& step);
// Derived slot 39 (energy of zero unreacted pressure), p0 default, the
// viscosity length (cube root of the element volume when not given) and the
// start values of the history; stiffness entries 1 and 2 from slots 43, 44.
void init_mat_lee_tarver(double* M, double* H, double point_volume, double& stiff_g, double& stiff_k, int element,
                         int type);
// Tangent bulk modulus of a JWL form at relative volume V, pressure p and
// energy per volume e.
double jwl_stiffness(double A, double B, double R1, double R2, double omega, double V, double p, double e);

inline constexpr int kTissueDispersedHistory = 12;

// MAT_TISSUE_DISPERSED (tissue_dispersed.cpp). F the deformation gradient
// (by columns), U the right stretch tensor; s1, s2 the largest shear and
// bulk stiffness of the element's points (stored when not 0). Two fibre
// families at angle 0 ask the time loop to stop (material_stop_request).
void update_mat_tissue_dispersed(double* T, const double* F, const double* U, const double* H, const double* M,
                                 double& s1, double& s2, int element, int point, int type);
// The material frame from the two orientation vectors in history 1-6 (the
// global axes without them) and the texture values; two fibre families at
// angle 0 are an input error.
void init_mat_tissue_dispersed(double* H, const double* M);

inline constexpr int kViscousFoamHistory = 18;

// MAT_VISCOUS_FOAM (viscous_foam.cpp). U the right stretch tensor, V the
// point volume; s4 the decay factor of the viscous memory. Reads curves (one
// thread). Returns the volume ratio J.
double update_mat_viscous_foam(const double* D, const double* U, double* T, double* H, const double* M, double V,
                               double& s4, const MaterialStepValues& step);
// The cut-off default, the crush stress at full densification (slot 31),
// history 8 = 1; G, K and the viscous time-step term.
void init_mat_viscous_foam(double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc);

inline constexpr int kBergstromBoyceHistory = 12;

// MAT_BERGSTROM_BOYCE (bergstrom_boyce.cpp). F the deformation gradient (by
// columns), V the point volume; s4 the decay factor of the rate filter; nf
// failed points of the element.
void update_mat_bergstrom_boyce(const double* S, const double* D, double* T, const double* F, double* H,
                                const double* M, double V, double& s4, std::int32_t& nf,
                                const MaterialStepValues& step);
// beta_L and W0 into slots 30 and 31, history 3 = 1; the stiffness entries
// and the viscous time-step term.
void init_mat_bergstrom_boyce(double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc);
// The approximation of the inverse Langevin function the model uses.
double inverse_langevin(double x);
