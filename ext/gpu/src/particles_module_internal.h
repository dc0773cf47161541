// Shared pieces of the device particle module: the rows of its timing
// table, byte counts, the row timer and the checked upload, used by the
// set-up (particles_module.cpp) and the step (particles_module_step.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/module_timing.h"

namespace particles_module_detail {

inline constexpr int kRowDynGrid = 0, kRowSetup = 1, kRowVelocity = 2, kRowSph = 3, kRowFlow = 4, kRowCollision = 5,
                     kRowUpdate = 6, kRowStructure = 7;
inline constexpr const char* kRowNames[8] = {"dyngrid", "setup",     "velocity", "sph",
                                             "flow",    "collision", "update",   "structure"};
// Print order of the rows.
inline constexpr int kPrintOrder[8] = {kRowDynGrid, kRowSetup,    kRowFlow,   kRowCollision,
                                       kRowSph,     kRowVelocity, kRowUpdate, kRowStructure};

inline std::size_t bytes_of(std::int64_t count, std::size_t size) {
  return count > 0 ? static_cast<std::size_t>(count) * size : 0;
}

// Timer of one column of a row, started on construction, stopped and added
// on destruction.
class RowTimer {
 public:
  explicit RowTimer(TimerSlot* slot) : slot_(slot) { module_timer_start(slot_); }
  ~RowTimer() { timer_stop_record(*slot_); }
  RowTimer(const RowTimer&) = delete;
  RowTimer& operator=(const RowTimer&) = delete;

 private:
  TimerSlot* slot_;
};

// Checked upload of `bytes` host bytes to the device; `file` and `line`
// name the caller in an error report.
inline void upload(void* device, const void* host, std::size_t bytes, const char* file, int line) {
  if (bytes > 0 && device != nullptr && host != nullptr)
    check_cuda_call(qgpu::memcpy(device, host, bytes, qgpu::CopyKind::HostToDevice), file, line);
}

}  // namespace particles_module_detail
