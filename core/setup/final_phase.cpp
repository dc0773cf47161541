#include "core/setup/final_phase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/connectors/joints.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/elements/damping.h"
#include "core/integration/forming_data.h"
#include "core/output/result_output_state.h"
#include "core/particles/blast_export.h"
#include "core/stages/element_activation.h"
#include "core/materials/regularisation.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/node_constraints.h"
#include "core/stages/surface_rebuild.h"
#include "core/rebar/rebar_contact.h"
#include "core/rebar/rebar_embedding.h"
#include "core/rebar/rebar_records.h"
#include "core/rebar/rebar_setup.h"
#include "core/records/entity_selection.h"
#include "core/setup/setup_phases.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/records/two_pass.h"

namespace {


constexpr int kForming = 901;
constexpr int kSpringbackReals = 20;

using setup_records::count;

std::int64_t length_of(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

void extend(const char* name, std::int64_t n, const char* letter) {
  if (n > 0) db_extend_long(name, 0, n, letter);
}

}  // namespace

void setup_springback() {
  const int c = count(kCodeSpringback);
  if (c >= 2) input_error(kCodeSpringback, 2, 1, 0, kMessageMultipleCommandsNotAllowed, 1);
  final_phase_state.springback = c == 1 ? 1 : 0;
  run_flags.springback_active = c == 1 ? 1 : 0;
  if (c != 1) return;
  const std::int64_t sr = setup_records::real_stride(kCodeSpringback, 8);
  // A negative settling tolerance is never met and a negative or endless
  // sampling interval never lets the phase settle; an interval of zero
  // samples every step.
  if (!(setup_records::real_at(kCodeSpringback, sr, 1, 1) >= 0.0))
    input_error(kCodeSpringback, 1, 1, 1, kMessageInvalidValue, 1);
  const double interval = setup_records::real_at(kCodeSpringback, sr, 1, 2);
  if (!(interval >= 0.0) || !std::isfinite(interval)) input_error(kCodeSpringback, 1, 1, 2, kMessageInvalidValue, 1);
  // The velocity factor scales the velocities at each sample: outside [0, 1]
  // it would reverse or amplify them.
  const double factor = setup_records::real_at(kCodeSpringback, sr, 1, 3);
  if (!(factor >= 0.0 && factor <= 1.0)) input_error(kCodeSpringback, 1, 1, 3, kMessageInvalidValue, 1);
  // Fields 4 to 8 are the phase's working values (and unused ones): a value
  // given there would start the phase with a timer, an energy or a started
  // flag it never had.
  for (int j = 4; j <= 8; ++j)
    if (setup_records::real_at(kCodeSpringback, sr, 1, j) != 0.0)
      input_error(kCodeSpringback, 1, 1, j, kMessageInvalidValue, 1);
  // A restarted run may hold the arrays of its dump already, and with them a
  // phase under way (started flag in real 6): that phase keeps its state
  // (time in the phase, kinetic energy, the factor it has reached) and takes
  // only the new tolerance and sampling interval.
  const bool under_way =
      length_of(POOL_R, named_slot::ip_sback_data) >= kSpringbackReals && pool_r[ip_sback_data + 5] != 0.0;
  extend("ip_sback_data", kSpringbackReals - length_of(POOL_R, named_slot::ip_sback_data), "r");
  const std::int64_t coords = 3 * std::int64_t{model_counts.node_count};
  extend("ip_sback_coord", coords - length_of(POOL_R, named_slot::ip_sback_coord), "r");
  const int given = under_way ? 2 : kSpringbackReals;
  for (int j = 1; j <= given; ++j)
    pool_r[ip_sback_data + j - 1] = j <= 8 ? setup_records::real_at(kCodeSpringback, sr, 1, j) : 0.0;
}

namespace {

// Step 5.
void setup_forming_switch() {
  const int c = count(kCodeOutputForming);
  int on = 0;
  if (c == 1) {
    const int value = setup_records::first_int(kCodeOutputForming, 1);
    if (value != 0 && value != 1) input_error(kCodeOutputForming, 1, 1, 1, kMessageInvalidValue, 1);
    on = value;
  } else {
    on = run_settings.analysis_type == kForming ? 1 : 0;
    if (c >= 2) input_error(kCodeOutputForming, 2, 1, 0, kMessageMultipleCommandsNotAllowed, 1);
  }
  final_phase_state.forming = on;
  if (on == 1) {
    const std::int64_t n = model_counts.node_count;
    extend("ip_forming_rigid", n, "i");
    extend("ip_forming_thick", 3 * n, "s");
    static constexpr const char* kDirections[6] = {"ip_hexl_forming_dir", "ip_hexq_forming_dir",
                                                   "ip_hexc_forming_dir", "ip_pril_forming_dir",
                                                   "ip_priq_forming_dir", "ip_pric_forming_dir"};
    static constexpr int kTypes[6] = {ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC,
                                      ELEMENT_PRIL, ELEMENT_PRIQ, ELEMENT_PRIC};
    for (int k = 0; k < 6; ++k) extend(kDirections[k], model_counts.element_type_counts[kTypes[k] - 1], "i");
    setup_forming_data();
    result_output_state.forming_output = 1;
  }
}

// Nodes of a "*LOAD_DAMPING" entity: the nodes of a node, node set (with the
// inner nodes of their higher-order edges and faces), element set, part or
// part set. Unknown IDs come back as -1 and other entity types as type -1,
// which the damping set-up reports against its own command.
void damping_entity_nodes(int* type, int* id, std::int32_t* flags) {
  switch (*type) {
    case ENTITY_NODE: mark_entity_nodes(flags, *type, *id, 0); return;
    case ENTITY_NODE_SET:
    case ENTITY_ELEMENT_SET:
    case ENTITY_PART:
    case ENTITY_PART_SET: mark_entity_nodes_complete(*type, *id, flags, 0); return;
    default: *type = -1; return;
  }
}

// Step 11: "*LOAD_DAMPING". Pass 1 counts the mass-damped nodes (the total
// lands behind the last command's pointer) and gives the element types
// their damping arrays when some element is stiffness-damped; pass 2 fills
// the lists and the element data and writes "[ DAMPING ]".
void setup_load_damping() {
  const std::int64_t c = count(kCodeLoadDamping);
  if (c < 1) return;
  extend("ip_damp_data", kDampDataInts * c, "i");
  extend("ip_damp_ptr", c + 1, "i");
  DampingHooks hooks;
  hooks.mark_entity_nodes = damping_entity_nodes;
  set_damping_hooks(hooks);
  const int errors = input_error_count();
  setup_damping(1);
  // After an error passed in set-up-only mode the counts are incomplete and
  // the run ends after the set-up: the lists are not filled.
  if (input_error_count() != errors) return;
  extend("ip_damp_list", pool_i[ip_damp_ptr + c], "i");
  extend("ip_node_dforce", 3 * std::int64_t{model_counts.node_count}, "r");
  setup_damping(2);
}

// Step 32: "*REGULARIZE" marks the elements all of whose nodes belong to
// its entity.
void setup_regularisation() {
  const int c = count(kCodeRegularize);
  if (c == 0) return;
  final_phase_state.regularise = 1;
  extend("ip_reg_rdata", std::int64_t{kRegularizeRecordReals} * c, "r");
  static constexpr const char* kTypes[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};
  for (int t = 0; t < 9; ++t) {
    const std::int64_t n = model_counts.element_type_counts[t];
    extend((std::string("ip_reg_") + kTypes[t]).c_str(), n, "i");
    extend((std::string("ip_reg_eps_") + kTypes[t]).c_str(), kRegularizeExtremes * n, "r");
  }
  const std::int64_t si = setup_records::int_stride(kCodeRegularize, 2);
  const std::int64_t sr = setup_records::real_stride(kCodeRegularize, 6);
  std::vector<RegularizeCommand> commands(c);
  for (int k = 1; k <= c; ++k) {
    RegularizeCommand& r = commands[k - 1];
    r.entity_type = setup_records::int_at(kCodeRegularize, si, k, 1);
    r.entity_id = setup_records::int_at(kCodeRegularize, si, k, 2);
    for (int j = 1; j <= 6 && j <= sr; ++j) r.reals[j - 1] = setup_records::real_at(kCodeRegularize, sr, k, j);
  }
  setup_regularize(commands.data(), c, [](int type, int id, std::int32_t* flags) {
    mark_entity_nodes_complete(type, id, flags, kCodeRegularize);
  });
}

void echo_count(std::string_view label, std::int32_t value) { echo_int(label, value, 30, 1); }

}  // namespace

void report_model_counts() {
  const std::int32_t* c = model_counts.element_type_counts;
  echo_int("[ NUMBER OF NODES ]", 0, 19, 0);
  echo_blank_line();
  echo_int("  ", model_counts.node_count, 2, 1);
  echo_blank_line();
  echo_int("[ NUMBER OF ELEMENTS ]", 0, 22, 0);
  echo_blank_line();
  echo_count("  Linear tetrahedra           ", c[ELEMENT_TETL - 1]);
  echo_count("  Linear pentahedra           ", c[ELEMENT_PRIL - 1]);
  echo_count("  Linear hexahedra            ", c[ELEMENT_HEXL - 1]);
  echo_count("  Quadratic tetrahedra        ", c[ELEMENT_TETQ - 1]);
  echo_count("  Quadratic pentahedra        ", c[ELEMENT_PRIQ - 1]);
  echo_count("  Quadratic hexahedra         ", c[ELEMENT_HEXQ - 1]);
  echo_count("  Cubic tetrahedra            ", c[ELEMENT_TETC - 1]);
  echo_count("  Cubic pentahedra            ", c[ELEMENT_PRIC - 1]);
  echo_count("  Cubic hexahedra             ", c[ELEMENT_HEXC - 1]);
  echo_count("  Shells                      ", model_counts.shell_count);
  echo_count("  Springs                     ", final_phase_state.spring_count);
  // The bars of "*ELEMENT_REBAR" lines and of "*COMPONENT_REBAR" cages.
  echo_count("  Rebar elements              ", rebar_state.rebar_bar_count);
  echo_blank_line();
}

void setup_final_phase_first() {
  setup_springback();  // 1
  setup_trim_and_rigid_body_features();  // 2 - 4
  setup_forming_switch();  // 5
  const std::int64_t n = model_counts.node_count;  // 6
  const std::int64_t f = model_counts.face_count;
  {
    // Arrays lengthened together move what lies above them once.
    const PoolMoveBatch batch;
    if (length_of(POOL_I, named_slot::ip_node_geofree) < n)
      extend("ip_node_geofree", n - length_of(POOL_I, named_slot::ip_node_geofree), "i");
    if (length_of(POOL_I, named_slot::ip_face_geofree) < f)
      extend("ip_face_geofree", f - length_of(POOL_I, named_slot::ip_face_geofree), "i");
  }
  update_node_free_flags();
}

void check_final_phase_loads() {
  passing_input_errors(setup_joints_and_loads);
  passing_input_errors(setup_load_damping);
}

void setup_final_phase_second() {
  setup_joints();            // 8
  setup_joints_and_loads();  // 8 - 13 and the stand-ins of the connector features
  setup_load_damping();      // 11
  // Set-up-only mode: the errors of those commands are listed; the steps
  // after them would build on their records.
  if (setup_only_state.setup_only != 0 && message_error_state() != 0) stop_setup(2);
  final_phase_state.damper_dt_bound = 1e20;  // 13
  final_phase_state.heat_elements = 0;  // 14
  setup_heat_and_connector_features(final_phase_state.heat_elements);  // 14 - 24
  setup_element_activation();  // 18
  rebuild_external_surface();  // 20
  couple_rebar_to_solids();  // 21
  check_rebar_outside_solids();
  setup_rebar_contact();
  init_rebar_nodes();
  final_phase_state.thermal =  // 25
      count(kCodeBcTemperature) > 0 || count(kCodeLoadThermalBody) > 0 || final_phase_state.heat_elements > 0 ? 1 : 0;
  report_model_counts();  // 26
  final_phase_state.blast_export = count(kCodeExportPressure) == 1 ? 1 : 0;  // 27
  setup_blast_export();
  setup_regularisation();  // 32
  setup_output_and_crack_features();  // 28 - 35

  const std::int64_t n = model_counts.node_count;
  extend("ip_crack_idata", 100 - length_of(POOL_I, named_slot::ip_crack_idata), "i");  // 33
  const PassCounts<2> cracks = run_two_pass<2>("the node-element lists", build_crack_lists, [](const auto& c) {
    extend("ip_crack_ptr", c[0] + 1, "i");
    extend("ip_crack_list", 4 * c[1], "i");
    extend("ip_crack_flag", 2 * std::max<std::int64_t>(c[0], element_id_map().entries), "i");
    return true;
  });
  (void)cracks;
  extend("ip_node_mscale", n - length_of(POOL_S, named_slot::ip_node_mscale), "s");  // 36

  const std::int64_t faces = std::min<std::int64_t>(  // 37
      model_counts.face_count, std::min(length_of(POOL_R, named_slot::ip_face_area),
                                        length_of(POOL_R, named_slot::ip_face_ini_area)));
  std::copy(pool_r + ip_face_area, pool_r + ip_face_area + faces, pool_r + ip_face_ini_area);
  const std::int64_t coords = std::min(3 * n, std::min(length_of(POOL_R, named_slot::ip_node_coord),  // 38
                                                       length_of(POOL_R, named_slot::ip_node_old_coord)));
  std::copy(pool_r + ip_node_coord, pool_r + ip_node_coord + coords, pool_r + ip_node_old_coord);

  // 39: the user-ID look-up tables serve set-up only. Released together, the
  // arrays below them move up where that moves less than the arrays above.
  const PoolMoveBatch batch;
  const std::int64_t element_u2k = length_of(POOL_I, named_slot::ip_element_u2k);
  if (element_u2k > 0) db_extend_long("ip_element_u2k", 0, -element_u2k, "i");
  const std::int64_t node_u2k = length_of(POOL_I, named_slot::ip_node_u2k);
  if (node_u2k > 0) db_extend_long("ip_node_u2k", 0, -node_u2k, "i");
}
