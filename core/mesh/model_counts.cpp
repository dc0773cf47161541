#include "core/mesh/model_counts.h"

#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"

namespace {
// All counts 0, the standard points per element.
constexpr ModelCounts standard_counts() {
  ModelCounts counts{};
  for (int t = 0; t < kSolidTypeCount; ++t) counts.points_per_element[t] = kTypePoints[t];
  return counts;
}
}  // namespace

ModelCounts model_counts = standard_counts();
ModelFlags model_flags = {};

void reset_model_counts() {
  model_counts = standard_counts();
  model_flags = ModelFlags{};
  identity_tensors_written();  // nothing pending in a new model
}
