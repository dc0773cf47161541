#include "ext/module_sph/cplus/sph_fluid_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/database/timers.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_part_words.h"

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
// Particles near a free surface (volume sum below kFullNeighbourhood) keep
// their own density: the one-sided mean would lift it above the surface's.
constexpr std::int32_t kDensitySmoothingSteps = 30;
constexpr float kFullNeighbourhood = 0.95f;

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

// Hands every mirror image of a particle (position x, velocity v) in the
// walls within `support` of it to visit: on each axis none, the lower or the
// upper wall, every combination but the particle itself; an image takes the
// mirrored position and normal velocity, `flip` marks its mirrored axes.
template <class Visit>
inline void for_each_wall_image(const float* x, const float* v, float support, const bool* wall_on,
                                const float* wall, Visit&& visit) {
  int near[3][2];
  int options[3];
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    options[k] = 0;
    if (wall_on[k] && x[k] - wall[k] < support) near[k][options[k]++] = k;
    if (wall_on[3 + k] && wall[3 + k] - x[k] < support) near[k][options[k]++] = 3 + k;
    any = any || options[k] > 0;
  }
  if (!any) return;
  for (int a = 0; a <= options[0]; ++a)
    for (int b = 0; b <= options[1]; ++b)
      for (int c = 0; c <= options[2]; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        const int pick[3] = {a, b, c};
        float q[3], vi[3];
        bool flip[3];
        for (int k = 0; k < 3; ++k) {
          q[k] = x[k];
          vi[k] = v[k];
          flip[k] = pick[k] > 0;
          if (!flip[k]) continue;
          q[k] = 2.0f * wall[near[k][pick[k] - 1]] - x[k];
          vi[k] = -v[k];
        }
        visit(static_cast<const float*>(q), static_cast<const float*>(vi), static_cast<const bool*>(flip));
      }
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

// Kick and drift of one particle: the velocity takes the summed, gravity and
// applied accelerations (kept for the next step's output), the particle
// moves, and one that crossed a wall is put back with its normal velocity
// reversed (its kinetic energy kept). Returns the work of gravity.
inline double kick_drift(SphStepRecord& r, std::int32_t i, const float* accel, const float* g, float dt,
                         const bool* wall_on, const float* wall) {
  float* x = r.coord + 4 * std::int64_t{i};
  float* v = r.velo + 4 * std::int64_t{i};
  const float m = v[3];
  float vnew[3], work = 0.0f;
  float external[3] = {0.0f, 0.0f, 0.0f};
  if (r.force != nullptr && m > 0.0f) {
    for (int k = 0; k < 3; ++k) external[k] = r.force[4 * std::int64_t{i} + k] / m;
  }
  for (int k = 0; k < 3; ++k) {
    const float a = accel[k] + g[k] + external[k];
    r.accel_prev[3 * std::int64_t{i} + k] = a;
    vnew[k] = v[k] + dt * a;
    work += g[k] * 0.5f * (v[k] + vnew[k]);
  }
  for (int k = 0; k < 3; ++k) {
    v[k] = vnew[k];
    x[k] += dt * vnew[k];
    if (wall_on[k] && x[k] < wall[k]) {
      x[k] = 2.0f * wall[k] - x[k];
      v[k] = -v[k];
    }
    if (wall_on[3 + k] && x[k] > wall[3 + k]) {
      x[k] = 2.0f * wall[3 + k] - x[k];
      v[k] = -v[k];
    }
  }
  return static_cast<double>(m * work * dt);
}

// The formulations whose pairs interact through the acoustic interface
// pressure, and those that mark the particles of the free surface (the
// volume sum of the neighbourhood below three quarters).
bool riemann_formulation(int f) { return f == 6 || f == 1006; }
bool marks_free_surface(int f) { return f == 4 || f == 6 || f == 1006; }

const char* formulation_name(int f) {
  switch (f) {
    case 1: return "Classic SPH";
    case 4: return "Renormalized SPH";
    case 6: return "Gamma-SPH-ALE";
    case 101: return "Symplectic SPH";
    case 1000: return "Solid SPH";
    default: return "Solid Gamma-SPH-ALE";
  }
}

struct TimerScope {
  TimerSlot* slot;
  explicit TimerScope(ModuleTiming& t) : slot(t.compute_timer) { module_timer_start(slot); }
  ~TimerScope() { timer_stop_record(*slot); }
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
  for (int p = 0; p < np && s_.laws != nullptr; ++p) {
    const auto u = static_cast<std::size_t>(p);
    laws_[u] = s_.laws[p];
    if (!solid_law_supported(laws_[u].type)) continue;
    strength_[u] = 1;
    solid_ = true;
    double scratch[kSolidStateStride];
    solid_point_init(laws_[u], scratch);
    const float* w = s_.prop + std::int64_t{kStride} * p;
    const float g = w[kShearModulus];
    if (g > 0.0f && std::isfinite(g)) sound_[u] = std::sqrt((w[kBulkModulus] + 4.0f / 3.0f * g) / w[kDensity]);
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
    sstress_.resize(6 * n);
  }
  dt_particle_.resize(n);
  dissipation_.resize(n);
  gravity_work_.resize(n);

  std::string text = "[ SPH MODULE ]\n\n";
  const int dim = std::clamp(s_.dim, 1, 3);
  text += "  QUENTAR SPH " + std::to_string(dim) + "D module activated\n\n";
  text += "[ SPH FORMULATION ]\n\n";
  text += "  " + std::string(formulation_name(s_.formulation)) + " formulation\n\n";
  text += "[ GPU DEVICE(S) IN USE ]\n\n";
  text += "  Using device: host CPU, " + std::to_string(threads) + (threads == 1 ? " thread\n\n" : " threads\n\n");
  write_info_text(info_path_, text, "w");
}

std::int64_t SphFluidSolver::memory_bytes() const {
  // Per particle: the cell-ordered copies, the rates and the step scratch.
  const std::int64_t n = s_.n;
  return n * (4 * 4 + 16 + 16 + 12 + static_cast<std::int64_t>(sizeof(ParticleRates)) + 24) +
         4 * static_cast<std::int64_t>(cell_start_.capacity());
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
  // Cell-ordered copies of what the force phase reads.
  for (std::int32_t sidx = 0; sidx < active; ++sidx) {
    const std::int32_t i = order_[static_cast<std::size_t>(sidx)];
    const std::int32_t p = r.geo[i] - 1;
    // The velocities are kept half a step back: the force phase reads them
    // carried to the start of the step with the last step's acceleration,
    // so the energy equation sees the same velocity as the kinetic energy.
    const float half_dt = 0.5f * static_cast<float>(r.dt);
    for (int k = 0; k < 4; ++k) {
      spos_[4 * static_cast<std::size_t>(sidx) + k] = r.coord[4 * std::int64_t{i} + k];
      svel_[4 * static_cast<std::size_t>(sidx) + k] = r.velo[4 * std::int64_t{i} + k];
    }
    for (int k = 0; k < 3; ++k) {
      svel_[4 * static_cast<std::size_t>(sidx) + k] +=
          half_dt * static_cast<float>(r.accel_prev[3 * std::int64_t{i} + k]);
    }
    srho_[static_cast<std::size_t>(sidx)] = r.density[i];
    svolume_[static_cast<std::size_t>(sidx)] = r.velo[4 * std::int64_t{i} + 3] / r.density[i];
    sterm_[static_cast<std::size_t>(sidx)] = r.pres[i] / (r.density[i] * r.density[i]);
    spres_[static_cast<std::size_t>(sidx)] = r.pres[i];
    ssound_[static_cast<std::size_t>(sidx)] = sound_[static_cast<std::size_t>(p)];
    spart_[static_cast<std::size_t>(sidx)] = p;
  }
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
  const bool team = active >= kParallelParticles;
  // Force phase: every active particle gathers its neighbours and the mirror
  // images of its neighbourhood behind the walls within reach.
  {
    TimerScope t(timing_[2]);
    MomentumParams mp;
    mp.grid = grid_;
    mp.support = 2.0f * hmax;
    mp.dim = s_.dim;
    mp.riemann = riemann_formulation(s_.formulation) ? 1 : 0;
    mp.gradient_scale = gradient_scale_;
    mp.laminar = 0;
    for (const PartNumerics& pn : numerics_) mp.laminar = mp.laminar != 0 || pn.viscosity > 0.0f ? 1 : 0;
    mp.parts = numerics_.data();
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
    // Particles by the wall gather their images too: blocks are dealt out
    // as threads become free. Each particle's rates are its own, so the
    // dealing does not change them.
#pragma omp parallel for schedule(dynamic, 256) if (team)
    for (std::int32_t sidx = 0; sidx < active; ++sidx) {
      const float* x = spos_.data() + 4 * std::int64_t{sidx};
      const float* v = svel_.data() + 4 * std::int64_t{sidx};
      const float rho = srho_[static_cast<std::size_t>(sidx)], p = spres_[static_cast<std::size_t>(sidx)];
      const float c = ssound_[static_cast<std::size_t>(sidx)];
      const std::int32_t part = spart_[static_cast<std::size_t>(sidx)];
      ParticleRates out;
      // The particle's own share of the kernel sums.
      const float w0 = kernel_norm(mp.dim, x[3]);
      out.kernel_sum = v[3] / rho * w0;
      out.mass_kernel_sum = v[3] * w0;
      kernelSPHMomentum(mp, sp, x, v, x[3], v[3], rho, p, c, part, sidx, nullptr, out);
      for_each_wall_image(x, v, mp.support, wall_on_, wall_, [&](const float* q, const float* vi, const bool* flip) {
        kernelSPHMomentum(mp, sp, q, vi, x[3], v[3], rho, p, c, part, -1, flip, out);
      });
      rates_[static_cast<std::size_t>(order_[static_cast<std::size_t>(sidx)])] = out;
    }
  }
  // Integration: kick, drift, density and energy, pressure, stable step.
  {
    TimerScope t(timing_[3]);
    float g[3] = {};
    for (int k = 0; k < 3; ++k) g[k] = -static_cast<float>(r.gravity[k]);
    // The symplectic form takes the kernel-summed density every step.
    const bool smooth = s_.formulation == 101 || (st.steps + 1) % kDensitySmoothingSteps == 0;
#pragma omp parallel for schedule(static) if (team)
    for (std::int32_t i = 0; i < n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      dt_particle_[u] = std::numeric_limits<double>::infinity();
      dissipation_[u] = 0.0;
      gravity_work_[u] = 0.0;
      if (r.fail[i] != 0) continue;
      const ParticleRates& rt = rates_[u];
      const auto p = static_cast<std::size_t>(r.geo[i] - 1);
      gravity_work_[u] = kick_drift(r, i, rt.accel, g, dt, wall_on_, wall_);
      const float* x = r.coord + 4 * std::int64_t{i};
      const float* v = r.velo + 4 * std::int64_t{i};
      float rho = r.density[i];
      if (smooth && rt.kernel_sum > kFullNeighbourhood) rho = rt.mass_kernel_sum / rt.kernel_sum;
      rho += dt * rt.drho;
      rho = std::max(rho, kDensityFloor * rho0_[p]);
      r.density[i] = rho;
      r.eint[i] += dt * rt.de;
      r.pres[i] = std::max(bulk_[p] * (rho / rho0_[p] - 1.0f), floor_[p]);
      if (marks_free_surface(s_.formulation)) r.free_surface[i] = rt.kernel_sum < 0.75f ? 1.0f : 0.0f;
      dissipation_[u] = static_cast<double>(rt.dissipation) * r.dt;
      // Stable step: sound and particle speed, acceleration, laminar viscosity.
      const float h = x[3];
      const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      double step = 0.3 * h / (sound_[p] * (1.0 + 1.2 * numerics_[p].alpha) + speed);
      const float amag = std::sqrt(rt.accel[0] * rt.accel[0] + rt.accel[1] * rt.accel[1] + rt.accel[2] * rt.accel[2]);
      if (amag > 0.0f) step = std::min(step, 0.25 * std::sqrt(static_cast<double>(h) / amag));
      if (numerics_[p].viscosity > 0.0f) step = std::min(step, 0.125 * h * h * rho / numerics_[p].viscosity);
      dt_particle_[u] = step;
    }
    sum_step(r, n, active, dissipation_, gravity_work_, dt_particle_);
  }
  }
  {
    TimerScope t(timing_[0]);
    emitter_step(r, dt);
    activation_windows(r);
  }
  if (st.warned == 0 && r.dt_out < st.dt0 * 1e-4) {
    std::printf("Warning, simulation time step has decreased of 4 orders of magnitude\n");
    st.warned = 1;
  }
  st.time_prev = r.time;
  ++st.steps;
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
// acceleration, its density and energy rates and its velocity gradient;
// then velocity and position advance, and the material law turns the
// corrected velocity gradient into the new stress. Particles of a part
// without strength carry the pressure of their linear equation of state.
void SphFluidSolver::solid_step(SphStepRecord& r, std::int32_t active, float hmax) {
  const std::int32_t n = s_.n;
  const bool team = active >= kParallelParticles;
  const float dt = static_cast<float>(r.dt);
  // Stress terms in cell order, from the stress of the last step.
  for (std::int32_t sidx = 0; sidx < active; ++sidx) {
    const std::int32_t i = order_[static_cast<std::size_t>(sidx)];
    const float rho2 = r.density[i] * r.density[i];
    const double* sigma = r.solid_state + std::int64_t{kSolidStateStride} * i + 6;
    float* t = sstress_.data() + 6 * static_cast<std::size_t>(sidx);
    if (strength_[static_cast<std::size_t>(r.geo[i] - 1)] != 0) {
      for (int k = 0; k < 6; ++k) t[k] = static_cast<float>(sigma[k]) / rho2;
    } else {
      const float p = r.pres[i] / rho2;
      t[0] = t[1] = t[2] = -p;
      t[3] = t[4] = t[5] = 0.0f;
    }
  }
  {
    TimerScope t(timing_[2]);
    MomentumParams mp;
    mp.grid = grid_;
    mp.support = 2.0f * hmax;
    mp.dim = s_.dim;
    mp.riemann = riemann_formulation(s_.formulation) ? 1 : 0;
    mp.gradient_scale = gradient_scale_;
    mp.parts = numerics_.data();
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
    SolidSorted ss;
    ss.stress_term = sstress_.data();
#pragma omp parallel for schedule(dynamic, 256) if (team)
    for (std::int32_t sidx = 0; sidx < active; ++sidx) {
      const auto su = static_cast<std::size_t>(sidx);
      const float* x = spos_.data() + 4 * su;
      const float* v = svel_.data() + 4 * su;
      const float* a = sstress_.data() + 6 * su;
      const float rho = srho_[su], c = ssound_[su];
      const std::int32_t part = spart_[su];
      SolidRates out;
      const float w0 = kernel_norm(mp.dim, x[3]);
      out.base.kernel_sum = v[3] / rho * w0;
      out.base.mass_kernel_sum = v[3] * w0;
      kernelSPHSolidMomentum(mp, sp, ss, x, v, a, x[3], v[3], rho, c, part, sidx, nullptr, true, out);
      for_each_wall_image(x, v, mp.support, wall_on_, wall_, [&](const float* q, const float* vi, const bool* flip) {
        // The mirrored stress: a shear changes sign when one of its two axes
        // is mirrored.
        float ai[6];
        for (int k = 0; k < 6; ++k) ai[k] = a[k];
        if (flip[0] != flip[1]) ai[3] = -ai[3];
        if (flip[1] != flip[2]) ai[4] = -ai[4];
        if (flip[2] != flip[0]) ai[5] = -ai[5];
        // Whether the particle presses on every wall mirrored here (its
        // normal stress on the wall is not tensile).
        bool pressing = true;
        for (int k = 0; k < 3; ++k) pressing = pressing && (!flip[k] || a[k] <= 0.0f);
        kernelSPHSolidMomentum(mp, sp, ss, q, vi, ai, x[3], v[3], rho, c, part, -1, flip, pressing, out);
      });
      solid_rates_[static_cast<std::size_t>(order_[su])] = out;
    }
  }
  TimerScope t(timing_[3]);
  float g[3] = {};
  for (int k = 0; k < 3; ++k) g[k] = -static_cast<float>(r.gravity[k]);
  const double time_end = r.time + r.dt;
  const std::int32_t nhist = std::min<std::int32_t>(s_.nhist, 5);
#pragma omp parallel for schedule(static) if (team)
  for (std::int32_t i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    dt_particle_[u] = std::numeric_limits<double>::infinity();
    dissipation_[u] = 0.0;
    gravity_work_[u] = 0.0;
    if (r.fail[i] != 0) continue;
    const SolidRates& rt = solid_rates_[u];
    const auto p = static_cast<std::size_t>(r.geo[i] - 1);
    gravity_work_[u] = kick_drift(r, i, rt.base.accel, g, dt, wall_on_, wall_);
    const float* x = r.coord + 4 * std::int64_t{i};
    const float* v = r.velo + 4 * std::int64_t{i};
    const float m = v[3];
    float rho = std::max(r.density[i] + dt * rt.base.drho, kDensityFloor * rho0_[p]);
    r.density[i] = rho;
    r.eint[i] += dt * rt.base.de;
    double* state = r.solid_state + std::int64_t{kSolidStateStride} * i;
    if (strength_[p] != 0) {
      SolidPointOutput po;
      solid_point_update(laws_[p], rt.grad, r.dt, time_end, state, po);
      const double* sigma = state + 6;
      r.pres[i] = static_cast<float>(-(sigma[0] + sigma[1] + sigma[2]) / 3.0);
      const double columns[5] = {po.effective_stress, po.plastic_strain, po.damage, po.temperature, po.strain_rate};
      for (std::int32_t k = 0; k < nhist; ++k)
        if (r.history != nullptr) r.history[std::int64_t{k} * n + i] = static_cast<float>(columns[k]);
      if (po.failed) {
        // A particle whose law reports failure leaves the body; its kinetic
        // and internal energy leave the balance with it, as work.
        r.fail[i] = 1;
        const double v2 = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                          static_cast<double>(v[2]) * v[2];
        gravity_work_[u] -= static_cast<double>(m) * (0.5 * v2 + static_cast<double>(r.eint[i]));
      }
    } else {
      r.pres[i] = std::max(bulk_[p] * (rho / rho0_[p] - 1.0f), floor_[p]);
      for (int k = 0; k < 3; ++k) state[6 + k] = -static_cast<double>(r.pres[i]);
      for (int k = 3; k < 6; ++k) state[6 + k] = 0.0;
    }
    if (r.stress != nullptr)
      for (int k = 0; k < 6; ++k) r.stress[std::int64_t{k} * n + i] = static_cast<float>(state[6 + k]);
    if (marks_free_surface(s_.formulation)) r.free_surface[i] = rt.base.kernel_sum < 0.75f ? 1.0f : 0.0f;
    dissipation_[u] = static_cast<double>(rt.base.dissipation) * r.dt;
    const float h = x[3];
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    dt_particle_[u] = 0.3 * h / (sound_[p] * (1.0 + 1.2 * numerics_[p].alpha) + speed);
  }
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
