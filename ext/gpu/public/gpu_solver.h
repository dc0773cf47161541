// The GPU solver object behind the GPU bridge: its life-cycle entry points.
// Every other bridge call does nothing while no object exists.
#pragma once

#include <cstdint>

// Creates the one solver object (node count, version text, output folder,
// GPU count, requested device (-1: none), device ordering mode, five lists
// of ten device ids (-1: unused), flag bits, option word, benchmark flag
// (not used by the GPU layer), report switch: 1 writes "gpu.info").
void gpu_solver_create(int nodes, const char* version_text, const char* output_folder, int gpu_count,
                       int requested_device, int planner_mode, const std::int32_t* device_lists, int flags,
                       int option_word, int benchmark, int report_switch);
// Starts the devices, checks their memory, allocates the node buffers and
// writes the memory table. Returns -1, or the contact device of the device
// lists when it is not one of the devices in use (nothing is built then).
int gpu_solver_setup();
// Destroys the GPU solver object when one exists; does nothing otherwise, so
// it may be called before model set-up created it and twice in a row.
void gpu_solver_destroy();
// True while a GPU solver object exists.
bool gpu_solver_exists();
// Adds the GPU share of the memory report (MB) to mb: the accounted device
// memory and, with a solver object, its own buffers and the device contexts
// (at least 1 then).
void gpu_memory_mb(int& mb);
// Number of devices in use; 0 without a solver object.
int gpu_solver_device_count();

class GpuSolver;
// The solver object (null when none exists): for the module bridges.
GpuSolver* gpu_solver_object();
