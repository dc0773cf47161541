// The loads and output requests at the end of the boundary-condition
// stage: external loads, the element and node history selections, the
// sensors and user outputs, and the face geometry of the final set-up; and
// the rigid-body and temperature arrays every model carries.
#include "core/setup/loads_outputs_phase.h"

#include "core/database/allocation.h"
#include "core/input/messages.h"
#include "core/mesh/model_counts.h"
#include "core/stages/geometry_update.h"
#include "core/records/output_selection.h"
#include "core/setup/gpu_handover.h"
#include "core/setup/setup_phases.h"

namespace {
void extend(const char* name, std::int64_t n, const char* letter) {
  if (n > 0) db_extend_long(name, 0, n, letter);
}
}  // namespace

void allocate_rigid_body_arrays(std::int64_t rigid_nodes) {
  const std::int64_t bodies = model_counts.rigid_body_count;
  extend("ip_rigid_rdata", 100 * bodies, "r");
  extend("ip_rigid_rload", 600 * bodies, "r");
  extend("ip_rigid_force", 6 * bodies, "r");
  extend("ip_rigid_idata", 10 * bodies, "i");
  extend("ip_rigid_nptr", bodies + 1, "i");
  extend("ip_rigid_node", rigid_nodes, "i");
  extend("ip_rigid_pid", bodies, "i");
  extend("ip_rigid_iload", 600 * bodies, "i");
  extend("ip_rigid_ptr_pre", 6 * bodies + 6, "i");
}

void allocate_temperature_pointers() { extend("ip_pre_temp_ptr", 101, "i"); }

void setup_loads_and_outputs() {
  // In set-up-only mode an input error of the loads or of one output list
  // leaves the others to be checked (the commands do not build on one
  // another).
  passing_input_errors(setup_external_loads);
  // Per face the share covered by heat exchange in a thermal step.
  extend("ip_face_shield", model_counts.face_count, "r");
  passing_input_errors(setup_output_element_list);
  set_gpu_material_flags();
  passing_input_errors(setup_output_node_list);
  setup_sensors_and_user_outputs();
  update_face_geometry();
}
