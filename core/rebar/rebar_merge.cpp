#include "core/rebar/rebar_merge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/id_lookup.h"
#include "core/rebar/rebar_records.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

namespace {

// Fields of a "*MERGE_DUPLICATED_NODES" record: selection types and IDs,
// the tolerance (real 1) and the "*TRANSFORM" block it was read under.
constexpr int kFirstType = 1, kSecondType = 3, kTransformBlock = 5;
constexpr int kToleranceField = 5;

using CellKey = std::array<std::int64_t, 3>;

// Nodes of one kind of candidate, sorted by cell and node number.
struct Bucketed {
  std::vector<std::pair<CellKey, std::int32_t>> entries;

  // The entries of one cell.
  std::pair<std::size_t, std::size_t> cell(const CellKey& key) const {
    const auto lo = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const auto& e, const CellKey& k) { return e.first < k; });
    auto hi = lo;
    while (hi != entries.end() && hi->first == key) ++hi;
    return {static_cast<std::size_t>(lo - entries.begin()), static_cast<std::size_t>(hi - entries.begin())};
  }
};

}  // namespace

// The merge of the model's nodes has its own search: it sizes its cells by
// the volume of the node cloud per node and refuses a tolerance above that
// size, which suits a mesh filling a volume. Rebar nodes lie on lines: the
// box of a straight bar has no volume, so that size collapses and every
// tolerance would be refused. Here the cells follow the tolerance, any
// tolerance is taken, and a merged node's mass goes to its final target.
void find_rebar_merge_targets(int n, const std::uint8_t* selection, const double* position, double tolerance,
                              std::int32_t* target) {
  for (int i = 0; i < n; ++i) target[i] = i;
  if (n <= 1 || !(tolerance > 0.0) || !std::isfinite(tolerance)) return;
  // A node without finite coordinates takes no part.
  std::vector<std::uint8_t> selected(selection, selection + n);
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(position[3 * i]) || !std::isfinite(position[3 * i + 1]) || !std::isfinite(position[3 * i + 2]))
      selected[static_cast<std::size_t>(i)] = 0;
  selection = selected.data();
  // Cells of at least the tolerance (and small enough a number of them per
  // axis that cell indices stay exact): a pair closer than the tolerance
  // lies in the same or neighbouring cells.
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int i = 0; i < n; ++i) {
    if (selection[i] == 0) continue;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], position[3 * i + c]);
      hi[c] = std::max(hi[c], position[3 * i + c]);
    }
  }
  if (!(lo[0] <= hi[0])) return;  // no node selected
  double extent = 0.0;
  for (int c = 0; c < 3; ++c) extent = std::max(extent, hi[c] - lo[c]);
  if (!std::isfinite(extent)) return;
  const double h = std::max(tolerance, extent * 1e-9);
  auto key_of = [&](int i) {
    CellKey k;
    for (int c = 0; c < 3; ++c) k[static_cast<std::size_t>(c)] = static_cast<std::int64_t>((position[3 * i + c] - lo[c]) / h);
    return k;
  };
  // Candidates of the second selection: those not in the first (any node
  // may merge into them) and those in both (a node in both selections only
  // merges into a lower-numbered one of them).
  Bucketed second_only, both;
  for (int j = 0; j < n; ++j) {
    if ((selection[j] & kMergeSecond) == 0) continue;
    ((selection[j] & kMergeFirst) != 0 ? both : second_only).entries.emplace_back(key_of(j), j);
  }
  std::sort(second_only.entries.begin(), second_only.entries.end());
  std::sort(both.entries.begin(), both.entries.end());

  auto within = [&](int i, int j) {
    const double dx = position[3 * i] - position[3 * j], dy = position[3 * i + 1] - position[3 * j + 1],
                 dz = position[3 * i + 2] - position[3 * j + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) < tolerance;
  };
  // The highest node of entries [first, last) (ascending node numbers)
  // within the tolerance of i, or -1.
  auto highest_within = [&](const Bucketed& b, std::size_t first, std::size_t last, int i) {
    for (std::size_t e = last; e > first; --e) {
      const int j = b.entries[e - 1].second;
      if (j != i && within(i, j)) return j;
    }
    return -1;
  };
  for (int i = 0; i < n; ++i) {
    if ((selection[i] & kMergeFirst) == 0) continue;
    const bool in_second = (selection[i] & kMergeSecond) != 0;
    const CellKey k = key_of(i);
    int best = -1;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const CellKey nk{k[0] + dx, k[1] + dy, k[2] + dz};
          const auto [a0, a1] = second_only.cell(nk);
          best = std::max(best, highest_within(second_only, a0, a1, i));
          auto [b0, b1] = both.cell(nk);
          if (in_second) {
            // Only nodes below i.
            const auto below = std::lower_bound(both.entries.begin() + static_cast<std::ptrdiff_t>(b0),
                                                both.entries.begin() + static_cast<std::ptrdiff_t>(b1),
                                                std::make_pair(nk, static_cast<std::int32_t>(i)));
            b1 = static_cast<std::size_t>(below - both.entries.begin());
          }
          best = std::max(best, highest_within(both, b0, b1, i));
        }
    if (best >= 0) target[i] = best;
  }
}

void resolve_merge_chains(int n, std::int32_t* target) {
  for (int i = 0; i < n; ++i) {
    int t = target[i];
    // A chain never revisits a node; the bound guards damaged input.
    for (int steps = 0; steps < n && t >= 0 && t < n && target[t] != t; ++steps) t = target[t];
    if (t >= 0 && t < n) target[i] = t;
  }
}

std::vector<std::int32_t> rebar_selection_parts(int code, int instance, int type_field, int type, int id,
                                                int part_offset) {
  std::vector<std::int32_t> parts;
  if (type == ENTITY_PART) {
    const int part_id = id + part_offset;
    if (part_u2i(part_id, 0) == 0) {
      input_error(code, instance, 1, type_field + 1, kMessageInvalidPartId, 1);
      return parts;
    }
    parts.push_back(part_id);
  } else if (type == ENTITY_PART_SET || type == ENTITY_ALL) {
    int set_id = type == ENTITY_ALL ? kAllParts : id;
    const int size = part_set_size(set_id);
    if (size < 0) {
      input_error(code, instance, 1, type_field + 1, kMessageInvalidPartSetId, 1);
      return parts;
    }
    parts.assign(static_cast<std::size_t>(size), 0);
    int got = 0;
    part_set_members(parts.data(), got, set_id, 0, size);
    parts.resize(static_cast<std::size_t>(std::max(got, 0)));
  } else {
    input_error(code, instance, 1, type_field, kMessageInvalidEntityType, 1);
    return parts;
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

void merge_rebar_nodes() {
  using namespace setup_records;
  const int commands = count(kCodeMergeDuplicatedNodes);
  const int n = rebar_state.rebar_node_count, bars = rebar_state.rebar_bar_count;
  const int parts = rebar_state.rebar_part_count;
  if (commands <= 0 || n <= 0 || bars <= 0 || parts <= 0) return;
  const std::int64_t si = int_stride(kCodeMergeDuplicatedNodes, 5);
  const std::int64_t sr = real_stride(kCodeMergeDuplicatedNodes, 1);

  std::vector<std::uint8_t> merged_away(static_cast<std::size_t>(n), 0), selection(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> part_selection(static_cast<std::size_t>(parts));
  std::vector<std::int32_t> target(static_cast<std::size_t>(n));
  std::vector<double> position(3 * static_cast<std::size_t>(n));
  for (int c = 1; c <= commands; ++c) {
    const double tolerance = real_at(kCodeMergeDuplicatedNodes, sr, c, 1);
    if (!std::isfinite(tolerance) || tolerance < 0.0) {
      input_error(kCodeMergeDuplicatedNodes, c, 1, kToleranceField, kMessageInvalidValue, 1);
      return;
    }
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset,
                         int_at(kCodeMergeDuplicatedNodes, si, c, kTransformBlock));
    std::uint8_t bit = kMergeFirst;
    std::fill(part_selection.begin(), part_selection.end(), 0);
    for (const int type_field : {kFirstType, kSecondType}) {
      const std::vector<std::int32_t> ids = rebar_selection_parts(
          kCodeMergeDuplicatedNodes, c, type_field, int_at(kCodeMergeDuplicatedNodes, si, c, type_field),
          int_at(kCodeMergeDuplicatedNodes, si, c, type_field + 1), part_offset);
      for (int p = 1; p <= parts; ++p)
        if (std::binary_search(ids.begin(), ids.end(), rebar_part_int(p, rebar_part_i::part_id)))
          part_selection[static_cast<std::size_t>(p - 1)] |= bit;
      bit = kMergeSecond;
    }
    for (int i = 0; i < n; ++i) {
      const int p = rebar_node_int(i + 1, rebar_node_i::rebar_part);
      const int fe = rebar_node_int(i + 1, rebar_node_i::fe_node);
      const bool usable = merged_away[static_cast<std::size_t>(i)] == 0 && p >= 1 && p <= parts && fe >= 1;
      selection[static_cast<std::size_t>(i)] = usable ? part_selection[static_cast<std::size_t>(p - 1)] : 0;
      for (int k = 0; k < 3; ++k)
        position[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] =
            usable ? pool_r[ip_node_coord + 3 * std::int64_t{fe - 1} + k] : 0.0;
    }
    find_rebar_merge_targets(n, selection.data(), position.data(), tolerance, target.data());
    resolve_merge_chains(n, target.data());
    // Every merged node's mass goes to the node its bars now end on.
    double* mass = pool_r + ip_node_mass;
    for (int i = 0; i < n; ++i) {
      const int t = target[static_cast<std::size_t>(i)];
      if (t == i) continue;
      merged_away[static_cast<std::size_t>(i)] = 1;
      const int from = rebar_node_int(i + 1, rebar_node_i::fe_node), to = rebar_node_int(t + 1, rebar_node_i::fe_node);
      mass[to - 1] += mass[from - 1];
      mass[from - 1] = 0.0;
    }
    for (int b = 1; b <= bars; ++b) {
      for (const auto& [end, fe_end] : {std::pair{rebar_bar_i::node_1, rebar_bar_i::fe_node_1},
                                        std::pair{rebar_bar_i::node_2, rebar_bar_i::fe_node_2}}) {
        const int r = rebar_bar_int(b, end);
        if (r < 1 || r > n) continue;
        const int t = target[static_cast<std::size_t>(r - 1)] + 1;
        rebar_bar_int(b, end) = t;
        rebar_bar_int(b, fe_end) = rebar_node_int(t, rebar_node_i::fe_node);
      }
      // A bar whose two ends became one node has no length left.
      if (rebar_bar_int(b, rebar_bar_i::node_1) == rebar_bar_int(b, rebar_bar_i::node_2)) {
        console_and_report_line(" Both ends of rebar bar " + std::to_string(rebar_bar_int(b, rebar_bar_i::bar_id)) +
                                " merge into one node: the tolerance is longer than the bar");
        input_error(kCodeMergeDuplicatedNodes, c, 1, kToleranceField, kMessageInvalidValue, 1);
        return;
      }
    }
  }
}
