// The device particle module: construction from the particle domain,
// device arrays, the structure binding and the particle step.
#include "ext/gpu/src/particles_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ext/gpu/cuda_src/particle_contact_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/contact_module.h"

using namespace particle_slot;

namespace {

constexpr int kRowDynGrid = 0, kRowSetup = 1, kRowVelocity = 2, kRowSph = 3, kRowFlow = 4, kRowCollision = 5,
              kRowUpdate = 6, kRowStructure = 7;
constexpr const char* kRowNames[8] = {"dyngrid", "setup", "velocity", "sph", "flow", "collision", "update", "structure"};
// Print order of the rows.
constexpr int kPrintOrder[8] = {kRowDynGrid, kRowSetup, kRowFlow, kRowCollision, kRowSph, kRowVelocity, kRowUpdate,
                                kRowStructure};

template <class T>
T* device_array(std::int64_t count, int line) {
  return static_cast<T*>(gpu_malloc_device(count < 1 ? 1 : count, static_cast<int>(sizeof(T)), __FILE__, line));
}

template <class T>
void free_array(T*& pointer) {
  if (pointer != nullptr) gpu_free_device(pointer, __FILE__, __LINE__);
  pointer = nullptr;
}

std::size_t bytes_of(std::int64_t count, std::size_t size) {
  return count > 0 ? static_cast<std::size_t>(count) * size : 0;
}

// Timer of one column of a row, started on construction, stopped and added
// on destruction.
class RowTimer {
 public:
  explicit RowTimer(TimerSlot* slot) : slot_(slot) { module_timer_start(slot_); }
  ~RowTimer() { timer_stop_record(*slot_); }
  RowTimer(const RowTimer&) = delete;
  RowTimer& operator=(const RowTimer&) = delete;

 private:
  TimerSlot* slot_;
};

}  // namespace

ParticleKindCounts particle_kind_counts(const std::int32_t* subdomains, int sub_domain_count) {
  ParticleKindCounts c;
  if (subdomains == nullptr) return c;
  for (int k = 0; k < sub_domain_count; ++k) {
    const std::int32_t code = subdomains[10 * k + 1];
    const std::int64_t count = std::max(subdomains[10 * k + 2], 0);
    if (code < 2000)
      c.gas += count;
    else if (code < 3000)
      c.he += count;
    else if (code < 4000)
      c.soil += count;
    else if (code < 5000)
      c.mat += count, ++c.groups;
  }
  return c;
}

const char* Particles::source_file() { return __FILE__; }

Particles::Particles(const ParticlesInitParam& record, int flags, int coupling_mode, const std::string& info_path)
    : flags_(flags), coupling_mode_(coupling_mode), info_path_(info_path), record_(record) {
  for (ModuleTiming& t : timing_) module_timing_init(t, info_path);
  n_ = std::max(record.particle_count, 0);
  capacity_ = std::max(record.neighbour_capacity, 1);
  faces_ = std::max(record.boundary_face_count, 0);
  nodes_ = std::max(record.structure_node_count, 0);
  parts_ = std::max(record.structure_part_count, 0);
  const int curves = std::max(record.curve_count, 0);
  if (curves > 0 && record.curve_records != nullptr && record.curve_values != nullptr) {
    curve_ints_ = 10 * std::int64_t{curves};
    // The records need not be in point order: the copy reaches the largest
    // last point of any record.
    std::int64_t points = 0;
    for (int c = 0; c < curves; ++c) points = std::max<std::int64_t>(points, record.curve_records[10 * c + 2]);
    curve_doubles_ = 2 * points;
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) {
      std::int32_t* o = octants_[4 * i + j];
      o[0] = j < 2 ? 1 : -1;
      o[1] = j == 0 || j == 3 ? 1 : -1;
      o[2] = i == 0 ? 1 : -1;
    }
  kinds_ = particle_kind_counts(record.sub_domains, std::max(record.sub_domain_count, 0));
  kind_start_[0] = 0;
  kind_start_[1] = static_cast<std::uint64_t>(kinds_.gas);
  kind_start_[2] = static_cast<std::uint64_t>(kinds_.gas + kinds_.he);
  kind_start_[3] = static_cast<std::uint64_t>(kinds_.gas + kinds_.he + kinds_.soil);
  gas_count_ = kinds_.gas + kinds_.he;
  flow_count_ = gas_count_;
  solid_count_ = kinds_.soil + kinds_.mat;
  cells_ = std::max<std::int64_t>(n_, 1);
  if (kinds_.he > 0) cells_ *= 10;
  coupling_ = record.contact_polygon_count != 0 && coupling_mode_ == kParticleCouplingMode;

  // Soil uniformity over all soil particles: those out of play at set-up
  // (released later by erosion) carry their own properties too.
  if (kinds_.soil > 0 && record.soil_properties != nullptr) {
    const std::int64_t ns = kinds_.soil;
    bool uniform = true, seen = false;
    float value[4] = {};
    for (std::int64_t k = 0; k < ns && uniform; ++k) {
      for (int p = 0; p < 4; ++p) {
        const float v = record.soil_properties[p * ns + k];
        if (!seen)
          value[p] = v;
        else if (v != value[p])
          uniform = false;
      }
      seen = true;
    }
    soil_is_uniform_ = uniform && seen;
    if (soil_is_uniform_) std::copy(value, value + 4, soil_uniform_);
  }

  // One group per material-particle sub-domain.
  if (kinds_.mat > 0 && record.material_sub_domains != nullptr) {
    const std::int64_t nm = kinds_.mat;
    for (int g = 0; g < kinds_.groups && g < kParticleMaxGroups; ++g) {
      const std::int32_t* e = record.material_sub_domains + 100 * std::int64_t{g};
      GroupDescriptor d;
      d.material = e[0] - 1;
      d.material_type = e[1];
      d.first = e[2] - 1;
      d.count = std::max(e[3] - e[2] + 1, 0);
      d.smooth = e[4];
      if (d.first < 0 || d.first >= nm) d.first = 0, d.count = 0;
      d.count = static_cast<int>(std::min<std::int64_t>(d.count, nm - d.first));
      if (record.material_records != nullptr && d.material >= 0)
        d.record.assign(record.material_records + 100 * std::int64_t{d.material},
                        record.material_records + 100 * std::int64_t{d.material} + 100);
      else
        d.record.assign(100, 0.0);
      particles::ParticleMaterialGroup t{};
      t.first = d.first;
      t.material = d.material;
      t.material_type = d.material_type;
      t.smooth = d.smooth;
      t.density = static_cast<float>(d.record[0]);
      t.fluid_param = d.material_type == 8 ? static_cast<float>(d.record[2]) : 0.0f;
      t.shear_modulus = static_cast<float>(d.record[42]);
      t.bulk_modulus = static_cast<float>(d.record[43]);
      if (record.sound_speed_smoothing != nullptr) {
        t.sound_speed = record.sound_speed_smoothing[d.first];
        t.smoothing_length = record.sound_speed_smoothing[nm + d.first];
      }
      const float factor = record.smoothing_length_factor;
      t.h_ratio = factor != 0.0f && std::isfinite(factor) ? t.smoothing_length / factor : t.smoothing_length;
      h_max_ = std::max(h_max_, t.smoothing_length);
      if (t.shear_modulus > 0.0f) ++shear_groups_;
      if (t.fluid_param > 0.0f) ++fluid_groups_;
      group_table_.push_back(t);
      groups_.push_back(std::move(d));
    }
  }
  if (record.domain_box != nullptr) std::copy(record.domain_box, record.domain_box + 6, box_);
  // The structure coupling's contact reads the record's contact floats here.
  if (coupling_) contact_ = std::make_unique<ParticleSurfaceContact>(record, box_, flags, coupling_mode, info_path);
  if (record.boundary_codes != nullptr) std::copy(record.boundary_codes, record.boundary_codes + 6, bc_);
  domain_volume_ = (double{box_[3]} - box_[0]) * (double{box_[4]} - box_[1]) * (double{box_[5]} - box_[2]);
  // Neither the record's small value groups nor its host tables are read
  // after the set-up tasks.
  record_.domain_box = nullptr;
  record_.three_floats = nullptr;
  record_.boundary_codes = nullptr;
  record_.contact_floats = nullptr;
}

Particles::~Particles() {
  release();
  try {
    allocator_.free_all();
  } catch (...) {
  }
}

void Particles::allocate_device(bool real) {
  const bool was = estimate_mode;
  if (!real) estimate_mode = true;
  const std::int64_t n = n_, g = gas_count_, ns = kinds_.soil, nm = kinds_.mat;
  processed_ = device_array<std::uint32_t>(n, __LINE__);
  zero_block_ = device_array<float>(n, __LINE__);
  ext_force_ = device_array<particles::Float4>(n, __LINE__);
  pos_ = device_array<particles::Float4>(n, __LINE__);
  vel_ = device_array<particles::Float4>(n, __LINE__);
  exchange_factor_ = device_array<float>(n, __LINE__);
  state_ = device_array<std::uint32_t>(n, __LINE__);
  if (coupling_) {
    prev_pos_ = device_array<particles::Float4>(n, __LINE__);
    node_start_ = device_array<std::uint32_t>(nodes_ + 1, __LINE__);
    node_end_ = device_array<std::uint32_t>(nodes_ + 1, __LINE__);
    entry_position_ = device_array<std::uint32_t>(16 * faces_, __LINE__);
    entry_forces_ = device_array<particles::Float4>(16 * faces_, __LINE__);
    face_block_ = device_array<float>(32 * faces_, __LINE__);
    contact_values_ = device_array<float>(2 * n, __LINE__);
    contact_depth_ = device_array<float>(n, __LINE__);
    slot_forces_ = device_array<particles::Float4>(2 * n, __LINE__);
    contact_counts_ = device_array<std::uint32_t>(2 * n, __LINE__);
    // The step bound of the soil and material particles' penalty contacts.
    if (kinds_.soil + kinds_.mat > 0) contact_rate_ = device_array<float>(n, __LINE__);
  }
  count_block_ = device_array<std::uint32_t>(2 * n, __LINE__);
  partner_ = device_array<std::int32_t>(n, __LINE__);
  neighbours_ = device_array<std::int32_t>(n * capacity_, __LINE__);
  energy_in_ = device_array<float>(n, __LINE__);
  energy_out_ = device_array<float>(n, __LINE__);
  speed_ = device_array<float>(n, __LINE__);
  if (g > 0) {
    gas_ke_ = device_array<float>(g, __LINE__);
    flow_vel_ = device_array<particles::Float4>(g, __LINE__);
    thermal_ = device_array<float>(g, __LINE__);
  }
  if (ns > 0) {
    friction_energy_ = device_array<float>(ns, __LINE__);
    if (!soil_is_uniform_) soil_props_ = device_array<float>(4 * ns, __LINE__);
  }
  if (nm > 0) {
    velocity_gradient_ = device_array<float>(9 * nm, __LINE__);
    density_ = device_array<float>(nm, __LINE__);
    pressure_ = device_array<float>(nm, __LINE__);
    mat_state_ = device_array<std::int32_t>(nm, __LINE__);
    density_change_ = device_array<float>(nm, __LINE__);
    strain_increment_ = device_array<float>(6 * nm, __LINE__);
    shift_ = device_array<particles::Float4>(nm, __LINE__);
    if (shear_groups_ > 0 || fluid_groups_ > 0) deviatoric_stress_ = device_array<float>(6 * nm, __LINE__);
    history_ = device_array<float>(10 * nm, __LINE__);
    if (curve_ints_ > 0) {
      curve_records_ = device_array<std::int32_t>(curve_ints_, __LINE__);
      curve_values_ = device_array<double>(curve_doubles_, __LINE__);
    }
  }
  if (ns + nm > 0) {
    kinetic_energy_ = device_array<float>(ns + nm, __LINE__);
    elastic_energy_ = device_array<float>(ns + nm, __LINE__);
    damping_energy_ = device_array<float>(ns + nm, __LINE__);
  }
  if (nm > 0) {
    deviatoric_work_ = device_array<float>(nm, __LINE__);
    volumetric_energy_ = device_array<float>(nm, __LINE__);
  }
  hash_ = device_array<std::uint32_t>(n, __LINE__);
  order_ = device_array<std::uint32_t>(n, __LINE__);
  cell_start_ = device_array<std::uint32_t>(cells_ + 2, __LINE__);
  cell_end_ = device_array<std::uint32_t>(cells_ + 2, __LINE__);
  sorted_pos_ = device_array<particles::Float4>(n, __LINE__);
  sorted_vel_ = device_array<particles::Float4>(n, __LINE__);
  gpu_reserve_sort_buffer(2 * std::max<std::int64_t>(n, 1), allocator_, __FILE__, __LINE__);
  estimate_mode = was;
}

int Particles::allocate() {
  for (int k = 0; k < stream_count_; ++k) check_cuda_call(qgpu::stream_create(&stream_[k]), __FILE__, __LINE__);
  if (coupling_) {
    part_start_.assign(static_cast<std::size_t>(parts_), 0);
    part_end_.assign(static_cast<std::size_t>(parts_), 0);
    key_staging_ = static_cast<std::int32_t*>(gpu_malloc_pinned(std::max<std::int64_t>(faces_, 1), 4, __FILE__,
                                                                __LINE__));
    value_staging_ = static_cast<std::int32_t*>(gpu_malloc_pinned(std::max<std::int64_t>(faces_, 1), 4, __FILE__,
                                                                  __LINE__));
  }
  allocate_device(true);
  if (contact_ != nullptr) contact_->allocate();
  allocated_ = true;
  return qgpu::kSuccess;
}

int Particles::setup_task(const DevicePlan& plan) {
  plan_ = plan;
  return qgpu::kSuccess;
}

namespace {

void upload(void* device, const void* host, std::size_t bytes, int line) {
  if (bytes > 0 && device != nullptr && host != nullptr)
    check_cuda_call(qgpu::memcpy(device, host, bytes, qgpu::CopyKind::HostToDevice), __FILE__, line);
}

void fill(void* device, int value, std::size_t bytes, int line) {
  if (bytes > 0 && device != nullptr) check_cuda_call(qgpu::memset(device, value, bytes), __FILE__, line);
}

}  // namespace

int Particles::bind_structure(Poly* poly, double* node_forces, bool update_polygons) {
  poly_ = poly;
  device_node_forces_ = node_forces;
  update_polygons_ = update_polygons && poly != nullptr;
  RowTimer timer(timing_[kRowUpdate].send_timer);
  const std::int64_t n = n_, ns = kinds_.soil, nm = kinds_.mat;
  upload(exchange_factor_, record_.exchange_factors, bytes_of(n, 4), __LINE__);
  fill(energy_out_, 0, bytes_of(n, 4), __LINE__);
  fill(zero_block_, 0, bytes_of(n, 4), __LINE__);
  fill(partner_, 0xFF, bytes_of(n, 4), __LINE__);
  fill(neighbours_, 0xFF, bytes_of(n * capacity_, 4), __LINE__);
  if (coupling_) {
    fill(face_block_, 0, bytes_of(32 * faces_, 4), __LINE__);
    fill(entry_forces_, 0, bytes_of(16 * faces_, 16), __LINE__);
    fill(contact_depth_, 0, bytes_of(n, 4), __LINE__);
    // Every face books its loads in its own output row.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(faces_));
    for (std::size_t f = 0; f < rows.size(); ++f) rows[f] = static_cast<std::uint32_t>(f);
    upload(face_block_ + 17 * faces_, rows.data(), bytes_of(faces_, 4), __LINE__);
    face_part_.assign(static_cast<std::size_t>(faces_), 0);
    if (record_.face_parts != nullptr) std::copy_n(record_.face_parts, faces_, face_part_.begin());
    face_rows_.assign(17 * static_cast<std::size_t>(faces_), 0.0f);
    build_part_keys();
    if (poly_ != nullptr) {
      // Without a contact point module the face tables come from here.
      if (update_polygons_) {
        poly_->describe_faces(record_.face_records);
        // Flat faces of no thickness until the core's polygon state comes.
        fill(poly_->pene, 0, bytes_of(poly_->polygon_count(), 4), __LINE__);
        fill(poly_->crv, 0, bytes_of(poly_->polygon_count(), 8), __LINE__);
        const std::vector<std::int32_t> on(static_cast<std::size_t>(poly_->polygon_count()), 1);
        upload(poly_->active, on.data(), bytes_of(poly_->polygon_count(), 4), __LINE__);
      }
      if (contact_ != nullptr) contact_->bind_polygons(poly_);
      build_node_ranges();
    }
  }
  if (gas_count_ > 0) fill(flow_vel_, 0, bytes_of(gas_count_, 16), __LINE__);
  if (ns > 0 && !soil_is_uniform_) upload(soil_props_, record_.soil_properties, bytes_of(4 * ns, 4), __LINE__);
  if (nm > 0) {
    if (deviatoric_stress_ != nullptr && record_.initial_deviatoric_stress != nullptr) {
      // The host holds six components a particle; the device a run of each
      // component over the material particles.
      std::vector<float> by_component(static_cast<std::size_t>(6 * nm));
      for (std::int64_t k = 0; k < nm; ++k)
        for (int c = 0; c < 6; ++c)
          by_component[static_cast<std::size_t>(c * nm + k)] = record_.initial_deviatoric_stress[6 * k + c];
      upload(deviatoric_stress_, by_component.data(), bytes_of(6 * nm, 4), __LINE__);
    }
    upload(history_, record_.material_history, bytes_of(10 * nm, 4), __LINE__);
    upload(pressure_, record_.pressure_start, bytes_of(nm, 4), __LINE__);
    fill(mat_state_, 0, bytes_of(nm, 4), __LINE__);
    fill(density_, 0, bytes_of(nm, 4), __LINE__);
    fill(density_change_, 0, bytes_of(nm, 4), __LINE__);
    fill(strain_increment_, 0, bytes_of(6 * nm, 4), __LINE__);
    fill(velocity_gradient_, 0, bytes_of(9 * nm, 4), __LINE__);
    fill(shift_, 0, bytes_of(nm, 16), __LINE__);
    if (curve_ints_ > 0) {
      upload(curve_records_, record_.curve_records, bytes_of(curve_ints_, 4), __LINE__);
      upload(curve_values_, record_.curve_values, bytes_of(curve_doubles_, 8), __LINE__);
    }
  }
  return qgpu::kSuccess;
}

// The per-part face runs of the structure loads: the boundary faces
// ordered by part, part p's faces at [part_start_[p - 1], part_end_[p - 1]).
// A face of no part (or of a part number outside the model) books nothing.
void Particles::build_part_keys() {
  const auto parts = static_cast<std::size_t>(parts_);
  std::vector<std::int32_t> count(parts + 1, 0);
  for (const std::int32_t p : face_part_)
    if (p >= 1 && static_cast<std::size_t>(p) <= parts) ++count[static_cast<std::size_t>(p)];
  std::int32_t first = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    part_start_[p] = part_end_[p] = first;
    first += count[p + 1];
  }
  part_faces_.assign(static_cast<std::size_t>(first), 0);
  for (std::size_t f = 0; f < face_part_.size(); ++f) {
    const std::int32_t p = face_part_[f];
    if (p >= 1 && static_cast<std::size_t>(p) <= parts)
      part_faces_[static_cast<std::size_t>(part_end_[static_cast<std::size_t>(p - 1)]++)] = static_cast<std::int32_t>(f);
  }
}

// The face entries of the force phase grouped by node: the 16 keys of every
// face (its node numbers, `nodes_` for an unused entry) sorted with their
// slots, the entry range of every node and the sorted position of every
// slot.
void Particles::build_node_ranges() {
  const std::int64_t entries = 16 * faces_;
  if (poly_ == nullptr || entries == 0 || estimate_mode) return;
  auto* keys = device_array<std::uint32_t>(entries, __LINE__);
  auto* values = device_array<std::uint32_t>(entries, __LINE__);
  launch_kernel_forces_key_index(keys, values, poly_->face_nodes, poly_->face_start, poly_->face_type,
                                 static_cast<std::uint32_t>(nodes_), static_cast<std::uint32_t>(faces_));
  gpu_sort_by_key_uint(keys, values, entries, allocator_, nullptr);
  wait_device();
  std::vector<std::uint32_t> k(static_cast<std::size_t>(entries)), v(static_cast<std::size_t>(entries));
  check_cuda_call(qgpu::memcpy(k.data(), keys, bytes_of(entries, 4), qgpu::CopyKind::DeviceToHost), __FILE__,
                  __LINE__);
  check_cuda_call(qgpu::memcpy(v.data(), values, bytes_of(entries, 4), qgpu::CopyKind::DeviceToHost), __FILE__,
                  __LINE__);
  free_array(keys);
  free_array(values);
  std::vector<std::uint32_t> start(static_cast<std::size_t>(nodes_) + 1, 0), end(static_cast<std::size_t>(nodes_) + 1, 0);
  std::vector<std::uint32_t> position(static_cast<std::size_t>(entries), 0);
  for (std::size_t j = 0; j < k.size(); ++j) {
    // A key past the node count (never for a valid table) joins the unused
    // entries; a slot number past the table is left out.
    const std::size_t key = std::min<std::size_t>(k[j], static_cast<std::size_t>(nodes_));
    if (j == 0 || key != std::min<std::size_t>(k[j - 1], static_cast<std::size_t>(nodes_)))
      start[key] = static_cast<std::uint32_t>(j);
    end[key] = static_cast<std::uint32_t>(j + 1);
    if (v[j] < position.size()) position[v[j]] = static_cast<std::uint32_t>(j);
  }
  upload(node_start_, start.data(), bytes_of(nodes_ + 1, 4), __LINE__);
  upload(node_end_, end.data(), bytes_of(nodes_ + 1, 4), __LINE__);
  upload(entry_position_, position.data(), bytes_of(entries, 4), __LINE__);
}

void Particles::wait_device() { check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__); }

void Particles::wait_stream(int k) { check_cuda_call(qgpu::stream_synchronize(stream_[k]), __FILE__, __LINE__); }

namespace {

// Asynchronous copy or clear on a stream, checked; with the solver's
// check-after-copy switch also waited for and checked again.
void copy_async(void* to, const void* from, std::size_t bytes, qgpu::CopyKind kind, qgpu::Stream stream, int line) {
  if (bytes == 0 || to == nullptr || from == nullptr) return;
  check_cuda_call(qgpu::memcpy_async(to, from, bytes, kind, stream), __FILE__, line);
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(stream), __FILE__, line);
}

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
  if (!(s > 0.0) || !std::isfinite(s) || !(extent > 0.0) || !std::isfinite(extent)) return 1;
  const double q = std::floor(extent / s);
  if (!(q >= 1.0)) return 1;
  return q >= static_cast<double>(limit) ? limit : static_cast<std::int64_t>(q);
}

}  // namespace

void Particles::build_params(const float box[6]) {
  double lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
  if (kinds_.soil > 0 || kinds_.mat > 0) {
    const double w = std::max(0.5 * double{h_max_}, double{r_max_});
    for (int d = 0; d < 3; ++d) lo[d] -= w, hi[d] += w;
  }
  double extent[3];
  for (int d = 0; d < 3; ++d) extent[d] = static_cast<float>(hi[d] - lo[d]);
  const bool material_only = gas_count_ == 0 && kinds_.soil == 0 && kinds_.mat > 0;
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
    s = std::cbrt(extent[0] * extent[1] * extent[2] / budget);
    for (int d = 0; d < 3; ++d) dims[d] = axis_cells(extent[d], s, limit);
    // The largest counts are lowered together to the highest common cap
    // within the budget (a cap of 1 always fits): a bisection over the cap.
    if (product(uncapped) > budget) {
      std::int64_t fits = 1, over = std::max({dims[0], dims[1], dims[2]});
      while (over - fits > 1) {
        const std::int64_t mid = fits + (over - fits) / 2;
        (product(mid) > budget ? over : fits) = mid;
      }
      for (std::int64_t& v : dims) v = std::min(v, fits);
    }
  }
  particles::DpParams& p = params_;
  p = particles::DpParams{};
  double cell_volume = 1.0;
  for (int d = 0; d < 3; ++d) {
    p.grid_min[d] = static_cast<float>(lo[d]);
    p.grid_max[d] = static_cast<float>(hi[d]);
    p.domain_min[d] = box_[d];
    p.domain_max[d] = box_[3 + d];
    p.grid_extent[d] = static_cast<float>(extent[d]);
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
  if (first_step_ && nm > 0) upload(mat_state_, param.slot[kSlotMaterialState], bytes_of(nm, 4), __LINE__);
  // The largest radius of the particles in play, every step: an explosive
  // particle grows to its burnt radius as it reacts, and cells narrower
  // than two radii would hide colliding pairs from the 27-cell search.
  const auto* positions = static_cast<const float*>(param.slot[kSlotPositions]);
  const auto* state = static_cast<const std::int32_t*>(param.slot[kSlotState]);
  float r = 0.0f;
  for (std::int64_t i = 0; i < n; ++i) {
    const float ri = positions[4 * i + 3];
    if (state[i] == 0 && std::isfinite(ri)) r = std::max(r, ri);
  }
  r_max_ = r;
  if (coupling_ && param.faces_changed != 0) build_part_keys();
}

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
    const float pad = std::max(r_max_, 1e-6f * (box_[3 + d] - box_[d]));
    active[d] = std::max(lo[d] - pad, box_[d]);
    active[3 + d] = std::min(hi[d] + pad, box_[3 + d]);
  }
  build_params(active);
  if (grid_volume_ > 0.6 * domain_volume_) dynamic_grid_ = false;
}

void Particles::setup(const ParticlesPPCollisionParam& param, bool uploads) {
  ModuleTiming& row = timing_[kRowSetup];
  RowTimer timer(uploads ? row.send_timer : row.receive_timer);
  const std::int64_t n = n_;
  build_params(box_);
  if (uploads) {
    if (coupling_) std::swap(pos_, prev_pos_);
    copy_async(state_, param.slot[kSlotState], bytes_of(n, 4), kUp, stream_[0], __LINE__);
    copy_async(pos_, param.slot[kSlotPositions], bytes_of(n, 16), kUp, stream_[0], __LINE__);
    if (first_step_ && coupling_) copy_async(prev_pos_, pos_, bytes_of(n, 16), kOnDevice, stream_[0], __LINE__);
    clear_async(neighbours_, 0xFF, bytes_of(n * capacity_, 4), stream_[1], __LINE__);
    clear_async(partner_, 0xFF, bytes_of(n, 4), stream_[1], __LINE__);
    clear_async(cell_start_, 0, bytes_of(cells_ + 2, 4), stream_[2], __LINE__);
    clear_async(cell_end_, 0, bytes_of(cells_ + 2, 4), stream_[3], __LINE__);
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
  gpu_sort_by_key_uint(hash_, order_, n, allocator_, stream_[0]);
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
    for (int q = 0; q < 4; ++q) {
      copy_async(device + q * n, host + q * n, bytes_of(n, 4), kUp, stream_[1 + q], __LINE__);
      copy_async(host + q * n, zero_block_, bytes_of(n, 4), kDown, stream_[1 + q], __LINE__);
    }
  }
  wait_device();
}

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
  polygon_normals_.resize(4 * static_cast<std::size_t>(polygons));
  check_cuda_call(qgpu::memcpy(polygon_normals_.data(), poly_->normal, bytes_of(polygons, 16), kDown), __FILE__,
                  __LINE__);
}

int Particles::structure_contact(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowStructure].compute_timer);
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
    if (p.active == nullptr) p.active = all_active_.data();
    if (p.node_flags == nullptr) p.node_flags = all_nodes_.data();
    p.normals = polygon_normals_.data();
  }
  p.coordinates = static_cast<const double*>(param.slot[kSlotNodeCoordinates]);
  p.node_forces_host = static_cast<const double*>(param.slot[kSlotNodeForces]);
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
  last_contacts_ = contact_->step(p, kind_start_, contact_calls_++);
  if (auto* bound = static_cast<double*>(param.slot[kSlotContactStepBound]); bound != nullptr)
    *bound = contact_->step_bound();
  return last_contacts_;
}

void Particles::collision() {
  RowTimer timer(timing_[kRowCollision].compute_timer);
  clear_async(neighbours_, 0xFF, bytes_of(n_ * capacity_, 4), stream_[0], __LINE__);
  const int k = ((step_counter_ % 8) + 8) % 8;
  particles::launch_particles_kernel_collision(state_, count_block_, neighbours_, partner_, cell_start_, cell_end_,
                                               sorted_pos_, sorted_vel_, order_, n_, capacity_,
                                               particles::Int3{octants_[k][0], octants_[k][1], octants_[k][2]}, params_,
                                               dt_mean_, 0, stream_[0]);
  wait_device();
}

void Particles::sph(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowSph].compute_timer);
  const std::int64_t n = n_, nm = kinds_.mat;
  copy_async(sorted_pos_, pos_, bytes_of(n, 16), kOnDevice, stream_[0], __LINE__);
  copy_async(sorted_vel_, vel_, bytes_of(n, 16), kOnDevice, stream_[0], __LINE__);
  if (nm == 0) {
    wait_device();
    return;
  }
  clear_async(density_, 0, bytes_of(nm, 4), stream_[1], __LINE__);
  clear_async(velocity_gradient_, 0, bytes_of(9 * nm, 4), stream_[1], __LINE__);
  particles::upload_sph_constant_tables(kind_start_, group_table_.data(), static_cast<std::int64_t>(group_table_.size()));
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

void Particles::velocity(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowVelocity].compute_timer);
  const std::int64_t n = n_, ns = kinds_.soil, nm = kinds_.mat;
  particles::VelArrays v{processed_,  state_,      count_block_ + n, neighbours_, partner_,
                         sorted_pos_, sorted_vel_, ext_force_,       flow_vel_};
  particles::SoilArrays s{};
  if (soil_props_ != nullptr) s = {soil_props_, soil_props_ + 3 * ns, soil_props_ + ns, soil_props_ + 2 * ns};
  const particles::SphArrays sph{mat_state_, density_, pressure_, history_};
  const particles::EnergyArrays e{elastic_energy_, damping_energy_, friction_energy_, volumetric_energy_,
                                  deviatoric_work_, energy_in_,      energy_out_,     gas_ke_,
                                  kinetic_energy_, exchange_factor_};
  particles::launch_kernel_vel_mix_gas(v, s, sph, e, pos_, vel_, velocity_gradient_, deviatoric_stress_, params_,
                                       static_cast<float>(previous_dt_), static_cast<float>(dt_), capacity_, n,
                                       stream_[0]);
  if (nm > 0) {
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
    for (std::int64_t k = 0; k < nm; ++k)
      for (int c = 0; c < 6; ++c) host[6 * k + c] = stress_staging_[static_cast<std::size_t>(c * nm + k)];
  }
}

void Particles::update(const ParticlesPPCollisionParam& param) {
  RowTimer timer(timing_[kRowUpdate].compute_timer);
  particles::launch_kernel_update_coord(state_, sorted_pos_, sorted_vel_, speed_, dt_mean_, n_, stream_[0]);
  if (param.energies_wanted != 0)
    particles::launch_kernel_energy_momentum(state_, sorted_vel_, reinterpret_cast<float*>(ext_force_), n_,
                                             stream_[0]);
  wait_stream(0);
  copy_async(param.slot[kSlotInternalEnergy], energy_out_, bytes_of(n_, 4), kDown, stream_[1], __LINE__);
  wait_device();
}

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
    std::fill_n(static_cast<double*>(param.slot[kSlotFaceImpulses]), 3 * faces_, 0.0);
  }
  RowTimer timer(timing_[kRowUpdate].compute_timer);
  qgpu::Stream s = stream_[2];
  const auto sum = [&](const float* data, std::int64_t first, std::int64_t count) {
    return count > 0 && data != nullptr ? double{gpu_sum_float(data + first, count, allocator_, s)} : 0.0;
  };
  const auto out = [&param](int slot) { return static_cast<double*>(param.slot[slot]); };
  const std::int64_t ng = kinds_.gas, nh = kinds_.he, ns = kinds_.soil, nm = kinds_.mat;
  if (nm > 0) volumetric_now_ = sum(volumetric_energy_, 0, nm);
  if (param.energies_wanted != 0) {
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
      for (int d = 0; d < 3; ++d) m[d] = sum(momentum + d * n, first, counts[k]);
    }
  }
  if (gas_count_ > 0) {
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
        for (int k = 0; k < 4; ++k) sum += double{face_rows_[static_cast<std::size_t>(4 * (k * faces_ + f) + d)]};
        face_impulses[3 * f + d] = sum;
      }
  if (rows == nullptr) return;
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
          if (k >= 2 && dt > 0.0) a[(k == 2 ? 14 : 17) + d] += impulse[d] / dt;
        }
      }
      if (!loaded) continue;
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
  dt_mean_ = static_cast<float>((param.previous_dt + param.dt) / 2.0);
  prepare_step(param);
  setup(param, true);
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
    if (flow_count_ != 0 && contacts > 0) setup(param, false);
    if (flow_count_ == 0 && contacts > 0 && nodes_ > 0)
      check_cuda_call(qgpu::memcpy(param.slot[kSlotNodeForces], device_node_forces_, bytes_of(3 * nodes_, 8), kDown),
                      __FILE__, __LINE__);
  }
  collision();
  sph(param);
  velocity(param);
  update(param);
  if (kinds_.mat > 0) smooth();
  collect(param);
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
    if (k == kRowDynGrid || t.total() == 0.0f) continue;
    char line[160];
    std::snprintf(line, sizeof(line), "   %-21s%10.3f  %10.3f  %10.3f  %10.3f\n", kRowNames[k],
                  static_cast<double>(t.total()), static_cast<double>(t.compute_s), static_cast<double>(t.send_s),
                  static_cast<double>(t.receive_s));
    text += line;
  }
  if (!text.empty()) write_info_text(info_path_, text, "a");
  if (contact_ != nullptr) contact_->print_timing();
}

int Particles::release() {
  if (released_) return qgpu::kSuccess;
  released_ = true;
  if (contact_ != nullptr) contact_->release();
  for (qgpu::Stream& s : stream_)
    if (s != nullptr) {
      qgpu::stream_destroy(s);
      s = nullptr;
    }
  for (PinnedHost& p : pinned_) p.release(__FILE__, __LINE__);
  if (!allocated_) return qgpu::kSuccess;
  if (key_staging_ != nullptr) gpu_free_pinned(key_staging_, __FILE__, __LINE__);
  if (value_staging_ != nullptr) gpu_free_pinned(value_staging_, __FILE__, __LINE__);
  key_staging_ = value_staging_ = nullptr;
  free_array(state_), free_array(pos_), free_array(vel_), free_array(prev_pos_), free_array(hash_);
  free_array(order_), free_array(cell_start_), free_array(cell_end_), free_array(sorted_pos_);
  free_array(sorted_vel_), free_array(neighbours_), free_array(partner_), free_array(processed_);
  free_array(count_block_), free_array(ext_force_), free_array(zero_block_), free_array(exchange_factor_);
  free_array(energy_in_), free_array(energy_out_), free_array(speed_), free_array(flow_vel_);
  free_array(thermal_), free_array(gas_ke_), free_array(elastic_energy_), free_array(damping_energy_);
  free_array(kinetic_energy_), free_array(friction_energy_), free_array(soil_props_);
  free_array(volumetric_energy_), free_array(deviatoric_work_), free_array(history_);
  free_array(velocity_gradient_), free_array(deviatoric_stress_), free_array(strain_increment_);
  free_array(density_), free_array(pressure_), free_array(density_change_), free_array(mat_state_);
  free_array(shift_), free_array(curve_records_), free_array(curve_values_), free_array(node_start_);
  free_array(node_end_), free_array(entry_position_), free_array(entry_forces_), free_array(face_block_);
  free_array(contact_values_), free_array(contact_depth_), free_array(contact_rate_), free_array(slot_forces_), free_array(contact_counts_);
  return qgpu::kSuccess;
}
