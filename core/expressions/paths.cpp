#include "core/expressions/paths.h"

#include <algorithm>
#include <unordered_map>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curves.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"

namespace {

constexpr int kPathDefinitionInts = 3;  // ID, transformation block, separator
constexpr int kInvalidId = 10;
constexpr int kMultiplyDefinedId = 23;

std::int32_t stored_int(const KeywordData& d, std::int64_t i) { return i < d.int_count ? pool_i[d.ints + i] : 0; }

void size_array(std::string_view name, std::string_view letter, std::int64_t want) {
  const SlotExtent e = named_slot_extent(name, letter, 1);
  if (e.length != want) db_extend_long(name, 1, want - e.length, letter);
  const SlotExtent now = named_slot_extent(name, letter, 1);
  if (letter[0] == 'i') {
    std::fill(pool_i + now.first, pool_i + now.first + want, 0);
  } else {
    std::fill(pool_r + now.first, pool_r + now.first + want, 0.0);
  }
}

// Length of ip_lc3d_u2i for paths with these IDs: the largest ID, or 0.
std::int64_t path_id_table_length(std::int32_t largest_id, std::int32_t path_count) {
  return direct_id_table(largest_id, path_count) ? largest_id : 0;
}

}  // namespace

void count_curve3d_points(std::int32_t path_count, std::int64_t& value_count, std::int32_t& largest_id) {
  const KeywordData d = keyword_data(kCodePath);
  largest_id = 0;
  for (std::int32_t m = 1; m <= d.records; ++m) {
    largest_id = std::max(largest_id, stored_int(d, std::int64_t{kPathDefinitionInts} * (m - 1)));
  }
  value_count = 0;
  std::int32_t path = 1;
  for (std::int64_t i = 0; i < d.real_count; ++i) {
    if (pool_r[d.reals + i] == kCurveDataSeparator) {
      ++path;
    } else if (path <= path_count) {
      ++value_count;
    }
  }
}

void setup_curve3d_table() {
  const KeywordData d = keyword_data(kCodePath);
  const std::int32_t paths = d.records;
  const SlotExtent table = named_slot_extent("ip_lc3d_u2i", "i", 1);
  const std::int64_t direct_ids = table.length;
  std::unordered_map<std::int32_t, std::int32_t> seen;
  for (std::int32_t m = 1; m <= paths; ++m) {
    const std::int32_t id = stored_int(d, std::int64_t{kPathDefinitionInts} * (m - 1));
    pool_i[ip_lc3d_idat + std::int64_t{kPathRecordInts} * (m - 1)] = id;
    if (id < 1) input_error(kCodePath, m, 1, 1, kInvalidId, 1);
    if (id <= direct_ids) pool_i[ip_lc3d_u2i + id - 1] = m;
  }
  // Every pair k < j with one ID is an error of the later path j; the first
  // pair in that order is reported.
  std::int32_t best_k = 0, best_j = 0;
  for (std::int32_t j = 1; j <= paths; ++j) {
    const auto [it, inserted] = seen.emplace(pool_i[ip_lc3d_idat + std::int64_t{kPathRecordInts} * (j - 1)], j);
    if (!inserted && (best_k == 0 || it->second < best_k)) {
      best_k = it->second;
      best_j = j;
    }
  }
  if (best_j != 0) input_error(kCodePath, best_j, 1, 1, kMultiplyDefinedId, 1);

  std::int64_t pos = 0;
  std::int64_t points = 0;
  for (std::int32_t m = 1; m <= paths; ++m) {
    std::int32_t* rec = pool_i + ip_lc3d_idat + std::int64_t{kPathRecordInts} * (m - 1);
    const std::int32_t block = stored_int(d, std::int64_t{kPathDefinitionInts} * (m - 1) + 1);
    rec[1] = static_cast<std::int32_t>(points + 1);
    while (pos < d.real_count && pool_r[d.reals + pos] != kCurveDataSeparator) {
      double xyz[3] = {};
      for (int c = 0; c < 3 && pos < d.real_count && pool_r[d.reals + pos] != kCurveDataSeparator; ++c) {
        xyz[c] = pool_r[d.reals + pos++];
      }
      transform_point(xyz, block);
      ++points;
      std::copy(xyz, xyz + 3, pool_r + ip_lc3d_val + 3 * (points - 1));
    }
    ++pos;  // the separator
    rec = pool_i + ip_lc3d_idat + std::int64_t{kPathRecordInts} * (m - 1);
    rec[2] = static_cast<std::int32_t>(points);
  }
  curve_store.path_count = paths;
}

void build_path_store() {
  const std::int32_t paths = keyword_record_counts[kCodePath];
  if (paths == 0) return;
  size_array("ip_lc3d_idat", "i", std::int64_t{kPathRecordInts} * paths);
  size_array("ip_lc3d_rdat", "r", std::int64_t{kPathRecordInts} * paths);
  std::int64_t values = 0;
  std::int32_t largest = 0;
  count_curve3d_points(paths, values, largest);
  size_array("ip_lc3d_u2i", "i", path_id_table_length(largest, paths));
  // Room for whole points even when a path's last point lacks coordinates.
  size_array("ip_lc3d_val", "r", values + 2);
  setup_curve3d_table();
}

int lc3d_u2i(int id) {
  // The table holds one entry per 3-D curve ID up to the largest while the
  // IDs are dense (its length is the length of its slot); it is empty for
  // sparse IDs, whose few path records are scanned instead.
  const int slot = named_slot::ip_lc3d_u2i;
  const std::int64_t length = pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first;
  if (id < 1) return 0;
  if (length > 0) return id > length ? 0 : pool_i[ip_lc3d_u2i + id - 1];
  return scan_records(ip_lc3d_idat, curve_store.path_count, kPathRecordInts, 1, id);
}
