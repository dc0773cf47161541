// The stress stage of an element module for one run of elements of one
// material: the device arrays the material drivers work on besides the
// module's element arrays, and the record of one run.
//
// The host keeps the state of record: every run uploads the run's failure
// flags, stresses, histories and stiffness records, runs the strain
// erosion and the material's driver (material_kernels.cpp) on the device
// and downloads them again, so the host stages that read them (energies,
// erosion, time step, output) see the state of the device.
#pragma once

#include <cstdint>

// One run of elements of one material within a module's range.
struct StressRunParam {
  // Host arrays at the run's first element (per element) or first point.
  std::int32_t* fail = nullptr;
  double* stress = nullptr;
  double* history = nullptr;
  double* stiffness = nullptr;
  float* damage = nullptr;  // per point; null: no damage output
  double* eosdata = nullptr;  // 3 per point; null: no equation of state
  const double* esize = nullptr;  // per element, the host's element sizes; null: none kept
  const double* mat_parm = nullptr;
  const double* eos_parm = nullptr;
  std::int32_t code = 0;  // stored material type
  std::int32_t eos_id = 0;
  std::int32_t history_length = 0;
  std::int32_t first = 0;  // first element of the run in the module (from 0)
  std::int32_t count = 0;  // elements of the run
  std::int32_t thermal = 0;
  std::int32_t beta_option = 0;
  double geometric_limit = 0.0;
  double volumetric_limit = 0.0;
  double dt = 0.0;
  double time = 0.0;
  // When not null: set to 1 (by any module of the run) when an element that
  // was active at the model's start has a failed point after it.
  std::int32_t* failed_point = nullptr;
};

// Device bytes of a module's material arrays for `elements` elements of
// `points` points, curve tables of `curves` records and `values` doubles
// and the run history buffer for `history` doubles of element history (the
// largest run copies at most all of it).
std::int64_t material_stage_bytes(std::int64_t elements, int points, std::int64_t curves, std::int64_t values,
                                  std::int64_t history);

// The module's material arrays (allocated at set-up when the devices update
// the stresses).
struct MaterialDeviceArrays {
  std::int64_t points = 0;
  std::int64_t elements = 0;
  std::int32_t* point_fail = nullptr;
  double* work = nullptr;  // five slices of `points` doubles
  double* elem_stiffness = nullptr;
  double* temperature = nullptr;
  float* damage_out = nullptr;
  float* eps_out = nullptr;
  double* reg_factor = nullptr;
  double* eos_state = nullptr;  // 3 per point, as the host keeps them
  double* elem_size = nullptr;  // per element, the host's element sizes of the run
  double* history = nullptr;  // one run's histories
  std::int64_t history_capacity = 0;
  // Copies of the host curve tables (10 int32 per curve, (x, y) pairs).
  std::int32_t* curve_idat = nullptr;
  double* curve_val = nullptr;
  bool used = false;  // a run was updated (the timing row is printed)

  void allocate(std::int64_t point_count, std::int64_t element_count);
  // The curve tables: `curves` records and `values` doubles.
  void upload_curves(const std::int32_t* idat, std::int64_t curves, const double* val, std::int64_t values);
  void reserve_history(std::int64_t doubles);
  void release();
  bool allocated() const { return work != nullptr; }
};
