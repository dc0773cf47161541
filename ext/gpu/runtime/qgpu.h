// The device API of the GPU layer: the small set of device runtime calls the
// solver layer makes, with two implementations behind it. The CUDA back end
// (qgpu_cuda.cu, built by nvcc) forwards every call to the CUDA runtime; the
// host back end (qgpu_host.cpp) runs the same calls on the CPU with emulated
// devices that have their own memory arenas, budgets, streams and injected
// faults. Status numbers are the CUDA runtime's where the reports print them.
//
// The host back end reports no device unless the development setting
// QUENTAR_GPU_EMULATION switches emulation on, e.g.
//   QUENTAR_GPU_EMULATION="devices=3,memory_mb=64,fail=malloc:2:2"
// (see qgpu_host.cpp for every key). Only the host back end reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qgpu {

using Status = int;
inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorInvalidValue = 1;
inline constexpr Status kErrorMemoryAllocation = 2;
inline constexpr Status kErrorInsufficientDriver = 35;
inline constexpr Status kErrorNoDevice = 100;
inline constexpr Status kErrorInvalidDevice = 101;
inline constexpr Status kErrorNoKernelImage = 209;
inline constexpr Status kErrorLaunchFailure = 719;
inline constexpr Status kErrorInvalidConfiguration = 9;
inline constexpr Status kErrorPeerAccessAlreadyEnabled = 704;
inline constexpr Status kErrorHostMemoryAlreadyRegistered = 712;
inline constexpr Status kErrorHostMemoryNotRegistered = 713;

using Stream = void*;  // null: the device's default stream
using Event = void*;

enum class CopyKind : int { HostToHost = 0, HostToDevice = 1, DeviceToHost = 2, DeviceToDevice = 3, Default = 4 };

struct DeviceProperties {
  char name[256] = {};
  int major = 0;
  int minor = 0;
  int pci_bus = 0;
  int multiprocessors = 0;
  int clock_khz = 0;          // attribute query: the field left the CUDA 13 properties
  int watchdog = 0;           // kernel run-time limit of a display device
  int tcc = 0;                // compute driver model
  std::int64_t max_grid_x = 0;
  std::uint64_t total_bytes = 0;
};

struct Dim3 {
  unsigned x = 1, y = 1, z = 1;
};

// Which back end this program links: "cuda" or "host".
const char* backend_name();

Status get_device_count(int* count);
Status get_device_properties(DeviceProperties* properties, int device);
Status set_device(int device);
Status get_device(int* device);
Status mem_get_info(std::size_t* free_bytes, std::size_t* total_bytes);
Status device_synchronize();
Status device_reset();
Status can_access_peer(int* can, int device, int peer);
Status enable_peer_access(int peer);
Status driver_get_version(int* version);
Status runtime_get_version(int* version);
Status get_last_error();
const char* error_string(Status status);

Status malloc_device(void** pointer, std::size_t bytes);
Status free_device(void* pointer);
Status malloc_host(void** pointer, std::size_t bytes);
Status free_host(void* pointer);
// Pins a host range for fast copies; a range that overlaps one still
// registered is refused (kErrorHostMemoryAlreadyRegistered).
Status host_register(void* pointer, std::size_t bytes, unsigned flags);
// Releases a range host_register pinned (by its start).
Status host_unregister(void* pointer);
Status memcpy(void* destination, const void* source, std::size_t bytes, CopyKind kind);
Status memcpy_async(void* destination, const void* source, std::size_t bytes, CopyKind kind, Stream stream);
Status memcpy_peer(void* destination, int destination_device, const void* source, int source_device,
                   std::size_t bytes);
Status memset(void* pointer, int value, std::size_t bytes);
Status memset_async(void* pointer, int value, std::size_t bytes, Stream stream);

Status stream_create(Stream* stream);
Status stream_destroy(Stream stream);
Status stream_synchronize(Stream stream);
Status event_create(Event* event);
Status event_destroy(Event event);
Status event_record(Event event, Stream stream);
Status event_synchronize(Event event);
Status stream_wait_event(Stream stream, Event event);
// Milliseconds between two recorded events (both complete).
Status event_elapsed_time(float* milliseconds, Event start, Event end);

// The time budget of the element modules' state copies that overlap the
// force kernels, from `measured` (milliseconds the first force step took,
// with its margin): on a device the measured time; on the host back end the
// fixed setting copy_budget, so what is copied never depends on the speed
// of the emulating machine (its events measure no time).
float copy_budget_ms(float measured);

// Checks a launch configuration as a device would (block at most 1024
// threads, grid x below 2^31, y and z at most 65535, shared memory at most
// 48 KB) and leaves the error pending for get_last_error when it fails.
// Returns true when the kernel may run.
bool launch_check(Dim3 grid, Dim3 block, std::size_t shared_bytes);

}  // namespace qgpu
