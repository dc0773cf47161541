// The nodal update on a device (benchmark runs): coordinate increments of
// the geometry-free nodes of cubic hexahedra and cubic faces, the spread of
// their forces over their element or face, and the accelerations of every
// node from its forces and mass. One module per run, on one device; its
// set-up tasks run on that device's worker, its per-step calls on the main
// thread with the device selected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/gpu_planner.h"
#include "ext/gpu/src/module_timing.h"

struct NodalFloat4;

struct RegularMassScalingParam {
  double* masses = nullptr;         // n
  double* forces = nullptr;         // 3 n
  double* forces_copy = nullptr;    // 3 n, receives a copy of forces
  double* accelerations = nullptr;  // 3 n
};

class TimeIntegration {
 public:
  TimeIntegration(const TimeIntegrationInitParam& record, int flags, const std::string& info_path);
  TimeIntegration(const TimeIntegration&) = delete;
  TimeIntegration& operator=(const TimeIntegration&) = delete;

  static const char* source_file();
  std::int64_t hexc_count() const { return hexc_count_; }
  std::int64_t node_count() const { return node_count_; }
  std::int64_t listed_faces() const { return face_list_length_ / 16; }

  // With `real` false only the sizes are recorded (the memory table).
  void allocate_device_arrays(bool real);
  int setup_task();
  int plan_task(const DevicePlan& plan);
  int upload_task();
  // Main thread, module device selected.
  void update_coordinates_send(const CoordinateUpdateParam& record);
  void update_coordinates_compute(const CoordinateUpdateParam& record);
  void update_coordinates_receive(const CoordinateUpdateParam& record);
  void distribute_forces(const ForceDistributionParam& record);
  // The material code of every hexahedron (rigid also for an eroded one)
  // to the device again, after elements eroded.
  void upload_material_codes();
  void wait();
  void regular_mass_scaling(const RegularMassScalingParam& record);
  int copy_forces_task(const RegularMassScalingParam& record) const;
  // Timing rows ("update coordinate" and "force distribution" with
  // hexahedra, always "mass scaling") and their time.
  void print_timing() const;
  float total_seconds() const;
  int free_device_arrays();
  void release_host_buffers();

 private:
  void build_face_node_list();

  TimeIntegrationInitParam record_{};
  DevicePlan plan_{};
  int flags_ = 0;
  int download_state_ = 0;
  std::int64_t hexc_count_ = 0;
  std::int64_t node_count_ = 0;
  std::vector<std::int32_t> face_list_host_;
  std::int64_t face_list_length_ = 0;
  std::int64_t slot_count_ = 0;
  static constexpr int kStreamCount = 3;
  qgpu::Stream* streams_ = nullptr;
  qgpu::Event* events_ = nullptr;
  // Three thirds of a nodal vector of 3 n values: {first, count}.
  std::int64_t chunks_[kStreamCount][2] = {};
  float* increments_host_ = nullptr;
  ModuleTiming timing_update_;
  ModuleTiming timing_distribution_;
  ModuleTiming timing_mass_scaling_;
  // Host arrays pinned on their first use (the nodal forces are not: the
  // solver object pins them for its own downloads, and a range is pinned
  // once; the spread forces of the distribution are the forces of the mass
  // scaling, one range).
  PinnedHost pinned_velocities_, pinned_geofree_, pinned_spread_, pinned_masses_, pinned_accelerations_;
  // Device arrays.
  std::int32_t* face_list_ = nullptr;
  std::int32_t* hexc_nodes_ = nullptr;
  std::int32_t* geofree_ = nullptr;
  std::int32_t* hexc_material_ = nullptr;
  float* face_weights_ = nullptr;
  float* internal_weights_ = nullptr;
  float* increments_ = nullptr;
  std::uint32_t* node_start_ = nullptr;
  std::uint32_t* node_end_ = nullptr;
  std::uint32_t* keys_ = nullptr;
  std::uint32_t* values_ = nullptr;
  std::uint32_t* slot_position_ = nullptr;
  NodalFloat4* slot_shares_ = nullptr;
  double* nodal_result_ = nullptr;
  double* nodal_input_ = nullptr;
  double* nodal_mass_ = nullptr;
  bool released_ = false;
};
