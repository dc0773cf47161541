// The stress-update stage of the time step: after the strain increments of
// all solid elements are known and before the internal forces, every
// integration point of every active element receives its new stress from the
// constitutive model of its material (material_dispatch.h does the work per
// element type).
//
// What the stage needs of stages that are built elsewhere comes through the
// hooks below (null hooks do nothing, except erosion, which then goes to
// erode_element). The time loop keeps material_clock at the current time
// and time step and reads the request flags that the stage raises.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

struct MaterialTypeArrays;

// Current time and time step, set by the time loop before the stage; every
// point update and the exported damage_ read them.
extern MaterialStepValues material_clock;

// Requests the stage raises for the time loop (it clears them once acted on).
struct MaterialStageSignals {
  // A point failed with the element-erosion failure mode: rebuild the
  // external surface.
  std::int32_t surface_rebuild = 0;
  // A point update met a state it cannot go on from: the time loop writes
  // the results of the state reached and the reason, then ends the run.
  // Written with material_stop_request (any thread); 0 = go on.
  std::int32_t stop = 0;
  std::int32_t stop_element = 0;  // element (internal number) and point
  std::int32_t stop_point = 0;
  std::int32_t stop_type = 0;  // element type
  std::int32_t stop_passes = 0;
};
extern MaterialStageSignals material_signals;

// Reasons of a stop request.
inline constexpr std::int32_t kStopLeeTarverEquilibrium = 1;  // no pressure equilibrium in 100 passes
inline constexpr std::int32_t kStopTissueAngle = 2;           // two fibre families at angle 0
inline constexpr std::int32_t kStopPythonMaterial = 3;        // a Python material function failed

// Records the first stop request of the stage (safe from any thread).
void material_stop_request(std::int32_t reason, int element, int point, int type, int passes);

// Set-up flags of GPU runs (set only when the devices compute the element
// strains): materials that run on the host need the deformation gradient or
// the stretch tensor downloaded before the stage.
struct MaterialGpuOptions {
  std::int32_t host_needs_fmat = 0;
  std::int32_t host_needs_umat = 0;
};
extern MaterialGpuOptions material_gpu_options;

// One run of elements of one material handed to the GPU stress update.
struct MaterialDeviceRun {
  int first = 0;  // elements (from 1)
  int last = 0;
  int code = 0;  // stored material type (internal type + 1)
  const double* parm = nullptr;  // the material's 100 reals
  const double* eos = nullptr;   // the part's equation-of-state record, or null
  int eos_id = 0;
  int history_length = 0;  // doubles per point
  double geometric_limit = 0.0;
  double volumetric_limit = 0.0;
  double dt = 0.0;
  double time = 0.0;
  // When not null: set to 1 when an element active at the model's start
  // has a failed point after it (the host's surface-rebuild signal).
  std::int32_t* failed_point = nullptr;
};

// Services of other stages, installed by their owners.
struct MaterialStageHooks {
  // Replacement of element erosion (tests); nullptr erodes through
  // erode_element (erosion.h).
  void (*erode_element)(int e, int type, int code) = nullptr;
  // Stresses of elements in the activation list divided by (mode 2) or
  // multiplied by (mode 1) their activation factor.
  void (*scale_activation_stress)(int mode) = nullptr;
  // Crack detection of node splitting before the materials run.
  void (*detect_element_cracks)() = nullptr;
  // Node splitting: the damage watch started before the materials run (one
  // thread), then given the elements first..last of each type after the
  // type's update (every thread of the team).
  void (*begin_split_damage_watch)() = nullptr;
  void (*watch_split_damage)(int type, int first, int last) = nullptr;
  // GPU runs: download of the deformation gradient (quantity 2 into fmat) or
  // the stretch tensor (quantity 4 into umat) of a type for host materials.
  void (*gpu_get_element_field)(int type, int quantity) = nullptr;
  // GPU runs: the device stress update of one run of elements; it returns
  // when every device has finished, with the run's stresses, histories,
  // stiffness records and failure flags (a positive code: erode) in the
  // host arrays. Asked only for runs the two hooks below accept; false
  // when the devices could not update the run, which ends the run.
  bool (*gpu_element_stress)(const MaterialTypeArrays& arrays, const MaterialDeviceRun& run) = nullptr;
  // GPU runs: whether the devices update a material of the stored type
  // `code` whose points keep `history_length` doubles, with the record
  // `parm` (100 reals).
  bool (*gpu_material_on_device)(int code, int history_length, const double* parm) = nullptr;
  // GPU runs: whether the devices hold the elements of an element type
  // (the solver object exists and has modules of the type).
  bool (*gpu_type_on_device)(int type) = nullptr;
  // User-material library routine "mat_user_1" .. "mat_user_5" (number 1-5)
  // called per point with the 16 arguments of the library interface.
  void (*user_mat)(int number, double* strain, double* deps, double* stress, double* fmat, double* umat,
                   std::int32_t* fail, double* history, double* parm, double* s1, double* s2, double* s4,
                   std::int32_t* element, std::int32_t* point, std::int32_t* type, double* dt,
                   double* time) = nullptr;
  // Initialisation of a user-library material at one point (number 1-5):
  // history, parameters, stiffness entries 1 and 2, node coordinates,
  // element, point, element type.
  void (*user_init_mat)(int number, double* history, double* parm, double* stiffness1, double* stiffness2,
                        const double* coordinates, int element, int point, int type) = nullptr;
  // Python material of number 1-5: one call per run of elements with the
  // arrays at its first element.
  void (*python_mat)(int number, double* strain, double* deps, double* stress, double* fmat, double* umat,
                     std::int32_t* fail, double* history, double* parm, double* stiffness, int history_count,
                     int elements, int points, int type, double dt, double time) = nullptr;
  // Initialisation of a Python material for one run of elements.
  void (*python_init_mat)(int number, double* history, double* parm, int history_count, int elements, int points,
                          int type) = nullptr;
  // The element's local axes scaled by its characteristic lengths along them
  // (3 x 3 by columns); the METAL initialiser's directions for the C-L
  // regularize damage. Without it the directions stay as they are.
  void (*element_size_axes)(int e, int type, double* axes) = nullptr;
};
// Installed by core/setup/gpu_handover.cpp (install_gpu_stress_hooks); core/run/main_program.cpp
// (install_python_layer, main_program); core/run/service_hooks.cpp (install_service_hooks).
extern MaterialStageHooks material_hooks;

// Restores every hook to its stand-in, clears the signals and the clock.
void reset_material_stage();

// Erodes an element through the installed hook, or erode_element.
void erode_element_hooked(int e, int type, int code);

// The stage: timer 3, activation-factor scaling, GPU downloads, crack
// detection, material_dispatch for every solid type with elements in the
// order tetl, hexl, tetq, hexq, tetc, hexc, pril, priq, pric, and the
// scaling back.
void stress_update();
