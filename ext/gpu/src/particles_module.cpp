// The device particle module: construction from the particle domain,
// device arrays, the structure binding and the release; the particle step
// is in particles_module_step.cpp. Every device array is allocated here
// (the memory estimate of the module counts the allocations of this file).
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
using particles_module_detail::kRowUpdate;
using particles_module_detail::RowTimer;
using particles_module_detail::upload;

// Requests at least one element, so an array of count 0 still gets a real allocation. The line is
// a parameter so that an allocation is reported at its caller and not here.
template <class T>
T* device_array(std::int64_t count, int line) {
  return static_cast<T*>(gpu_malloc_device(count < 1 ? 1 : count, static_cast<int>(sizeof(T)), __FILE__, line));
}

// Takes the pointer by reference and clears it, so freeing twice, or freeing an array that was not
// created for this model, does nothing.
template <class T>
void free_array(T*& pointer) {
  if (pointer != nullptr) gpu_free_device(pointer, __FILE__, __LINE__);
  pointer = nullptr;
}

// The value is repeated per byte, not per element: 0 gives zeros in each type used here, and 0xFF
// gives -1 in 32-bit integers. A missing array is skipped, so callers need not test for it.
void fill(void* device, int value, std::size_t bytes, int line) {
  if (bytes > 0 && device != nullptr) check_cuda_call(qgpu::memset(device, value, bytes), __FILE__, line);
}

}  // namespace

// Reads ten integers per sub-domain, the kind code at place 1 and the particle count at place 2.
// Codes below 2000 are gas, then each thousand is the next kind, so code 3100 with count 500 adds
// 500 soil particles. Codes from 5000 on are not counted, negative counts add 0, and a material
// sub-domain raises the group number even when it is empty.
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

// Works on the host alone: it derives all sizes and tables from the record, and allocate and
// bind_structure later rely on them. record_ keeps the host pointers that bind_structure still
// reads, so those arrays must outlive that call.
Particles::Particles(const ParticlesInitParam& record, int flags, int coupling_mode, const std::string& info_path)
    : flags_(flags), coupling_mode_(coupling_mode), info_path_(info_path), record_(record) {
  for (ModuleTiming& t : timing_) module_timing_init(t, info_path);
  n_ = std::max(record.particle_count, 0);
  // At least 1, so that the neighbour table has a row even when the record gives no capacity.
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
    // Two doubles per curve point. With last points 8, 20 and 14 the copy takes 20 points, or 40
    // doubles.
    curve_doubles_ = 2 * points;
  }
  // The eight sign triples of the octants. i sets the z sign; j runs through (+,+), (+,-), (-,-),
  // (-,+) for x and y, so entry 6 (i = 1, j = 2) is (-1,-1,-1).
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) {
      std::int32_t* o = octants_[4 * i + j];
      o[0] = j < 2 ? 1 : -1;
      o[1] = j == 0 || j == 3 ? 1 : -1;
      o[2] = i == 0 ? 1 : -1;
    }
  kinds_ = particle_kind_counts(record.sub_domains, std::max(record.sub_domain_count, 0));
  // Particles are numbered by kind, and these are the first numbers of each. With 100 gas, 50
  // explosive, 200 soil and 30 material particles the starts are 0, 100, 150 and 350.
  kind_start_[0] = 0;
  kind_start_[1] = static_cast<std::uint64_t>(kinds_.gas);
  kind_start_[2] = static_cast<std::uint64_t>(kinds_.gas + kinds_.he);
  kind_start_[3] = static_cast<std::uint64_t>(kinds_.gas + kinds_.he + kinds_.soil);
  // Explosive particles count as gas from here on, so the gas arrays have room for both kinds: 150
  // entries in the example above.
  gas_count_ = kinds_.gas + kinds_.he;
  flow_count_ = gas_count_;
  solid_count_ = kinds_.soil + kinds_.mat;
  // One grid cell per particle, ten times as many once explosive particles exist, and at least one
  // for an empty model.
  cells_ = std::max<std::int64_t>(n_, 1);
  if (kinds_.he > 0) cells_ *= 10;
  // Decides whether the contact object and the face, node and contact arrays exist at all; later
  // code tests this flag or the pointers.
  coupling_ = record.contact_polygon_count != 0 && coupling_mode_ == kParticleCouplingMode;

  // Soil uniformity over all soil particles: those out of play at set-up
  // (released later by erosion) carry their own properties too.
  if (kinds_.soil > 0 && record.soil_properties != nullptr) {
    // Compares each soil particle with the first one, property by property; property p of particle
    // k lies at p * ns + k. The comparison is exact, so the slightest difference, or a NaN among
    // several particles, makes the soil non-uniform and brings the per-particle device array.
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
    // Each group has 100 integers on the host, with particle and material numbers from 1 and the
    // last particle included. Numbers 11 to 20 become first = 10 and count = 10; with 15 material
    // particles in all the count is then cut to 5.
    const std::int64_t nm = kinds_.mat;
    for (int g = 0; g < kinds_.groups && g < kParticleMaxGroups; ++g) {
      const std::int32_t* e = record.material_sub_domains + 100 * std::int64_t{g};
      GroupDescriptor d;
      d.material = e[0] - 1;
      d.material_type = e[1];
      d.first = e[2] - 1;
      d.count = std::max(e[3] - e[2] + 1, 0);
      d.smooth = e[4];
      // A group that starts outside the material particles becomes an empty group at 0, so the
      // reads at d.first below stay within their arrays.
      if (d.first < 0 || d.first >= nm) d.first = 0, d.count = 0;
      d.count = static_cast<int>(std::min<std::int64_t>(d.count, nm - d.first));
      // Without a material record the group gets 100 zeros, which keeps the fixed places read
      // below valid and gives zero density and moduli.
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
        // The group takes the values of its first particle. The array holds all sound speeds first
        // and the smoothing lengths after them, hence the offset nm.
        t.sound_speed = record.sound_speed_smoothing[d.first];
        t.smoothing_length = record.sound_speed_smoothing[nm + d.first];
      }
      const float factor = record.smoothing_length_factor;
      t.h_ratio = factor != 0.0f && std::isfinite(factor) ? t.smoothing_length / factor : t.smoothing_length;
      h_max_ = std::max(h_max_, t.smoothing_length);
      // The two counters decide in allocate_device whether the deviatoric stress array is needed.
      if (t.shear_modulus > 0.0f) ++shear_groups_;
      if (t.fluid_param > 0.0f) ++fluid_groups_;
      // group_table_ and groups_ grow together, so one index means the same group in both: the
      // short form for the device and the full host record.
      group_table_.push_back(t);
      groups_.push_back(std::move(d));
    }
  }
  // The box has to be copied before the contact object is made, because that object copies box_ in
  // its constructor. For the same reason the record's contact floats are cleared after it.
  if (record.domain_box != nullptr) std::copy(record.domain_box, record.domain_box + 6, box_);
  // The structure coupling's contact reads the record's contact floats here.
  if (coupling_) contact_ = std::make_unique<ParticleSurfaceContact>(record, box_, flags, coupling_mode, info_path);
  if (record.boundary_codes != nullptr) std::copy(record.boundary_codes, record.boundary_codes + 6, bc_);
  // Each factor starts from a double, so large coordinates are not subtracted and multiplied in
  // float.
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
  // An exception leaving a destructor ends the program, so a failure while the cached sort memory
  // is freed is swallowed.
  try {
    allocator_.free_all();
  } catch (...) {
  }
}

// With real false it goes through the same allocations in estimate mode, so the estimate and the
// real run cannot drift apart. Arrays for kinds of particles the model lacks are not created;
// fill, free_array and the tests in bind_structure depend on that.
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
    // One range more than there are nodes: the last one, at index nodes_, collects the unused face
    // entries.
    node_start_ = device_array<std::uint32_t>(nodes_ + 1, __LINE__);
    node_end_ = device_array<std::uint32_t>(nodes_ + 1, __LINE__);
    entry_position_ = device_array<std::uint32_t>(16 * faces_, __LINE__);
    entry_forces_ = device_array<particles::Float4>(16 * faces_, __LINE__);
    // 32 floats per face. bind_structure stores the output row numbers, as 32-bit integers, in the
    // stretch that starts at 17 * faces_, so a change of this layout has to move that offset too.
    face_block_ = device_array<float>(32 * faces_, __LINE__);
    contact_values_ = device_array<float>(2 * n, __LINE__);
    contact_depth_ = device_array<float>(n, __LINE__);
    slot_forces_ = device_array<particles::Float4>(2 * n, __LINE__);
    contact_counts_ = device_array<std::uint32_t>(2 * n, __LINE__);
    // The step bound of the soil and material particles' penalty contacts.
    if (kinds_.soil + kinds_.mat > 0) contact_rate_ = device_array<float>(n, __LINE__);
  }
  // Two counters per particle, stored as one block.
  count_block_ = device_array<std::uint32_t>(2 * n, __LINE__);
  partner_ = device_array<std::int32_t>(n, __LINE__);
  // A full row of capacity_ entries for each particle, in most models the largest array; the
  // product is formed in 64 bits from n.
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
    // Uniform soil keeps its four values on the host side, which saves four floats per soil
    // particle.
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
  // Soil and material particles share these arrays, so their length is the sum of both kinds.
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
  // Two entries more than there are grid cells, in both tables.
  cell_start_ = device_array<std::uint32_t>(cells_ + 2, __LINE__);
  cell_end_ = device_array<std::uint32_t>(cells_ + 2, __LINE__);
  sorted_pos_ = device_array<particles::Float4>(n, __LINE__);
  sorted_vel_ = device_array<particles::Float4>(n, __LINE__);
  gpu_reserve_sort_buffer(2 * std::max<std::int64_t>(n, 1), allocator_, __FILE__, __LINE__);
  // Puts back the caller's mode, which may already have been an estimate.
  estimate_mode = was;
}

// Must run before bind_structure, which fills the arrays made here; build_part_keys also writes
// into part_start_ and part_end_ without resizing them.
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
  // Set last; release frees the staging and device arrays only when this flag is set.
  allocated_ = true;
  return qgpu::kSuccess;
}

int Particles::setup_task(const DevicePlan& plan) {
  plan_ = plan;
  return qgpu::kSuccess;
}

// Loads the starting state onto the device and ties the module to the structure. poly and
// node_forces are borrowed: release does not free them. A null poly is allowed and leaves out the
// polygon tables and node ranges. With update_polygons this module also sets up the polygon
// module's face tables itself.
int Particles::bind_structure(Poly* poly, double* node_forces, bool update_polygons) {
  poly_ = poly;
  device_node_forces_ = node_forces;
  update_polygons_ = update_polygons && poly != nullptr;
  RowTimer timer(timing_[kRowUpdate].send_timer);
  const std::int64_t n = n_, ns = kinds_.soil, nm = kinds_.mat;
  upload(exchange_factor_, record_.exchange_factors, bytes_of(n, 4), __FILE__, __LINE__);
  fill(energy_out_, 0, bytes_of(n, 4), __LINE__);
  fill(zero_block_, 0, bytes_of(n, 4), __LINE__);
  // Sets each partner and neighbour entry to -1, which cannot be mistaken for a particle number.
  fill(partner_, 0xFF, bytes_of(n, 4), __LINE__);
  fill(neighbours_, 0xFF, bytes_of(n * capacity_, 4), __LINE__);
  if (coupling_) {
    fill(face_block_, 0, bytes_of(32 * faces_, 4), __LINE__);
    fill(entry_forces_, 0, bytes_of(16 * faces_, 16), __LINE__);
    fill(contact_depth_, 0, bytes_of(n, 4), __LINE__);
    // Every face books its loads in its own output row.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(faces_));
    for (std::size_t f = 0; f < rows.size(); ++f) rows[f] = static_cast<std::uint32_t>(f);
    upload(face_block_ + 17 * faces_, rows.data(), bytes_of(faces_, 4), __FILE__, __LINE__);
    // Part 0 means no part, so without part numbers from the record no face books a load on a
    // part.
    face_part_.assign(static_cast<std::size_t>(faces_), 0);
    if (record_.face_parts != nullptr) std::copy_n(record_.face_parts, faces_, face_part_.begin());
    // The host copy has 17 values per face, the same stretch of the device block that lies before
    // the row numbers.
    face_rows_.assign(17 * static_cast<std::size_t>(faces_), 0.0f);
    build_part_keys();
    if (poly_ != nullptr) {
      // Without a contact point module the face tables come from here.
      if (update_polygons_) {
        // Has to come before build_node_ranges, which reads the face nodes, starts and types of
        // the polygon module.
        poly_->describe_faces(record_.face_records);
        // Flat faces of no thickness until the core's polygon state comes.
        fill(poly_->pene, 0, bytes_of(poly_->polygon_count(), 4), __LINE__);
        fill(poly_->crv, 0, bytes_of(poly_->polygon_count(), 8), __LINE__);
        const std::vector<std::int32_t> on(static_cast<std::size_t>(poly_->polygon_count()), 1);
        upload(poly_->active, on.data(), bytes_of(poly_->polygon_count(), 4), __FILE__, __LINE__);
      }
      // The contact object takes its final cell, face and node limits here, so no contact step can
      // run before this.
      if (contact_ != nullptr) contact_->bind_polygons(poly_);
      build_node_ranges();
    }
  }
  if (gas_count_ > 0) fill(flow_vel_, 0, bytes_of(gas_count_, 16), __LINE__);
  if (ns > 0 && !soil_is_uniform_)
    upload(soil_props_, record_.soil_properties, bytes_of(4 * ns, 4), __FILE__, __LINE__);
  if (nm > 0) {
    // The device array is there only if some group has a shear modulus or a fluid parameter.
    // Component 3 of particle 2 moves from host place 6 * 2 + 3 = 15 to device place 3 * nm + 2.
    if (deviatoric_stress_ != nullptr && record_.initial_deviatoric_stress != nullptr) {
      // The host holds six components a particle; the device a run of each
      // component over the material particles.
      std::vector<float> by_component(static_cast<std::size_t>(6 * nm));
      for (std::int64_t k = 0; k < nm; ++k)
        for (int c = 0; c < 6; ++c)
          by_component[static_cast<std::size_t>(c * nm + k)] = record_.initial_deviatoric_stress[6 * k + c];
      upload(deviatoric_stress_, by_component.data(), bytes_of(6 * nm, 4), __FILE__, __LINE__);
    }
    // History and pressure start from the record, while density, strain and the gradients start
    // from zero.
    upload(history_, record_.material_history, bytes_of(10 * nm, 4), __FILE__, __LINE__);
    upload(pressure_, record_.pressure_start, bytes_of(nm, 4), __FILE__, __LINE__);
    fill(mat_state_, 0, bytes_of(nm, 4), __LINE__);
    fill(density_, 0, bytes_of(nm, 4), __LINE__);
    fill(density_change_, 0, bytes_of(nm, 4), __LINE__);
    fill(strain_increment_, 0, bytes_of(6 * nm, 4), __LINE__);
    fill(velocity_gradient_, 0, bytes_of(9 * nm, 4), __LINE__);
    fill(shift_, 0, bytes_of(nm, 16), __LINE__);
    if (curve_ints_ > 0) {
      upload(curve_records_, record_.curve_records, bytes_of(curve_ints_, 4), __FILE__, __LINE__);
      upload(curve_values_, record_.curve_values, bytes_of(curve_doubles_, 8), __FILE__, __LINE__);
    }
  }
  return qgpu::kSuccess;
}

// The per-part face runs of the structure loads: the boundary faces
// ordered by part, part p's faces at [part_start_[p - 1], part_end_[p - 1]).
// A face of no part (or of a part number outside the model) books nothing.
void Particles::build_part_keys() {
  // A counting sort: count the faces of each part, turn the counts into start positions, then
  // place the faces. With two parts and face parts 2, 1, 2, 0 the runs are [0, 1) and [1, 3), and
  // part_faces_ becomes 1, 0, 2; face 3 is left out.
  const auto parts = static_cast<std::size_t>(parts_);
  std::vector<std::int32_t> count(parts + 1, 0);
  for (const std::int32_t p : face_part_)
    if (p >= 1 && static_cast<std::size_t>(p) <= parts) ++count[static_cast<std::size_t>(p)];
  std::int32_t first = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    // The end starts equal to the start and serves as the write position below; once all faces are
    // placed it has moved to the true end of the run. A part without faces keeps start = end.
    part_start_[p] = part_end_[p] = first;
    first += count[p + 1];
  }
  part_faces_.assign(static_cast<std::size_t>(first), 0);
  // Faces are visited in rising order, so they stay in rising order within each part.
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
  // The sort runs on the device, the ranges are built on the host and uploaded. The work is done
  // once per binding, and the contact steps then reuse the tables. Nothing is built without
  // polygons, without faces or during a memory estimate.
  const std::int64_t entries = 16 * faces_;
  if (poly_ == nullptr || entries == 0 || estimate_mode) return;
  auto* keys = device_array<std::uint32_t>(entries, __LINE__);
  auto* values = device_array<std::uint32_t>(entries, __LINE__);
  launch_kernel_forces_key_index(keys, values, poly_->face_nodes, poly_->face_start, poly_->face_type,
                                 static_cast<std::uint32_t>(nodes_), static_cast<std::uint32_t>(faces_));
  gpu_sort_by_key_uint(keys, values, entries, allocator_, nullptr);
  // The key kernel and the sort must be finished before the host copies their results.
  wait_device();
  std::vector<std::uint32_t> k(static_cast<std::size_t>(entries)), v(static_cast<std::size_t>(entries));
  check_cuda_call(qgpu::memcpy(k.data(), keys, bytes_of(entries, 4), qgpu::CopyKind::DeviceToHost), __FILE__,
                  __LINE__);
  check_cuda_call(qgpu::memcpy(v.data(), values, bytes_of(entries, 4), qgpu::CopyKind::DeviceToHost), __FILE__,
                  __LINE__);
  free_array(keys);
  free_array(values);
  std::vector<std::uint32_t> start(static_cast<std::size_t>(nodes_) + 1, 0), end(static_cast<std::size_t>(nodes_) + 1, 0);
  // Slots not named by any sorted value keep position 0.
  std::vector<std::uint32_t> position(static_cast<std::size_t>(entries), 0);
  // With 3 nodes and sorted keys 0, 0, 2, 3, 3 node 0 gets [0, 2), node 2 gets [2, 3) and the
  // unused entries, key 3, get [3, 5). Node 1 does not appear and keeps the empty range [0, 0).
  for (std::size_t j = 0; j < k.size(); ++j) {
    // A key past the node count (never for a valid table) joins the unused
    // entries; a slot number past the table is left out.
    const std::size_t key = std::min<std::size_t>(k[j], static_cast<std::size_t>(nodes_));
    if (j == 0 || key != std::min<std::size_t>(k[j - 1], static_cast<std::size_t>(nodes_)))
      start[key] = static_cast<std::uint32_t>(j);
    // Written for each entry, so the last entry of a node leaves the correct end.
    end[key] = static_cast<std::uint32_t>(j + 1);
    // The inverse of the sort: values give the slot at each sorted place, this table gives the
    // sorted place of each slot. A face can then write its 16 entries straight into node order,
    // and summing a node means reading one unbroken range.
    if (v[j] < position.size()) position[v[j]] = static_cast<std::uint32_t>(j);
  }
  upload(node_start_, start.data(), bytes_of(nodes_ + 1, 4), __FILE__, __LINE__);
  upload(node_end_, end.data(), bytes_of(nodes_ + 1, 4), __FILE__, __LINE__);
  upload(entry_position_, position.data(), bytes_of(entries, 4), __FILE__, __LINE__);
}

void Particles::wait_device() { check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__); }

void Particles::wait_stream(int k) { check_cuda_call(qgpu::stream_synchronize(stream_[k]), __FILE__, __LINE__); }
// Does its work once; the destructor calls it again without effect. The order matters for partly
// built objects: the contact object, streams and pinned blocks are released even if allocate never
// finished, the arrays only if it did.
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
  // Lists the arrays without asking which kinds the model has, since free_array passes over null
  // pointers. A device array added to allocate_device needs its entry here as well.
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
  // The wall arrays are not made in allocate_device and have their own capacities, which go back
  // to 0 so that they match the freed pointers.
  free_array(wall_ints_), free_array(wall_reals_);
  wall_int_capacity_ = wall_real_capacity_ = 0;
  return qgpu::kSuccess;
}
