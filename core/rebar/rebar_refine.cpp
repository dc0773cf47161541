// The rebar side of "*REFINE": the "*ELEMENT_REBAR" bars of the selected
// parts whose two nodes lie inside the command's geometry are split into n
// equal bars on the stored lines, before any rebar record exists, so that
// the rebar set-up sees them as if they had been input. New nodes get the
// IDs after the largest node ID, new bars the IDs after the largest bar ID;
// both are appended after the stored lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/mesh/geometry.h"
#include "core/rebar/rebar_merge.h"
#include "core/rebar/rebar_records.h"
#include "core/records/entity_selection.h"
#include "core/rebar/rebar_refine.h"
#include "core/records/setup_records.h"

namespace {

// Fields of a "*REFINE" line: selection type and ID, segments per bar,
// geometry ID (integers 1-4) and the target segment length (real 1, the
// sixth field of the line).
constexpr int kSegmentsField = 3, kGeometryField = 4, kLengthField = 6;
constexpr int kBarLineInts = 4;

double* node_line_reals(int line) {
  return &setup_records::real_at(kCodeNode, setup_records::real_stride(kCodeNode, 5), line, 1);
}
std::int32_t& node_line_id(int line) {
  return setup_records::int_at(kCodeNode, setup_records::int_stride(kCodeNode, 1), line, 1);
}
std::int32_t& bar_line_int(int line, int j) {
  return setup_records::int_at(kCodeElementRebar, setup_records::int_stride(kCodeElementRebar, kBarLineInts), line, j);
}

// The stored "*NODE" lines by node ID.
class NodeLines {
 public:
  explicit NodeLines(int count) : by_id_(static_cast<std::size_t>(count)) {
    for (int l = 1; l <= count; ++l) by_id_[static_cast<std::size_t>(l - 1)] = {node_line_id(l), l};
    std::sort(by_id_.begin(), by_id_.end());
  }
  // The line of a node ID, 0 when no line has it.
  int of(std::int32_t id) const {
    const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::make_pair(id, std::int32_t{0}));
    return it != by_id_.end() && it->first == id ? it->second : 0;
  }
  std::int32_t largest_id() const { return by_id_.empty() ? 0 : by_id_.back().first; }

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> by_id_;
};

// Segment count of every stored bar line (0: not split) over all "*REFINE"
// commands: the largest any command asks for.
std::vector<std::int32_t> bar_segments(int node_lines, int bar_lines) {
  using namespace setup_records;
  std::vector<std::int32_t> segments(static_cast<std::size_t>(bar_lines), 0);
  const NodeLines lines(node_lines);
  const std::int64_t si = int_stride(kCodeRefine, 6), sr = real_stride(kCodeRefine, 2);
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(node_lines) + 1);
  for (int c = 1; c <= count(kCodeRefine); ++c) {
    const int type = int_at(kCodeRefine, si, c, 1), id = int_at(kCodeRefine, si, c, 2);
    const int wanted = int_at(kCodeRefine, si, c, kSegmentsField), geometry_id = int_at(kCodeRefine, si, c, kGeometryField);
    const double target = real_at(kCodeRefine, sr, c, 1);
    if (wanted < 0) input_error(kCodeRefine, c, 1, kSegmentsField, kMessageInvalidValue, 1);
    if (!std::isfinite(target) || target < 0.0) input_error(kCodeRefine, c, 1, kLengthField, kMessageInvalidValue, 1);
    const std::vector<std::int32_t> parts = rebar_selection_parts(kCodeRefine, c, 1, type, id, 0);
    if (type == ENTITY_PART_SET && parts.empty()) input_error(kCodeRefine, c, 1, 2, kMessageInvalidPartSetId, 1);
    if (wanted < 2 || (parts.empty() && type != ENTITY_ALL)) continue;
    // The nodes inside the geometry (every node without one).
    GeometryParams params{};
    int geometry_type = 0;
    if (geometry_id != 0) {
      geometry_type = get_geometry_transformed(geometry_id, 0, params);
      if (geometry_type == 0) {
        input_error(kCodeRefine, c, 1, kGeometryField, kMessageInvalidGeometryId, 1);
        continue;
      }
    }
    for (int l = 1; l <= node_lines; ++l)
      inside[static_cast<std::size_t>(l)] =
          geometry_id == 0 || point_in_geometry(node_line_reals(l), params, geometry_type, 0.0) ? 1 : 0;
    for (int m = 1; m <= bar_lines; ++m) {
      const int a = lines.of(bar_line_int(m, 3)), b = lines.of(bar_line_int(m, 4));
      if (a == 0 || b == 0 || inside[static_cast<std::size_t>(a)] == 0 || inside[static_cast<std::size_t>(b)] == 0) continue;
      if (type != ENTITY_ALL && !std::binary_search(parts.begin(), parts.end(), bar_line_int(m, 2))) continue;
      int n = wanted;
      if (target > 0.0) {
        const double* x1 = node_line_reals(a);
        const double* x2 = node_line_reals(b);
        const double length = std::sqrt((x2[0] - x1[0]) * (x2[0] - x1[0]) + (x2[1] - x1[1]) * (x2[1] - x1[1]) +
                                        (x2[2] - x1[2]) * (x2[2] - x1[2]));
        const double fits = std::trunc(length / target);
        n = fits < wanted ? static_cast<int>(std::max(fits, 0.0)) : wanted;
      }
      std::int32_t& s = segments[static_cast<std::size_t>(m - 1)];
      s = std::max(s, n);
    }
  }
  return segments;
}

}  // namespace

void subdivide_rebar_elements(int pass, PassCounts<2>& sizes) {
  using namespace setup_records;
  sizes = {0, 0};
  const int node_lines = count(kCodeNode), bar_lines = count(kCodeElementRebar);
  if (count(kCodeRefine) <= 0 || bar_lines <= 0) return;
  const std::vector<std::int32_t> segments = bar_segments(node_lines, bar_lines);
  std::int64_t added = 0;
  for (const std::int32_t n : segments)
    if (n > 1) added += n - 1;
  // The new nodes and bars must stay countable with 32-bit IDs and counts.
  if (added > std::numeric_limits<std::int32_t>::max() / 4 - std::max(node_lines, bar_lines)) {
    input_error(kCodeRefine, count(kCodeRefine), 1, kSegmentsField, kMessageInvalidValue, 1);
    return;
  }
  if (pass == 1) {
    sizes = {added, added};
    return;
  }
  const NodeLines lines(node_lines);
  const std::int32_t largest_node = lines.largest_id();
  std::int32_t largest_bar = 0;
  for (int m = 1; m <= bar_lines; ++m) largest_bar = std::max(largest_bar, bar_line_int(m, 1));
  std::int32_t new_nodes = 0, new_bars = 0;
  for (int m = 1; m <= bar_lines; ++m) {
    const int n = segments[static_cast<std::size_t>(m - 1)];
    if (n <= 1) continue;
    const std::int32_t part_id = bar_line_int(m, 2), second = bar_line_int(m, 4);
    double x1[3], x2[3];
    std::copy_n(node_line_reals(lines.of(bar_line_int(m, 3))), 3, x1);
    std::copy_n(node_line_reals(lines.of(second)), 3, x2);
    const std::int32_t first_new = largest_node + new_nodes + 1;
    for (int k = 1; k < n; ++k) {
      ++new_nodes;
      const int line = node_lines + new_nodes;
      node_line_id(line) = largest_node + new_nodes;
      double* x = node_line_reals(line);
      for (int d = 0; d < 3; ++d) x[d] = x1[d] + (static_cast<double>(k) / n) * (x2[d] - x1[d]);
    }
    bar_line_int(m, 4) = first_new;
    for (int k = 1; k < n; ++k) {
      ++new_bars;
      const int line = bar_lines + new_bars;
      bar_line_int(line, 1) = largest_bar + new_bars;
      bar_line_int(line, 2) = part_id;
      bar_line_int(line, 3) = first_new + k - 1;
      bar_line_int(line, 4) = k < n - 1 ? first_new + k : second;
    }
  }
  sizes = {new_nodes, new_bars};
}
