// The quantity kinds of the element arrays that the GPU element processing
// keeps on the devices and the output bridge (ext/gpu/public/
// gpu_output_bridge.h) downloads or uploads.
#pragma once

// Quantity kinds of the element downloads.
enum GpuElementQuantity : int {
  GPU_ROTATION = 1,        // ip_<type>_rmat (double)
  GPU_DEFORMATION = 2,     // ip_<type>_fmat (double)
  GPU_KINEMATIC_U = 4,     // ip_<type>_umat (double)
  GPU_STRESS = 6,          // ip_<type>_stress (double)
  GPU_STRAIN = 7,          // ip_<type>_strain (double)
  GPU_STRAIN_INCREMENT = 8,  // ip_<type>_deps (double)
  GPU_HISTORY = 9,         // ip_<type>_history (double)
  GPU_ELEMENT_ENERGY = 10, // ip_<type>_energy (single)
  GPU_PLASTIC_STRAIN = 11, // one value per point (single, widened)
  GPU_POINT_ENERGY = 13,   // ip_<type>_eint (single)
  GPU_DAMPING_STRESS = 15, // ip_<type>_damp_stress (single, 6 per point)
};
