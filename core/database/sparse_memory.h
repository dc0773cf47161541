// Moving and clearing values of an anonymous mapping without touching the
// pages that were never written.
//
// A page of a private anonymous mapping that the process never touched (or
// handed back with MADV_DONTNEED) reads zero and costs no memory; reading it
// would give it a frame of its own. The pools of a large model consist mostly
// of such pages while set-up runs: arrays are allocated long before they are
// written. These routines ask the kernel which pages are untouched
// (/proc/self/pagemap: neither present nor swapped) and skip them, so that a
// long array of zeros moves or is cleared at the cost of that query. Where the
// page map cannot be read they fall back to plain memmove and memset.
#pragma once

#include <cstddef>
#include <memory>

// True when the page map can be read, so the routines below skip untouched
// pages.
bool sparse_memory_available();

// memmove of `bytes` bytes from `source` to `target` inside one anonymous
// mapping: a block whose target already holds the source's bytes is left
// alone, and untouched pages are neither read nor written unless they must
// receive values.
void move_sparse(char* target, const char* source, std::size_t bytes);

// Sets bytes [begin, end) of an anonymous mapping to zero: untouched pages are
// skipped, long runs of touched whole pages are handed back to the system
// (they read zero afterwards and cost no memory until written again).
void clear_sparse(char* begin, char* end);

// Hands every whole aligned large page (2 MB) of [begin, end) of an anonymous
// mapping that was written but holds only zeros back to the system: it reads
// zero afterwards as before and costs no memory until it is written again.
// Untouched pages are not read. Returns the number of bytes handed back (0
// where the page map cannot be read).
std::size_t release_zero_pages(char* begin, char* end);

class PageWindow;

// Tells which pages of an anonymous mapping were never written, for a caller
// that asks about rising addresses inside [begin, end): it reads the page map
// a window at a time. A page reported untouched reads zero until the caller
// (or anyone) writes it; the answers for pages written after their window was
// read are stale, so a caller asks only about values it has not written yet.
class UntouchedPages {
 public:
  UntouchedPages(const void* begin, const void* end);
  ~UntouchedPages();
  UntouchedPages(const UntouchedPages&) = delete;
  UntouchedPages& operator=(const UntouchedPages&) = delete;

  // True when every page covering [from, to) lies in the range and is
  // untouched, or when from == to; false when the page map cannot be read.
  bool all(const void* from, const void* to);

 private:
  std::unique_ptr<PageWindow> window_;
};
