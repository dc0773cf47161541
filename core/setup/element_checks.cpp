#include "core/setup/element_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_records.h"

namespace {

constexpr int kKeptPairs = 10;
constexpr int kIdsPerGroup = 8;

// Bucket of each element along x: one bucket per element between the
// smallest and the largest centroid x, in buckets 1 .. n.
void overlap_pairs_of_type(int type, OverlapResult& result) {
  const int n = model_counts.element_type_counts[type - 1];
  if (n < 2) return;
  std::vector<double> centroid(3 * static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) element_centroid(i, type, &centroid[3 * (i - 1)]);
  double xmin = centroid[0], xmax = centroid[0];
  for (int i = 1; i < n; ++i) {
    xmin = std::min(xmin, centroid[3 * i]);
    xmax = std::max(xmax, centroid[3 * i]);
  }
  double width = (xmax - xmin) / n;
  if (width < 1e-10) width = 1e-10;
  std::vector<int> bucket(n + 1);
  std::vector<int> pointer(n + 2, 0);
  for (int i = 1; i <= n; ++i) {
    const double f = std::trunc((centroid[3 * (i - 1)] - xmin) / width);
    const int b = f < 1.0 ? 1 : (f > n ? n : static_cast<int>(f));
    bucket[i] = b;
    pointer[b] += 1;
  }
  for (int b = 2; b <= n + 1; ++b) pointer[b] += pointer[b - 1];
  std::vector<int> sorted(n + 1);
  for (int i = 1; i <= n; ++i) {
    sorted[pointer[bucket[i]]] = i;
    pointer[bucket[i]] -= 1;
  }
  for (int b = 1; b <= n + 1; ++b) pointer[b] += 1;
  for (int b = 1; b <= n; ++b) {
    for (int s = pointer[b]; s < pointer[b + 1]; ++s) {
      const int a = sorted[s];
      const double* ca = &centroid[3 * (a - 1)];
      for (int u = s + 1; u < pointer[b + 1]; ++u) {
        const int e = sorted[u];
        if (element_part(a, type) != element_part(e, type)) continue;
        const double* ce = &centroid[3 * (e - 1)];
        if (std::fabs(ca[0] - ce[0]) + std::fabs(ca[1] - ce[1]) + std::fabs(ca[2] - ce[2]) != 0.0) continue;
        result.total += 1;
        if (static_cast<int>(result.first_pairs.size()) < kKeptPairs) {
          result.first_pairs.emplace_back(element_i2u_(&a, &type), element_i2u_(&e, &type));
        }
      }
    }
  }
}

}  // namespace

void report_duplicated_element_ids(const std::vector<std::int32_t>& ids) {
  echo_heading("  Error: The model contains duplicated element ID's");
  echo_blank_line();
  echo_heading("  List of duplicated elements:");
  const int count = static_cast<int>(ids.size());
  for (int first = 1; first <= count; first += kIdsPerGroup) {
    echo_id_ranges(ids.data(), first, std::min(first + kIdsPerGroup - 1, count), 0);
  }
  write_line(kStdoutUnit, "");
  write_line(kStdoutUnit, "");
  write_line(kStdoutUnit, list_directed("Error in command *ELEMENT_SOLID"));
  write_line(kStdoutUnit, list_directed("The model contains duplicated element ID's (see quentar.info)"));
  write_line(kStdoutUnit, "");
  stop_setup(1);
}

OverlapResult find_overlapping_elements() {
  OverlapResult result;
  for (int t = 1; t <= kSolidTypeCount; ++t) overlap_pairs_of_type(t, result);
  return result;
}

void check_overlapping_elements() {
  const OverlapResult found = find_overlapping_elements();
  if (found.total == 0) return;
  console_and_report_line("");
  console_and_report_line(list_directed("Error: Overlapping elements"));
  console_and_report_line("");
  console_and_report_line(list_directed("Number of overlapping element pairs:", static_cast<std::int32_t>(found.total)));
  console_and_report_line(list_directed("First 10 element pairs:"));
  for (auto pair = found.first_pairs.rbegin(); pair != found.first_pairs.rend(); ++pair) {
    console_and_report_line(list_directed(pair->first, pair->second));
  }
  stop_setup(1);
}
