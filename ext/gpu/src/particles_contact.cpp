// The particle-surface contact on the device (see particles_contact.h).
#include "ext/gpu/src/particles_contact.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "ext/gpu/cuda_src/contact_launchers.h"
#include "ext/gpu/cuda_src/particle_contact_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/contact_module.h"
#include "ext/gpu/src/gpu_api.h"

using particles_contact::ParticleContactParams;

namespace {

// Indexed by the Row enum of ParticleSurfaceContact in print_timing, so the names must stay in the
// order kSort, kBroad, kFine, kForce, kAscii.
const char* const kRowNames[5] = {"ps sort", "ps broad", "ps fine", "ps force", "ps ascii"};

// Cells along one axis of extent e with cells of about width w: the floor
// of e / w, limited to [1, cap] (a NaN or infinite quotient gives 1 or cap).
std::int64_t axis_cells(float e, float w, std::int64_t cap, bool& two_or_more) {
  // With e = 7.9 and w = 2 the quotient 3.95 becomes 3 cells and two_or_more is true; with e = 1.5
  // it becomes 0, which the next test lifts to 1.
  const float q = std::floor(e / w);
  two_or_more = q >= 2.0f;
  // Written as a negated comparison because a NaN fails every comparison and so lands here with 1
  // cell.
  if (!(q >= 1.0f)) return 1;
  // The cap is tested before the cast, since converting an infinite or too large float to an
  // integer is undefined.
  return q >= static_cast<float>(cap) ? cap : static_cast<std::int64_t>(q);
}

// The product is formed in double because three counts near a large cap would overflow 64-bit
// integers.
double cell_product(const std::int64_t n[3]) {
  return static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]);
}

}  // namespace

// Two passes: the first sizes the cells by the group's width; if that gives more than the cap, the
// second picks one cubic cell size s from the box volume, so that volume / s^3 is about the cap.
// Example: extents 100, 4, 0.5 with width 1 and cap 50 start as 50 x 4 x 1 = 200 cells; s is about
// 1.59 and gives 50 x 2 x 1 = 100; the trimming loop then lowers the first count to 25, and 50
// cells fit.
void particle_contact_grid(const float box[6], const double origin[3], float tolerance, float width,
                           std::int64_t cell_limit, ParticleContactParams& out) {
  const float h = 0.5f * tolerance;
  // A limit of 0 still gives a cap of 1, which the trimming loop below needs to end: 1 x 1 x 1 is
  // the smallest grid it can reach.
  const std::int64_t cap = std::max<std::int64_t>(cell_limit, 1);
  float e[3];
  std::int64_t n[3];
  bool finite = true;
  for (int a = 0; a < 3; ++a) {
    out.lower[a] = contact::relative(static_cast<double>(box[a]), origin[a]) - h;
    out.upper[a] = contact::relative(static_cast<double>(box[a + 3]), origin[a]) + h;
    e[a] = out.upper[a] - out.lower[a];
    // One bad axis (flat, inverted, infinite or NaN) spoils the whole grid: all three counts then
    // become 1 and the cell size 1, so no later division uses the bad extent.
    finite = finite && std::isfinite(e[a]) && e[a] > 0.0f;
  }
  for (int a = 0; a < 3; ++a) {
    bool two = false;
    n[a] = finite ? axis_cells(e[a], width, cap, two) : 1;
    out.axis[a] = two ? 1u : 0u;
  }
  if (cell_product(n) > static_cast<double>(cap)) {
    // Flat boxes do not reach the cube root as a problem: they were given one cell per axis above,
    // and a product of 1 never exceeds the cap.
    const float s = std::pow(e[0] * e[1] * e[2] / static_cast<float>(cap), 1.0f / 3.0f);
    for (int a = 0; a < 3; ++a) {
      bool two = false;
      n[a] = s > 0.0f ? axis_cells(e[a], s, cap, two) : 1;
    }
    // Every axis at the largest count gives up a cell until the grid fits;
    // each round lowers the largest count, so at most 3 cap rounds.
    while (cell_product(n) > static_cast<double>(cap)) {
      // Axes that tie for the largest count shrink together, so 5 x 5 x 2 goes to 4 x 4 x 2. A
      // count of 1 is lowered in no case, because then all three are 1 and the loop has ended.
      const std::int64_t largest = std::max({n[0], n[1], n[2]});
      for (int a = 0; a < 3; ++a)
        if (n[a] == largest) --n[a];
    }
  }
  for (int a = 0; a < 3; ++a) {
    out.count[a] = static_cast<std::uint32_t>(n[a]);
    out.extent[a] = e[a];
    out.cell[a] = finite ? e[a] / static_cast<float>(n[a]) : 1.0f;
  }
}

// Negative counts in the record become 0; a neighbour capacity of 0 later makes step return at
// once. The grid gets at most ten cells per contact polygon, multiplied in 64 bits because 300
// million polygons would already pass the 32-bit range. The domain box and the contact floats are
// copied here, so the caller may drop those pointers afterwards.
ParticleSurfaceContact::ParticleSurfaceContact(const ParticlesInitParam& record, const float* domain_box, int flags,
                                               int value, const std::string& info_path)
    : limit_(std::max(record.neighbour_capacity, 0)),
      cell_limit_(10 * std::int64_t{std::max(record.contact_polygon_count, 0)}),
      nodes_(std::max(record.structure_node_count, 0)),
      faces_(std::max(record.boundary_face_count, 0)),
      flags_(flags),
      value_(value),
      info_path_(info_path) {
  if (domain_box != nullptr) std::copy_n(domain_box, 6, domain_);
  if (record.contact_floats != nullptr) {
    // A friction coefficient that is not a positive number applies no
    // friction; the penalty factor counts by its size.
    friction_ = record.contact_floats[0] > 0.0f ? record.contact_floats[0] : 0.0f;
    penalty_ = std::fabs(record.contact_floats[1]);
    // An infinite coefficient passes the test for a positive number above, and a NaN penalty
    // passes through fabs, so both need this second check.
    if (!std::isfinite(friction_)) friction_ = 0.0f;
    if (!std::isfinite(penalty_)) penalty_ = 0.0f;
  }
  for (ModuleTiming& t : timing_) module_timing_init(t, info_path);
}

ParticleSurfaceContact::~ParticleSurfaceContact() { release(); }

// A repeated call, or a call during a memory estimate, does nothing. In the estimate allocated_
// stays false, which also keeps step from running.
int ParticleSurfaceContact::allocate() {
  if (allocated_ || estimate_mode) return qgpu::kSuccess;
  for (int k = 0; k < 6; ++k) {
    check_cuda_call(qgpu::stream_create(&stream_[k]), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_create(&event_[k]), __FILE__, __LINE__);
  }
  // One block serves all groups and phases of a step: step writes the time, kind and origin values
  // into it, search_group the grid of the current group.
  constants_ = static_cast<ParticleContactParams*>(
      gpu_malloc_pinned(1, static_cast<int>(sizeof(ParticleContactParams)), __FILE__, __LINE__));
  *constants_ = ParticleContactParams{};
  allocated_ = true;
  return qgpu::kSuccess;
}

// The polygon module is borrowed and not freed here. Binding can lower the cell, face and node
// limits but never raise them, so binding a larger model later keeps the smaller limits.
int ParticleSurfaceContact::bind_polygons(Poly* poly) {
  poly_ = poly;
  if (poly_ == nullptr) return qgpu::kSuccess;
  // The grid lives in the polygon module's cell tables (cells + 2 entries:
  // polygons outside the box go to cell count + 1).
  cell_limit_ = std::min(cell_limit_, std::max<std::int64_t>(poly_->cell_capacity - 2, 0));
  faces_ = std::min(faces_, poly_->boundary_face_count());
  nodes_ = std::min(nodes_, poly_->node_count());
  // The force phase needs one range per face and one for the empty slots.
  if (poly_->cell_capacity < std::int64_t{faces_} + 1 && face_start_ == nullptr && !estimate_mode) {
    // These arrays are made once. Because faces_ can only shrink on a later binding, their first
    // length stays sufficient.
    face_start_ = contact_memory::device_array<std::uint32_t>(std::int64_t{faces_} + 2, __FILE__, __LINE__);
    face_end_ = contact_memory::device_array<std::uint32_t>(std::int64_t{faces_} + 2, __FILE__, __LINE__);
  }
  return qgpu::kSuccess;
}

// Runs the sort and broad phases for one size group. It relies on step having set the time and
// origin values in *constants_ and cleared the counts, and it reuses the polygon module's hash,
// key and cell tables, so the groups must go one after another.
void ParticleSurfaceContact::search_group(const ParticleContactStepParam& param, const PolygonGroup& g) {
  if (g.count <= 0) return;
  module_timer_start(timing_[kSort].compute_timer);
  ParticleContactParams& c = *constants_;
  const double origin[3] = {poly_->origin.x, poly_->origin.y, poly_->origin.z};
  particle_contact_grid(domain_, origin, g.tolerance, g.width, cell_limit_, c);
  // The cell kernel gets two ranges more than there are grid cells, the two that bind_polygons
  // subtracts from the cell capacity.
  const std::uint32_t cells = c.count[0] * c.count[1] * c.count[2];
  const auto count = static_cast<std::uint32_t>(g.count);
  launch_particles_contact_kernel_calculate_hash(poly_->hash, poly_->keys, g.boxes, g.active, c, count, stream_[0]);
  // Sorting by hash brings the polygons of one cell next to each other, which is what lets a cell
  // be described by a single start and end.
  gpu_sort_by_key_uint(poly_->hash, poly_->keys, g.count, allocator_, stream_[0]);
  check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  launch_kernel_find_cell_start(
      {poly_->cell_start, poly_->cell_end, poly_->hash, nullptr, nullptr, nullptr, nullptr, nullptr, g.count},
      cells + 2, stream_[0]);
  // The keys pass through the group's id list after the sort and before the broad phase reads
  // them.
  launch_kernel_set_correct_index(
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, poly_->keys, g.ids, g.count}, stream_[0]);
  check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  timer_stop_record(*timing_[kSort].compute_timer);

  module_timer_start(timing_[kBroad].compute_timer);
  const auto n = static_cast<std::uint32_t>(param.particle_count);
  launch_particles_contact_kernel_collision(
      poly_->cell_start, poly_->cell_end, poly_->corners, poly_->crv, poly_->normal, poly_->box, poly_->fcoord[0],
      param.candidates, param.counts, param.skip, param.position, param.reference_position, param.velocity, param.depth,
      poly_->keys, n, static_cast<std::uint32_t>(limit_), 0.5f * g.tolerance, c, stream_[0]);
  // The wait makes the timer cover the device work, and keeps the next group from rewriting
  // *constants_ and the shared tables while these kernels still run.
  check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  timer_stop_record(*timing_[kBroad].compute_timer);
}

// Order of a step: polygon search, clearing, broad phase per group, fine phase, sort of the
// contact slots by face, face forces, nodal sums. The counts array changes its meaning on the way:
// candidate counts up to the fine phase, face keys of the 2n slots after it.
int ParticleSurfaceContact::step(const ParticleContactStepParam& param, const std::uint64_t kind_start[4],
                                 int call_count) {
  const std::int64_t n = param.particle_count;
  // Reset before the early returns, so a step without contact does not leave the bound of an older
  // step behind.
  step_bound_ = 1e20;
  if (poly_ == nullptr || !allocated_ || n <= 0 || limit_ <= 0 || poly_->polygon_count() == 0) return 0;
  if (param.active == nullptr || param.node_flags == nullptr || param.coordinates == nullptr) return 0;
  // The sort and cell kernels count their items in 32 bits.
  if (2 * n > INT_MAX) check_cuda_call(qgpu::kErrorInvalidValue, __FILE__, __LINE__);
  const std::vector<PolygonGroup> groups =
      poly_->search(param.active, param.node_flags, param.coordinates, param.normals, param.time, call_count, 1, 2);
  // Cleared once before the group loop and not inside search_group, because all groups of the step
  // write to the same counts and candidate lists.
  check_cuda_call(qgpu::memset(param.counts, 0, static_cast<std::size_t>(2 * n) * 4), __FILE__, __LINE__);
  check_cuda_call(qgpu::memset(param.slot_forces, 0, static_cast<std::size_t>(2 * n) * sizeof(contact::Float4)),
                  __FILE__, __LINE__);
  // Bytes of 0xff make each 32-bit candidate entry -1.
  check_cuda_call(
      qgpu::memset(param.candidates, 0xff, static_cast<std::size_t>(limit_) * static_cast<std::size_t>(n) * 4),
      __FILE__, __LINE__);
  ParticleContactParams& c = *constants_;
  c.dt = static_cast<float>(param.time_step);
  c.time = static_cast<float>(param.time);
  for (int k = 0; k < 4; ++k) c.kind_start[k] = kind_start[k];
  c.origin[0] = poly_->origin.x;
  c.origin[1] = poly_->origin.y;
  c.origin[2] = poly_->origin.z;
  for (const PolygonGroup& g : groups) search_group(param, g);
  // The broad phase ran on stream_[0] while the maximum below uses the default stream, so
  // everything is finished first.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  module_timer_start(timing_[kFine].receive_timer);
  // Takes the maximum over the first n entries, the half that holds the candidate counts.
  const std::uint32_t largest = gpu_max_uint(param.counts, n, allocator_, nullptr);
  timer_stop_record(*timing_[kFine].receive_timer);
  // Leaving before the host forces are copied is what keeps node_forces and the face rows
  // unchanged when nothing is near a surface.
  if (largest == 0) return 0;

  const auto particles = static_cast<std::uint32_t>(n);
  const auto faces = static_cast<std::uint32_t>(faces_);
  module_timer_start(timing_[kFine].compute_timer);
  // The copy shares stream_[2] with the kernels below, so stream order puts it before the nodal
  // sums without a wait. The host array must not change until the stream is synchronized.
  if (param.node_forces_host != nullptr && nodes_ > 0)
    check_cuda_call(qgpu::memcpy_async(param.node_forces, param.node_forces_host,
                                       static_cast<std::size_t>(nodes_) * 3 * sizeof(double),
                                       qgpu::CopyKind::HostToDevice, stream_[2]),
                    __FILE__, __LINE__);
  // param.counts is passed twice, as the candidate counts to read and as the slot keys to write.
  // The candidate counts are gone afterwards, which is why their maximum was taken earlier.
  launch_particles_contact_kernel_fine_search(
      param.candidates, param.counts, poly_->face_nodes, poly_->polygon_face_start, poly_->corners, poly_->polygon_face,
      poly_->polygon_type, poly_->element, poly_->parloc, poly_->normal, poly_->fcoord[0], poly_->fcoord[1], param.skip, param.position,
      param.reference_position, param.velocity, param.reference_velocity, param.particle_force, param.depth,
      param.counts, param.values, param.slot_forces, param.internal_energy, param.stiffness_rate, param.grid, poly_->tolerance, friction_, penalty_, faces, particles,
      static_cast<std::uint32_t>(limit_), c, stream_[2]);
  check_cuda_call(qgpu::stream_synchronize(stream_[2]), __FILE__, __LINE__);
  if (param.stiffness_rate != nullptr) {
    // The explicit penalty contact is stable for steps below 2 / omega:
    // half of 1 / omega bounds the next step, as the host contact does.
    const float rate = gpu_max_float(param.stiffness_rate, n, allocator_, stream_[2]);
    // The rate stands for omega squared: a largest rate of 4e6 gives omega = 2000 and a bound of
    // 0.5 / 2000 = 2.5e-4. A zero or non-finite rate leaves the bound at 1e20.
    if (rate > 0.0f && std::isfinite(rate)) step_bound_ = 0.5 / std::sqrt(static_cast<double>(rate));
  }
  timer_stop_record(*timing_[kFine].compute_timer);

  module_timer_start(timing_[kSort].compute_timer);
  // Brings the slots of one face together, with param.values carrying the slot numbers along, so
  // that each face can be handled as one range.
  gpu_sort_by_key_uint(param.counts, param.values, 2 * n, allocator_, stream_[2]);
  timer_stop_record(*timing_[kSort].compute_timer);

  module_timer_start(timing_[kForce].compute_timer);
  // The polygon cell tables can be overwritten here because the broad phase of the last group is
  // over; the next step builds them anew.
  std::uint32_t* start = face_start_ != nullptr ? face_start_ : poly_->cell_start;
  std::uint32_t* end = face_end_ != nullptr ? face_end_ : poly_->cell_end;
  launch_kernel_find_cell_start(
      {start, end, param.counts, nullptr, nullptr, nullptr, nullptr, nullptr, static_cast<int>(2 * n)}, faces + 1,
      stream_[2]);
  launch_kernel_face_force(start, end, param.values, poly_->face_type, param.entry_position, param.entry_forces,
                           param.slot_forces, param.depth, param.face_output_index, param.impulse[0], param.impulse[1],
                           param.impulse[2], param.impulse[3], param.face_depth, particles, faces, c, stream_[2]);
  // Must follow the face forces: it reads entry_forces, which that kernel fills, through the node
  // ranges prepared when the structure was bound.
  launch_kernel_sum_force(param.node_start, param.node_end, param.entry_forces, param.node_forces,
                          static_cast<std::uint32_t>(nodes_), stream_[2]);
  check_cuda_call(qgpu::stream_synchronize(stream_[2]), __FILE__, __LINE__);
  timer_stop_record(*timing_[kForce].compute_timer);
  return static_cast<int>(largest);
}

void ParticleSurfaceContact::print_timing() const {
  for (int k = 0; k < 5; ++k)
    if (k != kAscii || (flags_ & 4) != 0) module_timing_print(timing_[k], true, kRowNames[k]);
}

// May be called more than once. The face ranges go before the allocated_ test because
// bind_polygons can create them without allocate having run.
void ParticleSurfaceContact::release() {
  contact_memory::release(face_start_, __FILE__, __LINE__);
  contact_memory::release(face_end_, __FILE__, __LINE__);
  if (!allocated_) return;
  allocated_ = false;
  for (int k = 0; k < 6; ++k) {
    if (stream_[k] != nullptr) qgpu::stream_destroy(stream_[k]);
    if (event_[k] != nullptr) qgpu::event_destroy(event_[k]);
    stream_[k] = nullptr;
    event_[k] = nullptr;
  }
  gpu_free_pinned(constants_, __FILE__, __LINE__);
  constants_ = nullptr;
}
