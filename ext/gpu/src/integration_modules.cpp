// The solver object's part of the nodal update: the module that solves the
// selective-mass-scaling system and the nodal-update module of benchmark
// runs, their placement on a device, memory rows, per-step calls, timing
// rows and release.
#include <algorithm>
#include <cstdio>

#include "ext/gpu/src/conjugate_gradient.h"
#include "ext/gpu/src/quentar_solver.h"
#include "ext/gpu/src/time_integration.h"

namespace {

// The first device of device list 0 when it is in use, else the first
// device in use.
std::size_t integration_worker_index(const GpuSolver& solver, const GpuDeviceLists& lists) {
  // An entry of -1 marks an empty list position, and then plan 0 is taken. The result indexes both
  // workers_ and plans_, so a negative answer from plan_index is raised to 0 before the cast; as a
  // std::size_t, -1 would become a huge index.
  const int listed = lists.id[0][0];
  const int index = listed != -1 ? solver.plan_index(listed) : 0;
  return static_cast<std::size_t>(std::max(index, 0));
}

std::string memory_line(const char* label, std::int64_t mb, int device) {
  // snprintf cuts the row at 159 characters, so a long label loses its tail instead of overrunning
  // the buffer. The number is right-aligned in five places: 12 gives "   12 MB".
  char row[160];
  std::snprintf(row, sizeof(row), "%s%5d MB [device %d]\n", label, static_cast<int>(mb), device);
  return row;
}

}  // namespace

void GpuSolver::set_cg_record(const ConjugateGradientInitParam& record) {
  cg_record_ = std::make_unique<ConjugateGradientInitParam>(record);
}

void GpuSolver::set_time_integration_record(const TimeIntegrationInitParam& record) {
  integration_record_ = std::make_unique<TimeIntegrationInitParam>(record);
}

// A module exists only if its record was set beforehand, and every later call tests the module
// pointer for null instead of the record. The chosen index is stored because start, the per-step
// calls and release must all reach the same worker.
void GpuSolver::build_integration_modules(GpuMemoryEstimate& need) {
  if (cg_record_ != nullptr) {
    cg_worker_ = integration_worker_index(*this, device_lists_);
    cg_ = std::make_unique<ConjugateGradient>(*cg_record_, flags_, peer_copy_switch_, info_path_);
    cg_->allocate(false);
    need.mass_scaling = static_cast<std::int64_t>(gpu_estimate_mb(ConjugateGradient::source_file()));
  }
  if (integration_record_ != nullptr) {
    integration_worker_ = integration_worker_index(*this, device_lists_);
    integration_ = std::make_unique<TimeIntegration>(*integration_record_, flags_, info_path_);
    integration_->allocate_device_arrays(false);
    need.time_integration = static_cast<std::int64_t>(gpu_estimate_mb(TimeIntegration::source_file()));
  }
}

// Both modules go through the same order on their own worker thread: set up, take the device plan,
// then upload. The lambdas capture a raw pointer because the solver keeps ownership, and the plan
// is copied so that the task carries its own.
void GpuSolver::start_integration_modules() {
  if (cg_ != nullptr) {
    ThreadWorker& w = *workers_[cg_worker_];
    ConjugateGradient* m = cg_.get();
    const DevicePlan plan = plans_[cg_worker_];
    w.set_location(__FILE__, __LINE__);
    w.run([m] { return m->init(); });
    w.run([m, plan] { return m->plan(plan); });
    w.run([m] { return m->upload_structure(); });
  }
  if (integration_ != nullptr) {
    ThreadWorker& w = *workers_[integration_worker_];
    TimeIntegration* m = integration_.get();
    const DevicePlan plan = plans_[integration_worker_];
    w.set_location(__FILE__, __LINE__);
    w.run([m] { return m->setup_task(); });
    w.run([m, plan] { return m->plan_task(plan); });
    w.run([m] { return m->upload_task(); });
  }
}

void GpuSolver::integration_memory_rows(const GpuMemoryEstimate& need) {
  if (cg_ != nullptr)
    info_text_ << memory_line("  Selective mass scaling: ", need.mass_scaling, workers_[cg_worker_]->device());
  if (integration_ != nullptr)
    info_text_ << memory_line("  Time integration:       ", need.time_integration,
                              workers_[integration_worker_]->device());
}

// The per-step calls of the nodal-update module run on the main thread with
// its device selected.
void GpuSolver::update_coordinates(const CoordinateUpdateParam& record, bool eroded) {
  if (integration_ == nullptr || integration_->hexc_count() <= 0) return;
  gpu_select_device(workers_[integration_worker_]->device());
  // After erosion the material codes go to the device first, so that the coordinate update works
  // with the new codes. The three calls that follow are one sequence: inputs up, compute, results
  // down.
  if (eroded) integration_->upload_material_codes();
  integration_->update_coordinates_send(record);
  integration_->update_coordinates_compute(record);
  integration_->update_coordinates_receive(record);
}

void GpuSolver::distribute_forces(const ForceDistributionParam& record) {
  if (integration_ == nullptr || integration_->hexc_count() <= 0) return;
  gpu_select_device(workers_[integration_worker_]->device());
  integration_->distribute_forces(record);
}

void GpuSolver::integration_wait() {
  if (integration_ == nullptr) return;
  // CUDA keeps the current device per host thread, so the selection is made again before each
  // direct call into the module.
  gpu_select_device(workers_[integration_worker_]->device());
  integration_->wait();
}

void GpuSolver::regular_mass_scaling(const RegularMassScalingParam& record) {
  if (integration_ == nullptr || integration_->node_count() <= 0) return;
  ThreadWorker& w = *workers_[integration_worker_];
  TimeIntegration* m = integration_.get();
  w.set_location(__FILE__, __LINE__);
  // The force copy is queued on the worker while this thread runs the mass scaling itself, so the
  // two can overlap. The record is captured by value, and the wait at the end keeps the method
  // from returning with the copy still queued.
  w.push([m, record] { return m->copy_forces_task(record); });
  gpu_select_device(w.device());
  m->regular_mass_scaling(record);
  w.wait();
}

void GpuSolver::cg_set_matrix_values(const float* values) {
  if (cg_ == nullptr || values == nullptr) return;
  ConjugateGradient* m = cg_.get();
  workers_[cg_worker_]->set_location(__FILE__, __LINE__);
  // Only the pointer is captured, so the caller's array must stay valid until the task has read
  // it.
  workers_[cg_worker_]->run([m, values] { return m->set_values(values); });
}

CgOutcome GpuSolver::cg_solve(const ConjugateRuntimeParam& record) {
  if (cg_ == nullptr) return {};
  ConjugateGradient* m = cg_.get();
  workers_[cg_worker_]->set_location(__FILE__, __LINE__);
  workers_[cg_worker_]->run([m, record] { return m->solve(record); });
  // The outcome is read from the module after the task, so this relies on run having finished the
  // solve. Without a solver module the caller gets a default-constructed outcome.
  return m->last_outcome();
}

float GpuSolver::print_integration_timing() {
  if (cg_ == nullptr && integration_ == nullptr) return 0.0f;
  const float integration = integration_ != nullptr ? integration_->total_seconds() : 0.0f;
  const float mass_scaling = cg_ != nullptr ? cg_->total_seconds() : 0.0f;
  char row[96];
  // One row covers both modules: 1.5 s of integration and 0.25 s of mass scaling print as 1.750,
  // which is also the returned value. The modules' own rows follow it.
  std::snprintf(row, sizeof(row), "  %-22s%10.3f\n", "Time integration",
                static_cast<double>(integration + mass_scaling));
  write_info_text(info_path_, row, "a");
  if (integration_ != nullptr) integration_->print_timing();
  if (cg_ != nullptr) cg_->print_timing();
  return integration + mass_scaling;
}

void GpuSolver::release_integration_modules() {
  if (workers_.empty()) return;
  if (cg_ != nullptr) {
    ConjugateGradient* m = cg_.get();
    // Device memory is released on the worker that set the module up, and before reset destroys
    // the object the task points to. The null pointer left behind makes a repeated release skip
    // the module and the per-step calls return early.
    workers_[cg_worker_]->run([m] { return m->release(); });
    cg_.reset();
  }
  if (integration_ != nullptr) {
    TimeIntegration* m = integration_.get();
    workers_[integration_worker_]->run([m] { return m->free_device_arrays(); });
    m->release_host_buffers();
    integration_.reset();
  }
}
