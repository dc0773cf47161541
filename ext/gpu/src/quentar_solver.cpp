/*
 * Drives one simulation's GPU work from device selection to shutdown. start_cuda turns the device
 * lists into plans and starts one worker thread per plan. build_modules then estimates memory,
 * ends the run if it does not fit, allocates the node buffers and creates the contact,
 * integration, particle and element modules on them. In a step, coordinates go out through
 * set_node_coordinates, the element calls fan out over the workers, and get_node_forces followed
 * by sum_node_forces brings the forces back. Plans, workers, node buffers and element modules
 * share one index, so entry i of each belongs to the same device.
 */
#include "ext/gpu/src/quentar_solver.h"

#include "ext/gpu/src/contact_module.h"
#include "ext/gpu/src/conjugate_gradient.h"
#include "ext/gpu/src/particles_module.h"
#include "ext/gpu/src/time_integration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "ext/gpu/cuda_src/element_launch.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/nvml.h"

namespace {

// The text is cut at 511 characters because snprintf stops at the buffer size. The values go
// through C varargs, so their types have to match the pattern exactly: 64-bit counts are cast to
// int for %d, and a std::string has to be passed as c_str().
std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), pattern, values...);
  return buffer;
}

// Overwrites the console's progress line.
void clear_progress_line() {
  // The carriage return without a newline leaves the cursor at the start of the same line, so the
  // next output overwrites the blanks.
  std::fputs("                                                                      \r", stdout);
  std::fflush(stdout);
}

// std::exit does not unwind the stack, so destructors of automatic objects do not run on this
// path. The message is flushed explicitly before the process ends with status 1.
[[noreturn]] void end_start_up(const std::string& message) {
  std::fflush(stdout);
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

// Builds the text without printing it; build_modules appends it to the information file before it
// exits. All figures are in MB.
std::string gpu_memory_error_report(const GpuMemoryEstimate& need, int reserve_mb) {
  std::string r = "[ MEMORY ALLOCATION ERROR ]\n\n";
  r += "  The total amount of required GPU memory exceeds the available memory\n";
  r += "  for the specific device. If the reported available memory is larger\n";
  r += "  than the required, but the error still persists, one of the following\n";
  r += "  reasons might explain the problem:\n\n";
  r += "  - Another process might have claimed some memory while this simulation was still initializing.\n";
  r += "  - The reported amount of required memory (below) is an approximation and not 100% accurate.\n";
  r += format("  - For TCC-enabled multi-GPU systems, the solver reserves some memory (%d MB) for each device.\n",
              reserve_mb);
  r += "    This is due to prevent the CUDA context from failing when starting additional simulations.\n\n";
  r += "  Required GPU memory:\n";
  // The labels are themselves printf patterns with one %5d each, so a new row needs exactly one
  // int conversion in its label.
  const struct {
    const char* label;
    std::int64_t mb;
  } rows[] = {{"    CUDA context:           %5d MB\n", need.context},
              {"    General:                %5d MB\n", need.general},
              {"    Element processing:     %5d MB\n", need.elements},
              {"    Polygon:                %5d MB\n", need.polygon},
              {"    Contact:                %5d MB\n", need.contact},
              {"    Selective mass scaling: %5d MB\n", need.mass_scaling},
              {"    Time integration:       %5d MB\n", need.time_integration},
              {"    Particles:              %5d MB\n", need.particles}};
  // Parts that need no memory are left out, while the total below is printed even when it is zero.
  for (const auto& row : rows)
    if (row.mb != 0) r += format(row.label, static_cast<int>(row.mb));
  r += format("    Total:                  %5d MB\n", static_cast<int>(need.total()));
  return r;
}

// Returns the fraction of the elements for each device, in device order. An even split over as
// many leading devices as possible is tried first; the uneven split by free memory is used when no
// even split fits. An empty result means no split was found, and build_modules then falls back to
// equal shares.
std::vector<float> gpu_element_shares(std::int64_t estimate_mb, const std::vector<std::uint64_t>& free_mb,
                                      const std::vector<int>& unsafe, int element_devices) {
  std::vector<float> shares;
  // Devices with a free-memory figure and a display flag each.
  const int devices = std::min({element_devices, static_cast<int>(free_mb.size()), static_cast<int>(unsafe.size())});
  // Dropping devices from the end can make an even split fit. With 4000 MB needed and 8000 and
  // 1000 MB free, two devices fail because 2000 is not below 1000, but the first device alone
  // passes and the result is {1.0}.
  int n = devices;
  while (n > 0) {
    // The starting value also acts as a cap: a per-device part of 65536 MB or more is refused by
    // the even split however much memory is free.
    std::uint64_t smallest = 65536;
    for (int k = 0; k < n; ++k) smallest = std::min(smallest, free_mb[k]);
    // The comparison is strict, so a part that would use up the smallest device's free memory
    // exactly is refused.
    if (static_cast<std::uint64_t>(estimate_mb / n) < smallest) {
      shares.assign(static_cast<std::size_t>(n), 1.0f / static_cast<float>(n));
      return shares;
    }
    --n;
  }
  // Keeps the divisions by estimate_mb below away from zero.
  if (estimate_mb <= 0) return shares;
  // Fills the devices in order until the estimate is used up. With 5000 MB needed and 4000 and
  // 2000 MB free on devices with no flag set, the first takes 3600 MB (share 0.72), and the second
  // could take 1800 but needs only the remaining 1400 (share 0.28).
  std::int64_t remaining = estimate_mb;
  for (int l = 0; l < devices; ++l) {
    // A flagged device keeps a quarter of its free memory in reserve, the others a tenth.
    const double factor = unsafe[l] != 0 ? 0.75 : 0.9;
    const auto usable = static_cast<std::int64_t>(std::floor(static_cast<double>(free_mb[l]) * factor));
    if (usable == 0) continue;
    if (usable >= remaining) {
      // The last share is what is left rather than what the device could hold, so the shares add
      // up to one up to rounding. If the loop ends without getting here, they add up to less.
      shares.push_back(static_cast<float>(remaining) / static_cast<float>(estimate_mb));
      break;
    }
    shares.push_back(static_cast<float>(usable) / static_cast<float>(estimate_mb));
    remaining -= usable;
  }
  return shares;
}

// Turns shares into whole element counts, one per share. For a non-empty list the counts add up to
// count, which build_element_modules relies on when it cuts consecutive slices. A negative count
// is treated as zero.
std::vector<int> gpu_element_counts(int count, const std::vector<float>& shares) {
  std::vector<int> counts;
  const int n = static_cast<int>(shares.size());
  count = std::max(count, 0);
  int first = 0;
  for (int j = 0; j < n; ++j) {
    int c = 0;
    // With no more elements than devices, splitting is not worthwhile and the first device takes
    // them all. Otherwise the shares are rounded to the nearest count and the last device takes
    // the remainder: 10 elements with shares 0.72 and 0.28 give 7 and 3, and 100 elements over
    // three equal shares give 33, 33 and 34.
    if (count <= n)
      c = j == 0 ? count : 0;
    else if (j == n - 1)
      c = count - first;
    else
      c = static_cast<int>(std::floor(static_cast<double>(count) * shares[j] + 0.5));
    // Rounding up on earlier devices could ask for more than is left; the clamp keeps the running
    // sum within count and each entry non-negative.
    c = std::clamp(c, 0, count - first);
    counts.push_back(c);
    first += c;
  }
  return counts;
}

// Stores the settings and prepares the timers; devices are not started until build_modules runs.
// Negative node or GPU counts become zero, and dof_count_ holds three values per node.
// element_device_count_ is initialised from device_count_, so device_count_ has to stay declared
// before it in the class.
GpuSolver::GpuSolver(int nodes, int gpu_count, const GpuDeviceLists& device_lists, int requested_device,
                     int planner_mode, int flags, int peer_copy_switch, int report_switch,
                     const std::string& version_text, const std::string& output_folder)
    : device_count_(static_cast<std::size_t>(std::max(gpu_count, 0))),
      element_device_count_(device_count_),
      dof_count_(3 * std::max(nodes, 0)),
      requested_device_(requested_device),
      planner_mode_(planner_mode),
      device_lists_(device_lists),
      flags_(flags),
      peer_copy_switch_(peer_copy_switch),
      write_info_(report_switch == 1),
      version_text_(version_text),
      output_folder_(output_folder),
      info_path_(output_folder + "gpu.info") {
  gpu_info_path = info_path_;
  // These switches are globals and are only turned on here, so they stay on for later solver
  // objects in the same process.
  if ((flags & kGpuFlagCheckCopies) != 0) check_after_copy = true;
  if ((flags & kGpuFlagCheckKernels) != 0) check_after_kernel = true;
  // Writing empty text with mode "w" empties the file left by an earlier run. This happens for any
  // non-zero report switch, while the report itself is written only for the value 1.
  if (report_switch != 0) write_info_text(info_path_, "", "w");
  capable_device_count_ = static_cast<std::uint64_t>(gpu_count_capable_devices(__FILE__, __LINE__));
  module_timing_init(transfer_timing_, info_path_);
  module_timing_init(force_timing_, info_path_);
}

// Chooses the devices, ends the process when they cannot be had, and fills plans_, workers_ and
// devices_in_use_ in step with each other. It runs first in build_modules because the estimates
// and buffers there depend on the final device count.
void GpuSolver::start_cuda(int requested_device, int planner_mode) {
  nvml_load();
  std::vector<int> ids;
  std::size_t element_listed = 0;
  // List 1 is read before the others so that its devices come first in ids: the element code works
  // on the leading workers, indices 0 up to element_device_count_. The value -1 marks an unused
  // entry.
  for (const std::int32_t id : device_lists_.id[1]) {
    if (id == -1) continue;
    ++element_listed;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  for (const int list : {0, 2, 3, 4})
    for (const std::int32_t id : device_lists_.id[list])
      if (id != -1 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  // With the replicate flag the counts given to the constructor stand and the named devices do not
  // change them; missing plans are filled in further down.
  const bool replicate = (flags_ & kGpuFlagReplicatePlans) != 0;
  if (!ids.empty() && !replicate) {
    device_count_ = ids.size();
    element_device_count_ = element_listed;
  }
  // A solver object without any module switch still drives one device.
  if (device_count_ == 0) device_count_ = element_device_count_ = 1;
  // Two or four element devices override the caller's planner mode with 3. These are also the two
  // counts for which check_peer_pairs considers peer copies.
  const int mode = element_device_count_ == 2 || element_device_count_ == 4 ? 3 : planner_mode;

  std::vector<DevicePlan> table;
  // Starting from this outcome lets a machine with no capable device skip the planner and still
  // reach the error exit below.
  int outcome = kPlanNoCapableDevice;
  if (capable_device_count_ != 0)
    outcome = gpu_plan_devices(requested_device, mode, ids, static_cast<int>(device_count_), plans_, table);
  // The requested device and the devices of the time-integration, element
  // and particle lists are devices the table holds (a machine without
  // usable devices gets its report below).
  if (!table.empty() && gpu_absent_device_report != nullptr) {
    // Negative ids count as present, so unused entries of -1 are not reported.
    const auto absent = [&](int id) {
      return id >= 0 && std::none_of(table.begin(), table.end(), [id](const DevicePlan& p) { return p.device == id; });
    };
    // The first argument is the list number and the second the position in it; -1 stands for the
    // single requested device, which belongs to no list.
    if (absent(requested_device)) gpu_absent_device_report(-1, 0, requested_device);
    for (const int list : {0, 1, 2})
      for (std::size_t j = 0; j < std::size(device_lists_.id[list]); ++j)
        if (absent(device_lists_.id[list][j]))
          gpu_absent_device_report(list, static_cast<int>(j), device_lists_.id[list][j]);
  }
  // Repeats the first plan until the requested count is reached, so several workers may drive the
  // same physical device. That is also why a shortage of devices is not an error under this flag.
  if (replicate && !plans_.empty())
    while (plans_.size() < device_count_) plans_.push_back(plans_.front());
  if (outcome == kPlanNoCapableDevice || outcome == kPlanAllBusy) {
    clear_progress_line();
    end_start_up(outcome == kPlanNoCapableDevice
                     ? " Error: No CUDA 3.5 (or higher) capable devices found.\n"
                     : " Error: All CUDA 3.5 (or higher) capable devices are either busy or unavailable.\n");
  }
  if (outcome == kPlanTooFewDevices && !replicate)
    end_start_up(format(" Error: The system contains less number of CUDA 3.5 (or higher) capable devices (%d)\n",
                        static_cast<int>(plans_.size())) +
                 format("        than specified for the simulation (%d).\n", static_cast<int>(device_count_)));
  // The devices in use are the first device_count plans.
  if (plans_.size() > device_count_) plans_.resize(device_count_);

  if (nvml_available()) {
    std::string driver, library;
    nvml_version_texts(driver, library);
    if (!driver.empty() || !library.empty()) {
      info_text_ << "[ GENERAL INFO ]\n\n";
      info_text_ << "  Solver version: " << version_text_ << "\n";
      if (!driver.empty()) info_text_ << "  Driver version: " << driver << "\n";
      int driver_version = 0, runtime_version = 0;
      qgpu::driver_get_version(&driver_version);
      qgpu::runtime_get_version(&runtime_version);
      // CUDA codes its version as 1000 times the major plus 10 times the minor number, so 12020 is
      // printed as 12.2. A version still at zero was not obtained and its line is left out.
      if (runtime_version != 0)
        info_text_ << "  CUDA (runtime): " << runtime_version / 1000 << "." << (runtime_version % 100) / 10 << "\n";
      if (driver_version != 0)
        info_text_ << "  CUDA (driver):  " << driver_version / 1000 << "." << (driver_version % 100) / 10 << "\n";
    }
  }
  info_text_ << "\n[ AVAILABLE DEVICES ]\n\n";
  for (const DevicePlan& p : table)
    info_text_ << format("  Device %d: %5d MB [%s] %s\n", p.device, static_cast<int>(p.free_mb), p.name,
                         p.unsafe == 1 ? "(unsafe)" : "");
  // Devices in the table that no plan uses are reset, so this process keeps no context memory on
  // them. device_reset acts on the current device, hence the selection before it; afterwards the
  // first device in use is selected again.
  for (const DevicePlan& p : table) {
    const bool used = std::any_of(plans_.begin(), plans_.end(), [&](const DevicePlan& q) { return q.device == p.device; });
    if (used) continue;
    gpu_select_device(p.device);
    check_cuda_call(qgpu::device_reset(), __FILE__, __LINE__);
  }
  gpu_select_device(plans_.front().device);
  context_mb_ = 0;
  info_text_ << "\n[ DEVICE(S) IN USE ]\n\n";
  std::string console;
  std::int64_t largest_context = 0;
  for (std::size_t j = 0; j < plans_.size(); ++j) {
    const DevicePlan& p = plans_[j];
    workers_.push_back(std::make_unique<ThreadWorker>(p.device, SourcePosition::current()));
    devices_in_use_.push_back(p.device);
    // CUDA creates its context lazily, so the device is touched before its memory use is read
    // below. Without this the context figure could be missing from the memory estimate.
    warm_up_device(static_cast<int>(j));
    bool boosted = false;
    if (nvml_available()) {
      std::int64_t mb = 0;
      nvml_process_memory_mb(p.pci_bus, mb);
      if (mb != 0) {
        context_mb_ += mb;
        largest_context = std::max(largest_context, mb);
      }
      boosted = nvml_application_clocks(p.pci_bus, true);
      // Only buses whose clocks were really changed are remembered, because
      // reset_application_clocks restores exactly these.
      if (boosted) boosted_buses_.push_back(p.pci_bus);
    }
    info_text_ << "  Using device " << p.device << " [" << p.name << "]" << (boosted ? " (boosted)" : "") << "\n";
    if (!write_info_) console += std::string(" Using device [") + p.name + "]\n";
  }
  // With more than one device in the table, the reserve is the largest context measured plus 10
  // MB. If NVML gave no figures, it is just 10 MB.
  if (table.size() > 1) gpu_reserve_mb = static_cast<int>(largest_context + 10);
  info_text_ << "\n";
  if (write_info_) {
    // This first write replaces the file's content; later writes use "a" to add to it.
    write_info_file("w");
  } else {
    clear_progress_line();
    std::fputs(console.c_str(), stdout);
    std::fflush(stdout);
  }
  gpu_set_device_list(devices_in_use_.data(), static_cast<int>(devices_in_use_.size()));
}

// Allocating and freeing one byte of pinned host memory is enough to make CUDA set up the device's
// context. It runs on the calling thread, not on the worker.
void GpuSolver::warm_up_device(int index) {
  gpu_select_device(workers_[static_cast<std::size_t>(index)]->device());
  void* byte = nullptr;
  check_cuda_call(qgpu::malloc_host(&byte, 1), __FILE__, __LINE__);
  check_cuda_call(qgpu::free_host(byte), __FILE__, __LINE__);
}

// Returns the first match, so with repeated plans it names the first worker of that device. The
// result -1 means the device is not in use and must be checked before it is used as an index.
int GpuSolver::plan_index(int device) const {
  for (std::size_t k = 0; k < plans_.size(); ++k)
    if (plans_[k].device == device) return static_cast<int>(k);
  return -1;
}

// Takes the first device of list 2 that is in use. With an empty list the first device in use
// serves, and -1 means there is no device for the particles.
int GpuSolver::particle_device() const {
  bool listed = false;
  for (const std::int32_t id : device_lists_.id[2]) {
    if (id == -1) continue;
    listed = true;
    if (plan_index(id) >= 0) return id;
  }
  // A particle list none of whose devices is in use names no device: the
  // engine does not move to another one.
  if (listed || plans_.empty()) return -1;
  return plans_.front().device;
}

// Decides once whether devices exchange node data directly, and switches the access on if so. The
// pairs are workers 0 and 1, and with four element devices also 2 and 3. It reads
// element_device_count_, so it has to run after build_modules has settled that number.
bool GpuSolver::check_peer_pairs() {
  // Set before any early return, so a negative answer is remembered too and the drivers are not
  // asked again every step.
  peer_checked_ = true;
  // Peer copies only when the option asks for them, between the element
  // devices of two or four element devices.
  if (peer_copy_switch_ == 0 || (element_device_count_ != 2 && element_device_count_ != 4) ||
      workers_.size() < element_device_count_)
    return false;
  const auto can = [this](std::size_t a, std::size_t b) {
    int answer = 0;
    check_cuda_call(qgpu::can_access_peer(&answer, workers_[a]->device(), workers_[b]->device()), __FILE__,
                    __LINE__);
    return answer != 0;
  };
  bool answer = true;
  if (element_device_count_ == 2) answer = can(0, 1);
  if (element_device_count_ == 4) answer = can(0, 1) && can(2, 3);
  if (!answer) return false;
  // Each pair's first device reads its partner's buffers.
  for (std::size_t a = 0; a + 1 < element_device_count_; a += 2) {
    // Peer access in CUDA is granted in one direction, to the current device, so each direction
    // needs its own selection and call. An answer that access is already enabled is accepted,
    // since the wanted state is there.
    gpu_select_device(workers_[a]->device());
    const int status = qgpu::enable_peer_access(workers_[a + 1]->device());
    if (status != qgpu::kErrorPeerAccessAlreadyEnabled) check_cuda_call(status, __FILE__, __LINE__);
    gpu_select_device(workers_[a + 1]->device());
    const int back = qgpu::enable_peer_access(workers_[a]->device());
    if (back != qgpu::kErrorPeerAccessAlreadyEnabled) check_cuda_call(back, __FILE__, __LINE__);
  }
  return true;
}

// The node buffers are allocated on every device in use even when no module
// was handed over, so they are always counted (the memory check and the
// table then show what is really taken).
std::int64_t GpuSolver::general_estimate_mb() const {
  const std::int64_t bytes = static_cast<std::int64_t>(dof_count_) * 8;
  // Each buffer is rounded up to whole blocks of 2 MB. For 100000 nodes a buffer has 2400000
  // bytes, which makes two blocks or 4 MB; two buffers on each of two devices then give 16 MB. The
  // staging buffers are pinned host memory and do not count here.
  const std::int64_t per_buffer = 2 * ((bytes + 2'097'151) / 2'097'152);
  return 2 * static_cast<std::int64_t>(device_count_) * per_buffer;
}

// Gives each worker one pinned host buffer and two device buffers of dof_count_ doubles. run
// returns after its job is done, so the captured local pointers are filled before they are stored.
// Element and contact modules receive these addresses, so the buffers have to exist before those
// modules are started.
void GpuSolver::allocate_node_buffers() {
  const std::size_t bytes = static_cast<std::size_t>(dof_count_) * sizeof(double);
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    ThreadWorker& w = *workers_[i];
    w.set_location(__FILE__, __LINE__);
    void* staging = nullptr;
    void* coordinates = nullptr;
    void* forces = nullptr;
    w.run([&] { return qgpu::malloc_host(&staging, bytes); });
    w.run([&] { return qgpu::malloc_device(&coordinates, bytes); });
    w.run([&] { return qgpu::malloc_device(&forces, bytes); });
    staging_buffers_.push_back(static_cast<double*>(staging));
    coordinate_buffers_.push_back(static_cast<double*>(coordinates));
    force_buffers_.push_back(static_cast<double*>(forces));
  }
}

// Gives the coordinates a defined start value before the modules are started. The force buffers
// are not touched here; clear_node_forces zeroes those.
void GpuSolver::zero_coordinate_buffers() {
  module_timer_start(transfer_timing_.compute_timer);
  const std::size_t bytes = static_cast<std::size_t>(dof_count_) * sizeof(double);
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    double* buffer = coordinate_buffers_[i];
    workers_[i]->run([buffer, bytes] { return qgpu::memset(buffer, 0, bytes); });
  }
  timer_stop_record(*transfer_timing_.compute_timer);
}

// Adds one line of the memory table. Percentages appear only when several devices share the
// amount, as in "300 MB [device 0 (50%), 1 (50%)]".
void GpuSolver::memory_row(const char* label, std::int64_t mb, const std::vector<float>& shares, bool peer) {
  // Element devices in ascending device id order, with their shares.
  std::vector<std::pair<int, float>> devices;
  for (std::size_t k = 0; k < shares.size() && k < devices_in_use_.size(); ++k)
    devices.emplace_back(devices_in_use_[k], shares[k]);
  // Pairs sort by device id first, and the share travels with its id. The order of devices_in_use_
  // itself stays as it is, since it matches the worker indices.
  std::stable_sort(devices.begin(), devices.end());
  std::string row = format("%s%5d MB [device", label, static_cast<int>(mb));
  for (std::size_t k = 0; k < devices.size(); ++k) {
    if (k > 0) row += ",";
    row += format(" %d", devices[k].first);
    if (devices.size() > 1) row += format(" (%.0f%%)", static_cast<double>(devices[k].second) * 100.0);
  }
  row += "]";
  if (peer) row += " (P2P)";
  info_text_ << row << "\n";
}

// Returns -1 on success, or the id of a contact device that is not in use. All estimates are
// gathered before the node buffers are allocated, so a model that is too large ends with a report
// instead of a failing allocation halfway through.
int GpuSolver::build_modules() {
  start_cuda(requested_device_, planner_mode_);
  // The contact modules go to the first device of list 3; a device there
  // that is not in use is the caller's input error, not device 0.
  const int contact_device = device_lists_.id[3][0];
  if (polygon_record_ != nullptr && contact_record_ != nullptr && contact_device != -1 &&
      plan_index(contact_device) < 0)
    return contact_device;
  GpuMemoryEstimate need;
  need.context = context_mb_;
  need.general = general_estimate_mb();
  build_contact_modules(need);
  build_integration_modules(need);
  build_particle_modules(need);
  need.elements = element_estimate_mb();
  std::uint64_t free_sum = 0;
  for (const DevicePlan& p : plans_) free_sum += gpu_free_memory_mb(p.device, p.pci_bus);
  // The particle module lives on one device: that device must hold it
  // beside its node buffers.
  bool particles_fit = true;
  if (particles_ != nullptr) {
    const DevicePlan& p = plans_[particle_worker_];
    // Beside its own memory, the particle device must hold its part of the node buffers. With 16
    // MB of general memory on two devices, 8 MB are added to the particle need. The sum over all
    // devices can be sufficient while this one device is too small, so both tests are needed.
    const std::int64_t own = need.particles + need.general / static_cast<std::int64_t>(std::max<std::size_t>(plans_.size(), 1));
    particles_fit = own <= static_cast<std::int64_t>(gpu_free_memory_mb(p.device, p.pci_bus));
  }
  if (need.total() > static_cast<std::int64_t>(free_sum) || !particles_fit) {
    // Too little device memory always ends the run here, with or without
    // the information file, rather than in an allocation later on.
    if (write_info_) {
      info_text_ << gpu_memory_error_report(need, gpu_reserve_mb);
      write_info_file("a");
    }
    std::fputs(" GPU memory allocation error. Please check gpu.info for information.\n", stderr);
    std::exit(1);
  }
  // The order matters from here on: the modules started below are bound to the node buffers, and
  // the element split further down uses the memory that remains after them.
  allocate_node_buffers();
  zero_coordinate_buffers();
  start_contact_modules();
  start_integration_modules();
  start_particle_modules();

  info_text_ << "[ INITIAL MEMORY USAGE ]\n\n";
  const std::size_t element_devices = std::clamp<std::size_t>(element_device_count_, 1, devices_in_use_.size());
  const std::vector<float> equal(element_devices, 1.0f / static_cast<float>(element_devices));
  std::vector<float> shares = equal;
  if (need.elements != 0) {
    // Free memory is read again because the node buffers and the modules started above have
    // already taken their part.
    std::vector<std::uint64_t> free_mb;
    std::vector<int> unsafe;
    for (const DevicePlan& p : plans_) {
      free_mb.push_back(gpu_free_memory_mb(p.device, p.pci_bus));
      unsafe.push_back(p.unsafe);
    }
    shares = gpu_element_shares(need.elements, free_mb, unsafe, static_cast<int>(element_devices));
    if (shares.empty()) shares = equal;
    build_element_modules(shares);
    // The element devices are the devices that received a share.
    element_device_count_ = shares.size();
  }
  if (need.context != 0) memory_row("  CUDA context            ", need.context, equal, false);
  if (need.general != 0) memory_row("  General:                ", need.general, equal, false);
  if (need.elements != 0) {
    // The check comes after element_device_count_ has been replaced by the number of shares, as a
    // split onto fewer devices changes which pairs exist.
    if (!peer_checked_) peer_active_ = check_peer_pairs();
    memory_row("  Element processing:     ", need.elements, shares, peer_active_);
  }
  if (contact_ != nullptr) {
    const int device = workers_[contact_worker_]->device();
    info_text_ << format("  Polygon:                %5d MB [device %d]\n", static_cast<int>(need.polygon), device);
    info_text_ << format("  Contact:                %5d MB [device %d]\n", static_cast<int>(need.contact), device);
  }
  integration_memory_rows(need);
  // The particle module's own polygons (its structure coupling without the
  // device contact) on the particle device.
  if (own_polygons_ && poly_ != nullptr)
    info_text_ << format("  Polygon:                %5d MB [device %d]\n", static_cast<int>(need.polygon),
                         workers_[particle_worker_]->device());
  if (particles_ != nullptr)
    info_text_ << format("  Particles:              %5d MB [device %d]\n", static_cast<int>(need.particles),
                         workers_[particle_worker_]->device());
  if (need.total() != 0) info_text_ << format("  Total:                  %5d MB\n", static_cast<int>(need.total()));
  if (write_info_) write_info_file("a");
  // The two pairs of four element devices with peer copies move coordinates
  // and forces on a stream each, made once for the run.
  if (element_device_count_ == 4 && peer_copy_switch_ != 0) {
    if (!peer_checked_) peer_active_ = check_peer_pairs();
    for (std::size_t pair = 0; pair < 2 && peer_active_; ++pair) {
      // The stream belongs to the device that is current when it is created, so the first device
      // of the pair is selected. The copies and the vector addition of that pair use the same
      // stream later.
      gpu_select_device(workers_[2 * pair]->device());
      check_cuda_call(qgpu::stream_create(&pair_streams_[pair]), __FILE__, __LINE__);
    }
  }
  return -1;
}

// ------------------------------------------------------- element processing

void GpuSolver::init_element_type(int type, const ElemProcessInitParam& record) {
  if (type < 1 || type > 9) return;
  element_records_[type] = record;
  element_record_set_[type] = record.element_count > 0;
}

// Adds up the bytes of the registered types, including optional arrays only where the record
// supplies their data, and the material stage only where it runs on the GPU.
std::int64_t GpuSolver::element_estimate_mb() const {
  std::int64_t bytes = 0;
  for (int type = 1; type <= 9; ++type) {
    if (!element_record_set_[type]) continue;
    const ElemProcessInitParam& r = element_records_[type];
    bytes += ElementProcessing::device_bytes(type, r.element_count, r.nodes_per_element, r.points_per_element,
                                             dof_count_ / 3, r.ini_fmat != nullptr && r.inifmat_flg != nullptr,
                                             r.damping != 0 && r.damp_data != nullptr);
    if (r.gpu_stress != 0)
      bytes += material_stage_bytes(r.element_count, r.points_per_element, r.curve_count, r.reserved_count,
                                    r.history_length);
  }
  // Whole MB, even, as the accounted allocations round them.
  const std::int64_t mb = (bytes + 1'048'575) / 1'048'576;
  // Rounded up to an even number of MB: 2500000 bytes are 3 whole MB and become 4. Zero stays
  // zero, which tells build_modules to skip the element modules.
  return bytes == 0 ? 0 : 2 * ((mb + 1) / 2);
}

// Cuts each registered type into consecutive element ranges, one per element device, and builds a
// module for each range. Modules are appended in worker order, so modules[i] belongs to
// workers_[i]; later calls depend on that.
void GpuSolver::build_element_modules(const std::vector<float>& shares) {
  const std::size_t devices = std::min(element_device_count_, workers_.size());
  for (const int type : kGpuSlotTypes) {
    if (!element_record_set_[type]) continue;
    const ElemProcessInitParam& record = element_records_[type];
    const std::vector<int> counts = gpu_element_counts(record.element_count, shares);
    int first = 0;
    for (std::size_t i = 0; i < devices; ++i) {
      // A device beyond the shares gets a module with zero elements rather than none.
      const int count = i < counts.size() ? counts[i] : 0;
      const ElemProcessInitParam slice = slice_element_record(record, type, first, count);
      auto module = std::make_unique<ElementProcessing>(type, slice, dof_count_ / 3, coordinate_buffers_[i],
                                                        force_buffers_[i], info_path_);
      ElementProcessing* m = module.get();
      workers_[i]->set_location(__FILE__, __LINE__);
      // allocate has to finish before upload fills the buffers; run waits for each job, which
      // guarantees it.
      workers_[i]->run([m] { return m->allocate(); });
      workers_[i]->run([m] { return m->upload(); });
      element_modules_[type].push_back(std::move(module));
      // The next slice starts where this one ended, so no element is missed or handled twice.
      first += count;
    }
  }
}

// Sends changed reference data to the modules that already exist, using the element range each
// module was built with. The jobs run on the devices side by side and have finished when the call
// returns.
void GpuSolver::refresh_element_type(int type, const ElemProcessInitParam& record) {
  if (type < 1 || type > 9 || !element_record_set_[type]) return;
  auto& modules = element_modules_[type];
  module_timer_start(transfer_timing_.send_timer);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    const ElemProcessInitParam slice = slice_element_record(record, type, m->first_element(), m->element_count());
    // The slice is captured by value because the job may run after this loop pass has ended and
    // its local record is gone.
    workers_[i]->push([m, slice] { return m->refresh_reference(slice); });
  }
  for (std::size_t i = 0; i < modules.size(); ++i) workers_[i]->wait();
  timer_stop_record(*transfer_timing_.send_timer);
}

// Computes the strains of one type on its devices at once. advance_record moves the record to the
// module's first element, so each module works on its own part of the host arrays. Without modules
// for the type nothing happens.
void GpuSolver::element_strains(int type, const DefgradRuntimeParam& record, double time) {
  if (type < 1 || type > 9) return;
  auto& modules = element_modules_[type];
  const int points = element_records_[type].points_per_element;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    const DefgradRuntimeParam r = advance_record(record, m->first_element(), points, jacobian_size(type));
    workers_[i]->push([m, r, time] { return m->compute_strains(r, time); });
  }
  for (std::size_t i = 0; i < modules.size(); ++i) workers_[i]->wait();
}

// Works like element_strains, and waits for the jobs so that the force buffers are complete before
// get_node_forces reads them.
void GpuSolver::element_forces(int type, const InternalForcesParam& record) {
  if (type < 1 || type > 9) return;
  auto& modules = element_modules_[type];
  const int points = element_records_[type].points_per_element;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    const InternalForcesParam r = advance_record(record, m->first_element(), points);
    workers_[i]->push([m, r] { return m->compute_forces(r); });
  }
  for (std::size_t i = 0; i < modules.size(); ++i) workers_[i]->wait();
}

// Fetches the values of a single element, numbered from 1 across the devices. An element outside
// the range leaves out unchanged.
void GpuSolver::get_element_values(int type, int kind, int element, double* out) {
  if (type < 1 || type > 9) return;
  module_timer_start(transfer_timing_.receive_timer);
  auto& modules = element_modules_[type];
  int before = 0;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    // before counts the elements of the modules already passed. With modules of 7 and 3 elements,
    // element 9 falls into the second one, and its zero-based position there is 9 - 7 - 1 = 1.
    if (element > before && element <= before + m->element_count()) {
      const int local = element - before - 1;
      workers_[i]->run([m, kind, local, out] { return m->get_element_values(kind, local, out); });
      break;
    }
    before += m->element_count();
  }
  timer_stop_record(*transfer_timing_.receive_timer);
}

void GpuSolver::get_element_field(int type, int kind, double* host) {
  if (type < 1 || type > 9 || host == nullptr) return;
  module_timer_start(transfer_timing_.receive_timer);
  auto& modules = element_modules_[type];
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    // Each module receives the start of the whole host array, not an offset into it, so placing
    // its own range is left to the module. The array has to stay valid until the waits below are
    // done.
    workers_[i]->push([m, kind, host] { return m->get_field(kind, host); });
  }
  for (std::size_t i = 0; i < modules.size(); ++i) workers_[i]->wait();
  timer_stop_record(*transfer_timing_.receive_timer);
}

// Moves a single-precision field in either direction; download selects both the transfer and the
// timer it is charged to. As in get_element_field, the modules share one host pointer.
void GpuSolver::element_field_float(int type, int kind, float* host, bool download) {
  if (type < 1 || type > 9 || host == nullptr) return;
  ModuleTiming& t = transfer_timing_;
  module_timer_start(download ? t.receive_timer : t.send_timer);
  auto& modules = element_modules_[type];
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    if (download)
      workers_[i]->push([m, kind, host] { return m->get_field_float(kind, host); });
    else
      workers_[i]->push([m, kind, host] { return m->set_field_float(kind, host); });
  }
  for (std::size_t i = 0; i < modules.size(); ++i) workers_[i]->wait();
  timer_stop_record(*(download ? t.receive_timer : t.send_timer));
}

// Brings the step's coordinates to the devices by one of four routes: one peer pair, two peer
// pairs, separate host copies per worker, or one host copy passed on between devices. The copies
// are complete on return, so the caller may change the array afterwards.
void GpuSolver::set_node_coordinates(const double* coordinates) {
  if (coordinates == nullptr || workers_.empty() || dof_count_ == 0) return;
  const std::size_t bytes = static_cast<std::size_t>(dof_count_) * sizeof(double);
  // Pinned on first use (again when the pool array has moved).
  pinned_coordinates_.keep(const_cast<double*>(coordinates), dof_count_, 8, __FILE__, __LINE__);
  module_timer_start(transfer_timing_.send_timer);
  if (!peer_checked_) peer_active_ = check_peer_pairs();
  // Loads the pair's first device from the host and the second from the first, so the data crosses
  // the host link once per pair. With a stream both copies are queued on it and run in that order,
  // which the second needs since it reads what the first wrote.
  const auto to_host_pair = [&](std::size_t a, qgpu::Stream stream) {
    gpu_select_device(workers_[a]->device());
    if (stream == nullptr) {
      check_cuda_call(qgpu::memcpy(coordinate_buffers_[a], coordinates, bytes, qgpu::CopyKind::HostToDevice),
                      __FILE__, __LINE__);
      check_cuda_call(qgpu::memcpy(coordinate_buffers_[a + 1], coordinate_buffers_[a], bytes,
                                   qgpu::CopyKind::Default), __FILE__, __LINE__);
    } else {
      check_cuda_call(qgpu::memcpy_async(coordinate_buffers_[a], coordinates, bytes, qgpu::CopyKind::HostToDevice,
                                         stream), __FILE__, __LINE__);
      check_cuda_call(qgpu::memcpy_async(coordinate_buffers_[a + 1], coordinate_buffers_[a], bytes,
                                         qgpu::CopyKind::Default, stream), __FILE__, __LINE__);
    }
  };
  if (peer_active_ && element_device_count_ == 2) {
    to_host_pair(0, nullptr);
  } else if (peer_active_ && element_device_count_ == 4) {
    for (std::size_t pair = 0; pair < 2; ++pair) {
      gpu_select_device(workers_[2 * pair]->device());
      to_host_pair(2 * pair, pair_streams_[pair]);
    }
    // Both pairs are queued before either is waited for, so they transfer at the same time.
    for (std::size_t pair = 0; pair < 2; ++pair) {
      gpu_select_device(workers_[2 * pair]->device());
      check_cuda_call(qgpu::stream_synchronize(pair_streams_[pair]), __FILE__, __LINE__);
    }
  } else if ((flags_ & kGpuFlagReplicatePlans) != 0) {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      double* buffer = coordinate_buffers_[i];
      // Repeated plans can name one device several times, so each worker loads its own buffer from
      // the host instead of copying between devices.
      workers_[i]->run(
          [buffer, coordinates, bytes] { return qgpu::memcpy(buffer, coordinates, bytes, qgpu::CopyKind::HostToDevice); });
    }
  } else {
    gpu_select_device(workers_[0]->device());
    check_cuda_call(qgpu::memcpy(coordinate_buffers_[0], coordinates, bytes, qgpu::CopyKind::HostToDevice), __FILE__,
                    __LINE__);
    for (std::size_t i = 1; i < workers_.size(); ++i)
      check_cuda_call(qgpu::memcpy_peer(coordinate_buffers_[i], workers_[i]->device(), coordinate_buffers_[0],
                                        workers_[0]->device(), bytes),
                      __FILE__, __LINE__);
    // A peer copy may return to the host before it has finished; waiting here makes the data ready
    // before the step goes on.
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  }
  // The contact device's buffer now holds this step's coordinates unless it
  // is not one of the peer pairs that got them.
  if (poly_ != nullptr) {
    const std::size_t filled = peer_active_ ? element_device_count_ : workers_.size();
    // The peer routes fill just the element devices. With two of those and the contact on worker
    // 2, the flag becomes false because 2 is not below 2.
    poly_->coordinates_sent = contact_worker_ < filled;
  }
  timer_stop_record(*transfer_timing_.send_timer);
}

// Queues the zeroing on each worker and returns without waiting. It belongs before element_forces
// in a step, as it would otherwise wipe the new forces.
void GpuSolver::clear_node_forces() {
  module_timer_start(force_timing_.send_timer);
  const std::size_t bytes = static_cast<std::size_t>(dof_count_) * sizeof(double);
  for (std::size_t i = 0; i < workers_.size() && i < force_buffers_.size(); ++i) {
    double* buffer = force_buffers_[i];
    workers_[i]->push([buffer, bytes] { return qgpu::memset(buffer, 0, bytes); });
  }
  timer_stop_record(*force_timing_.send_timer);
}

// Starts or completes the collection of the element forces and adds the damping work to energy. On
// every route the content of forces is overwritten, so the host has to add its own forces after
// this call. Call it once element_forces has returned, because the peer routes launch from the
// calling thread and read the buffers directly.
void GpuSolver::get_node_forces(double* forces, double& energy) {
  if (forces == nullptr || workers_.empty() || dof_count_ == 0) return;
  // The stiffness-damping work of the force tasks, type by type in type
  // order as the host stage sums it.
  double damping = 0.0;
  for (int type = 1; type <= 9; ++type)
    for (const auto& m : element_modules_[type]) damping += m->damping_sum();
  energy += damping;
  const std::size_t bytes = static_cast<std::size_t>(dof_count_) * sizeof(double);
  pinned_forces_.keep(forces, dof_count_, 8, __FILE__, __LINE__);
  module_timer_start(force_timing_.receive_timer);
  if (!peer_checked_) peer_active_ = check_peer_pairs();
  const std::size_t devices = std::min(element_device_count_, workers_.size());
  if (peer_active_ && devices == 2) {
    gpu_select_device(workers_[0]->device());
    // The sum is formed on the first device, which needs peer access to the second one's buffer; a
    // single download then suffices.
    launch_kernel_vector_add(force_buffers_[0], force_buffers_[1], dof_count_, nullptr);
    check_cuda_call(qgpu::memcpy(forces, force_buffers_[0], bytes, qgpu::CopyKind::DeviceToHost), __FILE__, __LINE__);
  } else if (peer_active_ && devices == 4) {
    for (std::size_t pair = 0; pair < 2; ++pair) {
      const std::size_t a = 2 * pair;
      gpu_select_device(workers_[a]->device());
      launch_kernel_vector_add(force_buffers_[a], force_buffers_[a + 1], dof_count_, pair_streams_[pair]);
      // The first pair writes straight into the result and the second into a staging buffer, since
      // two downloads into the same array would overwrite each other. Any pinned buffer of
      // dof_count_ values would do; index 1 is free because this route does not stage per device.
      check_cuda_call(qgpu::memcpy_async(pair == 0 ? forces : staging_buffers_[1], force_buffers_[a], bytes,
                                         qgpu::CopyKind::DeviceToHost, pair_streams_[pair]),
                      __FILE__, __LINE__);
    }
    for (std::size_t pair = 0; pair < 2; ++pair) {
      gpu_select_device(workers_[2 * pair]->device());
      check_cuda_call(qgpu::stream_synchronize(pair_streams_[pair]), __FILE__, __LINE__);
    }
    // Read only after both streams are synchronised; before that either array could still be
    // incomplete.
    const double* other = staging_buffers_[1];
    for (int k = 0; k < dof_count_; ++k) forces[k] += other[k];
  } else {
    // Every device's sums land in its staging buffer while the host adds its
    // own forces of the step into `forces`; sum_node_forces adds the staging
    // buffers once the downloads are done.
    for (std::size_t i = 0; i < devices; ++i) {
      double* to = staging_buffers_[i];
      const double* from = force_buffers_[i];
      workers_[i]->push([to, from, bytes] { return qgpu::memcpy(to, from, bytes, qgpu::CopyKind::DeviceToHost); });
    }
    // Tells sum_node_forces how many downloads are under way. The jobs are still running when this
    // method returns.
    staged_downloads_ = devices;
    std::fill(forces, forces + dof_count_, 0.0);
  }
  timer_stop_record(*force_timing_.receive_timer);
}

// Finishes what get_node_forces began when no peer copies are in use; with them the forces are
// already complete. It has to be called before the staging buffers are filled again.
void GpuSolver::sum_node_forces(double* forces) {
  if (peer_active_ || forces == nullptr) return;
  // The staging buffers get_node_forces filled this step (none in a step
  // without device element forces), added in device order.
  const std::size_t devices = staged_downloads_;
  // Cleared at once, so a second call in the same step adds nothing.
  staged_downloads_ = 0;
  module_timer_start(force_timing_.receive_timer);
  // Every staged download is finished before the first addition. Waiting and adding are timed
  // separately, as receive and compute.
  for (std::size_t i = 0; i < devices; ++i) workers_[i]->wait();
  timer_stop_record(*force_timing_.receive_timer);
  module_timer_start(force_timing_.compute_timer);
  for (std::size_t i = 0; i < devices; ++i) {
    const double* other = staging_buffers_[i];
    for (int k = 0; k < dof_count_; ++k) forces[k] += other[k];
  }
  timer_stop_record(*force_timing_.compute_timer);
}

// Appends the timing table to the information file and returns the total in seconds. The text
// gathered so far is written and cleared before a module prints its own rows, so that those rows
// follow their heading.
float GpuSolver::print_timing() {
  const std::string dashes = "  " + std::string(68, '-') + "\n";
  std::string table = "\n[ GPU TIMING INFO ]\n\n" + dashes;
  table += "  MODULE                     TOTAL     COMPUTE        SEND     RECEIVE\n" + dashes;
  const float general = force_timing_.total() + transfer_timing_.total();
  table += format("  %-22s%10.3f\n", "General", static_cast<double>(general));
  table += module_timing_row(transfer_timing_, true, "get/set");
  table += module_timing_row(force_timing_, true, "forces");
  float total = general;
  if (contact_ != nullptr) {
    // The polygon rows are shown but not added: the contact module's own
    // rows hold the time of the steps that use them.
    const float contact_total = contact_->total_seconds();
    table += format("  %-22s%10.3f\n", "Contact", static_cast<double>(contact_total));
    write_info_text(info_path_, table, "a");
    table.clear();
    contact_->print_timing();
    table += format("  %-22s%10.3f\n", "Polygon", static_cast<double>(poly_->total_seconds()));
    write_info_text(info_path_, table, "a");
    table.clear();
    poly_->print_timing();
    total += contact_total;
  }
  float elements = 0.0f;
  for (const int type : kGpuSlotTypes)
    for (const auto& m : element_modules_[type]) elements += m->strain_timing().total() + m->force_timing().total();
  if (elements != 0.0f) {
    table += format("  %-22s%10.3f\n", "Element processing", static_cast<double>(elements));
    write_info_text(info_path_, table, "a");
    table.clear();
    for (const int type : kGpuSlotTypes)
      for (const auto& m : element_modules_[type]) m->print_timing();
  }
  total += elements;
  write_info_text(info_path_, table, "a");
  table.clear();
  total += print_integration_timing();
  if (particles_ != nullptr) {
    const float particle_total = particles_->total_time();
    table += format("  %-22s%10.3f\n", "Particles", static_cast<double>(particle_total));
    write_info_text(info_path_, table, "a");
    table.clear();
    particles_->print_timing();
    total += particle_total;
  }
  table += format("  %-22s%10.3f\n\n", "Total time", static_cast<double>(total));
  write_info_text(info_path_, table, "a");
  return total;
}

// Writes the collected text and empties the stream, so no passage is written twice. Mode "w"
// replaces the file and "a" extends it.
void GpuSolver::write_info_file(const char* mode) {
  write_info_text(info_path_, info_text_.str(), mode);
  info_text_.str("");
}

// Saves text that was collected but not yet written; with nothing pending, the file is left as it
// is.
void GpuSolver::flush_info_at_exit() {
  if (!write_info_ || info_text_.str().empty()) return;
  write_info_text(info_path_, info_text_.str() + "\n", "a");
  info_text_.str("");
}

// Undoes the clock changes made in start_cuda. Clearing the list makes a repeated call harmless,
// which matters because the destructor calls this as well.
void GpuSolver::reset_application_clocks() {
  for (const int bus : boosted_buses_)
    if (nvml_available()) nvml_application_clocks(bus, false);
  boosted_buses_.clear();
}

// Tears down in the reverse direction of the dependencies: modules first, then the streams and
// node buffers they worked with, then the device contexts and finally the threads. The timing is
// printed at the start because it reads the modules. Device memory is freed on the worker that
// allocated it.
GpuSolver::~GpuSolver() {
  reset_application_clocks();
  if (write_info_) print_timing();
  for (const int type : kGpuSlotTypes) {
    auto& modules = element_modules_[type];
    for (std::size_t i = 0; i < modules.size() && i < workers_.size(); ++i) {
      ElementProcessing* m = modules[i].get();
      workers_[i]->run([m] { return m->release(); });
    }
    modules.clear();
  }
  release_contact_modules();
  release_integration_modules();
  release_particle_modules();
  pinned_coordinates_.release(__FILE__, __LINE__);
  pinned_forces_.release(__FILE__, __LINE__);
  for (std::size_t pair = 0; pair < 2; ++pair) {
    qgpu::Stream stream = pair_streams_[pair];
    if (stream != nullptr) workers_[2 * pair]->run([stream] { return qgpu::stream_destroy(stream); });
  }
  // With no nodes the device buffers were requested with zero bytes, so there is nothing to free.
  if (dof_count_ > 0) {
    for (std::size_t i = 0; i < workers_.size() && i < coordinate_buffers_.size(); ++i) {
      double* b = coordinate_buffers_[i];
      workers_[i]->run([b] { return qgpu::free_device(b); });
    }
    for (std::size_t i = 0; i < workers_.size() && i < force_buffers_.size(); ++i) {
      double* b = force_buffers_[i];
      workers_[i]->run([b] { return qgpu::free_device(b); });
    }
  }
  for (std::size_t i = 0; i < workers_.size() && i < staging_buffers_.size(); ++i) {
    double* b = staging_buffers_[i];
    workers_[i]->run([b] { return qgpu::free_host(b); });
  }
  // The reset destroys whatever the process still holds on the device, so it comes after all the
  // frees. Its own loop also matters with repeated plans, where an early reset would take the
  // memory of another worker on the same device.
  for (auto& w : workers_) w->run([] { return qgpu::device_reset(); });
  // The worker threads end here (joined), not with the process.
  workers_.clear();
}

// Keeps its own copy of the node list and points the stored record at it, so the caller's list may
// go away afterwards.
void GpuSolver::set_polygon_record(const PolygonInitParam& record, const std::vector<std::int32_t>& face_nodes) {
  face_nodes_ = face_nodes;
  polygon_record_ = std::make_unique<PolygonInitParam>(record);
  polygon_record_->face_nodes = face_nodes_.data();
}

// Call this after set_polygon_record: the pointer leads into face_nodes_, and a later assignment
// there could move the storage and leave this record pointing at the old one.
void GpuSolver::set_contact_record(const ContactInitParam& record) {
  contact_record_ = std::make_unique<ContactInitParam>(record);
  contact_record_->face_nodes = face_nodes_.data();
}

// The contact device is the first of device list 3 when one is named,
// else the first device in use; both modules are estimated for the memory
// table before anything is allocated.
void GpuSolver::build_contact_modules(GpuMemoryEstimate& need) {
  if (polygon_record_ == nullptr || contact_record_ == nullptr) return;
  const int listed = device_lists_.id[3][0];
  // For a listed device that is not in use, build_modules has already returned, so plan_index
  // cannot yield -1 here and the cast is valid.
  contact_worker_ = listed != -1 ? static_cast<std::size_t>(plan_index(listed)) : 0;
  poly_ = std::make_unique<Poly>(*polygon_record_, info_path_);
  contact_ = std::make_unique<Contact>(*contact_record_, flags_, peer_copy_switch_, write_info_, info_path_);
  poly_->allocate_device(false);
  // The estimate is looked up under the module's source file name, after allocate_device(false)
  // has run for that module.
  need.polygon = static_cast<std::int64_t>(gpu_estimate_mb(Poly::source_file()));
  contact_->allocate_device(false);
  need.contact = static_cast<std::int64_t>(gpu_estimate_mb(Contact::source_file()));
}

// Everything runs on the contact worker, one job after the other. The polygons are initialised and
// bound to the node coordinates first, because the contact module is then bound to both.
void GpuSolver::start_contact_modules() {
  if (contact_ == nullptr) return;
  ThreadWorker& w = *workers_[contact_worker_];
  double* coordinates = coordinate_buffers_[contact_worker_];
  w.set_location(__FILE__, __LINE__);
  w.run([this] { return poly_->init(); });
  w.run([this, coordinates] { return poly_->bind_coordinates(coordinates); });
  w.run([this] { return contact_->init(); });
  w.run([this, coordinates] { return contact_->bind_polygons(poly_.get(), coordinates); });
}

void GpuSolver::release_contact_modules() {
  if (contact_ == nullptr || workers_.empty()) return;
  ThreadWorker& w = *workers_[contact_worker_];
  // The contact module was bound to the polygons, so it is released before them. Both jobs are
  // done before the objects are destroyed.
  w.run([this] { return contact_->release(); });
  w.run([this] { return poly_->release(); });
  contact_.reset();
  poly_.reset();
}
