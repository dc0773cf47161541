#include "core/expressions/maps.h"

#include <algorithm>
#include <cmath>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curves.h"
#include "core/expressions/evaluator.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"

namespace {

constexpr int kMapDefinitionInts = 4;  // ID, nu, nv, separator
constexpr int kValuesPerLine = 8;
constexpr int kInvalidValue = 171;
constexpr int kMissingInput = 245;

// Grid cell (from 1) of the scaled coordinate h: truncation toward zero,
// clamped to the cells of the grid (a NaN takes the first cell).
std::int32_t grid_cell(double h, std::int32_t nodes) {
  double cell = std::trunc(h) + 1.0;
  if (!(cell >= 1.0)) cell = 1.0;
  if (cell > nodes - 1.0) cell = nodes - 1.0;
  return static_cast<std::int32_t>(cell);
}

std::int32_t* map_record(std::int32_t m) { return pool_i + ip_map_idata + std::int64_t{kMapRecordInts} * (m - 1); }

}  // namespace

void setup_map_store(int mode, std::int64_t& value_count) {
  const KeywordData d = keyword_data(kCodeMapCommand);
  std::int64_t pos = 0;
  std::int64_t count = 0;
  for (std::int32_t m = 1; m <= d.records; ++m) {
    const std::int64_t at = std::int64_t{kMapDefinitionInts} * (m - 1);
    const std::int32_t id = at < d.int_count ? pool_i[d.ints + at] : 0;
    const std::int32_t nu = at + 1 < d.int_count ? pool_i[d.ints + at + 1] : 0;
    const std::int32_t nv = at + 2 < d.int_count ? pool_i[d.ints + at + 2] : 0;
    // The values of map m run up to its separator.
    std::int64_t end = pos;
    while (end < d.real_count && pool_r[d.reals + end] != kCurveDataSeparator) ++end;
    if (mode == 1) {
      if (nu < 2) input_error_value(kCodeMapCommand, m, 1, 2, kInvalidValue, 1, nu);
      if (nv < 2) input_error_value(kCodeMapCommand, m, 1, 3, kInvalidValue, 1, nv);
      const std::int64_t nodes = std::int64_t{nu} * nv;
      // A map with fewer values than grid nodes: the line after its last value.
      if (end - pos < nodes) {
        input_error(kCodeMapCommand, m, static_cast<int>(2 + (end - pos) / kValuesPerLine), 0, kMissingInput, 1);
      }
      std::int32_t* rec = map_record(m);
      rec[0] = id;
      rec[1] = nu;
      rec[2] = nv;
      rec[3] = static_cast<std::int32_t>(count + 1);
      count += nodes;
    } else {
      const std::int32_t* rec = map_record(m);
      const std::int64_t nodes = std::int64_t{rec[1]} * rec[2];
      std::copy(pool_r + d.reals + pos, pool_r + d.reals + pos + nodes, pool_r + ip_map_val + rec[3] - 1);
      count += nodes;
    }
    pos = end + 1;
  }
  value_count = count;
  if (mode == 1) curve_store.map_count = d.records;
}

void map_value(const double* args, double& result) {
  const std::int32_t id = round_to_id(args[0]);
  const double u = args[1], v = args[2];
  for (std::int32_t m = 1; m <= curve_store.map_count; ++m) {
    const std::int32_t* rec = map_record(m);
    if (rec[0] != id) continue;
    const std::int32_t nu = rec[1], nv = rec[2];
    const double hu = (nu - 1) * u;
    const double hv = (nv - 1) * v;
    const std::int32_t i = grid_cell(hu, nu);
    const std::int32_t j = grid_cell(hv, nv);
    const double wu = i - hu, wv = j - hv;
    const double* val = pool_r + ip_map_val + rec[3] - 1;
    auto node = [&](std::int32_t a, std::int32_t b) { return val[a + std::int64_t{nu} * b]; };
    result = (node(i - 1, j - 1) * wv + node(i - 1, j) * (1.0 - wv)) * wu +
             (node(i, j - 1) * wv + node(i, j) * (1.0 - wv)) * (1.0 - wu);
  }
}
