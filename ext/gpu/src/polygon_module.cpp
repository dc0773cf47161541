// The polygon module: contact triangles on the device, their normals, boxes
// and size groups, and the search tolerance that decides when the contact
// candidate lists are renewed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ext/gpu/cuda_src/contact_launchers.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/contact_module.h"

using contact_memory::device_array;
using contact_memory::download;
using contact_memory::upload;
using contact_memory::zero;

namespace {
// Keeps contact triangles on the device and decides when contact candidate lists must be rebuilt.
// A worker calls init and then bind_coordinates, after which the step calls work on the device
// arrays these two prepared. In a step, update refreshes normals and single-precision positions
// and spends the search tolerance; upload_step sends the per-polygon host values; search computes
// boxes and returns the polygons as size groups. The arrays ids, keys, cell_start and cell_end are
// shared scratch between regroup and search, so the sorted order of a search position survives
// only in saved_ids_ and saved_keys_. The coordinate buffer is borrowed, while the other device
// arrays are freed by release.
constexpr int kRigidMaterial = 4;
}  // namespace

// Only sizes and host-side facts are settled here; no device memory is touched, so an object can
// be built just to estimate its memory. Negative counts are clamped to 0, which lets the later
// size arithmetic run on an empty model.
Poly::Poly(const PolygonInitParam& record, const std::string& info_path)
    : record_(record),
      n_(std::max(record.counts.polygon_count, 0)),
      nodes_(std::max(record.counts.node_count, 0)),
      info_path_(info_path) {
  module_timing_init(setup_timing_, info_path);
  module_timing_init(group_timing_, info_path);
  // Below 22000 polygons the group count is held to 2 or 3. This has to be settled before init and
  // allocate_device, which size the group arrays from max_groups_.
  if (n_ < 22000) min_groups_ = 2, max_groups_ = 3, groups_ = 2;
  classes_ = std::min(10 * n_, class_limit_);
  const int faces = std::max(record.counts.boundary_face_count, 0);
  // Counts the node entries really used. A face has 16 slots and its list ends at the first 0, so
  // a face stored as 4, 9, 12, 0, ... adds 3. describe_faces walks the table with the same stop
  // rule and therefore fits the array sized from this total.
  if (record.face_nodes != nullptr)
    for (std::int64_t f = 0; f < faces; ++f)
      for (int k = 0; k < 16 && record.face_nodes[16 * f + k] != 0; ++k) ++face_node_total_;
  // One polygon without a device part, or with another material type, ends the loop with false,
  // and an empty model is not rigid either. search relies on this flag to skip size measurement
  // and regrouping, so a deformable polygon counted as rigid would keep outdated groups.
  all_rigid_ = n_ > 0;
  for (int i = 0; i < n_ && all_rigid_; ++i) {
    // A polygon whose part is not recorded for the device (0) is deformable.
    const int p = record.gpu_part != nullptr ? record.gpu_part[i] : 0;
    // Part and material numbers are 1-based, hence the two lower-bound tests before the
    // subtractions: part 3 reads part_matid[2], and material 5 found there reads mat_type[4].
    all_rigid_ = p >= 1 && record.part_matid != nullptr && record.mat_type != nullptr &&
                 record.part_matid[p - 1] >= 1 && record.mat_type[record.part_matid[p - 1] - 1] == kRigidMaterial;
  }
  // The product is formed in 64 bits. The capacity also covers class_limit_, because regroup uses
  // the same cell tables to count polygons per size class.
  cell_capacity = std::max<std::int64_t>(10 * std::int64_t{n_}, class_limit_) + 2;
}

Poly::~Poly() { release(); }

// Must run before any other call that uses a stream, an event or a device array.
// start_particle_modules runs it on the device's worker, directly before bind_coordinates.
int Poly::init() {
  for (int k = 0; k < 6; ++k) {
    check_cuda_call(qgpu::stream_create(&stream[k]), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_create(&event[k]), __FILE__, __LINE__);
  }
  group_start_.assign(static_cast<std::size_t>(max_groups_) + 1, 0);
  group_end_.assign(static_cast<std::size_t>(max_groups_) + 1, 0);
  allocate_device(true);
  return qgpu::kSuccess;
}

// One list of allocations serves two purposes. With real false, estimate_mode is raised for the
// duration of the call, and build_particle_modules then reads the total booked under this file's
// name; with real true the mode is left as it was. The former mode is put back at the end, so an
// array added here enters both the estimate and the allocation. It also needs a line in release.
void Poly::allocate_device(bool real) {
  const bool was = estimate_mode;
  if (!real) estimate_mode = true;
  const std::int64_t n = n_, nb = std::max(record_.counts.boundary_face_count, 0);
  for (auto*& f : fcoord) f = device_array<contact::Float4>(nodes_, __FILE__, __LINE__);
  corners = device_array<contact::Int4>(n, __FILE__, __LINE__);
  active = device_array<std::int32_t>(n, __FILE__, __LINE__);
  // Three entries per polygon, one for each corner; this matches the uploads of 6 * n floats.
  parloc = device_array<contact::Float2>(3 * n, __FILE__, __LINE__);
  crv = device_array<contact::Float2>(n, __FILE__, __LINE__);
  pene = device_array<float>(n, __FILE__, __LINE__);
  normal = device_array<contact::Float4>(n, __FILE__, __LINE__);
  height = device_array<float>(n, __FILE__, __LINE__);
  box = device_array<contact::Float4>(n, __FILE__, __LINE__);
  size = device_array<float>(n, __FILE__, __LINE__);
  search_size = device_array<float>(n, __FILE__, __LINE__);
  switched_off_ = device_array<std::uint32_t>(n, __FILE__, __LINE__);
  element = device_array<std::int32_t>(2 * n, __FILE__, __LINE__);
  part = device_array<std::int32_t>(n, __FILE__, __LINE__);
  face_nodes = device_array<std::uint32_t>(face_node_total_, __FILE__, __LINE__);
  face_start = device_array<std::uint32_t>(nb, __FILE__, __LINE__);
  polygon_face_start = device_array<std::uint32_t>(n, __FILE__, __LINE__);
  polygon_face = device_array<std::int32_t>(n, __FILE__, __LINE__);
  polygon_type = device_array<std::uint32_t>(n, __FILE__, __LINE__);
  face_type = device_array<std::uint32_t>(nb, __FILE__, __LINE__);
  hash = device_array<std::uint32_t>(n, __FILE__, __LINE__);
  ids = device_array<std::uint32_t>(n, __FILE__, __LINE__);
  keys = device_array<std::uint32_t>(n, __FILE__, __LINE__);
  sorted_box = device_array<contact::Float4>(n, __FILE__, __LINE__);
  sorted_active = device_array<std::int32_t>(n, __FILE__, __LINE__);
  // Items outside the grid hash to cells + 1: two entries beyond the cells.
  cell_start = device_array<std::uint32_t>(cell_capacity, __FILE__, __LINE__);
  cell_end = device_array<std::uint32_t>(cell_capacity, __FILE__, __LINE__);
  class_counts_ = device_array<std::int32_t>(class_limit_, __FILE__, __LINE__);
  group_positions_ = device_array<std::uint32_t>(max_groups_ + 1, __FILE__, __LINE__);
  group_widths_ = device_array<float>(max_groups_ + 1, __FILE__, __LINE__);
  // Room for two search positions of n entries each: position 0 uses entries 0 .. n-1 and position
  // 1 uses n .. 2n-1.
  saved_ids_ = device_array<std::uint32_t>(2 * n, __FILE__, __LINE__);
  saved_keys_ = device_array<std::uint32_t>(2 * n, __FILE__, __LINE__);
  gpu_reserve_sort_buffer(2 * n, allocator_, __FILE__, __LINE__);
  estimate_mode = was;
}

// Turns 1-based triangles into 0-based corners and packs the edge flags into the fourth integer.
// Nodes 7, 8, 9 with edge flags 1, 0, 1 become {6, 7, 8, 5}, since bits 0 and 2 are set. A null
// edge table gives 0 bits.
void Poly::build_corners(const std::int32_t* conn, const std::int32_t* edge,
                         std::vector<contact::Int4>& out) const {
  out.resize(static_cast<std::size_t>(n_));
  for (std::int64_t i = 0; i < n_; ++i) {
    const std::int32_t* c = conn + 3 * i;
    int bits = 0;
    for (int k = 0; k < 3; ++k)
      if (edge != nullptr && edge[3 * i + k] == 1) bits |= 1 << k;
    // Node numbers outside the model (never for a valid table) point at
    // node 1 rather than outside the coordinate arrays.
    const auto node = [this](std::int32_t v) { return v >= 1 && v <= nodes_ ? v - 1 : 0; };
    out[static_cast<std::size_t>(i)] = {node(c[0]), node(c[1]), node(c[2]), bits};
  }
}

// Gives the arrays from init their starting contents and sends the tables that come from the
// record. It needs init first, because it writes to the allocated arrays.
int Poly::bind_coordinates(double* device_coordinates) {
  const std::int64_t n = n_;
  zero(fcoord[0], nodes_ * std::int64_t{sizeof(contact::Float4)}, __FILE__, __LINE__);
  zero(fcoord[1], nodes_ * std::int64_t{sizeof(contact::Float4)}, __FILE__, __LINE__);
  zero(size, n * 4, __FILE__, __LINE__);
  zero(search_size, n * 4, __FILE__, __LINE__);
  zero(switched_off_, n * 4, __FILE__, __LINE__);
  zero(polygon_face_start, n * 4, __FILE__, __LINE__);
  // memset fills bytes, so an entry reads 0x01010101 here: non-zero, but not 1. The host's own
  // flags replace it in set_polygons or in the first upload_step.
  if (n > 0) check_cuda_call(qgpu::memset(active, 1, static_cast<std::size_t>(n) * 4), __FILE__, __LINE__);
  upload(parloc, record_.parloc, 6 * n * 4, __FILE__, __LINE__);
  zero(face_nodes, face_node_total_ * 4, __FILE__, __LINE__);
  // Face types stay "none" (all bits set: no nodes) until the point module
  // fills the face tables, so no user reads a face it has not described.
  const std::int64_t nb = std::max(record_.counts.boundary_face_count, 0);
  if (n > 0) check_cuda_call(qgpu::memset(polygon_type, 0xff, static_cast<std::size_t>(n) * 4), __FILE__, __LINE__);
  if (nb > 0) check_cuda_call(qgpu::memset(face_type, 0xff, static_cast<std::size_t>(nb) * 4), __FILE__, __LINE__);
  std::vector<contact::Int4> c;
  build_corners(record_.conn, record_.edge, c);
  upload(corners, c.data(), n * std::int64_t{sizeof(contact::Int4)}, __FILE__, __LINE__);
  // Without a part table all polygons get part 0, the same value the constructor treats as
  // deformable.
  std::vector<std::int32_t> parts(static_cast<std::size_t>(n), 0);
  if (record_.gpu_part != nullptr) std::copy_n(record_.gpu_part, n, parts.begin());
  upload(part, parts.data(), n * 4, __FILE__, __LINE__);
  if (record_.element != nullptr) upload(element, record_.element, 2 * n * 4, __FILE__, __LINE__);
  // The boundary face of every polygon (the particle contact books its
  // loads per face); a number outside the face table gives none.
  std::vector<std::int32_t> face(static_cast<std::size_t>(n), -1);
  if (record_.face != nullptr)
    for (std::int64_t i = 0; i < n; ++i)
      if (record_.face[i] >= 1 && record_.face[i] <= nb) face[static_cast<std::size_t>(i)] = record_.face[i] - 1;
  upload(polygon_face, face.data(), n * 4, __FILE__, __LINE__);
  zero(saved_ids_, 2 * n * 4, __FILE__, __LINE__);
  zero(saved_keys_, 2 * n * 4, __FILE__, __LINE__);
  zero(normal, n * std::int64_t{sizeof(contact::Float4)}, __FILE__, __LINE__);
  zero(box, n * std::int64_t{sizeof(contact::Float4)}, __FILE__, __LINE__);
  // The buffer stays the property of the caller: release does not free it, and it must outlive the
  // calls to update that write to it and read it.
  coordinates = device_coordinates;
  return qgpu::kSuccess;
}

// Fills the face tables that bind_coordinates left as "none". If one of the three host tables is
// absent, it returns success and the faces stay "none".
int Poly::describe_faces(const std::int32_t* face_records) {
  const std::int64_t n = n_, nb = std::max(record_.counts.boundary_face_count, 0);
  if (face_records == nullptr || record_.face_nodes == nullptr || record_.face == nullptr) return qgpu::kSuccess;
  // Face-node list of the boundary faces, 0-based; a face type outside
  // 0 .. 5 or a node list longer than the table leaves the face "none".
  std::vector<std::uint32_t> list, start(static_cast<std::size_t>(nb), 0u), ftype(static_cast<std::size_t>(nb), ~0u);
  for (std::int64_t f = 0; f < nb; ++f) {
    // The start is noted before the nodes are added. A rejected face is cut back to this length,
    // so the next face begins at the same place and only the type tells the two apart.
    start[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(list.size());
    const std::size_t first = list.size();
    for (int k = 0; k < 16; ++k) {
      const std::int32_t node = record_.face_nodes[16 * f + k];
      if (node == 0) break;
      list.push_back(static_cast<std::uint32_t>(node >= 1 && node <= nodes_ ? node - 1 : 0));
    }
    // The type is the fifth of six integers in a face record and is stored there from 1: a
    // recorded 1 .. 6 becomes 0 .. 5, and a recorded 0 becomes -1 and is refused.
    const std::int32_t type = face_records[6 * f + 4] - 1;
    if (type >= 0 && type <= 5 && static_cast<std::int64_t>(list.size()) <= face_node_total_)
      ftype[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(type);
    else
      list.resize(first);
  }
  // Type and start are copied from the face to its polygons, so a polygon can reach its node list
  // without going through the face number. Polygons without a valid face keep all bits set.
  std::vector<std::uint32_t> ptype(static_cast<std::size_t>(n), ~0u), pstart(static_cast<std::size_t>(n), 0u);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t f = std::int64_t{record_.face[i]} - 1;
    if (f < 0 || f >= nb) continue;
    ptype[static_cast<std::size_t>(i)] = ftype[static_cast<std::size_t>(f)];
    pstart[static_cast<std::size_t>(i)] = start[static_cast<std::size_t>(f)];
  }
  upload(face_nodes, list.data(), static_cast<std::int64_t>(list.size()) * 4, __FILE__, __LINE__);
  upload(face_start, start.data(), nb * 4, __FILE__, __LINE__);
  upload(face_type, ftype.data(), nb * 4, __FILE__, __LINE__);
  upload(polygon_type, ptype.data(), n * 4, __FILE__, __LINE__);
  upload(polygon_face_start, pstart.data(), n * 4, __FILE__, __LINE__);
  return qgpu::kSuccess;
}

// Connectivity, edge flags and parloc travel together with the active flags. A change in those
// three alone is not noticed, because the comparison looks at the active set and nothing else.
int Poly::set_polygons(const std::int32_t* host_active, const std::int32_t* conn, const std::int32_t* edge,
                       const float* host_parloc) {
  const std::size_t n = static_cast<std::size_t>(n_);
  // Only a change of the active set is sent: the core calls this every step.
  if (last_active_.size() == n && std::equal(last_active_.begin(), last_active_.end(), host_active)) return 0;
  // Keeps a host copy of what was sent for the next comparison. upload_step fills the same copy if
  // it is still empty, so a first call with an unchanged set sends nothing.
  last_active_.assign(host_active, host_active + n);
  module_timer_start(setup_timing_.send_timer);
  upload(parloc, host_parloc, 6 * std::int64_t{n_} * 4, __FILE__, __LINE__);
  upload(active, host_active, std::int64_t{n_} * 4, __FILE__, __LINE__);
  std::vector<contact::Int4> c;
  build_corners(conn, edge, c);
  upload(corners, c.data(), std::int64_t{n_} * std::int64_t{sizeof(contact::Int4)}, __FILE__, __LINE__);
  check_cuda_call(qgpu::event_record(event[2], stream[0]), __FILE__, __LINE__);
  timer_stop_record(*setup_timing_.send_timer);
  return qgpu::kSuccess;
}

// Refreshes positions and normals, then charges this step's possible motion against the search
// tolerance. When the tolerance is used up it asks for a new search by setting search_flag and, if
// given, search_due. It must precede search in a step, since search reads the tolerance, the
// origin and fcoord[0].
void Poly::update(const ContactPreParam& r) {
  module_timer_start(setup_timing_.compute_timer);
  // The node coordinates go to the contact device every step unless the
  // solver's coordinate transfer of this step already filled its buffer:
  // the points and normals follow the motion of every run.
  if (r.node_coord != nullptr) {
    // The origin is fixed once, at the first call with host coordinates. Moving it later would
    // make the two position arrays in fcoord relative to different points.
    if (!origin_set_) {
      // The centre of the first node box: single-precision positions are
      // taken relative to it.
      double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
      for (std::int64_t k = 0; k < nodes_; ++k)
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], r.node_coord[3 * k + a]);
          hi[a] = std::max(hi[a], r.node_coord[3 * k + a]);
        }
      double c[3] = {0.0, 0.0, 0.0};
      // With x between 2 and 10 the origin gets x = 6. An infinite bound, or a model without
      // nodes, leaves that component at 0 instead of spreading a non-finite origin into the
      // positions.
      for (int a = 0; a < 3; ++a)
        if (nodes_ > 0 && std::isfinite(lo[a] + hi[a])) c[a] = 0.5 * (lo[a] + hi[a]);
      origin = {c[0], c[1], c[2]};
      origin_set_ = true;
    }
    if (!coordinates_sent) upload(coordinates, r.node_coord, std::int64_t{nodes_} * 24, __FILE__, __LINE__);
  }
  // The flag is good for one step: once used it is cleared, so the next step uploads again unless
  // the solver's transfer sets it anew.
  coordinates_sent = false;
  // The swap comes before the conversion, so fcoord[1] keeps the positions of the previous update
  // and fcoord[0] is overwritten with the new ones.
  std::swap(fcoord[0], fcoord[1]);
  launch_kernel_polygon_normal_area({active, corners, coordinates, normal, height, origin, n_}, stream[0]);
  launch_kernel_convert_coord_to_float({coordinates, fcoord[0], origin, nodes_}, stream[1]);
  const float v = static_cast<float>(r.vmax);
  // Damps a sudden jump in speed. With max_vel 1 and a new vmax of 5e6 the ratio exceeds 1e6, so
  // max_vel becomes 2, then 4, then 8 in the next steps; at 8 the ratio is 6.25e5 and 5e6 is taken
  // over. A stored speed of 0 accepts any value, which also avoids the division by zero.
  if (max_vel <= 0.0f)
    max_vel = v;
  else if (v / max_vel > 1e6f)
    max_vel *= 2.0f;
  else
    max_vel = v;
  // The farthest a node is taken to move in this step, with a 10 percent margin. Speed 10 and dt
  // 0.001 give d = 0.011, and the tolerance loses 2d = 0.022.
  const double d = static_cast<double>(max_vel * 1.1f) * r.dt;
  if (r.rdat != nullptr) r.rdat[98] = 2.0 * d;
  if (r.travel != nullptr) *r.travel = d;
  tolerance = tolerance - static_cast<float>(2.0 * d);
  // The new tolerance is meant to last several steps. With 2d = 0.022 and vel_factor 5 it becomes
  // 0.11 and is spent after about five equal steps. An explicit search request uses factor 1,
  // hence 0.022. While search_flag stays set, later updates renew the tolerance again.
  if (tolerance <= 0.0f || r.search_request != 0 || search_flag) {
    const int k = r.search_request != 0 ? 1 : vel_factor;
    tolerance = static_cast<float>(k * 2.0 * d);
    if (r.search_due != nullptr) *r.search_due = 1;
    search_flag = true;
  }
  // The two kernels above run on different streams; this waits for both, so normals and positions
  // are complete when update returns.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  timer_stop_record(*setup_timing_.compute_timer);
}

// Sends the host values that search needs, so it belongs before search. Element numbers are sent
// only while a search is due.
void Poly::upload_step(const ContactSearchParam& r) {
  const std::int64_t n = n_;
  // Pinned again when the pool arrays have moved.
  pinned_pene_.keep(r.pene, std::max<std::int64_t>(n, 1), 4, __FILE__, __LINE__);
  pinned_crv_.keep(r.crv, std::max<std::int64_t>(2 * n, 1), 4, __FILE__, __LINE__);
  if (!uploaded_) {
    upload(active, r.active, n * 4, __FILE__, __LINE__);
    if (last_active_.empty()) last_active_.assign(r.active, r.active + n);
    uploaded_ = true;
  }
  if (n > 0) {
    check_cuda_call(qgpu::memcpy_async(pene, r.pene, n * 4, qgpu::CopyKind::HostToDevice, stream[0]), __FILE__,
                    __LINE__);
    check_cuda_call(qgpu::memcpy_async(crv, r.crv, n * 8, qgpu::CopyKind::HostToDevice, stream[0]), __FILE__,
                    __LINE__);
    if (search_flag && r.element != nullptr)
      check_cuda_call(qgpu::memcpy_async(element, r.element, n * 8, qgpu::CopyKind::HostToDevice, stream[0]),
                      __FILE__, __LINE__);
  }
  // Ends the asynchronous copies before returning, so the caller may change or move its arrays
  // afterwards.
  check_cuda_call(qgpu::stream_synchronize(stream[0]), __FILE__, __LINE__);
}

// Returns the non-empty size groups for one search position. Boxes and sizes are computed once per
// time value and reused by a second call at the same time. The groups hold pointers into ids,
// sorted_box and sorted_active, which the next search overwrites, so they must be used up before
// that call. An empty model gives an empty list.
std::vector<PolygonGroup> Poly::search(const std::int32_t* host_active, const std::int32_t* node_flags,
                                       const double* coords, const float* normals, double time, int call_count,
                                       int position, int requested_groups) {
  const std::int64_t n = n_;
  std::vector<PolygonGroup> out;
  if (n == 0) return out;
  module_timer_start(setup_timing_.compute_timer);
  // Brings back this position's own sorted order, since the working arrays may hold the order of
  // the other position. If no regrouping follows, this order is what the reorder step uses.
  check_cuda_call(qgpu::memcpy(ids, saved_ids_ + position * n, static_cast<std::size_t>(n) * 4,
                               qgpu::CopyKind::DeviceToDevice),
                  __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy(keys, saved_keys_ + position * n, static_cast<std::size_t>(n) * 4,
                               qgpu::CopyKind::DeviceToDevice),
                  __FILE__, __LINE__);
  if (time != last_setup_time_) {
    // Reference size: the first active polygon with an area (after time 0).
    float reference = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
      if (host_active[i] != 1) continue;
      // After time 0 the fourth normal component must reach 1e-20, which passes over collapsed
      // triangles. At time 0 this test is not applied.
      if (time > 0.0 && !(normals != nullptr && normals[4 * i + 3] >= 1e-20f)) continue;
      float s = 0.0f;
      for (int a = 0; a < 3; ++a) {
        float lo = 1e30f, hi = -1e30f;
        for (int k = 0; k < 3; ++k) {
          const std::int32_t node = record_.conn[3 * i + k];
          if (node < 1 || node > nodes_) continue;
          const float x = contact::relative(coords[3 * std::int64_t{node - 1} + a], (&origin.x)[a]);
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
        s = std::max(s, hi - lo);
      }
      // The longest box edge plus the tolerance: edges 2, 5 and 1 with tolerance 0.5 give 5.5. A
      // candidate more than 1e6 times the previous reference is passed over for the next polygon;
      // if none qualifies the reference is 0.
      s += tolerance;
      if (reference_size > 0.0f && s / reference_size > 1e6f) continue;
      reference = s;
      break;
    }
    reference_size = reference;
    launch_kernel_polygon_bounding_box(
        {active, pene, corners, fcoord[0], box, search_size, size, crv, switched_off_, reference_size,
         0.5f * tolerance, n_},
        stream[0]);
    const std::uint32_t grown = n > 0 ? gpu_sum_uint(switched_off_, n, allocator_, stream[0]) : 0;
    if (grown > 0) {
      // The warning appears for the first occurrence only. Later ones just add to the total that
      // print_timing reports.
      if (switched_off_count_ == 0)
        std::fprintf(stderr,
                     " Warning: the GPU contact search switched off %u contact faces whose box grew over 1000 times "
                     "in one step (time %g).\n",
                     grown, time);
      switched_off_count_ += grown;
    }
    // Stored as low and high per axis, relative to the origin. If no node is flagged the box stays
    // inverted, with 1e20 as low and -1e20 as high.
    float b[6] = {1e20f, -1e20f, 1e20f, -1e20f, 1e20f, -1e20f};
    for (std::int64_t k = 0; k < nodes_; ++k) {
      if (node_flags[k] != 1) continue;
      for (int a = 0; a < 3; ++a) {
        const float x = contact::relative(coords[3 * k + a], (&origin.x)[a]);
        b[2 * a] = std::min(b[2 * a], x);
        b[2 * a + 1] = std::max(b[2 * a + 1], x);
      }
    }
    std::copy_n(b, 6, node_box_);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
    // For an all-rigid model the sizes are measured again only when this position is about to be
    // regrouped; a deformable model needs them at each new time.
    if (!all_rigid_ || regroup_flag_[position]) {
      const std::uint64_t mm = gpu_minmax_float(size, n, allocator_, stream[1]);
      // The reduction returns two floats in one 64-bit word, the minimum in the low half and the
      // maximum in the high half. memcpy carries over the bit patterns; a numeric conversion would
      // change the values.
      const std::uint32_t low = static_cast<std::uint32_t>(mm), high = static_cast<std::uint32_t>(mm >> 32);
      std::memcpy(&smallest_size, &low, 4);
      std::memcpy(&largest_size, &high, 4);
    }
    last_setup_time_ = time;
  }
  timer_stop_record(*setup_timing_.compute_timer);

  module_timer_start(group_timing_.compute_timer);
  // Deformable models regroup at call counts 0, 10, 20 and so on. Rigid ones do so only when the
  // position is flagged, and regroup clears that flag.
  const bool due = all_rigid_ ? regroup_flag_[position] : call_count % 10 == 0;
  if (due) regroup(position, requested_groups);
  // The keys are group numbers here, so the cell tables hold one start and end per group rather
  // than per grid cell. They are read back right away, as regroup reuses the same tables for size
  // classes.
  launch_kernel_reorder_data({cell_start, cell_end, keys, ids, box, active, sorted_box, sorted_active, n_},
                             static_cast<unsigned>(groups_));
  std::vector<std::uint32_t> start(static_cast<std::size_t>(groups_)), end(static_cast<std::size_t>(groups_));
  download(start.data(), cell_start, std::int64_t{groups_} * 4, __FILE__, __LINE__);
  download(end.data(), cell_end, std::int64_t{groups_} * 4, __FILE__, __LINE__);
  // Saved after a possible regroup, so that the next call for this position starts from the order
  // just used.
  check_cuda_call(qgpu::memcpy(saved_ids_ + position * n, ids, static_cast<std::size_t>(n) * 4,
                               qgpu::CopyKind::DeviceToDevice),
                  __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy(saved_keys_ + position * n, keys, static_cast<std::size_t>(n) * 4,
                               qgpu::CopyKind::DeviceToDevice),
                  __FILE__, __LINE__);
  for (int g = 0; g < groups_; ++g) {
    if (start[static_cast<std::size_t>(g)] == end[static_cast<std::size_t>(g)]) continue;
    PolygonGroup pg;
    pg.group = g;
    std::copy_n(node_box_, 6, pg.node_box);
    pg.tolerance = tolerance;
    pg.width = static_cast<std::size_t>(g) < widths_.size() ? widths_[static_cast<std::size_t>(g)] : largest_size;
    pg.first = static_cast<int>(start[static_cast<std::size_t>(g)]);
    pg.count = static_cast<int>(end[static_cast<std::size_t>(g)] - start[static_cast<std::size_t>(g)]);
    pg.ids = ids + pg.first;
    pg.boxes = sorted_box + pg.first;
    pg.active = sorted_active + pg.first;
    out.push_back(pg);
  }
  timer_stop_record(*group_timing_.compute_timer);
  return out;
}

// Size groups: the polygons are sorted into classes of box size, the
// classes are split into at most max_groups groups of balanced cost, and
// every polygon gets the first group whose cell width holds its box.
void Poly::regroup(int position, int requested_groups) {
  const std::int64_t n = n_;
  // Taken from search_size, whereas the smallest and largest values come from size.
  const float mean = gpu_sum_float(search_size, n, allocator_, nullptr) / static_cast<float>(n);
  // A wide spread on both sides of the mean calls for more groups. Sizes 1 and 40 with mean 4.5
  // give min(4.5, 8.9) = 4.5, so m = 4 and three groups are wanted before the limits apply. A
  // non-finite ratio counts as 0, and the cap at 1e6 keeps the conversion to int in range.
  const float ratio = std::min(mean / smallest_size, largest_size / mean);
  const int m = std::isfinite(ratio) ? static_cast<int>(std::min(std::floor(ratio), 1e6f)) : 0;
  int g = std::min(max_groups_, std::max(min_groups_, m - 1));
  // A request can lower the number of groups but not raise it.
  if (requested_groups > 0) g = std::min(requested_groups, g);
  const int c = std::min(10 * n_, class_limit_);
  classes_ = c;
  std::vector<float> widths;
  // One group as wide as the largest box is the fallback when splitting makes no sense. The
  // negated comparison also catches a NaN size.
  if (g < 2 || !(largest_size > 0.0f) || c < 1) {
    widths.assign(1, largest_size);
  } else {
    const float r = largest_size / static_cast<float>(c);
    launch_kernel_set_box_size_order_even({size, ids, keys, r, c, nullptr, 0, n_});
    gpu_sort_by_key_uint(keys, ids, n, allocator_, nullptr);
    launch_kernel_find_start_end({cell_start, cell_end, keys, nullptr, nullptr, nullptr, nullptr, nullptr, n_},
                                 static_cast<unsigned>(c));
    launch_kernel_calc_num_per_cell(
        {class_counts_, cell_start, cell_end, nullptr, nullptr, nullptr, 0.0f, nullptr, nullptr, c}, stream[0]);
    std::vector<std::int32_t> count(static_cast<std::size_t>(c));
    download(count.data(), class_counts_, std::int64_t{c} * 4, __FILE__, __LINE__);
    std::vector<int> b(static_cast<std::size_t>(g) + 1);
    // Boundaries start evenly spaced: 1000 classes in 3 groups give 0, 333, 666 and 1000. Group i
    // covers classes b[i] up to, but not including, b[i+1].
    for (int i = 0; i < g; ++i) b[static_cast<std::size_t>(i)] = i * c / g;
    b[static_cast<std::size_t>(g)] = c;
    std::vector<float> cost(static_cast<std::size_t>(g), 0.0f);
    const auto group_cost = [&](int i) {
      float s = 0.0f;
      const int hi = b[static_cast<std::size_t>(i) + 1];
      // A class weighs more the farther it lies below the group's upper end. Counts 5, 3, 2 in a
      // group ending after them cost 5*3 + 3*2 + 2*1 = 23.
      for (int j = b[static_cast<std::size_t>(i)]; j < hi; ++j)
        s += static_cast<float>(count[static_cast<std::size_t>(j)]) * static_cast<float>(hi - j);
      return s;
    };
    float previous = -1.0f, before = -2.0f;
    for (int round = 0; round < c / g; ++round) {
      float total = 0.0f;
      for (int i = 0; i < g; ++i) total += cost[static_cast<std::size_t>(i)] = group_cost(i);
      // Stops when the total flips between two values, at the lower of them. The negative starting
      // values cannot match a cost, so the first two rounds never stop here; c / g rounds bound
      // the loop in any case.
      if (total < previous && total == before) break;
      before = previous;
      previous = total;
      for (int i = 0; i + 1 < g; ++i) {
        auto& next = b[static_cast<std::size_t>(i) + 1];
        const float a = cost[static_cast<std::size_t>(i)], z = cost[static_cast<std::size_t>(i) + 1];
        bool moved = true;
        // A boundary moves by one class towards the costlier side once the costs differ by more
        // than 10 percent. The costlier group has a positive cost and so at least one class, which
        // means a move cannot push a boundary past its neighbour.
        if (a > 1.1f * z)
          next = std::max(next - 1, 0);
        else if (z > 1.1f * a)
          next = std::min(next + 1, c);
        else
          moved = false;
        if (moved) {
          // Both costs are renewed at once, because the next pair compares against the second of
          // them.
          cost[static_cast<std::size_t>(i)] = group_cost(i);
          cost[static_cast<std::size_t>(i) + 1] = group_cost(i + 1);
        }
      }
    }
    std::vector<std::int64_t> sum(static_cast<std::size_t>(c));
    std::int64_t running = 0;
    for (int j = 0; j < c; ++j) sum[static_cast<std::size_t>(j)] = running += count[static_cast<std::size_t>(j)];
    std::vector<std::uint32_t> ends;
    // An empty group's lower boundary is dropped, which merges it with its neighbour. Testing j ==
    // g first keeps the read inside cost, which has g entries. With counts 5, 3, 2, 0 the running
    // sums are 5, 8, 10, 10, and boundary 3 gives sum[1] - 1 = 7, the sorted position of the last
    // polygon in class 1.
    for (int j = 1; j <= g; ++j)
      if (j == g || cost[static_cast<std::size_t>(j)] != 0.0f)
        ends.push_back(static_cast<std::uint32_t>(
            std::max<std::int64_t>(sum[static_cast<std::size_t>(std::max(b[static_cast<std::size_t>(j)] - 2, 0))] - 1, 0)));
    const auto last = static_cast<std::uint32_t>(std::max<std::int64_t>(sum[static_cast<std::size_t>(c) - 1] - 1, 0));
    // The last group must be measured at the largest polygon, or that polygon would fit no group.
    // If there is room it gets an entry of its own, so g = 2 can end as three groups; otherwise it
    // replaces the last entry.
    if (static_cast<int>(ends.size()) >= max_groups_)
      ends.back() = last;
    else
      ends.push_back(last);
    upload(group_positions_, ends.data(), static_cast<std::int64_t>(ends.size()) * 4, __FILE__, __LINE__);
    launch_kernel_get_width({nullptr, nullptr, nullptr, group_widths_, keys, group_positions_, r, nullptr, nullptr,
                             static_cast<int>(ends.size())});
    widths.resize(ends.size());
    download(widths.data(), group_widths_, static_cast<std::int64_t>(ends.size()) * 4, __FILE__, __LINE__);
  }
  groups_ = static_cast<int>(widths.size());
  widths_ = widths;
  upload(group_widths_, widths.data(), std::int64_t{groups_} * 4, __FILE__, __LINE__);
  // The second sort replaces the class keys with group numbers. From here on ids and keys are in
  // the group order that search reorders by and saves.
  launch_kernel_set_box_size_order({search_size, ids, keys, 0.0f, 0, group_widths_, groups_, n_});
  gpu_sort_by_key_uint(keys, ids, n, allocator_, nullptr);
  regroup_flag_[position] = false;
}

void Poly::print_timing() const {
  module_timing_print(setup_timing_, true, "setup");
  module_timing_print(group_timing_, true, "group");
  if (switched_off_count_ > 0)
    write_info_text(info_path_,
                    "   Contact faces switched off (box grown over 1000 times): " +
                        std::to_string(switched_off_count_) + "\n",
                    "a");
}

// Safe to repeat: the worker calls it explicitly and the destructor calls it again, but only the
// first call does the work. The flag is never reset, so the object is not meant to be initialised
// again afterwards.
int Poly::release() {
  if (released_) return qgpu::kSuccess;
  released_ = true;
  pinned_pene_.release(__FILE__, __LINE__);
  pinned_crv_.release(__FILE__, __LINE__);
  for (int k = 0; k < 6; ++k) {
    // The null tests cover an object that was built for a memory estimate and never went through
    // init.
    if (stream[k] != nullptr) qgpu::stream_destroy(stream[k]);
    if (event[k] != nullptr) qgpu::event_destroy(event[k]);
    stream[k] = nullptr;
    event[k] = nullptr;
  }
  using contact_memory::release;
  release(fcoord[0], __FILE__, __LINE__);
  release(fcoord[1], __FILE__, __LINE__);
  release(corners, __FILE__, __LINE__);
  release(active, __FILE__, __LINE__);
  release(parloc, __FILE__, __LINE__);
  release(crv, __FILE__, __LINE__);
  release(pene, __FILE__, __LINE__);
  release(normal, __FILE__, __LINE__);
  release(height, __FILE__, __LINE__);
  release(box, __FILE__, __LINE__);
  release(size, __FILE__, __LINE__);
  release(search_size, __FILE__, __LINE__);
  release(switched_off_, __FILE__, __LINE__);
  release(element, __FILE__, __LINE__);
  release(part, __FILE__, __LINE__);
  release(face_nodes, __FILE__, __LINE__);
  release(face_start, __FILE__, __LINE__);
  release(polygon_face_start, __FILE__, __LINE__);
  release(polygon_face, __FILE__, __LINE__);
  release(polygon_type, __FILE__, __LINE__);
  release(face_type, __FILE__, __LINE__);
  release(hash, __FILE__, __LINE__);
  release(ids, __FILE__, __LINE__);
  release(keys, __FILE__, __LINE__);
  release(sorted_box, __FILE__, __LINE__);
  release(sorted_active, __FILE__, __LINE__);
  release(cell_start, __FILE__, __LINE__);
  release(cell_end, __FILE__, __LINE__);
  release(class_counts_, __FILE__, __LINE__);
  release(group_positions_, __FILE__, __LINE__);
  release(group_widths_, __FILE__, __LINE__);
  release(saved_ids_, __FILE__, __LINE__);
  release(saved_keys_, __FILE__, __LINE__);
  return qgpu::kSuccess;
}

// The name under which allocate_device books its arrays, since they pass __FILE__ too. The solver
// looks up the memory estimate with it.
const char* Poly::source_file() { return __FILE__; }
