#include "core/database/sparse_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;

// Touched pages are handed back to the system instead of being cleared only
// in whole aligned large pages (2 MB): handing back part of a large page
// splits it, and every later write there is a small-page fault of its own.
constexpr std::uintptr_t kReleaseBytes = std::uintptr_t{2} << 20;

std::uintptr_t page_size() {
  static const std::uintptr_t size = [] {
    const long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<std::uintptr_t>(value) : std::uintptr_t{4096};
  }();
  return size;
}

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The page map of this process; opened again in a child after fork, since
// the descriptor inherited from the parent reads the parent's pages.
int page_map_file() {
  static int fd = -1;
  static pid_t owner = 0;
  const pid_t self = getpid();
  if (owner != self) {
    if (fd >= 0) close(fd);
    fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    owner = self;
  }
  return fd;
}

// Reads the page-map entries of `count` pages from page number `first`;
// false when the read fails or comes short.
bool read_entries(std::uintptr_t first, std::size_t count, std::uint64_t* entries) {
  const int fd = page_map_file();
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, reinterpret_cast<char*>(entries + done), (count - done) * sizeof(std::uint64_t),
                              static_cast<off_t>((first + done) * sizeof(std::uint64_t)));
    if (got <= 0 || got % static_cast<ssize_t>(sizeof(std::uint64_t)) != 0) return false;
    done += static_cast<std::size_t>(got) / sizeof(std::uint64_t);
  }
  return true;
}

}  // namespace

// A window of page-map entries around the pages asked for. A page reported
// untouched reads zero; it stays so as long as the caller does not write it,
// so a window read once stays valid for the pages the caller has not written.
class PageWindow {
 public:
  // The pages asked for lie in [begin, end).
  PageWindow(const void* begin, const void* end)
      : lowest_(address(begin) / page_size()), highest_((address(end) - 1) / page_size()) {}

  bool untouched(std::uintptr_t page) {
    if (page < lowest_ || page > highest_) return false;
    if (page < first_ || page >= first_ + count_) load(page);
    return (entries_[page - first_] & (kPresent | kSwapped)) == 0;
  }

  // True when every page covering [from, to) (not empty) is untouched. The
  // pages are asked for from the top when `downward`, so that a caller moving
  // down through the pages reads each window of the map once.
  bool untouched(const char* from, const char* to, bool downward = false) {
    const std::uintptr_t first = address(from) / page_size();
    const std::uintptr_t last = (address(to) - 1) / page_size();
    if (downward) {
      for (std::uintptr_t page = last + 1; page-- > first;)
        if (!untouched(page)) return false;
      return true;
    }
    for (std::uintptr_t page = first; page <= last; ++page)
      if (!untouched(page)) return false;
    return true;
  }

 private:
  static constexpr std::size_t kWindow = 2048;

  // A window from the page on (downward when the pages are asked for from the
  // top), inside the pages of the range, with a few pages of margin on the
  // other side: a block asks for up to two neighbouring pages.
  void load(std::uintptr_t page) {
    constexpr std::uintptr_t kMargin = 4;
    const bool downward = count_ != 0 && page < first_;
    const std::uintptr_t top = downward ? std::min(highest_, page + kMargin) : highest_;
    const std::uintptr_t start = downward ? (top - lowest_ >= kWindow - 1 ? top - (kWindow - 1) : lowest_)
                                          : (page - lowest_ >= kMargin ? page - kMargin : lowest_);
    first_ = start;
    count_ = static_cast<std::size_t>(std::min<std::uintptr_t>(kWindow, top - first_ + 1));
    // Unreadable entries count as touched: the values are then read.
    if (!read_entries(first_, count_, entries_)) std::fill(entries_, entries_ + count_, kPresent);
  }

  std::uintptr_t lowest_;
  std::uintptr_t highest_;
  std::uintptr_t first_ = 0;
  std::size_t count_ = 0;
  std::uint64_t entries_[kWindow];
};

namespace {

alignas(64) constexpr unsigned char kZeros[4096] = {};

bool all_zero(const char* from, std::size_t length) {
  while (length > 0) {
    const std::size_t piece = std::min(length, sizeof kZeros);
    if (std::memcmp(from, kZeros, piece) != 0) return false;
    from += piece;
    length -= piece;
  }
  return true;
}

void clear_touched(char* from, std::size_t length) {
  if (!all_zero(from, length)) std::memset(from, 0, length);
}

// Moves and clears shorter than this are done plainly: asking for the pages
// would cost more.
constexpr std::size_t kSparseBytes = std::size_t{1} << 18;

// Part of a block whose source lies in one page.
void move_piece(PageWindow& targets, PageWindow& sources, char* target, const char* source, std::size_t length) {
  const bool target_zero = targets.untouched(target, target + length);
  const bool source_zero = sources.untouched(source, source + length);
  if (source_zero) {
    if (!target_zero) clear_touched(target, length);
  } else if (target_zero) {
    if (!all_zero(source, length)) std::memmove(target, source, length);
  } else if (std::memcmp(target, source, length) != 0) {
    std::memmove(target, source, length);
  }
}

// One block of a move: `length` bytes that lie in one page of the target.
// Its source may span two pages; each part is handled on its own, so an
// untouched source page is never read (a read would give it memory, and
// with large pages a whole large page), whatever its neighbour holds. The
// part whose target lies below goes first when moving down, last when
// moving up, as in memmove.
void move_block(PageWindow& targets, PageWindow& sources, char* target, const char* source, std::size_t length) {
  const std::uintptr_t page = page_size();
  const std::size_t split = static_cast<std::size_t>((address(source) / page + 1) * page - address(source));
  if (split >= length) {
    move_piece(targets, sources, target, source, length);
  } else if (target < source) {
    move_piece(targets, sources, target, source, split);
    move_piece(targets, sources, target + split, source + split, length - split);
  } else {
    move_piece(targets, sources, target + split, source + split, length - split);
    move_piece(targets, sources, target, source, split);
  }
}

}  // namespace

bool sparse_memory_available() {
  // The page map must tell a written page from an untouched one.
  static const bool available = [] {
    if (page_map_file() < 0) return false;
    const std::size_t bytes = 2 * page_size();
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    static_cast<volatile char*>(block)[0] = 1;
    std::uint64_t entries[2] = {};
    const bool read = read_entries(address(block) / page_size(), 2, entries);
    munmap(block, bytes);
    return read && (entries[0] & kPresent) != 0 && (entries[1] & (kPresent | kSwapped)) == 0;
  }();
  return available;
}

void move_sparse(char* target, const char* source, std::size_t bytes) {
  if (target == source || bytes == 0) return;
  if (bytes < kSparseBytes || !sparse_memory_available()) {
    std::memmove(target, source, bytes);
    return;
  }
  PageWindow targets(target, target + bytes);
  PageWindow sources(source, source + bytes);
  const std::uintptr_t page = page_size();
  const std::uintptr_t base = address(target);
  // A stretch whose target and source pages are all untouched needs nothing
  // (each of its blocks would find zeros to move onto zeros): the long runs
  // of untouched pages of a large pool are passed over a stretch of this
  // many bytes at a time, bounded by the target's pages. A stretch found
  // touched is moved block by block, without asking again inside it.
  constexpr std::size_t kStretch = std::size_t{2} << 20;
  auto untouched = [&](std::size_t from, std::size_t to, bool downward) {
    return to > from && targets.untouched(target + from, target + to, downward) &&
           sources.untouched(source + from, source + to, downward);
  };
  // Blocks follow the target's pages; moving down they go lowest first,
  // moving up highest first, so no block overwrites bytes still to be read.
  if (target < source) {
    std::size_t asked = 0;  // the stretches below this offset were asked about
    for (std::size_t offset = 0; offset < bytes;) {
      if (offset >= asked) {
        std::size_t stretch = std::min(bytes, offset + kStretch);
        if (stretch < bytes) stretch = (base + stretch) / page * page - base;
        if (untouched(offset, stretch, false)) {
          offset = stretch;
          continue;
        }
        asked = std::max(stretch, offset + 1);
      }
      const std::size_t end = std::min<std::size_t>(bytes, ((base + offset) / page + 1) * page - base);
      move_block(targets, sources, target + offset, source + offset, end - offset);
      offset = end;
    }
  } else {
    std::size_t asked = bytes;  // the stretches above this offset were asked about
    for (std::size_t end = bytes; end > 0;) {
      if (end <= asked) {
        std::size_t stretch = end > kStretch ? end - kStretch : 0;
        if (stretch > 0) stretch = (base + stretch + page - 1) / page * page - base;
        if (stretch < end && untouched(stretch, end, true)) {
          end = stretch;
          continue;
        }
        asked = std::min(stretch, end - 1);
      }
      const std::uintptr_t page_start = (base + end - 1) / page * page;
      const std::size_t offset = page_start > base ? page_start - base : 0;
      move_block(targets, sources, target + offset, source + offset, end - offset);
      end = offset;
    }
  }
}

void clear_sparse(char* begin, char* end) {
  if (begin >= end) return;
  if (static_cast<std::size_t>(end - begin) < kSparseBytes || !sparse_memory_available()) {
    std::memset(begin, 0, static_cast<std::size_t>(end - begin));
    return;
  }
  PageWindow states(begin, end);
  const std::uintptr_t page = page_size();
  char* run = nullptr;  // start of the current run of touched whole pages
  char* run_end = nullptr;
  auto finish_run = [&] {
    if (run == nullptr) return;
    char* low = reinterpret_cast<char*>((address(run) + kReleaseBytes - 1) / kReleaseBytes * kReleaseBytes);
    char* high = reinterpret_cast<char*>(address(run_end) / kReleaseBytes * kReleaseBytes);
    if (high <= low || madvise(low, static_cast<std::size_t>(high - low), MADV_DONTNEED) != 0) low = high = run;
    for (char* at = run; at < low; at += page) clear_touched(at, page);
    for (char* at = high; at < run_end; at += page) clear_touched(at, page);
    run = nullptr;
  };
  for (char* at = begin; at < end;) {
    const std::uintptr_t number = address(at) / page;
    char* next = std::min(end, reinterpret_cast<char*>((number + 1) * page));
    if (states.untouched(number)) {
      finish_run();
    } else if (address(at) % page == 0 && static_cast<std::uintptr_t>(next - at) == page) {
      if (run == nullptr) run = at;
      run_end = next;
    } else {
      finish_run();
      clear_touched(at, static_cast<std::size_t>(next - at));
    }
    at = next;
  }
  finish_run();
}

std::size_t release_zero_pages(char* begin, char* end) {
  if (begin >= end || !sparse_memory_available()) return 0;
  char* low = reinterpret_cast<char*>((address(begin) + kReleaseBytes - 1) / kReleaseBytes * kReleaseBytes);
  char* high = reinterpret_cast<char*>(address(end) / kReleaseBytes * kReleaseBytes);
  if (high <= low) return 0;
  PageWindow states(low, high);
  const std::uintptr_t page = page_size();
  std::size_t released = 0;
  for (char* chunk = low; chunk < high; chunk += kReleaseBytes) {
    // Only the written pages are read (an untouched one reads zero anyway,
    // and reading it would map it); the scan stops at the first value that
    // is not zero, which for most large pages lies in their first bytes.
    bool touched = false, zero = true;
    for (char* at = chunk; at < chunk + kReleaseBytes && zero; at += page) {
      if (states.untouched(address(at) / page)) continue;
      touched = true;
      zero = all_zero(at, page);
    }
    if (touched && zero && madvise(chunk, kReleaseBytes, MADV_DONTNEED) == 0) released += kReleaseBytes;
  }
  return released;
}

UntouchedPages::UntouchedPages(const void* begin, const void* end) {
  if (begin < end && sparse_memory_available()) window_ = std::make_unique<PageWindow>(begin, end);
}

UntouchedPages::~UntouchedPages() = default;

bool UntouchedPages::all(const void* from, const void* to) {
  if (from == to) return true;
  if (window_ == nullptr || from > to) return false;
  return window_->untouched(static_cast<const char*>(from), static_cast<const char*>(to));
}
