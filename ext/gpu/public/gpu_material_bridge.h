// The GPU stress update as the host's material stage calls it: the device
// update of one run of elements of one material, and which materials the
// devices update. Installed as the material stage's hooks when the run
// updates stresses on the devices.
#pragma once

struct MaterialTypeArrays;
struct MaterialDeviceRun;

// The devices update elements run.first .. run.last of arrays.type; false
// (nothing done) without a solver object or a device model.
bool gpu_element_stress_run(const MaterialTypeArrays& arrays, const MaterialDeviceRun& run);

// Whether a material of stored type `code` with `history_length` doubles
// per point has a device model whose history layout is the host's, and its
// record `parm` (when given) only what the device evaluates: a damage code
// of 0 .. 15 and no damage parameter taken from a field (the host updates
// the material otherwise).
bool gpu_material_on_device(int code, int history_length, const double* parm);

// The run-wide values the drivers read besides the material records: the
// integer of the *BETA command (0 without it).
void gpu_material_stage_options(int beta_option);

// Per-point values of a quantity kind of element e (from 1) of a type into
// dest: kind 11, the plastic strain, from the device for a material the
// devices update, else from the host history; other kinds give 0.
void gpu_element_values(int type, int kind, int e, double* dest);
