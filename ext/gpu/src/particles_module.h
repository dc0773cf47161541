// The device module of the discrete blast particles (gas, high explosive,
// soil and material particles): it takes the particle domain once at set-up
// and then advances every particle by one step per call on its device's
// worker: upload, grid sort, neighbours and collision partners, gas flow
// fields, material-particle gradients and stresses, velocity and coordinate
// update, the coupling to the structure, and the download of the state,
// energies, momenta and structure loads into the core's arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ext/gpu/cuda_src/particle_launch.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/gpu_planner.h"
#include "ext/gpu/src/module_timing.h"
#include "ext/gpu/src/particles_contact.h"

class Poly;

// The coupling mode under which the module couples the particles to the
// structure itself (otherwise the core's contact stages do it).
inline constexpr int kParticleCouplingMode = 11;

class Particles {
 public:
  // The record's pointers to small value groups are read here only.
  Particles(const ParticlesInitParam& record, int flags, int coupling_mode, const std::string& info_path);
  Particles(const Particles&) = delete;
  Particles& operator=(const Particles&) = delete;
  ~Particles();

  // Module builder tasks (on the particle device's worker).
  void allocate_device(bool real);
  int allocate();
  int setup_task(const DevicePlan& plan);
  // `update_polygons`: the module moves the polygons itself every step
  // (no device contact module does it).
  int bind_structure(Poly* poly, double* node_forces, bool update_polygons = false);
  int step(const ParticlesPPCollisionParam& param);
  int release();

  float total_time() const;
  void print_timing() const;
  // Source file of the allocations (the memory table's "Particles" row).
  static const char* source_file();

  // Counts and switches (read by the tests and the solver object).
  std::int64_t particle_count() const { return n_; }
  const ParticleKindCounts& kinds() const { return kinds_; }
  std::int64_t cells() const { return cells_; }
  bool soil_is_uniform() const { return soil_is_uniform_; }
  bool dynamic_grid_on() const { return dynamic_grid_; }
  std::int64_t flow_count() const { return flow_count_; }
  int group_count() const { return static_cast<int>(groups_.size()); }
  float h_max() const { return h_max_; }
  const particles::DpParams& params() const { return params_; }
  bool coupling() const { return coupling_; }
  // Sign triple k (0 .. 7) of the collision stage.
  const std::int32_t* octant(int k) const { return octants_[k & 7]; }
  // The host image of the grid for a box (tests): fills params() from it.
  void build_params(const float box[6]);
  void set_r_max(float r) { r_max_ = r; }

 private:
  struct GroupDescriptor {
    int material = 0;
    int material_type = 0;
    int first = 0;
    int count = 0;
    int smooth = 0;
    std::vector<double> record;  // the material's 100 doubles
  };

  void prepare_step(const ParticlesPPCollisionParam& param);
  void setup(const ParticlesPPCollisionParam& param, bool uploads);
  void dynamic_grid(const ParticlesPPCollisionParam& param);
  void flow();
  int structure_contact(const ParticlesPPCollisionParam& param);
  void collision(const ParticlesPPCollisionParam& param);
  SegmentWalls upload_walls(const SegmentWalls& host);
  void sph(const ParticlesPPCollisionParam& param);
  void velocity(const ParticlesPPCollisionParam& param);
  void update(const ParticlesPPCollisionParam& param);
  void smooth();
  void collect(const ParticlesPPCollisionParam& param);
  void build_part_keys();
  void build_node_ranges();
  void update_polygons(const ParticlesPPCollisionParam& param);
  void collect_part_rows(const ParticlesPPCollisionParam& param);
  void wait_device();
  void wait_stream(int k);

  // ------------------------------------------------------------ settings
  int flags_ = 0;
  int coupling_mode_ = 0;
  std::string info_path_;
  ParticlesInitParam record_;
  std::int64_t n_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t curve_ints_ = 0;
  std::int64_t curve_doubles_ = 0;
  std::int64_t faces_ = 0, nodes_ = 0, parts_ = 0;
  ParticleKindCounts kinds_;
  std::uint64_t kind_start_[4] = {};
  std::int64_t gas_count_ = 0;   // n_gas + n_he
  std::int64_t flow_count_ = 0;
  bool flow_cleared_ = false;  // the flow heat cleared since the flow stage went off
  std::vector<float> stress_staging_;  // the device's deviatoric stress on its way to the host
  std::int64_t solid_count_ = 0;  // n_soil + n_mat
  std::int64_t cells_ = 0;
  bool coupling_ = false;
  std::int32_t octants_[8][3] = {};
  float box_[6] = {};
  std::int32_t bc_[6] = {};
  bool soil_is_uniform_ = false;
  float soil_uniform_[4] = {};
  std::vector<particles::ParticleMaterialGroup> group_table_;
  std::vector<GroupDescriptor> groups_;
  float h_max_ = 0.0f;
  int shear_groups_ = 0, fluid_groups_ = 0;
  DevicePlan plan_{};
  Poly* poly_ = nullptr;
  bool update_polygons_ = false;
  int contact_calls_ = 0;
  std::unique_ptr<ParticleSurfaceContact> contact_;
  double* device_node_forces_ = nullptr;
  int step_counter_ = -1;
  bool first_step_ = true;
  // Closed-form volumetric energy of the material particles, this step and
  // the one before (the stress work books the change).
  double volumetric_now_ = 0.0, volumetric_before_ = 0.0;
  bool dynamic_grid_ = true;
  float r_max_ = 0.0f;
  double time_ = 0.0, previous_dt_ = 0.0, dt_ = 0.0;
  float dt_mean_ = 0.0f;
  int last_contacts_ = 0;
  double grid_volume_ = 0.0, domain_volume_ = 0.0;
  particles::DpParams params_{};
  qgpu::Stream stream_[10] = {};
  int stream_count_ = 10;
  CachedAllocator allocator_;
  // dyngrid, setup, velocity, sph, flow, collision, update, structure
  ModuleTiming timing_[8];
  // Host arrays of the step record that the copies use, kept pinned.
  PinnedHost pinned_[9];
  bool released_ = false;
  bool allocated_ = false;

  // ------------------------------------------------------- device arrays
  std::uint32_t* state_ = nullptr;
  particles::Float4* pos_ = nullptr;
  particles::Float4* vel_ = nullptr;
  particles::Float4* prev_pos_ = nullptr;
  std::uint32_t* hash_ = nullptr;
  std::uint32_t* order_ = nullptr;
  std::uint32_t* cell_start_ = nullptr;
  std::uint32_t* cell_end_ = nullptr;
  particles::Float4* sorted_pos_ = nullptr;
  particles::Float4* sorted_vel_ = nullptr;
  std::int32_t* neighbours_ = nullptr;
  std::int32_t* partner_ = nullptr;
  std::uint32_t* processed_ = nullptr;
  std::uint32_t* count_block_ = nullptr;  // contact_count (first N), collided (second N)
  particles::Float4* ext_force_ = nullptr;
  float* zero_block_ = nullptr;
  float* exchange_factor_ = nullptr;
  float* energy_in_ = nullptr;
  float* energy_out_ = nullptr;
  float* speed_ = nullptr;
  particles::Float4* flow_vel_ = nullptr;
  float* thermal_ = nullptr;
  float* gas_ke_ = nullptr;
  float* elastic_energy_ = nullptr;
  float* damping_energy_ = nullptr;
  float* kinetic_energy_ = nullptr;
  float* friction_energy_ = nullptr;
  float* soil_props_ = nullptr;
  float* volumetric_energy_ = nullptr;
  float* deviatoric_work_ = nullptr;
  float* history_ = nullptr;
  float* velocity_gradient_ = nullptr;
  float* deviatoric_stress_ = nullptr;
  float* strain_increment_ = nullptr;
  float* density_ = nullptr;
  float* pressure_ = nullptr;
  float* density_change_ = nullptr;
  std::int32_t* mat_state_ = nullptr;
  particles::Float4* shift_ = nullptr;
  std::int32_t* curve_records_ = nullptr;
  double* curve_values_ = nullptr;
  // The structure faces of the collision search, uploaded every step: face
  // corner counts, cell pointers and entries; face corners. Grown as needed.
  std::int32_t* wall_ints_ = nullptr;
  double* wall_reals_ = nullptr;
  std::int64_t wall_int_capacity_ = 0, wall_real_capacity_ = 0;
  // Coupling buffers.
  std::uint32_t* node_start_ = nullptr;
  std::uint32_t* node_end_ = nullptr;
  std::uint32_t* entry_position_ = nullptr;
  particles::Float4* entry_forces_ = nullptr;
  float* face_block_ = nullptr;  // 32 F floats: impulses, depth, keys, values, output index, part runs
  float* contact_values_ = nullptr;
  float* contact_depth_ = nullptr;
  float* contact_rate_ = nullptr;  // per particle: stiffness over mass of its penalty contact
  particles::Float4* slot_forces_ = nullptr;
  std::uint32_t* contact_counts_ = nullptr;  // 2 per particle
  // Host buffers.
  std::vector<std::int32_t> part_start_, part_end_;
  std::vector<std::int32_t> face_part_;   // per boundary face, from 1 (0: none)
  std::vector<std::int32_t> part_faces_;  // boundary faces ordered by part
  std::vector<float> face_rows_;          // impulses (4 kinds) and depth of every face
  std::vector<float> polygon_normals_;    // own polygons: normals and areas of the last update
  std::vector<std::int32_t> all_active_, all_nodes_;
  std::int32_t* key_staging_ = nullptr;
  std::int32_t* value_staging_ = nullptr;
};
