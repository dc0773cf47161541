// Global operator new of the solver: large blocks ask for large pages.
//
// Set-up builds many big temporary tables (face and edge lists, sort keys,
// node and element maps) in standard containers, writes each for the first
// time in one sweep and frees it soon after. Every first touch of a small
// page is a page fault of its own, which on some systems (virtual machines
// above all) costs tens of microseconds: tens of thousands of them for a
// model of a hundred thousand elements. A block of a few megabytes or more
// is therefore marked for large pages (a hint: where they are not available,
// or not enabled for the process, nothing changes). The blocks still come
// from malloc and go back with free, as with the library's own operator.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/database/exit.h"

namespace {

// Blocks from this size on are marked: at least one whole large page
// (2 MB on x86-64) lies inside.
constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;
constexpr std::uintptr_t kLargePageBytes = std::uintptr_t{2} << 20;

void advise_large_pages(void* block, std::size_t bytes) {
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  const std::uintptr_t last = (begin + bytes) / kLargePageBytes * kLargePageBytes;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  // As the library's operator: the new-handler may free memory and retry.
  while (block == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      // The report of an uncaught failure names what was asked for.
      note_failed_allocation(bytes);
      throw std::bad_alloc();
    }
    handler();
    block = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (bytes >= kLargeBlockBytes) advise_large_pages(block, bytes);
  return block;
}
