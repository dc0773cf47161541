/*
 * Keeps the device side of nodal time integration: it interpolates coordinate increments from
 * velocities, spreads nodal forces and turns forces and masses into accelerations. setup_task must
 * run first, as it creates the streams, events and arrays; upload_task then fills the element data
 * and builds the node-to-slot index that distribute_forces reads. Each coordinate update goes
 * through send, compute and receive in that order, while distribute_forces returns with its
 * download still running and needs wait() to complete it. The phases share streams_, nodal_input_
 * and nodal_result_, so results left on the device by one phase are overwritten by another. Device
 * failures go through check_cuda_call, which is why the tasks return kSuccess.
 */
#include "ext/gpu/src/time_integration.h"

#include <algorithm>
#include <cstring>

#include "core/mesh/material_codes.h"
#include "core/mesh/tensor_math.h"
#include "ext/gpu/cuda_src/element_kernels.h"
#include "ext/gpu/cuda_src/element_launch.h"
#include "ext/gpu/cuda_src/nodal_update_kernels.h"
#include "ext/gpu/cuda_src/nodal_update_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/cached_allocator.h"

namespace {

// The count is in elements, and the element size comes from T. The line is a parameter so that the
// allocator is given the caller's position rather than this helper's.
template <class T>
T* device_array(std::int64_t count, int line) {
  return static_cast<T*>(gpu_malloc_device(count, static_cast<int>(sizeof(T)), __FILE__, line));
}

// Takes the pointer by reference and nulls it, so a second release does nothing. values_ depends
// on this: upload_task releases it early and free_device_arrays passes it again.
template <class T>
void release_array(T*& pointer) {
  if (pointer != nullptr) gpu_free_device(pointer, __FILE__, __LINE__);
  pointer = nullptr;
}

// Uses the blocking copy, so the caller may free or reuse the source on return. upload_task
// empties its host list and upload_material_codes drops its local vector on that basis.
void copy_up(void* to, const void* from, std::size_t bytes, int line) {
  check_cuda_call(qgpu::memcpy(to, from, bytes, qgpu::CopyKind::HostToDevice), __FILE__, line);
}

// An asynchronous copy or clear, waited for and checked when copies are
// checked.
void after_copy(qgpu::Stream stream, int line) {
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream), __FILE__, line);
}

}  // namespace

// Negative counts are clamped to zero. The face list has to be built before slot_count_ is set,
// because there is one slot per element node and one per listed face node: 10 elements and 2
// listed faces give 640 + 32 = 672 slots. The arrays that the record points to are read again by
// upload_task and upload_material_codes, so they must stay alive until then.
TimeIntegration::TimeIntegration(const TimeIntegrationInitParam& record, int flags, const std::string& info_path)
    : record_(record),
      flags_(flags),
      hexc_count_(std::max(record.hexc_count, 0)),
      node_count_(std::max(record.node_count, 0)) {
  build_face_node_list();
  slot_count_ = 64 * hexc_count_ + face_list_length_;
  module_timing_init(timing_update_, info_path);
  module_timing_init(timing_distribution_, info_path);
  module_timing_init(timing_mass_scaling_, info_path);
}

const char* TimeIntegration::source_file() { return __FILE__; }

// Sixteen nodes of every face whose interior nodes are interpolated: its
// four corners, then its twelve further nodes (the last four interior).
void TimeIntegration::build_face_node_list() {
  face_list_host_.clear();
  const TimeIntegrationInitParam& r = record_;
  // Without any one of these four arrays no face can be assembled, and the list stays empty.
  if (r.face_geofree == nullptr || r.face_1 == nullptr || r.face_4 == nullptr || r.face_5 == nullptr) return;
  for (std::int64_t f = 0; f < std::max(r.face_count, 0); ++f) {
    if (r.face_geofree[f] != 1) continue;
    // face_1 holds six entries per face, of which the first four are taken here.
    for (int k = 0; k < 4; ++k) face_list_host_.push_back(r.face_1[6 * f + k]);
    // face_4 holds one-based starts into face_5. A start of 13 makes further point at index 12,
    // and the loop below reads indices 12 to 23.
    const std::int32_t* further = r.face_5 + r.face_4[f] - 1;
    for (int k = 0; k < 12; ++k) face_list_host_.push_back(further[k]);
  }
  face_list_length_ = static_cast<std::int64_t>(face_list_host_.size());
}

// With real false, the same allocation calls run with estimate_mode switched on; the previous
// value is put back at the end, so a caller already estimating keeps its mode. A model without
// elements gets just the three nodal arrays, which are the ones regular_mass_scaling uses.
void TimeIntegration::allocate_device_arrays(bool real) {
  const bool was = estimate_mode;
  if (!real) estimate_mode = true;
  const std::int64_t h = hexc_count_, n = node_count_;
  if (h > 0) {
    face_list_ = device_array<std::int32_t>(face_list_length_, __LINE__);
    hexc_nodes_ = device_array<std::int32_t>(64 * h, __LINE__);
    geofree_ = device_array<std::int32_t>(n, __LINE__);
    hexc_material_ = device_array<std::int32_t>(h, __LINE__);
    face_weights_ = device_array<float>(64, __LINE__);
    internal_weights_ = device_array<float>(512, __LINE__);
    increments_ = device_array<float>(3 * n, __LINE__);
    node_start_ = device_array<std::uint32_t>(n, __LINE__);
    node_end_ = device_array<std::uint32_t>(n, __LINE__);
    keys_ = device_array<std::uint32_t>(slot_count_, __LINE__);
    values_ = device_array<std::uint32_t>(slot_count_, __LINE__);
    slot_position_ = device_array<std::uint32_t>(slot_count_, __LINE__);
    slot_shares_ = device_array<NodalFloat4>(slot_count_, __LINE__);
  }
  nodal_result_ = device_array<double>(3 * n, __LINE__);
  nodal_input_ = device_array<double>(3 * n, __LINE__);
  nodal_mass_ = device_array<double>(n, __LINE__);
  estimate_mode = was;
}

// Runs before any task that uses a stream or a device array. At least one float is requested for
// the pinned buffer, so a model without nodes does not ask for a zero-size block.
int TimeIntegration::setup_task() {
  increments_host_ = static_cast<float*>(gpu_malloc_pinned(std::max<std::int64_t>(3 * node_count_, 1), 4, __FILE__,
                                                           __LINE__));
  streams_ = static_cast<qgpu::Stream*>(gpu_malloc_paged(kStreamCount * sizeof(qgpu::Stream), __FILE__, __LINE__));
  events_ = static_cast<qgpu::Event*>(gpu_malloc_paged(kStreamCount * sizeof(qgpu::Event), __FILE__, __LINE__));
  for (int k = 0; k < kStreamCount; ++k) {
    check_cuda_call(qgpu::stream_create(&streams_[k]), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_create(&events_[k]), __FILE__, __LINE__);
  }
  // Chunks are counted in single values, not nodes. The last chunk takes whatever remains, so
  // together they cover the array exactly: 5 nodes give 15 values, split as starts 0, 5 and 10
  // with 5 values each.
  const std::int64_t values = 3 * node_count_;
  std::int64_t first = 0;
  for (int k = 0; k < kStreamCount; ++k) {
    const std::int64_t count = k < kStreamCount - 1 ? values / 3 : values - first;
    chunks_[k][0] = first;
    chunks_[k][1] = count;
    first += count;
  }
  allocate_device_arrays(true);
  return qgpu::kSuccess;
}

int TimeIntegration::plan_task(const DevicePlan& plan) {
  plan_ = plan;
  return qgpu::kSuccess;
}

// Meant to run once, after setup_task: it empties the host face list and releases values_, both of
// which it needs as input. Without elements there is nothing to upload, and the arrays filled here
// were not allocated.
int TimeIntegration::upload_task() {
  const std::int64_t h = hexc_count_, n = node_count_;
  if (h <= 0) return qgpu::kSuccess;
  check_cuda_call(qgpu::memset(hexc_material_, 0, static_cast<std::size_t>(h) * 4), __FILE__, __LINE__);
  if (face_list_length_ > 0) {
    copy_up(face_list_, face_list_host_.data(), static_cast<std::size_t>(face_list_length_) * 4, __LINE__);
    // The host copy is no longer needed, and shrink_to_fit asks for its memory back. Later calls
    // derive the face count from face_list_length_, which keeps its value.
    face_list_host_.clear();
    face_list_host_.shrink_to_fit();
  }
  copy_up(geofree_, record_.node_geofree, static_cast<std::size_t>(n) * 4, __LINE__);
  copy_up(hexc_nodes_, record_.hexc_node, static_cast<std::size_t>(64 * h) * 4, __LINE__);
  copy_up(face_weights_, record_.face_weights, 64 * sizeof(float), __LINE__);
  copy_up(internal_weights_, record_.internal_weights, 512 * sizeof(float), __LINE__);
  for (std::uint32_t* a : {keys_, values_, slot_position_})
    check_cuda_call(qgpu::memset(a, 0, static_cast<std::size_t>(slot_count_) * 4), __FILE__, __LINE__);
  for (std::uint32_t* a : {node_start_, node_end_})
    check_cuda_call(qgpu::memset(a, 0, static_cast<std::size_t>(n) * 4), __FILE__, __LINE__);

  // The key set: slots sorted by node, each slot's sorted position and each
  // node's run of slots.
  NodalUpdateParams p;
  p.hexc_count = h;
  // The list holds 16 nodes per face, so 48 entries make 3 faces.
  p.face_count = face_list_length_ / 16;
  p.node_count = n;
  p.hexc_nodes = hexc_nodes_;
  p.face_list = face_list_;
  p.keys = keys_;
  p.values = values_;
  p.slot_position = slot_position_;
  launch_kernel_key_index_nodes_faces(p);
  {
    // The order matters here. The sort needs the keys written by the kernel above, the search for
    // each node's run needs the keys sorted, and the slot positions need the values in their
    // sorted order. The device is synchronized before the allocator gives up its memory, since the
    // launched work may still be using it.
    CachedAllocator allocator;
    gpu_sort_by_key_uint(keys_, values_, slot_count_, allocator, nullptr);
    ElementKernelParams runs;
    runs.elements = slot_count_;
    runs.nodes = 1;
    runs.keys = keys_;
    runs.node_start = node_start_;
    runs.node_end = node_end_;
    launch_kernel_find_node_start(runs, nullptr);
    launch_kernel_slot_positions(p);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
    allocator.free_all();
  }
  // Just the index building needs values_, so its memory goes back now, after the synchronize
  // above. keys_ stays, because distribute_forces passes it to its kernels.
  release_array(values_);

  upload_material_codes();
  return qgpu::kSuccess;
}

// Can be called again after hexc_fail changes, as it rebuilds the codes of all elements from the
// record. An element marked failed gets MAT_RIGID in place of its own material type.
void TimeIntegration::upload_material_codes() {
  const std::int64_t h = hexc_count_;
  if (h <= 0) return;
  std::vector<std::int32_t> material(static_cast<std::size_t>(h), 0);
  for (std::int64_t e = 0; e < h; ++e) {
    const bool eroded = record_.hexc_fail != nullptr && record_.hexc_fail[e] == 1;
    // Part and material numbers are one-based. With hexc_pid[e] = 3, part_matid[2] is read; if
    // that is 5, the code is mat_type[4].
    material[static_cast<std::size_t>(e)] =
        eroded ? MAT_RIGID : record_.mat_type[record_.part_matid[record_.hexc_pid[e] - 1] - 1];
  }
  copy_up(hexc_material_, material.data(), static_cast<std::size_t>(h) * 4, __LINE__);
}

// ------------------------------------------------------ coordinate update

void TimeIntegration::update_coordinates_send(const CoordinateUpdateParam& record) {
  // Velocities go into nodal_result_, which distribute_forces and regular_mass_scaling also write,
  // so neither may run between this call and update_coordinates_compute.
  const std::size_t values = static_cast<std::size_t>(3 * node_count_);
  module_timer_start(timing_update_.send_timer);
  pinned_velocities_.keep(record.velocities, 3 * node_count_, 8, __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy_async(nodal_result_, record.velocities, values * 8, qgpu::CopyKind::HostToDevice,
                                     streams_[0]),
                  __FILE__, __LINE__);
  after_copy(streams_[0], __LINE__);
  check_cuda_call(qgpu::memset_async(increments_, 0, values * 4, streams_[1]), __FILE__, __LINE__);
  after_copy(streams_[1], __LINE__);
  // Both streams are drained because the next phase launches one kernel on each, and both kernels
  // use the velocities from stream 0 and the cleared increments from stream 1. Stream order alone
  // would not cover that crossing.
  check_cuda_call(qgpu::stream_synchronize(streams_[0]), __FILE__, __LINE__);
  check_cuda_call(qgpu::stream_synchronize(streams_[1]), __FILE__, __LINE__);
  timer_stop_record(*timing_update_.send_timer);
}

void TimeIntegration::update_coordinates_compute(const CoordinateUpdateParam& record) {
  // The element-interior and face kernels write to the same increments array from two streams and
  // may overlap in time. Bit 0 of flags_ makes the first finish before the second starts.
  module_timer_start(timing_update_.compute_timer);
  NodalUpdateParams p;
  p.hexc_count = hexc_count_;
  p.face_count = face_list_length_ / 16;
  p.hexc_material = hexc_material_;
  p.hexc_nodes = hexc_nodes_;
  p.face_list = face_list_;
  p.internal_weights = internal_weights_;
  p.face_weights = face_weights_;
  p.velocities = nodal_result_;
  p.increments = increments_;
  p.dt = record.dt;
  launch_kernel_internal_nodes(p, streams_[0]);
  if ((flags_ & 1) != 0) check_cuda_call(qgpu::stream_synchronize(streams_[0]), __FILE__, __LINE__);
  launch_kernel_face_nodes(p, streams_[1]);
  check_cuda_call(qgpu::stream_synchronize(streams_[0]), __FILE__, __LINE__);
  check_cuda_call(qgpu::stream_synchronize(streams_[1]), __FILE__, __LINE__);
  timer_stop_record(*timing_update_.compute_timer);
}

// The increments come down in three chunks, one per stream; each chunk is
// added to the coordinates while the next one is on its way.
void TimeIntegration::update_coordinates_receive(const CoordinateUpdateParam& record) {
  module_timer_start(timing_update_.receive_timer);
  for (int k = 0; k < kStreamCount; ++k) {
    const std::int64_t first = chunks_[k][0], count = chunks_[k][1];
    check_cuda_call(qgpu::memcpy_async(increments_host_ + first, increments_ + first,
                                       static_cast<std::size_t>(count) * 4, qgpu::CopyKind::DeviceToHost,
                                       streams_[k]),
                    __FILE__, __LINE__);
    after_copy(streams_[k], __LINE__);
    check_cuda_call(qgpu::event_record(events_[k], streams_[k]), __FILE__, __LINE__);
    // The host works one chunk behind the copies: pass 0 only starts a copy, pass 1 adds chunk 0,
    // pass 2 adds chunk 1, and the code after the loop adds the last. Waiting on the event of
    // chunk k - 1 guarantees that its floats have arrived before they are read.
    if (k > 0) {
      check_cuda_call(qgpu::event_synchronize(events_[k - 1]), __FILE__, __LINE__);
      add_floats_to_doubles(record.coordinates + chunks_[k - 1][0], increments_host_ + chunks_[k - 1][0],
                            static_cast<int>(chunks_[k - 1][1]));
    }
  }
  check_cuda_call(qgpu::event_synchronize(events_[kStreamCount - 1]), __FILE__, __LINE__);
  const std::int64_t* last = chunks_[kStreamCount - 1];
  add_floats_to_doubles(record.coordinates + last[0], increments_host_ + last[0], static_cast<int>(last[1]));
  timer_stop_record(*timing_update_.receive_timer);
}

// ------------------------------------------------------ force distribution

void TimeIntegration::distribute_forces(const ForceDistributionParam& record) {
  // Needs the index built by upload_task. The call returns before record.result is filled, so the
  // caller must keep that array alive and leave it unread until wait() returns.
  const std::int64_t n = node_count_;
  const std::size_t bytes = static_cast<std::size_t>(3 * n) * 8;
  module_timer_start(timing_distribution_.send_timer);
  pinned_geofree_.keep(record.geofree, n, 4, __FILE__, __LINE__);
  pinned_spread_.keep(record.result, 3 * n, 8, __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy_async(nodal_input_, record.forces, bytes, qgpu::CopyKind::HostToDevice, streams_[0]),
                  __FILE__, __LINE__);
  after_copy(streams_[0], __LINE__);
  check_cuda_call(qgpu::memset_async(slot_shares_, 0, static_cast<std::size_t>(slot_count_) * sizeof(NodalFloat4),
                                     streams_[1]),
                  __FILE__, __LINE__);
  after_copy(streams_[1], __LINE__);
  check_cuda_call(qgpu::stream_synchronize(streams_[0]), __FILE__, __LINE__);
  check_cuda_call(qgpu::stream_synchronize(streams_[1]), __FILE__, __LINE__);
  timer_stop_record(*timing_distribution_.send_timer);

  module_timer_start(timing_distribution_.compute_timer);
  // nodal_result_ starts as a copy of the forces, while nodal_input_ stays unchanged as the input
  // of the two kernels below.
  check_cuda_call(qgpu::memcpy_async(nodal_result_, nodal_input_, bytes, qgpu::CopyKind::DeviceToDevice, streams_[0]),
                  __FILE__, __LINE__);
  after_copy(streams_[0], __LINE__);
  // The device keeps its own mask from upload_task or an earlier call, so it is sent again just
  // when the caller flags a change.
  if (record.mask_changed != 0) {
    check_cuda_call(qgpu::memcpy_async(geofree_, record.geofree, static_cast<std::size_t>(n) * 4,
                                       qgpu::CopyKind::HostToDevice, streams_[0]),
                    __FILE__, __LINE__);
    after_copy(streams_[0], __LINE__);
  }
  NodalUpdateParams p;
  p.hexc_count = hexc_count_;
  p.face_count = face_list_length_ / 16;
  p.node_count = n;
  p.hexc_nodes = hexc_nodes_;
  p.face_list = face_list_;
  p.internal_weights = internal_weights_;
  p.face_weights = face_weights_;
  p.forces = nodal_input_;
  p.slot_shares = slot_shares_;
  p.slot_position = slot_position_;
  p.node_start = node_start_;
  p.node_end = node_end_;
  p.keys = keys_;
  p.geofree = geofree_;
  p.nodal_result = nodal_result_;
  launch_kernel_internal(p, streams_[1]);
  if ((flags_ & 1) != 0) check_cuda_call(qgpu::stream_synchronize(streams_[1]), __FILE__, __LINE__);
  launch_kernel_cubic_face(p, streams_[2]);
  // The summation depends on work from three streams: the force copy and mask on stream 0 and the
  // shares written on streams 1 and 2. Waiting for the whole device covers them all.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  launch_acceleration_kernel_sum_forces(p);
  timer_stop_record(*timing_distribution_.compute_timer);

  module_timer_start(timing_distribution_.receive_timer);
  check_cuda_call(qgpu::memcpy_async(record.result, nodal_result_, bytes, qgpu::CopyKind::DeviceToHost, streams_[0]),
                  __FILE__, __LINE__);
  after_copy(streams_[0], __LINE__);
  // Marks the download as pending. The receive timer is still running and is stopped by wait().
  download_state_ = 1;
}

void TimeIntegration::wait() {
  // With no download pending this returns at once, so extra calls are harmless and the timer is
  // stopped once per download.
  if (download_state_ != 1) return;
  check_cuda_call(qgpu::stream_synchronize(streams_[0]), __FILE__, __LINE__);
  timer_stop_record(*timing_distribution_.receive_timer);
  download_state_ = 0;
}

// ---------------------------------------------------- regular mass scaling

void TimeIntegration::regular_mass_scaling(const RegularMassScalingParam& record) {
  // Each stream uploads, computes and downloads its own range of nodes. Order within a stream is
  // enough, since the ranges do not overlap, and the host waits only at the end.
  const std::int64_t n = node_count_;
  module_timer_start(timing_mass_scaling_.compute_timer);
  pinned_masses_.keep(record.masses, n, 8, __FILE__, __LINE__);
  pinned_spread_.keep(record.forces, 3 * n, 8, __FILE__, __LINE__);
  pinned_accelerations_.keep(record.accelerations, 3 * n, 8, __FILE__, __LINE__);
  // The split is by nodes, unlike chunks_, so that a node's three components stay on one stream.
  // Ten nodes give c = 3, starts 0, 3, 6 and counts 3, 3, 4; the force offsets are then 0, 9 and
  // 18. With two nodes c is 0, and the last stream takes both.
  const std::int64_t c = n / 3;
  const std::int64_t first[kStreamCount] = {0, c, 2 * c};
  const std::int64_t count[kStreamCount] = {c, c, n - 2 * c};
  for (int k = 0; k < kStreamCount; ++k) {
    if (count[k] <= 0) continue;
    const std::int64_t f = first[k];
    qgpu::Stream s = streams_[k];
    check_cuda_call(qgpu::memcpy_async(nodal_mass_ + f, record.masses + f, static_cast<std::size_t>(count[k]) * 8,
                                       qgpu::CopyKind::HostToDevice, s),
                    __FILE__, __LINE__);
    after_copy(s, __LINE__);
    check_cuda_call(qgpu::memcpy_async(nodal_input_ + 3 * f, record.forces + 3 * f,
                                       static_cast<std::size_t>(3 * count[k]) * 8, qgpu::CopyKind::HostToDevice, s),
                    __FILE__, __LINE__);
    after_copy(s, __LINE__);
    NodalUpdateParams p;
    p.forces = nodal_input_ + 3 * f;
    p.masses = nodal_mass_ + f;
    p.accelerations = nodal_result_ + 3 * f;
    launch_kernel_regular_mass_scaling(p, count[k], s);
    check_cuda_call(qgpu::memcpy_async(record.accelerations + 3 * f, nodal_result_ + 3 * f,
                                       static_cast<std::size_t>(3 * count[k]) * 8, qgpu::CopyKind::DeviceToHost, s),
                    __FILE__, __LINE__);
    after_copy(s, __LINE__);
  }
  for (int k = 0; k < kStreamCount; ++k) check_cuda_call(qgpu::stream_synchronize(streams_[k]), __FILE__, __LINE__);
  timer_stop_record(*timing_mass_scaling_.compute_timer);
}

// A plain host copy that touches no device state. The source and destination must not overlap, as
// memcpy requires.
int TimeIntegration::copy_forces_task(const RegularMassScalingParam& record) const {
  std::memcpy(record.forces_copy, record.forces, static_cast<std::size_t>(3 * node_count_) * sizeof(double));
  return qgpu::kSuccess;
}

// ------------------------------------------------------------- reporting

void TimeIntegration::print_timing() const {
  // The first two phases are printed only for a model with elements; mass scaling works on nodes
  // alone and is printed in either case.
  if (hexc_count_ > 0) {
    module_timing_print(timing_update_, true, "update coordinate");
    module_timing_print(timing_distribution_, true, "force distribution");
  }
  module_timing_print(timing_mass_scaling_, true, "mass scaling");
}

float TimeIntegration::total_seconds() const {
  return timing_update_.total() + timing_distribution_.total() + timing_mass_scaling_.total();
}

// The released_ flag makes repeated calls return at once. Arrays that were skipped for lack of
// elements rely on being null, which release_array passes over, and the stream loop is skipped if
// setup_task never created the streams.
int TimeIntegration::free_device_arrays() {
  if (released_) return qgpu::kSuccess;
  released_ = true;
  release_array(face_list_);
  release_array(hexc_nodes_);
  release_array(geofree_);
  release_array(hexc_material_);
  release_array(face_weights_);
  release_array(internal_weights_);
  release_array(increments_);
  release_array(node_start_);
  release_array(node_end_);
  release_array(keys_);
  release_array(values_);
  release_array(slot_position_);
  release_array(slot_shares_);
  release_array(nodal_result_);
  release_array(nodal_input_);
  release_array(nodal_mass_);
  for (int k = 0; k < kStreamCount && streams_ != nullptr; ++k) {
    if (streams_[k] != nullptr) qgpu::stream_destroy(streams_[k]);
    if (events_ != nullptr && events_[k] != nullptr) qgpu::event_destroy(events_[k]);
  }
  if (streams_ != nullptr) gpu_free_paged(streams_);
  if (events_ != nullptr) gpu_free_paged(events_);
  streams_ = nullptr;
  events_ = nullptr;
  return qgpu::kSuccess;
}

// Separate from free_device_arrays because it handles host memory. No copy may still be using
// these buffers, so a pending download has to be finished with wait() first.
void TimeIntegration::release_host_buffers() {
  for (PinnedHost* h : {&pinned_velocities_, &pinned_geofree_, &pinned_spread_, &pinned_masses_,
                        &pinned_accelerations_})
    h->release(__FILE__, __LINE__);
  if (increments_host_ != nullptr) gpu_free_pinned(increments_host_, __FILE__, __LINE__);
  increments_host_ = nullptr;
  face_list_host_.clear();
}
