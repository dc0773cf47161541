/*
 * Sizes the five pool arrays of the compiled function store in step, driven by one table of
 * entries per slot, and copies single operation records out of the pool.
 */
#include "core/expressions/function_store.h"

#include <algorithm>
#include <cstring>

#include "core/database/allocation.h"
#include "core/input/keyword_store.h"

namespace {

struct StoreArray {
  const char* name;
  const char* letter;
  std::int64_t per_slot;
};

constexpr StoreArray kStoreArrays[] = {
    {"ip_function_type", "i", kSlotPositions},
    {"ip_function_rval", "r", kSlotPositions},
    {"ip_function_ival", "i", kSlotPositions},
    {"ip_function_oper", "i", kSlotOperations * kOperationFields},
    {"ip_function_length", "i", 1},
};

}  // namespace

// The shortest array decides: 250 type entries hold 2 whole slots, however many the other arrays
// could take.
std::int32_t function_slot_capacity() {
  std::int64_t slots = INT32_MAX;
  for (const StoreArray& a : kStoreArrays) {
    slots = std::min(slots, named_slot_extent(a.name, a.letter, 1).length / a.per_slot);
  }
  return static_cast<std::int32_t>(slots);
}

void reserve_function_slots(std::int32_t count) {
  for (const StoreArray& a : kStoreArrays) {
    const std::int64_t want = a.per_slot * count;
    const std::int64_t have = named_slot_extent(a.name, a.letter, 1).length;
    if (have < want) db_extend_long(a.name, 1, want - have, a.letter);
  }
}

// Returns a copy, which stays valid when the pool later grows; j = 3 copies the ten fields at
// offsets 20 to 29 of slot k.
OperationRecord function_operation(std::int32_t k, std::int32_t j) {
  OperationRecord record;
  std::memcpy(&record, function_operations(k) + kOperationFields * (j - 1), sizeof record);
  return record;
}
