/*
 * Builds a table of the capable devices, ranks them for a run, and cuts an element record down to
 * the part one device handles. gpu_plan_devices fills the table from the runtime, the memory probe
 * and NVML, then gpu_order_plans ranks copies of its entries without touching a device. The
 * outcome code tells whether enough devices with free memory were found; the plans are filled in
 * either way. slice_element_record is independent of the ranking and moves pointers into the
 * caller's arrays, so a slice is valid just as long as those arrays are.
 */
#include "ext/gpu/src/gpu_planner.h"

#include <algorithm>
#include <cstring>

#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/nvml.h"

// The code is formed as in gpu_device_capable: 5.2 gives 52 and so 128 cores, while 7.5 gives 75,
// which is not listed and gets 64.
int gpu_cores_per_multiprocessor(int major, int minor) {
  const int code = 10 * major + minor;
  switch (code) {
    case 30: case 32: case 35: case 37: return 192;
    case 50: case 52: case 53: return 128;
    case 60: return 64;
    case 61: case 62: return 128;
    default: return 64;
  }
}

void gpu_device_table(std::vector<DevicePlan>& table) {
  table.clear();
  int count = 0;
  const qgpu::Status s = qgpu::get_device_count(&count);
  if (s == qgpu::kErrorInsufficientDriver) gpu_report_driver_mismatch();
  if (s == qgpu::kErrorNoDevice) count = 0;
  else check_cuda_call(s, __FILE__, __LINE__);
  if (count == 0) gpu_report_no_device();
  for (int d = 0; d < count; ++d) {
    qgpu::DeviceProperties p;
    check_cuda_call(qgpu::get_device_properties(&p, d), __FILE__, __LINE__);
    if (!gpu_device_capable(p)) continue;
    // This changes the calling thread's device: after the loop the last capable device is the
    // selected one.
    gpu_select_device(d);
    // A device whose memory query does not answer in time is left out.
    std::size_t free_bytes = 0, total = 0;
    if (!gpu_probe_free_memory(d, free_bytes, total)) continue;
    DevicePlan plan;
    std::memcpy(plan.name, p.name, sizeof(plan.name));
    // The copy takes a full 256 bytes, so the end is forced to 0 in case the name fills the array.
    plan.name[sizeof(plan.name) - 1] = 0;
    plan.device = d;
    plan.pci_bus = p.pci_bus;
    plan.free_mb = free_bytes >> 20;
    plan.used_mb = (total - free_bytes) >> 20;
    plan.unsafe = p.watchdog != 0 ? 1 : 0;
    plan.major = p.major;
    plan.minor = p.minor;
    // The cast on the first factor makes the whole product 64-bit. 64 cores x 68 multiprocessors x
    // 1,700,000 kHz is 7,398,400,000, too large for 32 bits; divided by 1000 it fits the field.
    const std::int64_t speed = static_cast<std::int64_t>(gpu_cores_per_multiprocessor(p.major, p.minor)) *
                               p.multiprocessors * p.clock_khz;
    plan.performance = static_cast<std::int32_t>(speed / 1000);
    table.push_back(plan);
  }
  // Must come before the peer loop, whose score reads processes; the loop above leaves that at 0.
  if (nvml_available()) nvml_fill_device_plans(table);
  for (DevicePlan& e : table) {
    int slot = 0;
    for (const DevicePlan& i : table) {
      if (i.device == e.device) continue;
      int can = 0;
      check_cuda_call(qgpu::can_access_peer(&can, e.device, i.device), __FILE__, __LINE__);
      if (can == 0) continue;
      // At most four peers are stored, but later ones still update the score.
      if (slot < 4) e.peers[slot++] = i.device;
      // The formula is symmetric, so two devices that reach just each other get equal scores:
      // devices 1 and 2 with one process between them both get 100 + 10 + 2 = 112. With several
      // peers the last one in table order sets the score.
      e.peer_score = (e.processes + i.processes) * 100 + std::min(e.device, i.device) * 10 +
                     std::max(e.device, i.device);
    }
  }
}

namespace {

void sort_by_mode(std::vector<DevicePlan>& plans, int mode) {
  // Any other mode keeps the table order.
  if (mode < 0 || mode > 3) return;
  std::stable_sort(plans.begin(), plans.end(), [mode](const DevicePlan& a, const DevicePlan& b) {
    switch (mode) {
      case 0:
        if (a.free_mb != b.free_mb) return a.free_mb > b.free_mb;
        break;
      case 1:
        if (a.performance != b.performance) return a.performance > b.performance;
        break;
      case 2:
        if (a.processes != b.processes) return a.processes < b.processes;
        break;
      default:
        if (a.peer_score != b.peer_score) return a.peer_score < b.peer_score;
        break;
    }
    // Reached when the mode's key is equal; a wider link goes first, and a full tie keeps table
    // order because the sort is stable.
    return a.link_width > b.link_width;
  });
}

}  // namespace

int gpu_order_plans(int requested_device, int mode, const std::vector<int>& device_ids, int device_count,
                    const std::vector<DevicePlan>& table, std::vector<DevicePlan>& plans) {
  plans.clear();
  std::vector<DevicePlan> rest;
  const auto named = [&](int device) {
    // A non-empty id list overrides requested_device.
    if (!device_ids.empty()) return std::find(device_ids.begin(), device_ids.end(), device) != device_ids.end();
    return device == requested_device;
  };
  if (!device_ids.empty() || requested_device != -1) {
    const std::vector<int> front = device_ids.empty() ? std::vector<int>{requested_device} : device_ids;
    // The named devices keep the order of the list and are not sorted. An id missing from the
    // table is skipped, and an id given twice puts its plan in twice.
    for (const int id : front)
      for (const DevicePlan& p : table)
        if (p.device == id) {
          plans.push_back(p);
          break;
        }
    for (const DevicePlan& p : table)
      if (!named(p.device)) rest.push_back(p);
  } else {
    // Devices marked unsafe are dropped here just when another kind exists; when devices are
    // named, the marked ones stay in the rest.
    const bool any_safe = std::any_of(table.begin(), table.end(), [](const DevicePlan& p) { return p.unsafe == 0; });
    for (const DevicePlan& p : table)
      if (!any_safe || p.unsafe == 0) rest.push_back(p);
  }
  sort_by_mode(rest, mode);
  plans.insert(plans.end(), rest.begin(), rest.end());
  std::uint64_t largest = 0;
  for (const DevicePlan& p : plans) largest = std::max(largest, p.free_mb);
  // Tested before the count, so a set of plans without a single free MB reports busy even when it
  // is also too short.
  if (plans.empty() || largest == 0) return kPlanAllBusy;
  if (static_cast<int>(plans.size()) < device_count) return kPlanTooFewDevices;
  return kPlanFine;
}

int gpu_plan_devices(int requested_device, int mode, const std::vector<int>& device_ids, int device_count,
                     std::vector<DevicePlan>& plans, std::vector<DevicePlan>& table) {
  gpu_device_table(table);
  return gpu_order_plans(requested_device, mode, device_ids, device_count, table, plans);
}

ElemProcessInitParam slice_element_record(const ElemProcessInitParam& record, int element_type, int first,
                                          int count) {
  ElemProcessInitParam r = record;
  const int total = record.element_count;
  // Held in 64 bits so that the offsets below cannot overflow int: element 30,000,000 x 8 points x
  // 9 values is already 2,160,000,000.
  const std::int64_t f = std::clamp(first, 0, std::max(total, 0));
  // With 10 elements, first 8 and count 5 are cut to elements 8 and 9, so count becomes 2.
  if (f + count > total) count = std::max(total - static_cast<int>(f), 0);
  const std::int64_t n = record.nodes_per_element;
  const std::int64_t p = record.points_per_element;
  // A null array stays null in the slice.
  const auto advance = [](auto* pointer, std::int64_t by) { return pointer == nullptr ? pointer : pointer + by; };
  r.node = advance(r.node, f * n);
  r.dxi_dy = advance(r.dxi_dy, f * p * jacobian_size(element_type));
  r.ini_fmat = advance(r.ini_fmat, f * p * 9);
  r.umat = advance(r.umat, f * p * 6);
  r.stress = advance(r.stress, f * p * 6);
  r.strain = advance(r.strain, f * p * 6);
  r.inivol = advance(r.inivol, f * p);
  r.esize = advance(r.esize, f);
  r.size_sf = advance(r.size_sf, f * 4);
  r.stiffness = advance(r.stiffness, f * 6);
  r.damp_data = advance(r.damp_data, f * 2);
  r.damp_stress = advance(r.damp_stress, f * p * 6);
  r.pid = advance(r.pid, f);
  r.rmat = advance(r.rmat, f * p * 9);
  r.fmat = advance(r.fmat, f * p * 9);
  r.inifmat_flg = advance(r.inifmat_flg, f);
  // History starts are 1-based; a range past the last element has none.
  const bool inside = record.lochis != nullptr && f < total;
  const std::int32_t start = inside ? record.lochis[f] : record.history_length + 1;
  // The pointer moves to the first element's history, but the values in lochis are not rewritten
  // and still count from the start of the full history.
  r.history = advance(r.history, start - 1);
  r.lochis = advance(r.lochis, f);
  r.element_count = count;
  // With starts 1, 7, 13, 19 and length 24, elements 1 and 2 get 19 - 7 = 12 values. A slice that
  // reaches the last element has no next start and uses the total: from element 2 on, 24 - 13 + 1
  // = 12. Without a start the length comes out as 0.
  if (!inside || f + count >= total)
    r.history_length = record.history_length - start + 1;
  else
    r.history_length = record.lochis[f + count] - start;
  r.first_element = static_cast<std::int32_t>(f);
  return r;
}
