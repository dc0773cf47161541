#include "core/database/pool_growth.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/database/exit.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"

namespace {

// The default source: zeroed blocks, which the system hands out as untouched
// pages, so a pool costs memory only where values are written.
void* zeroed_block(std::size_t bytes) { return std::calloc(bytes, 1); }

}  // namespace

PoolBlockAllocator pool_block_allocator = zeroed_block;

bool pool_blocks_come_zeroed() { return pool_block_allocator == zeroed_block; }

namespace {

// Fraction of the current length by which a pool grows at least, in single
// precision as the step is computed in single precision.
constexpr float kGrowthFraction[4] = {0.1f, 0.1f, 0.1f, 0.2f};

[[noreturn]] void fatal(const char* text, const std::string& path = {}) {
  if (path.empty()) {
    std::fprintf(stdout, " %s\n", text);
  } else {
    std::fprintf(stdout, " %s %s\n", text, path.c_str());
  }
  exit_program(1);
}

// A block of `positions` positions plus the unused position 0; nullptr when
// refused or when the byte count does not fit.
template <typename T>
T* allocate_block(std::int64_t positions) {
  const std::int64_t elements = positions + 1;
  if (elements < 1 || static_cast<std::uint64_t>(elements) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
    return nullptr;
  }
  return static_cast<T*>(pool_block_allocator(static_cast<std::size_t>(elements) * sizeof(T)));
}

template <typename T>
void grow(T*& storage, std::int64_t old_length, std::int64_t new_length, std::FILE* swap, const std::string& swap_path) {
  if (old_length == 0) {
    // The pool does not exist (yet, or again on a re-creation): whatever
    // storage is left from before holds nothing in use.
    std::free(storage);
    storage = nullptr;
    T* block = allocate_block<T>(new_length);
    if (block == nullptr) fatal("Error, out of memory");
    storage = block;
    return;
  }
  if (pool_blocks_come_zeroed()) {
    // Grown in place where the system can: no copy, and no second block held
    // at the same time.
    const std::int64_t elements = new_length + 1;
    if (static_cast<std::uint64_t>(elements) <= std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      if (void* block = std::realloc(storage, static_cast<std::size_t>(elements) * sizeof(T))) {
        storage = static_cast<T*>(block);
        return;
      }
    }
  }
  if (T* block = allocate_block<T>(new_length)) {
    std::copy(storage + 1, storage + old_length + 1, block + 1);
    std::free(storage);
    storage = block;
    return;
  }
  // Swap path: park the old contents on disk so that only one block is held.
  const std::size_t count = static_cast<std::size_t>(old_length);
  if (std::fwrite(storage + 1, sizeof(T), count, swap) != count || std::fflush(swap) != 0) {
    fatal("Error: cannot write the swap file", swap_path);
  }
  std::free(storage);
  storage = nullptr;
  T* block = allocate_block<T>(new_length);
  if (block == nullptr) fatal("Error, out of memory");
  std::rewind(swap);
  if (std::fread(block + 1, sizeof(T), count, swap) != count) {
    fatal("Error: cannot read the swap file", swap_path);
  }
  storage = block;
}

}  // namespace

std::int64_t db_growth_step(std::int64_t length, std::int64_t min_growth, int pool) {
  const float product = static_cast<float>(length) * kGrowthFraction[pool];
  return std::max(static_cast<std::int64_t>(product), min_growth);
}

void db_alloc(std::int64_t size, std::string_view letter) {
  const std::string swap_path = output_path(kSwapFileName);
  std::FILE* swap = std::fopen(swap_path.c_str(), "w+b");
  if (swap == nullptr) fatal("Error: cannot create the swap file", swap_path);

  const int pool = pool_of_letter(letter);
  if (pool < 0) {
    // The swap file stays, as the run ends here.
    std::fclose(swap);
    std::fputs(" Invalid array type in db_alloc\n", stdout);
    exit_program(1);
  }

  const std::int64_t length = pool_state.pool_length[pool];
  if (size >= length) {
    const std::int64_t step = db_growth_step(length, pool_state.pool_min_growth[pool], pool);
    pool_state.pool_min_growth[pool] = step;
    const std::int64_t new_length = std::max(length + step, size + 1);
    switch (pool) {
      case POOL_I: grow(pool_i, length, new_length, swap, swap_path); break;
      case POOL_R: grow(pool_r, length, new_length, swap, swap_path); break;
      case POOL_S: grow(pool_s, length, new_length, swap, swap_path); break;
      default: grow(pool_c, length, new_length, swap, swap_path); break;
    }
    pool_state.pool_length[pool] = new_length;
  }

  std::fclose(swap);
  std::remove(swap_path.c_str());
}

void db_trim(std::string_view letter) {
  const int pool = pool_of_letter(letter);
  if (pool < 0 || pool_state.pool_length[pool] == 0) return;
  pool_state.pool_length[pool] = pool_state.pool_used[pool] + 1;
}
