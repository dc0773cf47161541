// Element processing of one solid element type on one device: the device
// copies of the type's element arrays for the device's range of elements,
// the per-step strain and force tasks and the transfers of element
// quantities. The stress update stays on the host: the strain task returns
// the increments, volumes, gradients, rotations, deformation gradients,
// stretches and fail flags, and the force task takes the host stresses.
//
// Every member that touches the device runs as a task on the worker thread
// of the module's device and returns a device status (0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/material_stage.h"
#include "ext/gpu/src/module_timing.h"

struct EnergyKernelParams;

class ElementProcessing {
 public:
  // record: the type's arrays restricted to the module's range
  // (slice_element_record); node_count: nodes of the model; the device's
  // node coordinate and force buffers (owned by the solver object).
  ElementProcessing(int type, const ElemProcessInitParam& record, int node_count, double* coordinate_buffer,
                    double* force_buffer, const std::string& info_path);
  ElementProcessing(const ElementProcessing&) = delete;
  ElementProcessing& operator=(const ElementProcessing&) = delete;

  // Device bytes the module allocates (the estimate of the memory table).
  static std::int64_t device_bytes(int type, std::int64_t elements, int nodes, int points, int node_count,
                                   bool initial_f, bool damping);

  int allocate();
  int upload();
  // The reference data of the module's range again from the host arrays of
  // `r` (a slice as at construction, of the pools as they are now): node
  // list and assembly keys, reference gradients and volumes, element sizes,
  // initial deformation gradients and their flags; between the strain and
  // the force task of a step also the current gradients and point volumes
  // the host re-referenced (a trim cut), which the force task reads.
  int refresh_reference(const ElemProcessInitParam& r);
  int release();
  // Kinematics, polar decomposition, strain increments and strains of the
  // module's elements; r points at the module's first element.
  int compute_strains(const DefgradRuntimeParam& r, double time);
  // Internal forces from the host stresses (r at the first element), summed
  // into the device's node force buffer; with stiffness damping (time not
  // 0) the viscous stresses are added around the force kernels and their
  // work becomes damping_sum().
  int compute_forces(const InternalForcesParam& r);
  // Point energies += half the product of the device stresses and strain
  // increments times the point volumes (the stress stage's energy).
  int accumulate_point_energies();
  // Single-precision kinds: element energies (10; summed from the point
  // energies first and cleared after the copy), point energies (13) and
  // stiffness-damping stresses (15, download only).
  int get_field_float(int kind, float* host);
  int set_field_float(int kind, const float* host);
  // The module's range of a full-type host array of a quantity kind
  // (GpuElementQuantity); kinds the module does not keep are left alone.
  int get_field(int kind, double* host);
  // Per-point values of local element `local` (from 0): kinds 6 and 7.
  int get_element_values(int kind, int local, double* out);
  void print_timing() const;
  // The material update of one run of elements of one material
  // (material_stage.cpp): strain erosion and the material's device driver.
  int update_stress_run(const StressRunParam& r);

  int element_count() const { return elements_; }
  int first_element() const { return record_.first_element; }
  const ModuleTiming& strain_timing() const { return strains_; }
  const ModuleTiming& force_timing() const { return forces_; }
  // Damping work of the last force task (0 without damping).
  double damping_sum() const { return damping_sum_; }

 private:
  // A state copy repeated every force step while the force kernels run:
  // `count` doubles of the device array of `kind` into the host array of
  // the force record (rotations or strains).
  struct PendingDownload {
    int kind = 0;
    std::int64_t count = 0;
  };
  // Host array of the force record that receives a kind.
  static double* force_record_target(const InternalForcesParam& r, int kind);
  // On the first force step: the time of the force kernels as the budget,
  // and every state copy that fits it (each timed once) becomes pending.
  void measure_downloads(const InternalForcesParam& r, float budget);
  void flush_pending_downloads(const InternalForcesParam& r);

  // Sorts the slots by node into the assembly keys and node ranges.
  void build_assembly_keys();
  // The module's arrays for the energy kernels.
  EnergyKernelParams energy_params() const;

  // Device array and values per point of a quantity kind (null: none).
  double* field(int kind, int& width) const;
  std::int64_t points() const { return static_cast<std::int64_t>(elements_) * points_; }

  int type_ = 0;
  int elements_ = 0;
  int nodes_ = 0;
  int points_ = 0;
  int width_ = 0;
  int columns_ = 3;  // natural coordinates of the shape table
  int node_count_ = 0;
  bool initial_f_ = false;
  ElemProcessInitParam record_{};
  std::int32_t* host_fail_ = nullptr;  // the host fail flags of the range, from the strain task
  // The host gradients and point volumes of the range that the strain task
  // of this step filled, until the force task (a re-referenced element
  // changes them in between).
  double* host_gradient_ = nullptr;
  double* host_volume_ = nullptr;
  double* coordinate_buffer_ = nullptr;
  double* force_buffer_ = nullptr;
  std::string info_path_;
  ModuleTiming strains_;
  ModuleTiming forces_;
  CachedAllocator allocator_;
  // Device arrays.
  std::int32_t* node_list_ = nullptr;
  std::int32_t* fail_ = nullptr;
  std::int32_t* rigid_ = nullptr;
  std::int32_t* initial_f_flag_ = nullptr;
  double* shape_ = nullptr;
  double* weight_ = nullptr;
  double* element_size_ = nullptr;
  double* size_factors_ = nullptr;
  double* gradient_ = nullptr;
  double* gradient0_ = nullptr;
  double* volume_ = nullptr;
  double* volume0_ = nullptr;
  double* fmat_ = nullptr;
  double* fmat0_ = nullptr;
  double* rmat_ = nullptr;
  double* umat_ = nullptr;
  double* deps_ = nullptr;
  double* strain_ = nullptr;
  double* stress_ = nullptr;
  double* slot_forces_ = nullptr;
  std::uint32_t* keys_ = nullptr;
  std::uint32_t* values_ = nullptr;
  std::uint32_t* node_start_ = nullptr;
  std::uint32_t* node_end_ = nullptr;
  float* point_energy_ = nullptr;
  float* element_energy_ = nullptr;
  // Stiffness damping (only with damping): beta and tau per element, the
  // viscous stresses, the work per point and its chunk sums.
  bool damping_ = false;
  float* damp_data_ = nullptr;
  float* damp_stress_ = nullptr;
  double* damp_values_ = nullptr;
  double* damp_chunks_ = nullptr;
  std::vector<double> damp_chunks_host_;
  double damping_sum_ = 0.0;
  // The state copies chosen on the first force step (fixed afterwards) and
  // the kinds already copied in this step (cleared by the strain task).
  bool first_force_step_ = true;
  PendingDownload pending_[2];
  int pending_count_ = 0;
  bool downloaded_this_step_[16] = {};
  // The material stage's arrays (material_stage.cpp).
  MaterialDeviceArrays materials_;
  ModuleTiming stresses_;
  // Host copies of a run's fail flags and point failure marks (the
  // failed-point report of update_stress_run).
  std::vector<std::int32_t> run_fail_;
  std::vector<std::int32_t> run_point_fail_;
};
