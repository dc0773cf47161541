// Hand-over of the set-up model to the GPU layer, after set-up on a fresh
// run and after the restart set-up. Without GPU acceleration (every "*GPU"
// switch below 1) there is nothing to hand over.
#pragma once

#include <cstdint>
#include <string>

void setup_gpu_model();

// The element types whose reference data the run changed since the last
// call (mark_element_reference_changed: trim cuts, activation, remapping)
// to the device modules, before the devices next use them.
void send_changed_element_references();

// Set-up step 44: checks the GPU settings and creates the GPU solver object.
void create_gpu_solver();

// Classes of a material type code (ip_mat_type) for the GPU stress update.
inline constexpr int kNotOnGpu = 1;     // no device model: clears all_materials
inline constexpr int kRaisesPathA = 2;  // the first mixed host/device path
inline constexpr int kRaisesPathB = 4;  // the second mixed path
int gpu_material_class(int code);

struct GpuMaterialFlags {
  std::int32_t all_materials = 1;  // every element's material has a device model
  std::int32_t path_a = 0;
  std::int32_t path_b = 0;
};
extern GpuMaterialFlags gpu_material_flags;

// The three flags from the current elements; with no element devices only
// all_materials is cleared.
void set_gpu_material_flags();
// Why the host updates the stresses although elements are on the devices:
// the material and the reason ("material 2 (Tarnvel) has no device
// model"); empty while the devices update them or no element is on them.
const std::string& gpu_stress_host_reason();
