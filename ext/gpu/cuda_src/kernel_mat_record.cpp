/*
 * Builds the by-value parameter record for models that read a whole material record, and reduces
 * per-point results to element results. A driver gets the record from record_kernel_params and
 * launches its point kernel; the reductions read the arrays that kernel filled, so they must
 * follow it. Both reductions skip elements that have already failed, and the failure reduction
 * sets the very flag the stiffness reduction tests. A separate host check decides whether a
 * model's curves can be looked up on the device.
 */
#include "ext/gpu/cuda_src/kernel_mat_record.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

RecordKernelParams record_kernel_params(const MaterialKernelArgs& a, const MaterialRunInfo& info,
                                        std::int64_t history_length) {
  RecordKernelParams p;
  for (int k = 0; k < kRecordReals; ++k) p.block.parm[k] = a.mat_parm[k];
  p.block.step.dt = info.dt;
  p.block.step.time = info.time;
  p.point_fail = a.point_fail;
  p.elem_fail = a.elem_fail;
  p.strain = a.strain;
  p.strain_inc = a.strain_inc;
  p.stress = a.stress;
  p.history = a.history;
  p.stretch = a.stretch;
  p.defgrad = a.defgrad;
  p.vol = a.vol;
  p.stiff_shear = a.stiff_shear;
  p.stiff_bulk = a.stiff_bulk;
  p.stiff_aux = a.stiff_aux;
  p.curve_idat = a.curve_idat;
  p.curve_val = a.curve_val;
  // The point kernels divide the point index by this to find the element, so 0 is raised to 1.
  p.points_per_element = static_cast<std::int64_t>(info.points_per_element > 0 ? info.points_per_element : 1);
  p.history_length = history_length;
  return p;
}

namespace {

inline constexpr int kRuleSlots = 4;

struct PointStiffnessParams {
  const std::int32_t* elem_fail = nullptr;
  double* record = nullptr;
  PointStiffnessRule rules[kRuleSlots];
  std::int64_t points = 1;
};

// Index e counts elements: the values of element e start at e * points. Its stiffness record has
// six entries, of which only the first four can be written here; slot 3 of element 2 is
// record[15].
QGPU_HD inline void point_stiffness(const PointStiffnessParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  for (int slot = 0; slot < kRuleSlots; ++slot) {
    const PointStiffnessRule& r = p.rules[slot];
    if (r.rule == PointStiffness::none || r.values == nullptr) continue;
    const double* v = r.values + e * p.points;
    double x = r.start;
    for (std::int64_t k = 0; k < p.points; ++k) {
      switch (r.rule) {
        case PointStiffness::largest:
        case PointStiffness::largest_nonzero: x = material_point::max_of(x, v[k]); break;
        case PointStiffness::smallest: x = material_point::min_of(x, v[k]); break;
        case PointStiffness::last:
          // A NaN is not equal to itself, so it is passed over and the number found before it
          // stays.
          if (v[k] == v[k]) x = v[k];
          break;
        case PointStiffness::none: break;
      }
    }
    // A result of 0 leaves the entry as it was instead of overwriting it.
    if (r.rule == PointStiffness::largest_nonzero && x == 0.0) continue;
    p.record[e * 6 + slot] = x;
  }
}

struct PointFailureParams {
  const std::int32_t* point_fail = nullptr;
  std::int32_t* elem_fail = nullptr;
  std::int64_t points = 1;
  std::int64_t least = 1;
};

// Counts the nonzero point flags of one element. With least 2, flags 1, 0, 1 set the code; an
// element that already has a code returns first and keeps it.
QGPU_HD inline void point_failure(const PointFailureParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  std::int64_t failed = 0;
  for (std::int64_t k = 0; k < p.points; ++k) failed += p.point_fail[e * p.points + k] != 0 ? 1 : 0;
  if (failed >= p.least) p.elem_fail[e] = 4;
}

}  // namespace

void launch_kernel_mat_point_stiffness(const std::int32_t* elem_fail, double* record, const PointStiffnessRule* rules,
                                       std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                       qgpu::Stream stream) {
  const ElementBlock b = element_block(type);
  // Launches only when the group's point count matches the one element_block gives for the type.
  // Otherwise just check_cuda_kernel runs and the stiffness entries are not written.
  if (b.block > 0 && points_per_element == static_cast<std::uint64_t>(b.points)) {
    PointStiffnessParams p;
    p.elem_fail = elem_fail;
    p.record = record;
    // Reads four rules whatever the model uses, so the caller's array must have four entries, with
    // none in the unused ones.
    for (int s = 0; s < kRuleSlots; ++s) p.rules[s] = rules[s];
    p.points = static_cast<std::int64_t>(points_per_element);
    // n counts points while the kernel runs per element: 640 points at 64 per element make 10
    // items.
    launch_items<PointStiffnessParams, point_stiffness>("kernel_mat_point_stiffness",
                                                        static_cast<std::int64_t>(n / points_per_element), b.block,
                                                        stream, p, __FILE__, __LINE__);
    return;
  }
  check_cuda_kernel("kernel_mat_point_stiffness", __FILE__, __LINE__);
}

void launch_kernel_mat_point_failure(const std::int32_t* point_fail, std::int32_t* elem_fail, std::int64_t least,
                                     std::uint64_t points_per_element, std::uint64_t n, std::uint64_t type,
                                     qgpu::Stream stream) {
  const ElementBlock b = element_block(type);
  if (b.block > 0 && points_per_element == static_cast<std::uint64_t>(b.points)) {
    PointFailureParams p;
    p.point_fail = point_fail;
    p.elem_fail = elem_fail;
    p.points = static_cast<std::int64_t>(points_per_element);
    // A threshold of 0 would fail every active element, since a count of 0 already meets it.
    p.least = least > 0 ? least : 1;
    launch_items<PointFailureParams, point_failure>("kernel_mat_point_failure",
                                                    static_cast<std::int64_t>(n / points_per_element), b.block,
                                                    stream, p, __FILE__, __LINE__);
    return;
  }
  check_cuda_kernel("kernel_mat_point_failure", __FILE__, __LINE__);
}

void launch_record_damage_output(const MaterialKernelArgs& a, const MaterialRunInfo& info, int code,
                                 qgpu::Stream stream) {
  if (info.damage_output != 0)
    launch_kernel_mat_extract_damage(a.damage_out, a.history, info.points, static_cast<std::uint64_t>(code), stream);
}

bool record_model_curves_usable(int code, const double* record, const std::int32_t* idat, const double* val,
                                std::int64_t curve_count) {
  // Record positions of the curve numbers each model reads.
  struct CurvePositions {
    int code;
    int positions[2];
  };
  // Position 0 fills the second place for a model that reads a single curve; the loop below skips
  // it.
  constexpr CurvePositions kCurves[] = {{22, {7, 0}}, {28, {77, 78}}, {45, {8, 9}}};
  for (const CurvePositions& c : kCurves) {
    if (c.code != code) continue;
    for (const int position : c.positions) {
      if (position == 0) continue;
      const std::int32_t k = block_integer(record_value(record, position));
      // Number 0 means no curve, so it passes even when the tables are null.
      if (k == 0) continue;
      // The device look-up carries no curve count, so a number out of range has to be caught here:
      // with 3 curves, 4 and -1 are both refused.
      if (k < 0 || k > curve_count || idat == nullptr || val == nullptr) return false;
      if (!device_curve_usable(device_curve_record(idat, k), val)) return false;
    }
  }
  return true;
}
