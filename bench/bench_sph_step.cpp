// Speed of the SPH particle step: a cube of water particles on a regular
// lattice (slightly disturbed), resting on a floor wall under gravity,
// stepped by the engine behind the SPH bridge. Reported as particle-steps
// per second for 10^4 and 10^5 particles in the Classic and the default
// formulation, on 1 and 4 threads; a steel cube of solid particles
// (elastic law) in the solid formulation 1000 and the default formulation
// 1006 for 10^4 and 10^5; 10^6 particles with
// --benchmark_filter=.*/1000000.* after setting QUENTAR_SPH_BENCH_LARGE=1.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_solid_points.h"

namespace {

// One particle takes four floats in coord (x, y, z, smoothing length), velo (the mass in the
// fourth) and force, six in stress, and three doubles in accel and drift_rest. The vectors own the
// storage whose raw pointers go to the engine, so the model has to outlive the stepping.
// solid_state stays empty for water.
struct Model {
  std::int32_t n = 0;
  std::vector<float> coord, velo, force, density, pres, eint, free_surface, prop, history, stress;
  std::vector<std::int32_t> fail, geo, ghost, id;
  std::vector<double> accel, drift_rest, solid_state;
  double dt = 5e-5;
};

// The lattice as steel (elastic law, smoothing length 1.6 spacings).
void make_steel(Model& m) {
  // Has to equal the spacing in lattice(), since the particle mass is density times spacing cubed:
  // 7850 * 0.01^3 = 7.85e-3 kg.
  const float dx = 0.01f;
  // Gives g = 210e9 / 2.6, about 80.8 GPa, and k = 210e9 / 1.2 = 175 GPa.
  const double e = 210e9, nu = 0.3, g = e / (2.0 * (1.0 + nu)), k = e / (3.0 * (1.0 - 2.0 * nu));
  for (std::int32_t i = 0; i < m.n; ++i) {
    m.coord[4 * static_cast<std::size_t>(i) + 3] = 1.6f * dx;
    m.velo[4 * static_cast<std::size_t>(i) + 3] = 7850.0f * dx * dx * dx;
    m.density[static_cast<std::size_t>(i)] = 7850.0f;
  }
  // Overwrites only the water entries that differ; the pressure floor and the deactivation limit
  // set by lattice() stay in force.
  m.prop[0] = 7850.0f;
  m.prop[1] = static_cast<float>(k);
  m.prop[5] = 1.0f;
  m.prop[6] = 1.0f;
  m.prop[30] = 1.0f;  // elastic
  m.prop[33] = static_cast<float>(g);
  m.solid_state.assign(static_cast<std::size_t>(sph_module::kSolidStateStride) * static_cast<std::size_t>(m.n), 0.0);
  std::int32_t type = 1, nparts = 1;
  // The same constants go to the engine twice: as floats in prop, and here in double precision for
  // the material law.
  double parms[sph_module::kMaterialParms] = {};
  parms[0] = 7850.0;
  parms[1] = e;
  parms[2] = nu;
  parms[42] = g;
  parms[43] = k;
  sph_fluid_set_material_laws(&type, parms, &nparts);
  // Steel carries pressure waves at about 6000 m/s, which cover 1.2 mm in this step, well below
  // the 16 mm smoothing length. The water step of 5e-5 s would let them travel 0.3 m.
  m.dt = 2e-7;
}

// Fills every array as water; make_steel() then changes what differs. Sides 22, 47 and 100 give
// 10,648, 103,823 and 1,000,000 particles.
Model lattice(int side) {
  Model m;
  m.n = side * side * side;
  const auto n = static_cast<std::size_t>(m.n);
  const float dx = 0.01f, h = 1.3f * dx;
  m.coord.resize(4 * n);
  m.velo.resize(4 * n);
  m.force.assign(4 * n, 0.0f);
  m.density.assign(n, 1000.0f);
  m.pres.assign(n, 0.0f);
  m.eint.assign(n, 0.0f);
  m.free_surface.assign(n, 0.0f);
  m.fail.assign(n, 0);
  m.geo.assign(n, 1);
  m.ghost.assign(n, 0);
  m.id.resize(n);
  m.accel.assign(3 * n, 0.0);
  m.drift_rest.assign(3 * n, 0.0);
  m.history.assign(n, 0.0f);  // one history column
  m.stress.assign(6 * n, 0.0f);
  m.prop.assign(60, 0.0f);
  m.prop[0] = 1000.0f;   // density
  m.prop[1] = 2.2e6f;    // bulk modulus: sound speed 47 m/s
  m.prop[3] = -1e15f;    // no pressure floor
  m.prop[5] = 0.1f;      // alpha
  m.prop[6] = 0.0f;      // beta
  m.prop[26] = 1e15f;    // never deactivated
  m.prop[30] = 8.0f;     // fluid
  // The fixed seed gives every case of the same side identical positions.
  std::uint32_t seed = 12345;
  // The unsigned product wraps modulo 2^32. The upper 24 bits fit a float exactly and scale to [0,
  // 1), so the offset lies within half a millimetre either way, 5 % of the spacing.
  auto jitter = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.001f;
  };
  std::size_t k = 0;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      for (int l = 0; l < side; ++l, ++k) {
        // Cell centres start at 5 mm, so even with the largest offset no particle begins below the
        // floor at z = 0.
        m.coord[4 * k] = (static_cast<float>(i) + 0.5f) * dx + jitter();
        m.coord[4 * k + 1] = (static_cast<float>(j) + 0.5f) * dx + jitter();
        m.coord[4 * k + 2] = (static_cast<float>(l) + 0.5f) * dx + jitter();
        m.coord[4 * k + 3] = h;
        m.velo[4 * k + 3] = 1000.0f * dx * dx * dx;
        m.id[k] = static_cast<std::int32_t>(k + 1);
      }
  return m;
}

// Registers the material law before creating the engine. Water does so too, with type 0 and zeroed
// parameters, because all cases share one process and a steel case may have run before.
void create(Model& m, int formulation, bool steel) {
  if (steel) {
    make_steel(m);
  } else {
    std::int32_t fluid = 0, one = 1;
    double parms[sph_module::kMaterialParms] = {};
    sph_fluid_set_material_laws(&fluid, parms, &one);
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_sph_step";
  std::filesystem::create_directories(folder);
  const std::string path = folder.string() + "/";
  std::int32_t nparts = 1, restart = 0, cells = -1, dim = 3, wall_code = 0, zero = 0, nhist = 1;
  std::int32_t grid[3] = {1, 1, 1};
  // Read after make_steel() has replaced the smoothing length: the cell is 0.026 m for water and
  // 0.032 m for steel. The factor repeats the ratio of smoothing length to spacing used there.
  float cell = 2.0f * m.coord[3], factor = steel ? 1.6f : 1.3f, rdata[6] = {};
  double wall_pos[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  std::int32_t wall_type[6] = {0, 0, 1, 0, 0, 0};
  sph_fluid_create(path.c_str(), m.coord.data(), m.velo.data(), m.density.data(), m.pres.data(), m.prop.data(),
                   m.ghost.data(), m.fail.data(), m.geo.data(), m.eint.data(), m.history.data(), m.stress.data(),
                   nullptr, rdata, grid, nullptr, nullptr, &zero, &nparts, &restart, &cells, &m.n, &cell, &dim,
                   &formulation, &wall_code, &factor, wall_pos, wall_type, nullptr, nullptr, &zero, &nhist, &zero,
                   &zero, &zero, m.id.data(), &zero, &zero, path.size());
}

// Advances the model by one step of fixed size; the previous step is passed as equal to the
// current one, and the energy and work sums start from zero on each call.
void step(Model& m, double time, double dt) {
  float energy = 0.0f;
  double dt_prev = dt, dt_out = 0.0, clocks[3] = {}, intervals[3] = {1e20, 1e20, 1e20}, work = 0.0;
  double gravity[3] = {0.0, 0.0, 9.81};
  std::int32_t axes[3] = {1, 2, 3}, every = 1, status = 1;
  // These three arrays have no place in the argument list of sph_fluid_step, so they are bound
  // first. Binding null for water also replaces the pointer of an earlier steel model.
  sph_fluid_bind_accelerations(m.accel.data());
  sph_fluid_bind_drift_rests(m.drift_rest.data());
  sph_fluid_bind_solid_state(m.solid_state.empty() ? nullptr : m.solid_state.data());
  sph_fluid_step(m.coord.data(), m.velo.data(), m.force.data(), m.pres.data(), m.eint.data(), m.density.data(),
                 m.free_surface.data(), m.fail.data(), m.geo.data(), m.prop.data(), &energy, m.stress.data(),
                 m.history.data(), &dt, &dt_prev, &dt_out, &time, &clocks[0], &clocks[1], &clocks[2],
                 &intervals[0], &intervals[1], &intervals[2], &every, &status, gravity, axes, &work, m.id.data());
}

// Arguments: particles per side, formulation, threads, material (0 water,
// 1 steel).
void BM_SphStep(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  // Leaves before anything is allocated or created, so there is no engine to destroy on this path.
  if (side > 50 && std::getenv("QUENTAR_SPH_BENCH_LARGE") == nullptr) {
    state.SkipWithError("10^6 particles: set QUENTAR_SPH_BENCH_LARGE=1");
    return;
  }
  // The setting persists in the process, so each case sets its own count before building the
  // model.
  omp_set_num_threads(static_cast<int>(state.range(2)));
  Model m = lattice(side);
  create(m, static_cast<int>(state.range(1)), state.range(3) != 0);
  double time = 0.0;
  // Taken after create(), which shortens the step for steel.
  const double dt = m.dt;
  // Three untimed steps keep first-step costs out of the measurement. The timed loop carries on
  // from this state, so its iterations are successive steps and not repeats of one.
  for (int k = 0; k < 3; ++k, time += dt) step(m, time, dt);
  for (auto _ : state) {
    step(m, time, dt);
    time += dt;
  }
  // Pairs with create() while the model's arrays still exist, and lets the next case create its
  // own engine.
  sph_fluid_destroy();
  state.counters["particle_steps_per_s"] =
      benchmark::Counter(static_cast<double>(m.n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Real time also sets the base of the rate counter; the main thread's CPU time would leave out the
// work of the other OpenMP threads.
BENCHMARK(BM_SphStep)
    ->ArgNames({"side", "formulation", "threads", "steel"})
    ->Args({22, 1, 1, 0})
    ->Args({22, 1006, 1, 0})
    ->Args({47, 1, 1, 0})
    ->Args({47, 1006, 1, 0})
    ->Args({47, 1, 4, 0})
    ->Args({22, 1000, 1, 1})
    ->Args({47, 1000, 1, 1})
    ->Args({47, 1000, 4, 1})
    ->Args({22, 1006, 1, 1})
    ->Args({47, 1006, 1, 1})
    ->Args({47, 1006, 4, 1})
    ->Args({100, 1, 1, 0})
    ->Args({100, 1, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
