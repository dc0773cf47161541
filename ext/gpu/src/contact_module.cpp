// The contact points and the contact module of the device contact search:
// point positions from the face nodes, the broad phase on hashed grids per
// polygon size group, the fine search, and the downloads to the core.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>

#include "ext/gpu/cuda_src/contact_launchers.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/contact_module.h"

using contact_memory::device_array;
using contact_memory::download;
using contact_memory::upload;
using contact_memory::zero;

namespace {
// Timing rows of the contact module.
enum { kSetup = 0, kSort, kBroad, kFine, kAscii };
constexpr const char* kTimingNames[5] = {"setup", "sort", "broad", "fine", "ascii"};
constexpr const char* kDashes = "--------------------------------------------------";
// From this many points on the downloaded slots follow the largest contact
// count; below it the full contact slots are downloaded.
constexpr int kCountedSlotPoints = 60000;
}  // namespace

// ------------------------------------------------------------ contact points

ContactPoints::ContactPoints(const ContactInitParam& record, const std::string&)
    : record_(record),
      points_(std::max(contact_point_count(record.ptr_pene, record.counts.polygon_count), 0)) {}

void ContactPoints::allocate(bool real) {
  const bool was = estimate_mode;
  if (!real) estimate_mode = true;
  point_of_slot_ = device_array<std::int32_t>(points_, __FILE__, __LINE__);
  polygon_of_point = device_array<std::int32_t>(points_, __FILE__, __LINE__);
  face_start_of_slot_ = device_array<std::uint32_t>(points_, __FILE__, __LINE__);
  parametric_ = device_array<contact::Float2>(points_, __FILE__, __LINE__);
  for (auto*& p : positions) p = device_array<contact::Float4>(points_, __FILE__, __LINE__);
  positions_double = device_array<double>(3 * std::int64_t{points_}, __FILE__, __LINE__);
  estimate_mode = was;
}

// Builds the tables the position kernel reads. The face-node list and its starts go to the arrays
// of poly, which must therefore be allocated already; the slot order by face type stays here. The
// polygon and coordinate pointers are kept for step.
int ContactPoints::init(Poly* poly, double* device_coordinates) {
  poly_ = poly;
  coordinates_ = device_coordinates;
  const std::int64_t p = points_, nf = std::max(record_.counts.polygon_count, 0);
  const std::int64_t nb = std::max(record_.counts.boundary_face_count, 0);
  zero(positions[0], p * std::int64_t{sizeof(contact::Float4)}, __FILE__, __LINE__);
  zero(positions[1], p * std::int64_t{sizeof(contact::Float4)}, __FILE__, __LINE__);
  zero(positions_double, 3 * p * 8, __FILE__, __LINE__);
  // xi holds three doubles a point, of which the first two are the parametric coordinates; point 2
  // reads xi[6] and xi[7].
  std::vector<contact::Float2> uv(static_cast<std::size_t>(p));
  for (std::int64_t m = 0; m < p; ++m)
    uv[static_cast<std::size_t>(m)] = {static_cast<float>(record_.xi[3 * m]), static_cast<float>(record_.xi[3 * m + 1])};
  upload(parametric_, uv.data(), p * 8, __FILE__, __LINE__);

  // Face-node list of the boundary faces, 0-based.
  std::vector<std::uint32_t> list, start(static_cast<std::size_t>(nb)), ftype(static_cast<std::size_t>(nb));
  for (std::int64_t f = 0; f < nb; ++f) {
    // The start is the list's length before the face's own nodes: faces of 3 and 4 nodes start at
    // 0 and 3.
    start[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(list.size());
    for (int k = 0; k < 16; ++k) {
      const std::int32_t node = record_.face_nodes[16 * f + k];
      if (node == 0) break;
      list.push_back(static_cast<std::uint32_t>(std::max(node - 1, 0)));
    }
    // The fifth of six words is the face type from 1, so type 1 becomes 0. A 0 wraps to a large
    // unsigned value and joins no group below.
    ftype[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(record_.face_1[6 * f + 4] - 1);
  }
  // Per polygon: its face's start and type; per point: its polygon.
  std::vector<std::uint32_t> ptype(static_cast<std::size_t>(nf), 6u), pstart(static_cast<std::size_t>(nf), 0u);
  std::vector<std::int32_t> owner(static_cast<std::size_t>(p), 0);
  for (std::int64_t i = 0; i < nf; ++i) {
    const std::int64_t f = record_.face[i] - 1;
    // A polygon without a valid boundary face keeps type 6, outside the grouped range, so no
    // kernel computes its points and they stay at the zeros written above.
    if (f >= 0 && f < nb) {
      ptype[static_cast<std::size_t>(i)] = ftype[static_cast<std::size_t>(f)];
      pstart[static_cast<std::size_t>(i)] = start[static_cast<std::size_t>(f)];
    }
    // ptr_pene holds 1-based starts: with 1, 4, 6 polygon 0 owns points 0 to 2 and polygon 1
    // points 3 and 4. The tests on m keep an out-of-range start from writing outside owner.
    for (std::int64_t m = record_.ptr_pene[i] - 1; m < record_.ptr_pene[i + 1] - 1 && m < p; ++m)
      if (m >= 0) owner[static_cast<std::size_t>(m)] = static_cast<std::int32_t>(i);
  }
  upload(poly->polygon_type, ptype.data(), nf * 4, __FILE__, __LINE__);
  upload(poly->face_type, ftype.data(), nb * 4, __FILE__, __LINE__);
  if (!list.empty()) {
    upload(poly->face_nodes, list.data(), std::min<std::int64_t>(static_cast<std::int64_t>(list.size()),
                                                                 poly->face_node_total()) * 4,
           __FILE__, __LINE__);
    upload(poly->face_start, start.data(), nb * 4, __FILE__, __LINE__);
  }
  upload(poly->polygon_face_start, pstart.data(), nf * 4, __FILE__, __LINE__);
  upload(polygon_of_point, owner.data(), p * 4, __FILE__, __LINE__);

  // Points ordered by the face type of their polygon (stable: polygon order
  // within a type); a type outside 0 .. 5 forms no group.
  std::vector<std::int32_t> slot_point;
  std::vector<std::uint32_t> slot_start;
  groups_.clear();
  // Two polygons of types 1 and 0 with 3 and 2 points give the slot order 3, 4, 0, 1, 2 and the
  // groups (type 0, first slot 0, 2 points) and (type 1, first slot 2, 3 points). A group is then
  // one kernel launch in step.
  for (std::uint32_t type = 0; type < 6; ++type) {
    TypeGroup g{static_cast<int>(type), static_cast<int>(slot_point.size()), 0};
    for (std::int64_t i = 0; i < nf; ++i) {
      if (ptype[static_cast<std::size_t>(i)] != type) continue;
      for (std::int64_t m = record_.ptr_pene[i] - 1; m < record_.ptr_pene[i + 1] - 1 && m < p; ++m) {
        if (m < 0) continue;
        slot_point.push_back(static_cast<std::int32_t>(m));
        slot_start.push_back(pstart[static_cast<std::size_t>(i)]);
        ++g.points;
      }
    }
    if (g.points > 0) groups_.push_back(g);
  }
  upload(point_of_slot_, slot_point.data(), static_cast<std::int64_t>(slot_point.size()) * 4, __FILE__, __LINE__);
  upload(face_start_of_slot_, slot_start.data(), static_cast<std::int64_t>(slot_start.size()) * 4, __FILE__,
         __LINE__);
  first_step_ = true;
  return qgpu::kSuccess;
}

void ContactPoints::step(const ContactPreParam& record, qgpu::Stream stream, qgpu::Event event) {
  // The last positions become the previous ones, and the kernels overwrite the older buffer. The
  // fine search reads both, so step must run once per time step.
  std::swap(positions[0], positions[1]);
  for (const TypeGroup& g : groups_)
    launch_kernel_point({point_of_slot_ + g.first_slot, parametric_, face_start_of_slot_ + g.first_slot,
                         poly_->face_nodes, coordinates_, positions[0], positions_double, poly_->origin, g.type,
                         g.points},
                        stream);
  check_cuda_call(qgpu::event_record(event, stream), __FILE__, __LINE__);
  // There is no earlier step to compare with, so the previous positions are made equal to the
  // current ones. The copy is queued on the same stream and thus reads what the kernels above have
  // written.
  if (first_step_) {
    first_step_ = false;
    const std::size_t bytes = static_cast<std::size_t>(points_) * sizeof(contact::Float4);
    if (bytes > 0) {
      check_cuda_call(qgpu::memcpy_async(positions[1], positions[0], bytes, qgpu::CopyKind::DeviceToDevice, stream),
                      __FILE__, __LINE__);
      if (record.previous_xc != nullptr)
        check_cuda_call(qgpu::memcpy_async(record.previous_xc, positions_double, 3 * std::size_t{8} * points_,
                                           qgpu::CopyKind::DeviceToHost, stream),
                        __FILE__, __LINE__);
    }
  }
}

void ContactPoints::release() {
  using contact_memory::release;
  // The using declaration brings in the free function; without it the name would mean this member,
  // which takes no arguments.
  release(point_of_slot_, __FILE__, __LINE__);
  release(polygon_of_point, __FILE__, __LINE__);
  release(face_start_of_slot_, __FILE__, __LINE__);
  release(parametric_, __FILE__, __LINE__);
  release(positions[0], __FILE__, __LINE__);
  release(positions[1], __FILE__, __LINE__);
  release(positions_double, __FILE__, __LINE__);
}

// ------------------------------------------------------------ contact module

Contact::Contact(const ContactInitParam& record, int flags, int option_word, bool write_info,
                 const std::string& info_path)
    : record_(record),
      flags_(flags),
      option_word_(option_word),
      write_info_(write_info),
      points_module_(record, info_path),
      info_path_(info_path) {
  for (ModuleTiming& t : timing_) module_timing_init(t, info_path);
  polygons_ = std::max(record.counts.polygon_count, 0);
  points_ = std::max(contact_point_count(record.ptr_pene, record.counts.polygon_count), 0);
  nodes_ = std::max(record.counts.node_count, 0);
  max_cells_ = 10 * std::int64_t{polygons_};
  if ((flags_ & 4) != 0) {
    module_timer_start(timing_[kAscii].compute_timer);
    const std::size_t slash = info_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : info_path.substr(0, slash + 1);
    colls_path_ = folder + "contact_max_colls.txt";
    contact_info_path_ = folder + "contact_gpu_info.txt";
    write_info_text(colls_path_, "broad\tfine\tforce\trsearch\tfac\ttol\n", "w");
    char text[256];
    std::snprintf(text, sizeof(text), "%s\n Contact information\n%s\n Points:   %d\n Polygons: %d\n Multiple: %d\n\n",
                  kDashes, kDashes, points_, polygons_, limit_);
    write_info_text(contact_info_path_, text, "w");
    timer_stop_record(*timing_[kAscii].compute_timer);
  }
}

// Appends the closing statistics before release. It reads a count from poly_, so the bound
// polygons must outlive this object when the reports are on; poly_ is null if bind_polygons never
// ran.
Contact::~Contact() {
  if ((flags_ & 4) != 0) {
    char text[512];
    const double share = fine_searches_ > 0 ? 100.0 * broad_searches_ / fine_searches_ : 0.0;
    std::snprintf(text, sizeof(text),
                  "%s\n\n Maximum collisions: %7d (%d)\n Num broad searches: %7d (%.2f)\n Num fine searches:  %7d\n"
                  " Candidates dropped: %7lld (%lld points)\n Faces switched off: %7lld\n",
                  kDashes, max_slots_, max_candidates_, broad_searches_, share, fine_searches_,
                  static_cast<long long>(dropped_), static_cast<long long>(overflow_points_),
                  static_cast<long long>(poly_ != nullptr ? poly_->switched_off_count() : 0));
    write_info_text(contact_info_path_, text, "a");
  }
  release();
}

void Contact::append_info(const std::string& text) const {
  if (!contact_info_path_.empty()) write_info_text(contact_info_path_, text, "a");
}

int Contact::init() {
  for (int k = 0; k < 6; ++k) {
    check_cuda_call(qgpu::stream_create(&stream_[k]), __FILE__, __LINE__);
    check_cuda_call(qgpu::event_create(&event_[k]), __FILE__, __LINE__);
  }
  allocate_device(true);
  points_module_.allocate(true);
  return qgpu::kSuccess;
}

// Candidates take limit_ entries a point and contacts slots_ entries. The sort buffer is reserved
// up front from the larger of the point and polygon counts.
void Contact::allocate_device(bool real) {
  const bool was = estimate_mode;
  if (!real) estimate_mode = true;
  const std::int64_t p = points_;
  candidate_count_ = device_array<std::int32_t>(p, __FILE__, __LINE__);
  contact_count_ = device_array<std::int32_t>(p, __FILE__, __LINE__);
  candidates_ = device_array<std::int32_t>(limit_ * p, __FILE__, __LINE__);
  contact_polygon_ = device_array<std::int32_t>(slots_ * p, __FILE__, __LINE__);
  contact_data_ = device_array<contact::Float4>(slots_ * p, __FILE__, __LINE__);
  overflow_ = device_array<std::int32_t>(p, __FILE__, __LINE__);
  sorted_ids_ = device_array<std::uint32_t>(polygons_, __FILE__, __LINE__);
  gpu_reserve_sort_buffer(2 * std::max<std::int64_t>(p, polygons_), allocator_, __FILE__, __LINE__);
  estimate_mode = was;
  // An estimate covers the points module here. For the real arrays init calls it separately, so
  // calling it in both cases would allocate them twice.
  if (!real) points_module_.allocate(false);
}

// Ties the module to the polygons whose arrays the searches read. Call it after init and before
// the first begin. The byte sizes are 4 an index and 16 a Float4.
int Contact::bind_polygons(Poly* poly, double* device_coordinates) {
  poly_ = poly;
  const std::int64_t p = points_;
  zero(candidates_, limit_ * p * 4, __FILE__, __LINE__);
  zero(contact_polygon_, slots_ * p * 4, __FILE__, __LINE__);
  zero(contact_data_, slots_ * p * 16, __FILE__, __LINE__);
  zero(candidate_count_, p * 4, __FILE__, __LINE__);
  zero(overflow_, p * 4, __FILE__, __LINE__);
  return points_module_.init(poly, device_coordinates);
}

// Clears host arrays, not device ones. For dist that is just the slots of the last download: 3
// slots and 1000 points clear 3000 floats and leave the rest as it is.
int Contact::clear_outputs(const ContactPreParam& record) {
  module_timer_start(timing_[kSetup].compute_timer);
  if (record.force != nullptr) std::fill_n(record.force, 3 * std::int64_t{nodes_}, 0.0f);
  if (record.dist != nullptr) std::fill_n(record.dist, std::int64_t{slots_downloaded_} * points_, 0.0f);
  timer_stop_record(*timing_[kSetup].compute_timer);
  return qgpu::kSuccess;
}

// Blocks the host until the downloads queued by begin and search have landed; the core may read
// coll, gauss, the normals, heights and positions after it.
int Contact::wait() {
  module_timer_start(timing_[kFine].receive_timer);
  if (download_pending_) check_cuda_call(qgpu::event_synchronize(event_[0]), __FILE__, __LINE__);
  // The normals, heights and point positions of the step's first phase
  // travel on the first two streams, also in a step without candidates.
  check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  check_cuda_call(qgpu::stream_synchronize(stream_[1]), __FILE__, __LINE__);
  timer_stop_record(*timing_[kFine].receive_timer);
  download_pending_ = false;
  return qgpu::kSuccess;
}

void Contact::begin(const ContactPreParam& record) {
  module_timer_start(timing_[kSetup].receive_timer);
  points_module_.step(record, stream_[1], event_[1]);
  // step records this event before its first-step copies; recording it again moves it behind them.
  check_cuda_call(qgpu::event_record(event_[1], stream_[1]), __FILE__, __LINE__);
  if (poly_->max_vel != 0.0f)
    vel_excess_ = (static_cast<float>(record.vmax) / poly_->max_vel - 1.0f) * 100.0f;
  const std::int64_t p = points_, f = polygons_;
  if (poly_->search_flag) {
    // Spread between the group searches of this step's broad phase.
    if (record.current_xc != nullptr)
      for (int a = 0; a < 3; ++a) pending_.push_back({p, 8, points_module_.positions_double + a * p, record.current_xc + a * p});
    // perform_pending takes from the back, so the heights pushed last travel first and the
    // coordinates, one axis a copy, last.
    if (record.norm != nullptr) pending_.push_back({4 * f, 4, poly_->normal, record.norm});
    if (record.slide != nullptr) pending_.push_back({f, 4, poly_->height, record.slide});
  } else {
    // No broad search is due, so there are no group searches to spread the copies over and they go
    // out at once.
    if (record.slide != nullptr && f > 0)
      check_cuda_call(qgpu::memcpy_async(record.slide, poly_->height, f * 4, qgpu::CopyKind::DeviceToHost, stream_[0]),
                      __FILE__, __LINE__);
    if (record.norm != nullptr && f > 0)
      check_cuda_call(qgpu::memcpy_async(record.norm, poly_->normal, f * 16, qgpu::CopyKind::DeviceToHost, stream_[0]),
                      __FILE__, __LINE__);
    if (record.current_xc != nullptr && p > 0)
      check_cuda_call(qgpu::memcpy_async(record.current_xc, points_module_.positions_double, 3 * p * 8,
                                         qgpu::CopyKind::DeviceToHost, stream_[1]),
                      __FILE__, __LINE__);
    if (check_after_copy) {
      check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
      check_cuda_call(qgpu::stream_synchronize(stream_[1]), __FILE__, __LINE__);
    }
  }
  timer_stop_record(*timing_[kSetup].receive_timer);
}

// Sends the newest waiting copy, or all of them, oldest last. The copies are queued, not finished,
// on return, so the caller has to synchronise. An entry of no elements is dropped without a copy
// but still counts as the newest one.
void Contact::perform_pending(bool newest_only, qgpu::Stream stream) {
  while (!pending_.empty()) {
    const PendingCopy c = pending_.back();
    pending_.pop_back();
    if (c.count > 0)
      check_cuda_call(qgpu::memcpy_async(c.destination, c.source, static_cast<std::size_t>(c.count) * c.size,
                                         qgpu::CopyKind::DeviceToHost, stream),
                      __FILE__, __LINE__);
    if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream), __FILE__, __LINE__);
    if (newest_only) break;
  }
}

// Cells per axis at most the cap each, so the product (formed in double)
// never overflows and the cell count fits the 32-bit hashes; a box of no
// finite size gets one cell.
void contact_grid_counts(const float extent[3], float width, std::int64_t max_cells, std::int64_t n[3]) {
  const std::int64_t cap = std::max<std::int64_t>(max_cells, 1);
  // Clamps while still in double, as converting a value beyond the integer range is undefined.
  // NaN, infinity and values under `least` give one cell.
  const auto cells_of = [cap](double cells, double least) {
    return std::isfinite(cells) && cells >= least
               ? static_cast<std::int64_t>(std::min(cells, static_cast<double>(cap)))
               : std::int64_t{1};
  };
  const auto product = [n] {
    return static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]);
  };
  bool finite = true;
  for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(extent[k]) && extent[k] >= 0.0f;
  // Rounding down keeps the cells no narrower than `width` on an axis that is split: an extent of
  // 10 with width 3 gives 3 cells of 3.33.
  for (int k = 0; k < 3; ++k)
    n[k] = cells_of(finite && width > 0.0f ? std::floor(static_cast<double>(extent[k]) / width) : 1.0, 2.0);
  if (product() <= static_cast<double>(cap)) return;
  const double volume = static_cast<double>(extent[0]) * extent[1] * extent[2];
  // Side of a cube such that the cap's number of them fills the box. For extents 100, 100, 1,
  // width 1 and cap 1000 the side is 2.15 and the counts are 46, 46, 1. Their product 2116 is over
  // twice the cap, so both 46 are halved, and 23 x 23 x 1 = 529 fits.
  const double s = std::cbrt(volume / static_cast<double>(cap));
  for (int k = 0; k < 3; ++k) n[k] = cells_of(s > 0.0 ? std::floor(extent[k] / s) : 1.0, 1.0);
  // Halving while far above the cap, then one cell at a time.
  while (product() > static_cast<double>(cap) && std::max({n[0], n[1], n[2]}) > 1) {
    const std::int64_t largest = std::max({n[0], n[1], n[2]});
    const bool far = product() > 2.0 * static_cast<double>(cap);
    for (int k = 0; k < 3; ++k)
      if (n[k] == largest) n[k] = far ? std::max<std::int64_t>(1, n[k] / 2) : n[k] - 1;
  }
}

// x, y and z each point at a lower and an upper bound, which the margin widens on both sides. The
// result goes to out; with the reports on, the same numbers are added to log_, which search writes
// later.
void Contact::make_grid(const float* x, const float* y, const float* z, float margin, float width, double dt,
                        double time, int count, int group, contact::GridParams& out) {
  const float* r[3] = {x, y, z};
  float lo[3], hi[3], extent[3], cell[3];
  std::int64_t n[3];
  int range[3];
  bool finite = true;
  for (int k = 0; k < 3; ++k) {
    lo[k] = r[k][0] - margin;
    hi[k] = r[k][1] + margin;
    extent[k] = hi[k] - lo[k];
    finite = finite && std::isfinite(extent[k]) && extent[k] >= 0.0f;
  }
  // Gets the extent as computed: a box that is not finite must still look so here to receive one
  // cell. Replacing the extent by 1 comes after, to keep the cell size finite.
  contact_grid_counts(extent, width, max_cells_, n);
  // A single cell on an axis has no neighbours, so its range is 0; otherwise it is 1.
  for (int k = 0; k < 3; ++k) range[k] = n[k] != 1 ? 1 : 0;
  if (!finite)
    for (int k = 0; k < 3; ++k) extent[k] = 1.0f;
  for (int k = 0; k < 3; ++k) cell[k] = extent[k] / static_cast<float>(n[k]);
  if ((flags_ & 4) != 0) {
    module_timer_start(timing_[kAscii].compute_timer);
    log_ << std::fixed << std::setprecision(5);
    log_ << " " << std::setw(2) << group << " | grid_size: (" << extent[0] << ", " << extent[1] << ", " << extent[2]
         << ")\n";
    log_ << "    | cell size: (" << cell[0] << ", " << cell[1] << ", " << cell[2] << ")\n";
    log_ << "    | boxes:     (" << n[0] << ", " << n[1] << ", " << n[2] << ")\n";
    log_ << "    | bwidth:    " << width << "\n";
    log_ << "    | average:   " << static_cast<double>(count) / static_cast<double>(n[0] * n[1] * n[2]) << "\n";
    log_ << "    | tasks:     " << count << "\n";
    timer_stop_record(*timing_[kAscii].compute_timer);
  }
  for (int k = 0; k < 3; ++k) {
    out.minimum[k] = lo[k];
    out.maximum[k] = hi[k];
    out.cell[k] = cell[k];
    out.extent[k] = extent[k];
    out.count[k] = static_cast<std::uint32_t>(n[k]);
    out.range[k] = range[k];
  }
  out.dt = static_cast<float>(dt);
  out.time = static_cast<float>(time);
}

// Runs the broad phase for one polygon size group: hash the polygons into grid cells, sort by
// cell, find where the cells begin and end, then test the contact points against the sorted
// polygons. Candidates add to those of earlier groups, as broad_phase clears the counts once
// before its loop.
void Contact::search_group(const ContactSearchParam& record, const PolygonGroup& g) {
  contact::GridParams grid{};
  make_grid(g.node_box, g.node_box + 2, g.node_box + 4, g.tolerance * 0.5f, g.width, record.dt, record.time,
            g.count, g.group, grid);
  const std::uint32_t cells = grid.count[0] * grid.count[1] * grid.count[2];
  module_timer_start(timing_[kSort].compute_timer);
  launch_contact_kernel_calculate_hash({poly_->hash, sorted_ids_, g.boxes, g.active, grid, g.count}, stream_[0]);
  // The status is held back so that the grid data reach the info file before the failure is
  // reported.
  const int status = qgpu::stream_synchronize(stream_[0]);
  if (status != qgpu::kSuccess) {
    append_info("-------------------------------------\n" + log_.str());
    check_cuda_call(status, __FILE__, __LINE__);
  }
  // Sorting brings the polygons of one cell together, which the start and end of a cell's range
  // rely on.
  gpu_sort_by_key_uint(poly_->hash, sorted_ids_, g.count, allocator_, stream_[0]);
  if ((flags_ & 1) != 0) check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  // Items outside the grid record their range at cells + 1.
  launch_kernel_find_cell_start({poly_->cell_start, poly_->cell_end, poly_->hash, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, g.count},
                                cells + 2, stream_[0]);
  if ((flags_ & 1) != 0) check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  // sorted_ids_ is passed through the group's g.ids here, because the collision kernel below reads
  // polygon arrays that are not cut to this group.
  launch_kernel_set_correct_index({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, sorted_ids_, g.ids,
                                   g.count},
                                  stream_[0]);
  check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  timer_stop_record(*timing_[kSort].compute_timer);
  module_timer_start(timing_[kBroad].compute_timer);
  const float radius = g.tolerance * 0.5f;
  launch_contact_kernel_collision(
      {candidates_, candidate_count_, overflow_, points_module_.polygon_of_point, poly_->active, poly_->part,
       poly_->element, poly_->corners, poly_->pene, poly_->crv, poly_->normal, poly_->box, poly_->fcoord[0],
       points_module_.positions[0], sorted_ids_, poly_->cell_start, poly_->cell_end, grid, points_, limit_, radius,
       (radius + radius) * (radius + radius)},
      stream_[0]);
  if ((flags_ & 1) != 0) check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
  // One waiting copy goes out on the second stream while the collision kernel may still run on the
  // first; the device wait then covers both.
  if (!pending_.empty()) {
    perform_pending(true, stream_[1]);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  }
  timer_stop_record(*timing_[kBroad].compute_timer);
}

// Returns the largest number of candidates at one point. Retries call it again, so it starts by
// clearing what an earlier pass left.
int Contact::broad_phase(const ContactSearchParam& record) {
  const std::int64_t p = points_;
  // Only the slots of the last download are cleared. No wait is needed here, because the fine
  // search that gets contact_data_ runs on the same stream.
  if (slots_downloaded_ > 0)
    check_cuda_call(qgpu::memset_async(contact_data_, 0, static_cast<std::size_t>(slots_downloaded_ * p) * 16,
                                       stream_[2]),
                    __FILE__, __LINE__);
  check_cuda_call(qgpu::memset_async(candidate_count_, 0, static_cast<std::size_t>(p) * 4, stream_[3]), __FILE__,
                  __LINE__);
  check_cuda_call(qgpu::memset_async(overflow_, 0, static_cast<std::size_t>(p) * 4, stream_[3]), __FILE__, __LINE__);
  if (check_after_copy) {
    check_cuda_call(qgpu::stream_synchronize(stream_[2]), __FILE__, __LINE__);
    check_cuda_call(qgpu::stream_synchronize(stream_[3]), __FILE__, __LINE__);
  }
  // The counts must be zero before the kernels on stream_[0] add to them, and separate streams
  // have no order between them, so the host waits.
  check_cuda_call(qgpu::stream_synchronize(stream_[3]), __FILE__, __LINE__);
  const std::vector<PolygonGroup> groups =
      poly_->search(record.active, record.nactive, record.node_coord, record.norm, record.time, broad_searches_, 0, 0);
  for (const PolygonGroup& g : groups)
    if (g.count > 1) search_group(record, g);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  module_timer_start(timing_[kSort].receive_timer);
  const int m = p > 0 ? gpu_max_int(candidate_count_, p, allocator_, nullptr) : 0;
  // Candidates beyond the limit are counted, never lost without a word.
  if (m >= limit_ && p > 0) {
    // overflow_ holds the number of candidates left out at a point: 0, 3, 0, 2 give 5 dropped at 2
    // points. It is downloaded only if some point reached the limit.
    std::vector<std::int32_t> beyond(static_cast<std::size_t>(p));
    download(beyond.data(), overflow_, p * 4, __FILE__, __LINE__);
    std::int64_t dropped = 0, points = 0;
    for (const std::int32_t v : beyond) {
      dropped += v;
      points += v > 0 ? 1 : 0;
    }
    last_dropped_ = dropped;
    last_overflow_points_ = points;
  } else {
    last_dropped_ = last_overflow_points_ = 0;
  }
  timer_stop_record(*timing_[kSort].receive_timer);
  ++broad_searches_;
  return m;
}

// Steers vel_factor, which scales the tolerance and so the number of candidates. With a reference
// of 50, a largest count of 42 lowers it by 2 and 33 by 1, both asking for a new broad search; 20
// leaves it alone, and 0 raises it by 2 as far as max_vel_factor allows.
void Contact::adapt_vel_factor() {
  int& f = poly_->vel_factor;
  const int m = last_max_;
  if (m > 0) {
    if (static_cast<float>(m) >= 0.8f * static_cast<float>(fill_reference_)) {
      f -= 2;
      poly_->search_flag = true;
    } else if (static_cast<float>(m) >= 0.6f * static_cast<float>(fill_reference_)) {
      f -= 1;
      poly_->search_flag = true;
    }
  } else {
    if (f < poly_->max_vel_factor)
      f += 2;
    else if (f == 1)
      f = 2;
  }
  f = std::min(poly_->max_vel_factor, std::max(1, f));
}

// Finds the contacts of one step. A broad phase rebuilds the candidate lists if search_flag asks
// for it; otherwise the lists of the last one are used again. The fine search then turns
// candidates into contact slots. Their download is merely queued, so the caller needs wait before
// it reads record.coll and record.gauss.
int Contact::search(const ContactSearchParam& record) {
  const std::int64_t p = points_;
  // Pinned again when the pool arrays have moved.
  pinned_coll_.keep(record.coll, std::max<std::int64_t>(slots_ * p, 1), 4, __FILE__, __LINE__);
  // Pinned for the full slots_ of four floats a point, as a later search may download more slots
  // than this one. The lower bound of 1 avoids an empty range.
  pinned_gauss_.keep(record.gauss, std::max<std::int64_t>(4 * slots_ * p, 1), 4, __FILE__, __LINE__);
  module_timer_start(timing_[kSetup].compute_timer);
  // Queued on the fine search's own stream, so the clearing is done before that kernel starts,
  // without a wait by the host.
  check_cuda_call(qgpu::memset_async(contact_polygon_, 0, static_cast<std::size_t>(slots_ * p) * 4, stream_[2]),
                  __FILE__, __LINE__);
  check_cuda_call(qgpu::memset_async(contact_count_, 0, static_cast<std::size_t>(p) * 4, stream_[2]), __FILE__,
                  __LINE__);
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream_[2]), __FILE__, __LINE__);
  timer_stop_record(*timing_[kSetup].compute_timer);
  // A debugging mode: the search stops after the clearing.
  if (option_word_ == 11) return qgpu::kSuccess;

  int retries = 0;
  if (poly_->search_flag) {
    std::ostringstream head;
    if ((flags_ & 4) != 0) {
      module_timer_start(timing_[kAscii].compute_timer);
      head << kDashes << "\n time:        " << record.time << "\n" << std::fixed << std::setprecision(6)
           << " width:       " << poly_->largest_size << " > " << poly_->reference_size << " > "
           << poly_->smallest_size << "\n tolerance:   " << poly_->tolerance << "\n max_vel:     " << poly_->max_vel
           << " (" << std::setprecision(4) << vel_excess_ << " %)\n"
           << std::scientific << " timestep:    " << record.dt << "\n"
           << " vel factor:  " << poly_->vel_factor << "\n" << kDashes << "\n";
      timer_stop_record(*timing_[kAscii].compute_timer);
    }
    int m = broad_phase(record);
    last_max_ = m;
    // A full list may have lost candidates, so the pass is repeated with a smaller tolerance, at
    // most three times and not below factor 1: a factor of 4 goes to 2, then to 1.
    while (m == limit_ && retries < 3 && poly_->vel_factor > 1) {
      poly_->vel_factor = std::max(1, poly_->vel_factor - 2);
      log_.str("");
      // With dt 0.001, max_vel 10 and factor 4 the tolerance is 0.08; at factor 2 it is 0.04.
      poly_->tolerance = 2.0f * static_cast<float>(record.dt) * poly_->max_vel * static_cast<float>(poly_->vel_factor);
      m = broad_phase(record);
      last_max_ = m;
      ++retries;
    }
    // Cleared before adapt_vel_factor, which may set it again for the next step.
    poly_->search_flag = false;
    if (last_dropped_ > 0) {
      dropped_ += last_dropped_;
      overflow_points_ += last_overflow_points_;
      log_ << " dropped:     " << last_dropped_ << " candidates beyond " << limit_ << " at " << last_overflow_points_
           << " points\n";
      if (!drop_warned_) {
        std::fprintf(stderr,
                     " Warning: the GPU contact search keeps %d candidate faces per contact point; %lld more at "
                     "%lld points were left out (time %g).\n",
                     limit_, static_cast<long long>(last_dropped_), static_cast<long long>(last_overflow_points_),
                     record.time);
        drop_warned_ = true;
      }
    }
    if ((flags_ & 4) != 0) {
      module_timer_start(timing_[kAscii].send_timer);
      append_info(head.str() + log_.str());
      timer_stop_record(*timing_[kAscii].send_timer);
    }
    log_.str("");
    max_candidates_ = std::max(max_candidates_, m);
    adapt_vel_factor();
  } else {
    check_cuda_call(qgpu::stream_wait_event(stream_[2], event_[0]), __FILE__, __LINE__);
    // Without a broad phase search has not waited for the device, so the fine search's stream
    // waits for the event that follows the new point positions. The wait is on the device; the
    // host goes on.
    check_cuda_call(qgpu::stream_wait_event(stream_[2], event_[1]), __FILE__, __LINE__);
  }

  int slots = 0;
  // last_max_ is from the last broad phase, perhaps steps ago. Zero means empty candidate lists,
  // so the kernel can be skipped until a new one finds some.
  if (last_max_ > 0) {
    module_timer_start(timing_[kFine].compute_timer);
    contact::FineSearchParams f{candidates_,
                                contact_polygon_,
                                contact_data_,
                                candidate_count_,
                                contact_count_,
                                points_module_.polygon_of_point,
                                poly_->face_nodes,
                                poly_->polygon_face_start,
                                poly_->corners,
                                poly_->polygon_type,
                                poly_->height,
                                poly_->pene,
                                poly_->parloc,
                                poly_->normal,
                                poly_->fcoord[0],
                                poly_->fcoord[1],
                                points_module_.positions[0],
                                points_module_.positions[1],
                                poly_->tolerance,
                                static_cast<float>(record.time),
                                points_,
                                slots_ - 1};
    launch_contact_kernel_fine_search(f, last_max_, stream_[2]);
    perform_pending(false, stream_[0]);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
    timer_stop_record(*timing_[kFine].compute_timer);
    module_timer_start(timing_[kFine].send_timer);
    const int counted = p >= kCountedSlotPoints ? gpu_max_int(contact_count_, p, allocator_, stream_[1]) : slots_;
    // A point cannot have more contacts than candidates: with 8 slots counted and a largest
    // candidate count of 3, 3 slots are downloaded.
    slots = std::min(counted, last_max_);
    max_slots_ = std::max(max_slots_, slots);
    if (record.slots != nullptr) *record.slots = slots;
    ++fine_searches_;
    timer_stop_record(*timing_[kFine].send_timer);
  } else {
    // The waiting copies must go out in a step without candidates too, or the core would miss its
    // normals, heights and positions.
    perform_pending(false, stream_[0]);
    check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
    if (record.slots != nullptr) *record.slots = 0;
  }
  if ((flags_ & 4) != 0) {
    module_timer_start(timing_[kAscii].receive_timer);
    char line[128];
    std::snprintf(line, sizeof(line), "%2d\t%2d\t%2d\t%2d\t%2d\t%e\n", last_max_, slots, record.search_request,
                  retries, poly_->vel_factor, static_cast<double>(poly_->tolerance));
    write_info_text(colls_path_, line, "a");
    timer_stop_record(*timing_[kAscii].receive_timer);
  }
  // Kept for the next broad_phase and clear_outputs, which clear this many slots.
  slots_downloaded_ = slots;
  if (slots > 0) {
    module_timer_start(timing_[kFine].receive_timer);
    // Copying the first slots * p entries works because the arrays run slot by slot over the
    // points: 3 slots of 1000 points are 3000 polygon numbers and 48000 bytes of contact data.
    check_cuda_call(qgpu::memcpy_async(record.coll, contact_polygon_, static_cast<std::size_t>(slots * p) * 4,
                                       qgpu::CopyKind::DeviceToHost, stream_[0]),
                    __FILE__, __LINE__);
    check_cuda_call(qgpu::memcpy_async(record.gauss, contact_data_, static_cast<std::size_t>(slots * p) * 16,
                                       qgpu::CopyKind::DeviceToHost, stream_[0]),
                    __FILE__, __LINE__);
    if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream_[0]), __FILE__, __LINE__);
    // Recorded behind both copies, so that wait can tell when they have landed.
    check_cuda_call(qgpu::event_record(event_[0], stream_[0]), __FILE__, __LINE__);
    download_pending_ = true;
    timer_stop_record(*timing_[kFine].receive_timer);
  }
  return qgpu::kSuccess;
}

void Contact::print_timing() const {
  for (int k = 0; k < 5; ++k)
    if (k != kAscii || (flags_ & 4) != 0) module_timing_print(timing_[k], true, kTimingNames[k]);
  if (dropped_ > 0)
    write_info_text(info_path_,
                    "   Contact candidates left out beyond " + std::to_string(limit_) +
                        " per point: " + std::to_string(dropped_) + " (" + std::to_string(overflow_points_) +
                        " points)\n",
                    "a");
}

// The destructor calls this too, so a second call must do nothing. The host arrays are released
// first, hence no download into them may still be running: call wait before it.
int Contact::release() {
  if (released_) return qgpu::kSuccess;
  released_ = true;
  pinned_coll_.release(__FILE__, __LINE__);
  pinned_gauss_.release(__FILE__, __LINE__);
  for (int k = 0; k < 6; ++k) {
    if (stream_[k] != nullptr) qgpu::stream_destroy(stream_[k]);
    if (event_[k] != nullptr) qgpu::event_destroy(event_[k]);
    stream_[k] = nullptr;
    event_[k] = nullptr;
  }
  using contact_memory::release;
  release(candidate_count_, __FILE__, __LINE__);
  release(contact_count_, __FILE__, __LINE__);
  release(candidates_, __FILE__, __LINE__);
  release(contact_polygon_, __FILE__, __LINE__);
  release(contact_data_, __FILE__, __LINE__);
  release(overflow_, __FILE__, __LINE__);
  release(sorted_ids_, __FILE__, __LINE__);
  points_module_.release();
  return qgpu::kSuccess;
}

// Sums the rows that print_timing shows, so the ascii row counts just with the reports on.
float Contact::total_seconds() const {
  float total = 0.0f;
  for (int k = 0; k < 5; ++k)
    if (k != kAscii || (flags_ & 4) != 0) total += timing_[k].total();
  return total;
}

const char* Contact::source_file() { return __FILE__; }
