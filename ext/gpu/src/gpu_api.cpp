/*
 * Finds usable CUDA devices, measures their free memory, and wraps device and host allocation so
 * the process knows what it holds. Free memory is asked on a separate thread, because a query may
 * hang. The allocation wrappers record size and call site in one process-wide registry; the free
 * wrappers look the pointer up there and mark its record spent by zeroing the bytes. In
 * estimate_mode device requests are recorded without allocating, and gpu_estimate_mb later sums
 * them by source file. Error reports read the device total through a hook that takes the registry
 * lock, so checked device calls must not run under that lock.
 */
#include "ext/gpu/src/gpu_api.h"

#include "ext/gpu/src/thread_worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/database/exit.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/nvml.h"

int gpu_reserve_mb = 0;
// Keep this unchanged between an allocation and its release: gpu_free_device and gpu_free_pinned
// do nothing while it is set, so a real pointer passed to them then stays allocated.
bool estimate_mode = false;
// Guarded by Registries::lock; other code should read it through gpu_device_bytes_total.
std::uint64_t device_bytes_total = 0;
std::int64_t gpu_probe_timeout_ns = 60'000'000'000;

namespace {

// The reports of the device-call checks (ext/gpu/runtime) read the
// accounted device memory and the worker state through their hooks: set
// before main, so that every report of the process sees them.
[[maybe_unused]] const bool check_hooks_installed = [] {
  gpu_accounted_device_bytes = gpu_device_bytes_total;
  gpu_on_worker_thread = on_worker_thread;
  return true;
}();

// ------------------------------------------------------------ registries

struct AllocationRecord {
  void* ptr = nullptr;
  // 0 marks a record as freed or already counted in an estimate. Records are not erased, so an
  // address that is handed out again can appear in several of them, and lookups must skip the
  // spent ones.
  std::uint64_t bytes = 0;
  const char* file = nullptr;
  int line = 0;
};

struct Registries {
  // Guards the four record lists, devices_in_use and device_bytes_total. It is not recursive, and
  // the report hook takes it, so a check_cuda_call that fails while this lock is held could block
  // on itself.
  std::mutex lock;
  std::vector<AllocationRecord> device, pinned, paged, estimate;
  // Separate from lock because pinning and unpinning hold it across their checked device call; the
  // report hook does not need this one.
  std::mutex pinned_ranges_lock;
  std::vector<std::pair<void*, std::uint64_t>> pinned_ranges;
  std::vector<int> devices_in_use;
};

// Lives for the whole process (never destroyed: workers may allocate while
// the process exits).
Registries& registries() {
  static Registries* r = new Registries;
  return *r;
}

// Room for two 8-byte values in front of each pinned or paged block. Callers get the address 16
// bytes past the real start, and the free wrappers add the same offset when they compare.
constexpr std::size_t kHostHeader = 16;

// Bytes of `count` items of `size` bytes; a negative count or size, or a
// product past 2^63, is a bad argument of the call at file/line.
std::uint64_t byte_count(std::int64_t count, std::int64_t size, const char* file, int line) {
  std::int64_t bytes = 0;
  // The sign tests are needed besides the overflow test: -2 items of -3 bytes would otherwise pass
  // as 6 bytes.
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &bytes))
    check_cuda_call(qgpu::kErrorInvalidValue, file, line);
  return static_cast<std::uint64_t>(bytes);
}

// Callers pass the list size under the registry lock, before they append, so the index equals the
// position of the new record. The free wrappers do not read the header; they search by address.
void write_header(char* block, std::uint64_t index, std::uint64_t bytes) {
  std::memcpy(block, &index, 8);
  std::memcpy(block + 8, &bytes, 8);
}

}  // namespace

// ---------------------------------------------------------- device runtime

bool gpu_device_capable(const qgpu::DeviceProperties& p) {
  // Without this test the pair would pass the comparison below, as 10 * 9999 + 9999 is far above
  // 75.
  if (p.major == 9999 && p.minor == 9999) return false;
  // Capability 7.5 gives 75 and passes; 7.0 gives 70 and does not.
  return 10 * p.major + p.minor >= kLowestCapability;
}

// current_device caches the selection, with -1 for not yet read. Selecting a device on the same
// thread without going through here would leave the cache stale, and a needed switch could be
// skipped.
void gpu_select_device(int device) {
  if (current_device == -1) qgpu::get_device(&current_device);
  if (device != current_device) {
    check_cuda_call(qgpu::set_device(device), __FILE__, __LINE__);
    current_device = device;
  }
}

int gpu_count_capable_devices(const char* file, int line) {
  int count = 0;
  const qgpu::Status s = qgpu::get_device_count(&count);
  // No device at all is an answer (0), not a failure.
  if (s == qgpu::kErrorNoDevice) return 0;
  check_cuda_call(s, file, line);
  int capable = 0;
  for (int d = 0; d < count; ++d) {
    qgpu::DeviceProperties p;
    check_cuda_call(qgpu::get_device_properties(&p, d), file, line);
    if (gpu_device_capable(p)) ++capable;
  }
  return capable;
}

// Stops at the first capable device without a watchdog. With no device, or no capable one, the
// answer is true.
bool gpu_all_devices_have_watchdog() {
  int count = 0;
  const qgpu::Status s = qgpu::get_device_count(&count);
  if (s == qgpu::kErrorNoDevice) return true;
  check_cuda_call(s, __FILE__, __LINE__);
  for (int d = 0; d < count; ++d) {
    qgpu::DeviceProperties p;
    check_cuda_call(qgpu::get_device_properties(&p, d), __FILE__, __LINE__);
    if (gpu_device_capable(p) && p.watchdog == 0) return false;
  }
  return true;
}

void gpu_report_driver_mismatch() {
  claim_fatal_report();
  std::fprintf(stderr, " Error: CUDA Driver and Runtime version may be mismatched.\n");
  std::fprintf(stderr, "        Please, visit %s and download the latest driver.\n", kDriverPage);
  std::exit(1);
}

void gpu_report_devices_busy(const char* module) {
  claim_fatal_report();
  const std::string text =
      std::string(" Error: All CUDA 3.5 (or higher) capable devices are either busy or unavailable (") + module +
      ").\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  append_gpu_info("[ CUDA ERROR ]\n\n" + text + "\n");
  exit_program(1);
}

void gpu_report_no_device() {
  claim_fatal_report();
  std::fprintf(stderr, " Error: No device supporting CUDA\n");
  std::exit(1);
}

namespace {

// One probe's answer; shared with the probe thread, which may outlive the
// wait when it hangs.
struct ProbeSlot {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false;
  std::size_t free_bytes = 0;
  std::size_t used_bytes = 0;
};

// Probe threads that did not answer in time: owned here for the rest of the
// process (the list is never destroyed, so no running thread object is
// destroyed at exit); they end with the process.
struct HungProbes {
  std::mutex lock;
  std::vector<std::thread> threads;
  std::vector<int> devices;
};

HungProbes& hung_probes() {
  static HungProbes* h = new HungProbes;
  return *h;
}

}  // namespace

// False means a timeout, now or in an earlier call. If the device cannot be selected, the probe
// still answers: the result is true with both sizes 0, so callers must also look at the sizes.
bool gpu_probe_free_memory(int device, std::size_t& free_bytes, std::size_t& total_bytes) {
  free_bytes = total_bytes = 0;
  HungProbes& hung = hung_probes();
  {
    std::lock_guard<std::mutex> guard(hung.lock);
    if (std::find(hung.devices.begin(), hung.devices.end(), device) != hung.devices.end()) return false;
  }
  // The probe thread holds its own reference to the slot, so an answer that comes after this
  // function has returned still lands in live memory. Locals captured by reference would be gone
  // by then.
  auto slot = std::make_shared<ProbeSlot>();
  std::thread probe([slot, device] {
    std::size_t free_now = 0, total = 0;
    if (qgpu::set_device(device) == qgpu::kSuccess) qgpu::mem_get_info(&free_now, &total);
    std::lock_guard<std::mutex> guard(slot->lock);
    slot->free_bytes = free_now;
    slot->used_bytes = total - free_now;
    slot->done = true;
    slot->done_signal.notify_all();
  });
  bool answered = false;
  {
    std::unique_lock<std::mutex> guard(slot->lock);
    // The predicate covers a probe that finished before the wait began, whose notification would
    // be missed, as well as spurious wake-ups.
    answered = slot->done_signal.wait_for(guard, std::chrono::nanoseconds(gpu_probe_timeout_ns),
                                          [&] { return slot->done; });
    if (answered) {
      free_bytes = slot->free_bytes;
      total_bytes = slot->free_bytes + slot->used_bytes;
    }
  }
  if (answered) {
    probe.join();
    return true;
  }
  // A device that does not answer is left out from here on (its later
  // queries answer at once with no memory), whatever its probe writes to its
  // own slot later.
  std::fprintf(stderr, " Warning: device %d did not answer the free memory query in time; it is not used.\n", device);
  std::lock_guard<std::mutex> guard(hung.lock);
  hung.devices.push_back(device);
  // Moved rather than dropped: destroying a joinable std::thread calls std::terminate, and joining
  // it would wait on the hung query.
  hung.threads.push_back(std::move(probe));
  return false;
}

// Works in two passes, memory first and then the choice. A failed device count other than an
// insufficient driver is treated as no device, which ends the process.
void gpu_list_usable_devices(std::vector<UsableDevice>& out) {
  out.clear();
  int count = 0;
  const qgpu::Status s = qgpu::get_device_count(&count);
  if (s == qgpu::kErrorInsufficientDriver) gpu_report_driver_mismatch();
  if (s != qgpu::kSuccess) count = 0;
  if (count == 0) gpu_report_no_device();
  std::vector<std::size_t> free_memory(static_cast<std::size_t>(count), 0);
  for (int d = 0; d < count; ++d) {
    qgpu::DeviceProperties p;
    if (qgpu::get_device_properties(&p, d) != qgpu::kSuccess || !gpu_device_capable(p)) continue;
    std::size_t total = 0;
    // The result can be ignored: a device that times out keeps 0 here, and the second pass skips
    // it like an incapable one.
    gpu_probe_free_memory(d, free_memory[static_cast<std::size_t>(d)], total);
  }
  const bool all_display = gpu_all_devices_have_watchdog();
  for (int d = 0; d < count; ++d) {
    const std::size_t free_bytes = free_memory[static_cast<std::size_t>(d)];
    if (free_bytes == 0) continue;
    qgpu::DeviceProperties p;
    check_cuda_call(qgpu::get_device_properties(&p, d), __FILE__, __LINE__);
    std::uint64_t free_mb = free_bytes >> 20;
    // A watchdog device is left out when there are at least two devices and some capable one has
    // no watchdog. With a watchdog on device 0 but not on device 1, just device 1 is listed; with
    // one on both, both stay.
    if (p.watchdog != 0 && !all_display && count >= 2) free_mb = 0;
    if (free_mb != 0) out.push_back({d, free_mb});
  }
}

void gpu_set_device_list(const int* ids, int count) {
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  r.devices_in_use.clear();
  for (int k = 0; k < count; ++k) r.devices_in_use.push_back(ids[k]);
}

void gpu_get_device_list(std::vector<int>& out) {
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  out = r.devices_in_use;
}

std::uint64_t gpu_free_memory_mb(int device, int pci_bus) {
  bool tcc = false;
  if (nvml_available()) {
    std::uint64_t free_mb = 0;
    int driver_model = -1;
    nvml_device_memory(pci_bus, free_mb, driver_model);
    // For driver model 1 the NVML figure is not used; the probe below supplies the free memory,
    // and the reserve is taken off it.
    if (driver_model != 1) return free_mb;
    tcc = true;
  }
  std::size_t free_bytes = 0, total = 0;
  if (!gpu_probe_free_memory(device, free_bytes, total)) return 0;
  std::uint64_t mb = free_bytes >> 20;
  // Compared before subtracting because mb is unsigned: 300 MB free with a reserve of 500 must
  // give 0, not wrap to a huge number.
  if (tcc) mb = mb > static_cast<std::uint64_t>(gpu_reserve_mb) ? mb - gpu_reserve_mb : 0;
  return mb;
}

// --------------------------------------------------------- memory wrappers

void* gpu_malloc_device(std::int64_t count, int size, const char* file, int line) {
  const std::uint64_t bytes = byte_count(count, size, file, line);
  Registries& r = registries();
  if (estimate_mode) {
    std::lock_guard<std::mutex> guard(r.lock);
    // The size is filed under the caller's source file, the key gpu_estimate_mb sums by. The
    // caller gets null and must not use it as memory.
    r.estimate.push_back({nullptr, bytes, file, line});
    return nullptr;
  }
  void* pointer = nullptr;
  // Done before the lock is taken, so a failure report can read the total, and the total grows
  // just for memory that was obtained.
  check_cuda_call(qgpu::malloc_device(&pointer, bytes), file, line);
  std::lock_guard<std::mutex> guard(r.lock);
  device_bytes_total += bytes;
  r.device.push_back({pointer, bytes, file, line});
  return pointer;
}

void* gpu_malloc_pinned(std::int64_t count, int size, const char* file, int line) {
  // Host memory does not enter the estimate, so nothing is recorded here.
  if (estimate_mode) return nullptr;
  const std::uint64_t bytes = byte_count(count, size, file, line);
  void* block = nullptr;
  check_cuda_call(qgpu::malloc_host(&block, bytes + kHostHeader), file, line);
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  write_header(static_cast<char*>(block), r.pinned.size(), bytes);
  r.pinned.push_back({block, bytes, file, line});
  return static_cast<char*>(block) + kHostHeader;
}

void* gpu_malloc_paged(std::int64_t bytes, const char* file, int line) {
  if (estimate_mode) return nullptr;
  const std::uint64_t n = byte_count(bytes, 1, file, line);
  auto* block = static_cast<char*>(std::malloc(n + kHostHeader));
  // A host allocation that fails is reported like a device one.
  if (block == nullptr) check_cuda_call(qgpu::kErrorMemoryAllocation, file, line);
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  write_header(block, r.paged.size(), n);
  r.paged.push_back({block, n, file, line});
  return block + kHostHeader;
}

// A pointer without a live record is ignored, which also covers a second free of the same pointer.
void gpu_free_device(void* pointer, const char* file, int line) {
  if (estimate_mode || pointer == nullptr) return;
  Registries& r = registries();
  std::uint64_t bytes = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (AllocationRecord& a : r.device) {
      if (a.ptr != pointer || a.bytes == 0) continue;
      bytes = a.bytes;
      // Spent before the device call: once the memory is freed, another thread may be given the
      // same address, and its new record must then be the one live match.
      a.bytes = 0;
      device_bytes_total -= bytes;
      break;
    }
  }
  if (bytes != 0) check_cuda_call(qgpu::free_device(pointer), file, line);
}

void gpu_free_pinned(void* pointer, const char* file, int line) {
  if (estimate_mode || pointer == nullptr) return;
  Registries& r = registries();
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (AllocationRecord& a : r.pinned) {
      if (static_cast<char*>(a.ptr) + kHostHeader != pointer || a.bytes == 0) continue;
      block = a.ptr;
      a.bytes = 0;
      break;
    }
  }
  if (block != nullptr) check_cuda_call(qgpu::free_host(block), file, line);
}

// Unlike the device and pinned versions this one does not look at estimate_mode, and it can free
// under the lock because std::free makes no checked call.
void gpu_free_paged(void* pointer) {
  if (pointer == nullptr) return;
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  for (AllocationRecord& a : r.paged) {
    if (static_cast<char*>(a.ptr) + kHostHeader != pointer || a.bytes == 0) continue;
    std::free(a.ptr);
    a.bytes = 0;
    return;
  }
}

void gpu_reserve_sort_buffer(std::int64_t count, CachedAllocator& allocator, const char* file, int line) {
  // Four bytes per item plus a fixed part: 1000 items ask for 4000 + 70144 = 74144 bytes.
  const std::uint64_t bytes = byte_count(count, 4, file, line) + 70'144;
  Registries& r = registries();
  if (estimate_mode) {
    std::lock_guard<std::mutex> guard(r.lock);
    r.estimate.push_back({nullptr, bytes, file, line});
    return;
  }
  {
    std::lock_guard<std::mutex> guard(r.lock);
    device_bytes_total += bytes;
  }
  char* block = nullptr;
  // The allocator signals failure by exception; both kinds are turned into the usual status report
  // with the caller's file and line.
  try {
    block = allocator.allocate(static_cast<std::ptrdiff_t>(bytes));
  } catch (const std::bad_alloc&) {
    check_cuda_call(qgpu::kErrorMemoryAllocation, file, line);
  } catch (const std::system_error& e) {
    check_cuda_call(e.code().value(), file, line);
  }
  // The block goes back to the allocator at once, but its bytes stay in device_bytes_total.
  allocator.deallocate(block, bytes);
}

void gpu_memset_device(int value, std::int64_t count, int size, void* pointer, const char* file, int line) {
  const std::uint64_t bytes = byte_count(count, size, file, line);
  check_cuda_call(qgpu::memset(pointer, value, bytes), file, line);
}

void gpu_pin_host(void* pointer, std::int64_t count, int size, const char* file, int line) {
  const std::uint64_t bytes = byte_count(count, size, file, line);
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.pinned_ranges_lock);
  // A start address that is already pinned keeps its first registration, whatever size is asked
  // now. To grow a range, unpin it first, as PinnedHost::keep does.
  for (const auto& range : r.pinned_ranges)
    if (range.first == pointer) return;
  check_cuda_call(qgpu::host_register(pointer, bytes, 1), file, line);
  r.pinned_ranges.emplace_back(pointer, bytes);
}

void gpu_unpin_host(void* pointer, const char* file, int line) {
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.pinned_ranges_lock);
  const auto it = std::find_if(r.pinned_ranges.begin(), r.pinned_ranges.end(),
                               [pointer](const auto& range) { return range.first == pointer; });
  if (it == r.pinned_ranges.end()) return;
  r.pinned_ranges.erase(it);
  check_cuda_call(qgpu::host_unregister(pointer), file, line);
}

void PinnedHost::keep(void* pointer, std::int64_t count, int size, const char* file, int line) {
  const std::uint64_t bytes = byte_count(count, size, file, line);
  // A smaller request at the same address keeps the larger range: after 800 bytes, 400 changes
  // nothing, while 1600 releases and pins again. A null pointer or zero size ends with nothing
  // pinned.
  if (pointer == pointer_ && bytes <= bytes_) return;
  release(file, line);
  if (pointer == nullptr || bytes == 0) return;
  gpu_pin_host(pointer, count, size, file, line);
  pointer_ = pointer;
  bytes_ = bytes;
}

void PinnedHost::release(const char* file, int line) {
  if (pointer_ != nullptr) gpu_unpin_host(pointer_, file, line);
  pointer_ = nullptr;
  bytes_ = 0;
}

std::uint64_t gpu_estimate_mb(const char* file) {
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  std::uint64_t sum = 0;
  for (AllocationRecord& a : r.estimate) {
    if (a.bytes == 0 || a.file == nullptr || std::strcmp(a.file, file) != 0) continue;
    sum += a.bytes;
    // Each record counts once, so a second call for the same file returns just what was requested
    // in between.
    a.bytes = 0;
  }
  // Rounds the sum up to whole 2 MB blocks: 3,000,000 bytes make 2 blocks, so 4 is returned; a sum
  // of 0 gives 0.
  return 2 * ((sum + 2'097'151) / 2'097'152);
}

std::uint64_t gpu_device_bytes_total() {
  Registries& r = registries();
  std::lock_guard<std::mutex> guard(r.lock);
  return device_bytes_total;
}
