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
#include "core/records/setup_records.h"

namespace {

constexpr int kKeptPairs = 10;
constexpr int kIdsPerGroup = 8;

// Bucket of a centroid x: one bucket per element between the smallest and the
// largest finite centroid x, in buckets 1 .. n. A quotient that is not a
// number (infinite width or distance) goes to bucket 1 rather than through an
// undefined conversion.
int x_bucket(double x, double xmin, double width, int n) {
  const double f = std::trunc((x - xmin) / width);
  if (!(f >= 1.0)) return 1;
  if (f >= n) return n;
  return static_cast<int>(f);
}

// Pairs of elements of one type and one part whose centroids coincide. Two
// centroids coincide when every coordinate difference is zero, so a centroid
// with a coordinate that is not finite coincides with none. Pairs are counted,
// and the first ones kept, in the order of the x buckets and, within a bucket,
// of descending element index for the first element of the pair and then for
// the second; within a bucket the elements are grouped by sorting, so the
// search takes n log n time however many centroids share an x band.
void overlap_pairs_of_type(int type, OverlapResult& result) {
  const int n = model_counts.element_type_counts[type - 1];
  if (n < 2) return;
  std::vector<double> centroid(3 * static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) element_centroid(i, type, &centroid[3 * (i - 1)]);
  auto finite = [&](int i) {
    const double* c = &centroid[3 * (i - 1)];
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
  };
  double xmin = 0.0, xmax = 0.0;
  bool any = false;
  for (int i = 1; i <= n; ++i) {
    if (!finite(i)) continue;
    const double x = centroid[3 * (i - 1)];
    xmin = any ? std::min(xmin, x) : x;
    xmax = any ? std::max(xmax, x) : x;
    any = true;
  }
  if (!any) return;
  double width = (xmax - xmin) / n;
  if (width < 1e-10) width = 1e-10;
  // Elements by bucket, each bucket in descending element index.
  std::vector<int> start(static_cast<std::size_t>(n) + 2, 0);
  std::vector<int> bucket(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    if (!finite(i)) continue;
    bucket[i] = x_bucket(centroid[3 * (i - 1)], xmin, width, n);
    start[bucket[i] + 1] += 1;
  }
  for (int b = 1; b <= n; ++b) start[b + 1] += start[b];
  std::vector<int> order(static_cast<std::size_t>(start[n + 1]));
  {
    std::vector<int> next(start.begin(), start.end());
    for (int i = n; i >= 1; --i)
      if (bucket[i] != 0) order[next[bucket[i]]++] = i;
  }
  std::vector<int> part(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) part[i] = element_part(i, type);
  // Signed zeros compare equal; adding +0 makes them one key.
  auto key = [&](int i, int axis) { return centroid[3 * (i - 1) + axis] + 0.0; };
  struct SortKey {
    double x[3];
    int part;
    int s;
  };
  std::vector<SortKey> sort_keys;
  std::vector<int> members;
  std::vector<std::pair<int, int>> candidates;  // positions in the bucket
  for (int b = 1; b <= n; ++b) {
    const int first = start[b], end = start[b + 1];
    if (end - first < 2) continue;
    // Members as positions 0 .. m-1 of the bucket, sorted by centroid and part,
    // equal ones by position.
    // The keys are copied next to each position first: the sort then reads
    // one record per comparison instead of two elements' centroids and parts.
    auto element = [&](int s) { return order[first + s]; };
    sort_keys.resize(static_cast<std::size_t>(end - first));
    for (int s = 0; s < end - first; ++s) {
      const int a = element(s);
      sort_keys[s] = {{key(a, 0), key(a, 1), key(a, 2)}, part[a], s};
    }
    std::sort(sort_keys.begin(), sort_keys.end(), [](const SortKey& u, const SortKey& v) {
      for (int axis = 0; axis < 3; ++axis)
        if (u.x[axis] != v.x[axis]) return u.x[axis] < v.x[axis];
      if (u.part != v.part) return u.part < v.part;
      return u.s < v.s;
    });
    members.resize(sort_keys.size());
    for (std::size_t s = 0; s < sort_keys.size(); ++s) members[s] = sort_keys[s].s;
    candidates.clear();
    const bool keeping = static_cast<int>(result.first_pairs.size()) < kKeptPairs;
    for (std::size_t g = 0; g < members.size();) {
      std::size_t h = g + 1;
      const int a = element(members[g]);
      while (h < members.size()) {
        const int e = element(members[h]);
        if (part[e] != part[a] || key(e, 0) != key(a, 0) || key(e, 1) != key(a, 1) || key(e, 2) != key(a, 2)) break;
        ++h;
      }
      const std::int64_t k = static_cast<std::int64_t>(h - g);
      result.total += k * (k - 1) / 2;
      // The group's first pairs in the order of the search; the first pairs
      // of the bucket are among them.
      int taken = 0;
      for (std::size_t u = g; keeping && u < h && taken < kKeptPairs; ++u)
        for (std::size_t v = u + 1; v < h && taken < kKeptPairs; ++v, ++taken)
          candidates.emplace_back(members[u], members[v]);
      g = h;
    }
    if (!keeping) continue;
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [u, v] : candidates) {
      if (static_cast<int>(result.first_pairs.size()) >= kKeptPairs) break;
      int a = element(u), e = element(v);
      result.first_pairs.emplace_back(element_i2u_(&a, &type), element_i2u_(&e, &type));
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
