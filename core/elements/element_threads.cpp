#include "core/elements/element_threads.h"

#include <vector>

namespace {

std::vector<std::byte> scratch[static_cast<int>(TeamScratch::count)];

void* grow(TeamScratch slot, std::size_t bytes) {
  std::vector<std::byte>& v = scratch[static_cast<int>(slot)];
  // Doubles and 64-bit integers live here: keep the length a multiple of 8
  // and at least 8, so the address is never null.
  const std::size_t wanted = (bytes + 15) / 8 * 8;
  if (v.size() < wanted) v.resize(wanted);
  return v.data();
}

}  // namespace

int stage_thread_limit() {
#if defined(_OPENMP)
  return omp_get_max_threads();
#else
  return 1;
#endif
}

bool element_stage_threads_pay(std::int64_t elements) {
  return elements >= kParallelElements && stage_thread_limit() > 1;
}

bool node_stage_threads_pay(std::int64_t nodes) { return nodes >= kParallelNodes && stage_thread_limit() > 1; }

void* team_scratch(TeamScratch slot, std::size_t bytes) {
  void* p = nullptr;
  QUENTAR_PRAGMA(omp single copyprivate(p))
  p = grow(slot, bytes);
  return p;
}
