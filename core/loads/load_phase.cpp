// The load stretch of model set-up: counts the load commands, sizes the
// record arrays between the passes of each set-up and runs the set-ups in
// their fixed order.
#include <algorithm>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/loads/load_records.h"
#include "core/loads/load_setup.h"
#include "core/loads/thermal.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_output_state.h"
#include "core/stages/geometry_update.h"
#include "core/loads/load_phase.h"
#include "core/records/setup_records.h"

namespace {

void extend(const char* name, std::int64_t n, const char* letter) {
  if (n > 0) db_extend_long(name, 0, n, letter);
}

void extend_face_loads(std::int64_t records) {
  extend("ip_load_iface", kLoadRecordSize * records, "i");
  extend("ip_load_rface", kLoadRecordSize * records, "r");
}

}  // namespace

// In set-up-only mode a command with an input error is left out of its
// first pass (the others are still checked); the second pass, which fills
// the records the first one counted, is then skipped, as the run ends after
// the set-up.
void setup_external_loads() {
  using setup_records::count;
  load_state.force_count = count(kCodeLoadForce);
  load_state.pressure_count = count(kCodeLoadPressure);
  load_state.shear_count = count(kCodeLoadShear);
  load_state.air_blast_count = count(kCodeLoadAirBlast);
  load_state.face_load_count = 0;
  load_state.nodal_load_count = 0;
  load_state.pressure_relaxation_count = 0;
  // Face centres, normals and areas of the initial geometry, which the
  // face selections, the shadowing and the reports read.
  if (load_state.pressure_count + load_state.shear_count + load_state.air_blast_count > 0 ||
      count(kCodePrestressBolt) + count(kCodePrestressBlindHoleBolt) > 0)
    update_face_geometry();
  const std::int64_t rows = load_output_rows();
  extend("ip_load_ioutput", kLoadRecordSize * rows, "i");
  extend("ip_load_routput", kLoadRecordSize * rows, "r");

  if (load_state.pressure_count >= 1) {
    const int errors = input_error_count();
    setup_load_pressure(1);
    extend_face_loads(load_state.face_load_count);
    if (input_error_count() == errors) setup_load_pressure(2);
    // Per-node contact flags for the filtered contact indicator, once.
    if (load_state.pressure_relaxation_count >= 1 && named_array_empty(POOL_I, named_slot::ip_cont_active))
      extend("ip_cont_active", model_counts.node_count, "i");
  }
  setup_thermal_surface_loads();
  if (load_state.shear_count >= 1) {
    std::int64_t records = 0;
    setup_load_shear(1, records);
    extend_face_loads(records);
    setup_load_shear(2, records);
  }
  if (load_state.air_blast_count >= 1) {
    std::vector<std::int32_t> counters(static_cast<std::size_t>(model_counts.face_count), 0);
    std::int64_t records = 0;
    setup_load_air_blast(counters, records, 1);
    extend_face_loads(records);
    setup_load_air_blast(counters, records, 2);
  }
  // A face load whose curve evaluates the buried-charge load records the
  // nodal impulse it delivers; the result output turns it into the impulse
  // intensity of the nodes.
  if (expression_request_flags.nodal_impulse != 0 && load_state.face_load_count > 0) {
    const std::int64_t n = model_counts.node_count;
    if (named_array_empty(POOL_R, named_slot::ip_node_pforce)) extend("ip_node_pforce", 3 * n, "r");
    if (named_array_empty(POOL_S, named_slot::ip_node_impulse)) extend("ip_node_impulse", n, "s");
    if (result_output_state.impulse_output == 0) result_output_state.impulse_output = 1;
  }
  if (load_state.force_count >= 1) {
    const int errors = input_error_count();
    setup_load_force(1);
    extend("ip_node_iload", kLoadRecordSize * std::int64_t{load_state.nodal_load_count}, "i");
    extend("ip_node_rload", kLoadRecordSize * std::int64_t{load_state.nodal_load_count}, "r");
    if (input_error_count() == errors) setup_load_force(2);
  }

  // Pre-stressed bolts: their face loads follow all others.
  const bool bolts = count(kCodePrestressBolt) > 0;
  const bool blind = count(kCodePrestressBlindHoleBolt) > 0;
  if (bolts || blind) {
    std::int32_t face_loads = 0;
    load_state.bolt_count = 0;
    if (bolts) setup_prestress_bolt(face_loads, 1);
    if (blind) setup_prestress_blind_hole_bolt(face_loads, 1);
    if (face_loads != 0) {
      extend_face_loads(face_loads);
      extend("ip_bolt_idata", std::int64_t{kLoadRecordSize} * load_state.bolt_count, "i");
      extend("ip_bolt_rdata", std::int64_t{kLoadRecordSize} * load_state.bolt_count, "r");
      face_loads = 0;
      load_state.bolt_count = 0;
      if (bolts) setup_prestress_bolt(face_loads, 2);
      if (blind) setup_prestress_blind_hole_bolt(face_loads, 2);
      load_state.face_load_count += face_loads;
    }
  }
  // The nodal pressure field of the result states sums the face loads.
  result_output_state.pressure_load_count = load_state.face_load_count;
}

void setup_joints_and_loads() {
  using setup_records::count;
  // Gravity: the table is emptied, then filled once.
  load_state.gravity_count = count(kCodeLoadGravity);
  for (GravitySlot& slot : load_state.gravity) slot = GravitySlot{};
  if (load_state.gravity_count >= 1) setup_load_gravity();

  // Centrifugal loads: records, pointers, then the element list.
  const int c = count(kCodeLoadCentrifugal);
  load_state.centrifugal_count = c;
  if (c >= 1) {
    extend("ip_cent_idata", std::int64_t{kLoadRecordSize} * c, "i");
    extend("ip_cent_rdata", std::int64_t{kLoadRecordSize} * c, "r");
    extend("ip_cent_ptr", std::int64_t{c} + 1, "i");
    std::int64_t elements = 0;
    setup_load_centrifugal(1, elements);
    extend("ip_cent_node", 2 * elements, "i");
    setup_load_centrifugal(2, elements);
  }
}
