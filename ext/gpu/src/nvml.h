// Optional device-management queries. The management library is loaded at
// run time when present ("libnvidia-ml.so.1"); without it every query
// leaves its outputs as they were ("no NVML data"). Devices are matched by
// PCI bus number. The few records and entry points used are declared here
// in our own words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DevicePlan;

using NvmlDevice = void*;
using NvmlResult = int;  // 0: success

struct NvmlPciRecord {
  char bus_id_legacy[16];
  unsigned domain;
  unsigned bus;
  unsigned device;
  unsigned pci_device_id;
  unsigned pci_subsystem_id;
  char bus_id[32];
};

struct NvmlMemoryRecord {
  unsigned long long total;
  unsigned long long free;
  unsigned long long used;
};

struct NvmlProcessRecord {
  unsigned pid;
  unsigned long long used_memory;  // all bits set: not available
};

// The entry points the queries use; a test installs its own table.
struct NvmlApi {
  NvmlResult (*init)() = nullptr;
  NvmlResult (*shutdown)() = nullptr;
  NvmlResult (*device_count)(unsigned*) = nullptr;
  NvmlResult (*handle_by_index)(unsigned, NvmlDevice*) = nullptr;
  NvmlResult (*pci_info)(NvmlDevice, NvmlPciRecord*) = nullptr;
  NvmlResult (*memory_info)(NvmlDevice, NvmlMemoryRecord*) = nullptr;
  NvmlResult (*driver_model)(NvmlDevice, int*, int*) = nullptr;
  NvmlResult (*driver_version)(char*, unsigned) = nullptr;
  NvmlResult (*nvml_version)(char*, unsigned) = nullptr;
  NvmlResult (*applications_clock)(NvmlDevice, int, unsigned*) = nullptr;
  NvmlResult (*max_clock)(NvmlDevice, int, unsigned*) = nullptr;
  NvmlResult (*api_restriction)(NvmlDevice, int, int*) = nullptr;
  NvmlResult (*compute_processes)(NvmlDevice, unsigned*, NvmlProcessRecord*) = nullptr;
  NvmlResult (*pcie_link_width)(NvmlDevice, unsigned*) = nullptr;
  NvmlResult (*set_applications_clocks)(NvmlDevice, unsigned, unsigned) = nullptr;
  NvmlResult (*reset_applications_clocks)(NvmlDevice) = nullptr;
};

bool nvml_available();
// Loads the library once, from the system library folders only; the solver
// object calls it when it starts the devices. True when loaded.
bool nvml_load();
// Replaces the table (tests); a null table makes NVML unavailable.
void nvml_install(const NvmlApi* api);

void nvml_device_memory(int pci_bus, std::uint64_t& free_mb, int& driver_model);
void nvml_process_memory_mb(int pci_bus, std::int64_t& mb);
bool nvml_application_clocks(int pci_bus, bool boost);
void nvml_fill_device_plans(std::vector<DevicePlan>& plans);
// Driver and library version texts; both empty when NVML cannot tell.
void nvml_version_texts(std::string& driver, std::string& library);
