// The loads and output requests at the end of the boundary-condition
// stage: external loads, the element and node history selections, the
// sensors and user outputs, and the face geometry of the final set-up.
#include "core/run/geometry_update.h"
#include "core/setup/output_selection.h"
#include "core/setup/pending_features.h"

void setup_loads_and_outputs() {
  setup_external_loads();
  setup_output_element_list();
  set_gpu_material_flags();
  setup_output_node_list();
  setup_sensors_and_user_outputs();
  update_face_geometry();
}
