#include "ext/gpu/public/gpu_solver.h"

#include <cstdlib>
#include <string>

#include "core/database/exit.h"
#include "core/mesh/model_scans.h"
#include "ext/gpu/public/gpu_output_bridge.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/quentar_solver.h"

namespace {

// The solver pointer: the only state of the bridge. A plain pointer: an
// object still alive when the process exits is left to the exit (a worker
// thread that ends the process must not run the destructor that joins it).
GpuSolver* gpu_solver = nullptr;

// Also on the exit paths that skip the destructor (every error exit): the
// raised clocks must not outlive the run.
void flush_gpu_info_at_exit() {
  if (gpu_solver == nullptr) return;
  gpu_solver->flush_info_at_exit();
  gpu_solver->reset_application_clocks();
}

}  // namespace

void gpu_solver_create(int nodes, const char* version_text, const char* output_folder, int gpu_count,
                       int requested_device, int planner_mode, const std::int32_t* device_lists, int flags,
                       int option_word, int /*benchmark*/, int report_switch) {
  GpuDeviceLists lists{};
  for (int k = 0; k < kGpuDeviceListCount; ++k)
    for (int j = 0; j < kGpuDeviceListLength; ++j) lists.id[k][j] = device_lists[k * kGpuDeviceListLength + j];
  gpu_solver_destroy();
  gpu_solver = new GpuSolver(nodes, gpu_count, lists, requested_device, planner_mode, flags,
                                           option_word, report_switch, version_text, output_folder);
  early_exit_cleanup = gpu_solver_destroy;
  download_element_stresses = [](int type, double* host) { gpu_get_element_field_d(type, GPU_STRESS, host); };
  element_processing_on_devices = gpu_element_processing;
  // Registered once per process, whatever the number of objects made.
  static const bool registered = std::atexit(flush_gpu_info_at_exit) == 0;
  (void)registered;
}

int gpu_solver_setup() {
  if (gpu_solver == nullptr) return -1;
  return gpu_solver->build_modules();
}

void gpu_solver_destroy() {
  GpuSolver* solver = gpu_solver;
  gpu_solver = nullptr;
  delete solver;
}

bool gpu_solver_exists() { return gpu_solver != nullptr; }

GpuSolver* gpu_solver_object() { return gpu_solver; }

void gpu_memory_mb(int& mb) {
  mb += static_cast<int>(gpu_device_bytes_total() >> 20);
  if (gpu_solver == nullptr) return;
  mb += static_cast<int>(gpu_solver->general_estimate_mb() + gpu_solver->context_mb());
  if (mb < 1) mb = 1;
}

int gpu_solver_device_count() {
  return gpu_solver == nullptr ? 0 : static_cast<int>(gpu_solver->device_count());
}
