// Device planner: the table of capable devices, their order of preference,
// and the cut of an element type's model record to one device's range.
#pragma once

#include <cstdint>
#include <vector>

#include "ext/gpu/src/bridge_records.h"

struct DevicePlan {
  char name[256] = {};
  std::int32_t device = 0;
  std::int32_t pci_bus = 0;
  std::uint64_t free_mb = 0;
  std::uint64_t used_mb = 0;
  std::int32_t unsafe = 0;
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t performance = 0;
  std::int32_t processes = 0;
  std::int32_t peers[4] = {-1, -1, -1, -1};
  std::int32_t peer_score = -1;
  std::int32_t link_width = 0;
};

// Planner outcomes.
inline constexpr int kPlanFine = 0;
inline constexpr int kPlanNoCapableDevice = 1;
inline constexpr int kPlanAllBusy = 2;
inline constexpr int kPlanTooFewDevices = 3;

// Cores per multiprocessor by compute capability (64 beyond the table).
int gpu_cores_per_multiprocessor(int major, int minor);

void gpu_device_table(std::vector<DevicePlan>& table);
// Orders the devices: the named ids first, else the requested device first,
// else every non-display device (all when there are only display devices),
// the rest sorted stably by mode (0 free memory, 1 speed, 2 fewer
// processes, 3 peer score; then link width).
int gpu_plan_devices(int requested_device, int mode, const std::vector<int>& device_ids, int device_count,
                     std::vector<DevicePlan>& plans, std::vector<DevicePlan>& table);
// The part of gpu_plan_devices after the table: selection, order, outcome.
int gpu_order_plans(int requested_device, int mode, const std::vector<int>& device_ids, int device_count,
                    const std::vector<DevicePlan>& table, std::vector<DevicePlan>& plans);

// The record restricted to elements first .. first + count - 1 (clipped to
// the type's elements).
ElemProcessInitParam slice_element_record(const ElemProcessInitParam& record, int element_type, int first,
                                          int count);
