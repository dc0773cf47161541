#include "core/elements/work_rates.h"

#include <algorithm>
#include <vector>

#include "core/mesh/model_counts.h"

namespace {

// Scratch of the step, not state of the model: the strain stage fills it and
// the stress update of the same step reads it, so a restart needs none of it.
struct WorkRateBuffers {
  std::vector<double> values[kSolidTypeCount];
  bool formed = false;
};
WorkRateBuffers buffers;

}  // namespace

void prepare_work_rates() {
  buffers.formed = false;
  for (int t = 0; t < kSolidTypeCount; ++t) {
    const std::int64_t points =
        static_cast<std::int64_t>(std::max(0, model_counts.element_type_counts[t])) * kTypePoints[t];
    const std::size_t size = static_cast<std::size_t>(points) * kWorkRateValues;
    if (buffers.values[t].size() != size) buffers.values[t].assign(size, 0.0);
  }
}

double* work_rate_buffer(int type) {
  if (!is_solid_type(type)) return nullptr;
  std::vector<double>& v = buffers.values[type - 1];
  return v.empty() ? nullptr : v.data();
}

void set_work_rates_formed(bool formed) { buffers.formed = formed; }

const double* formed_work_rates(int type) { return buffers.formed ? work_rate_buffer(type) : nullptr; }
