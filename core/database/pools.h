// The four work pools of the model database and their slot tables.
//
// Every model array is a named, contiguous slice of one pool. Numerical code
// reaches an array through its offset variable (named_arrays.h): element m
// (from 1) of an array is pool position offset + m - 1, and pool position p
// is element p of the pool pointer (position 0 is never used).
#pragma once

#include <cstdint>

enum PoolLetter : int { POOL_I = 0, POOL_R = 1, POOL_S = 2, POOL_C = 3 };

// Maps the first character of a letter text to a pool; -1 for none of i, r, s, c.
int pool_index(char letter);

constexpr int kSlotTableSize = 10000;

// Sixteen signed 64-bit values, kept in this order (the restart dump stores
// them as one block): length, used, slot count and minimum growth of each pool.
struct PoolState {
  std::int64_t pool_length[4];
  std::int64_t pool_used[4];
  std::int64_t slot_count[4];
  std::int64_t pool_min_growth[4];
};
static_assert(sizeof(PoolState) == 16 * 8);

// One slot: position of the array's element 1 and of its last appended element.
struct PoolSlot {
  std::int64_t first;
  std::int64_t last;
};

extern PoolState pool_state;
// pool_slots[letter][k] for slot k = 1 .. 10,000 (index 0 unused).
extern PoolSlot pool_slots[4][kSlotTableSize + 1];

// Pool storage, addressed by position: pool_i[p] is position p (p >= 1).
// These pointers change whenever a pool grows; never keep them across a call
// that can allocate.
extern std::int32_t* pool_i;
extern double* pool_r;
extern float* pool_s;
extern char* pool_c;

#include <string_view>

// Pool of a letter text: only its first character counts; -1 for an empty text
// or a first character other than i, r, s, c.
int pool_of_letter(std::string_view letter);

// Slot range of a registered name: `first` is its first slot, `end` one past
// its last slot (first + 1 for a one-slot name, first + block size for a bulk
// name).
struct SlotRange {
  std::int64_t first;
  std::int64_t end;
};

// Finds a name in the catalogue of its letter. Trailing blanks of the name are
// ignored; the comparison is exact and case-sensitive. Stores the letter's
// slot_count on every call with a valid letter. An unregistered name, a name
// under a letter it does not belong to, or an invalid letter prints
// " Error: Invalid pointer name" and the name, and ends the run with status 1.
SlotRange db_slot_range(std::string_view name, std::string_view letter);

// Copies `first` of every registered slot of the letter into its offset
// variable (every sub-slot of a bulk name into its offset array). Any other
// letter does nothing.
void db_refresh_pointers(std::string_view letter);

// Creates the four pools of a fresh run: default sizes, overridden by the
// memory-size file, each at least 1; clears positions 1..size of the i, r and
// s pools, then sets the minimum growth steps.
void db_init();

// Start-up state of the model database: every slot of the four tables empty
// (first 1, last 0), all of PoolState 0, and the offset variables of i, r, s
// and c refreshed (so every offset reads 1). Pool storage is not released.
void db_reset_slot_tables();

// Default pool sizes of a fresh run and the minimum growth steps set after the
// pools are created, indexed by PoolLetter.
inline constexpr std::int64_t kDefaultPoolSize[4] = {6553600, 6553600, 6553600, 2000000};
inline constexpr std::int64_t kPoolMinGrowth[4] = {20000000, 40000000, 20000000, 20000000};
