// Shared pieces of the powder-burn grains: the command's data words, the
// grain count, the pool ranges of a grain's nodes and elements and small
// vector helpers, read by the set-up (powder_burn.cpp) and the burn and
// rigid motion of the step (powder_burn_step.cpp).
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/particles/powder_burn.h"

namespace powder_burn_detail {

// Grain integer 6: record index of the burn-rate curve or function.
inline constexpr int kGrainCurve = 6;

inline std::int32_t& sburn_data(int k) { return pool_i[ip_sburn_idata + (k - 1)]; }
inline std::int32_t grain_count() { return named_array_empty(POOL_I, named_slot::ip_sburn_idata) ? 0 : sburn_data(1); }
inline const double* vec3(std::int64_t base, std::int32_t i) { return pool_r + base + 3 * std::int64_t{i - 1}; }
inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The nodes of grain g and its element pairs as pool ranges.
struct GrainLists {
  const std::int32_t* nodes;
  std::int32_t node_count;
  const std::int32_t* elements;
  std::int32_t element_count;
};
inline GrainLists grain_lists(std::int32_t g) {
  const std::int32_t n0 = pool_i[ip_sburn_ptr_node + g - 1], n1 = pool_i[ip_sburn_ptr_node + g];
  const std::int32_t e0 = pool_i[ip_sburn_ptr_element + g - 1], e1 = pool_i[ip_sburn_ptr_element + g];
  return {pool_i + ip_sburn_node + (n0 - 1), n1 - n0, pool_i + ip_sburn_element + 2 * std::int64_t{e0 - 1}, e1 - e0};
}

// A node on the grain surface that moves with the grain.
inline bool surface_node(std::int32_t n) {
  return pool_i[ip_node_ext + n - 1] != 0 && pool_i[ip_node_free + n - 1] == 0;
}

}  // namespace powder_burn_detail
