// The frame every device material model of the GPU layer shares: the two
// records through which an element module hands a material group to a
// model's driver, the traits record of a model, the driver table, the
// choice of a kernel instance by damage code and the launch of a per-point
// kernel body.
//
// A model lives in its own pair of sources, kernel_mat_<model>.h (its
// constant block and its QGPU_HD kernel body) and kernel_mat_<model>.cpp
// (launcher, driver and traits; the .cu of the same name compiles it with
// nvcc), and is listed once in material_kernel_list.h.
#pragma once

#include <cstdint>
#include <utility>

#include "core/database/host_device.h"
#include "ext/gpu/runtime/qgpu.h"

// The pointers of one material group. mat_parm and eos_parm are host
// pointers; every other pointer is a device pointer, per-point arrays
// advanced to the group's first point, per-element arrays to its first
// element, the history to the group's first point's history; the curve
// tables are whole. n below is module_points of MaterialRunInfo.
struct MaterialKernelArgs {
  const double* mat_parm = nullptr;        // the material's 100 reals
  const double* eos_parm = nullptr;        // the part's equation-of-state record (50 reals)
  std::int32_t* point_fail = nullptr;      // 1: the point has failed (never cleared)
  std::int32_t* elem_fail = nullptr;       // > 0: erosion code of an eroded element
  const std::int32_t* curve_idat = nullptr;  // 10 per curve
  const double* curve_val = nullptr;       // (x, y) pairs
  double* strain_rate = nullptr;           // work array 0
  double* strain = nullptr;                // 6 per point, engineering shears
  double* vol_strain_inc = nullptr;        // the same array as strain_rate
  double* strain_inc = nullptr;            // 6 per point
  double* stress = nullptr;                // 6 per point
  double* vol0 = nullptr;
  double* vol = nullptr;
  double* history = nullptr;               // history length doubles per point
  double* eos_state = nullptr;             // pressure at [i], internal energy at [n + i]
  double* defgrad = nullptr;               // component k of point i at [k n + i]
  double* rotation = nullptr;              // 9 per point
  double* stretch = nullptr;               // 6 per point
  double* elem_size = nullptr;             // per element
  double* elem_stiffness = nullptr;        // 6 per element
  double* stiff_bulk = nullptr;            // work array 2
  double* stiff_shear = nullptr;           // work array 1
  double* stiff_damp = nullptr;            // work array 4
  double* stiff_aux = nullptr;             // work array 3
  double* temperature = nullptr;           // per point
  float* damage_out = nullptr;             // per point
  float* eps_out = nullptr;                // per point
  double* reg_factor = nullptr;             // per element
};

// The scalars of one material group.
struct MaterialRunInfo {
  std::int32_t thermal = 0;        // the run has a thermal analysis
  std::int32_t damage_output = 0;  // the host wants the point damage
  std::int32_t eos_id = 0;         // equation of state of the part, 0: none
  std::uint64_t points_per_element = 0;
  std::uint64_t elements = 0;      // of the group
  std::uint64_t element_type = 0;  // 1 .. 9
  std::uint64_t points = 0;        // of the group
  std::uint64_t module_points = 0;
  double dt = 0.0;
  double time = 0.0;
  std::int32_t beta_option = 0;
  bool temperature_exchange = true;
};

// What a model needs around its update.
struct MaterialGpuTraits {
  bool has_temperature = true;
  bool writes_stiffness = false;
  std::int32_t temperature_slot = 0;  // position of the temperature in the point history
};

using MaterialDriver = void (*)(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
using MaterialTraitsFunction = MaterialGpuTraits (*)();

// One row of the driver table.
struct MaterialKernelEntry {
  int code = 0;  // stored material type (internal type + 1)
  MaterialDriver driver = nullptr;
  MaterialTraitsFunction traits = nullptr;
};

// The row of a material type code; null for a code without a device model.
const MaterialKernelEntry* material_kernel(int code);
// The traits of a code (the default record for a code without a function).
MaterialGpuTraits material_traits(int code);

// Damage codes of the instances of a damage-templated kernel.
inline constexpr int kDamageCodes = 16;

template <class F, int... D>
bool with_damage_code_in(int code, F& f, std::integer_sequence<int, D...>) {
  return ((code == D ? (f(std::integral_constant<int, D>{}), true) : false) || ...);
}

// Calls f(std::integral_constant<int, D>{}) for D = code when code is one
// of 0 .. 15; false (nothing called) for any other code.
template <class F>
bool with_damage_code(int code, F&& f) {
  return with_damage_code_in(code, f, std::make_integer_sequence<int, kDamageCodes>{});
}

// Integer field of a constant block from a real parameter: floor(x + 0.5)
// (a value that is not a number gives -1, which selects nothing).
inline std::int32_t block_integer(double x) {
  const double r = __builtin_floor(x + 0.5);
  return r == r && r > -2147483648.0 && r < 2147483647.0 ? static_cast<std::int32_t>(r) : -1;
}

// Parameter k (from 1) of a material record.
inline double record_value(const double* record, int k) { return record[k - 1]; }

// The point count of a group as a launch count.
inline std::int64_t group_points(const MaterialRunInfo& info) { return static_cast<std::int64_t>(info.points); }
