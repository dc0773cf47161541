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
