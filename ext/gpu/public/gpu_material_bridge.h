// The GPU stress update as the host's material stage calls it: the device
// update of one run of elements of one material, and which materials the
// devices update. Installed as the material stage's hooks when the run
// updates stresses on the devices.
#pragma once

struct MaterialTypeArrays;
struct MaterialDeviceRun;

// The devices update elements run.first .. run.last of arrays.type; false
// (nothing done) without a solver object, modules of the type or a device
// model, or for a run outside the type. A device failure within the run
// ends the process.
bool gpu_element_stress_run(const MaterialTypeArrays& arrays, const MaterialDeviceRun& run);

// Whether the solver object exists and holds modules of the element type.
bool gpu_type_on_device(int type);

// Whether a material of stored type `code` with `history_length` doubles
// per point has a device model whose history layout is the host's, and its
// record `parm` (when given) only what the device evaluates: a damage code
// of 0 .. 15 and no damage parameter taken from a field (the host updates
// the material otherwise).
bool gpu_material_on_device(int code, int history_length, const double* parm);
// Whether the curves that material `code` with record `parm` reads are
// tables the devices can evaluate (gpu_geo_bridge.cpp).
bool gpu_material_curves_on_device(int code, const double* parm);

// The run-wide values the drivers read besides the material records: the
// integer of the *BETA command (0 without it).
void gpu_material_stage_options(int beta_option);

