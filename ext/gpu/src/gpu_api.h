// Device runtime services of the GPU layer: device counts and selection,
// free memory, the accounted memory wrappers with their estimate-only mode,
// and the checks of every device call and kernel launch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ext/gpu/runtime/qgpu.h"

class CachedAllocator;

// ------------------------------------------------------------ error checks

// Path of "gpu.info"; empty until the solver object exists.
extern std::string gpu_info_path;
extern bool check_after_kernel;
extern bool check_after_copy;

// Writes `text` to the file at `path` ("w": anew, "a": appended). When the
// file cannot be opened or written, says so on stderr (the first time in the
// process) and returns false.
bool write_info_text(const std::string& path, const std::string& text, const char* mode);

// Returns only when status is 0; otherwise reports by kind (out of memory,
// old driver, unsupported device, any other failure with the last state
// written first) and ends the process with status 1.
void check_cuda_call(int status, const char* file, int line);
// After a launch: a pending launch error is reported with the kernel's name;
// with check_after_kernel the device is also waited for.
void check_cuda_kernel(const char* kernel, const char* file, int line);

// The last component of a path: after the last backslash, or after the last
// forward slash when there is none (check_cuda_call); forward slashes only
// when `forward_only` (check_cuda_kernel).
const char* cut_source_path(const char* path, bool forward_only);

// The first thread that reports a fatal GPU failure owns the report and the
// exit; a later one (another worker) waits for the process to end, and a
// second failure in the owner itself ends the process with status 1 at once.
// Returns only in the first caller.
void claim_fatal_report();

// Address texts of the reports (settings of this build).
inline constexpr const char* kSupportPage = "https://quentar.example/support";
inline constexpr const char* kDriverPage = "https://quentar.example/gpu-driver";

// Writes the last state of the run before a general failure ends it; set by
// the core once the model is handed over (null: nothing is written).
extern void (*gpu_results_on_abort)();
// Reports a device number of the command file that is no usable device of
// the machine and ends the run (list -1: the requested device, else the
// device list from 0 and the position in it); installed by the set-up.
extern void (*gpu_absent_device_report)(int list, int position, int device);

#define QGPU_CHECK(call) check_cuda_call((call), __FILE__, __LINE__)

// ---------------------------------------------------------- device runtime

// Lowest compute capability (10 x major + minor) the device build runs on.
inline constexpr int kLowestCapability = 75;

struct UsableDevice {
  int device = 0;
  std::uint64_t free_mb = 0;
};

// The device last selected by gpu_select_device on this thread (-1: none
// yet); per thread, as the runtime's current device is.
extern thread_local int current_device;
extern int gpu_reserve_mb;

bool gpu_device_capable(const qgpu::DeviceProperties& p);
void gpu_select_device(int device);
int gpu_count_capable_devices(const char* file, int line);
bool gpu_all_devices_have_watchdog();
void gpu_list_usable_devices(std::vector<UsableDevice>& out);
void gpu_set_device_list(const int* ids, int count);
void gpu_get_device_list(std::vector<int>& out);
std::uint64_t gpu_free_memory_mb(int device, int pci_bus);
std::int64_t gpu_max_grid_size_x();
// The longest wait for one free-memory probe (60 s; tests shorten it).
extern std::int64_t gpu_probe_timeout_ns;
// The free and total memory of a device from a query on a thread of its own
// that must answer within gpu_probe_timeout_ns; false (and a warning, once)
// for a device that does not, which every later call answers at once.
bool gpu_probe_free_memory(int device, std::size_t& free_bytes, std::size_t& total_bytes);

// Ends the process after the driver-mismatch or no-device message.
[[noreturn]] void gpu_report_driver_mismatch();
[[noreturn]] void gpu_report_no_device();
// Ends the run when a module of the solver object (named in the message)
// finds no device of the object's plan to run on: the fatal report's
// message on stderr and in gpu.info, status 1.
[[noreturn]] void gpu_report_devices_busy(const char* module);

// --------------------------------------------------------- memory wrappers

extern bool estimate_mode;
extern std::uint64_t device_bytes_total;

void* gpu_malloc_device(std::int64_t count, int size, const char* file, int line);
void* gpu_malloc_pinned(std::int64_t count, int size, const char* file, int line);
void* gpu_malloc_paged(std::int64_t bytes, const char* file, int line);
void gpu_free_device(void* pointer, const char* file, int line);
void gpu_free_pinned(void* pointer, const char* file, int line);
void gpu_free_paged(void* pointer);
void gpu_reserve_sort_buffer(std::int64_t count, CachedAllocator& allocator, const char* file, int line);
void gpu_memset_device(int value, std::int64_t count, int size, void* pointer, const char* file, int line);
void gpu_pin_host(void* pointer, std::int64_t count, int size, const char* file, int line);
// Releases a range gpu_pin_host pinned (nothing when `pointer` is not one).
void gpu_unpin_host(void* pointer, const char* file, int line);

// A host array that device copies use, kept pinned: when the array moves or
// grows, its old range is released before the new one is pinned (a driver
// refuses a range that overlaps one still registered).
class PinnedHost {
 public:
  void keep(void* pointer, std::int64_t count, int size, const char* file, int line);
  void release(const char* file, int line);

 private:
  void* pointer_ = nullptr;
  std::uint64_t bytes_ = 0;
};
std::uint64_t gpu_estimate_mb(const char* file);
std::uint64_t gpu_device_bytes_total();
