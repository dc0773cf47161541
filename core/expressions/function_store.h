// The compiled function store: every compiled expression occupies one slot
// of five pool arrays, and the evaluator runs it from there.
//
//   ip_function_type    100 int32 per slot   position codes 1..100
//   ip_function_rval    100 doubles          position values
//   ip_function_ival    100 int32            entity IDs of entity references
//   ip_function_oper    1000 int32           operation records, ten fields each
//   ip_function_length  1 int32              records in use
//
// The 100 token positions of an expression are also the evaluator's
// registers: every record names the positions it combines. Slot 1 is the
// scratch slot of parameter definitions and in-line expressions.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/expression_state.h"

// One operation record, in the field order of the store.
struct OperationRecord {
  std::int32_t pos_a;      // first position; 0 ends the list
  std::int32_t pos_b;      // second position
  std::int32_t pos_c;      // third position (target of most operations)
  std::int32_t opcode;     // 5, 100..108, 200..486 or 2000 + n
  std::int32_t id_offset;  // added to the value at pos_a before the operation
  std::int32_t pos_d;      // fourth position
  std::int32_t pos_e;      // fifth position
  std::int32_t count_a;    // values of the range pos_b..pos_c (array class)
  std::int32_t count_b;    // values of the range pos_d..pos_e (array class)
  std::int32_t negate;     // 1: negate the result
};
static_assert(sizeof(OperationRecord) == kOperationFields * sizeof(std::int32_t));

// Number of slots the store arrays hold now.
std::int32_t function_slot_capacity();

// Lengthens the store arrays so that slots 1..count exist (new slots empty).
void reserve_function_slots(std::int32_t count);

// Position i (1..100) of slot k. Valid until the next pool growth.
inline std::int32_t* function_types(std::int32_t k) { return pool_i + ip_function_type + 100 * std::int64_t{k - 1}; }
inline double* function_values(std::int32_t k) { return pool_r + ip_function_rval + 100 * std::int64_t{k - 1}; }
inline std::int32_t* function_ids(std::int32_t k) { return pool_i + ip_function_ival + 100 * std::int64_t{k - 1}; }
inline std::int32_t* function_operations(std::int32_t k) {
  return pool_i + ip_function_oper + 1000 * std::int64_t{k - 1};
}
inline std::int32_t& function_length(std::int32_t k) { return pool_i[ip_function_length + k - 1]; }

// Record j (1..100) of slot k.
OperationRecord function_operation(std::int32_t k, std::int32_t j);
