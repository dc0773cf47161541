#include "ext/gpu/cuda_src/kernel_mat_global.h"

#include "core/materials/strain_erosion.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace material_global {

// ------------------------------------------------------------ history copies

struct CopyParams {
  float* out_float = nullptr;
  double* out_double = nullptr;
  const double* from = nullptr;  // history (extraction) or temperatures (modify)
  double* history = nullptr;     // modify: the history written
  std::int64_t length = 0;
  std::int64_t slot = 0;
};

QGPU_HD inline void extract_float(const CopyParams& p, std::int64_t i) {
  p.out_float[i] = static_cast<float>(p.from[i * p.length + p.slot]);
}
QGPU_HD inline void extract_double(const CopyParams& p, std::int64_t i) {
  p.out_double[i] = p.from[i * p.length + p.slot];
}
QGPU_HD inline void modify_history(const CopyParams& p, std::int64_t i) {
  p.history[i * p.length + p.slot] = p.from[i];
}

// ------------------------------------------------------------ stiffness

struct StiffParams {
  const double* values = nullptr;
  const double* shear = nullptr;
  const double* bulk = nullptr;
  const double* relaxation = nullptr;
  double* record = nullptr;
  std::int64_t points = 0;  // per element
  std::int32_t slot = 0;
};

// The larger (smaller) of two values; a NaN gives way to the other value.
QGPU_HD inline double max_num(double x, double y) { return (x > y || y != y) ? x : y; }
QGPU_HD inline double min_num(double x, double y) { return (x < y || y != y) ? x : y; }

// One element: its points' values in point order.
QGPU_HD inline void stiff_max(const StiffParams& p, std::int64_t e) {
  const double* v = p.values + e * p.points;
  double r = v[0];
  for (std::int64_t k = 1; k < p.points; ++k) r = max_num(r, v[k]);
  p.record[e * 6 + p.slot] = r;
}
QGPU_HD inline void stiff_min(const StiffParams& p, std::int64_t e) {
  const double* v = p.values + e * p.points;
  double r = v[0];
  for (std::int64_t k = 1; k < p.points; ++k) r = min_num(r, v[k]);
  p.record[e * 6 + p.slot] = r;
}
QGPU_HD inline void stiff_max_elastic(const StiffParams& p, std::int64_t e) {
  const std::int64_t first = e * p.points;
  double g = p.shear[first], k = p.bulk[first];
  for (std::int64_t q = 1; q < p.points; ++q) {
    g = max_num(g, p.shear[first + q]);
    k = max_num(k, p.bulk[first + q]);
  }
  p.record[e * 6 + 0] = g;
  p.record[e * 6 + 1] = k;
  p.record[e * 6 + 3] = p.relaxation[first];
}

// ------------------------------------------------------------ elastic updates

struct UpdateParams {
  const std::int32_t* elem_fail = nullptr;
  const double* strain_inc = nullptr;
  double* stress = nullptr;
  double* out = nullptr;
  const double* history = nullptr;  // jc_field: 22 per point
  double g = 0.0, k = 0.0, dt = 0.0;
  std::int64_t points = 0;  // per element
};

template <int R, int V, int H>
QGPU_HD inline void elastic_update_point(const UpdateParams& p, std::int64_t i, double g, double k) {
  const double* d = p.strain_inc + 6 * i;
  double* s = p.stress + 6 * i;
  const double tr = (d[0] + d[1]) + d[2];
  const double m = tr / 3.0;
  const double a1 = d[0] - m, a2 = d[1] - m, a3 = d[2] - m;
  const double t12 = 0.5 * d[3], t23 = 0.5 * d[4], t31 = 0.5 * d[5];
  if (R == 1)
    p.out[i] = std::sqrt(2.0 / 3.0 * (a1 * a1 + a2 * a2 + a3 * a3 + 2.0 * (t12 * t12 + t23 * t23 + t31 * t31))) / p.dt;
  if (V == 1) p.out[i] = tr;
  const double h = H == 1 ? k * tr : 0.0;
  s[0] += 2.0 * g * a1 + h;
  s[1] += 2.0 * g * a2 + h;
  s[2] += 2.0 * g * a3 + h;
  s[3] += 2.0 * g * t12;
  s[4] += 2.0 * g * t23;
  s[5] += 2.0 * g * t31;
}

template <int R, int V, int H>
QGPU_HD inline void elastic_update(const UpdateParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points] > 0) return;
  elastic_update_point<R, V, H>(p, i, p.g, p.k);
}

QGPU_HD inline void elastic_update_jc_field(const UpdateParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points] > 0) return;
  elastic_update_point<1, 0, 1>(p, i, p.history[i * 22 + 1], p.history[i * 22 + 2]);
}

// ------------------------------------------------------------ erosion

struct FailureParams {
  const std::int32_t* point_fail = nullptr;
  std::int32_t* elem_fail = nullptr;
  const double* strain = nullptr;
  double limit = 0.0;
  std::int32_t code = 0;
  std::int64_t points = 0;  // per element
};

QGPU_HD inline void check_failure(const FailureParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  std::int64_t failed = 0;
  for (std::int64_t k = 0; k < p.points; ++k) failed += p.point_fail[e * p.points + k];
  const std::int64_t quarter = p.points / 4 > 1 ? p.points / 4 : 1;
  p.elem_fail[e] = failed >= quarter ? 4 : 0;
}

// One element: its points in point order, the first offending point
// decides (the host's stress-update stage applies the same test).
QGPU_HD inline void strain_erosion(const FailureParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  const int erode = geometric_strain_erosion_element(p.strain + 6 * e * p.points, p.points, p.limit, p.code);
  if (erode != 0) p.elem_fail[e] = erode;
}

QGPU_HD inline void volumetric_strain_erosion(const FailureParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  const int erode = volumetric_strain_erosion_element(p.strain + 6 * e * p.points, p.points, p.limit, p.code);
  if (erode != 0) p.elem_fail[e] = erode;
}

}  // namespace material_global

namespace {

constexpr unsigned kCopyBlock = 256;
constexpr unsigned kErosionBlock = 320;
using namespace material_global;

// One history copy of `field` for a code with that slot.
void copy_history(const char* name, HistoryField field, float* out_float, double* out_double, const double* from,
                  double* history, std::uint64_t n, std::uint64_t code, qgpu::Stream stream, int line) {
  const MaterialHistorySlots* row = material_history_slots(static_cast<int>(code));
  const int slot = row != nullptr ? history_slot(*row, field) : -1;
  if (slot < 0) {
    check_cuda_kernel(name, __FILE__, line);
    return;
  }
  CopyParams p;
  p.out_float = out_float;
  p.out_double = out_double;
  p.from = from;
  p.history = history;
  p.length = row->length;
  p.slot = slot;
  const auto count = static_cast<std::int64_t>(n);
  if (history != nullptr)
    launch_items<CopyParams, modify_history>(name, count, kCopyBlock, stream, p, __FILE__, line);
  else if (out_double != nullptr)
    launch_items<CopyParams, extract_double>(name, count, kCopyBlock, stream, p, __FILE__, line);
  else
    launch_items<CopyParams, extract_float>(name, count, kCopyBlock, stream, p, __FILE__, line);
}

std::int64_t element_items(std::uint64_t points_per_element, std::uint64_t n) {
  return points_per_element > 0 ? static_cast<std::int64_t>(n / points_per_element) : 0;
}

// Launches one per-element reduction of the point values into the record's
// slot; a type without a block or a slot out of range only reports.
template <void (*Kernel)(const StiffParams&, std::int64_t)>
void launch_stiff(const char* name, const double* values, double* record, std::int32_t slot,
                  std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type, qgpu::Stream stream,
                  int line) {
  const ElementBlock b = element_block(type);
  if (b.block > 0 && slot >= 0 && slot < 6) {
    StiffParams p;
    p.values = values;
    p.record = record;
    p.slot = slot;
    p.points = static_cast<std::int64_t>(points_per_element);
    launch_items<StiffParams, Kernel>(name, element_items(points_per_element, n), b.block, stream, p, __FILE__,
                                      line);
    return;
  }
  check_cuda_kernel(name, __FILE__, line);
}

}  // namespace

void launch_kernel_mat_extract_damage(float* out, const double* history, std::uint64_t n, std::uint64_t code,
                                      qgpu::Stream stream) {
  copy_history("kernel_mat_extract_damage", HistoryField::damage, out, nullptr, history, nullptr, n, code, stream,
               __LINE__);
}

void launch_kernel_mat_extract_damage_split(float* out, const double* history, std::uint64_t n, std::uint64_t code,
                                            qgpu::Stream stream) {
  copy_history("kernel_mat_extract_damage_split", HistoryField::damage_split, out, nullptr, history, nullptr, n,
               code, stream, __LINE__);
}

void launch_kernel_mat_extract_eps(float* out, const double* history, std::uint64_t n, std::uint64_t code,
                                   qgpu::Stream stream) {
  copy_history("kernel_mat_extract_eps", HistoryField::plastic_strain, out, nullptr, history, nullptr, n, code,
               stream, __LINE__);
}

void launch_kernel_mat_extract_thermal(double* temperature, const double* history, std::uint64_t n,
                                       std::uint64_t code, qgpu::Stream stream) {
  copy_history("kernel_mat_extract_thermal", HistoryField::temperature, nullptr, temperature, history, nullptr, n,
               code, stream, __LINE__);
}

void launch_kernel_mat_modify_thermal(const double* temperature, double* history, std::uint64_t n,
                                      std::uint64_t code, qgpu::Stream stream) {
  copy_history("kernel_mat_modify_thermal", HistoryField::temperature, nullptr, nullptr, temperature, history, n,
               code, stream, __LINE__);
}

void launch_kernel_mat_stiff_max(const double* values, double* record, std::int32_t slot,
                                 std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                 qgpu::Stream stream) {
  launch_stiff<stiff_max>("kernel_mat_stiff_max", values, record, slot, points_per_element, n, type, stream,
                          __LINE__);
}

void launch_kernel_mat_stiff_min(const double* values, double* record, std::int32_t slot,
                                 std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                 qgpu::Stream stream) {
  launch_stiff<stiff_min>("kernel_mat_stiff_min", values, record, slot, points_per_element, n, type, stream,
                          __LINE__);
}

void launch_kernel_mat_stiff_max_elastic(const double* shear, const double* bulk, const double* relaxation,
                                         double* record, std::uint64_t points_per_element, std::uint64_t n,
                                         std::uint64_t type) {
  const ElementBlock b = element_block(type);
  if (b.block > 0) {
    StiffParams p;
    p.shear = shear;
    p.bulk = bulk;
    p.relaxation = relaxation;
    p.record = record;
    p.points = static_cast<std::int64_t>(points_per_element);
    launch_items<StiffParams, stiff_max_elastic>("kernel_mat_stiff_max_elastic",
                                                 element_items(points_per_element, n), b.block, nullptr, p, __FILE__,
                                                 __LINE__);
    return;
  }
  check_cuda_kernel("kernel_mat_stiff_max_elastic", __FILE__, __LINE__);
}

namespace {
UpdateParams update_params(const std::int32_t* elem_fail, const double* strain_inc, double* stress, double* out,
                           double g, double k, double dt, std::uint64_t points_per_element) {
  UpdateParams p;
  p.elem_fail = elem_fail;
  p.strain_inc = strain_inc;
  p.stress = stress;
  p.out = out;
  p.g = g;
  p.k = k;
  p.dt = dt;
  p.points = static_cast<std::int64_t>(points_per_element > 0 ? points_per_element : 1);
  return p;
}
}  // namespace

void launch_kernel_mat_elastic_update(const std::int32_t* elem_fail, const double* strain_inc, double* stress,
                                      double* out, double g, double k, double dt, bool want_rate,
                                      std::uint64_t points_per_element, std::uint64_t n, qgpu::Stream stream) {
  const UpdateParams p = update_params(elem_fail, strain_inc, stress, out, g, k, dt, points_per_element);
  if (want_rate)
    launch_items<UpdateParams, elastic_update<1, 0, 1>>("kernel_mat_elastic_update", static_cast<std::int64_t>(n),
                                                        256, stream, p, __FILE__, __LINE__);
  else
    launch_items<UpdateParams, elastic_update<0, 0, 1>>("kernel_mat_elastic_update", static_cast<std::int64_t>(n),
                                                        256, stream, p, __FILE__, __LINE__);
}

void launch_kernel_mat_elastic_update_volumetric(const std::int32_t* elem_fail, const double* strain_inc,
                                                 double* stress, double* out, double g,
                                                 std::uint64_t points_per_element, std::uint64_t n,
                                                 qgpu::Stream stream) {
  const UpdateParams p = update_params(elem_fail, strain_inc, stress, out, g, 0.0, 0.0, points_per_element);
  launch_items<UpdateParams, elastic_update<0, 1, 0>>("kernel_mat_elastic_update", static_cast<std::int64_t>(n), 192,
                                                      stream, p, __FILE__, __LINE__);
}

void launch_kernel_mat_elastic_update_deviatoric(const std::int32_t* elem_fail, const double* strain_inc,
                                                 double* stress, double* out, double g, double dt,
                                                 std::uint64_t points_per_element, std::uint64_t n,
                                                 qgpu::Stream stream) {
  const UpdateParams p = update_params(elem_fail, strain_inc, stress, out, g, 0.0, dt, points_per_element);
  launch_items<UpdateParams, elastic_update<1, 0, 0>>("kernel_mat_elastic_update", static_cast<std::int64_t>(n), 256,
                                                      stream, p, __FILE__, __LINE__);
}

void launch_kernel_mat_elastic_update_foam(const std::int32_t* elem_fail, const double* strain_inc, double* stress,
                                           double g, double k, std::uint64_t points_per_element, std::uint64_t n,
                                           qgpu::Stream stream) {
  const UpdateParams p = update_params(elem_fail, strain_inc, stress, nullptr, g, k, 0.0, points_per_element);
  launch_items<UpdateParams, elastic_update<0, 0, 1>>("kernel_mat_elastic_update_foam", static_cast<std::int64_t>(n),
                                                      192, stream, p, __FILE__, __LINE__);
}

void launch_kernel_mat_elastic_update_jc_field(const std::int32_t* elem_fail, const double* strain_inc,
                                               double* stress, double* out, const double* history, double dt,
                                               std::uint64_t points_per_element, std::uint64_t n,
                                               qgpu::Stream stream) {
  UpdateParams p = update_params(elem_fail, strain_inc, stress, out, 0.0, 0.0, dt, points_per_element);
  p.history = history;
  launch_items<UpdateParams, elastic_update_jc_field>("kernel_mat_elastic_update_jc_field",
                                                      static_cast<std::int64_t>(n), 192, stream, p, __FILE__,
                                                      __LINE__);
}

void launch_kernel_mat_check_failure(const std::int32_t* point_fail, std::int32_t* elem_fail,
                                     std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type) {
  const ElementBlock b = element_block(type);
  if (b.block > 0 && points_per_element == static_cast<std::uint64_t>(b.points)) {
    FailureParams p;
    p.point_fail = point_fail;
    p.elem_fail = elem_fail;
    p.points = b.points;
    launch_items<FailureParams, check_failure>("kernel_mat_check_failure", element_items(points_per_element, n),
                                               b.block, nullptr, p, __FILE__, __LINE__);
    return;
  }
  check_cuda_kernel("kernel_mat_check_failure", __FILE__, __LINE__);
}

void launch_kernel_strain_erosion(std::int32_t* elem_fail, const double* strain, double limit, std::int32_t code,
                                  std::uint64_t points_per_element, std::uint64_t n, qgpu::Stream stream) {
  FailureParams p;
  p.elem_fail = elem_fail;
  p.strain = strain;
  p.limit = limit;
  p.code = code;
  p.points = static_cast<std::int64_t>(points_per_element > 0 ? points_per_element : 1);
  launch_items<FailureParams, strain_erosion>("kernel_strain_erosion", element_items(points_per_element, n),
                                              kErosionBlock, stream, p, __FILE__, __LINE__);
}

void launch_kernel_volumetric_strain_erosion(std::int32_t* elem_fail, const double* strain, double limit,
                                             std::int32_t code, std::uint64_t points_per_element, std::uint64_t n,
                                             qgpu::Stream stream) {
  FailureParams p;
  p.elem_fail = elem_fail;
  p.strain = strain;
  p.limit = limit;
  p.code = code;
  p.points = static_cast<std::int64_t>(points_per_element > 0 ? points_per_element : 1);
  launch_items<FailureParams, volumetric_strain_erosion>("kernel_strain_erosion", element_items(points_per_element, n),
                                                         kErosionBlock, stream, p, __FILE__, __LINE__);
}
