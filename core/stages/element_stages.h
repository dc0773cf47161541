// The three element stages of the time step. Each visits the nine solid
// types in a fixed order and per type runs the host kernel of core/elements
// or hands the type to the GPU layer:
//   element_kinematics_stage  volumes, gradients, deformation gradient
//   strain_increment_stage    polar decomposition, strain increment, strain
//   internal_forces_stage     nodal internal forces into ip_node_force
// The time loop calls the first two back to back (timer 2 runs from the
// start of the kinematics to the end of the strain increments) and the third
// after the stress update (timer 4, with stiffness damping around it).
//
// GPU element processing is on when run_settings.gpu_element_devices is
// positive; the stress update runs on the GPU when model_flags.gpu_stress is
// 1. The current time and step come from run_clock.
//
// Threads: each host stage opens one parallel region over all types, and
// only over enough elements (core/threads/team_threads.h); the time
// from the kinematics to the end of the forces feeds the team-size control.
#pragma once

#include <cstdint>

#include "core/mesh/element_types.h"

// Type orders: of the host kernels and the GPU force tasks, and of the GPU
// strain tasks.
inline constexpr int kElementStageOrder[9] = {ELEMENT_TETL, ELEMENT_TETQ, ELEMENT_TETC, ELEMENT_HEXL, ELEMENT_HEXQ,
                                              ELEMENT_HEXC, ELEMENT_PRIL, ELEMENT_PRIQ, ELEMENT_PRIC};
inline constexpr int kGpuStrainOrder[9] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL, ELEMENT_TETQ, ELEMENT_HEXQ,
                                           ELEMENT_PRIQ, ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC};

// Solid elements of all types: the work of an element stage.
std::int64_t stage_element_count();

// Whether the values of the energy booking the strain stage formed pair the
// step's motion: not in the run's first step, whose rotation and stretch
// before it are those of the reference state (a run that starts from an
// exported state has its stresses but not their stretch).
bool booking_rates_formable();


// At the start of a run: the node lists of the force gather are built
// afresh and the team size starts again from the thread limit.
void prepare_element_stages();

// Sends the element reference data the run changed (trim cuts, activation,
// remapping) to the devices before the GPU strain and force tasks use it.
// The GPU hand-over of set-up installs it; without it nothing is sent.
// Installed by core/setup/gpu_handover.cpp (setup_gpu_model).
extern void (*send_element_reference_changes)();

// Starts timer 2; with GPU element processing the devices compute the
// kinematics inside their strain task and nothing else happens here.
// Otherwise the kinematics kernel of every type runs (also for a type
// without elements).
void element_kinematics_stage();

// With GPU element processing, the strain task of every type with elements
// runs on the devices, and when the stress update stays on the host the
// increments are added to the strains of every type but hexl (whose kernel
// adds them itself). Then the strain-increment kernel of every type runs
// (each returns at once on the GPU path, hexl excepted). Stops timer 2.
void strain_increment_stage();

// Stiffness damping phase 1 (host path), timer 4, node forces cleared (on
// the devices or in ip_node_force), the force task or kernel of every type,
// the GPU forces downloaded with their damping energy, timer 4 stopped,
// stiffness damping phase 2 (host path) and the damping decay.
void internal_forces_stage();

// strain += increment over the type's count x 6 x points values.
void accumulate_strain(int type, double* strain, const double* increment);

// The element state exchange with the GPU around an erosion into particles:
// mode 1 fetches the integration-point internal energies from the devices
// (when they hold them) and marks the state fetched for this step
// (run_flags.gpu_element_state); mode 2, at the end of such a step, clears
// the mark. The host keeps the other quantities the conversion reads
// current every step (the stress update runs on the host).
void sync_element_state_gpu(int mode);
