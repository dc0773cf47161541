/*
 * Holds one scratch buffer of work-rate values per solid type, shared through a single file-level
 * instance. prepare_work_rates must run first: it sizes the buffers and clears the formed flag.
 * The values are then written through the pointers handed out here or by
 * form_work_rates_from_states, and formed_work_rates yields them only once the flag is set.
 */
#include "core/elements/work_rates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/elements/solid_arrays.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace {

// Scratch of the step, not state of the model: the strain stage fills it and
// the stress update of the same step reads it, so a restart needs none of it.
struct WorkRateBuffers {
  std::vector<double> values[kSolidTypeCount];
  std::vector<double> old_states[kSolidTypeCount];
  bool formed = false;
};
WorkRateBuffers buffers;

constexpr int kOldStateValues = 15;  // R (9) and U (6)

}  // namespace

void prepare_work_rates(bool old_states) {
  buffers.formed = false;
  for (int t = 0; t < kSolidTypeCount; ++t) {
    const std::int64_t points =
        static_cast<std::int64_t>(std::max(0, model_counts.element_type_counts[t])) * kTypePoints[t];
    const std::size_t size = static_cast<std::size_t>(points) * kWorkRateValues;
    // An unchanged size keeps the previous step's numbers, so the formed flag, not zeros, tells
    // whether they are current. Resizing invalidates pointers handed out earlier.
    if (buffers.values[t].size() != size) buffers.values[t].assign(size, 0.0);
    // For 80 points, values takes 560 doubles and old_states 1200; without old_states the size is
    // 0, which empties a buffer left from an earlier call.
    const std::size_t old_size = old_states ? static_cast<std::size_t>(points) * kOldStateValues : 0;
    if (buffers.old_states[t].size() != old_size) buffers.old_states[t].assign(old_size, 0.0);
  }
}

double* work_rate_old_states(int type) {
  if (!is_solid_type(type)) return nullptr;
  std::vector<double>& v = buffers.old_states[type - 1];
  return v.empty() ? nullptr : v.data();
}

// Must run while a.stress still holds the stresses before the update; a.type must be a valid solid
// type, since it is not checked here.
void form_work_rates_from_states(const SolidArrays& a, const double* old) {
  if (a.work_rate == nullptr || old == nullptr || a.count <= 0) return;
  const int points = kTypePoints[a.type - 1];
  double trace_old[64], volume_old[64];
  for (int e0 = 0; e0 < a.count; ++e0) {
    const std::int64_t at = static_cast<std::int64_t>(e0) * points;
    if (a.fail[e0] != 0) {
      for (int p = 0; p < points; ++p)
        skipped_point_work_rates(a.deps + 6 * (at + p), point_work_rate(a, at + p));
      continue;
    }
    for (int p = 0; p < points; ++p) {
      const std::int64_t k = at + p;
      const double* o = old + kOldStateValues * k;
      double uinv_old[6];
      // o + 9 steps over the rotation to the stretch; det_old later scales the new volume back to
      // the old one.
      const double det_old = symmetric_inverse(o + 9, uinv_old);
      point_work_rates(o, o + 9, uinv_old, det_old, a.rmat + 9 * k, a.umat + 6 * k, a.volume[k], a.stress + 6 * k,
                       point_work_rate(a, k), trace_old[p], volume_old[p]);
    }
    // Needs the finished point loop, as it reads d(n+1) of all the element's points: with equal
    // volumes, traces 0.01 and 0.03 both become 0.02.
    if (a.type == ELEMENT_HEXL)
      mean_trace_work_rates(points, a.stress + 6 * at, trace_old, volume_old, a.volume + at,
                            point_work_rate(a, at));
  }
}

// Ignores the formed flag, so the buffer can be reached for filling.
double* work_rate_buffer(int type) {
  if (!is_solid_type(type)) return nullptr;
  std::vector<double>& v = buffers.values[type - 1];
  return v.empty() ? nullptr : v.data();
}

void set_work_rates_formed(bool formed) { buffers.formed = formed; }

const double* formed_work_rates(int type) { return buffers.formed ? work_rate_buffer(type) : nullptr; }
