// Calls of the time step into the GPU solver layer: node coordinates up,
// element strain and force tasks, nodal forces down.
//
// Every call returns at once while no GPU solver object exists
// (gpu_solver_exists() is false), so the host stages may call them
// unconditionally where the run asks for GPU processing. Element type codes
// are the solid type codes 1 .. 9 (tetl, hexl, tetq, hexq, tetc, hexc, pril,
// priq, pric). Arrays are the host arrays of the model pools, element 1 at
// index 0.
#pragma once

#include <cstdint>

struct ElemProcessInitParam;

// Hands the arrays of one element type to the solver object before its
// set-up (model set-up, types in slot order); the module builder splits the
// type's elements over the element devices.
void gpu_init_element_type(int type, const ElemProcessInitParam& record);

// The arrays of one element type again, during the run, after the host
// changed the type's reference data (initial deformation gradients and
// their flags, reference gradients and volumes, element sizes, node lists):
// every device module of the type copies its range at once.
void gpu_refresh_element_type(int type, const ElemProcessInitParam& record);

// Uploads the node coordinates (3 per node) to every device.
void gpu_set_node_coords(const double* coords);

// Strain task of one element type: kinematics, polar decomposition and
// strain increment on the devices, from the type's fail flags, current
// gradients, node coordinates, element sizes, volumes, strain increments and
// history at the current time; the increments, volumes, gradients and fail
// flags (5: turned inside out in this step) come back in the host arrays.
void gpu_element_strains(int type, std::int32_t* fail, double* dxi_dx, const double* coords, double* esize,
                         double* volume, double* deps, double* history, double time);

// Zeroes each device's nodal force buffer.
void gpu_clear_node_forces();

// Internal-force task of one element type from its strain, stress,
// deformation gradient, rotation and history at the current time and step.
void gpu_element_forces(int type, double* strain, double* stress, double* fmat, double* rmat, double* history,
                        double time, double dt);

// Downloads the nodal forces into node_force and adds every element
// module's damping energy to damping_energy.
void gpu_get_node_forces(double* node_force, double& damping_energy);

// Adds the other devices' force buffers into node_force.
void gpu_sum_node_forces(double* node_force);
