// Device runtime services of the GPU layer: device counts and selection,
// free memory and the accounted memory wrappers with their estimate-only
// mode; the checks of every device call and kernel launch are in
// ext/gpu/runtime/gpu_checks.h (included), and this layer installs their
// hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ext/gpu/runtime/gpu_checks.h"
#include "ext/gpu/runtime/qgpu.h"

class CachedAllocator;

// ---------------------------------------------------------- device runtime

// Lowest compute capability (10 x major + minor) the device build runs on.
inline constexpr int kLowestCapability = 75;

struct UsableDevice {
  int device = 0;
  std::uint64_t free_mb = 0;
};

extern int gpu_reserve_mb;

bool gpu_device_capable(const qgpu::DeviceProperties& p);
void gpu_select_device(int device);
int gpu_count_capable_devices(const char* file, int line);
bool gpu_all_devices_have_watchdog();
void gpu_list_usable_devices(std::vector<UsableDevice>& out);
void gpu_set_device_list(const int* ids, int count);
void gpu_get_device_list(std::vector<int>& out);
std::uint64_t gpu_free_memory_mb(int device, int pci_bus);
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
