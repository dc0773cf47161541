// The set-up phases of the sets, the geometry objects and the element
// masses: what the driver calls at its fixed places (the declarations are
// with the driver's phase list).
#include <algorithm>
#include <cstdint>

#include "core/connectors/merge_springs.h"
#include "core/database/allocation.h"
#include "core/database/pools.h"
#include "core/mesh/model_counts.h"
#include "core/setup/element_masses.h"
#include "core/records/geometry_selection.h"
#include "core/setup/merge_phase.h"
#include "core/setup/setup_phases.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

// Stage 2, after the element store: the element-set tables.
void setup_element_sets() {
  const std::int64_t sets = setup_records::count(kKeywordSetElement);
  if (sets == 0 || model_counts.solid_element_total == 0) return;
  db_extend_long("ip_element_set_id", 0, sets, "i");
  db_extend_long("ip_element_set_ptr", 0, sets + 1, "i");
  run_two_pass<1>("the element sets", build_element_sets, [](const PassCounts<1>& c) {
    db_extend_long("ip_element_set_list", 0, std::max<std::int64_t>(c[0], 1), "i");
    return true;
  });
}

// End of stage 3: the geometry objects, then the geometry-set check that
// opens the merge phase.
void setup_geometry_objects() { setup_geometry_phase(); }

// Stage 4 after the overlap check: the face sets and the node-set and
// element-set reports.
void setup_set_reports() {
  const std::int64_t sets = setup_records::count(kKeywordSetFace);
  if (sets > 0) {
    db_extend_long("ip_face_set_id", 0, sets, "i");
    db_extend_long("ip_face_set_ptr", 0, sets + 1, "i");
    run_two_pass<1>("the face sets", build_face_sets, [](const PassCounts<1>& c) {
      db_extend_long("ip_face_set_list", 0, std::max<std::int64_t>(c[0], 1), "i");
      return true;
    });
  }
  report_node_sets();
  report_element_sets();
}

// End of the initial-state phase: duplicate node-set and face-set IDs, the
// node-coupling tables, the element masses with the quality check, the part
// reports, and the masses of the merge springs.
void setup_initial_state_third() {
  check_duplicate_set_ids(kKeywordSetNode);
  check_duplicate_set_ids(kKeywordSetFace);
  setup_node_constraint_tables();
  setup_mass_phase();
  // The merge springs take their masses from the nodal masses.
  setup_merge_springs();
}
