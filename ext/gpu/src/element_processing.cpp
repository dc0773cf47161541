/*
 * Keeps one solid element type's arrays in GPU memory and drives the strain, force and energy
 * kernels over them. Memory is allocated first and then filled; after that the strain task of a
 * step runs before its force task, with host stress updates and erosion in between. The strain
 * task leaves behind the host pointers for fail flags, gradients and volumes, which the force task
 * and a reference refresh in between rely on. The first force step also decides which state copies
 * later force steps run alongside their kernels, and the double-precision getter skips what was
 * copied that way.
 */
#include "ext/gpu/src/element_processing.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/mesh/material_codes.h"
#include "ext/gpu/cuda_src/element_kernels.h"
#include "ext/gpu/cuda_src/element_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/element_quantities.h"
#include "ext/gpu/src/gpu_api.h"

namespace {


// The count is in items of T, not bytes; the item size goes to the allocator as a separate
// argument.
template <class T>
T* device_array(std::int64_t count) {
  return static_cast<T*>(gpu_malloc_device(count, static_cast<int>(sizeof(T)), __FILE__, __LINE__));
}

// A null pointer on either side makes this a no-op, so callers pass optional arrays without
// checking. The device array then keeps what it held before.
template <class T>
void upload_array(T* device, const T* host, std::int64_t count) {
  if (count <= 0 || device == nullptr || host == nullptr) return;
  check_cuda_call(qgpu::memcpy(device, host, static_cast<std::size_t>(count) * sizeof(T), qgpu::CopyKind::HostToDevice),
                  __FILE__, __LINE__);
}

// Counterpart of upload_array with the same rule: a quantity the host did not ask for, or that
// this type does not keep, is skipped and the host memory stays untouched.
template <class T>
void download_array(T* host, const T* device, std::int64_t count) {
  if (count <= 0 || device == nullptr || host == nullptr) return;
  check_cuda_call(qgpu::memcpy(host, device, static_cast<std::size_t>(count) * sizeof(T), qgpu::CopyKind::DeviceToHost),
                  __FILE__, __LINE__);
}

// Takes the pointer by reference and nulls it, so a repeated release finds nothing to free and
// later transfers through that member become no-ops.
template <class T>
void free_array(T*& pointer) {
  if (pointer != nullptr) gpu_free_device(pointer, __FILE__, __LINE__);
  pointer = nullptr;
}

// Short labels for the timing printout; a type outside 1 to 9 prints as a dash.
const char* kind_name(int type) {
  switch (type) {
    case 1: return "ltet";
    case 2: return "lhex";
    case 3: return "qtet";
    case 4: return "qhex";
    case 5: return "ctet";
    case 6: return "chex";
    case 7: return "lpri";
    case 8: return "qpri";
    case 9: return "cpri";
    default: return "-";
  }
}

}  // namespace

// Stores sizes and pointers without touching device memory. Negative element or node counts become
// 0, and an element count of 0 turns the later tasks into early returns. The record is copied, but
// its pointers still refer to host arrays, which must therefore still exist when upload() reads
// them.
ElementProcessing::ElementProcessing(int type, const ElemProcessInitParam& record, int node_count,
                                     double* coordinate_buffer, double* force_buffer, const std::string& info_path)
    : type_(type),
      elements_(record.element_count > 0 ? record.element_count : 0),
      nodes_(record.nodes_per_element),
      points_(record.points_per_element),
      width_(jacobian_size(type)),
      columns_(type == 3 || type == 5 || type == 8 || type == 9 ? 4 : 3),
      node_count_(node_count > 0 ? node_count : 0),
      record_(record),
      coordinate_buffer_(coordinate_buffer),
      force_buffer_(force_buffer),
      info_path_(info_path) {
  // An optional feature counts as present when its whole set of arrays is there: tensors together
  // with flags here, and below the damping switch together with both damping arrays.
  initial_f_ = record.ini_fmat != nullptr && record.inifmat_flg != nullptr;
  damping_ = record.damping != 0 && record.damp_data != nullptr && record.damp_stress != nullptr;
  module_timing_init(strains_, info_path);
  module_timing_init(forces_, info_path);
  module_timing_init(stresses_, info_path);
}

// Adds up values by size class and converts to bytes at the end. It is static, so the need can be
// estimated before an object exists. A change to the arrays in allocate() has to be carried over
// here by hand.
std::int64_t ElementProcessing::device_bytes(int type, std::int64_t elements, int nodes, int points, int node_count,
                                             bool initial_f, bool damping) {
  if (elements <= 0) return 0;
  // Points and element-node slots are the two main lengths: 100 elements with 8 nodes and 8 points
  // give 800 of each, and the slot forces then take 3 * 800 = 2400 doubles.
  const std::int64_t n = elements * points, slots = elements * nodes;
  const std::int64_t w = jacobian_size(type);
  std::int64_t doubles = 2 * w * n + 2 * n + 9 * n * (initial_f ? 3 : 2) + 6 * n * 5 + 3 * slots;
  // The shape table is counted with four columns for every type that has one, although allocate()
  // uses three for some of them, so the figure is an upper bound for this table.
  if (type != 1) doubles += 4 * static_cast<std::int64_t>(nodes) * points + points;
  if (type == 6) doubles += 5 * elements;
  const std::int64_t ints = elements * (initial_f ? 4 : 3) + slots;
  // Keys and values, the two node range arrays with their extra entry, and the sort buffer of two
  // entries per slot.
  const std::int64_t uints = 2 * slots + 2 * (static_cast<std::int64_t>(node_count) + 1) + 2 * slots;
  std::int64_t floats = n + elements;  // point and element energies
  if (damping) {
    // One work value per point plus one sum per started block of 256 elements: 256 elements give
    // 511 / 256 = 1, and 257 give 512 / 256 = 2.
    doubles += n + (elements + 255) / 256;
    floats += 2 * elements + 6 * n;
  }
  return 8 * doubles + 4 * ints + 4 * uints + 4 * floats;
}

// Pointers are overwritten without being freed, so a second call needs a release() before it.
// Arrays a type does not use stay null, and the transfer helpers and free_array skip them.
int ElementProcessing::allocate() {
  if (elements_ == 0) return 0;
  const std::int64_t n = points(), slots = static_cast<std::int64_t>(elements_) * nodes_;
  node_list_ = device_array<std::int32_t>(slots);
  fail_ = device_array<std::int32_t>(elements_);
  rigid_ = device_array<std::int32_t>(elements_);
  // Type 1 has neither a shape table nor point weights; its kernels receive null for both.
  if (type_ != 1) {
    shape_ = device_array<double>(columns_ * static_cast<std::int64_t>(nodes_) * points_);
    weight_ = device_array<double>(points_);
  }
  // Sizes and size factors exist for type 6 alone. For the other types the pointers stay null, so
  // the esize and size_sf transfers do nothing even when the record carries those arrays.
  if (type_ == 6) {
    element_size_ = device_array<double>(elements_);
    size_factors_ = device_array<double>(4 * static_cast<std::int64_t>(elements_));
  }
  volume_ = device_array<double>(n);
  volume0_ = device_array<double>(n);
  umat_ = device_array<double>(6 * n);
  deps_ = device_array<double>(6 * n);
  strain_ = device_array<double>(6 * n);
  stress_ = device_array<double>(6 * n);
  rmat_ = device_array<double>(9 * n);
  fmat_ = device_array<double>(9 * n);
  if (initial_f_) {
    fmat0_ = device_array<double>(9 * n);
    initial_f_flag_ = device_array<std::int32_t>(elements_);
  }
  gradient_ = device_array<double>(width_ * n);
  gradient0_ = device_array<double>(width_ * n);
  // One entry past the last node: a node number equal to the node count
  // still has its start.
  node_start_ = device_array<std::uint32_t>(static_cast<std::int64_t>(node_count_) + 1);
  node_end_ = device_array<std::uint32_t>(static_cast<std::int64_t>(node_count_) + 1);
  keys_ = device_array<std::uint32_t>(slots);
  values_ = device_array<std::uint32_t>(slots);
  slot_forces_ = device_array<double>(3 * slots);
  point_energy_ = device_array<float>(n);
  element_energy_ = device_array<float>(elements_);
  if (damping_) {
    damp_data_ = device_array<float>(2 * static_cast<std::int64_t>(elements_));
    damp_stress_ = device_array<float>(6 * n);
    damp_values_ = device_array<double>(n);
    // The host vector gets the same length as the device array, because the force task takes its
    // download count from the vector's size.
    const std::int64_t chunks = damping_chunk_count(elements_);
    damp_chunks_ = device_array<double>(chunks);
    damp_chunks_host_.assign(static_cast<std::size_t>(chunks), 0.0);
  }
  // build_assembly_keys() sorts through this same allocator, so room for keys and values, two
  // entries per slot, is set aside beforehand.
  gpu_reserve_sort_buffer(2 * slots, allocator_, __FILE__, __LINE__);
  // The material stage's arrays when the devices update the stresses.
  if (record_.gpu_stress != 0) materials_.allocate(n, elements_);
  return 0;
}

// Fills the device arrays from the stored record and clears those that start at zero. It needs
// allocate() first, and the node list has to be on the device before the assembly keys are built
// from it.
int ElementProcessing::upload() {
  if (elements_ == 0) return 0;
  const std::int64_t n = points(), slots = static_cast<std::int64_t>(elements_) * nodes_;
  const ElemProcessInitParam& r = record_;
  upload_array(node_list_, r.node, slots);
  // Rigid elements (material code 4) from the part and material tables.
  std::vector<std::int32_t> rigid(static_cast<std::size_t>(elements_), 0);
  // Part and material numbers count from 1, and 0 means none. An element of part 3 reads
  // part_matid[2]; if that holds 5, mat_type[4] decides. A missing table or a number of 0 leaves
  // the element not rigid.
  for (int e = 0; e < elements_; ++e) {
    const int part = r.pid != nullptr ? r.pid[e] : 0;
    const int material = part > 0 && r.part_matid != nullptr ? r.part_matid[part - 1] : 0;
    rigid[static_cast<std::size_t>(e)] =
        material > 0 && r.mat_type != nullptr && r.mat_type[material - 1] == MAT_RIGID ? 1 : 0;
  }
  upload_array(rigid_, rigid.data(), elements_);
  // No element starts as failed here; the strain task replaces these flags with the host's at
  // every step.
  gpu_memset_device(0, elements_, 4, fail_, __FILE__, __LINE__);
  upload_array(shape_, r.shape_table, columns_ * static_cast<std::int64_t>(nodes_) * points_);
  upload_array(weight_, r.weight_table, points_);
  upload_array(element_size_, r.esize, elements_);
  upload_array(size_factors_, r.size_sf, 4 * static_cast<std::int64_t>(elements_));
  if (host_gradient_ != nullptr && host_volume_ != nullptr) {
    upload_array(gradient_, host_gradient_, width_ * n);
    upload_array(volume_, host_volume_, n);
  }
  upload_array(volume0_, r.inivol, n);
  // The current volumes, and the current gradients below, start as copies of the reference values.
  upload_array(volume_, r.inivol, n);
  upload_array(gradient0_, r.dxi_dy, width_ * n);
  upload_array(gradient_, r.dxi_dy, width_ * n);
  upload_array(umat_, r.umat, 6 * n);
  upload_array(strain_, r.strain, 6 * n);
  upload_array(stress_, r.stress, 6 * n);
  upload_array(rmat_, r.rmat, 9 * n);
  upload_array(fmat_, r.fmat, 9 * n);
  gpu_memset_device(0, 6 * n, 8, deps_, __FILE__, __LINE__);
  if (initial_f_) {
    upload_array(fmat0_, r.ini_fmat, 9 * n);
    upload_array(initial_f_flag_, r.inifmat_flg, elements_);
  }
  gpu_memset_device(0, 3 * slots, 8, slot_forces_, __FILE__, __LINE__);
  // Point energies accumulate from step to step, so they need a defined zero start unless
  // set_field_float() later supplies values.
  gpu_memset_device(0, n, 4, point_energy_, __FILE__, __LINE__);
  gpu_memset_device(0, elements_, 4, element_energy_, __FILE__, __LINE__);
  if (damping_) {
    upload_array(damp_data_, r.damp_data, 2 * static_cast<std::int64_t>(elements_));
    upload_array(damp_stress_, r.damp_stress, 6 * n);
  }
  build_assembly_keys();
  if (record_.gpu_stress != 0)
    materials_.upload_curves(r.lc_idat, r.curve_count, r.lc_val, r.reserved_count);
  // Waits for the clears and the sorting kernels, so the device state is complete on return.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  return 0;
}

// Needs the current node list on the device. As an example, slots 0 to 3 holding nodes 5, 2, 5, 7
// end up in the order 1, 0, 2, 3, and node 5 starts at position 1. The force task sums the slot
// forces of a node through these ranges.
void ElementProcessing::build_assembly_keys() {
  const std::int64_t slots = static_cast<std::int64_t>(elements_) * nodes_;
  // The ranges are cleared first because this also runs again after a node list change: a node
  // that has lost its last slot must not keep its old range.
  gpu_memset_device(0, node_count_ + 1, 4, node_start_, __FILE__, __LINE__);
  gpu_memset_device(0, node_count_ + 1, 4, node_end_, __FILE__, __LINE__);
  // The assembly keys: slots sorted by node (stably, so each node's slots
  // stay in element order), then each node's first and end slot.
  ElementKernelParams p;
  p.elements = elements_;
  p.nodes = nodes_;
  p.node_list = node_list_;
  p.keys = keys_;
  p.values = values_;
  p.node_start = node_start_;
  p.node_end = node_end_;
  launch_kernel_key_index(p, nullptr);
  gpu_sort_by_key_uint(keys_, values_, slots, allocator_, nullptr);
  launch_kernel_find_node_start(p, nullptr);
}

// Unlike upload(), this leaves stresses, strains, energies and fail flags on the device as they
// are, so it can run in the middle of a calculation.
int ElementProcessing::refresh_reference(const ElemProcessInitParam& r) {
  if (elements_ == 0) return 0;
  const std::int64_t n = points(), slots = static_cast<std::int64_t>(elements_) * nodes_;
  upload_array(node_list_, r.node, slots);
  build_assembly_keys();
  upload_array(gradient0_, r.dxi_dy, width_ * n);
  upload_array(volume0_, r.inivol, n);
  upload_array(element_size_, r.esize, elements_);
  upload_array(size_factors_, r.size_sf, 4 * static_cast<std::int64_t>(elements_));
  // These pointers are set between the strain and the force task of a step. Outside that window
  // they are null and the current gradients and volumes on the device stay untouched.
  if (host_gradient_ != nullptr && host_volume_ != nullptr) {
    upload_array(gradient_, host_gradient_, width_ * n);
    upload_array(volume_, host_volume_, n);
  }
  // A run that sets its first initial deformation gradient now (the set-up
  // kept every reference at the identity) gets the arrays for them.
  if (r.ini_fmat != nullptr && r.inifmat_flg != nullptr) {
    // The arrays are created once and reused by later refreshes. Setting initial_f_ also makes a
    // later allocate() and upload() include them.
    if (!initial_f_) {
      fmat0_ = device_array<double>(9 * n);
      initial_f_flag_ = device_array<std::int32_t>(elements_);
      initial_f_ = true;
    }
    upload_array(fmat0_, r.ini_fmat, 9 * n);
    upload_array(initial_f_flag_, r.inifmat_flg, elements_);
  }
  // A later upload() must read the arrays just used, not the ones from construction. The record's
  // other pointers, such as stresses and strains, are left as they were.
  record_.node = r.node;
  record_.dxi_dy = r.dxi_dy;
  record_.inivol = r.inivol;
  record_.esize = r.esize;
  record_.size_sf = r.size_sf;
  record_.ini_fmat = r.ini_fmat;
  record_.inifmat_flg = r.inifmat_flg;
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  return 0;
}

// Also valid for an empty range, where the pointers are null. The flags for initial gradients and
// damping survive, so a following allocate() creates the same set of arrays again.
int ElementProcessing::release() {
  free_array(node_list_);
  free_array(fail_);
  free_array(rigid_);
  free_array(initial_f_flag_);
  free_array(shape_);
  free_array(weight_);
  free_array(element_size_);
  free_array(size_factors_);
  free_array(gradient_);
  free_array(gradient0_);
  free_array(volume_);
  free_array(volume0_);
  free_array(fmat_);
  free_array(fmat0_);
  free_array(rmat_);
  free_array(umat_);
  free_array(deps_);
  free_array(strain_);
  free_array(stress_);
  free_array(slot_forces_);
  free_array(keys_);
  free_array(values_);
  free_array(node_start_);
  free_array(node_end_);
  free_array(point_energy_);
  free_array(element_energy_);
  free_array(damp_data_);
  free_array(damp_stress_);
  free_array(damp_values_);
  free_array(damp_chunks_);
  materials_.release();
  allocator_.free_all();
  return 0;
}

// Sends the fail flags, runs the kinematics before the strains, and copies the results back. Node
// positions come from coordinate_buffer_ on the device, which has to be filled beforehand.
int ElementProcessing::compute_strains(const DefgradRuntimeParam& r, double time) {
  if (elements_ == 0) return 0;
  const std::int64_t n = points();
  // Kept for the force task and refresh_reference(), which take no such arguments; the host arrays
  // must stay valid until the force task has run.
  host_fail_ = r.fail;
  host_gradient_ = r.dxi_dx;
  host_volume_ = r.volume;
  // Without this reset, get_field() would take last step's copies for current ones and leave old
  // values in the host array.
  std::fill(std::begin(downloaded_this_step_), std::end(downloaded_this_step_), false);
  module_timer_start(strains_.send_timer);
  upload_array(fail_, r.fail, elements_);
  timer_stop_record(*strains_.send_timer);

  module_timer_start(strains_.compute_timer);
  ElementKernelParams p;
  p.type = type_;
  p.nodes = nodes_;
  p.points = points_;
  p.width = width_;
  p.elements = elements_;
  // An exact comparison: the smallest nonzero time already counts as a running step, and so does
  // NaN.
  p.time_is_zero = time == 0.0 ? 1 : 0;
  p.node_list = node_list_;
  p.fail = fail_;
  p.rigid = rigid_;
  p.initial_f_flag = initial_f_flag_;
  p.columns = columns_;
  p.shape = shape_;
  p.weight = weight_;
  p.esize = element_size_;
  p.size_factors = size_factors_;
  p.coord = coordinate_buffer_;
  p.gradient = gradient_;
  p.gradient0 = gradient0_;
  p.volume = volume_;
  p.volume0 = volume0_;
  p.fmat = fmat_;
  p.fmat0 = fmat0_;
  p.rmat = rmat_;
  p.umat = umat_;
  p.deps = deps_;
  p.strain = strain_;
  launch_element_kinematics(p, nullptr);
  launch_element_strains(p, nullptr);
  timer_stop_record(*strains_.compute_timer);

  // What the host stress update and the erosion read (each synchronous copy
  // waits for the kernels above).
  module_timer_start(strains_.receive_timer);
  download_array(r.fail, fail_, elements_);
  download_array(r.deps, deps_, 6 * n);
  download_array(r.volume, volume_, n);
  download_array(r.dxi_dx, gradient_, width_ * n);
  download_array(r.esize, element_size_, elements_);
  // The host materials read the kinematic tensors of the point: rotation,
  // deformation gradient and stretch.
  download_array(r.rmat, rmat_, 9 * n);
  download_array(r.fmat, fmat_, 9 * n);
  download_array(r.umat, umat_, 6 * n);
  download_array(r.strain, strain_, 6 * n);
  timer_stop_record(*strains_.receive_timer);
  return 0;
}

// Runs after the strain task of the same step, whose gradients, volumes, rotations and increments
// are still on the device. The order is stresses and flags in, viscous stresses added, state
// copies queued, forces computed, viscous stresses taken out again.
int ElementProcessing::compute_forces(const InternalForcesParam& r) {
  if (elements_ == 0) return 0;
  const std::int64_t n = points();
  module_timer_start(forces_.send_timer);
  // The host stresses, and the fail flags as the host left them after its
  // stress update and erosions.
  upload_array(stress_, r.stress, 6 * n);
  upload_array(fail_, host_fail_, elements_);
  // Closes the window in which refresh_reference() sends the current gradients and volumes again.
  host_gradient_ = host_volume_ = nullptr;
  timer_stop_record(*forces_.send_timer);
  module_timer_start(forces_.compute_timer);
  ElementKernelParams p;
  p.type = type_;
  p.nodes = nodes_;
  p.points = points_;
  p.width = width_;
  p.elements = elements_;
  p.node_count = node_count_;
  p.fail = fail_;
  p.rigid = rigid_;
  p.columns = columns_;
  p.shape = shape_;
  p.gradient = gradient_;
  p.volume = volume_;
  p.rmat = rmat_;
  p.stress = stress_;
  p.slot_forces = slot_forces_;
  p.values = values_;
  p.node_start = node_start_;
  p.node_end = node_end_;
  p.node_force = force_buffer_;
  // The first force step measures the time of its kernels.
  qgpu::Event started = nullptr, ended = nullptr;
  // The start is recorded ahead of the damping block, so with damping its work is part of the
  // measured time. No state copies are pending yet on this step.
  if (first_force_step_) {
    check_cuda_call(qgpu::event_create(&started), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_create(&ended), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_record(started, nullptr), __FILE__, __LINE__);
  }
  // The damping runs when the time is not 0 (a NaN time counts as not 0).
  const bool damped = damping_ && !(r.time == 0.0);
  DampingKernelParams d;
  if (damped) {
    d.points = points_;
    d.elements = elements_;
    d.fail = fail_;
    d.rigid = rigid_;
    d.data = damp_data_;
    d.deps = deps_;
    d.volume = volume_;
    d.values = damp_values_;
    d.damp_stress = damp_stress_;
    d.stress = stress_;
    d.chunk_sums = damp_chunks_;
    d.dt = r.dt;
    // Cleared at every damped step, so a point the kernel does not write adds nothing to the work
    // sum.
    gpu_memset_device(0, n, 8, damp_values_, __FILE__, __LINE__);
    // From here until the removal below, the device stresses include the viscous part, which is
    // how it enters the nodal forces.
    launch_kernel_stiffness_damping_add(d);
    // The chunk sums in chunk order: the host stage's sum of the work.
    download_array(damp_chunks_host_.data(), damp_chunks_, static_cast<std::int64_t>(damp_chunks_host_.size()));
    damping_sum_ = 0.0;
    for (const double c : damp_chunks_host_) damping_sum_ += c;
  } else {
    damping_sum_ = 0.0;
  }
  // Queued just ahead of the force kernels so the transfers can overlap with them instead of
  // adding their full time to the step.
  flush_pending_downloads(r);
  launch_element_forces(p, nullptr);
  if (first_force_step_) {
    check_cuda_call(qgpu::event_record(ended, nullptr), __FILE__, __LINE__);
    // The elapsed time of two events can be read only once both have completed, hence the wait.
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
    float elapsed = 0.0f;
    check_cuda_call(qgpu::event_elapsed_time(&elapsed, started, ended), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_destroy(started), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_destroy(ended), __FILE__, __LINE__);
    // The budget starts from the kernel time plus ten percent: 20 ms measured passes 22 ms to
    // copy_budget_ms.
    measure_downloads(r, qgpu::copy_budget_ms(elapsed * 1.1f));
    first_force_step_ = false;
  }
  // Besides the kernels, this waits for the queued state copies, so the host arrays that
  // get_field() regards as filled are complete when the task returns.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  // Must come after the force kernels have read the stresses. It takes the viscous part out again,
  // so later readers such as the energy kernels and get_field() see the material stresses.
  if (damped) launch_kernel_stiffness_damping_remove(d);
  timer_stop_record(*forces_.compute_timer);
  return 0;
}

// Other kinds have no host array in the force record and give null, which both callers treat as
// nothing to copy.
double* ElementProcessing::force_record_target(const InternalForcesParam& r, int kind) {
  return kind == GPU_ROTATION ? r.rmat : kind == GPU_STRAIN ? r.strain : nullptr;
}

// Times a real transfer of each candidate, one at a time, and keeps those whose summed time stays
// below the budget. The selection then holds for all later force steps.
void ElementProcessing::measure_downloads(const InternalForcesParam& r, float budget) {
  qgpu::Event started = nullptr, ended = nullptr;
  check_cuda_call(qgpu::event_create(&started), __FILE__, __LINE__);
  check_cuda_call(qgpu::event_create(&ended), __FILE__, __LINE__);
  pending_count_ = 0;
  // Rotations are tried first. With a budget of 5 ms, a 6 ms rotation copy is dropped, a 4 ms
  // strain copy is kept and 1 ms remains; a copy that uses up the budget exactly is dropped too.
  for (const int kind : {GPU_ROTATION, GPU_STRAIN}) {
    int width = 0;
    const double* source = field(kind, width);
    double* target = force_record_target(r, kind);
    if (source == nullptr || target == nullptr) continue;
    const std::int64_t count = points() * width;
    check_cuda_call(qgpu::event_record(started, nullptr), __FILE__, __LINE__);
    check_cuda_call(qgpu::memcpy_async(target, source, static_cast<std::size_t>(count) * sizeof(double),
                                       qgpu::CopyKind::DeviceToHost, nullptr),
                    __FILE__, __LINE__);
    check_cuda_call(qgpu::event_record(ended, nullptr), __FILE__, __LINE__);
    // Waiting after each copy lets its events be read and keeps one transfer out of the next one's
    // time.
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
    float ms = 0.0f;
    check_cuda_call(qgpu::event_elapsed_time(&ms, started, ended), __FILE__, __LINE__);
    // A copy that does not fit is skipped; later ones are still tried.
    if (budget - ms > 0.0f) {
      // pending_ has two entries, matching the two kinds in the loop; a further kind needs a
      // larger array.
      pending_[pending_count_++] = PendingDownload{kind, count};
      budget -= ms;
    }
  }
  check_cuda_call(qgpu::event_destroy(started), __FILE__, __LINE__);
  check_cuda_call(qgpu::event_destroy(ended), __FILE__, __LINE__);
}

// Host targets are looked up from the record of the current step, since just the kind and the
// count are remembered.
void ElementProcessing::flush_pending_downloads(const InternalForcesParam& r) {
  for (int k = 0; k < pending_count_; ++k) {
    const PendingDownload& d = pending_[k];
    int width = 0;
    const double* source = field(d.kind, width);
    double* target = force_record_target(r, d.kind);
    if (source == nullptr || target == nullptr) continue;
    check_cuda_call(qgpu::memcpy_async(target, source, static_cast<std::size_t>(d.count) * sizeof(double),
                                       qgpu::CopyKind::DeviceToHost, nullptr),
                    __FILE__, __LINE__);
    // Set when the copy is queued, not when it is finished; compute_forces() waits for the device
    // before anyone can read the result.
    downloaded_this_step_[d.kind] = true;
  }
}

// Hands over pointers, not data, so the kernels work on the stresses, increments and volumes as
// they stand on the device at launch.
EnergyKernelParams ElementProcessing::energy_params() const {
  EnergyKernelParams e;
  e.type = type_;
  e.points = points_;
  e.elements = elements_;
  e.fail = fail_;
  e.rigid = rigid_;
  e.stress = stress_;
  e.deps = deps_;
  e.volume = volume_;
  e.point_energy = point_energy_;
  e.element_energy = element_energy_;
  return e;
}

int ElementProcessing::accumulate_point_energies() {
  if (elements_ == 0) return 0;
  launch_kernel_compute_energy(energy_params(), nullptr);
  return 0;
}

// The host array covers the whole type, so the module writes from its first element on. With first
// element 100 and 8 points, point energies start at 800 and damping stresses at 4800. Unknown
// kinds, and damping stresses without damping, leave the array untouched and still return 0.
int ElementProcessing::get_field_float(int kind, float* host) {
  if (elements_ == 0 || host == nullptr) return 0;
  if (kind == GPU_ELEMENT_ENERGY) {
    launch_kernel_sum_energy(energy_params());
    download_array(host + record_.first_element, element_energy_, elements_);
    // The element sums are rebuilt from the point energies on the next request and have to start
    // from zero.
    gpu_memset_device(0, elements_, 4, element_energy_, __FILE__, __LINE__);
  } else if (kind == GPU_POINT_ENERGY) {
    download_array(host + static_cast<std::int64_t>(record_.first_element) * points_, point_energy_, points());
  } else if (kind == GPU_DAMPING_STRESS && damping_) {
    download_array(host + 6 * static_cast<std::int64_t>(record_.first_element) * points_, damp_stress_, 6 * points());
  }
  return 0;
}

// Point energies are the one kind that can be written back; any other kind is ignored and still
// returns 0.
int ElementProcessing::set_field_float(int kind, const float* host) {
  if (elements_ == 0 || host == nullptr || kind != GPU_POINT_ENERGY) return 0;
  upload_array(point_energy_, host + static_cast<std::int64_t>(record_.first_element) * points_, points());
  return 0;
}

// The width is the number of doubles per point, and callers multiply it into counts and offsets.
// An unknown kind gives null and width 0, so callers must test the pointer.
double* ElementProcessing::field(int kind, int& width) const {
  switch (kind) {
    case GPU_ROTATION: width = 9; return rmat_;
    case GPU_DEFORMATION: width = 9; return fmat_;
    case GPU_KINEMATIC_U: width = 6; return umat_;
    case GPU_STRESS: width = 6; return stress_;
    case GPU_STRAIN: width = 6; return strain_;
    case GPU_STRAIN_INCREMENT: width = 6; return deps_;
    default: width = 0; return nullptr;
  }
}

// A kind already sent by this step's force task is not copied again, which relies on the caller
// passing the same host array that the force record pointed into.
int ElementProcessing::get_field(int kind, double* host) {
  int width = 0;
  const double* device = field(kind, width);
  if (elements_ == 0 || device == nullptr || host == nullptr) return 0;
  // Copied with the force kernels of this step already.
  if (kind >= 0 && kind < 16 && downloaded_this_step_[kind]) return 0;
  // Offset into the full-type array: first element 100 with 8 points and width 9 starts at 100 * 8
  // * 9 = 7200.
  download_array(host + static_cast<std::int64_t>(record_.first_element) * points_ * width, device,
                 points() * width);
  return 0;
}

// The element number counts within this module's range, and out needs room for 6 doubles per
// point. With 8 points, element 2 is read from offset 2 * 8 * 6 = 96 and fills 48 values. A number
// out of range or another kind leaves out unchanged.
int ElementProcessing::get_element_values(int kind, int local, double* out) {
  if (local < 0 || local >= elements_ || out == nullptr) return 0;
  if (kind != GPU_STRESS && kind != GPU_STRAIN) return 0;
  int width = 0;
  const double* device = field(kind, width);
  download_array(out, device + static_cast<std::int64_t>(local) * points_ * width, static_cast<std::int64_t>(points_) * width);
  return 0;
}

void ElementProcessing::print_timing() const {
  const std::string name = kind_name(type_);
  module_timing_print(strains_, true, (name + " strains").c_str());
  module_timing_print(forces_, true, (name + " forces").c_str());
  // The stress line appears only if the material stage was used on this device.
  if (materials_.used) module_timing_print(stresses_, true, (name + " stresses").c_str());
}
