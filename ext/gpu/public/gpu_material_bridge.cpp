/*
 * Decides which materials the devices may update and turns a run of elements into the record for
 * that update. The checks look up the kernel and history layout by material code and then examine
 * the material record. The run call shifts the type's host arrays to the run's first element and
 * adds the stored *BETA option, so that option must be set before the first run.
 */
#include "ext/gpu/public/gpu_material_bridge.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/materials/material_dispatch.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/materials/stress_update.h"
#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/cuda_src/material_damage.h"
#include "ext/gpu/public/gpu_output_bridge.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/cuda_src/material_frame.h"
#include "ext/gpu/src/material_stage.h"
#include "ext/gpu/src/quentar_solver.h"

namespace {
int beta_option = 0;  // the *BETA integer of the run
}  // namespace

void gpu_material_stage_options(int beta) { beta_option = beta; }

bool gpu_type_on_device(int type) {
  const GpuSolver* s = gpu_solver_object();
  return s != nullptr && s->has_element_modules(type);
}

// The tests go from the material code to its record. Without a record the answer rests on the code
// and history length alone, so a true result can still become false once parm is given.
bool gpu_material_on_device(int code, int history_length, const double* parm) {
  const MaterialHistorySlots* slots = material_history_slots(code);
  const MaterialKernelEntry* entry = material_kernel(code);
  if (entry == nullptr || entry->driver == nullptr || slots == nullptr || slots->length != history_length) return false;
  if (parm == nullptr) return true;
  const MaterialDamageBlock damage = material_damage_block(parm);
  if (damage.code < 0 || damage.code >= kDamageCodes) return false;
  if (!gpu_material_curves_on_device(code, parm)) return false;
  for (const double reference : damage.references)
    if (reference != 0.0) return false;
  return true;
}

bool gpu_element_stress_run(const MaterialTypeArrays& a, const MaterialDeviceRun& d) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr || d.first < 1 || d.last > a.count || d.first > d.last) return false;
  // Elements count from 1 and arrays from 0. With first = 11 and 8 points per element, e0 is 10,
  // stress starts at 6 * 10 * 8 = 480, stiffness at 60 and damage at 80. The 64-bit type keeps
  // these products from overflowing int.
  const std::int64_t e0 = d.first - 1;
  StressRunParam r;
  r.fail = a.fail + e0;
  r.stress = a.stress + 6 * e0 * a.points;
  // History starts come from a 1-based table, not from a product: an entry of 1201 gives offset
  // 1200. Only the start of the first element is looked up, so the run's histories must follow on
  // from there.
  r.history = a.history + (a.lochis[e0] - 1);
  r.stiffness = a.stiffness + 6 * e0;
  r.damage = a.gpu_dmg != nullptr ? a.gpu_dmg + e0 * a.points : nullptr;
  // Passed only when the run has an equation of state and the type has the array; otherwise the
  // field is null.
  r.eosdata = d.eos != nullptr && a.eosdata != nullptr ? a.eosdata + 3 * e0 * a.points : nullptr;
  r.esize = a.esize != nullptr ? a.esize + e0 : nullptr;
  r.mat_parm = d.parm;
  r.eos_parm = d.eos;
  r.code = d.code;
  r.eos_id = d.eos_id;
  r.history_length = d.history_length;
  r.beta_option = beta_option;
  r.geometric_limit = d.geometric_limit;
  r.volumetric_limit = d.volumetric_limit;
  r.dt = d.dt;
  r.time = d.time;
  r.failed_point = d.failed_point;
  return s->element_stress_run(a.type, r, d.first, d.last);
}

