#include "core/setup/node_tables.h"

#include <algorithm>
#include <cstdint>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_registry.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_records.h"

namespace {

constexpr int kMessageInvalidNodeId = 16;
constexpr int kMessageMultiplyDefinedNode = 29;

// "*NODE" records: one integer and five reals, unless the parser recorded
// another shape.
std::int64_t node_ints() { return setup_records::int_stride(kCodeNode, 1); }
std::int64_t node_reals() { return setup_records::real_stride(kCodeNode, 5); }

std::int32_t node_id_of_record(int k) { return setup_records::int_at(kCodeNode, node_ints(), k, 1); }

}  // namespace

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

void allocate_node_tables() {
  const std::int32_t n = model_counts.node_count;
  const std::int32_t ids = model_counts.max_node_id;
  const PoolMoveBatch batch;
  db_extend("ip_node_i2u", 0, n, "i");
  db_extend("ip_node_bc", 0, n, "i");
  db_extend("ip_node_u2i", 0, ids, "i");
  db_extend("ip_node_u2k", 0, ids, "i");
  db_extend_long("ip_node_coord", 0, 3 * std::int64_t{n}, "r");
}

void setup_node_tables() {
  const int records = setup_records::count(kCodeNode);
  const std::int32_t largest = model_counts.max_node_id;
  for (int k = 1; k <= records; ++k) {
    const std::int32_t id = node_id_of_record(k);
    // The maps hold one entry per ID from 1 to the largest ID they were sized for.
    if (id < 1 || id > largest) input_error_value(kCodeNode, k, 1, 1, kMessageInvalidNodeId, 1, id);
    std::int32_t& first = pool_i[ip_node_u2k + id - 1];
    if (first != 0) input_error(kCodeNode, first, 1, 1, kMessageMultiplyDefinedNode, 1);
    first = k;
  }
  std::int32_t counter = 0;
  for (std::int32_t id = 1; id <= largest; ++id) {
    if (pool_i[ip_node_u2k + id - 1] == 0) continue;
    ++counter;
    pool_i[ip_node_u2i + id - 1] = counter;
    pool_i[ip_node_i2u + counter - 1] = id;
  }
  const std::int64_t sr = node_reals();
  for (int k = 1; k <= records; ++k) {
    const std::int32_t i = pool_i[ip_node_u2i + node_id_of_record(k) - 1];
    const double* r = &setup_records::real_at(kCodeNode, sr, k, 1);
    pool_i[ip_node_bc + i - 1] = nint(r[3]);
    double* xyz = pool_r + ip_node_coord + 3 * std::int64_t{i - 1};
    std::copy_n(r, 3, xyz);
  }
}
