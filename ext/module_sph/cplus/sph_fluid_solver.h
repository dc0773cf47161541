// The SPH engine on the host: weakly compressible particles advanced by one
// explicit step at a time, in the Classic form (artificial viscosity, also
// the renormalised and the symplectic forms, which mark the free surface or
// take the kernel-summed density every step) or the acoustic forms
// (interface pressure between particle pairs). Solid particles (the solid
// formulations) carry a stress tensor that their part's material law
// updates from the velocity gradient.
//
// Each step sorts the active particles into a uniform grid by a counting
// sort (O(n), no allocation after the first steps), gathers every
// particle's interactions from the cells around it and from the mirror
// images behind the walls, then integrates velocity, position, density and
// internal energy in place in the solver core's arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ext/gpu/src/module_timing.h"
#include "ext/module_sph/cplus/sph_eos_parts.h"
#include "ext/module_sph/cplus/sph_fluid_points.h"
#include "ext/module_sph/cplus/sph_fragment_search.h"
#include "ext/module_sph/cplus/sph_kernels.h"
#include "ext/module_sph/cplus/sph_solid_law.h"
#include "ext/module_sph/cplus/sph_solid_points.h"

namespace sph_module {

class SphDeviceStep;

// What the engine keeps from its creation.
struct SphModuleSettings {
  std::int32_t n = 0;            // particles
  std::int32_t nparts = 0;       // SPH part lines
  std::int32_t dim = 3;
  std::int32_t formulation = 1;  // 1 Classic, 1006 default
  float cell_size = 0.0f;        // twice the largest smoothing length
  float factor = 0.0f;
  double wall_pos[6] = {};       // x-min, y-min, z-min, x-max, y-max, z-max
  std::int32_t wall_type[6] = {};
  std::int32_t wall_code = 0;    // symmetry planes forcing lower walls
  const float* prop = nullptr;   // 60 per part, read at creation
  bool emitter_on = false;       // some particle waits for the emitter (status 2)
  // Per part line the material law of its particles (type 0 or a fluid:
  // no strength); null for a model of fluids only.
  const SolidLaw* laws = nullptr;
  std::int32_t nhist = 0;        // history columns of the particles
  // Per part line its equation of state (null: none has one); a part with
  // one is advanced in the solid sequence, which carries each particle's
  // own pressure.
  const SphEosPart* eos = nullptr;
  // The device of the GPU solver object the particle phases run on (-1: the
  // host, with the OpenMP team).
  int device = -1;
  bool fragments = false;        // fragment output: the last six history columns
  // History columns the material laws write from the first (at most five:
  // effective stress, plastic strain, damage, temperature, strain rate).
  std::int32_t law_columns = 5;
};

// The step's inputs and outputs (arrays 0-based).
struct SphStepRecord {
  float* coord = nullptr;  // x, y, z, h
  float* velo = nullptr;   // vx, vy, vz, mass
  float* pres = nullptr;
  float* eint = nullptr;
  float* density = nullptr;
  float* free_surface = nullptr;
  std::int32_t* fail = nullptr;
  const std::int32_t* geo = nullptr;  // 1-based part line
  double* accel_prev = nullptr;       // 3 per particle: acceleration of the last step
  // 3 per particle what the fluid drift left for the next step (kick_drift),
  // then 1 per particle what the fluid density left (fluid_integrate_point),
  // then the model's 3 per-axis force scales (measure_axis_scales; 0 until
  // measured); null for none.
  double* drift_rest = nullptr;
  // 4 per particle: words 1 to 3 the external force on the particle in this
  // step (the structure contact's reaction); null for none.
  const float* force = nullptr;
  // Solid particles: the state block of each particle (kSolidStateStride
  // values), the stress (6 columns of n) and the history columns (nhist
  // columns of n) the results read.
  double* solid_state = nullptr;
  float* stress = nullptr;
  float* history = nullptr;
  double dt = 0.0, time = 0.0;
  // A result state follows this step: the solid particles' fragments are
  // searched (with fragment output on).
  bool output_due = false;
  double gravity[3] = {};  // acceleration along x, y, z
  float energy_out = 0.0f;
  double dt_out = 0.0;
  double gravity_work = 0.0;  // work of gravity in this step
  // Kinetic and internal energy of the particles that joined the fluid in
  // this step (released by the emitter, switched on by their part's
  // activation window) less that of the particles switched off: booked as
  // external work.
  double entering_energy = 0.0;
};

class SphFluidSolver {
 public:
  SphFluidSolver(const SphModuleSettings& settings, const std::string& path, int threads);
  ~SphFluidSolver();
  // Whether the particle phases run on a device.
  bool on_device() const { return device_ != nullptr; }
  void step(SphStepRecord& r);
  // Timing table to the info file and the console.
  void finish();
  std::int64_t memory_bytes() const;

 private:
  void build_grid(const SphStepRecord& r, float hmax);
  // The records of the fluid phases' shared bodies over the step's arrays:
  // the cell-ordered copies, and the particle arrays of the integration.
  FluidSortParams sort_params(const SphStepRecord& r);
  FluidIntegrateParams integrate_inputs(const SphStepRecord& r) const;
  // The neighbour walk's settings for the largest smoothing length hmax
  // (no laminar viscosity) and the cell-ordered copies on the host.
  MomentumParams momentum_params(float hmax) const;
  SortedParticles sorted_particles();
  void activation_windows(SphStepRecord& r);
  void switch_part(SphStepRecord& r, int p, std::int32_t set);
  void emitter_step(SphStepRecord& r, float dt);
  // The step of a model with solid parts: forces from the stress tensor,
  // strength from the material laws.
  void solid_step(SphStepRecord& r, std::int32_t active, float hmax);
  void init_solid_states(SphStepRecord& r);
  // Takes the per-axis force scale kept after the particles' drift and
  // density remainders, or measures it on the particles as they stand.
  void measure_axis_scales(const SphStepRecord& r, std::int32_t active, float hmax);
  // The fragments of the solid particles at the end of the step.
  void fragment_step(SphStepRecord& r);

  SphModuleSettings s_;
  std::string info_path_;
  ModuleTiming timing_[4];  // sort, density, momentum, integration
  std::vector<PartNumerics> numerics_;
  std::vector<float> rho0_, bulk_, sound_, floor_, t_on_, t_off_;
  float gradient_scale_ = 1.0f;
  // The per-axis scale of the fluid pair forces (MomentumParams::axis_scale)
  // and whether this solver has taken it yet (measure_axis_scales).
  float axis_scale_[3] = {1.0f, 1.0f, 1.0f};
  bool axis_scale_known_ = false;
  // The kernel sum of the neighbours' volumes from which a particle's
  // density is smoothed.
  float full_neighbourhood_ = 0.0f;
  std::vector<SolidLaw> laws_;
  std::vector<SolidLawConstants> law_constants_;  // per part line, read by the point updates
  std::vector<char> strength_;  // per part line: its particles carry stress
  std::vector<SphEosPart> eos_;  // per part line: its equation of state
  bool solid_ = false;          // some part line carries stress
  // The emitter: its part line (0-based, -1 for none), the axis and sense
  // (+1 or -1) it emits along and the speed of the released particles.
  std::int32_t emitter_line_ = -1;
  int emitter_axis_ = 0;
  float emitter_sense_ = 1.0f;
  float emitter_speed_ = 0.0f;
  bool wall_on_[6] = {};
  float wall_[6] = {};
  // Scratch of the step, sized once.
  SphGrid grid_;
  std::vector<std::int32_t> cell_, cell_start_, order_, spart_;
  std::vector<float> spos_, svel_, srho_, spres_, ssound_, svolume_, sterm_;
  std::vector<ParticleRates> rates_;
  std::vector<SolidRates> solid_rates_;
  std::vector<std::int32_t> refused_;  // per particle: its damage step was refused
  std::vector<float> solid_grad_;       // per particle: the velocity gradient its law reads
  std::vector<float> sstress_;
  std::vector<float> sshare_;        // artificial viscosity shares of the solid particles
  std::vector<float> sartificial_;  // artificial stress terms (solid formulation), empty when none
  float inv_shape_spacing_ = 0.0f;
  std::vector<double> dt_particle_, dissipation_, gravity_work_;
  // The device copies and kernels of the particle phases; null on the host.
  std::unique_ptr<SphDeviceStep> device_;
  FragmentScratch fragment_scratch_;
};

}  // namespace sph_module
