#include "core/database/exit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "core/database/file_units.h"

void exit_program(int code) {
  // A run that ends well has everything it wrote on disk: the last lines of a
  // file that cannot take them make the end a failure (the failure handler of
  // the file units reports the file and ends the run with its own status).
  if (code == 0) flush_all_units();
  std::exit(code);
}

void (*early_exit_cleanup)() = nullptr;

void empty_routine() {}

void register_exit_cleanup() { std::atexit(empty_routine); }

namespace {

thread_local std::string_view allocation_label;

// The last refused request: its label (copied, as the label's text may be
// gone once the stack has unwound) and its size.
struct FailedAllocation {
  char what[160] = {};
  std::size_t bytes = 0;
  bool recorded = false;
};
FailedAllocation failed_allocation;

}  // namespace

AllocationLabel::AllocationLabel(std::string_view what) : previous_(allocation_label) { allocation_label = what; }

AllocationLabel::~AllocationLabel() { allocation_label = previous_; }

std::string_view current_allocation_label() { return allocation_label; }

void note_failed_allocation(std::size_t bytes) noexcept {
  FailedAllocation& f = failed_allocation;
  const std::size_t n = std::min(allocation_label.size(), sizeof(f.what) - 1);
  std::memcpy(f.what, allocation_label.data(), n);
  f.what[n] = '\0';
  f.bytes = bytes;
  f.recorded = true;
}

void out_of_memory(std::string_view what) {
  // No allocation here: the memory is short.
  const FailedAllocation& f = failed_allocation;
  if (what.empty() && f.recorded) what = f.what;
  if (what.empty()) what = "a work array of the run";
  std::fprintf(stdout, " Error, out of memory while allocating %.*s", static_cast<int>(what.size()), what.data());
  if (f.recorded && f.bytes > 0) std::fprintf(stdout, " (%zu bytes asked for)", f.bytes);
  std::fputs("\n", stdout);
  flush_all_units();
  std::fflush(nullptr);
  std::exit(1);
}

void install_out_of_memory_handler() {
  static const std::terminate_handler previous = std::set_terminate([] {
    if (const std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::bad_alloc&) {
        out_of_memory();
      } catch (...) {
      }
    }
    if (previous != nullptr) previous();
    std::abort();
  });
}
