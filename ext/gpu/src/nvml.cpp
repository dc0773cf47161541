/*
 * Answers questions about GPU memory, processes, clocks and versions through a table of function
 * pointers taken from the NVML library at run time. nvml_load fills the table once, or
 * nvml_install sets it directly, and the available flag gates every query. Each query opens an
 * NVML session, walks the devices, usually to the one on a given PCI bus, and closes the session
 * again. A query that fails leaves the caller's values as they were, except the version texts,
 * which are cleared first.
 */
#include "ext/gpu/src/nvml.h"

#include <dlfcn.h>
#include <unistd.h>

#include "ext/gpu/src/gpu_planner.h"

namespace {

NvmlApi table;
bool available = false;

constexpr unsigned kProcessRoom = 32;
constexpr unsigned long long kNotAvailable = ~0ull;

template <class F>
void bind(void* library, const char* name, F& slot) {
  // dlsym gives null for a missing name; nvml_load checks all the slots together afterwards.
  slot = reinterpret_cast<F>(dlsym(library, name));
}

// Runs `act`(device, bus) on every device, in NVML's order, between NVML's
// own initialise and shut-down, until it returns true; an error in the
// device loop ends it.
template <class Act>
void for_each_device(Act act) {
  if (!available || table.init() != 0) return;
  unsigned count = 0;
  if (table.device_count(&count) == 0) {
    for (unsigned k = 0; k < count; ++k) {
      NvmlDevice device = nullptr;
      NvmlPciRecord pci{};
      // Leaves the loop instead of returning, so that the shutdown below still matches the
      // successful init.
      if (table.handle_by_index(k, &device) != 0 || table.pci_info(device, &pci) != 0) break;
      if (act(device, static_cast<int>(pci.bus))) break;
    }
  }
  table.shutdown();
}

// `act` on the device on bus pci_bus; it returns true when the query is done.
template <class Act>
void for_bus(int pci_bus, Act act) {
  // A device on another bus yields false and the walk goes on. The walk also goes on when act
  // itself returns false on the matching device.
  for_each_device([&](NvmlDevice device, int bus) { return bus == pci_bus && act(device); });
}

// The library is taken only from the system library folders, by absolute
// path: a search path the environment sets never picks the file.
constexpr const char* kLibraryPaths[] = {
#if defined(__aarch64__)
    "/usr/lib/aarch64-linux-gnu/libnvidia-ml.so.1", "/lib/aarch64-linux-gnu/libnvidia-ml.so.1",
#else
    "/usr/lib/x86_64-linux-gnu/libnvidia-ml.so.1", "/lib/x86_64-linux-gnu/libnvidia-ml.so.1",
#endif
    "/usr/lib64/libnvidia-ml.so.1", "/usr/lib/libnvidia-ml.so.1", "/usr/lib/wsl/lib/libnvidia-ml.so.1"};

// The first path that loads wins. The handle is not closed afterwards, because the table keeps
// pointers into the library.
void* open_library() {
  for (const char* path : kLibraryPaths)
    if (void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return library;
  return nullptr;
}

}  // namespace

bool nvml_available() { return available; }

bool nvml_load() {
  // A function-local static is initialised once, even with several threads calling, so a failed
  // load is remembered too and not tried again.
  static const bool done = [] {
    void* library = open_library();
    if (library == nullptr) return false;
    NvmlApi api;
    bind(library, "nvmlInit_v2", api.init);
    // The older name is used only when the library lacks the newer one.
    if (api.init == nullptr) bind(library, "nvmlInit", api.init);
    bind(library, "nvmlShutdown", api.shutdown);
    bind(library, "nvmlDeviceGetCount", api.device_count);
    bind(library, "nvmlDeviceGetHandleByIndex", api.handle_by_index);
    bind(library, "nvmlDeviceGetPciInfo", api.pci_info);
    bind(library, "nvmlDeviceGetMemoryInfo", api.memory_info);
    bind(library, "nvmlDeviceGetDriverModel", api.driver_model);
    bind(library, "nvmlSystemGetDriverVersion", api.driver_version);
    bind(library, "nvmlSystemGetNVMLVersion", api.nvml_version);
    bind(library, "nvmlDeviceGetApplicationsClock", api.applications_clock);
    bind(library, "nvmlDeviceGetMaxClockInfo", api.max_clock);
    bind(library, "nvmlDeviceGetAPIRestriction", api.api_restriction);
    bind(library, "nvmlDeviceGetComputeRunningProcesses", api.compute_processes);
    bind(library, "nvmlDeviceGetCurrPcieLinkWidth", api.pcie_link_width);
    bind(library, "nvmlDeviceSetApplicationsClocks", api.set_applications_clocks);
    bind(library, "nvmlDeviceResetApplicationsClocks", api.reset_applications_clocks);
    // Only a library with every entry point is used.
    const bool complete = api.init && api.shutdown && api.device_count && api.handle_by_index && api.pci_info &&
                          api.memory_info && api.driver_model && api.driver_version && api.nvml_version &&
                          api.applications_clock && api.max_clock && api.api_restriction &&
                          api.compute_processes && api.pcie_link_width && api.set_applications_clocks &&
                          api.reset_applications_clocks;
    // A table a test installed first stays.
    if (complete && !available) nvml_install(&api);
    return complete;
  }();
  return done;
}

void nvml_install(const NvmlApi* api) {
  available = api != nullptr;
  // The table is copied, so the caller's record may be a local variable, as it is in nvml_load.
  table = api != nullptr ? *api : NvmlApi{};
}

void nvml_device_memory(int pci_bus, std::uint64_t& free_mb, int& driver_model) {
  for_bus(pci_bus, [&](NvmlDevice device) {
    NvmlMemoryRecord memory{};
    int current = 0, pending = 0;
    // Both answers are needed: if either query fails, neither output is changed.
    if (table.memory_info(device, &memory) != 0 || table.driver_model(device, &current, &pending) != 0) return true;
    // Bytes to MB by a shift of 20 bits: 8589934592 becomes 8192.
    free_mb = memory.free >> 20;
    driver_model = current;
    return true;
  });
}

void nvml_process_memory_mb(int pci_bus, std::int64_t& mb) {
  const unsigned pid = static_cast<unsigned>(getpid());
  for_bus(pci_bus, [&](NvmlDevice device) {
    NvmlProcessRecord processes[kProcessRoom] = {};
    unsigned count = kProcessRoom;
    if (table.compute_processes(device, &count, processes) != 0) return true;
    // On return count is the number of processes NVML reports; the second bound keeps the loop
    // inside the array. If this process is not listed, or its memory is unknown, mb keeps its
    // value.
    for (unsigned k = 0; k < count && k < kProcessRoom; ++k)
      if (processes[k].pid == pid && processes[k].used_memory != kNotAvailable)
        mb = static_cast<std::int64_t>(processes[k].used_memory >> 20);
    return true;
  });
}

// True only when NVML accepted a clock change. With boost the application clocks go to the
// device's maximum, otherwise they are reset.
bool nvml_application_clocks(int pci_bus, bool boost) {
  bool changed = false;
  for_bus(pci_bus, [&](NvmlDevice device) {
    if (boost) {
      unsigned sm = 0, memory = 0, max_sm = 0, max_memory = 0;
      if (table.applications_clock(device, 1, &sm) != 0 || table.applications_clock(device, 2, &memory) != 0 ||
          table.max_clock(device, 1, &max_sm) != 0 || table.max_clock(device, 2, &max_memory) != 0)
        return true;
      int restricted = 0;
      if (table.api_restriction(device, 0, &restricted) != 0 || restricted != 0) return false;
      // The setter takes the memory clock before the other one, the reverse of the order they were
      // read in.
      changed = table.set_applications_clocks(device, max_memory, max_sm) == 0;
      return true;
    }
    NvmlProcessRecord processes[kProcessRoom] = {};
    unsigned count = kProcessRoom;
    // The reset happens only when exactly one compute process is listed, so a device shared with
    // other processes keeps its clocks.
    if (table.compute_processes(device, &count, processes) != 0 || count != 1) return false;
    changed = table.reset_applications_clocks(device) == 0;
    return true;
  });
  return changed;
}

void nvml_fill_device_plans(std::vector<DevicePlan>& plans) {
  for_each_device([&](NvmlDevice device, int bus) {
    NvmlMemoryRecord memory{};
    // Each query has its own success flag, so one failure does not keep the other fields from
    // being filled.
    const bool memory_ok = table.memory_info(device, &memory) == 0;
    NvmlProcessRecord processes[kProcessRoom] = {};
    unsigned process_count = kProcessRoom;
    const bool processes_ok = table.compute_processes(device, &process_count, processes) == 0;
    unsigned width = 0;
    const bool width_ok = table.pcie_link_width(device, &width) == 0;
    int model = 0, pending = 0;
    const bool model_ok = table.driver_model(device, &model, &pending) == 0;
    for (DevicePlan& plan : plans) {
      if (plan.pci_bus != bus) continue;
      if (memory_ok && model_ok && model == 0) {
        plan.free_mb = memory.free >> 20;
        plan.used_mb = memory.used >> 20;
      }
      if (processes_ok) plan.processes = static_cast<std::int32_t>(process_count);
      if (width_ok) plan.link_width = static_cast<std::int32_t>(width);
    }
    // False keeps the walk going, since every device may match a plan.
    return false;
  });
}

void nvml_version_texts(std::string& driver, std::string& library) {
  driver.clear();
  library.clear();
  if (!available || table.init() != 0) return;
  // NVML is told 100 of the 101 zeroed bytes, so the last one stays zero and ends the text.
  char text[101] = {};
  if (table.driver_version(text, 100) == 0) {
    driver = text;
    char version[101] = {};
    if (table.nvml_version(version, 100) == 0) library = version;
  }
  table.shutdown();
}
