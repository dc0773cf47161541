// What the device models that run their host model's point routine on the
// whole material record share: the record and the step values as the
// constant block, one parameter record of the per-point arrays those
// routines read, and the per-element kernels that turn their per-point
// results into the element's stiffness entries and failure flag as the host
// stage does (elements that were already failed keep theirs).
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/device_curves.h"
#include "ext/gpu/cuda_src/material_frame.h"

inline constexpr int kRecordReals = 100;

// Constant block: the material's 100 reals (position k at parm[k - 1]) and
// the step values.
struct MaterialRecordBlock {
  double parm[kRecordReals] = {};
  MaterialStepValues step;
};

// The per-point arrays of a group (advanced to its first point) and the
// block, by value.
struct RecordKernelParams {
  MaterialRecordBlock block;
  std::int32_t* point_fail = nullptr;
  const std::int32_t* elem_fail = nullptr;
  const double* strain = nullptr;
  const double* strain_inc = nullptr;
  double* stress = nullptr;
  double* history = nullptr;
  const double* stretch = nullptr;  // right stretch tensor, 6 per point
  const double* defgrad = nullptr;  // deformation gradient, 9 per point by columns
  const double* vol = nullptr;
  double* stiff_shear = nullptr;
  double* stiff_bulk = nullptr;
  double* stiff_aux = nullptr;
  const std::int32_t* curve_idat = nullptr;
  const double* curve_val = nullptr;
  std::int64_t points_per_element = 1;
  std::int64_t history_length = 0;
};

// The curve look-up of a record model on the device: curve number k (from
// 1) of the device curve tables at x; 0 for no curve, as on the host. The
// set-up keeps runs whose curves the tables cannot give (functions, fewer
// than two points) on the host.
struct DeviceCurve {
  const std::int32_t* idat = nullptr;
  const double* val = nullptr;
  QGPU_HD double operator()(int k, double x) const {
    const std::int32_t* r = idat != nullptr ? device_curve_record(idat, k) : nullptr;
    return r != nullptr ? device_curve_value(r, val, x) : 0.0;
  }
};

QGPU_HD inline DeviceCurve device_curve(const RecordKernelParams& p) { return DeviceCurve{p.curve_idat, p.curve_val}; }

RecordKernelParams record_kernel_params(const MaterialKernelArgs& a, const MaterialRunInfo& info,
                                        std::int64_t history_length);

// How an element stiffness entry follows from its points' values: not
// written, the largest or the smallest with a start value, the last point's
// value that is a number (the start value when none is), or the largest
// with a start value written only when not 0.
enum class PointStiffness : std::int32_t { none, largest, smallest, last, largest_nonzero };

struct PointStiffnessRule {
  PointStiffness rule = PointStiffness::none;
  double start = 0.0;
  const double* values = nullptr;  // per point of the group
};

// Entries 0 .. 3 of the element stiffness records of the group's active
// elements (elem_fail 0) from per-point values.
void launch_kernel_mat_point_stiffness(const std::int32_t* elem_fail, double* record, const PointStiffnessRule* rules,
                                       std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                       qgpu::Stream stream);
// Active elements with at least `least` failed points (point_fail 1) fail
// with code 4.
void launch_kernel_mat_point_failure(const std::int32_t* point_fail, std::int32_t* elem_fail, std::int64_t least,
                                     std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                     qgpu::Stream stream);

// Per-point launch of a record model's body, 192 threads per block.
inline constexpr unsigned kRecordKernelBlock = 192;
// The point damage of the group's history slot (material type code `code`)
// when the host asked for it.
void launch_record_damage_output(const MaterialKernelArgs& a, const MaterialRunInfo& info, int code,
                                 qgpu::Stream stream);

// Whether the device curve tables (curve_count records of idat, the pairs of
// val) give every curve a record model of material type code `code` with
// the 100 reals `record` reads as the host would: none given, or a table of
// at least two points with abscissae that do not decrease. Host side, at
// set-up; codes without curves are always usable.
bool record_model_curves_usable(int code, const double* record, const std::int32_t* idat, const double* val,
                                std::int64_t curve_count);
