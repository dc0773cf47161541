// The step of the device particle module: the grid and search parameters,
// the upload of the step's state, the dynamic grid, flow, collision, SPH,
// velocity and structure stages, the download of the results and the
// timing report.
#include "ext/gpu/src/particles_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ext/gpu/cuda_src/particle_contact_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/contact_module.h"
#include "ext/gpu/src/particles_module_internal.h"

using namespace particle_slot;

namespace {

using particles_module_detail::bytes_of;
using particles_module_detail::kPrintOrder;
using particles_module_detail::kRowCollision;
using particles_module_detail::kRowDynGrid;
using particles_module_detail::kRowFlow;
using particles_module_detail::kRowNames;
using particles_module_detail::kRowSetup;
using particles_module_detail::kRowSph;
using particles_module_detail::kRowStructure;
using particles_module_detail::kRowUpdate;
using particles_module_detail::kRowVelocity;
using particles_module_detail::RowTimer;
using particles_module_detail::upload;

// Asynchronous copy or clear on a stream, checked; with the solver's
// check-after-copy switch also waited for and checked again.
void copy_async(void* to, const void* from, std::size_t bytes, qgpu::CopyKind kind, qgpu::Stream stream, int line) {
  // An empty count or a null pointer makes the call a no-op, so callers can pass optional slots
  // and arrays of absent particle kinds without testing them first. `line` is the caller's line,
  // so an error report names the copy that failed.
  if (bytes == 0 || to == nullptr || from == nullptr) return;
  check_cuda_call(qgpu::memcpy_async(to, from, bytes, kind, stream), __FILE__, line);
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream), __FILE__, line);
}

// `value` fills single bytes, as memset does: 0 clears floats and integers alike, and 0xFF turns
// 32-bit integers into -1.
void clear_async(void* to, int value, std::size_t bytes, qgpu::Stream stream, int line) {
  if (bytes == 0 || to == nullptr) return;
  check_cuda_call(qgpu::memset_async(to, value, bytes, stream), __FILE__, line);
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream), __FILE__, line);
}

constexpr auto kUp = qgpu::CopyKind::HostToDevice;
constexpr auto kDown = qgpu::CopyKind::DeviceToHost;
constexpr auto kOnDevice = qgpu::CopyKind::DeviceToDevice;

// Cells per axis over `extent` with cells of edge `s`: at least 1, and
// never more than `limit` (a non-finite or non-positive edge gives 1).
std::int64_t axis_cells(double extent, double s, std::int64_t limit) {
  // The tests are written as `!(x > 0.0)` so that a NaN, which fails every comparison, also ends
  // here with one cell.
  if (!(s > 0.0) || !std::isfinite(s) || !(extent > 0.0) || !std::isfinite(extent)) return 1;
  // Rounding down keeps the real cell edge at or above `s`: an extent of 10 with an edge of 3
  // gives 3 cells of 3.33, where 4 cells would be narrower than asked.
  const double q = std::floor(extent / s);
  if (!(q >= 1.0)) return 1;
  // The comparison with the limit is made in double before the cast, because a quotient beyond the
  // 64-bit range must not be converted to an integer.
  return q >= static_cast<double>(limit) ? limit : static_cast<std::int64_t>(q);
}

}  // namespace

// Refills params_ for a grid over `box` and records its volume in grid_volume_, which
// dynamic_grid() compares with the domain's. The cell edge depends on r_max_ and h_max_ and the
// cell budget is cells_, so these must be current before the call.
void Particles::build_params(const float box[6]) {
  double lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
  // With soil or material particles the grid reaches past the box on both sides by half of h_max_
  // or by the largest radius, whichever is larger. With h_max_ 0.5 and r_max_ 0.3 each side moves
  // out by 0.3.
  if (kinds_.soil > 0 || kinds_.mat > 0) {
    const double w = std::max(0.5 * double{h_max_}, double{r_max_});
    for (int d = 0; d < 3; ++d) lo[d] -= w, hi[d] += w;
  }
  double extent[3];
  for (int d = 0; d < 3; ++d) extent[d] = static_cast<float>(hi[d] - lo[d]);
  const bool material_only = gas_count_ == 0 && kinds_.soil == 0 && kinds_.mat > 0;
  // Material particles alone need cells as wide as their smoothing range h_max_; as soon as
  // another kind is present, a cell must also hold two of the largest radii. With h_max_ 0.5 and
  // r_max_ 0.3 the edge is 0.6.
  double s = material_only ? double{h_max_} : std::max(double{h_max_}, 2.0 * double{r_max_});
  // Each axis count fits the grid's 32-bit dimensions; the product of three
  // is taken in double (three counts near the budget overflow 64 bits).
  const std::int64_t limit = std::min<std::int64_t>(cells_, std::numeric_limits<std::uint32_t>::max());
  const double budget = static_cast<double>(cells_);
  std::int64_t dims[3];
  for (int d = 0; d < 3; ++d) dims[d] = axis_cells(extent[d], s, limit);
  // The product with every count capped at `cap`.
  const auto product = [&dims](std::int64_t cap) {
    double p = 1.0;
    for (const std::int64_t v : dims) p *= static_cast<double>(std::min(v, cap));
    return p;
  };
  const std::int64_t uncapped = std::numeric_limits<std::int64_t>::max();
  if (product(uncapped) > budget) {
    // The edge of cubes that would fill the volume with exactly the budget. This can still exceed
    // it when a thin axis is held at one cell: extents 10, 10 and 0.1 with a budget of 1000 give
    // an edge of about 0.215 and counts 46, 46 and 1, which make 2116 cells.
    s = std::cbrt(extent[0] * extent[1] * extent[2] / budget);
    for (int d = 0; d < 3; ++d) dims[d] = axis_cells(extent[d], s, limit);
    // The largest counts are lowered together to the highest common cap
    // within the budget (a cap of 1 always fits): a bisection over the cap.
    if (product(uncapped) > budget) {
      // Invariant of the loop: a cap of `fits` stays within the budget and a cap of `over` exceeds
      // it. Counts 46, 46 and 1 with a budget of 1000 end at `fits` 31 (961 cells) and `over` 32
      // (1024 cells), so the grid becomes 31 by 31 by 1.
      std::int64_t fits = 1, over = std::max({dims[0], dims[1], dims[2]});
      while (over - fits > 1) {
        const std::int64_t mid = fits + (over - fits) / 2;
        (product(mid) > budget ? over : fits) = mid;
      }
      for (std::int64_t& v : dims) v = std::min(v, fits);
    }
  }
  particles::DpParams& p = params_;
  // The record is reset first, so that nothing of the previous grid or of a longer group table
  // stays in it.
  p = particles::DpParams{};
  double cell_volume = 1.0;
  for (int d = 0; d < 3; ++d) {
    p.grid_min[d] = static_cast<float>(lo[d]);
    p.grid_max[d] = static_cast<float>(hi[d]);
    // The domain limits stay those of box_ even when the grid covers just the active part of it.
    p.domain_min[d] = box_[d];
    p.domain_max[d] = box_[3 + d];
    p.grid_extent[d] = static_cast<float>(extent[d]);
    // The cell size follows from the final count and not from `s`, so that the cells cover the
    // extent exactly; an extent of 10 with 31 cells gives an edge of about 0.3226.
    p.cell_size[d] = static_cast<float>(extent[d] / static_cast<double>(dims[d]));
    p.grid_dims[d] = static_cast<std::uint32_t>(dims[d]);
    cell_volume *= p.cell_size[d];
  }
  for (int k = 0; k < 6; ++k) p.bc[k] = bc_[k];
  const std::int64_t counts[4] = {kinds_.gas, kinds_.he, kinds_.soil, kinds_.mat};
  for (int k = 0; k < 4; ++k) {
    p.kind_start[k] = kind_start_[k];
    p.kind_count[k] = static_cast<std::uint64_t>(counts[k]);
  }
  p.group_count = group_table_.size();
  p.cell_volume = static_cast<float>(cell_volume);
  for (int k = 0; k < 4; ++k) p.soil_uniform[k] = soil_uniform_[k];
  p.soil_is_uniform = soil_is_uniform_ ? 1 : 0;
  for (std::size_t g = 0; g < group_table_.size(); ++g) p.groups[g] = group_table_[g];
  grid_volume_ = extent[0] * extent[1] * extent[2];
}

// Host-side preparation that has to come before setup(): the uploads use the arrays pinned here,
// and build_params() sizes its cells from the r_max_ found here. The second argument of each
// keep() counts elements, so positions, velocities and forces have four floats a particle.
void Particles::prepare_step(const ParticlesPPCollisionParam& param) {
  const std::int64_t n = n_, nm = kinds_.mat;
  // The pool arrays may move between steps: each is (re)pinned when its
  // address changes.
  pinned_[0].keep(param.slot[kSlotState], n, 4, __FILE__, __LINE__);
  pinned_[1].keep(param.slot[kSlotVelocities], 4 * n, 4, __FILE__, __LINE__);
  pinned_[2].keep(param.slot[kSlotPositions], 4 * n, 4, __FILE__, __LINE__);
  pinned_[3].keep(param.slot[kSlotExternalForce], 4 * n, 4, __FILE__, __LINE__);
  pinned_[4].keep(param.slot[kSlotInternalEnergy], n, 4, __FILE__, __LINE__);
  if (nm > 0) {
    pinned_[5].keep(param.slot[kSlotDensity], nm, 4, __FILE__, __LINE__);
    pinned_[6].keep(param.slot[kSlotPressure], nm, 4, __FILE__, __LINE__);
    pinned_[7].keep(param.slot[kSlotDensityFirst], nm, 4, __FILE__, __LINE__);
    pinned_[8].keep(param.slot[kSlotHistory], 10 * nm, 4, __FILE__, __LINE__);
  }
  // The material state goes up on the first step alone; on later steps the device's own array is
  // used as it stands.
  if (first_step_ && nm > 0) upload(mat_state_, param.slot[kSlotMaterialState], bytes_of(nm, 4), __FILE__, __LINE__);
  // The largest radius of the particles in play, every step: an explosive
  // particle grows to its burnt radius as it reacts, and cells narrower
  // than two radii would hide colliding pairs from the 27-cell search.
  const auto* positions = static_cast<const float*>(param.slot[kSlotPositions]);
  const auto* state = static_cast<const std::int32_t*>(param.slot[kSlotState]);
  float r = 0.0f;
  for (std::int64_t i = 0; i < n; ++i) {
    const float ri = positions[4 * i + 3];
    // Particles with a non-zero state do not count, and neither does a non-finite radius: an
    // infinite one would make the cell edge infinite and reduce the grid to one cell per axis.
    // With no particle in play r_max_ is 0.
    if (state[i] == 0 && std::isfinite(ri)) r = std::max(r, ri);
  }
  r_max_ = r;
  if (coupling_ && param.faces_changed != 0) build_part_keys();
}

// Shrinks the grid to the box of the particles in play. setup() calls it after build_params(box_),
// so an early return leaves the domain's grid in params_. It reads the host arrays, which are the
// source of the uploads in progress and are not changed by them.
void Particles::dynamic_grid(const ParticlesPPCollisionParam& param) {
  const auto* state = static_cast<const std::int32_t*>(param.slot[kSlotState]);
  const auto* x = static_cast<const float*>(param.slot[kSlotPositions]);
  float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
  float hi[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max()};
  bool any = false;
  for (std::int64_t i = 0; i < n_; ++i) {
    if (state[i] != 0) continue;
    any = true;
    for (int d = 0; d < 3; ++d) {
      const float v = x[4 * i + d];
      // A non-finite coordinate compares false both ways: the box then
      // cannot lie inside the domain and the grid stays the domain's.
      if (!(v >= lo[d])) lo[d] = std::isfinite(v) ? v : -std::numeric_limits<float>::infinity();
      if (!(v <= hi[d])) hi[d] = std::isfinite(v) ? v : std::numeric_limits<float>::infinity();
    }
  }
  // With no particle in play the limits are still at their start values; starting from `any` sends
  // that case to the domain's grid as well.
  bool inside = any;
  for (int d = 0; d < 3 && inside; ++d) inside = lo[d] >= box_[d] && hi[d] <= box_[3 + d];
  if (!inside) {
    dynamic_grid_ = false;
    return;
  }
  // The cells hash a position on the upper corner of the grid into the
  // first cell of that axis (the wrap of the cell index): the active box is
  // widened by a particle radius, within the domain box, so that the
  // outermost particles keep their neighbour cells.
  float active[6];
  for (int d = 0; d < 3; ++d) {
    // The lower bound of the padding, a millionth of the domain edge, keeps the box from
    // collapsing when the radii are 0 and the particles lie in one plane. On an edge of 10 it is
    // 0.00001.
    const float pad = std::max(r_max_, 1e-6f * (box_[3 + d] - box_[d]));
    active[d] = std::max(lo[d] - pad, box_[d]);
    active[3 + d] = std::min(hi[d] + pad, box_[3 + d]);
  }
  build_params(active);
  // The flag affects later steps, since params_ already describes the active box and serves this
  // step. With a domain volume of 100 and an active grid of 61, this step runs on the small grid
  // and the next one on the domain's.
  if (grid_volume_ > 0.6 * domain_volume_) dynamic_grid_ = false;
}

// Sorts the particles into grid cells in one of two modes. With `uploads` the host's state goes to
// the device first; without, the positions and velocities already on the device are sorted again,
// on the domain's grid, and the node forces are fetched. Both modes leave hash_, order_, the cell
// tables and the sorted copies for the stages that follow.
void Particles::setup(const ParticlesPPCollisionParam& param, bool uploads) {
  ModuleTiming& row = timing_[kRowSetup];
  RowTimer timer(uploads ? row.send_timer : row.receive_timer);
  const std::int64_t n = n_;
  build_params(box_);
  if (uploads) {
    // The positions uploaded last step become the reference positions, and the older buffer
    // receives the new ones. Swapping after the upload would exchange the two roles.
    if (coupling_) std::swap(pos_, prev_pos_);
    copy_async(state_, param.slot[kSlotState], bytes_of(n, 4), kUp, stream_[0], __LINE__);
    copy_async(pos_, param.slot[kSlotPositions], bytes_of(n, 16), kUp, stream_[0], __LINE__);
    // On the first step the swapped-out buffer has no earlier positions, so the reference starts
    // equal to the current ones. The copy shares stream 0 with the upload of pos_ and therefore
    // runs after it.
    if (first_step_ && coupling_) copy_async(prev_pos_, pos_, bytes_of(n, 16), kOnDevice, stream_[0], __LINE__);
    // Bytes of 0xFF make each neighbour and partner entry -1, which no particle index can equal.
    clear_async(neighbours_, 0xFF, bytes_of(n * capacity_, 4), stream_[1], __LINE__);
    clear_async(partner_, 0xFF, bytes_of(n, 4), stream_[1], __LINE__);
    clear_async(cell_start_, 0, bytes_of(cells_ + 2, 4), stream_[2], __LINE__);
    clear_async(cell_end_, 0, bytes_of(cells_ + 2, 4), stream_[3], __LINE__);
    // Counts the gas and explosive particles whose state is not 1, and turns the flow stage off
    // once fewer than a twentieth remain. Of 1000 particles, 50 left keep it on and 49 set the
    // count to 0. The enclosing test then skips the count, so the stage stays off.
    if (flow_count_ != 0) {
      const auto* state = static_cast<const std::int32_t*>(param.slot[kSlotState]);
      std::int64_t left = gas_count_;
      for (std::int64_t i = 0; i < gas_count_; ++i)
        if (state[i] == 1) --left;
      flow_count_ = left < gas_count_ / 20 ? 0 : left;
    }
    if (dynamic_grid_) dynamic_grid(param);
    wait_device();
    copy_async(vel_, param.slot[kSlotVelocities], bytes_of(n, 16), kUp, stream_[1], __LINE__);
  } else {
    if (nodes_ > 0)
      copy_async(param.slot[kSlotNodeForces], device_node_forces_, bytes_of(3 * nodes_, 8), kDown, stream_[2],
                 __LINE__);
  }
  particles::launch_particles_kernel_calculate_hash(hash_, order_, pos_, state_, params_, n, stream_[0]);
  if (check_after_kernel) wait_stream(0);
  // The hashes are the keys and order_ travels with them, so that afterwards order_ tells which
  // particle stands at each sorted place.
  gpu_sort_by_key_uint(hash_, order_, n, allocator_, stream_[0]);
  // The reorder gathers pos_ and vel_ through order_. The velocities were uploaded on stream 1,
  // which stream 0 does not wait for by itself, so the work is brought to an end here.
  wait_device();
  particles::launch_kernel_reorder_cell_start(cell_start_, cell_end_, sorted_pos_, sorted_vel_, hash_, order_, pos_,
                                              vel_, n, cells_, stream_[0]);
  if (check_after_kernel) wait_stream(0);
  if (uploads) {
    copy_async(energy_in_, param.slot[kSlotInternalEnergy], bytes_of(n, 4), kUp, stream_[1], __LINE__);
    // The core's force accumulator goes up in four quarters, each cleared
    // behind its upload by a copy of the device's block of zeros.
    auto* host = static_cast<float*>(param.slot[kSlotExternalForce]);
    auto* device = reinterpret_cast<float*>(ext_force_);
    // The quarters are cut by memory and not by component: with 1000 particles, quarter 1 holds
    // floats 1000 to 1999, the values of particles 250 to 499. The upload and the clearing of a
    // quarter share a stream, so the zeros cannot reach the host before its forces have been read.
    for (int q = 0; q < 4; ++q) {
      copy_async(device + q * n, host + q * n, bytes_of(n, 4), kUp, stream_[1 + q], __LINE__);
      copy_async(host + q * n, zero_block_, bytes_of(n, 4), kDown, stream_[1 + q], __LINE__);
    }
  }
  wait_device();
}

// Runs on the cell tables and sorted copies of setup(). The flow_vel_ array given to the kernel is
// later passed to structure_contact() as the reference velocities and to velocity().
void Particles::flow() {
  RowTimer timer(timing_[kRowFlow].compute_timer);
  clear_async(thermal_, 0, bytes_of(gas_count_, 4), stream_[0], __LINE__);
  particles::launch_kernel_flow(state_, cell_start_, cell_end_, sorted_pos_, sorted_vel_, order_, flow_vel_, thermal_,
                                n_, stream_[0]);
  wait_stream(0);
}

// The polygons follow the structure: node coordinates, the search
// tolerance from the largest node speed, normals and boxes.
void Particles::update_polygons(const ParticlesPPCollisionParam& param) {
  ContactPreParam pre;
  pre.node_coord = static_cast<const double*>(param.slot[kSlotNodeCoordinates]);
  const double v = param.structure_speed;
  pre.vmax = std::isfinite(v) && v > 0.0 ? v : 0.0;
  pre.dt = param.dt;
  // The first update also gives the previous face positions (the polygons
  // do not move before the first step).
  if (contact_calls_ == 0) poly_->update(pre);
  poly_->update(pre);
  wait_device();
  // The polygon search reads the normals (their areas) on the host.
  const std::int64_t polygons = poly_->polygon_count();
  // Four floats a polygon, matching the 16 bytes copied for each.
  polygon_normals_.resize(4 * static_cast<std::size_t>(polygons));
  check_cuda_call(qgpu::memcpy(polygon_normals_.data(), poly_->normal, bytes_of(polygons, 16), kDown), __FILE__,
                  __LINE__);
}

int Particles::structure_contact(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowStructure].compute_timer);
  // Reset before the early return, because collect() takes a positive count as the sign that the
  // face block holds loads of this step.
  last_contacts_ = 0;
  if (contact_ == nullptr || poly_ == nullptr || faces_ == 0) return 0;
  ParticleContactStepParam p;
  p.active = static_cast<const std::int32_t*>(param.slot[kSlotContactActive]);
  p.node_flags = static_cast<const std::int32_t*>(param.slot[kSlotContactNodeFlags]);
  p.normals = static_cast<const float*>(param.slot[kSlotContactNormals]);
  if (update_polygons_) {
    // The module's own polygons: every polygon active, every node in the
    // node box, the normals of the update.
    update_polygons(param);
    all_active_.assign(static_cast<std::size_t>(poly_->polygon_count()), 1);
    all_nodes_.assign(static_cast<std::size_t>(poly_->node_count()), 1);
    // Flags supplied by the host take precedence over the all-ones arrays, whereas the normals are
    // always replaced by those of the update. The arrays are members, so the pointers stay valid
    // through the contact step.
    if (p.active == nullptr) p.active = all_active_.data();
    if (p.node_flags == nullptr) p.node_flags = all_nodes_.data();
    p.normals = polygon_normals_.data();
  }
  p.coordinates = static_cast<const double*>(param.slot[kSlotNodeCoordinates]);
  p.node_forces_host = static_cast<const double*>(param.slot[kSlotNodeForces]);
  // The neighbour table is lent to the contact step here; collision() sets it back to -1 before
  // its own search.
  p.candidates = neighbours_;
  p.counts = contact_counts_;
  p.skip = state_;
  p.values = reinterpret_cast<std::uint32_t*>(contact_values_);
  p.slot_forces = slot_forces_;
  p.particle_force = ext_force_;
  p.velocity = vel_;
  p.position = pos_;
  p.reference_position = prev_pos_;
  p.reference_velocity = flow_vel_;
  p.depth = contact_depth_;
  p.internal_energy = energy_in_;
  p.stiffness_rate = contact_rate_;
  // The hash-sorted particles of this step's set-up.
  p.grid.cell_start = cell_start_;
  p.grid.cell_end = cell_end_;
  p.grid.sorted_pos = sorted_pos_;
  p.grid.sorted_vel = sorted_vel_;
  p.grid.order = order_;
  p.grid.state = state_;
  for (int a = 0; a < 3; ++a) {
    p.grid.grid_min[a] = params_.grid_min[a];
    p.grid.cell_size[a] = params_.cell_size[a];
    p.grid.grid_dims[a] = params_.grid_dims[a];
    p.grid.gas_origin[a] = param.gas_grid_origin[a];
    p.grid.gas_cell[a] = param.gas_grid_cell[a];
    p.grid.gas_counts[a] = param.gas_grid_counts[a];
  }
  // Without a gas grid the reference velocities decide the bounce.
  if (param.gas_grid_counts[0] < 1 || param.gas_grid_counts[1] < 1 || param.gas_grid_counts[2] < 1)
    p.grid.cell_start = nullptr;
  // Layout of the face block in units of F faces: four impulse sets of 4 F floats, the depths at
  // 16 F and the output index at 17 F. With 100 faces the soil impulses (k = 2) start at float
  // 800, the depths at 1600 and the index at 1700. The clearing below covers 17 F floats and so
  // leaves the index intact.
  p.face_output_index = reinterpret_cast<const std::uint32_t*>(face_block_ + 17 * faces_);
  for (int k = 0; k < 4; ++k) p.impulse[k] = reinterpret_cast<particles::Float4*>(face_block_ + 4 * k * faces_);
  p.face_depth = face_block_ + 16 * faces_;
  p.node_start = node_start_;
  p.node_end = node_end_;
  p.entry_position = entry_position_;
  p.entry_forces = entry_forces_;
  p.node_forces = device_node_forces_;
  p.time_step = dt_mean_;
  p.time = time_;
  p.particle_count = static_cast<std::int32_t>(n_);
  // The face rows hold this step's loads only.
  clear_async(face_block_, 0, bytes_of(17 * faces_, 4), stream_[0], __LINE__);
  wait_stream(0);
  // The contact step receives the number of earlier calls, 0 on the first one, because the
  // increment takes effect after the value is read.
  last_contacts_ = contact_->step(p, kind_start_, contact_calls_++);
  if (auto* bound = static_cast<double*>(param.slot[kSlotContactStepBound]); bound != nullptr)
    *bound = contact_->step_bound();
  return last_contacts_;
}

// The host's wall table of the step on the device: the corner counts, cell
// pointers and entries in one block, the corners in another, each grown
// when the step's table does not fit.
SegmentWalls Particles::upload_walls(const SegmentWalls& host) {
  // The result keeps the host's counts and grid data and has its four array pointers redirected to
  // device memory.
  SegmentWalls w = host;
  if (host.faces < 1 || host.cell_ptr == nullptr) {
    w.faces = 0;
    return w;
  }
  const std::int64_t cells = std::int64_t{host.counts[0]} * host.counts[1] * host.counts[2];
  // With 100 faces, 1000 cells and 400 entries the integer block has 1501 values: corner counts
  // from 0, the 1001 cell pointers from 100 and the entries from 1101. The cell pointers need one
  // more than the cells, to close the last range.
  const std::int64_t ints = host.faces + cells + 1 + host.entries, reals = 12 * std::int64_t{host.faces};
  if (ints > wall_int_capacity_) {
    // The old block is released without copying its contents, since the whole table is uploaded
    // again below. A smaller table reuses the larger block.
    if (wall_ints_ != nullptr) gpu_free_device(wall_ints_, __FILE__, __LINE__);
    wall_ints_ = static_cast<std::int32_t*>(gpu_malloc_device(ints, 4, __FILE__, __LINE__));
    wall_int_capacity_ = ints;
  }
  if (reals > wall_real_capacity_) {
    if (wall_reals_ != nullptr) gpu_free_device(wall_reals_, __FILE__, __LINE__);
    wall_reals_ = static_cast<double*>(gpu_malloc_device(reals, 8, __FILE__, __LINE__));
    wall_real_capacity_ = reals;
  }
  // The copies go on stream 0, where collision() launches its kernel, so the kernel finds them
  // complete. The host's table must stay unchanged until the wait at the end of collision().
  copy_async(wall_ints_, host.corner_count, bytes_of(host.faces, 4), kUp, stream_[0], __LINE__);
  copy_async(wall_ints_ + host.faces, host.cell_ptr, bytes_of(cells + 1, 4), kUp, stream_[0], __LINE__);
  copy_async(wall_ints_ + host.faces + cells + 1, host.entry_face, bytes_of(host.entries, 4), kUp, stream_[0],
             __LINE__);
  copy_async(wall_reals_, host.corners, bytes_of(reals, 8), kUp, stream_[0], __LINE__);
  w.corner_count = wall_ints_;
  w.cell_ptr = wall_ints_ + host.faces;
  w.entry_face = wall_ints_ + host.faces + cells + 1;
  w.corners = wall_reals_;
  return w;
}

void Particles::collision(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowCollision].compute_timer);
  const SegmentWalls walls = upload_walls(param.walls);
  clear_async(neighbours_, 0xFF, bytes_of(n_ * capacity_, 4), stream_[0], __LINE__);
  // The sign triples take turns over eight steps: step 0 uses triple 0 and step 9 triple 1. The
  // second remainder keeps a negative counter in range, as C++ gives -1 % 8 = -1, which becomes 7.
  const int k = ((step_counter_ % 8) + 8) % 8;
  particles::launch_particles_kernel_collision(state_, count_block_, neighbours_, partner_, cell_start_, cell_end_,
                                               sorted_pos_, sorted_vel_, order_, n_, capacity_,
                                               particles::Int3{octants_[k][0], octants_[k][1], octants_[k][2]}, params_,
                                               dt_mean_, walls, 0, stream_[0]);
  wait_device();
}

void Particles::sph(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowSph].compute_timer);
  const std::int64_t n = n_, nm = kinds_.mat;
  // From here on the two sorted arrays hold the particles in their own order and no longer in cell
  // order: velocity(), update(), smooth() and collect() work on them as the new state. The copy
  // must therefore follow collision(), which still needs the cell order.
  copy_async(sorted_pos_, pos_, bytes_of(n, 16), kOnDevice, stream_[0], __LINE__);
  copy_async(sorted_vel_, vel_, bytes_of(n, 16), kOnDevice, stream_[0], __LINE__);
  if (nm == 0) {
    wait_device();
    return;
  }
  clear_async(density_, 0, bytes_of(nm, 4), stream_[1], __LINE__);
  clear_async(velocity_gradient_, 0, bytes_of(9 * nm, 4), stream_[1], __LINE__);
  particles::upload_sph_constant_tables(kind_start_, group_table_.data(), static_cast<std::int64_t>(group_table_.size()));
  // Index of the first material particle. Arrays over all particles are offset by it, while arrays
  // over the material particles start at 0.
  const std::int64_t k4 = static_cast<std::int64_t>(kind_start_[3]);
  for (const GroupDescriptor& g : groups_) {
    if (g.count <= 0) continue;
    particles::ParticlesMatParams p{};
    p.count = static_cast<std::uint64_t>(g.count);
    p.group_count = groups_.size();
    p.particles = static_cast<std::uint64_t>(n);
    p.n_mat = static_cast<std::uint64_t>(nm);
    p.first = static_cast<std::uint64_t>(g.first);
    p.capacity = static_cast<std::uint64_t>(capacity_);
    p.dt = static_cast<float>(dt_);
    p.time = static_cast<float>(time_);
    particles::ParticlesMatArray a{};
    a.material = g.record.data();
    a.curve_records = curve_records_;
    a.curve_values = curve_values_;
    // Offsets differ with the range of each array. With k4 = 1000 and a group starting at 50, the
    // neighbours and states begin at 1050 and the densities at 50, while positions and velocities
    // begin at 1000 and the velocity gradients are passed whole, for the kernel to add p.first
    // itself where needed.
    a.neighbours = neighbours_ + k4 + g.first;
    a.state = state_ + k4 + g.first;
    a.velocity_gradient = velocity_gradient_;
    a.pos = pos_ + k4;
    a.vel = vel_ + k4;
    a.shift = shift_ + g.first;
    a.density_change = density_change_ + g.first;
    a.mat_state = mat_state_ + g.first;
    a.density = density_ + g.first;
    a.pressure = pressure_ + g.first;
    a.strain_increment = strain_increment_ + g.first;
    a.deviatoric_stress = deviatoric_stress_ != nullptr ? deviatoric_stress_ + g.first : nullptr;
    a.history = history_ + g.first;
    a.curve_count = curve_ints_ / 10;
    particles::launch_kernel_sph_velgrad(p, a, stream_[1]);
    // The material law uses the same stream as the velocity gradient launched above and so runs
    // after it. A material type without a case gets its velocity gradient and no stress update
    // here.
    switch (g.material_type) {
      case 3: particles::run_particles_mat_metal(a, p, stream_[1]); break;
      case 8: particles::run_particles_mat_fluid(a, p, stream_[1]); break;
      case 20: particles::run_particles_mat_jh_ceramic(a, p, stream_[1]); break;
      case 21: particles::run_particles_mat_hjc_concrete(a, p, stream_[1]); break;
      default: break;
    }
  }
  if (first_step_) copy_async(param.slot[kSlotDensityFirst], density_, bytes_of(nm, 4), kDown, stream_[1], __LINE__);
  wait_device();
}

// One kernel forms the new velocities of all kinds from the forces, collision partners and
// stresses gathered by the earlier stages. It needs the neighbours of collision() and, for
// material particles, the results of sph().
void Particles::velocity(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowVelocity].compute_timer);
  const std::int64_t n = n_, ns = kinds_.soil, nm = kinds_.mat;
  particles::VelArrays v{processed_,  state_,      count_block_ + n, neighbours_, partner_,
                         sorted_pos_, sorted_vel_, ext_force_,       flow_vel_};
  particles::SoilArrays s{};
  // Four blocks of `ns` floats share one allocation, and the record takes them in the order 0, 3,
  // 1, 2. Without soil properties its pointers stay null.
  if (soil_props_ != nullptr) s = {soil_props_, soil_props_ + 3 * ns, soil_props_ + ns, soil_props_ + 2 * ns};
  const particles::SphArrays sph{mat_state_, density_, pressure_, history_};
  const particles::EnergyArrays e{elastic_energy_, damping_energy_, friction_energy_, volumetric_energy_,
                                  deviatoric_work_, energy_in_,      energy_out_,     gas_ke_,
                                  kinetic_energy_, exchange_factor_};
  particles::launch_kernel_vel_mix_gas(v, s, sph, e, pos_, vel_, velocity_gradient_, deviatoric_stress_, params_,
                                       static_cast<float>(previous_dt_), static_cast<float>(dt_), capacity_, n,
                                       stream_[0]);
  if (nm > 0) {
    // The downloads run on stream 1 and would not wait for the kernel on stream 0 without this.
    wait_stream(0);
    copy_async(param.slot[kSlotDensity], density_, bytes_of(nm, 4), kDown, stream_[1], __LINE__);
    copy_async(param.slot[kSlotPressure], pressure_, bytes_of(nm, 4), kDown, stream_[1], __LINE__);
    copy_async(param.slot[kSlotHistory], history_, bytes_of(10 * nm, 4), kDown, stream_[1], __LINE__);
    if (deviatoric_stress_ != nullptr && param.slot[kSlotDeviatoricStress] != nullptr) {
      stress_staging_.resize(static_cast<std::size_t>(6 * nm));
      copy_async(stress_staging_.data(), deviatoric_stress_, bytes_of(6 * nm, 4), kDown, stream_[1], __LINE__);
    }
  }
  wait_device();
  // The deviatoric stress back to the host's six components a particle
  // (result fields, sensors, a dump and the run continued from it).
  if (nm > 0 && deviatoric_stress_ != nullptr && param.slot[kSlotDeviatoricStress] != nullptr) {
    auto* host = static_cast<float*>(param.slot[kSlotDeviatoricStress]);
    // The device stores the stress component by component and the host particle by particle. With
    // 100 material particles, component 2 of particle 3 moves from place 203 to place 20. The loop
    // must follow the wait above, which completes the staging copy.
    for (std::int64_t k = 0; k < nm; ++k)
      for (int c = 0; c < 6; ++c) host[6 * k + c] = stress_staging_[static_cast<std::size_t>(c * nm + k)];
  }
}

void Particles::update(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowUpdate].compute_timer);
  particles::launch_kernel_update_coord(state_, sorted_pos_, sorted_vel_, speed_, gas_ke_, kinetic_energy_, dt_mean_,
                                       n_, stream_[0]);
  // The force array is reused for the momenta: velocity() has already used the forces, and setup()
  // uploads new ones over it in the next step. collect() reads the momenta under the same
  // condition.
  if (param.energies_wanted != 0)
    particles::launch_kernel_energy_momentum(state_, sorted_vel_, reinterpret_cast<float*>(ext_force_), n_,
                                             stream_[0]);
  wait_stream(0);
  // The outgoing energies replace the host's values, which setup() uploads as energy_in_ in the
  // next step.
  copy_async(param.slot[kSlotInternalEnergy], energy_out_, bytes_of(n_, 4), kDown, stream_[1], __LINE__);
  wait_device();
}

// Applies the shifts handed to the SPH stage to the coordinates, for the groups that ask for it.
// It has to run after update() has moved the particles and before collect() downloads them.
void Particles::smooth() {
  RowTimer timer(timing_[kRowSph].compute_timer);
  const std::int64_t k4 = static_cast<std::int64_t>(kind_start_[3]);
  for (const GroupDescriptor& g : groups_)
    if (g.smooth != 0 && g.count > 0)
      particles::launch_kernel_sph_smooth_coord(state_ + k4 + g.first, sorted_pos_ + k4 + g.first, shift_ + g.first,
                                                g.count, stream_[1]);
  wait_device();
}

void Particles::collect(const ParticlesPPCollisionParam& param) {
  const std::int64_t n = n_;
  {
    RowTimer timer(timing_[kRowUpdate].receive_timer);
    copy_async(param.slot[kSlotPositions], sorted_pos_, bytes_of(n, 16), kDown, stream_[1], __LINE__);
    copy_async(param.slot[kSlotVelocities], sorted_vel_, bytes_of(n, 16), kDown, stream_[1], __LINE__);
    copy_async(param.slot[kSlotState], state_, bytes_of(n, 4), kDown, stream_[1], __LINE__);
    if (gas_count_ > 0)
      copy_async(param.slot[kSlotThermal], thermal_, bytes_of(gas_count_, 4), kDown, stream_[1], __LINE__);
  }
  if (last_contacts_ > 0) {
    collect_part_rows(param);
  } else if (coupling_ && param.slot[kSlotFaceImpulses] != nullptr) {
    // Without contacts the face block is not read, so the host's impulses are zeroed here and
    // those of an earlier step do not remain.
    std::fill_n(static_cast<double*>(param.slot[kSlotFaceImpulses]), 3 * faces_, 0.0);
  }
  RowTimer timer(timing_[kRowUpdate].compute_timer);
  qgpu::Stream s = stream_[2];
  // An absent kind or array sums to 0, so the callers need no test of their own.
  const auto sum = [&](const float* data, std::int64_t first, std::int64_t count) {
    return count > 0 && data != nullptr ? double{gpu_sum_float(data + first, count, allocator_, s)} : 0.0;
  };
  const auto out = [&param](int slot) { return static_cast<double*>(param.slot[slot]); };
  const std::int64_t ng = kinds_.gas, nh = kinds_.he, ns = kinds_.soil, nm = kinds_.mat;
  // Summed on every step, even when no energies are wanted, because the material work below needs
  // the change since the step before.
  if (nm > 0) volumetric_now_ = sum(volumetric_energy_, 0, nm);
  if (param.energies_wanted != 0) {
    // gas_ke_ holds the gas particles first and the explosive ones from `ng`; the elastic and
    // kinetic arrays hold soil first and material particles from `ns`.
    if (ng > 0) *out(kSlotGasKineticEnergy) = sum(gas_ke_, 0, ng);
    if (nh > 0) *out(kSlotHeKineticEnergy) = sum(gas_ke_, ng, nh);
    if (ns > 0) {
      *out(kSlotSoilElasticEnergy) = sum(elastic_energy_, 0, ns);
      *out(kSlotSoilKineticEnergy) = sum(kinetic_energy_, 0, ns);
    }
    if (nm > 0) {
      *out(kSlotMaterialDeviatoricEnergy) = sum(elastic_energy_, ns, nm);
      *out(kSlotMaterialVolumetricEnergy) = volumetric_now_;
      *out(kSlotMaterialKineticEnergy) = sum(kinetic_energy_, ns, nm);
    }
    const auto* momentum = reinterpret_cast<const float*>(ext_force_);
    const std::int64_t counts[4] = {ng, nh, ns, nm};
    for (int k = 0; k < 4; ++k) {
      if (counts[k] == 0) continue;
      double* m = out(kSlotMomentumGas + k);
      const auto first = static_cast<std::int64_t>(kind_start_[k]);
      // The momenta lie in blocks of `n` floats, one per direction. With 1000 particles and a kind
      // starting at 600, its y momentum is summed from float 1600.
      for (int d = 0; d < 3; ++d) m[d] = sum(momentum + d * n, first, counts[k]);
    }
  }
  if (gas_count_ > 0) {
    // A collision marks both partners, so the sum is halved: 10 marked particles add 5 collisions
    // to the host's running count.
    const std::uint32_t collided = gpu_sum_uint(count_block_ + n, n, allocator_, s);
    *static_cast<std::int32_t*>(param.slot[kSlotCollisions]) += static_cast<std::int32_t>(collided / 2);
  }
  if (ns > 0) {
    *out(kSlotSoilFrictionWork) += sum(friction_energy_, 0, ns);
    *out(kSlotSoilDampingWork) += sum(damping_energy_, 0, ns);
  }
  if (nm > 0) {
    // The stress work of the step (the pressure forces' with the deviatoric
    // forces') less the change of the closed-form volumetric energy that
    // the volumetric slot reports: the material particles' internal energy
    // is their stress work.
    *out(kSlotMaterialDeviatoricWork) += sum(deviatoric_work_, 0, nm) - (volumetric_now_ - volumetric_before_);
    // Carried to the next step so that each difference spans one step. With a stress work of 5 and
    // a volumetric energy going from 10 to 12, the amount booked is 3.
    volumetric_before_ = volumetric_now_;
    *out(kSlotMaterialDampingWork) += sum(damping_energy_, ns, nm);
  }
  const std::int64_t counts[4] = {ng, nh, ns, nm};
  for (int k = 0; k < 4; ++k)
    if (counts[k] > 0 && param.slot[kSlotSpeedGas + k] != nullptr)
      *out(kSlotSpeedGas + k) =
          gpu_max_float(speed_ + static_cast<std::int64_t>(kind_start_[k]), counts[k], allocator_, s);
  wait_device();
}

// The structure loads of the step by part (20 reals a part): impulses on
// the structure of gas, explosive, soil and material particles (reals 1-3,
// 4-6, 7-9, 10-12), the number of faces loaded (13), the largest contact
// depth (14) and the mean forces of the soil and material particles over
// the step (15-17, 18-20).
// With slot 40 the impulse of every face (all kinds) goes to the host too.
void Particles::collect_part_rows(const ParticlesPPCollisionParam& param) {
  auto* rows = static_cast<double*>(param.slot[kSlotPartRows]);
  auto* face_impulses = static_cast<double*>(param.slot[kSlotFaceImpulses]);
  if ((rows == nullptr && face_impulses == nullptr) || faces_ == 0) return;
  RowTimer timer(timing_[kRowStructure].receive_timer);
  check_cuda_call(qgpu::memcpy(face_rows_.data(), face_block_, bytes_of(17 * faces_, 4), kDown), __FILE__, __LINE__);
  if (face_impulses != nullptr)
    for (std::int64_t f = 0; f < faces_; ++f)
      for (int d = 0; d < 3; ++d) {
        double sum = 0.0;
        // Each kind has four floats a face, of which three are summed. With 100 faces, kind 2,
        // face 7 and direction 1 this reads float 4 * 207 + 1 = 829.
        for (int k = 0; k < 4; ++k) sum += double{face_rows_[static_cast<std::size_t>(4 * (k * faces_ + f) + d)]};
        face_impulses[3 * f + d] = sum;
      }
  if (rows == nullptr) return;
  // A mean step that is not positive becomes 0, which switches off the division into forces below.
  const double dt = dt_mean_ > 0.0f ? double{dt_mean_} : 0.0;
  for (std::int64_t part = 0; part < parts_; ++part) {
    double* a = rows + 20 * part;
    for (std::int32_t j = part_start_[static_cast<std::size_t>(part)]; j < part_end_[static_cast<std::size_t>(part)];
         ++j) {
      const std::int64_t f = part_faces_[static_cast<std::size_t>(j)];
      bool loaded = false;
      for (int k = 0; k < 4; ++k) {
        const float* impulse = face_rows_.data() + 4 * (k * faces_ + f);
        if (impulse[0] == 0.0f && impulse[1] == 0.0f && impulse[2] == 0.0f) continue;
        loaded = true;
        for (int d = 0; d < 3; ++d) {
          a[3 * k + d] += impulse[d];
          // Soil forces go to entries 14 to 16 and material forces to 17 to 19, counted from 0. An
          // impulse of 0.02 over a step of 0.001 adds a force of 20.
          if (k >= 2 && dt > 0.0) a[(k == 2 ? 14 : 17) + d] += impulse[d] / dt;
        }
      }
      if (!loaded) continue;
      // Counted once per face, however many kinds load it.
      a[12] += 1.0;
      a[13] = std::max(a[13], double{face_rows_[static_cast<std::size_t>(16 * faces_ + f)]});
    }
  }
}

int Particles::step(const ParticlesPPCollisionParam& param) {
  if (n_ == 0) return qgpu::kSuccess;
  ++step_counter_;
  time_ = param.time;
  previous_dt_ = param.previous_dt;
  dt_ = param.dt;
  // Contact, collision and coordinate update use the mean of the two steps, while sph() and
  // velocity() get dt_ itself. Steps of 1.0 and 1.2 give 1.1.
  dt_mean_ = static_cast<float>((param.previous_dt + param.dt) / 2.0);
  prepare_step(param);
  setup(param, true);
  // Tested after setup(), which may have turned the flow stage off in this very step.
  if (flow_count_ != 0) {
    flow();
  } else if (!flow_cleared_) {
    // The flow stage is off from here on: its heat, still collected every
    // step, is 0 (cleared once).
    clear_async(thermal_, 0, bytes_of(gas_count_, 4), stream_[0], __LINE__);
    wait_stream(0);
    flow_cleared_ = true;
  }
  if (coupling_ && poly_ != nullptr) {
    const int contacts = structure_contact(param);
    // With the flow stage on, contacts lead to a second sort from the device's arrays, which also
    // fetches the node forces. With it off, the forces alone are fetched below and the first sort
    // stays in use.
    if (flow_count_ != 0 && contacts > 0) setup(param, false);
    if (flow_count_ == 0 && contacts > 0 && nodes_ > 0)
      check_cuda_call(qgpu::memcpy(param.slot[kSlotNodeForces], device_node_forces_, bytes_of(3 * nodes_, 8), kDown),
                      __FILE__, __LINE__);
  }
  collision(param);
  sph(param);
  velocity(param);
  update(param);
  if (kinds_.mat > 0) smooth();
  collect(param);
  // Cleared last, since prepare_step(), setup() and sph() each test it during the step.
  first_step_ = false;
  return qgpu::kSuccess;
}

float Particles::total_time() const {
  float total = 0.0f;
  for (const ModuleTiming& t : timing_) total += t.compute_s + t.send_s + t.receive_s;
  return total;
}

void Particles::print_timing() const {
  std::string text;
  for (const int k : kPrintOrder) {
    const ModuleTiming& t = timing_[k];
    // The grid row and rows without any time are left out of the table; total_time() still adds
    // the grid row.
    if (k == kRowDynGrid || t.total() == 0.0f) continue;
    char line[160];
    std::snprintf(line, sizeof(line), "   %-21s%10.3f  %10.3f  %10.3f  %10.3f\n", kRowNames[k],
                  static_cast<double>(t.total()), static_cast<double>(t.compute_s), static_cast<double>(t.send_s),
                  static_cast<double>(t.receive_s));
    text += line;
  }
  // The rows are appended to the info file in one write, and nothing is written when no row has
  // time.
  if (!text.empty()) write_info_text(info_path_, text, "a");
  if (contact_ != nullptr) contact_->print_timing();
}
