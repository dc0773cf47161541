// Block cache for the temporary device memory of the reductions and the
// sort: blocks go back to the cache, never to the device, while the
// allocator lives, so steady-state steps allocate no device memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class CachedAllocator {
 public:
  using value_type = char;

  CachedAllocator() = default;
  CachedAllocator(const CachedAllocator&) = delete;
  CachedAllocator& operator=(const CachedAllocator&) = delete;
  ~CachedAllocator();

  // The smallest cached block of at least num_bytes, or a new device block;
  // out of device memory throws std::bad_alloc, any other failure
  // std::system_error.
  char* allocate(std::ptrdiff_t num_bytes);
  // Returns a block to the cache under its recorded size.
  void deallocate(char* pointer, std::size_t n);
  // Releases every block to the device once (cached ones, then those still
  // out) and empties both maps; the first failing release throws
  // std::system_error "device free failed" after the rest were tried.
  void free_all();

  std::size_t cached_blocks() const { return free_blocks_.size(); }
  std::size_t blocks_in_use() const { return allocated_blocks_.size(); }

 private:
  std::multimap<std::int64_t, char*> free_blocks_;
  std::map<char*, std::int64_t> allocated_blocks_;
};
