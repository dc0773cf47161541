// Point updates and initialisers of the brittle and pressure-dependent
// materials: ceramics, concrete, glass, soils and rock. Each model lives in
// its own file; the dispatcher calls the update once per integration point
// of an active element, the state initialisation calls the initialiser once
// per point at set-up.
//
// Arguments follow the other models: S total strain, D strain increment
// (engineering shears), T stress (tensor shears, in/out), H the point's
// history, M the material's 100 parameters (M[k - 1] is slot k), then the
// model's extra values and the stiffness outputs s1 .. s4 of the element
// (shear, bulk, viscous term, its decay factor), which the models raise or
// set and the dispatcher stores.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

// History reals per point of each model.
inline constexpr int kGranularHistory = 5;
inline constexpr int kJhCeramicHistory = 6;
inline constexpr int kHjcConcreteHistory = 5;
inline constexpr int kGranularCapHistory = 5;
inline constexpr int kCeramicHistory = 6;
inline constexpr int kConcreteHistory = 19;
inline constexpr int kHoekBrownHistory = 2;
inline constexpr int kGlassHistory = 15;
inline constexpr int kMccHistory = 10;
inline constexpr int kMmcHistory = 13;

// MAT_CERAMIC (ceramic.cpp). s2: tangent bulk modulus, largest of the points.
void update_mat_ceramic(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                        const MaterialStepValues& step);
void init_mat_ceramic(double* M);

// MAT_MCC, modified Cam clay (mcc.cpp). s1, s2: shear and bulk modulus,
// largest of the points.
void update_mat_mcc(const double* S, const double* D, double* T, double* H, const double* M, double& s1, double& s2);
void init_mat_mcc(const double* M, const double* T, double* H, double& s1, double& s2);

// MAT_JH_CERAMIC, Johnson-Holmquist ceramic (jh_ceramic.cpp). fl: the
// element's fail flag; V, V0: current and initial point volume.
void update_mat_jh_ceramic(const double* D, double* T, std::int32_t& fl, double* H, const double* M, double V,
                           double V0, double& s2, const MaterialStepValues& step);
void init_mat_jh_ceramic(double* M, double* H);

// MAT_HJC_CONCRETE, Holmquist-Johnson-Cook concrete (hjc_concrete.cpp).
void update_mat_hjc_concrete(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                             const double* M, double& s2, const MaterialStepValues& step);
// Derived slots 27 and 28 (and K1 from a pressure curve); ends the run when
// the elastic bulk modulus pc / uc exceeds K1.
void init_mat_hjc_concrete(double* M);

// MAT_CONCRETE and MAT_CONCRETE_2018 (concrete.cpp). s2: largest bulk
// modulus; s4: decay factor of the rate filter.
void update_mat_concrete(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                         double& s4, const MaterialStepValues& step);
void update_mat_concrete_2018(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                              double& s4, const MaterialStepValues& step);
// Characteristic length (cube root of the point volume) into history 12 and
// the viscous time-step term c / sqrt(2 E rho).
void init_mat_concrete(const double* M, double* H, double& stiff_visc, int element, int point, int type);

// MAT_MMC (mmc.cpp). s2: K; s4: decay factor of the rate filter.
void update_mat_mmc(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                    double& s4, const MaterialStepValues& step);
// Derived c1 .. c4 (slots 23-26) and the viscous time-step term.
void init_mat_mmc(double* M, double& stiff_visc);

// MAT_GLASS (glass.cpp). s4: decay factor of the viscous stress (starts at 1).
void update_mat_glass(const double* S, const double* D, double* T, double* H, const double* M, double& s4,
                      const MaterialStepValues& step);
// Flaw shape factor from the aspect ratio; G, K and the viscous term.
void init_mat_glass(const double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc);

// MAT_GRANULAR and MAT_GRANULAR_CAP (granular.cpp); both read curves.
void update_mat_granular(const double* S, const double* D, double* T, double* H, const double* M);
void init_mat_granular(double* H);
void update_mat_granular_cap(const double* S, const double* D, double* T, double* H, const double* M);
// History 2 = 1; shear and bulk stiffness estimates from the largest E and nu.
void init_mat_granular_cap(const double* M, double* H, double& stiff_g, double& stiff_k);

// MAT_HOEK_BROWN (hoek_brown.cpp).
void update_mat_hoek_brown(const double* S, const double* D, double* T, double* H, const double* M);
// The criterion constants m_b, s, a and s sig_ci / m_b into slots 31-34.
void init_mat_hoek_brown(double* M);
