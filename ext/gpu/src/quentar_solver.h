// The one object behind the GPU bridge: it starts the devices, owns one
// worker thread per device in use, the node coordinate and force buffers of
// every device, the transfer timing records and the text of "gpu.info".
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/src/element_processing.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/gpu_planner.h"
#include "ext/gpu/src/module_timing.h"
#include "ext/gpu/src/thread_worker.h"

inline constexpr int kGpuDeviceListCount = 5;
inline constexpr int kGpuDeviceListLength = 10;

// Five lists of ten device ids (-1: unused): 0 time integration and mass
// scaling, 1 element processing, 2 particles, 3 contact, 4 further devices.
struct GpuDeviceLists {
  std::int32_t id[kGpuDeviceListCount][kGpuDeviceListLength];
};

// Flag bits of the solver object.
inline constexpr int kGpuFlagCheckKernels = 1;
inline constexpr int kGpuFlagCheckCopies = 2;
inline constexpr int kGpuFlagContactFiles = 4;
inline constexpr int kGpuFlagReplicatePlans = 1024;

// Element-type slots in walking order (element type codes).
inline constexpr int kGpuSlotTypes[9] = {1, 2, 7, 3, 4, 8, 5, 6, 9};

// Per-module rows of the memory table and of the memory error report (MB).
struct GpuMemoryEstimate {
  std::int64_t context = 0;
  std::int64_t general = 0;
  std::int64_t elements = 0;
  std::int64_t polygon = 0;
  std::int64_t contact = 0;
  std::int64_t mass_scaling = 0;
  std::int64_t time_integration = 0;
  std::int64_t particles = 0;
  std::int64_t total() const {
    return context + contact + polygon + time_integration + particles + mass_scaling + elements + general;
  }
};

// The "[ MEMORY ALLOCATION ERROR ]" block of gpu.info.
std::string gpu_memory_error_report(const GpuMemoryEstimate& need, int reserve_mb);

// Element shares of the devices (fractions of every type's elements) for an
// element estimate of `estimate_mb` and the free memory and display flag of
// the first `element_devices` plans.
std::vector<float> gpu_element_shares(std::int64_t estimate_mb, const std::vector<std::uint64_t>& free_mb,
                                      const std::vector<int>& unsafe, int element_devices);
// Elements of each share for a type of `count` elements.
std::vector<int> gpu_element_counts(int count, const std::vector<float>& shares);

class Contact;
class Poly;
class Particles;
class ConjugateGradient;
struct CgOutcome;
class TimeIntegration;
struct TimeIntegrationInitParam;
struct RegularMassScalingParam;

class GpuSolver {
 public:
  GpuSolver(int nodes, int gpu_count, const GpuDeviceLists& device_lists, int requested_device, int planner_mode,
            int flags, int peer_copy_switch, int report_switch, const std::string& version_text,
            const std::string& output_folder);
  GpuSolver(const GpuSolver&) = delete;
  GpuSolver& operator=(const GpuSolver&) = delete;
  ~GpuSolver();

  void start_cuda(int requested_device, int planner_mode);
  void warm_up_device(int index);
  int plan_index(int device) const;
  // The device of the particle modules: the first device of the particle
  // list (list 2) that is in use, else the first device of the plan (the
  // planner ranked them); -1 before the devices are planned.
  int particle_device() const;
  bool check_peer_pairs();
  // Returns -1, or the listed contact device when it is not in use.
  int build_modules();
  std::int64_t general_estimate_mb() const;
  void allocate_node_buffers();
  void zero_coordinate_buffers();
  float print_timing();
  void flush_info_at_exit();
  // Puts the application clocks the start-up raised back to their defaults
  // (at most once); the destructor and the at-exit handler call it.
  void reset_application_clocks();

  std::int64_t context_mb() const { return context_mb_; }
  std::size_t device_count() const { return device_count_; }
  std::size_t element_device_count() const { return element_device_count_; }
  int module_count() const { return module_count_; }
  const std::vector<int>& devices_in_use() const { return devices_in_use_; }
  const std::vector<DevicePlan>& plans() const { return plans_; }
  const std::string& info_path() const { return info_path_; }
  bool write_info() const { return write_info_; }
  ThreadWorker& worker(std::size_t index) { return *workers_[index]; }

  // Device contact search: the records the core hands over before the
  // set-up (the module builder then places both modules on the contact
  // device), the modules, and the worker of their device.
  void set_polygon_record(const PolygonInitParam& record, const std::vector<std::int32_t>& face_nodes);
  void set_contact_record(const ContactInitParam& record);
  Poly* polygons() const { return poly_.get(); }
  Contact* contact_module() const { return contact_.get(); }
  ThreadWorker& contact_worker() { return *workers_[contact_worker_]; }
  // ------------------------------------------------ discrete particles
  // Creates the host-side particle module from the particle domain (before
  // build_modules, which places it on the particle device).
  void init_particles(const ParticlesInitParam& record);
  Particles* particle_module() const { return particles_.get(); }
  // One particle step on the particle device; returns when it is done.
  void particle_step(const ParticlesPPCollisionParam& record);
  // ------------------------------------------------ element processing
  // Keeps the full-type record of an element type for the module builder
  // (before build_modules).
  void init_element_type(int type, const ElemProcessInitParam& record);
  // Every module of the type copies its range of the type's reference
  // arrays from `record` (the type's arrays as the host holds them now).
  void refresh_element_type(int type, const ElemProcessInitParam& record);
  void element_strains(int type, const DefgradRuntimeParam& record, double time);
  void element_forces(int type, const InternalForcesParam& record);
  void get_element_values(int type, int kind, int element, double* out);
  void get_element_field(int type, int kind, double* host);
  // Single-precision kinds (element and point energies) of a type from
  // (download) or to every device's range of the host array.
  void element_field_float(int type, int kind, float* host, bool download);
  void set_node_coordinates(const double* coordinates);
  void clear_node_forces();
  void get_node_forces(double* forces, double& energy);
  void sum_node_forces(double* forces);
  // ------------------------- selective mass scaling and the nodal update
  // Keeps the matrix record for the module builder (before build_modules);
  // the module goes to the first device of list 0 (else the first device).
  void set_cg_record(const ConjugateGradientInitParam& record);
  ConjugateGradient* cg_module() const { return cg_.get(); }
  void cg_set_matrix_values(const float* values);
  // Solves on the module's device and returns how the iteration ended.
  CgOutcome cg_solve(const ConjugateRuntimeParam& record);
  // The nodal-update module (benchmark runs), on the same device.
  void set_time_integration_record(const TimeIntegrationInitParam& record);
  TimeIntegration* integration_module() const { return integration_.get(); }
  // With `eroded` the hexahedra's codes go up again first.
  void update_coordinates(const CoordinateUpdateParam& record, bool eroded);
  void distribute_forces(const ForceDistributionParam& record);
  void integration_wait();
  void regular_mass_scaling(const RegularMassScalingParam& record);
  // ------------------------------------------------ material stage
  // The device update of elements first .. last (from 1) of a type, one
  // run of one material (host arrays of `run` at element `first`); false
  // when the material has no device model (material_stage.cpp).
  bool element_stress_run(int type, const StressRunParam& run, int first, int last);
  // Whether modules of the element type (1 .. 9) exist.
  bool has_element_modules(int type) const { return type >= 1 && type <= 9 && !element_modules_[type].empty(); }

 private:
  void write_info_file(const char* mode);
  // Device list row of the memory table: label, MB, devices with shares.
  void memory_row(const char* label, std::int64_t mb, const std::vector<float>& shares, bool peer);
  // Element modules of every handed-over type on the element devices.
  void build_element_modules(const std::vector<float>& shares);
  std::int64_t element_estimate_mb() const;

  std::uint64_t capable_device_count_ = 0;
  std::size_t device_count_ = 0;
  std::size_t element_device_count_ = 0;
  int module_count_ = 0;
  int dof_count_ = 0;
  std::int64_t context_mb_ = 0;
  int requested_device_ = -1;
  int planner_mode_ = 0;
  GpuDeviceLists device_lists_{};
  int flags_ = 0;
  int peer_copy_switch_ = 0;
  bool write_info_ = false;
  bool peer_active_ = false;
  bool peer_checked_ = false;
  std::string version_text_;
  std::string output_folder_;
  std::string info_path_;
  std::vector<double*> staging_buffers_;
  // Staging buffers with this step's device force downloads on their way
  // (get_node_forces without peer copies), added by sum_node_forces.
  std::size_t staged_downloads_ = 0;
  std::vector<DevicePlan> plans_;
  std::vector<int> devices_in_use_;
  std::vector<int> boosted_buses_;
  std::vector<double*> coordinate_buffers_;
  std::vector<double*> force_buffers_;
  std::vector<std::unique_ptr<ThreadWorker>> workers_;
  ModuleTiming transfer_timing_;
  ModuleTiming force_timing_;
  std::ostringstream info_text_;

  // Device contact search (set_polygon_record, set_contact_record).
  void build_contact_modules(GpuMemoryEstimate& need);
  void start_contact_modules();
  void release_contact_modules();
  std::unique_ptr<PolygonInitParam> polygon_record_;
  std::unique_ptr<ContactInitParam> contact_record_;
  std::vector<std::int32_t> face_nodes_;
  std::unique_ptr<Poly> poly_;
  std::unique_ptr<Contact> contact_;
  std::size_t contact_worker_ = 0;
  // Discrete particles (particles_solver.cpp).
  void build_particle_modules(GpuMemoryEstimate& need);
  void start_particle_modules();
  void release_particle_modules();
  std::unique_ptr<Particles> particles_;
  std::size_t particle_worker_ = 0;
  // The polygon module belongs to the particle module's structure coupling
  // (no device contact module).
  bool own_polygons_ = false;
  // Element processing: the handed-over records and the device modules,
  // both by element type code (1 .. 9).
  ElemProcessInitParam element_records_[10]{};
  bool element_record_set_[10]{};
  std::vector<std::unique_ptr<ElementProcessing>> element_modules_[10];
  // Streams of the two device pairs of four element devices with peer
  // copies (made in build_modules when those copies are on).
  qgpu::Stream pair_streams_[2] = {nullptr, nullptr};
  PinnedHost pinned_coordinates_;
  PinnedHost pinned_forces_;
  // Selective mass scaling and the nodal update (integration_modules.cpp).
  void build_integration_modules(GpuMemoryEstimate& need);
  void start_integration_modules();
  void integration_memory_rows(const GpuMemoryEstimate& need);
  // The "Time integration" rows of the timing table; returns their time.
  float print_integration_timing();
  void release_integration_modules();
  std::unique_ptr<ConjugateGradientInitParam> cg_record_;
  std::unique_ptr<ConjugateGradient> cg_;
  std::size_t cg_worker_ = 0;
  std::unique_ptr<TimeIntegrationInitParam> integration_record_;
  std::unique_ptr<TimeIntegration> integration_;
  std::size_t integration_worker_ = 0;
};
