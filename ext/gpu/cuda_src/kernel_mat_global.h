// Kernels every device material model shares: the history slots of the
// flat point results (damage, plastic strain, temperature) and their
// copies, the reduction of per-point moduli to the element stiffness
// record, the elastic predictors, and the erosion of elements by point
// failure and by strain. Each is a QGPU_HD body of one item (point or
// element) and a parameter record; kernel_mat_global.cpp holds the
// launchers of both back ends.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "ext/gpu/runtime/qgpu.h"

// History length and slots (from 0; -1: none) of the flat point results by
// material type code.
struct MaterialHistorySlots {
  int code;
  int length;
  int damage;
  int damage_split;
  int plastic_strain;
  int temperature;
};

inline constexpr MaterialHistorySlots kMaterialHistorySlots[] = {
    {1, 10, 7, -1, -1, 6},   {2, 7, 3, -1, 0, 2},     {3, 36, 2, -1, 0, 1},    {4, 1, -1, -1, -1, 0},
    {7, 5, -1, -1, 0, -1},   {20, 6, 3, -1, 0, -1},   {21, 5, 1, 3, 0, -1},    {22, 10, 8, -1, 7, -1},
    {24, 15, 4, -1, 0, 3},   {26, 11, 0, -1, -1, -1}, {27, 5, -1, -1, 0, -1},  {28, 62, -1, -1, -1, 61},
    {29, 22, 17, -1, 16, 18}, {31, 6, 2, 4, 0, -1},   {32, 20, 1, -1, 0, 3},   {33, 20, 2, -1, 0, -1},
    {34, 19, 5, 2, 9, -1},   {40, 12, 1, -1, -1, -1}, {41, 5, 3, -1, 0, 2},    {44, 38, -1, -1, 0, -1},
    {47, 15, -1, 0, -1, -1}, {48, 27, -1, -1, -1, 4}, {50, 21, 4, -1, 0, 1},   {51, 19, 5, 2, 9, -1},
    {53, 13, 2, 4, 0, -1},
    {42, 2, -1, -1, 0, -1},
    {46, 15, -1, -1, 0, -1},
    {9, 19, -1, -1, -1, -1},
    {30, 12, -1, -1, -1, -1},
    {35, 0, -1, -1, -1, -1},
    {43, 17, 10, -1, -1, -1},
    {45, 18, 9, -1, -1, -1},
};

// The row of a code; null when the code has none.
inline const MaterialHistorySlots* material_history_slots(int code) {
  for (const MaterialHistorySlots& r : kMaterialHistorySlots)
    if (r.code == code) return &r;
  return nullptr;
}

// Which slot a copy kernel moves.
enum class HistoryField : int { damage, damage_split, plastic_strain, temperature };

inline int history_slot(const MaterialHistorySlots& r, HistoryField f) {
  switch (f) {
    case HistoryField::damage: return r.damage;
    case HistoryField::damage_split: return r.damage_split;
    case HistoryField::plastic_strain: return r.plastic_strain;
    case HistoryField::temperature: return r.temperature;
  }
  return -1;
}

// ------------------------------------------------------------ launchers

// History slot to a single-precision point array (damage, split damage,
// plastic strain), n points, by material type code; a code without the
// slot launches nothing.
void launch_kernel_mat_extract_damage(float* out, const double* history, std::uint64_t n, std::uint64_t code,
                                      qgpu::Stream stream);
void launch_kernel_mat_extract_damage_split(float* out, const double* history, std::uint64_t n, std::uint64_t code,
                                            qgpu::Stream stream);
void launch_kernel_mat_extract_eps(float* out, const double* history, std::uint64_t n, std::uint64_t code,
                                   qgpu::Stream stream);
// Temperature slot to the point temperatures and back (code 4: the whole
// one-slot history).
void launch_kernel_mat_extract_thermal(double* temperature, const double* history, std::uint64_t n,
                                       std::uint64_t code, qgpu::Stream stream);
void launch_kernel_mat_modify_thermal(const double* temperature, double* history, std::uint64_t n,
                                      std::uint64_t code, qgpu::Stream stream);

// Element stiffness record slot = the largest (smallest) per-point value of
// the element (a NaN gives way to the other value), n points.
void launch_kernel_mat_stiff_max(const double* values, double* record, std::int32_t slot,
                                 std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                 qgpu::Stream stream);
void launch_kernel_mat_stiff_min(const double* values, double* record, std::int32_t slot,
                                 std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                 qgpu::Stream stream);
// Slots 0 and 1: the largest shear and bulk modulus; slot 3: the relaxation
// factor of the element's first point. On the default stream.
void launch_kernel_mat_stiff_max_elastic(const double* shear, const double* bulk, const double* relaxation,
                                         double* record, std::uint64_t points_per_element, std::uint64_t n,
                                         std::uint64_t type);

// Hooke increments of the strain increment added to the stress of active
// points: deviatoric 2 G, with `hydrostatic` also K times the trace; the
// output array takes the equivalent deviatoric strain rate (`rate`) or the
// trace (`volumetric`).
void launch_kernel_mat_elastic_update(const std::int32_t* elem_fail, const double* strain_inc, double* stress,
                                      double* out, double g, double k, double dt, bool want_rate,
                                      std::uint64_t points_per_element, std::uint64_t n, qgpu::Stream stream);
void launch_kernel_mat_elastic_update_volumetric(const std::int32_t* elem_fail, const double* strain_inc,
                                                 double* stress, double* out, double g,
                                                 std::uint64_t points_per_element, std::uint64_t n,
                                                 qgpu::Stream stream);
void launch_kernel_mat_elastic_update_deviatoric(const std::int32_t* elem_fail, const double* strain_inc,
                                                 double* stress, double* out, double g, double dt,
                                                 std::uint64_t points_per_element, std::uint64_t n,
                                                 qgpu::Stream stream);
void launch_kernel_mat_elastic_update_foam(const std::int32_t* elem_fail, const double* strain_inc, double* stress,
                                           double g, double k, std::uint64_t points_per_element, std::uint64_t n,
                                           qgpu::Stream stream);
// The moduli of each point from its 22-slot history (G slot 1, K slot 2).
void launch_kernel_mat_elastic_update_jc_field(const std::int32_t* elem_fail, const double* strain_inc,
                                               double* stress, double* out, const double* history, double dt,
                                               std::uint64_t points_per_element, std::uint64_t n,
                                               qgpu::Stream stream);

// Element failure (code 4) when at least max(1, P / 4) of its points have
// failed; an active element leaves with 0 or 4. On the default stream.
void launch_kernel_mat_check_failure(const std::int32_t* point_fail, std::int32_t* elem_fail,
                                     std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type);
// Geometric and volumetric strain erosion of active elements, one item per
// element with the host's test (core/materials/strain_erosion.h): the first
// offending point in point order sets the element's code.
void launch_kernel_strain_erosion(std::int32_t* elem_fail, const double* strain, double limit, std::int32_t code,
                                  std::uint64_t points_per_element, std::uint64_t n, qgpu::Stream stream);
void launch_kernel_volumetric_strain_erosion(std::int32_t* elem_fail, const double* strain, double limit,
                                             std::int32_t code, std::uint64_t points_per_element, std::uint64_t n,
                                             qgpu::Stream stream);

// Points per element and the block size of the per-element kernels of an
// element type code (0, 0 outside 1 .. 9).
struct ElementBlock {
  int points = 0;
  unsigned block = 0;
};
inline ElementBlock element_block(std::uint64_t type) {
  constexpr ElementBlock kBlocks[9] = {{1, 192}, {8, 192}, {4, 160}, {27, 189}, {10, 320},
                                       {64, 192}, {6, 348}, {9, 288}, {28, 224}};
  return type >= 1 && type <= 9 ? kBlocks[type - 1] : ElementBlock{};
}
