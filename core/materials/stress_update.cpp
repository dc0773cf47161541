#include "core/materials/stress_update.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/elements/work_rates.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/materials/erosion.h"
#include "core/materials/material_dispatch.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

MaterialStepValues material_clock = {};
MaterialStageSignals material_signals = {};
MaterialGpuOptions material_gpu_options = {};
MaterialStageHooks material_hooks = {};

namespace {

constexpr int kActivationDivide = 2;
constexpr int kActivationMultiply = 1;
constexpr int kQuantityDeformationGradient = 2;
constexpr int kQuantityStretch = 4;

}  // namespace

void reset_material_stage() {
  material_clock = MaterialStepValues{};
  material_signals = MaterialStageSignals{};
  material_gpu_options = MaterialGpuOptions{};
  material_hooks = MaterialStageHooks{};
}

void material_stop_request(std::int32_t reason, int element, int point, int type, int passes) {
  // The first request wins; its details are written by that thread only.
  std::int32_t expected = 0;
  if (!std::atomic_ref<std::int32_t>(material_signals.stop).compare_exchange_strong(expected, -1)) return;
  material_signals.stop_element = element;
  material_signals.stop_point = point;
  material_signals.stop_type = type;
  material_signals.stop_passes = passes;
  std::atomic_ref<std::int32_t>(material_signals.stop).store(reason);
}

void erode_element_hooked(int e, int type, int code) {
  if (material_hooks.erode_element != nullptr) {
    material_hooks.erode_element(e, type, code);
  } else {
    erode_element(e, type, code);
  }
}

void stress_update() {
  const bool timed = timer_slot(kStressUpdateTimer) != nullptr;
  if (timed) timer_start(kStressUpdateTimer);
  if (material_hooks.scale_activation_stress != nullptr) material_hooks.scale_activation_stress(kActivationDivide);

  // GPU runs whose strains come from the devices: host materials that need
  // the deformation gradient or the stretch get them first.
  if (material_hooks.gpu_get_element_field != nullptr) {
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      if (model_counts.element_type_counts[type - 1] <= 0) continue;
      if (material_gpu_options.host_needs_fmat != 0) {
        material_hooks.gpu_get_element_field(type, kQuantityDeformationGradient);
      }
      if (material_gpu_options.host_needs_umat != 0) material_hooks.gpu_get_element_field(type, kQuantityStretch);
    }
  }
  if (material_hooks.detect_element_cracks != nullptr) material_hooks.detect_element_cracks();
  if (material_hooks.begin_split_damage_watch != nullptr) material_hooks.begin_split_damage_watch();

  // One region over all types; the dispatcher shares its loops out.
  std::int64_t elements = 0;
  for (int type = 1; type <= kSolidTypeCount; ++type) elements += std::max(0, model_counts.element_type_counts[type - 1]);
  QUENTAR_STAGE_REGION(element_stage_threads_pay(elements))
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (model_counts.element_type_counts[type - 1] <= 0) continue;
    material_dispatch(material_type_arrays(type), material_clock);
    if (material_hooks.watch_split_damage != nullptr)
      material_hooks.watch_split_damage(type, 1, model_counts.element_type_counts[type - 1]);
  }

  if (material_hooks.scale_activation_stress != nullptr) material_hooks.scale_activation_stress(kActivationMultiply);
  // The values of the energy booking served this update: a later one
  // without a strain stage before it pairs the strain increments.
  set_work_rates_formed(false);
  if (timed) timer_stop(kStressUpdateTimer);
}
