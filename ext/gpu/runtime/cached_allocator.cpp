/*
 * Serves requests from a size-ordered cache and asks the device only when no cached block is large
 * enough. Handing out and returning a block moves it between two maps. Together they let free_all
 * reach cached and outstanding blocks alike.
 */
#include "ext/gpu/runtime/cached_allocator.h"

#include <new>
#include <system_error>

#include "ext/gpu/runtime/qgpu.h"

CachedAllocator::~CachedAllocator() {
  // A destructor must not throw: a failed release at the end is dropped.
  try {
    free_all();
  } catch (const std::system_error&) {
  }
}

char* CachedAllocator::allocate(std::ptrdiff_t num_bytes) {
  const std::int64_t bytes = num_bytes < 0 ? 0 : num_bytes;
  char* block = nullptr;
  std::int64_t size = bytes;
  auto it = free_blocks_.find(bytes);
  // The fit has no upper limit: with 100 and 4000 bytes cached, a request for 200 takes the 4000
  // block whole.
  if (it == free_blocks_.end()) it = free_blocks_.lower_bound(bytes);
  if (it != free_blocks_.end()) {
    size = it->first;
    block = it->second;
    free_blocks_.erase(it);
  } else {
    void* fresh = nullptr;
    const qgpu::Status s = qgpu::malloc_device(&fresh, static_cast<std::size_t>(bytes));
    if (s == qgpu::kErrorMemoryAllocation) throw std::bad_alloc();
    if (s != qgpu::kSuccess) throw std::system_error(s, std::generic_category(), qgpu::error_string(s));
    block = static_cast<char*>(fresh);
  }
  // Keeps the block's full size, 4000 in that case and not 200, so its capacity survives the
  // return.
  allocated_blocks_[block] = size;
  return block;
}

void CachedAllocator::deallocate(char* pointer, std::size_t /*n*/) {
  // A pointer that is not currently handed out is ignored.
  const auto it = allocated_blocks_.find(pointer);
  if (it == allocated_blocks_.end()) return;
  free_blocks_.emplace(it->second, it->first);
  allocated_blocks_.erase(it);
}

void CachedAllocator::free_all() {
  bool failed = false;
  for (const auto& [size, block] : free_blocks_)
    if (qgpu::free_device(block) != qgpu::kSuccess) failed = true;
  for (const auto& [block, size] : allocated_blocks_)
    if (qgpu::free_device(block) != qgpu::kSuccess) failed = true;
  // Cleared so that a second call (or the destructor) frees nothing twice.
  free_blocks_.clear();
  allocated_blocks_.clear();
  if (failed) throw std::system_error(1, std::generic_category(), "device free failed");
}
