#include "core/materials/material_states.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/database/named_arrays.h"
#include "core/database/pool_growth.h"
#include "core/database/pools.h"
#include "core/database/sparse_memory.h"
#include "core/extensions/user_helpers.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/command_rows.h"
#include "core/materials/material_properties.h"
#include "core/materials/material_record.h"
#include "core/materials/composite_models.h"
#include "core/materials/elastic.h"
#include "core/materials/geo_models.h"
#include "core/materials/johnson_cook.h"
#include "core/materials/metal.h"
#include "core/materials/metal_models.h"
#include "core/materials/soft_models.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

std::int32_t user_material_in_use[10] = {};

namespace {

constexpr int kFirstUserLibrary = 9;
constexpr int kLastUserLibrary = 13;
constexpr int kFirstPython = 14;
constexpr int kLastPython = 18;
constexpr int kLastType = 52;

// How the initialisation fills stiffness entries 1 and 2 of a type.
enum class StiffnessRule {
  none,        // no entries (rigid, rebar, powder burn)
  moduli,      // G and K (slots 43, 44) before the init calls
  zero,        // 0 and 0 (entry 1 handed to the init routine)
  hss,         // G + slot 22, K
  init_output  // from the init routine's outputs (entries left to the model)
};

StiffnessRule stiffness_rule(int internal) {
  switch (internal) {
    case 3:
    case 37:
    case 38: return StiffnessRule::none;
    case 28: return StiffnessRule::zero;
    case 49: return StiffnessRule::hss;
    case 24:
    case 26:
    case 34:
    case 35:
    case 36:
    case 39:
    case 40:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48: return StiffnessRule::init_output;
    default: return StiffnessRule::moduli;
  }
}

// Longest history record of a point that the set-up of a model on untouched
// pages handles in a local copy.
constexpr int kLocalHistory = 512;

// The point state of the elements whose stress, strain and history lie on
// pool pages never written: those read zero, and reading them would give each
// page a frame of its own (and take a page fault), so the model's set-up runs
// on local zeros and only the values that come out other than zero (by their
// bits) are stored. Python and user-library models get the pool arrays
// themselves: they may write the history of a whole run at once.
class UntouchedPointState {
 public:
  explicit UntouchedPointState(const MaterialTypeArrays& a)
      : a_(a),
        stress_(a.stress, pool_end()),
        strain_(a.strain, pool_end()),
        history_(a.history, pool_end()),
        on_(pool_block_is_mapped(POOL_R) && a.stress != nullptr && a.strain != nullptr && a.history != nullptr) {}

  // True when every input of element e's points reads zero untouched.
  bool element_untouched(int e, int history) {
    if (!on_ || history > kLocalHistory) return false;
    const std::int64_t first = static_cast<std::int64_t>(e - 1) * a_.points;
    const std::int64_t points = a_.points;
    const double* h = a_.history + (a_.lochis[e - 1] - 1);
    return stress_.all(a_.stress + 6 * first, a_.stress + 6 * (first + points)) &&
           strain_.all(a_.strain + 6 * first, a_.strain + 6 * (first + points)) &&
           history_.all(h, h + points * history);
  }

  double stress[6] = {};
  double strain[6] = {};
  double history[kLocalHistory] = {};

  // Clears the local copies before a point.
  void clear(int history_count) {
    std::fill(std::begin(stress), std::end(stress), 0.0);
    std::fill(history, history + history_count, 0.0);
  }

  // Stores the local values that are not zero into the pool arrays.
  void store(double* pool_stress, double* pool_history, int history_count) const {
    for (int k = 0; k < 6; ++k)
      if (std::bit_cast<std::uint64_t>(stress[k]) != 0) pool_stress[k] = stress[k];
    for (int k = 0; k < history_count; ++k)
      if (std::bit_cast<std::uint64_t>(history[k]) != 0) pool_history[k] = history[k];
  }

 private:
  static const double* pool_end() { return pool_r + pool_state.pool_length[POOL_R] + 1; }

  const MaterialTypeArrays& a_;
  UntouchedPages stress_;
  UntouchedPages strain_;
  UntouchedPages history_;
  bool on_;
};

int restart_flag(int e, int type) {
  return element_arrays::restart.empty(POOL_I, type) ? 0 : pool_i[element_arrays::restart.base(type) + e - 1];
}

}  // namespace

namespace {


// The TRIP flow stresses divide by the absolute temperature: a point that
// starts at 0 (no temperature given and a reference temperature of 0) or
// below, or at a temperature that is not a number, is refused at set-up,
// naming the material's command and the element.
void refuse_trip_temperature(int material, double temperature, int e, int type) {
  if (temperature > 0.0 && std::isfinite(temperature)) return;
  const CommandRows rows = command_rows(kCodeMaterialCommands);
  const std::int32_t id = pool_i[ip_mat_i2u + material - 1];
  int record = 0;
  for (int r = 1; r <= rows.count && record == 0; ++r)
    if (rows.int_at(r, 1) == id) record = r;
  input_error_value(material_command(MAT_TRIP), record, 0, 0, kMessageTripTemperatureNotPositive, 1, solid_element_i2u(e, type));
}

}  // namespace

void init_material_states_of_type(const MaterialTypeArrays& a) {
  if (a.count <= 0) return;
  UntouchedPointState untouched(a);
  ElementRunCursor cursor(a);
  ElementRun run;
  while (cursor.next(run)) {
    const int part = a.pid[run.first - 1];
    if (part <= 0) continue;
    const int material = a.part_matid[part - 1];
    if (material <= 0) continue;
    const int stored = a.mat_type[material - 1];
    const int internal = stored - 1;
    if (internal < 0 || internal > kLastType) continue;
    const int history = material_history_layout.row[stored - 1].hist_count;
    double* m = a.mat_parm + static_cast<std::int64_t>(material - 1) * kMaterialSlots;
    const double g = m[mat_slot::shear_modulus - 1];
    const double k = m[mat_slot::bulk_modulus - 1];

    if (internal >= kFirstPython && internal <= kLastPython && material_hooks.python_init_mat != nullptr) {
      material_hooks.python_init_mat(internal - kFirstPython + 1, a.history + (a.lochis[run.first - 1] - 1), m,
                                     history, run.last - run.first + 1, a.points, a.type);
    }

    const StiffnessRule rule = stiffness_rule(internal);
    const bool local_model = internal < kFirstUserLibrary || internal > kLastPython;
    for (int e = run.first; e <= run.last; ++e) {
      if (a.fail[e - 1] == 1) continue;
      double* stiffness = a.stiffness + 6 * static_cast<std::int64_t>(e - 1);
      switch (rule) {
        case StiffnessRule::moduli:
          stiffness[0] = g;
          stiffness[1] = k;
          break;
        case StiffnessRule::zero:
          stiffness[0] = 0.0;
          stiffness[1] = 0.0;
          break;
        case StiffnessRule::hss:
          stiffness[0] = g + m[22 - 1];
          stiffness[1] = k;
          break;
        default: break;
      }
      double* h = a.history + (a.lochis[e - 1] - 1);
      const int restart = restart_flag(e, a.type);
      const bool zero_inputs = local_model && restart == 0 && untouched.element_untouched(e, history);
      for (int p = 1; p <= a.points; ++p) {
        const std::int64_t i = static_cast<std::int64_t>(e - 1) * a.points + (p - 1);
        double* pool_history = h + static_cast<std::int64_t>(p - 1) * history;
        double* hp = pool_history;
        double* stress = a.stress + 6 * i;
        const double* strain = a.strain + 6 * i;
        if (zero_inputs) {
          untouched.clear(history);
          hp = untouched.history;
          stress = untouched.stress;
          strain = untouched.strain;
        }
        // A point whose state was read from a state file keeps its stress:
        // the models' set-up still fills their constants and history.
        double kept_stress[6];
        if (restart != 0) std::copy_n(stress, 6, kept_stress);
        switch (internal) {
          case 0: {
            double xi = 0.0;
            double none[kElasticHistory] = {};  // for points that keep no history
            init_mat_elastic(m, stress, strain, history > 0 ? hp : none, xi, restart);
            stiffness[2] = xi;
            break;
          }
          case 1: init_mat_jc(m, stress, hp); break;
          case 2: {
            const double* field = a.field != nullptr && a.field_count > 0 ? a.field + i * a.nfield : nullptr;
            init_mat_metal(m, stress, hp, field, field != nullptr ? a.field_count : 0, e, a.type, restart);
            break;
          }
          // Ceramics, concrete, glass, soils and rock.
          case 6: init_mat_granular(hp); break;
          case 19: init_mat_jh_ceramic(m, hp); break;
          case 20: init_mat_hjc_concrete(m); break;
          case 26: init_mat_granular_cap(m, hp, stiffness[0], stiffness[1]); break;
          case 30: init_mat_ceramic(m); break;
          case 33:
          case 50: init_mat_concrete(m, hp, stiffness[2], e, p, a.type); break;
          case 41: init_mat_hoek_brown(m); break;
          case 46: init_mat_glass(m, hp, stiffness[0], stiffness[1], stiffness[2]); break;
          case 48:
            // Shear and bulk stiffness: the largest over the element's points.
            if (p == 1) stiffness[0] = stiffness[1] = 0.0;
            init_mat_mcc(m, stress, hp, stiffness[0], stiffness[1]);
            break;
          case 52: init_mat_mmc(m, stiffness[2]); break;
          // Orthotropic, composite and cable.
          case 8: init_mat_orthotropic(m, hp, stiffness[2]); break;
          case 22:
            init_mat_composite_damage(m, hp, a.type == ELEMENT_HEXL || a.type == ELEMENT_HEXQ || a.type == ELEMENT_HEXC);
            break;
          case 25: init_mat_multilayer_orthotropic(m, hp, stiffness[2]); break;
          case 34: init_mat_cable(m, stiffness[0], stiffness[1]); break;
          case 35:
          case 36: init_mat_composite(m, hp, stiffness[0], stiffness[1]); break;
          case 24: init_mat_orthotropic_2(m, hp, stiffness, pool_r + ip_node_coord, e, a.type); break;
          case 42: init_mat_hybrix(m, hp, stiffness[0], stiffness[1]); break;
          case 43: init_mat_fabric(m, hp, stiffness[0], stiffness[1], stiffness[2]); break;
          // Metal plasticity.
          case 5: init_mat_forming(m, stress, hp); break;
          case 23: init_mat_creep(m, stress, hp); break;
          case 28: {
            const double* field = a.field != nullptr && a.field_count > 0 ? a.field + i * a.nfield : nullptr;
            init_mat_jc_field(m, pool_i + ip_mat_fcn + static_cast<std::int64_t>(material - 1) * kMaterialSlots, hp,
                              stiffness[0], stiffness[1], e, p, a.type, field, field != nullptr ? a.field_count : 0);
            break;
          }
          case 31: {
            double extra = 0.0;
            init_mat_visco_plastic(m, stress, hp, extra);
            break;
          }
          case 32: init_mat_forming_r(m, hp, e, p, a.type); break;
          case 40: init_mat_za(m, hp, stiffness[0], stiffness[1]); break;
          case 47:
            init_mat_trip(m, stress, hp, stiffness[0], stiffness[1]);
            refuse_trip_temperature(material, hp[4], e, a.type);
            break;
          case 49: init_mat_hss(m, hp, a.volume[i]); break;
          case 51: init_mat_tarnvel(m, hp); break;
          // Foams, fluid, rubbers, tissue and the reactive explosive.
          case 7: init_mat_fluid(m, stress, hp); break;
          case 21: init_mat_foam(hp); break;
          case 27: init_mat_mooney_rivlin(m, stiffness[2]); break;
          case 29: init_mat_tissue_dispersed(hp, m); break;
          case 39: init_mat_bergstrom_boyce(m, hp, stiffness[0], stiffness[1], stiffness[2]); break;
          case 44: init_mat_viscous_foam(m, hp, stiffness[0], stiffness[1], stiffness[2]); break;
          case 45: init_mat_lee_tarver(m, hp, a.volume[i], stiffness[0], stiffness[1], e, a.type); break;
          default:
            if (internal >= kFirstUserLibrary && internal <= kLastUserLibrary &&
                material_hooks.user_init_mat != nullptr) {
              material_hooks.user_init_mat(internal - kFirstUserLibrary + 1, hp, m, &stiffness[0], &stiffness[1],
                                           pool_r + ip_node_coord, e, p, a.type);
            }
            break;
        }
        if (restart != 0) std::copy_n(kept_stress, 6, stress);
        if (zero_inputs) untouched.store(a.stress + 6 * i, pool_history, history);
      }
      if (internal >= kFirstUserLibrary && internal <= kLastPython) user_material_in_use[internal - 9] = 1;
    }
  }
}

void init_material_states() {
  std::fill(std::begin(user_material_in_use), std::end(user_material_in_use), 0);
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (model_counts.element_type_counts[type - 1] <= 0) continue;
    init_material_states_of_type(material_type_arrays(type));
  }
  // Output names of user materials that no element uses are dropped.
  for (int t = 0; t < kUserMaterialNumbers; ++t) {
    if (user_material_in_use[t] != 0) continue;
    for (int slot = 0; slot < kUserOutputSlots; ++slot) {
      user_material_outputs.active[t][slot] = 0;
      user_material_outputs.name[t][slot][0] = '\0';
    }
  }
}
