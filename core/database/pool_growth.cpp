#include "core/database/pool_growth.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/database/exit.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/sparse_memory.h"

namespace {

// The default source: an anonymous mapping, whose pages the system hands out
// zeroed and untouched, so a pool costs memory only where values are written.
// Set-up writes most large arrays for the first time in long sequential
// sweeps; on some systems every first touch of a page costs tens of
// microseconds, so the block asks for large pages (a hint: where they are not
// available, or not enabled for the process, nothing changes).
//
// A large page can back only a whole aligned stretch of a mapping: the block
// starts on a large-page boundary and its length is a whole number of large
// pages (mapped_bytes), so that no stretch at either end is left to small
// pages, each a fault of its own, where the pool's newest arrays are written.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

std::size_t mapped_bytes(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - kLargePageBytes) return 0;
  return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

void* mapped_block(std::size_t bytes) {
  const std::size_t length = mapped_bytes(bytes);
  if (length == 0 || length > std::numeric_limits<std::size_t>::max() - kLargePageBytes) return nullptr;
  // Mapped a large page longer, then trimmed to an aligned start.
  void* area = mmap(nullptr, length + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(area);
  char* block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kLargePageBytes - 1) /
                                       kLargePageBytes * kLargePageBytes);
  if (block > start) munmap(start, static_cast<std::size_t>(block - start));
  char* end = start + length + kLargePageBytes;
  if (end > block + length) munmap(block + length, static_cast<std::size_t>(end - (block + length)));
  madvise(block, length, MADV_HUGEPAGE);
  return block;
}

// How the block of each pool was obtained: a mapping of `bytes` bytes (grown
// with mremap, released with munmap) or a block of the replaced source
// (released with std::free). The pool pointer lies `offset` bytes after the
// block's start: db_advance_pool_base moves it up instead of moving values.
struct PoolBlock {
  std::size_t bytes = 0;
  bool mapped = false;
  std::size_t offset = 0;
};
PoolBlock pool_blocks[4];

}  // namespace

PoolBlockAllocator pool_block_allocator = mapped_block;

bool pool_blocks_come_zeroed() { return pool_block_allocator == mapped_block; }

std::int64_t pool_dirty_top[4] = {};

bool pool_block_is_mapped(int pool) { return pool >= 0 && pool < 4 && pool_blocks[pool].mapped; }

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

// A pool block of `positions` positions was refused: the report names the
// array being allocated (the caller's label) and the bytes of the block.
template <typename T>
[[noreturn]] void pool_out_of_memory(int pool, std::int64_t positions) {
  static constexpr const char* kPoolNames[4] = {"the integer pool", "the double-precision pool",
                                                "the single-precision pool", "the character pool"};
  const AllocationLabel label(current_allocation_label().empty() ? kPoolNames[pool] : current_allocation_label());
  note_failed_allocation(static_cast<std::size_t>(positions + 1) * sizeof(T));
  out_of_memory();
}

// Bytes of `positions` positions plus the unused position 0 and `extra`
// bytes; 0 when the count does not fit.
template <typename T>
std::size_t block_bytes(std::int64_t positions, std::size_t extra = 0) {
  const std::int64_t elements = positions + 1;
  const std::size_t limit = std::numeric_limits<std::size_t>::max() - extra;
  if (elements < 1 || static_cast<std::uint64_t>(elements) > limit / sizeof(T)) return 0;
  return static_cast<std::size_t>(elements) * sizeof(T) + extra;
}

// A block of `positions` positions from the current source; nullptr when
// refused or when the byte count does not fit.
template <typename T>
T* allocate_block(std::int64_t positions, PoolBlock& record) {
  const std::size_t bytes = block_bytes<T>(positions);
  if (bytes == 0) return nullptr;
  void* block = pool_block_allocator(bytes);
  if (block != nullptr) {
    const bool mapped = pool_blocks_come_zeroed();
    record = PoolBlock{mapped ? mapped_bytes(bytes) : bytes, mapped, 0};
  }
  return static_cast<T*>(block);
}

// Releases the block whose pool pointer is `storage`.
void release_block(void* storage, const PoolBlock& record) {
  if (storage == nullptr) return;
  char* base = static_cast<char*>(storage) - record.offset;
  if (record.mapped) {
    munmap(base, record.bytes);
  } else {
    std::free(base);
  }
}

// Positions old_length + 1 .. new_length of a block from a source that does
// not hand out zeroed memory are cleared, so that every position above the
// ones in use holds zero whatever the source.
template <typename T>
void clear_new_positions(T* block, std::int64_t old_length, std::int64_t new_length, const PoolBlock& record) {
  if (!record.mapped) std::fill(block + old_length + 1, block + new_length + 1, T{});
}

template <typename T>
void grow(T*& storage, int pool, std::int64_t old_length, std::int64_t new_length, std::FILE* swap,
          const std::string& swap_path) {
  PoolBlock& record = pool_blocks[pool];
  if (old_length == 0) {
    // The pool does not exist (yet, or again on a re-creation): whatever
    // storage is left from before holds nothing in use.
    release_block(storage, record);
    storage = nullptr;
    record = PoolBlock{};
    T* block = allocate_block<T>(new_length, record);
    if (block == nullptr) pool_out_of_memory<T>(pool, new_length);
    clear_new_positions(block, 0, new_length, record);
    storage = block;
    pool_dirty_top[pool] = 0;
    return;
  }
  if (record.mapped && pool_blocks_come_zeroed()) {
    // Grown in place where the system can, else its pages are moved: no
    // copy, no second block held at the same time, and the new pages are
    // zero.
    const std::size_t bytes = mapped_bytes(block_bytes<T>(new_length, record.offset));
    if (bytes != 0) {
      void* block = mremap(reinterpret_cast<char*>(storage) - record.offset, record.bytes, bytes, MREMAP_MAYMOVE);
      if (block != MAP_FAILED) {
        storage = reinterpret_cast<T*>(static_cast<char*>(block) + record.offset);
        record.bytes = bytes;
        return;
      }
    }
  }
  PoolBlock fresh;
  if (T* block = allocate_block<T>(new_length, fresh)) {
    std::copy(storage + 1, storage + old_length + 1, block + 1);
    clear_new_positions(block, old_length, new_length, fresh);
    release_block(storage, record);
    storage = block;
    record = fresh;
    return;
  }
  // Swap path: park the old contents on disk so that only one block is held.
  const std::size_t count = static_cast<std::size_t>(old_length);
  if (std::fwrite(storage + 1, sizeof(T), count, swap) != count || std::fflush(swap) != 0) {
    fatal("Error: cannot write the swap file", swap_path);
  }
  release_block(storage, record);
  storage = nullptr;
  record = PoolBlock{};
  T* block = allocate_block<T>(new_length, record);
  if (block == nullptr) pool_out_of_memory<T>(pool, new_length);
  std::rewind(swap);
  if (std::fread(block + 1, sizeof(T), count, swap) != count) {
    fatal("Error: cannot read the swap file", swap_path);
  }
  clear_new_positions(block, old_length, new_length, record);
  storage = block;
}

template <typename T>
bool advance_base(T*& storage, int pool, std::int64_t positions) {
  PoolBlock& record = pool_blocks[pool];
  if (storage == nullptr || !record.mapped || !pool_blocks_come_zeroed() || positions <= 0) return false;
  const std::size_t shift = static_cast<std::size_t>(positions) * sizeof(T);
  const std::size_t bytes = mapped_bytes(block_bytes<T>(pool_state.pool_length[pool], record.offset + shift));
  if (bytes == 0) return false;
  char* base = reinterpret_cast<char*>(storage) - record.offset;
  if (bytes > record.bytes) {
    void* block = mremap(base, record.bytes, bytes, MREMAP_MAYMOVE);
    if (block == MAP_FAILED) return false;
    base = static_cast<char*>(block);
    record.bytes = bytes;
  }
  record.offset += shift;
  storage = reinterpret_cast<T*>(base + record.offset);
  return true;
}

}  // namespace

bool db_advance_pool_base(int pool, std::int64_t positions) {
  switch (pool) {
    case POOL_I: return advance_base(pool_i, pool, positions);
    case POOL_R: return advance_base(pool_r, pool, positions);
    case POOL_S: return advance_base(pool_s, pool, positions);
    default: return false;
  }
}

void db_release_pool_front(int pool) {
  if (!pool_block_is_mapped(pool) || pool_blocks[pool].offset == 0) return;
  char* storage = nullptr;
  switch (pool) {
    case POOL_I: storage = reinterpret_cast<char*>(pool_i); break;
    case POOL_R: storage = reinterpret_cast<char*>(pool_r); break;
    case POOL_S: storage = reinterpret_cast<char*>(pool_s); break;
    default: return;
  }
  // Whole large pages before the pool pointer (position 0 shares its page
  // with position 1, which the page of the pointer itself keeps): handing
  // back part of a large page would split it.
  const std::uintptr_t page = kLargePageBytes;
  char* base = storage - pool_blocks[pool].offset;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(storage) / page * page;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(base) + page - 1) / page * page;
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

void db_release_pool_tail(int pool) {
  if (!pool_block_is_mapped(pool)) return;
  constexpr std::size_t kValueBytes[4] = {sizeof(std::int32_t), sizeof(double), sizeof(float), sizeof(char)};
  char* storage = nullptr;
  switch (pool) {
    case POOL_I: storage = reinterpret_cast<char*>(pool_i); break;
    case POOL_R: storage = reinterpret_cast<char*>(pool_r); break;
    case POOL_S: storage = reinterpret_cast<char*>(pool_s); break;
    default: storage = pool_c; break;
  }
  // As at the front: only whole large pages, so none of them splits.
  const std::uintptr_t page = kLargePageBytes;
  const char* block_end = storage - pool_blocks[pool].offset + pool_blocks[pool].bytes;
  const std::uintptr_t unused = reinterpret_cast<std::uintptr_t>(storage) +
                                static_cast<std::uintptr_t>(pool_state.pool_used[pool] + 1) * kValueBytes[pool];
  const std::uintptr_t start = (unused + page - 1) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block_end) / page * page;
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

std::size_t db_release_zero_pages() {
  std::size_t released = 0;
  for (const int pool : {POOL_I, POOL_R, POOL_S}) {
    if (!pool_block_is_mapped(pool)) continue;
    char* storage = pool == POOL_I   ? reinterpret_cast<char*>(pool_i)
                    : pool == POOL_R ? reinterpret_cast<char*>(pool_r)
                                     : reinterpret_cast<char*>(pool_s);
    char* base = storage - pool_blocks[pool].offset;
    released += release_zero_pages(base, base + pool_blocks[pool].bytes);
  }
  return released;
}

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
      case POOL_I: grow(pool_i, pool, length, new_length, swap, swap_path); break;
      case POOL_R: grow(pool_r, pool, length, new_length, swap, swap_path); break;
      case POOL_S: grow(pool_s, pool, length, new_length, swap, swap_path); break;
      default: grow(pool_c, pool, length, new_length, swap, swap_path); break;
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
