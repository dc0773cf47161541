// The solver object's side of the device particle module: creation from
// the particle domain, placement on the particle device, the memory row,
// the set-up tasks, the step and the release.
#include <memory>

#include "ext/gpu/src/contact_module.h"
#include "ext/gpu/src/particles_module.h"
#include "ext/gpu/src/quentar_solver.h"

void GpuSolver::init_particles(const ParticlesInitParam& record) {
  particles_ = std::make_unique<Particles>(record, flags_, peer_copy_switch_, info_path_);
  ++module_count_;
}

// The particle device is the first device of list 2 in use, else the first
// device of the plan; a list none of whose devices is in use is a device
// the run cannot reach.
void GpuSolver::build_particle_modules(GpuMemoryEstimate& need) {
  if (particles_ == nullptr) return;
  const int device = particle_device();
  if (device < 0) gpu_report_devices_busy("Particles");
  particle_worker_ = static_cast<std::size_t>(plan_index(device));
  particles_->allocate_device(false);
  need.particles = static_cast<std::int64_t>(gpu_estimate_mb(Particles::source_file()));
  // A particle module that couples the structure itself, in a run without
  // the device contact, keeps the polygons on its own device.
  if (particles_->coupling() && poly_ == nullptr && polygon_record_ != nullptr) {
    own_polygons_ = true;
    contact_worker_ = particle_worker_;
    poly_ = std::make_unique<Poly>(*polygon_record_, info_path_);
    poly_->allocate_device(false);
    need.polygon = static_cast<std::int64_t>(gpu_estimate_mb(Poly::source_file()));
  }
}

void GpuSolver::start_particle_modules() {
  if (particles_ == nullptr) return;
  ThreadWorker& w = *workers_[particle_worker_];
  Particles* m = particles_.get();
  const DevicePlan plan = plans_[particle_worker_];
  Poly* poly = poly_.get();
  double* forces = force_buffers_[particle_worker_];
  const bool own = own_polygons_;
  w.set_location(__FILE__, __LINE__);
  if (own) {
    double* coordinates = coordinate_buffers_[particle_worker_];
    w.run([poly] { return poly->init(); });
    w.run([poly, coordinates] { return poly->bind_coordinates(coordinates); });
  }
  w.run([m] { return m->allocate(); });
  w.run([m, plan] { return m->setup_task(plan); });
  w.run([m, poly, forces, own] { return m->bind_structure(poly, forces, own); });
}

void GpuSolver::particle_step(const ParticlesPPCollisionParam& record) {
  if (particles_ == nullptr || workers_.empty()) return;
  Particles* m = particles_.get();
  ThreadWorker& w = *workers_[particle_worker_];
  w.set_location(__FILE__, __LINE__);
  w.run([m, record] { return m->step(record); });
}

void GpuSolver::release_particle_modules() {
  if (particles_ == nullptr) return;
  if (particle_worker_ < workers_.size()) {
    Particles* m = particles_.get();
    workers_[particle_worker_]->run([m] { return m->release(); });
    if (own_polygons_ && poly_ != nullptr) {
      Poly* poly = poly_.get();
      workers_[particle_worker_]->run([poly] { return poly->release(); });
    }
  }
  particles_.reset();
  if (own_polygons_) poly_.reset();
  own_polygons_ = false;
}
