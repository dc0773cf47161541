#include "core/database/allocation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <type_traits>
#include <vector>

#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pool_growth.h"
#include "core/database/pools.h"
#include "core/database/sparse_memory.h"

std::int32_t keyword_record_counts[kKeywordSubSlots + 1] = {};

namespace {

constexpr std::string_view kLetterTexts[4] = {"i", "r", "s", "c"};

template <typename T> struct PoolOf;
template <> struct PoolOf<std::int32_t> { static constexpr int pool = POOL_I; static constexpr std::int32_t fill = 0; };
template <> struct PoolOf<double> { static constexpr int pool = POOL_R; static constexpr double fill = 0.0; };
template <> struct PoolOf<float> { static constexpr int pool = POOL_S; static constexpr float fill = 0.0f; };
template <> struct PoolOf<char> { static constexpr int pool = POOL_C; static constexpr char fill = ' '; };

template <typename T> T* storage();
template <> std::int32_t* storage<std::int32_t>() { return pool_i; }
template <> double* storage<double>() { return pool_r; }
template <> float* storage<float>() { return pool_s; }
template <> char* storage<char>() { return pool_c; }

// Moves and clears of the i, r and s pools go through the sparse-memory
// routines when the pool is an anonymous mapping: most positions of a large
// model's pools hold zeros on untouched pages while set-up runs, and moving or
// clearing those costs neither time nor memory there.
void clear_bytes(int pool, char* begin, char* end) {
  if (pool_block_is_mapped(pool)) {
    clear_sparse(begin, end);
  } else {
    std::memset(begin, 0, static_cast<std::size_t>(end - begin));
  }
}

void move_bytes(int pool, char* target, const char* source, std::size_t bytes) {
  if (pool_block_is_mapped(pool)) {
    move_sparse(target, source, bytes);
  } else {
    std::memmove(target, source, bytes);
  }
}

// Values [from, to) of a pool set to the pool's empty value.
template <typename T>
void clear_values(std::int64_t from, std::int64_t to) {
  if (from >= to) return;
  T* data = storage<T>();
  if constexpr (std::is_same_v<T, char>) {
    std::fill(data + from, data + to, PoolOf<T>::fill);
  } else {
    clear_bytes(PoolOf<T>::pool, reinterpret_cast<char*>(data + from), reinterpret_cast<char*>(data + to));
  }
}

// `count` values moved from position `source` to position `target`.
template <typename T>
void move_values(std::int64_t target, std::int64_t source, std::int64_t count) {
  if (count <= 0) return;
  T* data = storage<T>();
  if constexpr (std::is_same_v<T, char>) {
    std::memmove(data + target, data + source, static_cast<std::size_t>(count));
  } else {
    move_bytes(PoolOf<T>::pool, reinterpret_cast<char*>(data + target), reinterpret_cast<const char*>(data + source),
               static_cast<std::size_t>(count) * sizeof(T));
  }
}

// End of the part of [.., end) that needs clearing when every position above
// `used` reads zero, as every position above the highest dirty one of the i,
// r and s pools does (a new block holds zeros, a growth adds zeros, and what
// an operation gives up it clears). The character pool is cleared to blanks,
// which a new block does not hold, so it is cleared to the end.
template <typename T>
std::int64_t clearing_end(std::int64_t end, std::int64_t used) {
  return std::is_same_v<T, char> ? end : std::min(end, used + 1);
}

// Highest position that may hold a value other than zero (pool_dirty_top).
std::int64_t highest_dirty(int pool) { return std::max(pool_dirty_top[pool], pool_state.pool_used[pool]); }

// Slots of a named array, looked up in the catalogue once: the line-by-line
// appends of the command reader name the same few arrays again and again. The
// catalogue never changes, so a name keeps its slots; a hit sets the pool's
// slot count as the look-up does.
SlotRange cached_slot_range(std::string_view name, int pool) {
  struct Entry {
    char name[32];
    std::size_t size = 0;
    int pool = -1;
    SlotRange range{};
  };
  static Entry entries[8];
  static std::size_t next = 0;
  for (const Entry& e : entries) {
    if (e.pool == pool && e.size == name.size() && std::memcmp(e.name, name.data(), name.size()) == 0) {
      pool_state.slot_count[pool] = kRegisteredSlots[pool];
      return e.range;
    }
  }
  const SlotRange range = db_slot_range(name, kLetterTexts[pool]);
  if (name.size() <= sizeof(Entry::name)) {
    Entry& e = entries[next];
    next = (next + 1) % std::size(entries);
    std::memcpy(e.name, name.data(), name.size());
    e.size = name.size();
    e.pool = pool;
    e.range = range;
  }
  return range;
}

// Slot k of the name's sub-slot.
std::int64_t locate_slot(std::string_view name, std::int32_t sub_slot, int pool) {
  const SlotRange range = cached_slot_range(name, pool);
  const std::int64_t k = range.first + std::max<std::int64_t>(sub_slot, 1) - 1;
  if (k >= range.end) {
    std::fputs(" Error: exceeding pointer array size\n", stdout);
    exit_program(1);
  }
  return k;
}

// Deferred moves: while a batch is open, an extension updates the slot table,
// the pool length and the offset variables at once but leaves the values
// where they are; closing the batch moves every array of a pool once. The
// result is the one the extensions give one by one: each array keeps the
// first values it never lost on the way, everything else is cleared.
struct DeferredMoves {
  int depth = 0;
  bool active[4] = {};
  std::int64_t used_before[4] = {};  // highest dirty position when the pool joined
  std::vector<std::int64_t> first_before[4];  // slot starts when the pool joined the batch
  std::vector<std::int64_t> kept[4];          // values of each array that survive so far
};
DeferredMoves deferred;

// Length of the array of slot j (1 .. slot count); the last slot runs to the
// last position in use.
std::int64_t slot_length(int pool, std::int64_t j) {
  const PoolSlot* slots = pool_slots[pool];
  const std::int64_t end = j < pool_state.slot_count[pool] ? slots[j + 1].first : pool_state.pool_used[pool] + 1;
  return end - slots[j].first;
}

void join_batch(int pool) {
  if (deferred.active[pool]) return;
  const std::int64_t count = pool_state.slot_count[pool];
  deferred.active[pool] = true;
  deferred.used_before[pool] = highest_dirty(pool);
  deferred.first_before[pool].assign(static_cast<std::size_t>(count + 1), 0);
  deferred.kept[pool].assign(static_cast<std::size_t>(count + 1), 0);
  for (std::int64_t j = 1; j <= count; ++j) {
    deferred.first_before[pool][j] = pool_slots[pool][j].first;
    deferred.kept[pool][j] = slot_length(pool, j);
  }
}

template <typename T>
void move_deferred() {
  constexpr int pool = PoolOf<T>::pool;
  if (!deferred.active[pool]) return;
  deferred.active[pool] = false;
  const PoolSlot* slots = pool_slots[pool];
  const std::int64_t count = static_cast<std::int64_t>(deferred.first_before[pool].size()) - 1;
  const std::vector<std::int64_t>& before = deferred.first_before[pool];
  const std::vector<std::int64_t>& kept = deferred.kept[pool];
  // When the arrays at the top of the pool move down by d and they hold more
  // values than the arrays that move otherwise (the release of the keyword
  // lines below everything, say), the pool pointer advances by d instead:
  // the top arrays stay where they lie and the others move up by what they
  // move less than d.
  std::int64_t base = 0;
  if (!std::is_same_v<T, char> && count >= 1 && before[count] > slots[count].first) {
    const std::int64_t d = before[count] - slots[count].first;
    std::int64_t plain = 0, advanced = 0;
    for (std::int64_t j = 1; j <= count; ++j) {
      const std::int64_t values = std::max<std::int64_t>(kept[j], 0);
      if (slots[j].first != before[j]) plain += values;
      if (slots[j].first + d != before[j]) advanced += values;
    }
    if (2 * advanced < plain && db_advance_pool_base(pool, d)) base = d;
  }
  // Position of array j's values before the batch, counted from the pool
  // pointer as it is now.
  auto from = [&](std::int64_t j) { return before[j] - base; };
  // Neighbouring arrays that move by the same distance, each but the highest
  // keeping all its values, lie together before and after: they move as one
  // block (a whole run of the arrays above a change usually does).
  auto joins = [&](std::int64_t j) {  // array j + 1 moves with array j
    return j < count && kept[j] == slot_length(pool, j) && slots[j + 1].first - from(j + 1) == slots[j].first - from(j);
  };
  auto move = [&](std::int64_t low, std::int64_t high) {
    if (slots[low].first == from(low)) return;
    const std::int64_t values = from(high) + std::max<std::int64_t>(kept[high], 0) - from(low);
    if (values > 0) move_values<T>(slots[low].first, from(low), values);
  };
  // Arrays moving down go first, lowest first; then arrays moving up,
  // highest first: no array lands on values not yet moved.
  for (std::int64_t j = 1; j <= count; ++j) {
    if (slots[j].first > from(j)) continue;
    std::int64_t high = j;
    while (joins(high)) ++high;
    move(j, high);
    j = high;
  }
  for (std::int64_t j = count; j >= 1; --j) {
    if (slots[j].first <= from(j)) continue;
    std::int64_t low = j;
    while (low > 1 && joins(low - 1)) --low;
    move(low, j);
    j = low;
  }
  // What lay below the new pool pointer has moved up: its pages go back to
  // the system.
  if (base > 0) db_release_pool_front(pool);
  // The moves wrote only the kept values; what else an array covers is
  // cleared, except where it lies above the positions in use before the
  // batch (those still read zero).
  const std::int64_t used_before = deferred.used_before[pool] - base;
  for (std::int64_t j = 1; j <= count; ++j) {
    const std::int64_t length = slot_length(pool, j);
    if (length > kept[j])
      clear_values<T>(slots[j].first + kept[j], clearing_end<T>(slots[j].first + length, used_before));
  }
  const std::int64_t used = pool_state.pool_used[pool];
  if (used_before > used) clear_values<T>(used + 1, used_before + 1);
  pool_dirty_top[pool] = 0;
  deferred.first_before[pool].clear();
  deferred.kept[pool].clear();
}

void move_all_deferred() {
  move_deferred<std::int32_t>();
  move_deferred<double>();
  move_deferred<float>();
  move_deferred<char>();
}

// Lengthens (n > 0) or shortens (n < 0) the array of slot k by n entries.
template <typename T>
void shift_slot(std::int64_t k, std::int64_t n) {
  constexpr int pool = PoolOf<T>::pool;
  PoolSlot* slots = pool_slots[pool];
  const std::int64_t p = slots[k + 1].first;
  const std::int64_t used = pool_state.pool_used[pool];
  const bool defer = deferred.depth > 0 && k <= pool_state.slot_count[pool];
  if (defer) {
    join_batch(pool);
    std::int64_t& kept = deferred.kept[pool][k];
    kept = std::min(kept, slot_length(pool, k) + n);
  }
  db_alloc(used + n, kLetterTexts[pool]);
  if (!defer) {
    const std::int64_t dirty = highest_dirty(pool);
    if (used >= p) move_values<T>(p + n, p, used - p + 1);
    if (n > 0) {
      clear_values<T>(p, clearing_end<T>(p + n, dirty));
    } else if (n < 0) {
      clear_values<T>(used + n + 1, dirty + 1);
      pool_dirty_top[pool] = 0;
    }
  }
  const std::int64_t count = pool_state.slot_count[pool];
  for (std::int64_t j = k + 1; j <= count; ++j) {
    slots[j].first += n;
    slots[j].last += n;
  }
  db_refresh_pointers(kLetterTexts[pool]);
  pool_state.pool_used[pool] += n;
}

template <typename T>
void extend(std::string_view name, std::int32_t sub_slot, std::int64_t n) {
  const AllocationLabel label(name);
  const std::int64_t k = locate_slot(name, sub_slot, PoolOf<T>::pool);
  shift_slot<T>(k, n);
}

// Entries by which an append lengthens the array of slot k that lacks
// `missing` entries: a quarter of its length at least, so that a value
// appended moves O(1) times on average however long the array gets.
std::int64_t append_step(int pool, std::int64_t k, std::int64_t missing) {
  const PoolSlot* slots = pool_slots[pool];
  const std::int64_t length = slots[k + 1].first - slots[k].first;
  return std::max({missing, kResizeMinimumStep, length / 4});
}

template <typename T>
void make_room(std::string_view name, std::int32_t sub_slot, std::int64_t count) {
  const AllocationLabel label(name);
  constexpr int pool = PoolOf<T>::pool;
  const std::int64_t k = locate_slot(name, sub_slot, pool);
  const PoolSlot* slots = pool_slots[pool];
  const std::int64_t missing = slots[k].last + count + 1 - slots[k + 1].first;
  if (missing > 0) shift_slot<T>(k, append_step(pool, k, missing));
}

// Appends to the array of slot k (found by its name beforehand).
template <typename T>
void append_to_slot(std::string_view name, std::int64_t k, const T* values, std::int32_t count) {
  const AllocationLabel label(name);
  constexpr int pool = PoolOf<T>::pool;
  move_deferred<T>();
  PoolSlot* slots = pool_slots[pool];
  const std::int64_t missing = slots[k].last + count + 1 - slots[k + 1].first;
  std::vector<T> parked;
  if (missing > 0) {
    // Values taken from the pool itself would move or be freed by the growth.
    const T* data = storage<T>();
    const std::less<const T*> before;
    if (count > 0 && data != nullptr && !before(values, data) &&
        before(values, data + pool_state.pool_length[pool] + 1)) {
      parked.assign(values, values + count);
      values = parked.data();
    }
    shift_slot<T>(k, append_step(pool, k, missing));
    move_deferred<T>();
  }
  if (count > 0) {
    std::memmove(storage<T>() + slots[k].last + 1, values, static_cast<std::size_t>(count) * sizeof(T));
  }
  slots[k].last += count;
}

template <typename T>
void append(std::string_view name, std::int32_t sub_slot, const T* values, std::int32_t count) {
  const std::int64_t k = locate_slot(name, sub_slot, PoolOf<T>::pool);
  append_to_slot(name, k, values, count);
}

// The slot of a handle (pool and slot number of a name's sub-slot, found once
// by the caller), the pool's slot count set as a look-up sets it.
template <typename T>
void append_to_handle(std::string_view name, int pool, std::int64_t k, const T* values, std::int32_t count) {
  if (pool != PoolOf<T>::pool || k < 1 || k >= kSlotTableSize) {
    std::fputs(" Error: values do not match the pool letter in db_resize\n", stdout);
    exit_program(1);
  }
  pool_state.slot_count[pool] = kRegisteredSlots[pool];
  append_to_slot(name, k, values, count);
}

template <typename T>
void append_generic(std::string_view name, std::int32_t sub_slot, const T* values, std::int32_t count,
                    std::string_view letter) {
  const int pool = pool_of_letter(letter);
  if (pool < 0) return;
  if (pool != PoolOf<T>::pool) {
    std::fputs(" Error: values do not match the pool letter in db_resize\n", stdout);
    exit_program(1);
  }
  append<T>(name, sub_slot, values, count);
}

}  // namespace

void db_extend(std::string_view name, std::int32_t sub_slot, std::int32_t n, std::string_view letter) {
  db_extend_long(name, sub_slot, std::int64_t{n}, letter);
}

void db_extend_long(std::string_view name, std::int32_t sub_slot, std::int64_t n, std::string_view letter) {
  switch (pool_of_letter(letter)) {
    case POOL_I: extend<std::int32_t>(name, sub_slot, n); break;
    case POOL_R: extend<double>(name, sub_slot, n); break;
    case POOL_S: extend<float>(name, sub_slot, n); break;
    case POOL_C: db_extend_long_c(name, sub_slot, n); break;
    default: break;
  }
}

void db_extend_long_i(std::string_view name, std::int32_t sub_slot, std::int64_t n) {
  extend<std::int32_t>(name, sub_slot, n);
}
void db_extend_long_r(std::string_view name, std::int32_t sub_slot, std::int64_t n) {
  extend<double>(name, sub_slot, n);
}
void db_extend_long_s(std::string_view name, std::int32_t sub_slot, std::int64_t n) {
  extend<float>(name, sub_slot, n);
}
void db_extend_long_c(std::string_view name, std::int32_t sub_slot, std::int64_t n) {
  extend<char>(name, sub_slot, n);
}

void db_resize(std::string_view name, std::int32_t sub_slot, const std::int32_t* values, std::int32_t count,
               std::string_view letter) {
  append_generic(name, sub_slot, values, count, letter);
}
void db_resize(std::string_view name, std::int32_t sub_slot, const double* values, std::int32_t count,
               std::string_view letter) {
  append_generic(name, sub_slot, values, count, letter);
}
void db_resize(std::string_view name, std::int32_t sub_slot, const float* values, std::int32_t count,
               std::string_view letter) {
  append_generic(name, sub_slot, values, count, letter);
}
void db_resize(std::string_view name, std::int32_t sub_slot, const char* values, std::int32_t count,
               std::string_view letter) {
  append_generic(name, sub_slot, values, count, letter);
}

void db_resize_slot(std::string_view name, int pool, std::int64_t k, const std::int32_t* values, std::int32_t count) {
  append_to_handle(name, pool, k, values, count);
}
void db_resize_slot(std::string_view name, int pool, std::int64_t k, const double* values, std::int32_t count) {
  append_to_handle(name, pool, k, values, count);
}
void db_resize_slot(std::string_view name, int pool, std::int64_t k, const char* values, std::int32_t count) {
  append_to_handle(name, pool, k, values, count);
}

void db_resize_i(std::string_view name, std::int32_t sub_slot, const std::int32_t* values, std::int32_t count) {
  append(name, sub_slot, values, count);
}
void db_resize_r(std::string_view name, std::int32_t sub_slot, const double* values, std::int32_t count) {
  append(name, sub_slot, values, count);
}
void db_resize_s(std::string_view name, std::int32_t sub_slot, const float* values, std::int32_t count) {
  append(name, sub_slot, values, count);
}
void db_resize_c(std::string_view name, std::int32_t sub_slot, const char* values, std::int32_t count) {
  append(name, sub_slot, values, count);
}

void db_make_room(std::string_view name, std::int32_t sub_slot, std::int64_t count, std::string_view letter) {
  if (count <= 0) return;
  switch (pool_of_letter(letter)) {
    case POOL_I: make_room<std::int32_t>(name, sub_slot, count); break;
    case POOL_R: make_room<double>(name, sub_slot, count); break;
    case POOL_S: make_room<float>(name, sub_slot, count); break;
    case POOL_C: make_room<char>(name, sub_slot, count); break;
    default: break;
  }
}

PoolMoveBatch::PoolMoveBatch() { ++deferred.depth; }

PoolMoveBatch::~PoolMoveBatch() {
  if (--deferred.depth == 0) move_all_deferred();
}

namespace {

// Empties sub-slot `code` of the block `name` of the pool and marks it as
// holding nothing.
void empty_sub_slot(std::string_view name, int pool, int code) {
  const std::int64_t k = db_slot_range(name, kLetterTexts[pool]).first + code - 1;
  PoolSlot* slots = pool_slots[pool];
  db_extend_long(name, code, slots[k].first - slots[k + 1].first, kLetterTexts[pool]);
  slots[k].last = slots[k].first - 1;
}

}  // namespace

void db_release_keyword_block(int code) {
  empty_sub_slot("ip_ikey", POOL_I, code);
  empty_sub_slot("ip_rkey", POOL_R, code);
  empty_sub_slot("ip_ckey", POOL_C, code);
  keyword_record_counts[code] = 0;
}

void db_release_keyword_lines() {
  const PoolMoveBatch batch;
  for (const int code : kReleasedKeywordCodes) db_release_keyword_block(code);
  for (const int code : kRestartKeywordCodes) {
    db_release_keyword_block(code);
    empty_sub_slot("ip_ifcn", POOL_I, code);
    empty_sub_slot("ip_rfcn", POOL_R, code);
    empty_sub_slot("ip_ipos", POOL_I, code);
  }
}
