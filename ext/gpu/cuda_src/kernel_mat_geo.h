// What the device kernels of the brittle and pressure-dependent materials
// share (granular, granular with cap, Hoek-Brown, concrete, HJC concrete,
// JH ceramic, ceramic, glass, MMC): their constant block, which carries the
// material's whole record so each kernel calls the host model's point
// routine (core/materials/<model>_point.h) on it unchanged; the parameter
// record of a kernel; the device curve look-up; and the per-element
// completion that turns the points' outputs into the element's failure
// flag and stiffness record as the host dispatcher stores them.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/device_curves.h"
#include "ext/gpu/cuda_src/material_damage.h"
#include "ext/gpu/cuda_src/material_frame.h"

inline constexpr int kGeoRecordReals = 100;
// Threads per block of the model kernels.
inline constexpr unsigned kGeoBlock = 192;
// Erosion code of an element whose point failed in its model.
inline constexpr std::int32_t kGeoMaterialFailure = 4;

// Constant block: the material record, its damage fields and the step.
struct ConstMatGeo {
  double parm[kGeoRecordReals] = {};
  MaterialDamageBlock damage;
  double dt = 0.0;
  double time = 0.0;
};

struct GeoKernelParams {
  ConstMatGeo block;
  std::int32_t* point_fail = nullptr;
  std::int32_t* elem_fail = nullptr;  // read by the kernels, written by the element completion
  const std::int32_t* curve_idat = nullptr;
  const double* curve_val = nullptr;
  const double* strain = nullptr;
  const double* strain_inc = nullptr;
  double* stress = nullptr;
  double* history = nullptr;
  const double* vol = nullptr;
  const double* vol0 = nullptr;
  double* stiff_bulk = nullptr;  // per point: the bulk modulus output
  double* stiff_aux = nullptr;   // per point: the decay factor output
  double* elem_stiffness = nullptr;
  std::int64_t points_per_element = 1;
  std::int64_t history_length = 0;
};

// Curve k (internal number from 1) at x from the device curve tables; 0 for
// no curve, as the host's look-up answers an index outside the store.
struct DeviceCurve {
  const std::int32_t* idat;
  const double* val;
  QGPU_HD double operator()(std::int32_t k, double x) const {
    const std::int32_t* record = device_curve_record(idat, k);
    return record != nullptr ? device_curve_value(record, val, x) : 0.0;
  }
};

// The step values of the host dispatcher.
QGPU_HD inline MaterialStepValues geo_step(const GeoKernelParams& p) {
  MaterialStepValues s;
  s.time = p.block.time;
  s.dt = p.block.dt;
  return s;
}

// How the element's stiffness record takes the points' outputs.
enum class GeoBulkStore : int {
  none,         // the model writes no bulk modulus
  largest,      // slot 1 = the largest of the points
  largest_set,  // slot 1 = the largest of the points when it is not 0
};
struct GeoElementStore {
  GeoBulkStore bulk = GeoBulkStore::none;
  bool decay = false;  // slot 3 = the last point's decay factor
};

// The parameter record of a group (`history_length` doubles per point).
GeoKernelParams geo_kernel_params(const MaterialKernelArgs& a, const MaterialRunInfo& info, int history_length);

// What a model's driver runs around its kernel: the history length, the
// material type code of its outputs, whether the element completion runs
// and how it stores, and whether the plastic strain and damage outputs are
// extracted.
struct GeoModelRun {
  int history_length = 0;
  int code = 0;
  bool complete = false;
  GeoElementStore store;
  bool outputs = true;
};
using GeoLauncher = void (*)(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
// The driver of a model: its kernel by `launch`, then the element
// completion and the outputs of `run`, on the stream.
void run_geo_model(GeoLauncher launch, const MaterialKernelArgs& a, const MaterialRunInfo& info,
                   qgpu::Stream stream, const GeoModelRun& run);
// Per element of the group not failed before the model ran: failure code 4
// when one of its points failed, the stiffness slots of `store`.
void launch_kernel_mat_geo_element(const GeoKernelParams& p, GeoElementStore store, const MaterialRunInfo& info,
                                   qgpu::Stream stream);
// The plastic strain and damage outputs of material `code`.
void launch_geo_outputs(const MaterialKernelArgs& a, const MaterialRunInfo& info, int code, qgpu::Stream stream);

// Whether the curves that material `code` with record `parm` reads are
// tables the device can evaluate (a curve given by a function keeps the
// material on the host); idat/val are the host curve tables, `curves` the
// number of curve records.
bool geo_curves_on_device(int code, const double* parm, const std::int32_t* idat, const double* val,
                          std::int64_t curves);
