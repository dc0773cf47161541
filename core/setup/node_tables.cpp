/*
 * Turns the stored "*NODE" records into node arrays numbered by ascending user ID. The routines
 * share the records and the model counts, so order matters: max_node_id must run before
 * allocate_node_tables, which sizes the ID maps from its result, and setup_node_tables then fills
 * what was allocated. Coordinates are moved inside the records themselves, so transform_node_lines
 * has to come before the range check and the copy into the node arrays.
 */
#include "core/setup/node_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"

namespace {


// "*NODE" records: one integer and five reals, unless the parser recorded
// another shape.
std::int64_t node_ints() { return setup_records::int_stride(kCodeNode, 1); }
std::int64_t node_reals() { return setup_records::real_stride(kCodeNode, 5); }

std::int32_t node_id_of_record(int k) { return setup_records::int_at(kCodeNode, node_ints(), k, 1); }

}  // namespace

// Works in place through a pointer into the record, so a second call would move the same points
// again. The block number is stored as a real, hence the rounding.
void transform_node_lines() {
  const std::int64_t sr = node_reals();
  for (int k = 1; k <= setup_records::count(kCodeNode); ++k) {
    double* x = &setup_records::real_at(kCodeNode, sr, k, 1);
    transform_point(x, nint(x[4]));
  }
}

void max_node_id() {
  std::int32_t largest = 0;
  for (int k = 1; k <= setup_records::count(kCodeNode); ++k) {
    const std::int32_t id = node_id_of_record(k);
    if (id <= 0) input_error_value(kCodeNode, k, 1, 1, kMessageInvalidNodeId, 1, id);
    largest = std::max(largest, id);
  }
  model_counts.max_node_id = largest;
}

void check_node_coordinate_range() {
  const std::int64_t sr = node_reals();
  bool refused = false;
  for (int k = 1; k <= setup_records::count(kCodeNode); ++k) {
    const double* x = &setup_records::real_at(kCodeNode, sr, k, 1);
    // The test is written as "not within the limit" because a NaN fails each comparison; asking
    // for "greater than the limit" would let it pass. Field 1 of the line is the ID, so x, y and z
    // are reported at fields 2, 3 and 4.
    for (int d = 0; d < 3; ++d)
      if (!(std::abs(x[d]) <= kLargestNodeCoordinate)) {
        input_error(kCodeNode, k, 1, 2 + d, kMessageInvalidValue, 1);
        refused = true;
      }
  }
  // Ending the run only after the loop lets each bad coordinate be reported first.
  if (refused) end_run_after_input_error();
}

void check_generated_node_ids(std::int64_t added) {
  const std::int32_t largest = model_counts.max_node_id;
  // Added in 64 bits so that the sum itself cannot wrap. With a largest ID of 2147483600, 47 more
  // nodes just fit and 48 do not.
  if (std::int64_t{largest} + added <= std::numeric_limits<std::int32_t>::max()) return;
  int record = 1;
  while (record < setup_records::count(kCodeNode) && node_id_of_record(record) != largest) ++record;
  input_error_value(kCodeNode, record, 1, 1, kMessageInvalidNodeId, 1, largest);
}

void allocate_node_tables() {
  const std::int32_t n = model_counts.node_count;
  // A length of 0 leaves both maps empty, and setup_node_tables then takes its sorting branch.
  const std::int32_t ids = direct_id_table(model_counts.max_node_id, n) ? model_counts.max_node_id : 0;
  const PoolMoveBatch batch;
  db_extend("ip_node_i2u", 0, n, "i");
  db_extend("ip_node_bc", 0, n, "i");
  db_extend("ip_node_u2i", 0, ids, "i");
  db_extend("ip_node_u2k", 0, ids, "i");
  // Three values per node pass the 32-bit range above 715827882 nodes, so the length is computed
  // in 64 bits.
  db_extend_long("ip_node_coord", 0, 3 * std::int64_t{n}, "r");
}

void setup_node_tables() {
  const int records = setup_records::count(kCodeNode);
  const std::int32_t largest = model_counts.max_node_id;
  // The records in ascending ID order, a repeated ID by its records in order.
  std::vector<std::pair<std::int32_t, int>> by_id;
  const bool direct = node_direct_ids() > 0;
  if (direct) {
    for (int k = 1; k <= records; ++k) {
      const std::int32_t id = node_id_of_record(k);
      // The maps hold one entry per ID from 1 to the largest ID they were sized for.
      if (id < 1 || id > largest) input_error_value(kCodeNode, k, 1, 1, kMessageInvalidNodeId, 1, id);
      // Relies on the zero-filled map: a non-zero entry is the earlier record with this ID.
      // Because this is a reference, the assignment below stores the record number in the map.
      std::int32_t& first = pool_i[ip_node_u2k + id - 1];
      if (first != 0) input_error(kCodeNode, first, 1, 1, kMessageMultiplyDefinedNodeId, 1);
      first = k;
    }
    // The counter is 64-bit so that the loop still ends when the largest ID is the largest 32-bit
    // integer.
    for (std::int64_t id = 1; id <= largest; ++id) {
      const int k = pool_i[ip_node_u2k + id - 1];
      if (k != 0) by_id.emplace_back(static_cast<std::int32_t>(id), k);
    }
  } else {
    by_id.reserve(static_cast<std::size_t>(records));
    for (int k = 1; k <= records; ++k) {
      const std::int32_t id = node_id_of_record(k);
      if (id < 1 || id > largest) input_error_value(kCodeNode, k, 1, 1, kMessageInvalidNodeId, 1, id);
      by_id.emplace_back(id, k);
    }
    // Pairs compare by ID and then by record number, which puts repeated IDs side by side with the
    // first definition in front.
    std::sort(by_id.begin(), by_id.end());
    // Reported as the direct map would: at the record that repeats an ID
    // first in record order, pointing at that ID's first definition.
    int repeat = 0, first = 0;
    // Only the second occurrence of an ID is considered, and the lowest such record wins. IDs 5,
    // 3, 5, 3 sort to (3,2), (3,4), (5,1), (5,3): record 4 is found first, then replaced by record
    // 3, so the error points at record 1.
    for (std::size_t j = 1; j < by_id.size(); ++j)
      if (by_id[j].first == by_id[j - 1].first && (repeat == 0 || by_id[j].second < repeat) &&
          (j < 2 || by_id[j - 2].first != by_id[j].first)) {
        repeat = by_id[j].second;
        first = by_id[j - 1].second;
      }
    if (repeat != 0) input_error(kCodeNode, first, 1, 1, kMessageMultiplyDefinedNodeId, 1);
  }
  const std::int64_t sr = node_reals();
  std::int32_t counter = 0;
  // The counter is the 1-based internal index. IDs 20, 5, 10 get indices 3, 1, 2, and the
  // coordinates of node 20 start at offset 6.
  for (const auto& [id, k] : by_id) {
    ++counter;
    if (direct) pool_i[ip_node_u2i + id - 1] = counter;
    pool_i[ip_node_i2u + counter - 1] = id;
    const double* r = &setup_records::real_at(kCodeNode, sr, k, 1);
    pool_i[ip_node_bc + counter - 1] = nint(r[3]);
    double* xyz = pool_r + ip_node_coord + 3 * std::int64_t{counter - 1};
    std::copy_n(r, 3, xyz);
  }
}
