// Program exit: every path that ends the run goes through exit_program.
#pragma once

#include <cstddef>
#include <string_view>

// Ends the process with exactly this status through the normal termination
// path (handlers registered with atexit run; buffered C streams are flushed).
// Status 0 first flushes every open unit, so that a write failure there goes
// to the unit failure handler (set_unit_failure_handler) instead of being lost.
[[noreturn]] void exit_program(int code);

// Clean-up that an early end of the run owes to a higher layer, called by
// the error exits of input, mesh and set-up before exit_program: the GPU
// bridge sets it to the release of its solver object when it makes one.
// Installed by ext/gpu/public/gpu_solver.cpp (gpu_solver_create).
extern void (*early_exit_cleanup)();
inline void run_early_exit_cleanup() {
  if (early_exit_cleanup != nullptr) early_exit_cleanup();
}

// Registers the exit-time clean-up hook; called once at the start of the run.
void register_exit_cleanup();

// The exit-time hook; it has no work.
void empty_routine();

// ---------------------------------------------------------------- out of memory
//
// Every allocation failure ends the run with " Error, out of memory" and the
// name of what was being allocated, status 1, and what the result files hold
// so far on disk. The name comes from the innermost AllocationLabel of the
// thread that failed; the global operator new records it (with the size
// asked for) when it is about to throw, so the report still has it after the
// stack has unwound.

// Names what the enclosed code allocates while the object lives (the text
// must outlive it); labels nest.
class AllocationLabel {
 public:
  explicit AllocationLabel(std::string_view what);
  ~AllocationLabel();
  AllocationLabel(const AllocationLabel&) = delete;
  AllocationLabel& operator=(const AllocationLabel&) = delete;

 private:
  std::string_view previous_;
};

// The innermost label of this thread (empty when none).
std::string_view current_allocation_label();

// Records a refused request of `bytes` bytes under the current label.
void note_failed_allocation(std::size_t bytes) noexcept;

// Reports the last recorded failure (or `what`, when given) and ends the
// run with status 1 after flushing the open files.
[[noreturn]] void out_of_memory(std::string_view what = {});

// Makes a std::bad_alloc that nothing catches (the main program's, or one
// that leaves a parallel region) end the run through out_of_memory.
void install_out_of_memory_handler();
