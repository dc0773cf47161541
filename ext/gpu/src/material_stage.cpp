// The material stage of an element module and of the solver object: runs
// of elements of one material on the devices that hold them.
#include "ext/gpu/src/material_stage.h"

#include <algorithm>
#include <atomic>

#include "core/materials/strain_erosion.h"
#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/cuda_src/material_frame.h"
#include "ext/gpu/src/element_processing.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/quentar_solver.h"

namespace {

// The count is in elements of T, not bytes; the element size is passed separately.
template <class T>
T* device_array(std::int64_t count) {
  return static_cast<T*>(gpu_malloc_device(count, static_cast<int>(sizeof(T)), __FILE__, __LINE__));
}

// The pointer is taken by reference and set to null, so freeing the same member twice does nothing
// the second time.
template <class T>
void free_array(T*& pointer) {
  if (pointer != nullptr) gpu_free_device(pointer, __FILE__, __LINE__);
  pointer = nullptr;
}

// An empty or null copy is silently skipped. The stress run depends on this for its optional host
// arrays, such as eosdata and esize, which it passes without testing them first.
template <class T>
void copy(T* to, const T* from, std::int64_t count, qgpu::CopyKind kind) {
  if (count <= 0 || to == nullptr || from == nullptr) return;
  check_cuda_call(qgpu::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(T), kind), __FILE__, __LINE__);
}

}  // namespace

std::int64_t material_stage_bytes(std::int64_t elements, int points, std::int64_t curves, std::int64_t values,
                                  std::int64_t history) {
  // With 10 elements of 8 points, n is 80. Each point takes 84 bytes (6720) and each element 64
  // (640); 2 curves add 80 bytes and 100 curve values 800, so the sum without history is 8240. A
  // change to the arrays in allocate has to be repeated here, or the estimate drifts from the real
  // use.
  const std::int64_t n = elements * points;
  // point_fail, work (5), temperature, damage_out, eps_out, eos_state (3);
  // elem_stiffness (6), reg_factor, elem_size; the curve tables; the
  // history buffer of the runs (at most the whole history of the elements).
  return n * (4 + 5 * 8 + 8 + 4 + 4 + 3 * 8) + elements * (6 * 8 + 8 + 8) + curves * 10 * 4 + values * 8 +
         history * 8;
}

// Meant for a record that holds no arrays: the pointers are overwritten without freeing what they
// held, which is why update_stress_run asks allocated() first. Curve tables and the history buffer
// are handled separately, since their sizes do not follow from the points and elements.
void MaterialDeviceArrays::allocate(std::int64_t point_count, std::int64_t element_count) {
  points = point_count;
  elements = element_count;
  point_fail = device_array<std::int32_t>(points);
  work = device_array<double>(5 * points);
  elem_stiffness = device_array<double>(6 * elements);
  temperature = device_array<double>(points);
  damage_out = device_array<float>(points);
  eps_out = device_array<float>(points);
  reg_factor = device_array<double>(elements);
  eos_state = device_array<double>(3 * points);
  elem_size = device_array<double>(elements);
  // New device memory has undefined contents, so every array is cleared before a driver can read
  // it.
  gpu_memset_device(0, points, 4, point_fail, __FILE__, __LINE__);
  gpu_memset_device(0, 5 * points, 8, work, __FILE__, __LINE__);
  gpu_memset_device(0, 6 * elements, 8, elem_stiffness, __FILE__, __LINE__);
  gpu_memset_device(0, points, 8, temperature, __FILE__, __LINE__);
  gpu_memset_device(0, points, 4, damage_out, __FILE__, __LINE__);
  gpu_memset_device(0, points, 4, eps_out, __FILE__, __LINE__);
  gpu_memset_device(0, elements, 8, reg_factor, __FILE__, __LINE__);
  gpu_memset_device(0, 3 * points, 8, eos_state, __FILE__, __LINE__);
  gpu_memset_device(0, elements, 8, elem_size, __FILE__, __LINE__);
}

void MaterialDeviceArrays::upload_curves(const std::int32_t* idat, std::int64_t curves, const double* val,
                                         std::int64_t values) {
  // An unusable table leaves the curves of an earlier upload in place; otherwise the old copies
  // are freed and replaced, as the sizes may differ.
  if (idat == nullptr || val == nullptr || curves <= 0 || values <= 0) return;
  free_array(curve_idat);
  free_array(curve_val);
  curve_idat = device_array<std::int32_t>(10 * curves);
  curve_val = device_array<double>(values);
  copy(curve_idat, idat, 10 * curves, qgpu::CopyKind::HostToDevice);
  copy(curve_val, val, values, qgpu::CopyKind::HostToDevice);
}

// The buffer only grows. With a capacity of 4000, a request for 3000 changes nothing, while 5000
// frees the buffer and allocates a new one. The old contents are lost, so the histories must be
// uploaded after this call.
void MaterialDeviceArrays::reserve_history(std::int64_t doubles) {
  if (doubles <= history_capacity) return;
  free_array(history);
  history = device_array<double>(doubles);
  history_capacity = doubles;
}

void MaterialDeviceArrays::release() {
  free_array(point_fail);
  free_array(work);
  free_array(elem_stiffness);
  free_array(temperature);
  free_array(damage_out);
  free_array(eps_out);
  free_array(reg_factor);
  free_array(eos_state);
  free_array(elem_size);
  free_array(history);
  free_array(curve_idat);
  free_array(curve_val);
  // Cleared together with the buffer; a stale capacity would make the next reserve_history return
  // early with a null pointer.
  history_capacity = 0;
}

// A run outside the module or a material without a driver is a failure of
// the run (the caller asked the devices for it), never a silent skip.
int ElementProcessing::update_stress_run(const StressRunParam& r) {
  // Written as a subtraction so that first + count cannot overflow. With 100 elements and a count
  // of 30, the last accepted first is 70.
  if (r.count <= 0 || r.first < 0 || r.first > elements_ - r.count) return qgpu::kErrorInvalidValue;
  const MaterialKernelEntry* entry = material_kernel(r.code);
  if (entry == nullptr || entry->driver == nullptr) return qgpu::kErrorInvalidValue;
  MaterialDeviceArrays& m = materials_;
  if (!m.allocated()) m.allocate(points(), elements_);
  m.used = true;
  // f and fp are the run's offsets in elements and points, count and n its lengths. For first 10,
  // count 4 and 8 points per element, fp is 80 and n is 32, so the stresses start at double 480
  // and span 192.
  const std::int64_t f = r.first, fp = f * points_, count = r.count, n = count * points_;
  const std::int64_t history = n * r.history_length;
  m.reserve_history(history);

  module_timer_start(stresses_.send_timer);
  // The run's data land at the same offsets they have within the whole module, except the
  // histories: that buffer holds a single run and is filled from its start.
  copy(fail_ + f, r.fail, count, qgpu::CopyKind::HostToDevice);
  copy(stress_ + 6 * fp, r.stress, 6 * n, qgpu::CopyKind::HostToDevice);
  copy(m.history, r.history, history, qgpu::CopyKind::HostToDevice);
  copy(m.elem_stiffness + 6 * f, r.stiffness, 6 * count, qgpu::CopyKind::HostToDevice);
  copy(m.eos_state + 3 * fp, r.eosdata, 3 * n, qgpu::CopyKind::HostToDevice);
  // The element sizes the host model reads are the host's (its time step
  // computes them for every element type), so the device model reads the
  // same ones.
  copy(m.elem_size + f, r.esize, count, qgpu::CopyKind::HostToDevice);
  timer_stop_record(*stresses_.send_timer);

  // Strain erosion before the model (rigid material code 4 has none).
  const auto points_per_element = static_cast<std::uint64_t>(points_);
  const auto group_points = static_cast<std::uint64_t>(n);
  // The limits act as on the host: any limit that is not 0, the geometric
  // one by its magnitude.
  if (r.code != 4) {
    if (r.geometric_limit != 0.0)
      launch_kernel_strain_erosion(fail_ + f, strain_ + 6 * fp, r.geometric_limit, erosion_code::geometric_strain,
                                   points_per_element, group_points, nullptr);
    if (r.volumetric_limit != 0.0)
      launch_kernel_volumetric_strain_erosion(fail_ + f, strain_ + 6 * fp, r.volumetric_limit,
                                              erosion_code::volumetric_strain, points_per_element, group_points,
                                              nullptr);
  }

  // The work array is cut by the module's point count, not the run's. With np 800 and fp 80, the
  // run's stiff_shear values start at 880 and its stiff_bulk values at 1680.
  const std::int64_t np = points();
  MaterialKernelArgs a;
  a.mat_parm = r.mat_parm;
  a.eos_parm = r.eos_parm;
  a.point_fail = m.point_fail + fp;
  a.elem_fail = fail_ + f;
  a.curve_idat = m.curve_idat;
  a.curve_val = m.curve_val;
  a.strain_rate = m.work + fp;
  a.strain = strain_ + 6 * fp;
  a.vol_strain_inc = m.work + fp;
  a.strain_inc = deps_ + 6 * fp;
  a.stress = stress_ + 6 * fp;
  a.vol0 = volume0_ + fp;
  a.vol = volume_ + fp;
  a.history = m.history;
  // Without host data the driver gets a null pointer, although the device array exists, and the
  // equation-of-state id below becomes 0 to match.
  a.eos_state = r.eosdata != nullptr ? m.eos_state + 3 * fp : nullptr;
  a.defgrad = fmat_ + 9 * fp;  // 9 per point, by columns, as the host keeps it
  a.rotation = rmat_ + 9 * fp;
  a.stretch = umat_ + 6 * fp;
  a.elem_size = r.esize != nullptr ? m.elem_size + f : nullptr;
  a.elem_stiffness = m.elem_stiffness + 6 * f;
  a.stiff_shear = m.work + np + fp;
  a.stiff_bulk = m.work + 2 * np + fp;
  a.stiff_aux = m.work + 3 * np + fp;
  a.stiff_damp = m.work + 4 * np + fp;
  a.temperature = m.temperature + fp;
  a.damage_out = m.damage_out + fp;
  a.eps_out = m.eps_out + fp;
  a.reg_factor = m.reg_factor + f;

  MaterialRunInfo info;
  info.thermal = r.thermal;
  info.damage_output = r.damage != nullptr ? 1 : 0;
  info.eos_id = r.eosdata != nullptr ? r.eos_id : 0;
  info.points_per_element = points_per_element;
  info.elements = static_cast<std::uint64_t>(count);
  info.element_type = static_cast<std::uint64_t>(type_);
  info.points = group_points;
  info.module_points = static_cast<std::uint64_t>(np);
  info.dt = r.dt;
  info.time = r.time;
  info.beta_option = r.beta_option;
  // The uploaded history holds the host's point temperatures, which the
  // models read in place: no exchange through the flat array.
  info.temperature_exchange = false;

  // The elements active at the model's start (after the strain erosions),
  // for the failed-point report.
  if (r.failed_point != nullptr) {
    // The flags are saved now because the driver may change them, and the report concerns only
    // elements that were still active when it started.
    run_fail_.resize(static_cast<std::size_t>(count));
    copy(run_fail_.data(), fail_ + f, count, qgpu::CopyKind::DeviceToHost);
  }

  module_timer_start(stresses_.compute_timer);
  entry->driver(a, info, nullptr);
  // Kernel launches return before the work is done. Without this wait the compute timer would
  // measure little more than the launch.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  timer_stop_record(*stresses_.compute_timer);

  if (r.failed_point != nullptr) {
    run_point_fail_.resize(static_cast<std::size_t>(n));
    copy(run_point_fail_.data(), m.point_fail + fp, n, qgpu::CopyKind::DeviceToHost);
    bool failed = false;
    for (std::int64_t e = 0; e < count && !failed; ++e) {
      // An element that was already inactive is passed over, so old failures raise no report.
      // Point flags lie element by element: with 8 points, point 3 of element 2 is entry 19. The
      // search ends at the first failed point.
      if (run_fail_[static_cast<std::size_t>(e)] != 0) continue;
      for (std::int64_t k = 0; k < points_ && !failed; ++k)
        failed = run_point_fail_[static_cast<std::size_t>(e * points_ + k)] != 0;
    }
    // Modules on several worker threads may share this flag, so the store is atomic. Each writes
    // the same 1, so their order does not matter; nothing here clears it, which is left to the
    // caller.
    if (failed) std::atomic_ref<std::int32_t>(*r.failed_point).store(1);
  }

  module_timer_start(stresses_.receive_timer);
  // Mirrors the upload with the same offsets, so the host state is current again for the next
  // stage. Element sizes are input only and are not copied back.
  copy(r.fail, fail_ + f, count, qgpu::CopyKind::DeviceToHost);
  copy(r.stress, stress_ + 6 * fp, 6 * n, qgpu::CopyKind::DeviceToHost);
  copy(r.history, m.history, history, qgpu::CopyKind::DeviceToHost);
  copy(r.stiffness, m.elem_stiffness + 6 * f, 6 * count, qgpu::CopyKind::DeviceToHost);
  if (r.damage != nullptr) copy(r.damage, m.damage_out + fp, n, qgpu::CopyKind::DeviceToHost);
  copy(r.eosdata, m.eos_state + 3 * fp, 3 * n, qgpu::CopyKind::DeviceToHost);
  timer_stop_record(*stresses_.receive_timer);
  return 0;
}

// Splits a run over the modules that hold its elements and returns once all shares are done. The
// range counts from 1 and includes last. False is returned before any work is queued, so the host
// arrays are then untouched.
bool GpuSolver::element_stress_run(int type, const StressRunParam& run, int first, int last) {
  if (type < 1 || type > 9 || first < 1 || last < first) return false;
  const MaterialKernelEntry* entry = material_kernel(run.code);
  if (entry == nullptr || entry->driver == nullptr || element_modules_[type].empty()) return false;
  auto& modules = element_modules_[type];
  const int points = element_records_[type].points_per_element;
  // Each module's share of the run (elements from 0 over the type).
  const std::int64_t run_begin = first - 1, run_end = last;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    ElementProcessing* m = modules[i].get();
    const std::int64_t begin = std::max<std::int64_t>(run_begin, m->first_element());
    const std::int64_t end = std::min<std::int64_t>(run_end, m->first_element() + m->element_count());
    if (end <= begin) continue;
    // If module 0 holds elements 0 to 149 and module 1 holds 150 to 299, the run from 100 to 250
    // gives module 0 first 100, count 50, skip 0, and module 1 first 0, count 100, skip 50. With 8
    // points, module 1's stress pointer moves on by 2400 doubles.
    const std::int64_t skip = begin - run_begin;  // elements of the run before this share
    StressRunParam r = run;
    r.first = static_cast<std::int32_t>(begin - m->first_element());
    r.count = static_cast<std::int32_t>(end - begin);
    r.fail += skip;
    r.stress += skip * points * 6;
    r.history += skip * points * run.history_length;
    r.stiffness += skip * 6;
    // A null pointer has to stay null, since it tells the module that the array is not wanted; an
    // added offset would hide that.
    if (r.damage != nullptr) r.damage += skip * points;
    if (r.eosdata != nullptr) r.eosdata += skip * points * 3;
    if (r.esize != nullptr) r.esize += skip;
    // Worker i serves module i. The share is captured by value because r ends with this loop pass,
    // and pushing instead of running lets the devices work side by side.
    workers_[i]->push([m, r] { return m->update_stress_run(r); });
  }
  // The queued tasks write into the caller's arrays, so none may be left running when the method
  // returns.
  for (std::size_t i = 0; i < modules.size(); ++i) workers_[i]->wait();
  return true;
}
