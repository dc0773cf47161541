/*
 * Supplies set-up phases, many with empty bodies, next to a few that hand their work to the map,
 * table, field-function, curve and path code. The set and geometry lookups at the end do give
 * answers: stored set records can be searched, the set of all parts can be listed, and a geometry
 * request yields index 0. A failed set lookup is signalled by overwriting the caller's set ID with
 * -1, so callers that still need the ID must pass a copy.
 */
#include "core/setup/pending_features.h"

#include <algorithm>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/messages.h"
#include "core/input/keyword_store.h"
#include "core/input/parser.h"
#include "core/mesh/model_counts.h"
#include "core/expressions/curves.h"
#include "core/expressions/functions.h"
#include "core/expressions/maps.h"
#include "core/expressions/paths.h"
#include "core/expressions/tables.h"
#include "core/setup/global_settings.h"
#include "core/setup/setup_records.h"

// Every routine below stands for a feature that is built later; it does no
// work and reports zero sizes.

void copy_legacy_contact_ids() {}
void copy_contact_ids() {}
void init_element_shape_tables() {}
void setup_user_material_layouts(bool) {}

void setup_maps(int pass, PassCounts<1>& sizes) { setup_map_store(pass, sizes[0]); }
// The counts are not touched here, so they are zero only if the caller cleared them beforehand.
void build_part_sets(int, PassCounts<1>&) {}
// Passing the single size instead of the PassCounts object selects the other overload; passing the
// object on would make this function call itself.
void echo_tables(int pass, PassCounts<1>& sizes) { ::echo_tables(pass, sizes[0]); }

void setup_components(int, PassCounts<3>&) {}
void subdivide_part_thickness(int, PassCounts<3>&) {}
void refine_mesh_region(int, PassCounts<6>&) {}
void subdivide_rebar_elements(int, PassCounts<2>&) {}
void setup_trim_holes(int, PassCounts<4>&) {}

void apply_initial_displacements() {}
void merge_duplicated_nodes() {}

void setup_field_functions(int pass, PassCounts<1>& sizes) {
  ::setup_field_functions(pass);
  // Read after the call, so the size is the field count as the call leaves it, on either pass.
  sizes[0] = model_counts.field_count;
}

void setup_curve_store() {
  // Functions of time are sampled up to the termination time of "*TIME".
  if (setup_records::count(kCodeTime) == 1) curve_store.termination_time = setup_records::first_real(kCodeTime, 1);
  // Must follow the assignment above, since the sampling range depends on it. Unless there is
  // exactly one "*TIME" record, the termination time already in the curve store is used.
  setup_curves_and_functions();
}
void count_curve_points(std::int32_t& largest_id, std::int64_t& points) {
  // The callee takes the point total before the largest ID, the reverse of this function's own
  // parameter order.
  count_curve3d_points(setup_records::count(62), points, largest_id);  // "*PATH" records
}
void setup_paths() { setup_curve3d_table(); }

void setup_specimen_test() {}
void setup_specimen_elements() {}

void restart_part_list(int, PassCounts<1>&) {}
void setup_part_sms() {}
// Resets the group count on each pass, so later readers find no split groups.
void setup_node_splitting(int, PassCounts<1>&) { model_counts.split_group_count = 0; }

void setup_element_sets() {}
void setup_size_factors_and_groups() {}

void setup_face_edge_tables() {}
void setup_mesh_transforms() {}
void setup_face_connectivity() {}
void setup_higher_order_nodes() {}
void setup_split_nodes_and_surface() {}
void setup_surface_data() {}
void setup_geometry_objects() {}

void setup_merge_phase_first() {}
void setup_merge_phase_second() {}
void setup_set_reports() {}
void setup_initial_state_first() {}
void setup_initial_state_second() {}
void setup_initial_state_third() {}

void setup_initial_velocities() {}
void setup_contact_preparation() {}
void setup_contacts() {}
int count_rigid_bodies() { return 0; }
void setup_rigid_bodies() {}
void setup_boundary_conditions() {}
void setup_loads_and_outputs() {}

void create_gpu_solver() {}
void setup_mass_scaling() {}

void setup_final_phase_first() {}
void setup_particle_domains() {}
void setup_final_phase_second() {}

void request_model_only_output() {}
void write_results(int) {}

// The stored set records of a set keyword are its ID, the members and the
// end-of-record marker; the first record with the ID is the definition.
void find_set_in_keywords(int& set_id, int code, std::int64_t& first, std::int64_t& last) {
  // Positions are 1-based within the keyword's slot, and both stay 0 when the ID is not found.
  first = last = 0;
  const SlotExtent slot = named_slot_extent("ip_ikey", "i", code);
  const std::int64_t base = slot.first;
  std::int64_t at = 1;
  // Take 7, 11, 12, 13, marker, 9, 21, marker. A search for 9 skips the first record, whose marker
  // is at position 5, reads the ID at 6 and returns first = last = 7. A set without members gives
  // last = first - 1, and a final record without a marker ends at the filled length.
  for (int r = 1; r <= keyword_record_counts[code] && at <= slot.filled; ++r) {
    const std::int32_t id = pool_i[base + at - 1];
    std::int64_t end = at + 1;
    while (end <= slot.filled && pool_i[base + end - 1] != kRecordSeparatorInt) ++end;
    if (id == set_id) {
      first = at + 1;
      last = end - 1;
      return;
    }
    at = end + 1;
  }
  set_id = -1;
}

// Until the part sets are built only the set of all parts (-100) exists.
void part_set_members(std::int32_t* list, int& count, int& set_id, int command, int capacity) {
  count = 0;
  if (set_id == -100) {
    // Cut to the capacity so that the caller's buffer is not overrun.
    count = std::min(model_counts.part_count, capacity);
    for (int p = 1; p <= count; ++p) list[p - 1] = pool_i[ip_part_i2u + p - 1];
    return;
  }
  set_id = -1;
  // With command 0 there is no message, and the caller must test for the ID -1 itself, as
  // restart_part_list does.
  if (command != 0) input_error(command, -1, -1, -1, 2, 1);
}

// Until geometry objects exist no geometry ID is known.
int get_geometry(int, int command, GeometryParams& params) {
  // Parameters left from an earlier call are cleared, so the caller gets default values along with
  // the 0.
  params = GeometryParams{};
  if (command != 0) input_error(command, -1, -1, -1, 5, 1);
  return 0;
}

// Type 0 accepts every point and any other type rejects every point, whatever the coordinates.
bool point_in_geometry(const double*, const GeometryParams&, int type, double) { return type == 0; }
