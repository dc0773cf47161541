/*
 * Applies two kinds of damping set by input commands: mass damping, a nodal force against the
 * velocity scaled by a load curve, and stiffness damping, an extra stress at the element points.
 * setup_damping runs in two passes, the first checking and counting, the second filling node lists
 * and element values. In a step, mass_damping_forces walks those lists, while stiffness_damping
 * works on the stresses in two phases. damping_state carries the command count, the activity flag
 * and the summed energy between these calls; the arrays lie in shared pools and are reached
 * through offsets.
 */
#include "core/elements/damping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/elements/damping_point.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/material_codes.h"
#include "core/threads/team_threads.h"
#include "core/expressions/curve_queries.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

DampingState damping_state{};

namespace {

constexpr int kRecordInts = 3;   // entity type, entity ID, curve ID
constexpr int kRecordReals = 2;  // beta, tau
constexpr int kTitleLength = 80;
// In the input, type 100 stands for the whole model; stored_command rewrites it to type 7 with ID
// -100, the only type 7 entity the default marking accepts.
constexpr int kAllEntities = 100;
constexpr int kPartSetEntity = 7;
constexpr int kAllPartsId = -100;
constexpr int kMaterialSlots = 100;

// Offset variables of the per-type damping arrays, in type-code order.
std::int64_t* const kDampData[9] = {&ip_tetl_damp_data, &ip_hexl_damp_data, &ip_tetq_damp_data,
                                    &ip_hexq_damp_data, &ip_tetc_damp_data, &ip_hexc_damp_data,
                                    &ip_pril_damp_data, &ip_priq_damp_data, &ip_pric_damp_data};
std::int64_t* const kDampStress[9] = {&ip_tetl_damp_stress, &ip_hexl_damp_stress, &ip_tetq_damp_stress,
                                      &ip_hexq_damp_stress, &ip_tetc_damp_stress, &ip_hexc_damp_stress,
                                      &ip_pril_damp_stress, &ip_priq_damp_stress, &ip_pric_damp_stress};
// The slot, offset and name tables are all indexed by type code minus 1, so their order must stay
// the same: code 4 picks hexq in each. The offset tables hold addresses of variables, so each use
// reads the current offset, even after an array was extended.
constexpr int kDampDataSlot[9] = {
    named_slot::ip_tetl_damp_data, named_slot::ip_hexl_damp_data, named_slot::ip_tetq_damp_data,
    named_slot::ip_hexq_damp_data, named_slot::ip_tetc_damp_data, named_slot::ip_hexc_damp_data,
    named_slot::ip_pril_damp_data, named_slot::ip_priq_damp_data, named_slot::ip_pric_damp_data};
constexpr int kDampStressSlot[9] = {
    named_slot::ip_tetl_damp_stress, named_slot::ip_hexl_damp_stress, named_slot::ip_tetq_damp_stress,
    named_slot::ip_hexq_damp_stress, named_slot::ip_tetc_damp_stress, named_slot::ip_hexc_damp_stress,
    named_slot::ip_pril_damp_stress, named_slot::ip_priq_damp_stress, named_slot::ip_pric_damp_stress};
constexpr const char* kTypeNames[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};
// Type-code order of the damping loops.
constexpr int kTypeOrder[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

DampingHooks hooks{};

struct Command {
  int entity_type;
  int entity_id;
  int curve_id;
  double beta;
  double tau;
  std::string title;
  int line;  // the data line: 2 after a title line, else 1
};

Command stored_command(int i) {
  Command c{};
  const std::int32_t* ints = pool_i + ip_ikey[kCodeLoadDamping] + std::int64_t{kRecordInts} * (i - 1);
  const double* reals = pool_r + ip_rkey[kCodeLoadDamping] + std::int64_t{kRecordReals} * (i - 1);
  c.entity_type = ints[0];
  c.entity_id = ints[1];
  c.curve_id = ints[2];
  c.beta = reals[0];
  c.tau = reals[1];
  const std::string_view title(pool_c + ip_ckey[kCodeLoadDamping] + std::int64_t{kTitleLength} * (i - 1),
                               kTitleLength);
  const std::string_view trimmed = trim_blanks(title);
  c.title = trimmed.empty() ? "-no title-" : std::string(trimmed);
  c.line = trimmed.empty() ? 1 : 2;
  if (c.entity_type == kAllEntities) {
    c.entity_type = kPartSetEntity;
    c.entity_id = kAllPartsId;
  }
  return c;
}

int default_curve_index(int id, int command) { return curve_u2i(id, command); }
double default_curve_value(int index, double x) { return load_curve(index, x); }

int element_node(int type, int e, int local) {
  return pool_i[element_arrays::node.base(type) + std::int64_t{e - 1} * kTypeNodes[type - 1] + local];
}

// Nodes of a single node, a part or all parts.
void default_mark_entity_nodes(int* type, int* id, std::int32_t* flags) {
  if (*type == 0) {
    const int node = node_u2i(*id, 0);
    if (node == 0)
      *id = -1;
    else
      flags[node - 1] = 1;
    return;
  }
  int part = 0;
  // A part is looked up by its user ID, and part stays 0 when all parts are meant. Failure goes
  // back through the arguments: the type or the ID is set to -1, which setup_damping turns into an
  // input error.
  if (*type == 6) {
    part = part_u2i(*id, 0);
    if (part == 0) {
      *id = -1;
      return;
    }
  } else if (!(*type == kPartSetEntity && *id == kAllPartsId)) {
    *type = -1;
    return;
  }
  for (int type_code = 1; type_code <= kSolidTypeCount; ++type_code)
    for (int e = 1; e <= model_counts.element_type_counts[type_code - 1]; ++e) {
      if (part != 0 && pool_i[element_arrays::pid.base(type_code) + e - 1] != part) continue;
      for (int a = 0; a < kTypeNodes[type_code - 1]; ++a) {
        const int node = element_node(type_code, e, a);
        if (node > 0) flags[node - 1] = 1;
      }
    }
}

std::int64_t array_length(PoolLetter letter, int slot) {
  const PoolSlot& s = pool_slots[letter][slot];
  return s.last - s.first + 1;
}

// Gives a type the damping arrays its elements need when they are missing.
void ensure_element_arrays(int type) {
  const int t = type - 1;
  const std::int64_t count = model_counts.element_type_counts[t];
  if (count == 0) return;
  // Two floats per element (beta, tau) and six stress components per point: 10 elements with 8
  // points need 20 and 480 floats. Only the shortfall is added, so an array that is long enough
  // stays as it is.
  const std::int64_t need_data = 2 * count;
  const std::int64_t need_stress = 6 * count * model_counts.points_per_element[t];
  const std::int64_t have_data = array_length(POOL_S, kDampDataSlot[t]);
  const std::int64_t have_stress = array_length(POOL_S, kDampStressSlot[t]);
  const std::string prefix = std::string("ip_") + kTypeNames[t];
  if (have_data < need_data) db_extend_long(prefix + "_damp_data", 1, need_data - have_data, "s");
  if (have_stress < need_stress) db_extend_long(prefix + "_damp_stress", 1, need_stress - have_stress, "s");
}

void report_command(int i, const Command& c) {
  constexpr int w = 30;
  auto label = [](std::string_view text) {
    std::string s(text);
    s.resize(30, ' ');
    return s;
  };
  char name[21] = {};
  entity_type_name(c.entity_type, name);
  echo_int(label("  DAMPING ID"), i, w, 1);
  echo_text(label("  TITLE"), c.title, w);
  echo_text(label("  Entity type"), std::string_view(name, 20), w);
  echo_int(label("  Entity ID"), c.entity_id, w, 1);
  echo_int(label("  Mass damping curve ID"), c.curve_id, w, 1);
  echo_real(label("  Stiffness damping parameter"), c.beta, w);
  echo_real(label("  Stiffness decay parameter"), c.tau, w);
  echo_blank_line();
}

// Young's modulus from the element's shear and bulk moduli (0 unless both
// are positive).
double element_young(const double* stiffness) {
  // E = 9GK / (G + 3K): G = 3 and K = 5 give 135 / 18 = 7.5. cover_elements takes the result 0 as
  // a sign to leave the element undamped.
  const double g = stiffness[0], k = stiffness[1];
  return g > 0.0 && k > 0.0 ? 9.0 * g * k / (g + 3.0 * k) : 0.0;
}

// Stiffness damping of the elements entirely inside the flagged nodes.
void cover_elements(int pass, const Command& c, const std::vector<std::int32_t>& flags) {
  for (int type : kTypeOrder) {
    const int count = model_counts.element_type_counts[type - 1];
    const std::int64_t stiffness_base = element_arrays::stiffness.base(type);
    for (int e = 1; e <= count; ++e) {
      double* stiffness = pool_r + stiffness_base + 6 * std::int64_t{e - 1};
      const double young = element_young(stiffness);
      if (young == 0.0) continue;
      // The test looks at nodes, not parts: an element of another part is covered too if all its
      // nodes are flagged, while one unflagged node leaves an element out.
      bool inside = true;
      for (int a = 0; a < kTypeNodes[type - 1] && inside; ++a) {
        const int node = element_node(type, e, a);
        inside = node > 0 && flags[node - 1] == 1;
      }
      if (!inside) continue;
      // Pass 1 needs only this flag. The per-element arrays written below get their size after
      // that pass, so they must not be touched before pass 2.
      damping_state.stiffness_active = 1;
      if (pass != 2) continue;
      float* data = pool_s + *kDampData[type - 1] + 2 * std::int64_t{e - 1};
      data[0] = static_cast<float>(c.beta);
      data[1] = static_cast<float>(c.tau);
      const int part = pool_i[element_arrays::pid.base(type) + e - 1];
      const int material = part > 0 ? pool_i[ip_part_matid + part - 1] : 0;
      const double density = material > 0 ? pool_r[ip_mat_parm + std::int64_t{material - 1} * kMaterialSlots] : 0.0;
      // Adds a damping term to the third stiffness entry: beta 8, density 2 and Young's modulus 16
      // give 8 / sqrt(64) = 1. Since it adds, running pass 2 again on the same entries would count
      // the term twice. The density test also prevents a division by zero.
      if (density > 0.0) stiffness[2] += c.beta / std::sqrt(2.0 * density * young);
    }
  }
}

// Coupled velocity of a node (its own when no coupling lists exist).
void node_velocity(int n, bool coupled, double* v) {
  const double* velo = pool_r + ip_node_velo;
  if (!coupled) {
    for (int i = 0; i < 3; ++i) v[i] = velo[3 * std::int64_t{n - 1} + i];
    return;
  }
  // The result is a weighted sum over the nodes in this node's list, so it has to start from zero.
  // Weights of 0.5 and 0.5 on velocities 2 and 4 give 3. The list offsets count from 1, hence the
  // k - 1 below.
  v[0] = v[1] = v[2] = 0.0;
  const int first = pool_i[ip_icon1 + n - 1], end = pool_i[ip_icon1 + n];
  for (int k = first; k < end; ++k) {
    const int j = pool_i[ip_icon2 + k - 1];
    const double w = pool_r[ip_rcon2 + k - 1];
    for (int i = 0; i < 3; ++i) v[i] += w * velo[3 * std::int64_t{j - 1} + i];
  }
}

}  // namespace

// Installed hooks are dropped as well, so a caller that wants its own must call set_damping_hooks
// again afterwards.
void reset_damping_state() {
  damping_state = DampingState{};
  hooks = DampingHooks{};
}

void set_damping_hooks(const DampingHooks& h) { hooks = h; }

// Pass 1 resolves curves, reports bad input and leaves the total list length in the last entry of
// ip_damp_ptr. Pass 2 repeats the checks, echoes the commands and fills ip_damp_list, which must
// have that room by then. ip_damp_data and ip_damp_ptr, the latter with n + 1 entries, are written
// in both passes.
void setup_damping(int pass) {
  const int n = keyword_record_counts[kCodeLoadDamping];
  damping_state.command_count = n;
  if (n == 0) return;

  auto curve_index = hooks.curve_index != nullptr ? hooks.curve_index : default_curve_index;
  auto mark = hooks.mark_entity_nodes != nullptr ? hooks.mark_entity_nodes : default_mark_entity_nodes;
  std::vector<std::int32_t> flags(static_cast<std::size_t>(model_counts.node_count) + 1);
  int listed = 0;  // nodes listed by the commands before this one
  if (pass == 2) {
    echo_int("[ DAMPING ]", 0, 11, 0);
    echo_blank_line();
  }

  // In set-up-only mode an error of one command leaves the others to be
  // checked (the caller then skips the second pass).
  for (int i = 1; i <= n; ++i) passing_input_errors([&] {
    const Command c = stored_command(i);
    std::int32_t* data = pool_i + ip_damp_data + std::int64_t{kDampDataInts} * (i - 1);
    data[0] = c.curve_id != 0 ? curve_index(c.curve_id, 0) : 0;
    if (c.curve_id != 0 && data[0] == 0) input_error(kCodeLoadDamping, i, c.line, 3, kMessageInvalidCurveId, 1);
    if (pass == 2) report_command(i, c);

    std::fill(flags.begin(), flags.end(), 0);
    // The marking function may overwrite these copies with -1; c keeps the command's own values.
    int type = c.entity_type, id = c.entity_id;
    mark(&type, &id, flags.data());
    if (type == -1) input_error(kCodeLoadDamping, i, c.line, 1, kMessageInvalidEntityType, 1);
    if (id == -1) input_error(kCodeLoadDamping, i, c.line, 2, kMessageInvalidEntityId, 1);

    std::int32_t* ptr = pool_i + ip_damp_ptr;
    if (c.curve_id != 0) {
      if (pass == 1) {
        for (int node = 1; node <= model_counts.node_count; ++node) listed += flags[node - 1] == 1 ? 1 : 0;
        ptr[i - 1] = listed;
      } else {
        // Pass 2 replaces the running counts by 1-based starts. For two commands with 3 and 2
        // nodes, pass 1 leaves 3, 5, 5 and pass 2 leaves 1, 4, 6, so command i owns the places
        // from ptr[i-1] up to, but not including, ptr[i].
        ptr[i - 1] = listed + 1;
        std::int32_t* list = pool_i + ip_damp_list;
        for (int node = 1; node <= model_counts.node_count; ++node)
          if (flags[node - 1] == 1) list[listed++] = node;
      }
    } else {
      // Without a curve the command gets an empty range, because the next start is the same.
      // mass_damping_forces then skips it before it evaluates a curve.
      ptr[i - 1] = pass == 1 ? listed : listed + 1;
    }
    if (c.beta != 0.0) cover_elements(pass, c, flags);
  });
  pool_i[ip_damp_ptr + n] = pass == 1 ? listed : listed + 1;
  // The element arrays exist only when some element is stiffness-damped.
  if (pass == 1 && damping_state.stiffness_active != 0)
    for (int type : kTypeOrder) ensure_element_arrays(type);
}

// Subtracts mass times curve value times velocity from the nodal force: mass 2, curve value 5 and
// velocity 3 take off 30. An infinite or not-a-number curve value skips its command, and the index
// of the first such curve is returned, or 0 when there was none. A node listed by several commands
// is damped by each of them.
int mass_damping_forces(double time) {
  const int n = damping_state.command_count;
  if (n == 0 || time == 0.0) return 0;
  int nonfinite_curve = 0;
  const bool coupled = !named_array_empty(POOL_I, named_slot::ip_icon1);
  const bool kinds = !named_array_empty(POOL_I, named_slot::ip_node_type2);
  for (int i = 1; i <= n; ++i) {
    const int first = pool_i[ip_damp_ptr + i - 1], end = pool_i[ip_damp_ptr + i];
    if (end <= first) continue;
    const int curve = pool_i[ip_damp_data + std::int64_t{kDampDataInts} * (i - 1)];
    const double c = (hooks.curve_value != nullptr ? hooks.curve_value : default_curve_value)(curve, time);
    if (!std::isfinite(c)) {
      if (nonfinite_curve == 0) nonfinite_curve = curve;
      continue;
    }
    for (int k = first; k < end; ++k) {
      const int node = pool_i[ip_damp_list + k - 1];
      // Nodes of quadratic and cubic hexahedra and prisms and of cubic
      // tetrahedra (kind codes above 3) are not damped.
      if (kinds) {
        const int kind = pool_i[ip_node_type2 + node - 1];
        if (kind < 1 || kind > 3) continue;
      }
      double v[3];
      node_velocity(node, coupled, v);
      const double m = pool_r[ip_node_mass + node - 1] + pool_r[ip_node_addmass + node - 1];
      double* f = pool_r + ip_node_dforce + 3 * std::int64_t{node - 1};
      for (int j = 0; j < 3; ++j) f[j] -= m * c * v[j];
    }
  }
  return nonfinite_curve;
}

// Phase 1 runs damping_point_add on the damping and element stresses and sums the work times the
// point volume. Any other phase runs damping_point_remove on the same two arrays, so it belongs
// after the phase 1 call, and it adds nothing to the energy.
void stiffness_damping(int phase, const ElementStepInfo& step) {
  if (step.time == 0.0) return;
  // timer_start dereferences the slot without a test, so timing is left out where no slots were
  // created.
  const bool timed = timer_slot(kExternalForcesTimer) != nullptr;
  if (timed) timer_start(kExternalForcesTimer);
  std::int64_t elements = 0;
  for (int type : kTypeOrder) elements += model_counts.element_type_counts[type - 1];
  double energy = 0.0;
  QUENTAR_STAGE_REGION(element_stage_threads_pay(elements))
  {
    double sum = 0.0;
    for (int type : kTypeOrder) {
      const SolidArrays a = solid_arrays(type);
      if (a.count <= 0) continue;
      const int points = model_counts.points_per_element[type - 1];
      const float* data = pool_s + *kDampData[type - 1];
      float* damp = pool_s + *kDampStress[type - 1];
      // The viscous stress of an element; its work (phase 1) is summed in
      // fixed chunks, so the energy does not depend on the thread count.
      auto element = [&](std::int64_t e0) -> double {
        if (a.fail[e0] == 1 || element_material_code(a, static_cast<int>(e0)) == MAT_RIGID) return 0.0;
        // The points of an element are stored one after another: with 8 points, element index 3
        // starts at point 24 and its stress at entry 144.
        const std::int64_t first = e0 * points;
        double element_work = 0.0;
        if (phase == 1) {
          const double beta = data[2 * e0], tau = data[2 * e0 + 1];
          if (beta == 0.0) return 0.0;
          double b = 0.0, rate = 0.0;
          damping_factors(beta, tau, step.dt, b, rate);
          for (int p = 0; p < points; ++p) {
            const std::int64_t at = first + p;
            element_work += a.volume[at] * damping_point_add(b, rate, damp + 6 * at, a.deps + 6 * at, a.stress + 6 * at);
          }
        } else {
          for (int p = 0; p < points; ++p) {
            const std::int64_t at = first + p;
            damping_point_remove(damp + 6 * at, a.stress + 6 * at);
          }
        }
        return element_work;
      };
      sum += team_chunk_sum(a.count, element);
    }
    // Each thread has its own sum and a single one stores it, which relies on team_chunk_sum
    // returning the team's total to every thread. Adding the threads' sums together would count
    // the work several times.
    QUENTAR_SINGLE
    energy = sum;
  }
  damping_state.energy += energy;
  if (timed) timer_stop(kExternalForcesTimer);
}

// Two floats per element, beta then tau. The result is null when no element is stiffness-damped,
// since set-up extends the arrays only if one is; damping_stress_of follows the same rule.
float* damping_data_of(int type) {
  if (type < 1 || type > 9 || damping_state.stiffness_active == 0) return nullptr;
  return pool_s + *kDampData[type - 1];
}

float* damping_stress_of(int type) {
  if (type < 1 || type > 9 || damping_state.stiffness_active == 0) return nullptr;
  return pool_s + *kDampStress[type - 1];
}

void stiffness_damping_decay(double dt) {
  for (int type : kTypeOrder) {
    const int count = model_counts.element_type_counts[type - 1];
    if (count == 0) continue;
    const float* data = pool_s + *kDampData[type - 1];
    double* stiffness = pool_r + element_arrays::stiffness.base(type);
    for (int e0 = 0; e0 < count; ++e0) {
      const double tau = data[2 * e0 + 1];
      // The fourth stiffness entry receives the decay over one step: dt equal to tau gives
      // exp(-1), about 0.368. It depends on dt, so a new step size needs a new call. With tau 0
      // the entry keeps its value and no division by zero occurs.
      if (tau != 0.0) stiffness[6 * std::int64_t{e0} + 3] = std::exp(-dt / tau);
    }
  }
}
