#include "core/mesh_tools/merge_nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh_tools/node_record_index.h"
#include "core/records/entity_selection.h"
#include "core/mesh_tools/refine_mesh.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kNodeReals = 5;
constexpr int kTitleWidth = 160;
constexpr int kEntityPart = 6, kEntityPartSet = 7, kEntityAll = 100;
constexpr int kMaxSetParts = 1000;

// Stored element keywords whose node entries follow the element and part
// IDs: those whose nodes an entity selects (solids, shells, prisms), and
// further ones that are only renumbered (quadratic prisms, rebar bars), so
// that no record keeps a joined node.
constexpr int kSelectingCodes[] = {2, 3, 4, 5, 6, 7, 26, 34, 50};
constexpr int kElementCodes[] = {2, 3, 4, 5, 6, 7, 26, 34, 50, 53, 118};

// Box of the nodes enlarged by 1e-4 of its longest side on every side: the
// lower corner and the three side lengths.
struct CellBox {
  double low[3] = {0.0, 0.0, 0.0};
  double width[3] = {0.0, 0.0, 0.0};
};

CellBox cell_box(std::span<const double> coords) {
  CellBox box;
  const std::size_t n = coords.size() / 3;
  if (n == 0) return box;
  double high[3];
  for (int d = 0; d < 3; ++d) box.low[d] = high[d] = coords[static_cast<std::size_t>(d)];
  for (std::size_t p = 0; p < n; ++p)
    for (int d = 0; d < 3; ++d) {
      const double x = coords[3 * p + static_cast<std::size_t>(d)];
      box.low[d] = std::min(box.low[d], x);
      high[d] = std::max(high[d], x);
    }
  const double margin = 1e-4 * std::max({high[0] - box.low[0], high[1] - box.low[1], high[2] - box.low[2]});
  for (int d = 0; d < 3; ++d) {
    box.low[d] -= margin;
    box.width[d] = high[d] - box.low[d] + margin;
  }
  return box;
}

// Cell index (from 0) along one direction; positions outside the box (not a
// number included) go to the nearest end cell.
std::int64_t cell_of(double x, double low, double width, std::int64_t cells) {
  const double c = width > 0.0 ? std::floor((x - low) * static_cast<double>(cells) / width) : 0.0;
  if (!(c >= 0.0)) return 0;
  if (c >= static_cast<double>(cells - 1)) return cells - 1;
  return static_cast<std::int64_t>(c);
}

// The occupied cells of a grid of cubes of one size from a lower corner,
// found by their three cell numbers in an open-addressing hash table; the
// nodes of cell c are members[start[c] .. start[c + 1] - 1].
struct OccupiedCells {
  using Cell = std::array<std::int64_t, 3>;
  struct Slot {
    Cell cell;
    std::int64_t number = -1;  // -1: a free slot
  };
  double low[3];
  double size;
  std::vector<Slot> slots;
  std::vector<std::int64_t> start;    // cell number -> first member
  std::vector<std::int32_t> members;  // positions, cell by cell
  std::size_t mask = 0;

  OccupiedCells(std::span<const double> coords, const double corner[3], double cell_size) : size(cell_size) {
    for (int d = 0; d < 3; ++d) low[d] = corner[d];
    const std::size_t n = coords.size() / 3;
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    slots.assign(capacity, Slot{});
    mask = capacity - 1;
    std::vector<std::int64_t> cell_of_node(n);
    std::int64_t occupied = 0;
    for (std::size_t p = 0; p < n; ++p) {
      const Cell c = cell(&coords[3 * p]);
      std::size_t at = hash(c) & mask;
      while (slots[at].number >= 0 && slots[at].cell != c) at = (at + 1) & mask;
      if (slots[at].number < 0) slots[at] = {c, occupied++};
      cell_of_node[p] = slots[at].number;
    }
    start.assign(static_cast<std::size_t>(occupied) + 1, 0);
    for (const std::int64_t c : cell_of_node) ++start[static_cast<std::size_t>(c) + 1];
    for (std::size_t c = 0; c < static_cast<std::size_t>(occupied); ++c) start[c + 1] += start[c];
    std::vector<std::int64_t> next(start.begin(), start.end() - 1);
    members.resize(n);
    for (std::size_t p = 0; p < n; ++p)
      members[static_cast<std::size_t>(next[static_cast<std::size_t>(cell_of_node[p])]++)] = static_cast<std::int32_t>(p);
  }
  Cell cell(const double* x) const {
    Cell c;
    for (int d = 0; d < 3; ++d) c[static_cast<std::size_t>(d)] = static_cast<std::int64_t>(std::floor((x[d] - low[d]) / size));
    return c;
  }
  // The three numbers mixed so that every bit of them reaches the low bits
  // the table uses (cell numbers of a lattice share their low bits).
  static std::size_t hash(const Cell& c) {
    const auto mix = [](std::uint64_t h) {
      h ^= h >> 33;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
      h *= 0xC4CEB9FE1A85EC53ull;
      return h ^ (h >> 33);
    };
    std::uint64_t h = mix(static_cast<std::uint64_t>(c[0]));
    h = mix(h ^ static_cast<std::uint64_t>(c[1]));
    h = mix(h ^ static_cast<std::uint64_t>(c[2]));
    return static_cast<std::size_t>(h);
  }
  // Cell number of an occupied cell; -1 for an empty one.
  std::int64_t find(const Cell& c) const {
    for (std::size_t at = hash(c) & mask;; at = (at + 1) & mask) {
      if (slots[at].number < 0 || slots[at].cell == c) return slots[at].number;
    }
  }
};

}  // namespace

double merge_cell_size(std::span<const double> coords) {
  const std::size_t n = coords.size() / 3;
  if (n == 0) return 0.0;
  const CellBox box = cell_box(coords);
  return std::cbrt(box.width[0] * box.width[1] * box.width[2] / static_cast<double>(n));
}

bool find_merge_targets(const MergeCloud& cloud, double tolerance, std::vector<std::int32_t>& target) {
  const std::size_t n = cloud.ids.size();
  target.assign(n, 0);
  if (n == 0) return false;
  const CellBox box = cell_box(cloud.coords);
  const double h = std::cbrt(box.width[0] * box.width[1] * box.width[2] / static_cast<double>(n));
  if (!(tolerance > 0.0) || !(tolerance <= h)) return false;

  // Visiting order of the partners: the cells of a grid of at most one cell
  // per node (cells at least h wide along a direction with more than one),
  // ix outer, iy, iz inner; within a cell the nodes in reverse storing
  // order. The last partner in this order decides.
  std::int64_t cells[3];
  for (int d = 0; d < 3; ++d) cells[d] = std::max<std::int64_t>(1, static_cast<std::int64_t>(box.width[d] / h));
  while (cells[0] * cells[1] * cells[2] > static_cast<std::int64_t>(n))
    for (auto& c : cells) c = std::max<std::int64_t>(1, c - 2);
  const auto visit_key = [&](std::size_t p) {
    std::array<std::int64_t, 4> key;
    for (int d = 0; d < 3; ++d)
      key[static_cast<std::size_t>(d)] = cell_of(cloud.coords[3 * p + static_cast<std::size_t>(d)], box.low[d], box.width[d], cells[d]);
    key[3] = -static_cast<std::int64_t>(p);
    return key;
  };

  // The search itself runs over cells four tolerances wide (no narrower
  // than 1e-9 of the box, so that cell numbers stay small), of which only the
  // occupied ones are kept in a hash table: nodes clustered in a large box
  // (a far-off node, refined regions far apart) still meet only their
  // neighbours.
  const double longest = std::max({box.width[0], box.width[1], box.width[2]});
  const OccupiedCells grid(cloud.coords, box.low, std::max(4.0 * tolerance, 1e-9 * longest));
  // A neighbour cell along a direction can hold a partner only when the node
  // lies within the tolerance (and a rounding margin) of that side.
  const double reach = tolerance / grid.size * (1.0 + 1e-9) + 1e-12;

  // Positions by ascending ID, and the position of an ID by halving.
  std::vector<std::int32_t> by_id(n);
  std::iota(by_id.begin(), by_id.end(), 0);
  std::stable_sort(by_id.begin(), by_id.end(), [&](std::int32_t a, std::int32_t b) { return cloud.ids[static_cast<std::size_t>(a)] < cloud.ids[static_cast<std::size_t>(b)]; });
  auto position_of = [&](std::int32_t id) -> std::int64_t {
    auto it = std::upper_bound(by_id.begin(), by_id.end(), id,
                               [&](std::int32_t v, std::int32_t p) { return v < cloud.ids[static_cast<std::size_t>(p)]; });
    if (it == by_id.begin() || cloud.ids[static_cast<std::size_t>(*(it - 1))] != id) return -1;
    return *(it - 1);
  };

  for (const std::int32_t kp : by_id) {
    const auto k = static_cast<std::size_t>(kp);
    if (!cloud.first[k]) continue;
    const std::int32_t kid = cloud.ids[k];
    const double* xk = &cloud.coords[3 * k];
    const OccupiedCells::Cell ck = grid.cell(xk);
    std::int32_t chosen = 0;
    std::array<std::int64_t, 4> chosen_key{};
    std::int64_t from[3], to[3];
    for (int d = 0; d < 3; ++d) {
      const double inside = (xk[d] - grid.low[d]) / grid.size - static_cast<double>(ck[static_cast<std::size_t>(d)]);
      from[d] = inside < reach ? -1 : 0;
      to[d] = inside > 1.0 - reach ? 1 : 0;
    }
    for (std::int64_t dx = from[0]; dx <= to[0]; ++dx)
      for (std::int64_t dy = from[1]; dy <= to[1]; ++dy)
        for (std::int64_t dz = from[2]; dz <= to[2]; ++dz) {
          const std::int64_t c = grid.find({ck[0] + dx, ck[1] + dy, ck[2] + dz});
          if (c < 0) continue;
          for (std::int64_t m = grid.start[static_cast<std::size_t>(c)]; m < grid.start[static_cast<std::size_t>(c) + 1]; ++m) {
            const auto j = static_cast<std::size_t>(grid.members[static_cast<std::size_t>(m)]);
            if (!cloud.second[j]) continue;
            const std::int32_t jid = cloud.ids[j];
            // Two nodes of both entities are joined once, the larger ID into
            // the smaller.
            if (cloud.first[j] && cloud.second[k] && jid > kid) continue;
            if (j == k || jid == kid) continue;
            const double* xj = &cloud.coords[3 * j];
            const double ex = xj[0] - xk[0], ey = xj[1] - xk[1], ez = xj[2] - xk[2];
            if (!(std::sqrt(ex * ex + ey * ey + ez * ez) < tolerance)) continue;
            const std::int32_t z = std::max(target[j], jid);
            if (z == kid) continue;
            const auto key = visit_key(j);
            if (chosen != 0 && key < chosen_key) continue;
            chosen = z;
            chosen_key = key;
          }
        }
    if (chosen != 0) target[k] = chosen;
  }

  // Chains: every target names a node without a target of its own. A cycle
  // (possible only between nodes of both entities) is cut where it closes.
  // Each walk stamps the positions it passes and writes its end back along
  // them, so later walks stop at a resolved node: linear in the nodes.
  std::vector<std::int32_t> stamp(n, 0);
  std::vector<std::uint8_t> resolved(n, 0);
  std::vector<std::size_t> path;
  std::int32_t walk = 0;
  for (const std::int32_t ap : by_id) {
    const auto a = static_cast<std::size_t>(ap);
    ++walk;
    path.clear();
    std::size_t p = a;
    std::int32_t last = 0;
    bool cycle = false;
    // The walk passes each position at most once (stamps), so it ends
    // within n steps.
    while (true) {
      if (resolved[p]) {
        if (p != a) last = target[p] != 0 ? target[p] : cloud.ids[p];
        break;
      }
      if (stamp[p] == walk) {
        cycle = true;
        break;
      }
      stamp[p] = walk;
      path.push_back(p);
      const std::int32_t t = target[p];
      if (t == 0) break;
      last = t;
      const std::int64_t q = position_of(t);
      if (q < 0) break;
      p = static_cast<std::size_t>(q);
    }
    if (cycle || last == cloud.ids[a]) {
      target[a] = 0;
    } else {
      for (const std::size_t q : path)
        if (target[q] != 0 && cloud.ids[q] != last) target[q] = last;
    }
    resolved[a] = 1;
  }
  return true;
}

namespace {

// Parts of one entity of a command record; field_type and field_id name the
// type and ID fields for the messages.
std::vector<std::int32_t> entity_parts(int type, std::int32_t id, int record, int line, int field_type, int field_id,
                                       std::int32_t part_offset) {
  std::vector<std::int32_t> parts;
  if (type == kEntityPartSet || type == kEntityAll) {
    int set_id = type == kEntityAll ? kAllParts : id;
    int count = 0;
    parts.resize(std::max(kMaxSetParts, model_counts.part_count));
    part_set_members(parts.data(), count, set_id, 0, static_cast<int>(parts.size()));
    if (set_id == -1) {
      input_error(kMergeNodesCode, record, line, field_id, kMessageInvalidPartSetId, 1);
      end_run_after_input_error();
    }
    parts.resize(static_cast<std::size_t>(count));
  } else if (type == kEntityPart) {
    const std::int32_t part_id = id + part_offset;
    if (part_u2i(part_id, 0) == 0) {
      input_error(kMergeNodesCode, record, line, field_id, kMessageInvalidPartId, 1);
      end_run_after_input_error();
    }
    parts.push_back(part_id);
  } else {
    input_error(kMergeNodesCode, record, line, field_type, kMessageInvalidEntityType, 1);
    end_run_after_input_error();
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Flags (by record position) the nodes named by the stored element records
// of the sorted parts.
void mark_entity(const std::vector<std::int32_t>& parts, const NodeRecordIndex& index, std::vector<std::uint8_t>& mark) {
  using namespace setup_records;
  for (const int code : kSelectingCodes) {
    const std::int64_t si = keyword_record_ints[code];
    if (si < 3) continue;
    for (int k = 1; k <= count(code); ++k) {
      const std::int32_t* r = &int_at(code, si, k, 1);
      if (!std::binary_search(parts.begin(), parts.end(), r[1])) continue;
      for (std::int64_t j = 2; j < si; ++j) {
        const int p = index.position(r[j]);
        if (p > 0) mark[static_cast<std::size_t>(p - 1)] = 1;
      }
    }
  }
}

// The trim-hole tags of the nodes stand in ascending node-ID order (the
// order of the internal node indices): the tags of joined nodes go, the
// others close up.
void drop_merged_hole_tags(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& target) {
  const std::int64_t length =
      pool_slots[POOL_I][named_slot::ip_trim_nhole + 1].first - pool_slots[POOL_I][named_slot::ip_trim_nhole].first;
  if (length < static_cast<std::int64_t>(ids.size())) return;
  std::vector<std::int32_t> order(ids.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return ids[static_cast<std::size_t>(a)] < ids[static_cast<std::size_t>(b)];
  });
  std::int64_t kept = 0;
  for (std::size_t r = 0; r < order.size(); ++r)
    if (target[static_cast<std::size_t>(order[r])] == 0) pool_i[ip_trim_nhole + kept++] = pool_i[ip_trim_nhole + static_cast<std::int64_t>(r)];
  for (std::int64_t r = kept; r < static_cast<std::int64_t>(ids.size()); ++r) pool_i[ip_trim_nhole + r] = 0;
}

// Nearest integer, halves away from zero, of a code held as a real.
double rounded(double x) { return std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5); }

}  // namespace

void merge_duplicated_nodes() {
  using namespace setup_records;
  const int commands = count(kMergeNodesCode);
  if (count(kCodeNode) == 0 || commands == 0) return;
  const std::int64_t si = int_stride(kMergeNodesCode, 5);
  const std::int64_t sr = real_stride(kMergeNodesCode, 1);
  const std::int64_t node_si = int_stride(kCodeNode, 1);
  const std::int64_t node_sr = real_stride(kCodeNode, kNodeReals);

  for (int r = 1; r <= commands; ++r) {
    const int n = count(kCodeNode);
    if (n == 0) return;
    const bool titled = text_at(kMergeNodesCode, kTitleWidth, r).find_first_not_of(' ') != std::string_view::npos;
    const int line = titled ? 2 : 1;
    const double tolerance = real_at(kMergeNodesCode, sr, r, 1);

    std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
    std::vector<double> coords(3 * static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      ids[static_cast<std::size_t>(k - 1)] = int_at(kCodeNode, node_si, k, 1);
      for (int d = 0; d < 3; ++d) coords[3 * static_cast<std::size_t>(k - 1) + d] = real_at(kCodeNode, node_sr, k, 1 + d);
    }
    const double h = merge_cell_size(coords);
    // A cell size that is not a number (a coordinate that is none) fails
    // the test as a too large tolerance does.
    if (tolerance > h || (tolerance > 0.0 && !(tolerance <= h))) {
      input_error(kMergeNodesCode, r, line, 5, kMessageTooLargeDistanceTolerance, 1);
      end_run_after_input_error();
    }
    if (!(tolerance > 0.0)) {
      input_error(kMergeNodesCode, r, line, 5, kMessageTooSmallTolerance, 1);
      end_run_after_input_error();
    }

    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, int_at(kMergeNodesCode, si, r, 5));
    const auto first_parts =
        entity_parts(int_at(kMergeNodesCode, si, r, 1), int_at(kMergeNodesCode, si, r, 2), r, line, 1, 2, part_offset);
    const auto second_parts =
        entity_parts(int_at(kMergeNodesCode, si, r, 3), int_at(kMergeNodesCode, si, r, 4), r, line, 3, 4, part_offset);

    NodeRecordIndex index;
    index.build();
    std::vector<std::uint8_t> first(static_cast<std::size_t>(n), 0), second(static_cast<std::size_t>(n), 0);
    mark_entity(first_parts, index, first);
    mark_entity(second_parts, index, second);

    std::vector<std::int32_t> target;
    find_merge_targets({ids, coords, first, second}, tolerance, target);
    auto target_of = [&](std::int32_t id) {
      const int p = index.position(id);
      return p > 0 ? target[static_cast<std::size_t>(p - 1)] : 0;
    };

    // The tie of a refinement interface names its nodes by ID: the slave
    // and master lists and the interface faces follow the joined nodes.
    renumber_node_entries(refine_work_lists.first, target_of);
    renumber_node_entries(refine_work_lists.second, target_of);
    renumber_node_entries(refine_work_lists.interface_faces, target_of);
    drop_merged_hole_tags(ids, target);

    // Keep the records of the nodes without a target, in storing order.
    int kept = 0;
    std::int32_t largest = 0;
    for (int k = 1; k <= n; ++k) {
      if (target[static_cast<std::size_t>(k - 1)] != 0) continue;
      ++kept;
      const std::int32_t id = int_at(kCodeNode, node_si, k, 1);
      largest = std::max(largest, id);
      int_at(kCodeNode, node_si, kept, 1) = id;
      for (int j = 1; j <= kNodeReals; ++j) {
        const double v = real_at(kCodeNode, node_sr, k, j);
        real_at(kCodeNode, node_sr, kept, j) = j >= 4 ? rounded(v) : v;
      }
    }
    keyword_record_counts[kCodeNode] = kept;
    model_counts.node_count = kept;
    model_counts.max_node_id = largest;

    for (const int code : kElementCodes) {
      const std::int64_t esi = keyword_record_ints[code];
      if (esi < 3) continue;
      for (int k = 1; k <= count(code); ++k)
        renumber_node_entries(std::span<std::int32_t>(&int_at(code, esi, k, 3), static_cast<std::size_t>(esi - 2)),
                              target_of);
    }
  }
}
