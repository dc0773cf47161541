// Host back end of the device API: emulated devices on the CPU.
//
// Nothing is emulated unless the environment setting QUENTAR_GPU_EMULATION
// asks for it (a development and test setting read only here); without it
// the back end behaves like a machine without a GPU (no device, status 100).
// Keys, separated by commas:
//   devices=N          number of emulated devices (0 to 16)
//   memory_mb=M        memory budget of each device in MB (default 4096);
//                      M0:M1:... gives devices 0, 1, ... their own budgets
//                      (the last one repeats for the devices after it)
//   capability=J.N     compute capability of every device (default 7.5)
//   display=D          device D has the run-time limit of a display device
//   peer=0|1           devices can access each other directly (default 1)
//   query_delay_ms=M   a free-memory query answers after M ms (a device
//                      that hangs)
//   copy_delay_ms=M    a synchronous copy from a device to the host ends
//                      after M ms (a slow bus: work the host does meanwhile
//                      on the target shows a missing wait)
//   streams=immediate|deferred
//                      deferred: work queued on a stream runs only at a
//                      synchronisation point, so a missing wait shows
//   copy_budget=all|none
//                      the time budget of the element state copies that
//                      overlap the force kernels: every copy fits (all,
//                      default) or none does
//   fail=K:N:S         the N-th call of kind K on a device returns status S
//                      (calls are counted per device: the device a
//                      set_device call names, else the calling thread's
//                      current device, so which call fails does not depend
//                      on thread timing); kinds:
//                      count, set_device, malloc, malloc_host, memcpy,
//                      memset, sync, launch, peer (several fail= keys allowed)
// An unreadable setting ends the program with a message naming the key.
#include "ext/gpu/runtime/qgpu.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qgpu {
namespace {

constexpr int kMaxDevices = 16;
constexpr std::size_t kAlignment = 256;

enum FaultKind { kFaultCount, kFaultSetDevice, kFaultMalloc, kFaultMallocHost, kFaultMemcpy, kFaultMemset,
                 kFaultSync, kFaultLaunch, kFaultPeer, kFaultKinds };
constexpr std::array<const char*, kFaultKinds> kFaultNames = {"count",  "set_device", "malloc", "malloc_host",
                                                               "memcpy", "memset",     "sync",   "launch",
                                                               "peer"};

struct Fault {
  int kind = 0;
  long long call = 0;
  Status status = 0;
};

// A stream's queue; its lock is held while work is queued and while the
// queue is run, so two threads draining one stream (the main thread and a
// worker on the default stream) run its work once, in order.
struct HostStream {
  int device = 0;
  std::mutex lock;
  std::deque<std::function<void()>> queue;
};

struct HostEvent {
  HostStream* stream = nullptr;
};

struct Device {
  std::map<char*, std::size_t> blocks;  // live allocations
  std::uint64_t used = 0;
  std::mutex streams_lock;  // guards `streams`; taken before a stream's lock
  std::set<HostStream*> streams;
  HostStream default_stream;
  // Calls of each fault kind made on this device: a fault hits the same call
  // whatever the other devices' threads do meanwhile.
  std::array<std::atomic<long long>, kFaultKinds> calls{};
};

struct Emulation {
  int devices = 0;
  std::array<std::uint64_t, kMaxDevices> budget_bytes;
  int major = 7;
  int minor = 5;
  int display = -1;
  bool peer = true;
  bool deferred = false;
  long long query_delay_ms = 0;
  bool copy_budget = true;
  long long copy_delay_ms = 0;
  std::vector<Fault> faults;
  std::array<Device, kMaxDevices> device;
  std::set<char*> pinned;
  std::map<const char*, std::size_t> registered;  // host_register ranges
  std::mutex lock;
};

[[noreturn]] void bad_setting(const std::string& item) {
  std::fprintf(stderr, " Error: QUENTAR_GPU_EMULATION: cannot read \"%s\"\n", item.c_str());
  std::exit(1);
}

long long read_number(const std::string& text, const std::string& item) {
  if (text.empty()) bad_setting(item);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || value < 0) bad_setting(item);
  return value;
}

void read_setting(Emulation& e, const char* text) {
  if (text == nullptr) return;
  std::string rest = text;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) bad_setting(item);
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "devices") {
      e.devices = static_cast<int>(read_number(value, item));
      if (e.devices > kMaxDevices) bad_setting(item);
    } else if (key == "memory_mb") {
      std::string budgets = value;
      for (int d = 0; d < kMaxDevices; ++d) {
        const std::size_t colon = budgets.find(':');
        const long long mb = read_number(budgets.substr(0, colon), item);
        if (mb > (1ll << 30)) bad_setting(item);
        std::fill(e.budget_bytes.begin() + d, e.budget_bytes.end(), static_cast<std::uint64_t>(mb) << 20);
        if (colon == std::string::npos) break;
        budgets = budgets.substr(colon + 1);
        if (d == kMaxDevices - 1) bad_setting(item);
      }
    } else if (key == "capability") {
      const std::size_t dot = value.find('.');
      if (dot == std::string::npos) bad_setting(item);
      e.major = static_cast<int>(read_number(value.substr(0, dot), item));
      e.minor = static_cast<int>(read_number(value.substr(dot + 1), item));
    } else if (key == "display") {
      e.display = static_cast<int>(read_number(value, item));
    } else if (key == "peer") {
      e.peer = read_number(value, item) != 0;
    } else if (key == "query_delay_ms") {
      e.query_delay_ms = read_number(value, item);
    } else if (key == "copy_delay_ms") {
      e.copy_delay_ms = read_number(value, item);
    } else if (key == "streams") {
      if (value != "immediate" && value != "deferred") bad_setting(item);
      e.deferred = value == "deferred";
    } else if (key == "copy_budget") {
      if (value != "all" && value != "none") bad_setting(item);
      e.copy_budget = value == "all";
    } else if (key == "fail") {
      const std::size_t c1 = value.find(':');
      const std::size_t c2 = c1 == std::string::npos ? c1 : value.find(':', c1 + 1);
      if (c2 == std::string::npos) bad_setting(item);
      Fault f;
      const std::string kind = value.substr(0, c1);
      f.kind = -1;
      for (int k = 0; k < kFaultKinds; ++k)
        if (kind == kFaultNames[k]) f.kind = k;
      if (f.kind < 0) bad_setting(item);
      f.call = read_number(value.substr(c1 + 1, c2 - c1 - 1), item);
      f.status = static_cast<Status>(read_number(value.substr(c2 + 1), item));
      if (f.call < 1 || f.status == 0) bad_setting(item);
      e.faults.push_back(f);
    } else {
      bad_setting(item);
    }
  }
}

// The state lives for the whole process and is never destroyed: device
// worker threads may still use it while the process exits.
Emulation& emulation() {
  static Emulation* e = [] {
    auto* made = new Emulation;
    made->budget_bytes.fill(4096ull << 20);
    read_setting(*made, std::getenv("QUENTAR_GPU_EMULATION"));
    for (int d = 0; d < kMaxDevices; ++d) made->device[d].default_stream.device = d;
    return made;
  }();
  return *e;
}

thread_local int current_device = 0;
thread_local Status pending_error = kSuccess;

// The status an injected fault gives this call of the kind on `device`
// (counted per device), or 0.
Status injected(FaultKind kind, int device = current_device) {
  Emulation& e = emulation();
  if (e.faults.empty()) return kSuccess;
  if (device < 0 || device >= kMaxDevices) device = 0;
  const long long n = ++e.device[device].calls[kind];
  for (const Fault& f : e.faults)
    if (f.kind == kind && f.call == n) return f.status;
  return kSuccess;
}

bool valid_device(int device) { return device >= 0 && device < emulation().devices; }

// Runs the queued work of one stream (deferred mode).
void drain(HostStream& s) {
  std::lock_guard<std::mutex> guard(s.lock);
  while (!s.queue.empty()) {
    auto work = std::move(s.queue.front());
    s.queue.pop_front();
    work();
  }
}

void drain_device(int device) {
  Device& d = emulation().device[device];
  drain(d.default_stream);
  std::lock_guard<std::mutex> guard(d.streams_lock);
  for (HostStream* s : d.streams) drain(*s);
}

// Runs work on a stream: at once, or queued in deferred mode.
void enqueue(Stream stream, std::function<void()> work) {
  Emulation& e = emulation();
  HostStream* s = stream != nullptr ? static_cast<HostStream*>(stream) : &e.device[current_device].default_stream;
  if (!e.deferred) {
    work();
    return;
  }
  std::lock_guard<std::mutex> guard(s->lock);
  s->queue.push_back(std::move(work));
}

char* aligned_block(std::size_t bytes) {
  const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  return static_cast<char*>(std::aligned_alloc(kAlignment, rounded == 0 ? kAlignment : rounded));
}

}  // namespace

const char* backend_name() { return "host"; }

Status get_device_count(int* count) {
  *count = 0;
  if (const Status s = injected(kFaultCount)) return s;
  *count = emulation().devices;
  return *count > 0 ? kSuccess : kErrorNoDevice;
}

Status get_device_properties(DeviceProperties* p, int device) {
  if (!valid_device(device)) return kErrorInvalidDevice;
  const Emulation& e = emulation();
  *p = DeviceProperties{};
  std::snprintf(p->name, sizeof(p->name), "Quentar Emulated Device %d", device);
  p->major = e.major;
  p->minor = e.minor;
  p->pci_bus = 16 + device;
  p->multiprocessors = 40;
  p->clock_khz = 1590000;
  p->watchdog = device == e.display ? 1 : 0;
  p->tcc = 0;
  p->max_grid_x = 2147483647;
  p->total_bytes = e.budget_bytes[device];
  return kSuccess;
}

Status set_device(int device) {
  if (const Status s = injected(kFaultSetDevice, device)) return s;
  if (!valid_device(device)) return kErrorInvalidDevice;
  current_device = device;
  return kSuccess;
}

Status get_device(int* device) {
  *device = current_device;
  return kSuccess;
}

Status mem_get_info(std::size_t* free_bytes, std::size_t* total_bytes) {
  Emulation& e = emulation();
  if (!valid_device(current_device)) return kErrorNoDevice;
  if (e.query_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(e.query_delay_ms));
  std::lock_guard<std::mutex> guard(e.lock);
  const std::uint64_t used = e.device[current_device].used;
  const std::uint64_t budget = e.budget_bytes[current_device];
  *total_bytes = budget;
  *free_bytes = used >= budget ? 0 : budget - used;
  return kSuccess;
}

Status device_synchronize() {
  if (!valid_device(current_device)) return kErrorNoDevice;
  drain_device(current_device);
  return injected(kFaultSync);
}

Status device_reset() {
  Emulation& e = emulation();
  if (!valid_device(current_device)) return kErrorNoDevice;
  drain_device(current_device);
  std::lock_guard<std::mutex> guard(e.lock);
  Device& d = e.device[current_device];
  for (auto& [block, bytes] : d.blocks) std::free(block);
  d.blocks.clear();
  d.used = 0;
  return kSuccess;
}

Status can_access_peer(int* can, int device, int peer) {
  *can = 0;
  if (const Status s = injected(kFaultPeer)) return s;
  if (!valid_device(device) || !valid_device(peer)) return kErrorInvalidDevice;
  *can = emulation().peer && device != peer ? 1 : 0;
  return kSuccess;
}

Status enable_peer_access(int peer) {
  if (!valid_device(peer) || !emulation().peer) return kErrorInvalidDevice;
  return kSuccess;
}

Status driver_get_version(int* version) {
  *version = emulation().devices > 0 ? 13000 : 0;
  return kSuccess;
}

Status runtime_get_version(int* version) {
  *version = 13000;
  return kSuccess;
}

Status get_last_error() {
  const Status s = pending_error;
  pending_error = kSuccess;
  return s;
}

const char* error_string(Status status) {
  switch (status) {
    case kSuccess: return "no error";
    case kErrorInvalidValue: return "invalid argument";
    case kErrorMemoryAllocation: return "out of memory";
    case kErrorInvalidConfiguration: return "invalid configuration argument";
    case kErrorInsufficientDriver: return "CUDA driver version is insufficient for CUDA runtime version";
    case kErrorNoDevice: return "no CUDA-capable device is detected";
    case kErrorInvalidDevice: return "invalid device ordinal";
    case kErrorNoKernelImage: return "no kernel image is available for execution on the device";
    case kErrorPeerAccessAlreadyEnabled: return "peer access is already enabled";
    case kErrorHostMemoryAlreadyRegistered: return "part or all of the requested memory range is already mapped";
    case kErrorHostMemoryNotRegistered: return "pointer does not correspond to a registered memory region";
    case kErrorLaunchFailure: return "unspecified launch failure";
    default: return "unknown error";
  }
}

Status malloc_device(void** pointer, std::size_t bytes) {
  *pointer = nullptr;
  if (const Status s = injected(kFaultMalloc)) return s;
  Emulation& e = emulation();
  if (!valid_device(current_device)) return kErrorNoDevice;
  std::lock_guard<std::mutex> guard(e.lock);
  Device& d = e.device[current_device];
  const std::uint64_t budget = e.budget_bytes[current_device];
  if (bytes > budget || d.used + bytes > budget) return kErrorMemoryAllocation;
  char* block = aligned_block(bytes);
  if (block == nullptr) return kErrorMemoryAllocation;
  d.blocks[block] = bytes;
  d.used += bytes;
  *pointer = block;
  return kSuccess;
}

Status free_device(void* pointer) {
  if (pointer == nullptr) return kSuccess;
  Emulation& e = emulation();
  std::lock_guard<std::mutex> guard(e.lock);
  for (int k = 0; k < e.devices; ++k) {
    Device& d = e.device[k];
    const auto it = d.blocks.find(static_cast<char*>(pointer));
    if (it == d.blocks.end()) continue;
    d.used -= it->second;
    std::free(it->first);
    d.blocks.erase(it);
    return kSuccess;
  }
  return kErrorInvalidValue;
}

Status malloc_host(void** pointer, std::size_t bytes) {
  *pointer = nullptr;
  if (const Status s = injected(kFaultMallocHost)) return s;
  char* block = aligned_block(bytes);
  if (block == nullptr) return kErrorMemoryAllocation;
  Emulation& e = emulation();
  std::lock_guard<std::mutex> guard(e.lock);
  e.pinned.insert(block);
  *pointer = block;
  return kSuccess;
}

Status free_host(void* pointer) {
  if (pointer == nullptr) return kSuccess;
  Emulation& e = emulation();
  std::lock_guard<std::mutex> guard(e.lock);
  if (e.pinned.erase(static_cast<char*>(pointer)) == 0) return kErrorInvalidValue;
  std::free(pointer);
  return kSuccess;
}

// Registrations are kept as a device driver keeps them: a range that
// overlaps one still registered is refused, so a pinned array that moved
// without its old range being released shows.
Status host_register(void* pointer, std::size_t bytes, unsigned /*flags*/) {
  if (pointer == nullptr || bytes == 0) return kErrorInvalidValue;
  Emulation& e = emulation();
  std::lock_guard<std::mutex> guard(e.lock);
  const char* begin = static_cast<const char*>(pointer);
  const char* end = begin + bytes;
  auto next = e.registered.lower_bound(begin);
  if (next != e.registered.end() && next->first < end) return kErrorHostMemoryAlreadyRegistered;
  if (next != e.registered.begin()) {
    const auto before = std::prev(next);
    if (before->first + before->second > begin) return kErrorHostMemoryAlreadyRegistered;
  }
  e.registered.emplace(begin, bytes);
  return kSuccess;
}

Status host_unregister(void* pointer) {
  Emulation& e = emulation();
  std::lock_guard<std::mutex> guard(e.lock);
  return e.registered.erase(static_cast<const char*>(pointer)) == 1 ? kSuccess : kErrorHostMemoryNotRegistered;
}

Status memcpy(void* destination, const void* source, std::size_t bytes, CopyKind kind) {
  if (const Status s = injected(kFaultMemcpy)) return s;
  // A synchronous copy waits for the device's queued work first.
  if (valid_device(current_device)) drain_device(current_device);
  const long long delay = emulation().copy_delay_ms;
  if (delay > 0 && kind == CopyKind::DeviceToHost) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (bytes > 0) std::memcpy(destination, source, bytes);
  return kSuccess;
}

Status memcpy_async(void* destination, const void* source, std::size_t bytes, CopyKind /*kind*/, Stream stream) {
  if (const Status s = injected(kFaultMemcpy)) return s;
  enqueue(stream, [=] {
    if (bytes > 0) std::memcpy(destination, source, bytes);
  });
  return kSuccess;
}

Status memcpy_peer(void* destination, int destination_device, const void* source, int source_device,
                   std::size_t bytes) {
  if (const Status s = injected(kFaultMemcpy)) return s;
  if (!valid_device(destination_device) || !valid_device(source_device)) return kErrorInvalidDevice;
  drain_device(source_device);
  drain_device(destination_device);
  if (bytes > 0) std::memcpy(destination, source, bytes);
  return kSuccess;
}

Status memset(void* pointer, int value, std::size_t bytes) {
  if (const Status s = injected(kFaultMemset)) return s;
  if (valid_device(current_device)) drain_device(current_device);
  if (bytes > 0) std::memset(pointer, value, bytes);
  return kSuccess;
}

Status memset_async(void* pointer, int value, std::size_t bytes, Stream stream) {
  if (const Status s = injected(kFaultMemset)) return s;
  enqueue(stream, [=] {
    if (bytes > 0) std::memset(pointer, value, bytes);
  });
  return kSuccess;
}

Status stream_create(Stream* stream) {
  Emulation& e = emulation();
  if (!valid_device(current_device)) return kErrorNoDevice;
  auto* s = new HostStream;
  s->device = current_device;
  Device& d = e.device[current_device];
  std::lock_guard<std::mutex> guard(d.streams_lock);
  d.streams.insert(s);
  *stream = s;
  return kSuccess;
}

Status stream_destroy(Stream stream) {
  if (stream == nullptr) return kErrorInvalidValue;
  auto* s = static_cast<HostStream*>(stream);
  Device& d = emulation().device[s->device];
  {
    // Out of the set first, so no device drain walks to it while it goes.
    std::lock_guard<std::mutex> guard(d.streams_lock);
    d.streams.erase(s);
    drain(*s);
  }
  delete s;
  return kSuccess;
}

Status stream_synchronize(Stream stream) {
  if (stream == nullptr) {
    if (valid_device(current_device)) drain_device(current_device);
  } else {
    drain(*static_cast<HostStream*>(stream));
  }
  return injected(kFaultSync);
}

Status event_create(Event* event) {
  *event = new HostEvent;
  return kSuccess;
}

Status event_destroy(Event event) {
  delete static_cast<HostEvent*>(event);
  return kSuccess;
}

Status event_record(Event event, Stream stream) {
  auto* ev = static_cast<HostEvent*>(event);
  ev->stream = stream != nullptr ? static_cast<HostStream*>(stream)
                                 : &emulation().device[current_device].default_stream;
  return kSuccess;
}

// An event is complete once the work queued on its stream has run.
Status event_synchronize(Event event) {
  auto* ev = static_cast<HostEvent*>(event);
  if (ev->stream != nullptr) drain(*ev->stream);
  return injected(kFaultSync);
}

Status stream_wait_event(Stream /*stream*/, Event event) {
  auto* ev = static_cast<HostEvent*>(event);
  if (ev->stream != nullptr) drain(*ev->stream);
  return kSuccess;
}

// Emulated work takes no device time: an elapsed time is always 0.
Status event_elapsed_time(float* milliseconds, Event start, Event end) {
  if (milliseconds == nullptr || start == nullptr || end == nullptr) return kErrorInvalidValue;
  *milliseconds = 0.0f;
  return kSuccess;
}

float copy_budget_ms(float /*measured*/) {
  return emulation().copy_budget ? std::numeric_limits<float>::infinity() : 0.0f;
}

bool launch_check(Dim3 grid, Dim3 block, std::size_t shared_bytes) {
  Status s = injected(kFaultLaunch);
  const unsigned long long threads = 1ull * block.x * block.y * block.z;
  if (s == kSuccess && (threads == 0 || threads > 1024 || block.z > 64 || grid.x == 0 || grid.x > 2147483647u ||
                        grid.y == 0 || grid.y > 65535 || grid.z == 0 || grid.z > 65535 || shared_bytes > 49152))
    s = kErrorInvalidConfiguration;
  if (s != kSuccess) pending_error = s;
  return s == kSuccess;
}

void enqueue_host_work(Stream stream, std::function<void()> work) { enqueue(stream, std::move(work)); }

}  // namespace qgpu
