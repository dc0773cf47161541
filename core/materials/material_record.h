// The material record: per material its stored type code, user ID, 100 real
// parameter slots and 100 integer curve/function slots, in four named arrays
// indexed by the material index m = 1 .. count (ascending user ID):
//   ip_mat_type  stored type code = internal type + 1 (1 .. 53)
//   ip_mat_i2u   user ID
//   ip_mat_parm  100 doubles; slot k at (m - 1) * 100 + k
//   ip_mat_fcn   100 int32; entry k paired with slot k
//
// Slot map valid for every type: 1 density; 2, 3 Young's modulus and
// Poisson's ratio (or the type's own pair); 4 damage, 5 thermal, 6
// equation-of-state ID where the type links them; 7-39 type parameters;
// 40-44 derived elastic constants; 50-67 thermal records of MAT_TRIP and the
// damage field indices; 69-99 damage and thermal links and failure presets;
// 100 the equation-of-state user ID.
//
// This header also holds the type table (keywords' display names), the
// run-wide flags of the material set-up and the small helpers every per-type
// step uses (rounding, report labels, card positions of slots).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/material_codes.h"

inline constexpr int kMaterialSlots = 100;

// Message command id of a material command: 1000 + stored type code.
inline constexpr int material_command(int stored_type) { return 1000 + stored_type; }

// Display name of a stored type code ("elastic", "Johnson-Cook", ...); empty
// for code 5 and codes outside 1 .. 53.
std::string_view material_display_name(int stored_type);

// ----------------------------------------------------------- sentinels

// 1e20 rounded to single precision and widened: the "no limit" value of
// several slots, compared exactly by later stages.
inline constexpr double kNoLimitSingle = static_cast<double>(1.0e20f);
inline constexpr double kNoLimit = 1.0e20;
// Mark of a missing yield value in the plausibility samples.
inline constexpr double kMissingValue = -123456.0;

// ----------------------------------------------------------- record access

// Pool position of slot k (1 .. 100) of material m (from 1).
inline std::int64_t material_slot_position(int m, int k) {
  return ip_mat_parm + static_cast<std::int64_t>(m - 1) * kMaterialSlots + (k - 1);
}
inline double& mat_parm(int m, int k) { return pool_r[material_slot_position(m, k)]; }
inline std::int32_t& mat_fcn(int m, int k) {
  return pool_i[ip_mat_fcn + static_cast<std::int64_t>(m - 1) * kMaterialSlots + (k - 1)];
}

// ----------------------------------------------------------- value helpers

// Rounded to the nearest integer, halves away from zero.
inline std::int32_t nint(double x) { return static_cast<std::int32_t>(std::lround(x)); }
// Truncated toward zero.
inline std::int32_t trunc_int(double x) { return static_cast<std::int32_t>(std::trunc(x)); }
// An index or ID kept in a real slot: converted to single precision first.
inline double as_float_slot(double x) { return static_cast<double>(static_cast<float>(x)); }

// Card position of parameter k (slot k) for messages: k <= 6 is field k + 1
// of line 1 (field 1 holds the material ID); from k = 7 on, line
// (k + 1) / 8 + 1 and field (k + 1) mod 8 + 1.
struct CardPosition {
  int line;
  int field;
};
CardPosition parameter_card_position(int k);

// ----------------------------------------------------------- run-wide flags

// Flags that the material set-up sets for other stages; kept in the restart
// dump as one block.
struct MaterialRunFlags {
  std::int32_t gpu_material_update;  // 1 from start-up: the stress update may run on the GPU
  std::int32_t fracture_energy_output;
  std::int32_t damage_flag;
  std::int32_t node_splitting_flag;
  std::int32_t failure_flag;
  std::int32_t mixed_crack_flag;
  std::int32_t cl_regularize_flag;
  std::int32_t creep_strain_output;
  std::int32_t burn_fraction_output;
  std::int32_t martensite_output;
  std::int32_t trip_material;
  std::int32_t powder_burn;
};
static_assert(sizeof(MaterialRunFlags) == 12 * 4);

extern MaterialRunFlags material_flags;

// Start-up state: the GPU flag 1, every other flag 0.
void reset_material_flags();
