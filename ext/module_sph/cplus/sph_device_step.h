// The device path of the SPH engine: the particles' force phase and
// integration (of fluids, and of solids with their stress terms and
// material laws) and the group search of the fragment output run as
// kernels on one device of the GPU solver object, over device copies of
// the particle arrays. The host engine keeps the neighbour grid, the
// emitter, the activation windows, the step totals and the fragment
// numbering; each step it hands the cell-ordered particle data to the
// device, the kernels run the same per-particle bodies as the host loops
// (sph_fluid_points.h, sph_solid_phases.h, sph_fragment_search.h), and the
// results come back into the solver core's arrays, so a run on the device
// gives the numbers of the host run.
#pragma once

#include <cstdint>
#include <vector>

#include "ext/gpu/src/module_timing.h"
#include "ext/module_sph/cplus/sph_fluid_points.h"
#include "ext/module_sph/cplus/sph_fragment_search.h"
#include "ext/module_sph/cplus/sph_solid_phases.h"

namespace sph_module {

// The device the SPH engine runs on: the particle device the GPU solver
// object planned (the first of its particle list in use, else its first
// device); -1 without a solver object or before its devices are planned.
int choose_sph_device();

class SphDeviceStep {
 public:
  // Allocates the device copies of n particles and of the nparts part
  // values on `device`; memory failures end the run through the device
  // layer's checks (status 1).
  SphDeviceStep(int device, std::int32_t n, const std::vector<PartNumerics>& numerics,
                const std::vector<float>& rho0, const std::vector<float>& bulk, const std::vector<float>& sound,
                const std::vector<float>& floor);
  ~SphDeviceStep();
  SphDeviceStep(const SphDeviceStep&) = delete;
  SphDeviceStep& operator=(const SphDeviceStep&) = delete;

  int device() const { return device_; }
  std::int64_t bytes() const { return bytes_; }
  // The force phase of `active` particles: the particle arrays of `inputs`
  // (host) go to the device with the cell order of `sort` and the `cells` + 1
  // cell starts of `force`; the device gathers the cell-ordered copies and
  // runs the force kernel, whose rates stay on the device.
  void force_phase(const FluidSortParams& sort, const FluidForceParams& force, const FluidIntegrateParams& inputs,
                   std::int32_t active, std::int64_t cells, ModuleTiming& timing);
  // The integration of the n particles on the device copies and the rates
  // of the force phase; the particle arrays and the per-particle totals
  // come back into the host arrays of `host`.
  void integrate(const FluidIntegrateParams& host, ModuleTiming& timing);

  // A model with solid particles: per part line whether its particles
  // carry stress, the constants of its law and its equation of state, the
  // history columns of the particles and whether the formulation has
  // artificial stress.
  void add_solid(const std::vector<char>& strength, const std::vector<SolidLawConstants>& laws,
                 const std::vector<SphEosPart>& eos, std::int32_t nhist, bool artificial);
  // The step of a model with solid particles: the host arrays of `ip` (and
  // the cell order of `sort`, the cell starts of `force`) go to the device,
  // the stress terms, the force phase, the kick, the gradient pass of the
  // kicked velocities and the law's update run as kernels, and the particle
  // arrays, the solid state, stress and history columns and the
  // per-particle totals come back into the host arrays of `ip`.
  void solid_step(const FluidSortParams& sort, const SolidStressParams& stress, const SolidForceParams& force,
                  const SolidIntegrateParams& ip, const FluidIntegrateParams& inputs, std::int32_t active,
                  std::int64_t cells, ModuleTiming& force_timing, ModuleTiming& integrate_timing);

 // The groups of the fragment search on the device (a model with solid
  // particles): the grid of `in` goes to the device with the particles'
  // positions and states, label passes run until no label drops, and
  // `root` takes every particle's group root (the lowest particle of its
  // group), the roots the host's union gives.
  void fragment_roots(const FragmentSearchInput& in, std::vector<std::int32_t>& root, ModuleTiming& timing);

 private:
  // The device's cell-ordered copies and cell starts.
  SortedParticles device_sorted() const;
  // The force phase's and gradient pass's parameters over the device
  // copies (a model with solid particles).
  SolidForceParams device_force(const SolidForceParams& host) const;
  // Makes the device cell table hold `cells` + 1 starts.
  void reserve_cells(std::int64_t cells);
  // Sends the particle arrays of `inputs`, the cell order of the `active`
  // particles and the `cells` + 1 cell starts (the cell table grows as
  // needed).
  void send_particles(const FluidSortParams& sort, const std::int32_t* cell_start, const FluidIntegrateParams& inputs,
                      std::int32_t active, std::int64_t cells);
  // The cell-ordered copies of the `active` particles, gathered on the
  // device.
  void gather_sorted(const FluidSortParams& sort, std::int32_t active);
  void* alloc(std::int64_t count, int size);
  void upload(void* to, const void* from, std::int64_t bytes);
  void download(void* to, const void* from, std::int64_t bytes);
  // The fields the fluid and solid integrations share: pointed at the
  // device arrays before the launch, and fetched back after it.
  template <class Params>
  void point_integration_at_device(Params& p, const Params& host) const {
    p.coord = coord_, p.velo = velo_, p.density = density_, p.eint = eint_, p.pres = pres_;
    p.free_surface = surface_, p.fail = fail_, p.geo = geo_, p.accel_prev = accel_;
    p.force = host.force != nullptr ? force_ : nullptr;
    p.rho0 = rho0_, p.bulk = bulk_, p.sound = sound_, p.floor = floor_, p.numerics = numerics_;
    p.dt_particle = dt_particle_, p.dissipation = dissipation_, p.gravity_work = gravity_work_;
  }
  template <class Params>
  void fetch_integration(const Params& host, std::int64_t m) {
    download(host.coord, coord_, 16 * m);
    download(host.velo, velo_, 16 * m);
    download(host.density, density_, 4 * m);
    download(host.eint, eint_, 4 * m);
    download(host.pres, pres_, 4 * m);
    download(host.accel_prev, accel_, 24 * m);
    if (host.mark_surface != 0) download(host.free_surface, surface_, 4 * m);
    download(host.dt_particle, dt_particle_, 8 * m);
    download(host.dissipation, dissipation_, 8 * m);
    download(host.gravity_work, gravity_work_, 8 * m);
  }

  int device_ = -1;
  std::int32_t n_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t cell_capacity_ = 0;
  std::vector<void*> blocks_;
  // Part values.
  PartNumerics* numerics_ = nullptr;
  float *rho0_ = nullptr, *bulk_ = nullptr, *sound_ = nullptr, *floor_ = nullptr;
  // Cell-ordered copies of the force phase.
  float *spos_ = nullptr, *svel_ = nullptr, *srho_ = nullptr, *spres_ = nullptr, *ssound_ = nullptr;
  float *svolume_ = nullptr, *sterm_ = nullptr;
  std::int32_t *spart_ = nullptr, *order_ = nullptr, *cell_start_ = nullptr;
  ParticleRates* rates_ = nullptr;
  // Particle arrays of the integration and its per-particle totals.
  float *coord_ = nullptr, *velo_ = nullptr, *density_ = nullptr, *eint_ = nullptr, *pres_ = nullptr;
  float *surface_ = nullptr, *force_ = nullptr;
  std::int32_t *fail_ = nullptr, *geo_ = nullptr;
  double *accel_ = nullptr, *dt_particle_ = nullptr, *dissipation_ = nullptr, *gravity_work_ = nullptr;
  // 3 per particle the fluid drift's remainders (kick_drift), then 1 per
  // particle the fluid density's (fluid_integrate_point).
  double* drift_rest_ = nullptr;
  // Solid particles (add_solid).
  bool solid_ = false;
  std::int32_t history_columns_ = 0;
  char* strength_ = nullptr;
  SolidLawConstants* laws_ = nullptr;
  SphEosPart* eos_ = nullptr;
  double* solid_state_ = nullptr;
  float *stress_ = nullptr, *history_ = nullptr, *stress_term_ = nullptr, *share_ = nullptr;
  float* artificial_ = nullptr;  // null: the formulation has none
  SolidRates* solid_rates_ = nullptr;
  std::int32_t* refused_ = nullptr;
  float* grad_ = nullptr;
  // The fragment search (made at its first use).
  std::int32_t *cell_ = nullptr, *label_[2] = {nullptr, nullptr}, *changed_ = nullptr;
};

}  // namespace sph_module
