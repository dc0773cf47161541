#include "core/stages/element_stages.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/elements/damping.h"
#include "core/elements/element_kinematics.h"
#include "core/threads/team_threads.h"
#include "core/elements/force_assembly.h"
#include "core/elements/internal_forces.h"
#include "core/elements/solid_arrays.h"
#include "core/elements/strain_increment.h"
#include "core/elements/work_rates.h"
#include "core/mesh/model_counts.h"
#include "core/records/run_settings.h"
#include "ext/gpu/public/gpu_bridge.h"
#include "ext/gpu/public/gpu_output_bridge.h"

namespace {

// Fail flag of an element the devices found inside out in this step.
constexpr std::int32_t kGpuInvertedElement = 5;

// GPU element processing is on for a positive set-up value only; every stage
// and kernel reads this one answer, so a negative value can never leave one
// stage on the devices and the next on the host.
bool gpu_elements_on() { return run_settings.gpu_element_devices > 0; }

ElementStepInfo step_info(bool gpu) {
  ElementStepInfo step;
  step.time = run_clock.time;
  step.dt = run_clock.dt;
  step.gpu_elements = gpu ? 1 : 0;
  step.gpu_stress = model_flags.gpu_stress;
  return step;
}

double* history_of(int type) { return pool_r + element_arrays::history.base(type); }

void start_timer(int id) {
  if (timer_slot(id) != nullptr) timer_start(id);
}

void stop_timer(int id) {
  if (timer_slot(id) != nullptr) timer_stop(id);
}

// Start of the step's team stages (kinematics to forces), for the team-size
// control.
std::chrono::steady_clock::time_point team_stages_start;

// Whether the kinematics stage of this step also formed the strains.
bool strains_with_kinematics = false;

}  // namespace

std::int64_t stage_element_count() {
  std::int64_t n = 0;
  for (int t = 0; t < kSolidTypeCount; ++t) n += std::max(0, model_counts.element_type_counts[t]);
  return n;
}

bool booking_rates_formable() { return run_clock.step > 0; }

void (*send_element_reference_changes)() = nullptr;

void prepare_element_stages() {
  invalidate_force_gather();
  reset_team_threads();
}

void element_kinematics_stage() {
  team_stages_start = std::chrono::steady_clock::now();
  start_timer(kStrainTimer);
  const bool gpu = gpu_elements_on();
  strains_with_kinematics = false;
  set_work_rates_formed(false);
  if (gpu) return;
  // The host strain stage forms the values of the energy booking.
  prepare_work_rates();
  const ElementStepInfo step = step_info(gpu);
  // The strains in the same pass over each element's data, where an erosion
  // of an inverted element reads nothing of the others.
  strains_with_kinematics = run_flags.erosion_to_particles == 0;
  // One region over all types; each type's kernel shares its loop out.
  QUENTAR_STAGE_REGION(element_stage_threads_pay(stage_element_count()))
  for (const int type : kElementStageOrder) {
    if (strains_with_kinematics) {
      kinematics_and_strains_by_type(solid_arrays(type), step);
    } else {
      kinematics_by_type(solid_arrays(type), step);
    }
  }
  if (strains_with_kinematics) set_work_rates_formed(booking_rates_formable());
}

void strain_increment_stage() {
  const bool gpu = gpu_elements_on();
  if (!gpu && strains_with_kinematics) {
    stop_timer(kStrainTimer);
    return;
  }
  const ElementStepInfo step = step_info(gpu);
  // The host books the work of the points from their rotations and
  // stretches before and after the devices' step (the devices hand both
  // back with the strains).
  const bool host_booking = gpu && booking_rates_formable();
  if (host_booking) {
    prepare_work_rates(true);
    for (const int type : kGpuStrainOrder) {
      const SolidArrays a = solid_arrays(type);
      double* old = work_rate_old_states(type);
      if (a.count <= 0 || old == nullptr) continue;
      const std::int64_t points = static_cast<std::int64_t>(a.count) * kTypePoints[type - 1];
      for (std::int64_t k = 0; k < points; ++k) {
        std::copy_n(a.rmat + 9 * k, 9, old + 15 * k);
        std::copy_n(a.umat + 6 * k, 6, old + 15 * k + 9);
      }
    }
  }
  if (gpu) {
    // What the host changed of the elements' reference data reaches the
    // devices before they use it.
    if (send_element_reference_changes != nullptr) send_element_reference_changes();
    bool coordinates_sent = false;
    for (const int type : kGpuStrainOrder) {
      const SolidArrays a = solid_arrays(type);
      if (a.count <= 0) continue;
      if (!coordinates_sent) gpu_set_node_coords(a.coord);
      coordinates_sent = true;
      gpu_element_strains(type, a.fail, a.dxi_dx, a.coord, a.esize, a.volume, a.deps, history_of(type), step.time);
      // Elements the devices found inside out are eroded here, in element
      // order, as the host kinematics erodes them.
      for (int e0 = 0; e0 < a.count; ++e0)
        if (a.fail[e0] == kGpuInvertedElement) erode_inverted_element(a, e0 + 1);
      if (step.gpu_stress == 0 && type != ELEMENT_HEXL) accumulate_strain(type, a.strain, a.deps);
    }
  }
  QUENTAR_STAGE_REGION(element_stage_threads_pay(stage_element_count()))
  for (const int type : kElementStageOrder) strain_increment_by_type(solid_arrays(type), step);
  if (host_booking) {
    for (const int type : kGpuStrainOrder) form_work_rates_from_states(solid_arrays(type), work_rate_old_states(type));
    set_work_rates_formed(true);
  }
  if (!gpu) set_work_rates_formed(booking_rates_formable());
  stop_timer(kStrainTimer);
}

void internal_forces_stage() {
  const bool gpu = gpu_elements_on();
  const ElementStepInfo step = step_info(gpu);
  const bool damping = damping_state.stiffness_active != 0;
  if (!gpu && damping) stiffness_damping(1, step);

  start_timer(kInternalForcesTimer);
  const std::int64_t nodes = model_counts.node_count;
  double* node_force = pool_r + ip_node_force;
  if (gpu) {
    if (send_element_reference_changes != nullptr) send_element_reference_changes();
    gpu_clear_node_forces();
    for (const int type : kElementStageOrder) {
      const SolidArrays a = solid_arrays(type);
      if (a.count > 0) {
        gpu_element_forces(type, a.strain, a.stress, a.fmat, a.rmat, history_of(type), step.time, step.dt);
      } else {
        internal_forces_by_type(a);
      }
    }
  } else if (element_stage_threads_pay(stage_element_count())) {
    // A team: every element's vector into its own slice, then a gather per
    // node in the serial order (the same bits as the serial assembly).
    prepare_force_gather(kElementStageOrder, kSolidTypeCount);
    QUENTAR_STAGE_REGION(true)
    {
      QUENTAR_FOR_NOWAIT
      for (std::int64_t i = 0; i < 3 * nodes; ++i) node_force[i] = 0.0;
      for (const int type : kElementStageOrder) {
        const SolidArrays a = solid_arrays(type);
        if (a.count > 0) element_force_vectors_by_type(a, force_vectors_of(type));
      }
      QUENTAR_BARRIER
      gather_node_forces(node_force);
    }
  } else {
    for (std::int64_t i = 0; i < 3 * nodes; ++i) node_force[i] = 0.0;
    for (const int type : kElementStageOrder) internal_forces_by_type(solid_arrays(type));
  }
  if (gpu && nodes > 0) gpu_get_node_forces(node_force, damping_state.energy);
  stop_timer(kInternalForcesTimer);

  if (damping) {
    if (!gpu) stiffness_damping(2, step);
    stiffness_damping_decay(step.dt);
  }
  if (!gpu && stage_element_count() >= kParallelElements && stage_thread_limit() > 1) {
    team_step_feedback(std::chrono::duration<double>(std::chrono::steady_clock::now() - team_stages_start).count());
  }
}

void accumulate_strain(int type, double* strain, const double* increment) {
  if (!is_solid_type(type)) return;
  const std::int64_t n =
      std::int64_t{model_counts.element_type_counts[type - 1]} * 6 * model_counts.points_per_element[type - 1];
  for (std::int64_t i = 0; i < n; ++i) strain[i] += increment[i];
}

void sync_element_state_gpu(int mode) {
  // Only the GPU's materials keep the point energies on the device.
  if (!gpu_elements_on()) return;
  if (mode == 1) {
    gpu_fetch_point_energies();
    run_flags.gpu_element_state = 1;
  } else if (mode == 2) {
    gpu_send_point_energies();
    run_flags.gpu_element_state = 0;
  }
}
