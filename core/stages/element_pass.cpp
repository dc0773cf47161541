#include "core/stages/element_pass.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/elements/damping.h"
#include "core/elements/force_assembly.h"
#include "core/elements/internal_forces.h"
#include "core/elements/solid_arrays.h"
#include "core/elements/strain_increment.h"
#include "core/elements/work_rates.h"
#include "core/materials/material_dispatch.h"
#include "core/materials/stress_update.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"
#include "core/records/run_settings.h"
#include "core/stages/element_stages.h"
#include "core/threads/team_threads.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace {

// What the pass keeps of a type until its erosions and energies: the runs
// of the stress update, the inverted elements, the marks and pending codes
// of the stress update and the points' halves of the work. The arrays only
// grow, so that a step allocates nothing.
struct PassType {
  std::vector<ElementRun> runs;
  std::vector<std::uint8_t> inverted;
  std::vector<std::uint8_t> marks;
  std::vector<std::int32_t> codes;
  std::vector<double> work;
};

PassType pass_types[kSolidTypeCount];

template <typename T>
T* sized(std::vector<T>& v, std::int64_t n) {
  if (static_cast<std::int64_t>(v.size()) < n) v.resize(static_cast<std::size_t>(n));
  return v.data();
}

std::chrono::steady_clock::time_point pass_start;
// Whether the pass runs on one thread: it then subtracts each block's force
// vectors from the node forces at once, in the order of the serial
// assembly, instead of leaving them for the gather.
bool assembled_in_pass = false;
std::vector<double> block_force_vectors;

// Per thread, the block's current gradients and values of the energy
// booking: the kinematics and the strains write them, the stress update and
// the forces of the same block read them, and nothing reads them after the
// pass, so the model keeps no per-point arrays of them while the pass runs.
// They grow to the largest block once per thread.
thread_local std::vector<double> block_gradients;
thread_local std::vector<double> block_work_rates;

int gradient_width(int type) { return solid_family(type) == 1 || type == ELEMENT_PRIL ? 9 : 12; }
std::int64_t pass_steps = 0;

// Counter ticks of the pass's first thread in its three parts.
struct PartTicks {
  std::int64_t strains = 0, stresses = 0, forces = 0;
};

bool first_thread() {
#if defined(_OPENMP)
  return omp_get_thread_num() == 0;
#else
  return true;
#endif
}

// Adds `ticks` to the timer `id` (when the timers were set up).
void add_timer_ticks(int id, std::int64_t ticks) {
  if (timer_slot(id) == nullptr) return;
  if (ticks <= 0) return;
  timer_slot(id)->start_counter = performance_counter() - ticks;
  timer_stop(id);
}

}  // namespace

bool element_pass_possible() {
  if (run_settings.gpu_element_devices > 0 || model_flags.gpu_stress != 0) return false;
  if (run_flags.erosion_to_particles != 0 || damping_state.stiffness_active != 0 || node_splitting_active())
    return false;
  // The hooks of activation scaling, crack detection and the split damage
  // watch are installed in every run; the time loop checks the features
  // they act on (the split damage watch acts with node splitting only).
  if (material_hooks.erode_element != nullptr || material_hooks.gpu_get_element_field != nullptr) return false;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    PassType& p = pass_types[type - 1];
    p.runs.clear();
    if (model_counts.element_type_counts[type - 1] <= 0) continue;
    if (!stress_pass_runs(material_type_arrays(type), p.runs)) return false;
  }
  return true;
}

std::int64_t element_pass_steps() { return pass_steps; }

void element_pass_stage() {
  pass_start = std::chrono::steady_clock::now();
  ++pass_steps;
  const std::int64_t started = performance_counter();
  // The booking values of the strains serve the stress update of the same
  // block (element_kinematics_stage and stress_update); the model-wide
  // buffer of the separate stages stays unformed.
  set_work_rates_formed(false);
  const bool rates_booked = booking_rates_formable();
  ElementStepInfo step;
  step.time = run_clock.time;
  step.dt = run_clock.dt;
  const MaterialStepValues material_step = material_clock;

  SolidArrays solid[kSolidTypeCount];
  MaterialTypeArrays material[kSolidTypeCount];
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (model_counts.element_type_counts[type - 1] <= 0) continue;
    solid[type - 1] = solid_arrays(type);
    material[type - 1] = material_type_arrays(type);
    PassType& p = pass_types[type - 1];
    const std::int64_t count = solid[type - 1].count;
    sized(p.inverted, count);
    sized(p.marks, count);
    sized(p.codes, count);
    sized(p.work, 2 * count * material[type - 1].points);
  }

  const bool team = element_stage_threads_pay(stage_element_count());
  assembled_in_pass = !team;
  // Only a team leaves the force vectors for the node gather: one thread
  // needs neither the gather lists nor the vectors of every element (about
  // 260 bytes per linear hexahedron).
  if (team) prepare_force_gather(kElementStageOrder, kSolidTypeCount);
  if (assembled_in_pass) {
    double* node_force = pool_r + ip_node_force;
    for (std::int64_t i = 0; i < 3 * std::int64_t{model_counts.node_count}; ++i) node_force[i] = 0.0;
    // One thread: the blocks of dealt_chunk_elements outside a region.
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      if (solid[type - 1].count > 0)
        sized(block_force_vectors, std::int64_t{3} * kTypeNodes[type - 1] * dealt_chunk_elements(solid[type - 1].count));
    }
  }
  PartTicks ticks;
  QUENTAR_STAGE_REGION(team)
  {
    const bool timed = first_thread();
    for (const int type : kElementStageOrder) {
      const SolidArrays& a = solid[type - 1];
      if (model_counts.element_type_counts[type - 1] <= 0 || a.count <= 0) continue;
      const MaterialTypeArrays& m = material[type - 1];
      PassType& p = pass_types[type - 1];
      double* vectors = force_vectors_of(type);
      std::uint8_t* inverted = p.inverted.data();
      const int block = dealt_chunk_elements(a.count);
      team_dealt_chunks((a.count + block - 1) / block, [&](int b) {
        const int first = b * block, last = std::min(a.count, first + block);
        const std::int64_t t0 = timed ? performance_counter() : 0;
        const std::int64_t first_point = std::int64_t{m.points} * first;
        const std::int64_t points = std::int64_t{m.points} * (last - first);
        SolidArrays a_block = a;
        a_block.dxi_dx = sized(block_gradients, gradient_width(type) * points);
        a_block.dxi_from = first_point;
        a_block.dxi_lanes = type == ELEMENT_HEXL;
        a_block.work_rate = sized(block_work_rates, kWorkRateValues * points);
        a_block.work_rate_from = first_point;
        MaterialTypeArrays m_block = m;
        m_block.work_rate = rates_booked ? a_block.work_rate : nullptr;
        m_block.work_rate_from = first_point;
        kinematics_and_strains_of_block(a_block, step, first, last, inverted);
        // An inverted element is eroded before the stress update.
        for (int e0 = first; e0 < last; ++e0) {
          if (inverted[e0] == 0) continue;
          if (a.fail[e0] == 1) {
            inverted[e0] = 0;
          } else {
            a.fail[e0] = 1;
          }
        }
        const std::int64_t t1 = timed ? performance_counter() : 0;
        // The runs of the stress update that meet the block (elements from 1).
        const auto run = std::upper_bound(p.runs.begin(), p.runs.end(), first + 1,
                                          [](int e, const ElementRun& r) { return e < r.first; });
        for (auto r = run == p.runs.begin() ? run : run - 1; r != p.runs.end() && r->first <= last; ++r) {
          const int from = std::max(first + 1, r->first), to = std::min(last, r->last);
          if (from <= to) stress_pass_elements(m_block, *r, from, to, material_step, p.marks.data(), p.codes.data(),
                                               p.work.data());
        }
        const std::int64_t t2 = timed ? performance_counter() : 0;
        const int n = kTypeNodes[type - 1];
        if (!assembled_in_pass) {
          element_force_vectors_of_range(a_block, first, last, vectors + std::int64_t{3} * n * first);
        } else {
          // The block's vectors in a buffer that stays in the cache. The
          // vectors of skipped elements are zeros: subtracting them leaves
          // the sums as the serial assembly's, which skips them.
          double* block_vectors = block_force_vectors.data();
          element_force_vectors_of_range(a_block, first, last, block_vectors);
          for (int e0 = first; e0 < last; ++e0) {
            const double* f = block_vectors + std::int64_t{3} * n * (e0 - first);
            const std::int32_t* nodes = a.node + std::int64_t{n} * e0;
            for (int k = 0; k < n; ++k) {
              double* out = a.node_force + 3 * static_cast<std::int64_t>(nodes[k] - 1);
              out[0] -= f[3 * k];
              out[1] -= f[3 * k + 1];
              out[2] -= f[3 * k + 2];
            }
          }
        }
        if (timed) {
          const std::int64_t t3 = performance_counter();
          ticks.strains += t1 - t0;
          ticks.stresses += t2 - t1;
          ticks.forces += t3 - t2;
        }
      });
    }
  }
  const std::int64_t passed = performance_counter();

  // The erosions in the order of the separate stages: the kinematics'
  // inverted elements type by type, then the stress update's run by run.
  for (const int type : kElementStageOrder) {
    const SolidArrays& a = solid[type - 1];
    if (model_counts.element_type_counts[type - 1] <= 0) continue;
    const std::uint8_t* inverted = pass_types[type - 1].inverted.data();
    for (int e0 = 0; e0 < a.count; ++e0) {
      if (inverted[e0] == 0) continue;
      a.fail[e0] = 0;
      erode_inverted_element(a, e0 + 1);
    }
  }
  run_flags.eroded_this_step = 0;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const PassType& p = pass_types[type - 1];
    for (const ElementRun& r : p.runs) stress_pass_erosions(material[type - 1], r, p.marks.data(), p.codes.data());
  }
  QUENTAR_STAGE_REGION(element_stage_threads_pay(stage_element_count()))
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const PassType& p = pass_types[type - 1];
    for (const ElementRun& r : p.runs) stress_pass_energies(material[type - 1], r, p.work.data());
  }
  // A later stress update without a strain stage before it pairs the
  // strain increments.
  set_work_rates_formed(false);

  // The pass's wall time in the shares of its first thread's parts.
  const std::int64_t all = ticks.strains + ticks.stresses + ticks.forces;
  const double wall = static_cast<double>(passed - started);
  const auto share = [&](std::int64_t part) {
    return all > 0 ? static_cast<std::int64_t>(wall * static_cast<double>(part) / static_cast<double>(all)) : 0;
  };
  add_timer_ticks(kStrainTimer, all > 0 ? share(ticks.strains) : passed - started);
  add_timer_ticks(kStressUpdateTimer, share(ticks.stresses) + (performance_counter() - passed));
  add_timer_ticks(kInternalForcesTimer, share(ticks.forces));
}

void element_pass_forces() {
  const bool timed = timer_slot(kInternalForcesTimer) != nullptr;
  if (timed) timer_start(kInternalForcesTimer);
  const std::int64_t nodes = model_counts.node_count;
  double* node_force = pool_r + ip_node_force;
  QUENTAR_STAGE_REGION(!assembled_in_pass && element_stage_threads_pay(stage_element_count()))
  if (!assembled_in_pass) {
    QUENTAR_FOR_NOWAIT
    for (std::int64_t i = 0; i < 3 * nodes; ++i) node_force[i] = 0.0;
    QUENTAR_BARRIER
    gather_node_forces(node_force);
  }
  if (timed) timer_stop(kInternalForcesTimer);
  if (stage_element_count() >= kParallelElements && stage_thread_limit() > 1) {
    team_step_feedback(std::chrono::duration<double>(std::chrono::steady_clock::now() - pass_start).count());
  }
}
