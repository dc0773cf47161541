#include "ext/module_sph/cplus/sph_fluid_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "core/database/timers.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_device_step.h"
#include "ext/module_sph/cplus/sph_part_words.h"
#include "ext/module_sph/cplus/sph_solid_phases.h"
#include "core/materials/damage.h"

namespace sph_module {
namespace {

// Particles from which a phase runs on the thread team: below, waking a
// team costs more than the work.
constexpr std::int32_t kParallelParticles = 5000;
using namespace sph_part_words;
// A part's density never drops below this share of its reference density.
constexpr float kDensityFloor = 0.01f;
// Every this many steps the densities are replaced by their kernel-smoothed
// values (the ratio of the mass and volume sums over the neighbourhood),
// which removes the layer-to-layer density noise of continuity SPH. Only
// the densities change: velocities and energies, hence the energy balance,
// are untouched.
// The mean takes the neighbours' densities at the particle's hydrostatic
// level, so that the mean of a column at rest is the particle's own
// density, and only the particles whose volume sum misses less than
// kMissingShare of a full lattice's are smoothed: a particle whose kernel
// reaches the free surface rests at a density off the hydrostatic one (its
// kernel is cut), and pulling it to the mean at every smoothing would lift
// the column a little each time (the continuity densities do not come back
// with the positions), its lift paid from the internal energy.
constexpr std::int32_t kDensitySmoothingSteps = 30;
constexpr float kMissingShare = 0.005f;

const char* const kTimingRows[4] = {"sort", "density", "momentum", "integration"};

// Whether a particle's position, smoothing length, velocity, mass, density
// and pressure are all finite.
bool particle_finite(const SphStepRecord& r, std::int32_t i) {
  const float* x = r.coord + 4 * std::int64_t{i};
  const float* v = r.velo + 4 * std::int64_t{i};
  bool ok = std::isfinite(r.density[i]) && std::isfinite(r.pres[i]);
  for (int k = 0; k < 4; ++k) ok = ok && std::isfinite(x[k]) && std::isfinite(v[k]);
  return ok;
}

// The totals of a step, summed in particle order (the same for any team):
// the dissipated energy, the work of gravity and the stable step (NaN when a
// particle or the dissipation is not finite, 1e20 with no active particle).
void sum_step(SphStepRecord& r, std::int32_t n, std::int32_t active, const std::vector<double>& dissipation,
              const std::vector<double>& gravity_work, const std::vector<double>& dt_particle) {
  double dissipated = 0.0, work = 0.0, dt_min = std::numeric_limits<double>::infinity();
  bool ok = true;
  for (std::int32_t i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    dissipated += dissipation[u];
    work += gravity_work[u];
    if (r.fail[i] != 0) continue;
    ok = ok && particle_finite(r, i) && std::isfinite(r.eint[i]);
    dt_min = std::min(dt_min, dt_particle[u]);
  }
  r.energy_out = static_cast<float>(dissipated);
  r.gravity_work = work;
  r.dt_out = ok && std::isfinite(dissipated) ? (active > 0 ? dt_min : 1e20) : std::numeric_limits<double>::quiet_NaN();
}

// The formulations whose pairs interact through the acoustic interface
// pressure, and those that mark the particles of the free surface (the
// volume sum of the neighbourhood below three quarters).
bool riemann_formulation(int f) { return f == 6 || f == 1006; }
bool marks_free_surface(int f) { return f == 4 || f == 6 || f == 1006; }

// The name of the formulation the run uses. The solid formulations (1000
// and 1006, the default) give stress to the parts that carry it; with fluid
// parts alone they are the fluid schemes, and named so.
std::string formulation_line(int f, bool solid) {
  switch (f) {
    case 1: return "Classic SPH formulation";
    case 4: return "Renormalized SPH formulation";
    case 6: return "Gamma-SPH-ALE formulation";
    case 101: return "Symplectic SPH formulation";
    case 1000: return solid ? "Solid SPH formulation" : "SPH formulation (1000) for fluid parts only";
    default: return solid ? "Solid Gamma-SPH-ALE formulation" : "Gamma-SPH-ALE formulation (1006) for fluid parts only";
  }
}

struct TimerScope {
  TimerSlot* slot;
  explicit TimerScope(ModuleTiming& t) : slot(t.compute_timer) { module_timer_start(slot); }
  // Times nothing when `on` is false (the device path times its own
  // transfers and kernels).
  TimerScope(ModuleTiming& t, bool on) : slot(on ? t.compute_timer : nullptr) {
    if (slot != nullptr) module_timer_start(slot);
  }
  ~TimerScope() {
    if (slot != nullptr) timer_stop_record(*slot);
  }
};

}  // namespace

SphFluidSolver::SphFluidSolver(const SphModuleSettings& settings, const std::string& path, int threads)
    : s_(settings), info_path_(path + "sph.info") {
  for (auto& t : timing_) module_timing_init(t, info_path_);
  if (s_.formulation != 1006) std::printf("SPH formulation: %i\n", s_.formulation);
  const int np = std::max(0, s_.nparts);
  numerics_.resize(static_cast<std::size_t>(np));
  for (auto* v : {&rho0_, &bulk_, &sound_, &floor_, &t_on_, &t_off_}) v->resize(static_cast<std::size_t>(np));
  for (int p = 0; p < np; ++p) {
    const float* w = s_.prop + std::int64_t{kStride} * p;
    const auto u = static_cast<std::size_t>(p);
    rho0_[u] = w[kDensity];
    bulk_[u] = w[kBulkModulus];
    sound_[u] = std::sqrt(w[kBulkModulus] / w[kDensity]);
    floor_[u] = w[kPressureFloor];
    t_on_[u] = w[kActivate];
    t_off_[u] = w[kDeactivate];
    numerics_[u] = PartNumerics{w[kAlpha], w[kBeta], w[kViscosity]};
  }
  // Part lines whose particles carry stress: the law's defaults go into the
  // engine's copy of the record (a scratch block takes the point's start
  // values), and the sound speed is that of a longitudinal wave.
  laws_.assign(static_cast<std::size_t>(np), SolidLaw{});
  strength_.assign(static_cast<std::size_t>(np), 0);
  law_constants_.assign(static_cast<std::size_t>(np), SolidLawConstants{});
  for (int p = 0; p < np && s_.laws != nullptr; ++p) {
    const auto u = static_cast<std::size_t>(p);
    laws_[u] = s_.laws[p];
    if (!solid_law_supported(laws_[u].type)) continue;
    strength_[u] = 1;
    solid_ = true;
    double scratch[kSolidStateStride];
    solid_point_init(laws_[u], scratch);
    law_constants_[u] = solid_law_constants(laws_[u]);
    const float* w = s_.prop + std::int64_t{kStride} * p;
    const float g = w[kShearModulus];
    if (g > 0.0f && std::isfinite(g)) sound_[u] = std::sqrt((w[kBulkModulus] + 4.0f / 3.0f * g) / w[kDensity]);
  }
  // Part lines of an equation of state: an explosive charge's sound speed
  // is at least that of its burnt products at the reference state.
  eos_.assign(static_cast<std::size_t>(np), SphEosPart{});
  for (int p = 0; p < np && s_.eos != nullptr; ++p) {
    const auto u = static_cast<std::size_t>(p);
    eos_[u] = s_.eos[p];
    if (eos_[u].code == kEosNone || strength_[u] != 0) continue;
    solid_ = true;
    sound_[u] = std::max(sound_[u], sph_eos_reference_sound(eos_[u], rho0_[u]));
  }
  // Walls of type 1 or 3, and the lower walls the symmetry planes force.
  for (int k = 0; k < 6; ++k) {
    wall_on_[k] = s_.wall_type[k] == 1 || s_.wall_type[k] == 3;
    wall_[k] = static_cast<float>(s_.wall_pos[k]);
  }
  static constexpr int kForced[8] = {0, 1, 2, 4, 3, 6, 5, 7};  // bits x, y, z of the code
  const int forced = s_.wall_code >= 0 && s_.wall_code <= 7 ? kForced[s_.wall_code] : 0;
  for (int k = 0; k < 3; ++k) {
    if ((forced >> k & 1) == 0) continue;
    wall_on_[k] = true;
    wall_[k] = std::max(wall_[k], 0.0f);
  }
  // The emitter's part line carries its side: 1, 2, 3 emit along +x, +y, +z
  // (the reservoir's particles are numbered from the upper face down), 4, 5,
  // 6 along -x, -y, -z (numbered from the lower face up).
  if (s_.emitter_on) {
    std::printf("Emitter activated\n");
    for (int p = 0; p < np && emitter_line_ < 0; ++p) {
      const float* w = s_.prop + std::int64_t{kStride} * p;
      const int side = static_cast<int>(w[kEmitterSide]);
      if (side < 1 || side > 6) continue;
      emitter_line_ = p;
      emitter_axis_ = (side - 1) % 3;
      emitter_sense_ = side <= 3 ? 1.0f : -1.0f;
      emitter_speed_ = w[kEmitterSpeed];
    }
  }
  gradient_scale_ = lattice_gradient_scale(std::clamp(s_.dim, 1, 3), s_.factor);
  full_neighbourhood_ = (1.0f - kMissingShare) * lattice_kernel_sum(std::clamp(s_.dim, 1, 3), s_.factor);
  const auto n = static_cast<std::size_t>(std::max(0, s_.n));
  cell_.resize(n);
  order_.resize(n);
  spart_.resize(n);
  spos_.resize(4 * n);
  svel_.resize(4 * n);
  srho_.resize(n);
  spres_.resize(n);
  ssound_.resize(n);
  svolume_.resize(n);
  sterm_.resize(n);
  rates_.resize(n);
  if (solid_) {
    solid_rates_.resize(n);
    refused_.assign(n, 0);
    solid_grad_.resize(9 * n);
    sstress_.resize(6 * n);
    sshare_.resize(n);
    // The solid formulation's artificial stress, at the kernel's value one
    // spacing (h / factor) away.
    const float q = s_.factor > 0.5f && s_.factor < 100.0f ? 1.0f / s_.factor : 0.0f;
    const float a = std::max(2.0f - q, 0.0f), b = std::max(1.0f - q, 0.0f);
    const float shape = 0.25f * a * a * a - b * b * b;
    if (s_.formulation == 1000 && q > 0.0f && shape > 0.0f) {
      inv_shape_spacing_ = 1.0f / shape;
      sartificial_.resize(6 * n);
    }
  }
  dt_particle_.resize(n);
  dissipation_.resize(n);
  gravity_work_.resize(n);

  std::string text = "[ SPH MODULE ]\n\n";
  const int dim = std::clamp(s_.dim, 1, 3);
  text += "  QUENTAR SPH " + std::to_string(dim) + "D module activated\n\n";
  text += "[ SPH FORMULATION ]\n\n";
  text += "  " + formulation_line(s_.formulation, solid_) + "\n\n";
  text += "[ GPU DEVICE(S) IN USE ]\n\n";
  // The particle phases run on the device of the GPU solver object when
  // there is one.
  if (s_.device >= 0) {
    device_ = std::make_unique<SphDeviceStep>(s_.device, s_.n, numerics_, rho0_, bulk_, sound_, floor_);
    if (solid_) device_->add_solid(strength_, law_constants_, eos_, s_.nhist, !sartificial_.empty());
    text += "  Using device: " + std::to_string(s_.device) + "\n\n";
  } else {
    text += "  Using device: host CPU, " + std::to_string(threads) + (threads == 1 ? " thread\n\n" : " threads\n\n");
  }
  write_info_text(info_path_, text, "w");
}

SphFluidSolver::~SphFluidSolver() = default;

std::int64_t SphFluidSolver::memory_bytes() const {
  // Host memory, per particle: the cell-ordered copies, the rates and the
  // step scratch; solid particles add their rates, stress, viscosity share
  // and artificial stress terms. A device run's copies are counted with the
  // device memory.
  const std::int64_t n = s_.n;
  const auto bytes = [](const auto& v) {
    return static_cast<std::int64_t>(v.capacity() * sizeof(typename std::decay_t<decltype(v)>::value_type));
  };
  return n * (4 * 4 + 16 + 16 + 12 + static_cast<std::int64_t>(sizeof(ParticleRates)) + 24) +
         4 * static_cast<std::int64_t>(cell_start_.capacity()) + bytes(solid_rates_) + bytes(sstress_) +
         bytes(sshare_) + bytes(sartificial_) + bytes(refused_) + bytes(solid_grad_);
}

void SphFluidSolver::build_grid(const SphStepRecord& r, float hmax) {
  const std::int32_t n = s_.n;
  float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
  float hi[3] = {-lo[0], -lo[1], -lo[2]};
  std::int32_t active = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (r.fail[i] != 0) continue;
    ++active;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], r.coord[4 * std::int64_t{i} + k]);
      hi[k] = std::max(hi[k], r.coord[4 * std::int64_t{i} + k]);
    }
  }
  if (active == 0) {
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = 0.0f;
  }
  // Cells of half the support (a neighbourhood is 5 x 5 x 5 cells, whose
  // x-rows lie contiguous in the sorted order, and holds about half the
  // candidates of 3 x 3 x 3 cells of the whole support); coarser when the
  // box would need more cells than a few per particle (a few particles
  // flung far away).
  float cell = std::max(0.5f * s_.cell_size, hmax);
  const double cap = std::max(64.0, 4.0 * n);
  for (int pass = 0; pass < 64; ++pass) {
    double total = 1.0;
    for (int k = 0; k < 3; ++k) total *= std::floor(static_cast<double>(hi[k] - lo[k]) / cell) + 1.0;
    if (total <= cap) break;
    cell *= static_cast<float>(std::max(1.1, std::cbrt(total / cap)));
  }
  grid_.cell = cell;
  std::int64_t total = 1;
  for (int k = 0; k < 3; ++k) {
    grid_.origin[k] = lo[k];
    grid_.count[k] = static_cast<std::int32_t>(std::floor((hi[k] - lo[k]) / cell)) + 1;
    total *= grid_.count[k];
  }
  // Counting sort of the active particles by cell, stable in particle order.
  cell_start_.assign(static_cast<std::size_t>(total) + 1, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    if (r.fail[i] != 0) {
      cell_[static_cast<std::size_t>(i)] = -1;
      continue;
    }
    const float* x = r.coord + 4 * std::int64_t{i};
    const std::int32_t c =
        (grid_.cell_of(2, x[2]) * grid_.count[1] + grid_.cell_of(1, x[1])) * grid_.count[0] + grid_.cell_of(0, x[0]);
    cell_[static_cast<std::size_t>(i)] = c;
    ++cell_start_[static_cast<std::size_t>(c) + 1];
  }
  for (std::int64_t c = 0; c < total; ++c) cell_start_[static_cast<std::size_t>(c) + 1] += cell_start_[static_cast<std::size_t>(c)];
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t c = cell_[static_cast<std::size_t>(i)];
    if (c < 0) continue;
    // cell_start_[c] is advanced while filling and restored afterwards.
    order_[static_cast<std::size_t>(cell_start_[static_cast<std::size_t>(c)]++)] = i;
  }
  for (std::int64_t c = total; c > 0; --c) cell_start_[static_cast<std::size_t>(c)] = cell_start_[static_cast<std::size_t>(c) - 1];
  cell_start_[0] = 0;
  // Cell-ordered copies of what the force phase reads (on the device path
  // the device gathers its own).
  const FluidSortParams sp = sort_params(r);
  if (!device_)
    for (std::int32_t sidx = 0; sidx < active; ++sidx) fluid_sort_point(sp, sidx);
}

namespace {
// The step record's particle arrays that the fluid and solid integrations
// both read and write.
template <class Params>
void point_at_step_arrays(Params& ip, const SphStepRecord& r) {
  ip.coord = r.coord, ip.velo = r.velo, ip.density = r.density, ip.eint = r.eint, ip.pres = r.pres;
  ip.free_surface = r.free_surface, ip.fail = r.fail, ip.geo = r.geo, ip.accel_prev = r.accel_prev;
  ip.force = r.force;
}
}  // namespace

FluidIntegrateParams SphFluidSolver::integrate_inputs(const SphStepRecord& r) const {
  FluidIntegrateParams ip;
  point_at_step_arrays(ip, r);
  ip.mark_surface = marks_free_surface(s_.formulation) ? 1 : 0;
  if (!solid_ && r.drift_rest != nullptr) {
    ip.drift_rest = r.drift_rest;
    ip.density_rest = r.drift_rest + 3 * std::int64_t{s_.n};
  }
  return ip;
}

MomentumParams SphFluidSolver::momentum_params(float hmax) const {
  MomentumParams mp;
  mp.grid = grid_;
  mp.support = 2.0f * hmax;
  mp.dim = s_.dim;
  mp.riemann = riemann_formulation(s_.formulation) ? 1 : 0;
  mp.gradient_scale = gradient_scale_;
  for (int k = 0; k < 3; ++k) mp.axis_scale[k] = axis_scale_[k];
  mp.laminar = 0;
  mp.parts = numerics_.data();
  return mp;
}

SortedParticles SphFluidSolver::sorted_particles() {
  SortedParticles sp;
  sp.pos = spos_.data();
  sp.vel = svel_.data();
  sp.rho = srho_.data();
  sp.pres = spres_.data();
  sp.sound = ssound_.data();
  sp.volume = svolume_.data();
  sp.pressure_term = sterm_.data();
  sp.part = spart_.data();
  sp.cell_start = cell_start_.data();
  return sp;
}

FluidSortParams SphFluidSolver::sort_params(const SphStepRecord& r) {
  FluidSortParams sp;
  sp.coord = r.coord;
  sp.velo = r.velo;
  sp.density = r.density;
  sp.pres = r.pres;
  sp.accel_prev = r.accel_prev;
  sp.geo = r.geo;
  sp.order = order_.data();
  sp.sound = sound_.data();
  sp.half_dt = 0.5f * static_cast<float>(r.dt);
  sp.spos = spos_.data();
  sp.svel = svel_.data();
  sp.srho = srho_.data();
  sp.spres = spres_.data();
  sp.ssound = ssound_.data();
  sp.svolume = svolume_.data();
  sp.sterm = sterm_.data();
  sp.spart = spart_.data();
  return sp;
}

// Switches a part's particles on (`set` 0) or off (1). The kinetic and
// internal energy of the particles that join the fluid counts as external
// work, that of the particles that leave it as negative work, so the
// energy balance stays flat while the part sums lose or regain them.
void SphFluidSolver::switch_part(SphStepRecord& r, int p, std::int32_t set) {
  double moved = 0.0;
  for (std::int32_t i = 0; i < s_.n; ++i) {
    if (r.geo[i] != p + 1 || r.fail[i] != 1 - set) continue;
    r.fail[i] = set;
    const float* v = r.velo + 4 * std::int64_t{i};
    const double v2 = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                      static_cast<double>(v[2]) * v[2];
    moved += static_cast<double>(v[3]) * (0.5 * v2 + static_cast<double>(r.eint[i]));
  }
  r.entering_energy += set == 0 ? moved : -moved;
}

void SphFluidSolver::activation_windows(SphStepRecord& r) {
  const double t = r.time, t_prev = sph_engine_scalars.time_prev;
  for (int p = 0; p < s_.nparts; ++p) {
    const auto u = static_cast<std::size_t>(p);
    int set = -1;
    if (t >= t_on_[u] && t_on_[u] > t_prev && t > 0.0) {
      std::printf("Activating SPH part %i\n", p);
      set = 0;
    }
    if (t >= t_off_[u] && t_prev < t_off_[u]) {
      std::printf("Deactivating SPH part %i\n", p);
      set = 1;
    }
    if (set >= 0) switch_part(r, p, set);
  }
}

// The emitter's reservoir is a block of waiting particles (status 2) that
// moves as a plug towards the emitting face at the emitter's speed. A
// particle whose coordinate along the emitting direction reaches the
// release plane (where the reservoir's leading layer stood at the start,
// half a spacing inside the face) joins the fluid with that velocity: the
// reservoir is emitted layer by layer, one layer every spacing / speed. The
// released particles' kinetic and internal energy is booked as external
// work. With `dt` 0 only the layers at the plane are released (the first
// batch, before the first step). The emitter runs while its part is
// inside its activation window.
void SphFluidSolver::emitter_step(SphStepRecord& r, float dt) {
  if (emitter_line_ < 0) return;
  const auto u = static_cast<std::size_t>(emitter_line_);
  if (!(r.time >= t_on_[u]) || r.time >= t_off_[u]) return;
  const float face = static_cast<float>(sph_engine_scalars.emitter_face);
  const float shift = emitter_sense_ * emitter_speed_ * dt;
  const int k = emitter_axis_;
  double injected = 0.0;
  bool released = false;
  for (std::int32_t i = 0; i < s_.n; ++i) {
    if (r.fail[i] != 2 || r.geo[i] != emitter_line_ + 1) continue;
    float* x = r.coord + 4 * std::int64_t{i};
    float* v = r.velo + 4 * std::int64_t{i};
    x[k] += shift;
    for (int j = 0; j < 3; ++j) v[j] = j == k ? emitter_sense_ * emitter_speed_ : 0.0f;
    if (!(emitter_sense_ * x[k] >= face)) continue;
    r.fail[i] = 0;
    released = true;
    for (int j = 0; j < 3; ++j) r.accel_prev[3 * std::int64_t{i} + j] = 0.0;
    injected += static_cast<double>(v[3]) *
                (0.5 * static_cast<double>(emitter_speed_) * emitter_speed_ + static_cast<double>(r.eint[i]));
  }
  r.entering_energy += injected;
  // The next step must be stable for the particles just released.
  if (released) {
    const float h = s_.prop[std::int64_t{kStride} * emitter_line_ + kSmoothing];
    const double step = 0.3 * h / (sound_[u] * (1.0 + 1.2 * numerics_[u].alpha) + emitter_speed_);
    if (step > 0.0) r.dt_out = std::min(r.dt_out, step);
  }
}

void SphFluidSolver::step(SphStepRecord& r) {
  SphEngineScalars& st = sph_engine_scalars;
  const std::int32_t n = s_.n;
  r.energy_out = 0.0f;
  r.gravity_work = 0.0;
  r.entering_energy = 0.0;
  if (r.time == 0.0) {
    st.dt0 = r.dt;
    st.time_prev = -r.dt;
    st.warned = 0;
    // Parts that start later wait inactive.
    for (int p = 0; p < s_.nparts; ++p) {
      if (!(t_on_[static_cast<std::size_t>(p)] > 0.0f)) continue;
      std::printf("Deactivating SPH part %i\n", p);
      switch_part(r, p, 1);
    }
  }
  if (r.time == 0.0 && emitter_line_ >= 0) {
    // The release plane is where the reservoir's leading layer stands now;
    // that layer is released before the first step.
    float lead = -std::numeric_limits<float>::max();
    for (std::int32_t i = 0; i < n; ++i) {
      if (r.fail[i] == 2 && r.geo[i] == emitter_line_ + 1)
        lead = std::max(lead, emitter_sense_ * r.coord[4 * std::int64_t{i} + emitter_axis_]);
    }
    st.emitter_face = lead;
    TimerScope t(timing_[0]);
    emitter_step(r, 0.0f);
  }
  const float dt = static_cast<float>(r.dt);
  float hmax = 0.0f;
  bool finite = std::isfinite(r.dt);
  std::int32_t active = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (r.fail[i] != 0) continue;
    ++active;
    hmax = std::max(hmax, r.coord[4 * std::int64_t{i} + 3]);
    finite = finite && particle_finite(r, i);
  }
  if (!finite) {
    r.dt_out = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  {
    TimerScope t(timing_[0]);
    build_grid(r, hmax);
  }
  if (solid_) {
    if (r.time == 0.0) init_solid_states(r);
    solid_step(r, active, hmax);
  } else {
  if (!axis_scale_known_) measure_axis_scales(r, active, hmax);
  const bool team = active >= kParallelParticles;
  // The symplectic form takes the kernel-summed density every step.
  const bool smooth = s_.formulation == 101 || (st.steps + 1) % kDensitySmoothingSteps == 0;
  // Force phase: every active particle gathers its neighbours and the mirror
  // images of its neighbourhood behind the walls within reach.
  {
    TimerScope t(timing_[2], !device_);
    MomentumParams mp = momentum_params(hmax);
    for (const PartNumerics& pn : numerics_) mp.laminar = mp.laminar != 0 || pn.viscosity > 0.0f ? 1 : 0;
    mp.levelled = smooth ? 1 : 0;
    for (int k = 0; k < 3; ++k) mp.level[k] = -static_cast<float>(r.gravity[k]);
    FluidForceParams fp;
    fp.mp = mp;
    fp.sp = sorted_particles();
    for (int k = 0; k < 6; ++k) {
      fp.wall_on[k] = wall_on_[k];
      fp.wall[k] = wall_[k];
    }
    for (int k = 0; k < 3; ++k) fp.g[k] = -static_cast<float>(r.gravity[k]);
    fp.order = order_.data();
    fp.rates = rates_.data();
    if (device_) {
      device_->force_phase(sort_params(r), fp, integrate_inputs(r), active,
                           static_cast<std::int64_t>(cell_start_.size()) - 1, timing_[2]);
    } else {
      // Particles by the wall gather their images too: blocks are dealt out
      // as threads become free. Each particle's rates are its own, so the
      // dealing does not change them.
#pragma omp parallel for schedule(dynamic, 256) if (team)
      for (std::int32_t sidx = 0; sidx < active; ++sidx) fluid_force_point(fp, sidx);
    }
  }
  // Integration: kick, drift, density and energy, pressure, stable step.
  {
    TimerScope t(timing_[3], !device_);
    float g[3] = {};
    for (int k = 0; k < 3; ++k) g[k] = -static_cast<float>(r.gravity[k]);
    FluidIntegrateParams ip = integrate_inputs(r);
    ip.rates = rates_.data();
    ip.rho0 = rho0_.data();
    ip.bulk = bulk_.data();
    ip.sound = sound_.data();
    ip.floor = floor_.data();
    ip.numerics = numerics_.data();
    for (int k = 0; k < 3; ++k) ip.g[k] = g[k];
    ip.dt = dt;
    ip.dt_double = r.dt;
    ip.no_step = std::numeric_limits<double>::infinity();
    ip.smooth = smooth ? 1 : 0;
    ip.density_floor = kDensityFloor;
    ip.full_neighbourhood = full_neighbourhood_;
    for (int k = 0; k < 6; ++k) {
      ip.wall_on[k] = wall_on_[k];
      ip.wall[k] = wall_[k];
    }
    ip.dt_particle = dt_particle_.data();
    ip.dissipation = dissipation_.data();
    ip.gravity_work = gravity_work_.data();
    if (device_) {
      device_->integrate(ip, timing_[3]);
    } else {
#pragma omp parallel for schedule(static) if (team)
      for (std::int32_t i = 0; i < n; ++i) fluid_integrate_point(ip, i);
    }
    sum_step(r, n, active, dissipation_, gravity_work_, dt_particle_);
  }
  }
  {
    TimerScope t(timing_[0]);
    emitter_step(r, dt);
    activation_windows(r);
  }
  if (solid_ && s_.fragments && r.output_due) fragment_step(r);
  if (st.warned == 0 && r.dt_out < st.dt0 * 1e-4) {
    std::printf("Warning, simulation time step has decreased of 4 orders of magnitude\n");
    st.warned = 1;
  }
  st.time_prev = r.time;
  ++st.steps;
}

// The lattice gradient scale makes the discrete gradient of a linear field
// exact inside a cubic lattice at the model's smoothing factor. A box that
// is not a whole number of spacings long is filled with a lattice
// stretched to fit, whose spacings then differ between the axes, and the
// smoothing length follows the largest: along the other axes the discrete
// gradient is off by up to a few per cent. Still water then rests at a
// density slope off the hydrostatic one, and the wall images and the
// levelled density smoothing, which both take the hydrostatic slope, add
// density by the floor at every smoothing: the column rises without end,
// its lift paid from the internal energy. The scale per axis is measured
// once on the particles of full neighbourhoods (wall images included) as
// they stand at the start, the lattice of the set-up: one constant per
// axis for every pair keeps the pair forces antisymmetric. It is kept in
// the restart data, so that a run continued from a dump goes on with the
// same forces; on a cubic lattice it stays 1.
void SphFluidSolver::measure_axis_scales(const SphStepRecord& r, std::int32_t active, float hmax) {
  axis_scale_known_ = true;
  double* kept = r.drift_rest != nullptr ? r.drift_rest + 4 * std::int64_t{s_.n} : nullptr;
  if (kept != nullptr && kept[0] > 0.0 && kept[1] > 0.0 && kept[2] > 0.0) {
    for (int k = 0; k < 3; ++k) axis_scale_[k] = static_cast<float>(kept[k]);
    return;
  }
  if (device_) {
    const FluidSortParams sp = sort_params(r);
    for (std::int32_t sidx = 0; sidx < active; ++sidx) fluid_sort_point(sp, sidx);
  }
  const MomentumParams mp = momentum_params(hmax);
  const SortedParticles sp = sorted_particles();
  double moment[3] = {0.0, 0.0, 0.0};
  std::int64_t full = 0;
  for (std::int32_t sidx = 0; sidx < active; ++sidx) {
    const float* x = sp.pos + 4 * std::int64_t{sidx};
    const float* v = sp.vel + 4 * std::int64_t{sidx};
    const float rho = sp.rho[sidx];
    float wsum = v[3] / rho * kernel_norm(mp.dim, x[3]), dsum = 0.0f;
    double m[3] = {0.0, 0.0, 0.0};
    const auto add = [&](const NeighbourPair& np) {
      const double w = -static_cast<double>(sp.volume[np.j]) * static_cast<double>(np.f);
      for (int k = 0; k < 3; ++k) m[k] += w * static_cast<double>(np.sep[k]) * static_cast<double>(np.sep[k]);
    };
    for_each_neighbour(mp, sp, x, x[3], static_cast<std::int32_t>(sidx), rho, wsum, dsum, add);
    for_each_wall_image(x, v, mp.support, wall_on_, wall_, [&](const float* q, const float*, const bool*) {
      for_each_neighbour(mp, sp, q, x[3], -1, rho, wsum, dsum, add);
    });
    if (!(wsum >= full_neighbourhood_)) continue;
    ++full;
    for (int k = 0; k < 3; ++k) moment[k] += m[k];
  }
  for (int k = 0; k < 3; ++k) {
    axis_scale_[k] = 1.0f;
    if (full == 0 || k >= s_.dim) continue;
    const double scale = static_cast<double>(full) / moment[k];
    // Within a ten-thousandth of 1 (a cubic lattice, rounding apart) the
    // forces stay as they are.
    if (scale > 0.5 && scale < 2.0 && std::fabs(scale - 1.0) > 1e-4) axis_scale_[k] = static_cast<float>(scale);
  }
  if (kept != nullptr)
    for (int k = 0; k < 3; ++k) kept[k] = axis_scale_[k];
}

void SphFluidSolver::fragment_step(SphStepRecord& r) {
  // The device path times its own transfers and passes.
  TimerScope t(timing_[3], !device_);
  // The grid of the particles where they stand now.
  float hmax = 0.0f;
  for (std::int32_t i = 0; i < s_.n; ++i)
    if (r.fail[i] == 0) hmax = std::max(hmax, r.coord[4 * std::int64_t{i} + 3]);
  build_grid(r, hmax);
  FragmentSearchInput in;
  in.n = s_.n;
  in.coord = r.coord;
  in.velo = r.velo;
  in.fail = r.fail;
  in.geo = r.geo;
  in.strength = strength_.data();
  in.nparts = static_cast<std::int32_t>(strength_.size());
  in.factor = s_.factor;
  in.grid = &grid_;
  in.cell = cell_.data();
  in.cell_start = cell_start_.data();
  in.order = order_.data();
  if (device_) {
    // The groups on the device, their records on the host.
    if (r.history == nullptr || s_.nhist < kFragmentColumns) return;
    device_->fragment_roots(in, fragment_scratch_.root, timing_[3]);
    sph_fragment_records(in, fragment_scratch_, r.history, s_.nhist);
  } else {
    sph_fragment_search(in, fragment_scratch_, r.history, s_.nhist);
  }
}

void SphFluidSolver::init_solid_states(SphStepRecord& r) {
  if (r.solid_state == nullptr) return;
  for (std::int32_t i = 0; i < s_.n; ++i) {
    const auto p = static_cast<std::size_t>(r.geo[i] - 1);
    double* state = r.solid_state + std::int64_t{kSolidStateStride} * i;
    if (strength_[p] != 0) solid_point_init(laws_[p], state);
    else for (int k = 0; k < kSolidStateStride; ++k) state[k] = 0.0;
  }
}

// Solid particles: every particle gathers the stress terms of its
// neighbours (and of their mirror images behind the walls) into its
// acceleration and its density and energy rates; then velocity and
// position advance, a second pass over the same neighbourhoods takes the
// velocity gradient of the advanced velocities, and the material law turns
// that gradient, corrected, into the new stress. Particles of a part
// without strength carry the pressure of their linear equation of state.
void SphFluidSolver::solid_step(SphStepRecord& r, std::int32_t active, float hmax) {
  const std::int32_t n = s_.n;
  const bool team = active >= kParallelParticles;
  const bool artificial = !sartificial_.empty();
  // Stress terms in cell order, from the stress of the last step, and the
  // artificial stress terms of the formulation that has them.
  SolidStressParams stress;
  stress.order = order_.data();
  stress.density = r.density;
  stress.pres = r.pres;
  stress.geo = r.geo;
  stress.solid_state = r.solid_state;
  stress.strength = strength_.data();
  stress.stress_term = sstress_.data();
  stress.share = sshare_.data();
  stress.artificial = artificial ? sartificial_.data() : nullptr;
  SolidForceParams fp;
  fp.mp = momentum_params(hmax);
  fp.sp = sorted_particles();
  fp.ss.stress_term = sstress_.data();
  fp.ss.artificial_term = stress.artificial;
  fp.ss.inv_shape_spacing = inv_shape_spacing_;
  fp.ss.viscosity_share = sshare_.data();
  for (int k = 0; k < 6; ++k) {
    fp.wall_on[k] = wall_on_[k];
    fp.wall[k] = wall_[k];
  }
  fp.order = order_.data();
  fp.strength = strength_.data();
  fp.rates = solid_rates_.data();
  SolidVelocityParams vp;
  vp.order = order_.data();
  vp.velo = r.velo;
  vp.svel = svel_.data();
  SolidIntegrateParams ip;
  point_at_step_arrays(ip, r);
  ip.rates = solid_rates_.data();
  ip.strength = strength_.data();
  ip.laws = law_constants_.data();
  ip.rho0 = rho0_.data();
  ip.bulk = bulk_.data();
  ip.sound = sound_.data();
  ip.floor = floor_.data();
  ip.numerics = numerics_.data();
  ip.eos = eos_.data();
  ip.solid_state = r.solid_state;
  ip.stress = r.stress;
  ip.history = r.history;
  ip.n = n;
  ip.history_columns = std::min<std::int32_t>(s_.nhist, std::clamp<std::int32_t>(s_.law_columns, 0, 5));
  for (int k = 0; k < 3; ++k) ip.g[k] = -static_cast<float>(r.gravity[k]);
  ip.dt = static_cast<float>(r.dt);
  ip.dt_double = r.dt;
  ip.time_end = r.time + r.dt;
  ip.no_step = std::numeric_limits<double>::infinity();
  ip.dim = s_.dim;
  ip.mark_surface = marks_free_surface(s_.formulation) ? 1 : 0;
  ip.density_floor = kDensityFloor;
  for (int k = 0; k < 6; ++k) {
    ip.wall_on[k] = wall_on_[k];
    ip.wall[k] = wall_[k];
  }
  ip.fields = damage_field_values();
  ip.refused = refused_.data();
  ip.grad = solid_grad_.data();
  ip.dt_particle = dt_particle_.data();
  ip.dissipation = dissipation_.data();
  ip.gravity_work = gravity_work_.data();
  if (device_) {
    device_->solid_step(sort_params(r), stress, fp, ip, integrate_inputs(r), active,
                        static_cast<std::int64_t>(cell_start_.size()) - 1,
                        timing_[2], timing_[3]);
  } else {
    {
      TimerScope t(timing_[2]);
#pragma omp parallel for schedule(static) if (team)
      for (std::int32_t sidx = 0; sidx < active; ++sidx) solid_stress_point(stress, sidx);
      // Particles by the wall gather their images too: blocks are dealt
      // out as threads become free. Each particle's rates are its own, so
      // the dealing does not change them.
#pragma omp parallel for schedule(dynamic, 256) if (team)
      for (std::int32_t sidx = 0; sidx < active; ++sidx) solid_force_point(fp, sidx);
    }
    {
      TimerScope t(timing_[3]);
#pragma omp parallel for schedule(static) if (team)
      for (std::int32_t i = 0; i < n; ++i) solid_kick_point(ip, i);
    }
    {
      // The velocity gradient of the kicked velocities, over the
      // neighbourhoods of the force phase.
      TimerScope t(timing_[2]);
#pragma omp parallel for schedule(static) if (team)
      for (std::int32_t sidx = 0; sidx < active; ++sidx) solid_velocity_point(vp, sidx);
#pragma omp parallel for schedule(dynamic, 256) if (team)
      for (std::int32_t sidx = 0; sidx < active; ++sidx) solid_gradient_point(fp, sidx);
    }
    TimerScope t(timing_[3]);
#pragma omp parallel for schedule(static) if (team)
    for (std::int32_t i = 0; i < n; ++i) solid_update_point(ip, i);
  }
  // A damage criterion that refused a particle's step ends the run, as for
  // a meshed body of the material.
  for (std::int32_t i = 0; i < n; ++i)
    if (refused_[static_cast<std::size_t>(i)] != 0) refuse_shear_strain();
  sum_step(r, n, active, dissipation_, gravity_work_, dt_particle_);
}

void SphFluidSolver::finish() {
  write_info_text(info_path_, "[ SPH TIMING INFO ]\n", "a");
  for (const bool to_file : {true, false}) {
    float total = 0.0f;
    for (const auto& t : timing_) total += t.total();
    char line[128];
    std::string text = "\n  --------------------------------------------------------------------\n"
                       "  MODULE                     TOTAL     COMPUTE        SEND     RECEIVE\n"
                       "  --------------------------------------------------------------------\n";
    std::snprintf(line, sizeof line, "  %-22s%10.3f\n", "SPH", static_cast<double>(total));
    text += line;
    for (int k = 0; k < 4; ++k) text += module_timing_row(timing_[k], to_file, kTimingRows[k]);
    std::snprintf(line, sizeof line, "  %-22s%10.3f\n\n", "Total time", static_cast<double>(total));
    text += line;
    if (to_file) {
      write_info_text(info_path_, text, "a");
    } else {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    }
  }
}

}  // namespace sph_module
