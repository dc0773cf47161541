/*
 * Locates sampling points in solid elements, finds the integration points nearest to them and
 * stores the resulting entries in the integer pool. element_plane_boxes must fill the boxes before
 * locate_sampling_point uses them to pass over elements ahead of the exact test.
 * store_sampling_entries limits new entries to the room in their slot, merges equal ones and
 * copies the result behind those already stored. Further helpers shrink the grid spacing until
 * enough points are found and write the report lines and the title table of an output file.
 */
#include "core/output/sampling_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/output/result_files.h"
#include "core/records/part_data.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_exports.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

namespace {

constexpr double kLocateTolerance = 1e-6;
// Relative difference of squared distances below which two integration
// points are equally near to a sampling point.
constexpr double kTieTolerance = 1e-9;
// Refinements of one search at most; each shrinks the spacing by 0.9 or more.
constexpr int kMaxScans = 200;

// Even types up to 6 are hexahedra and odd ones tetrahedra; the two need different range tests on
// their natural coordinates.
bool is_hexahedron(int type) { return type == 2 || type == 4 || type == 6; }
bool is_tetrahedron(int type) { return type == 1 || type == 3 || type == 5; }

}  // namespace

// Maps the point to natural coordinates and checks their range: -1 to 1 on three axes for a
// hexahedron, 0 to 1 for the four values of a tetrahedron. The limits are included, so a
// hexahedron result of (0.2, -1.0, 0.5) is inside and a point on a shared face can belong to both
// neighbours. Types other than 1 to 6 contain nothing.
bool element_contains_point(int element, int type, const double* point) {
  if (!is_hexahedron(type) && !is_tetrahedron(type)) return false;
  double natural[4] = {0.0, 0.0, 0.0, 0.0};
  element_global_to_local(element, type, point, natural, kLocateTolerance);
  if (is_hexahedron(type)) {
    const double largest = std::max({std::fabs(natural[0]), std::fabs(natural[1]), std::fabs(natural[2])});
    return largest <= 1.0;
  }
  // The negated test makes a NaN coordinate count as outside.
  for (int j = 0; j < 4; ++j)
    if (!(natural[j] >= 0.0 && natural[j] <= 1.0)) return false;
  return true;
}

// Compares squared distances, which give the same order as distances without a root. The strict
// comparison keeps the lowest point number on a tie. Numbers count from 1.
int nearest_integration_point(int element, int type, const double* point) {
  int best = 1;
  double best_distance = 0.0;
  for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
    double x[3];
    ip_coord_(&element, &type, &k, x);
    const double d = (x[0] - point[0]) * (x[0] - point[0]) + (x[1] - point[1]) * (x[1] - point[1]) +
                     (x[2] - point[2]) * (x[2] - point[2]);
    if (k == 1 || d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  return best;
}

// The first pass finds the smallest squared distance, the second collects the points that tie with
// it. Squared distances 4.0, 1.0 and 1.0000000005 give points 2 and 3 and the count 2. The
// caller's array needs room for all integration points of the type.
int nearest_integration_points(int element, int type, const double* point, int* points) {
  const int n = kTypePoints[type - 1];
  double distance[kMaxElementPoints];
  double best = 0.0;
  for (int k = 1; k <= n; ++k) {
    double x[3];
    ip_coord_(&element, &type, &k, x);
    const double d = (x[0] - point[0]) * (x[0] - point[0]) + (x[1] - point[1]) * (x[1] - point[1]) +
                     (x[2] - point[2]) * (x[2] - point[2]);
    distance[k - 1] = d;
    if (k == 1 || d < best) best = d;
  }
  int count = 0;
  for (int k = 1; k <= n; ++k)
    if (distance[k - 1] <= best * (1.0 + kTieTolerance)) points[count++] = k;
  return count;
}

// Projects each element's nodes on the axes e1 and e2 through the origin o and keeps the extremes,
// per element in s.lo and s.hi and for the whole list in lo and hi. With an empty list lo stays at
// 1e20 and hi at -1e20, so lo > hi marks "no box".
void element_plane_boxes(std::vector<SamplingElement>& elements, const double* o, const double* e1, const double* e2,
                         double* lo, double* hi) {
  lo[0] = lo[1] = 1e20;
  hi[0] = hi[1] = -1e20;
  int nodes[kMaxElementNodes];
  const double* coord = pool_r + ip_node_coord;
  for (SamplingElement& s : elements) {
    s.lo[0] = s.lo[1] = 1e20;
    s.hi[0] = s.hi[1] = -1e20;
    element_nodes_(&s.element, &s.type, nodes);
    for (int k = 0; k < kTypeNodes[s.type - 1]; ++k) {
      // Node numbers count from 1 with three coordinates each: node 5 starts at offset 12. The
      // 64-bit factor keeps the product from overflowing for large meshes.
      const double* x = coord + 3 * std::int64_t{nodes[k] - 1};
      const double d[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]};
      const double uv[2] = {d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2], d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2]};
      for (int j = 0; j < 2; ++j) {
        s.lo[j] = std::min(s.lo[j], uv[j]);
        s.hi[j] = std::max(s.hi[j], uv[j]);
      }
    }
    for (int j = 0; j < 2; ++j) {
      lo[j] = std::min(lo[j], s.lo[j]);
      hi[j] = std::max(hi[j], s.hi[j]);
    }
  }
}

// Visits the selected elements type by type, with element numbers counted from 1 within their
// type. The node array is reused for the next element, so a visitor that needs it later must copy
// it.
void for_each_entity_element(int entity_type, int entity_id, int command,
                             const std::function<void(int, int, const int*, int)>& visit) {
  std::vector<std::int32_t> flags;
  int nodes[kMaxElementNodes];
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    if (count <= 0) continue;
    // Clears the flags left by the previous type, since the same vector serves all types.
    flags.assign(static_cast<std::size_t>(count), 0);
    select_elements_by_nodes(entity_type, entity_id, type, flags.data(), command);
    for (int e = 1; e <= count; ++e) {
      if (flags[e - 1] == 0) continue;
      element_nodes_(&e, &type, nodes);
      visit(e, type, nodes, kTypeNodes[type - 1]);
    }
  }
}

// Looks up each user number once before sorting; equal numbers keep their order. The order matters
// if the list goes to locate_sampling_point, where the first matching element wins.
void sort_by_user_id(std::vector<SamplingElement>& elements) {
  std::vector<std::pair<int, SamplingElement>> keyed;
  keyed.reserve(elements.size());
  for (const SamplingElement& s : elements) {
    int e = s.element, type = s.type;
    keyed.emplace_back(element_i2u_(&e, &type), s);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) elements[i] = keyed[i].second;
}

// Returns the index in the list, not the element number, or -1 when no element holds the point. u
// and v must be the point's coordinates in the frame given to element_plane_boxes.
int locate_sampling_point(const std::vector<SamplingElement>& elements, const double* point, double u, double v) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const SamplingElement& s = elements[i];
    // The box of the nodes only passes over elements that cannot hold the
    // point; the margin keeps points on the boundary and the bulge of curved
    // higher-order elements for the exact test.
    const double mu = 0.05 * (s.hi[0] - s.lo[0]) + 1e-12;
    const double mv = 0.05 * (s.hi[1] - s.lo[1]) + 1e-12;
    // A box from 0 to 2 has a margin of 0.1: u = 2.08 still gets the exact test, u = 2.2 does not.
    // The added 1e-12 leaves a margin even for a box of zero width.
    if (u < s.lo[0] - mu || u > s.hi[0] + mu || v < s.lo[1] - mv || v > s.hi[1] + mv) continue;
    if (element_contains_point(s.element, s.type, point)) return static_cast<int>(i);
  }
  return -1;
}

// Entries equal in their first three values become one, with the fourth values added up. Fourth
// values 1, 1 and 1 for points A, A and B become 2 and 1, the last entry is zeroed and 2 is
// returned. Only the index is sorted, so the survivors keep their original order.
int merge_sampling_entries(std::int32_t* entries, int count) {
  auto at = [entries](int i) { return entries + static_cast<std::int64_t>(kSamplingEntryInts) * i; };
  // Equal points are found through a sorted index, so the merge stays
  // n log n for large grids; the first entry of a group keeps the sum.
  std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const std::int32_t* x = at(a);
    const std::int32_t* y = at(b);
    if (x[1] != y[1]) return x[1] < y[1];
    if (x[0] != y[0]) return x[0] < y[0];
    return x[2] < y[2];
  });
  for (std::size_t g = 0; g < order.size();) {
    std::size_t h = g + 1;
    std::int32_t* first = at(order[g]);
    while (h < order.size()) {
      std::int32_t* other = at(order[h]);
      if (other[0] != first[0] || other[1] != first[1] || other[2] != first[2]) break;
      // A sum beyond the integer range starts a second entry of the point.
      if (first[3] > std::numeric_limits<std::int32_t>::max() - other[3]) break;
      first[3] += other[3];
      other[3] = 0;
      ++h;
    }
    g = h;
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // Zero marks an entry absorbed above; one that arrives with zero is dropped as well.
    if (at(i)[3] == 0) continue;
    // kept never exceeds i, so closing the gaps overwrites no entry still to be read.
    if (kept != i) std::copy(at(i), at(i) + kSamplingEntryInts, at(kept));
    ++kept;
  }
  for (int i = kept; i < count; ++i) std::fill(at(i), at(i) + kSamplingEntryInts, 0);
  return kept;
}

// The slot ends where the next one starts. With room for 10 entries, 8 used and 5 found, the
// result is 2; an overfull slot gives 0. found must not be negative, as it is the upper limit of
// the clamp.
int entries_that_fit(int slot, std::int64_t before, int found) {
  const std::int64_t length = pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first;
  return static_cast<int>(std::clamp<std::int64_t>(length / kSamplingEntryInts - before, 0, found));
}

// Rescans with a smaller spacing until enough points are found, the grid would grow too large or
// the scans run out. On a plane the number of points grows with the inverse square of the spacing,
// hence the root: 25 found of 100 wanted gives the factor 0.9 * 0.5 = 0.45. With none found the
// factor is 0.18.
int refine_sampling_grid(double& spacing, int wanted, double max_points, const std::function<double(double)>& grid_points,
                         const std::function<int(double)>& scan) {
  int found = 0;
  for (int n = 0; n < kMaxScans; ++n) {
    if (!(spacing > 0.0) || !std::isfinite(spacing)) return found;
    found = scan(spacing);
    if (found >= wanted) return found;
    const double next = spacing * 0.9 * std::max(0.2, std::sqrt(static_cast<double>(found) / wanted));
    const double points = grid_points(next);
    // spacing is changed only after this check, so on this exit it still matches the scan that
    // gave found. A NaN count also stops here.
    if (!(points <= max_points)) return found;
    spacing = next;
  }
  return found;
}

// Leaves the unit open for the rows that follow. The callback is asked for entries 1 to count, and
// the text behind each title must live until its row is written.
void open_sampling_output(int unit, int file, int count,
                          const std::function<void(int k, std::string_view& title, int& id)>& entry, bool closing) {
  const std::string& path = result_file_path(file);
  std::string error;
  if (!open_unit(unit, path, UnitOptions{UnitStatus::unknown}, &error)) result_file_io_error(unit, path, error);
  const std::string rule = "#" + std::string(102, '-') + "|--------|";
  std::string heading = "#" + std::string(48, ' ') + "title";
  // The rule has 103 characters before its first bar, so the heading is padded to the same width.
  heading.resize(103, ' ');
  heading += "|   id   |";
  bool ok = write_line(unit, rule) && write_line(unit, heading) && write_line(unit, rule);
  std::string line;
  for (int k = 1; k <= count; ++k) {
    std::string_view title;
    int id = 0;
    entry(k, title, id);
    line = "#%";
    put_left(line, title_with_id(title, id), 100);
    put_i(line, id, 10);
    // After a failed write the remaining lines are skipped, and the failure is reported once at
    // the end.
    ok = ok && write_line(unit, line);
  }
  if (closing) ok = ok && write_line(unit, "#");
  if (!ok) result_file_io_error(unit, path, "the title table cannot be written");
}

void report_sampling_definition(std::string_view id_label, int id, std::string_view title, int entity_type,
                                int entity_id, int csys_id) {
  std::string shown;
  int titled = 0;
  copy_title(title, shown, titled);
  char name[21] = {};
  entity_type_name(entity_type, name);
  echo_int(report_label(id_label), id, 30, 1);
  echo_text(report_label("TITLE"), shown, 30);
  echo_text(report_label("Entity type"), trim_blanks(std::string_view(name, 20)), 30);
  echo_int(report_label("Entity ID"), entity_id == kAllParts ? 0 : entity_id, 30, 1);
  echo_int(report_label("Coordinate system ID"), csys_id, 30, 1);
}

// Puts a short note under the definition and then a full message, such as " Warning: section 4
// cuts no element" for "section" and 4.
void report_cuts_nothing(std::string_view what, int id) {
  echo_text(report_label("Note"), "cuts no element", 30);
  console_and_report_line(" Warning: " + std::string(what) + " " + std::to_string(id) + " cuts no element");
}

// first and last count from 1 and cover the entries before merging, including the zeroed tail; the
// return value counts the distinct ones. With 10 stored before, 6 kept and 4 distinct, the range
// is 11 to 16, entries 15 and 16 are zero and 4 is returned. When nothing fits, last is one less
// than first.
int store_sampling_entries(std::vector<std::int32_t>& entries, int found, int slot, std::int64_t offset,
                           std::int64_t before, std::int32_t& first, std::int32_t& last) {
  // found may exceed what the vector holds, so the smaller of the two limits the copy.
  const int kept = entries_that_fit(slot, before, std::min<int>(found, static_cast<int>(entries.size() / kSamplingEntryInts)));
  const int distinct = merge_sampling_entries(entries.data(), kept);
  std::copy(entries.begin(), entries.begin() + kSamplingEntryInts * std::int64_t{kept},
            pool_i + offset + kSamplingEntryInts * before);
  first = static_cast<std::int32_t>(before + 1);
  last = static_cast<std::int32_t>(before + kept);
  return distinct;
}
