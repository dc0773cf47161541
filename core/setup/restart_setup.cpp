/*
 * Redoes the part of the set-up that a restarted run may change, and resolves the part selection
 * for the state export. Settings from the restart commands overwrite those in run_settings first,
 * because the default output intervals, the part sets and the part list build on them.
 * restart_part_list works in two passes over the same selection: the first gives the size, the
 * second also stores internal part indices.
 */
#include "core/setup/restart_setup.h"

#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/output/user_outputs.h"
#include "core/records/entity_selection.h"
#include "core/setup/final_phase.h"
#include "core/setup/global_settings.h"
#include "core/records/part_data.h"
#include "core/setup/setup_phases.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/records/sets.h"

namespace {

constexpr int kTypePart = 6;
constexpr int kTypePartSet = 7;
constexpr int kTypeAllParts = 100;
constexpr int kMaxListedParts = 10000;

using setup_records::count;
using setup_records::first_int;
using setup_records::first_real;

// Where the export's entity type and ID stand: the first line of
// "*OUTPUT_STATE" when the deck has that command (it then replaces the
// selection of "*OUTPUT"), otherwise integers 3 and 4 of "*OUTPUT".
struct EntityFields {
  int command, line, type_field, id_field;
};

// Used only to place error messages; the selection itself is read from run_settings.
EntityFields entity_fields() {
  if (count(kCodeOutputState) == 1) return {kCodeOutputState, 1, 1, 2};
  return {kCodeOutput, 2, 3, 4};
}

}  // namespace

void restart_part_list(int pass, PassCounts<1>& sizes) {
  RunSettings& s = run_settings;
  // The rewritten selection stays in run_settings, so the second pass goes straight to the
  // part-set branch.
  if (s.restart_entity_type == kTypeAllParts) {
    s.restart_entity_type = kTypePartSet;
    s.restart_entity_id = kAllParts;
  }
  const EntityFields at = entity_fields();
  std::vector<std::int32_t> ids;
  if (s.restart_entity_type == kTypePartSet) {
    ids.resize(kMaxListedParts);
    int n = 0;
    // A copy, because part_set_members overwrites an unknown ID with -1 and the stored selection
    // must survive for the next pass.
    int set_id = s.restart_entity_id;
    // Command 0 keeps the lookup silent, so that the error below can name the exact line and
    // field.
    part_set_members(ids.data(), n, set_id, 0, kMaxListedParts);
    if (set_id == -1) input_error(at.command, 1, at.line, at.id_field, kMessageInvalidPartSetId, 1);
    ids.resize(static_cast<std::size_t>(n));
  } else if (s.restart_entity_type == kTypePart) {
    if (part_u2i(s.restart_entity_id, 0) == 0) input_error(at.command, 1, at.line, at.id_field, kMessageInvalidPartId, 1);
    ids.push_back(s.restart_entity_id);
  } else {
    input_error(at.command, 1, at.line, at.type_field, kMessageInvalidEntityType, 1);
  }
  s.restart_part_count = static_cast<std::int32_t>(ids.size());
  sizes[0] = s.restart_part_count;
  if (pass != 2) return;
  // The list may be longer than the count (a restart grows the restored
  // list again); only the first count entries are used.
  const std::int64_t first = pool_slots[POOL_I][named_slot::ip_restart_list].first;
  // The room for the list ends where the next slot starts. A list longer than that is not written
  // at all, which keeps it out of the neighbouring array.
  const std::int64_t end = pool_slots[POOL_I][named_slot::ip_restart_list + 1].first;
  if (end - first < static_cast<std::int64_t>(ids.size())) return;
  // The collected IDs are user IDs; they become internal indices only here.
  for (std::size_t i = 0; i < ids.size(); ++i) pool_i[ip_restart_list + i] = part_u2i(ids[i], at.command);
}

void setup_restart_model() {
  RunSettings& s = run_settings;
  init_element_shape_tables();
  // Without the command, the time settings already in run_settings stay in force.
  if (count(kCodeTime) >= 1) {
    s.termination_time = first_real(kCodeTime, 1);
    s.time_step_scale_factor = first_real(kCodeTime, 2);
    if (s.time_step_scale_factor == 0.0) s.time_step_scale_factor = 0.9;
    s.min_time_step = first_real(kCodeTime, 3);
    check_time_values(false, false);
  }
  if (count(kCodeOutput) >= 1) {
    s.restart_entity_type = first_int(kCodeOutput, 3);
    s.restart_entity_id = first_int(kCodeOutput, 4);
    s.global_output_interval = first_real(kCodeOutput, 1);
    // Zero means a default derived from the termination time, which must therefore be updated
    // first: a termination time of 2.0 gives 0.02 here and 0.002 for the ASCII output.
    if (s.global_output_interval == 0.0) s.global_output_interval = s.termination_time / 100.0;
    s.ascii_output_interval = first_real(kCodeOutput, 2);
    if (s.ascii_output_interval == 0.0) s.ascii_output_interval = s.termination_time / 1000.0;
    s.dump_interval = first_real(kCodeOutput, 3);
    // So large an interval that, in practice, no periodic dump falls due.
    if (s.dump_interval == 0.0) s.dump_interval = 1e20;
  }
  // Part sets of the restart command files replace those of the dump.
  if (count(kKeywordSetPart) > 0) setup_part_sets();
  // Has to wait until the selection and the part sets are replaced, or the list would follow those
  // of the dump.
  build_restart_list();
  setup_springback();
  reopen_user_output_files();
}
