// What the initial-state routines of set-up read of the material records:
// the stored type codes they treat specially and the moduli of the record.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"

namespace initial_state {

inline constexpr int kMatElastic = 1;    // "*MAT_ELASTIC"
inline constexpr int kMatJc = 2;         // "*MAT_JC"
inline constexpr int kMatMetal = 3;      // "*MAT_METAL"
inline constexpr int kMatFormingR = 33;  // "*MAT_FORMING_R"
inline constexpr int kShearModulus = 43;
inline constexpr int kBulkModulus = 44;

// Parameter k (from 1) of the 100 reals of material m.
inline double material_parameter(int m, int k) { return pool_r[ip_mat_parm + 100 * std::int64_t{m - 1} + (k - 1)]; }

}  // namespace initial_state
