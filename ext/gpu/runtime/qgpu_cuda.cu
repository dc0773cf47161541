// CUDA back end of the device API: each call forwards to the CUDA runtime.
#include <cuda_runtime.h>

#include "ext/gpu/runtime/qgpu.h"

#include <cstring>

namespace qgpu {
namespace {

cudaMemcpyKind kind_of(CopyKind kind) {
  switch (kind) {
    case CopyKind::HostToHost: return cudaMemcpyHostToHost;
    case CopyKind::HostToDevice: return cudaMemcpyHostToDevice;
    case CopyKind::DeviceToHost: return cudaMemcpyDeviceToHost;
    case CopyKind::DeviceToDevice: return cudaMemcpyDeviceToDevice;
    default: return cudaMemcpyDefault;
  }
}

Status status(cudaError_t e) { return static_cast<Status>(e); }

}  // namespace

const char* backend_name() { return "cuda"; }

Status get_device_count(int* count) {
  *count = 0;
  return status(cudaGetDeviceCount(count));
}

Status get_device_properties(DeviceProperties* p, int device) {
  cudaDeviceProp prop{};
  const cudaError_t e = cudaGetDeviceProperties(&prop, device);
  if (e != cudaSuccess) return status(e);
  *p = DeviceProperties{};
  std::strncpy(p->name, prop.name, sizeof(p->name) - 1);
  p->major = prop.major;
  p->minor = prop.minor;
  p->pci_bus = prop.pciBusID;
  p->multiprocessors = prop.multiProcessorCount;
  p->max_grid_x = prop.maxGridSize[0];
  p->total_bytes = prop.totalGlobalMem;
  p->tcc = prop.tccDriver;
  // Clock rate and run-time limit are attributes since CUDA 13.
  cudaDeviceGetAttribute(&p->clock_khz, cudaDevAttrClockRate, device);
  cudaDeviceGetAttribute(&p->watchdog, cudaDevAttrKernelExecTimeout, device);
  return kSuccess;
}

Status set_device(int device) { return status(cudaSetDevice(device)); }
Status get_device(int* device) { return status(cudaGetDevice(device)); }
Status mem_get_info(std::size_t* free_bytes, std::size_t* total_bytes) {
  return status(cudaMemGetInfo(free_bytes, total_bytes));
}
Status device_synchronize() { return status(cudaDeviceSynchronize()); }
Status device_reset() { return status(cudaDeviceReset()); }
Status can_access_peer(int* can, int device, int peer) { return status(cudaDeviceCanAccessPeer(can, device, peer)); }
Status enable_peer_access(int peer) { return status(cudaDeviceEnablePeerAccess(peer, 0)); }
Status driver_get_version(int* version) { return status(cudaDriverGetVersion(version)); }
Status runtime_get_version(int* version) { return status(cudaRuntimeGetVersion(version)); }
Status get_last_error() { return status(cudaGetLastError()); }
const char* error_string(Status s) { return cudaGetErrorString(static_cast<cudaError_t>(s)); }

Status malloc_device(void** pointer, std::size_t bytes) { return status(cudaMalloc(pointer, bytes)); }
Status free_device(void* pointer) { return status(cudaFree(pointer)); }
Status malloc_host(void** pointer, std::size_t bytes) { return status(cudaMallocHost(pointer, bytes)); }
Status free_host(void* pointer) { return status(cudaFreeHost(pointer)); }
Status host_register(void* pointer, std::size_t bytes, unsigned flags) {
  return status(cudaHostRegister(pointer, bytes, flags));
}
Status host_unregister(void* pointer) { return status(cudaHostUnregister(pointer)); }
Status memcpy(void* destination, const void* source, std::size_t bytes, CopyKind kind) {
  return status(cudaMemcpy(destination, source, bytes, kind_of(kind)));
}
Status memcpy_async(void* destination, const void* source, std::size_t bytes, CopyKind kind, Stream stream) {
  return status(cudaMemcpyAsync(destination, source, bytes, kind_of(kind), static_cast<cudaStream_t>(stream)));
}
Status memcpy_peer(void* destination, int destination_device, const void* source, int source_device,
                   std::size_t bytes) {
  return status(cudaMemcpyPeer(destination, destination_device, source, source_device, bytes));
}
Status memset(void* pointer, int value, std::size_t bytes) { return status(cudaMemset(pointer, value, bytes)); }
Status memset_async(void* pointer, int value, std::size_t bytes, Stream stream) {
  return status(cudaMemsetAsync(pointer, value, bytes, static_cast<cudaStream_t>(stream)));
}

Status stream_create(Stream* stream) {
  cudaStream_t s = nullptr;
  const cudaError_t e = cudaStreamCreate(&s);
  *stream = s;
  return status(e);
}
Status stream_destroy(Stream stream) { return status(cudaStreamDestroy(static_cast<cudaStream_t>(stream))); }
Status stream_synchronize(Stream stream) {
  return status(cudaStreamSynchronize(static_cast<cudaStream_t>(stream)));
}
Status event_create(Event* event) {
  cudaEvent_t e = nullptr;
  const cudaError_t r = cudaEventCreate(&e);
  *event = e;
  return status(r);
}
Status event_destroy(Event event) { return status(cudaEventDestroy(static_cast<cudaEvent_t>(event))); }
Status event_record(Event event, Stream stream) {
  return status(cudaEventRecord(static_cast<cudaEvent_t>(event), static_cast<cudaStream_t>(stream)));
}
Status event_synchronize(Event event) { return status(cudaEventSynchronize(static_cast<cudaEvent_t>(event))); }
Status event_elapsed_time(float* milliseconds, Event start, Event end) {
  return status(cudaEventElapsedTime(milliseconds, static_cast<cudaEvent_t>(start), static_cast<cudaEvent_t>(end)));
}
float copy_budget_ms(float measured) { return measured; }
Status stream_wait_event(Stream stream, Event event) {
  return status(cudaStreamWaitEvent(static_cast<cudaStream_t>(stream), static_cast<cudaEvent_t>(event), 0));
}

// The device checks the configuration itself at the launch.
bool launch_check(Dim3, Dim3, std::size_t) { return true; }

}  // namespace qgpu
