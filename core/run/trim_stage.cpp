// The trim-line stage of the time step: runs right after the stress update.
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/fracture/trim_lines.h"
#include "core/stages/geometry_update.h"
#include "core/run/loop_stages.h"
#include "core/stages/surface_rebuild.h"

namespace {
}  // namespace

// Cuts the lines that are due; after a cut the external surface, the face
// geometry and the node normals follow the new mesh at once, and the rest of
// the step rebuilds the surface and re-sets up contact.
void trim_lines_step() {
  if (trim_line_count() == 0) return;
  // The slot exists only when the timers were set up.
  const bool timed = timer_slot(kGeometryTimer) != nullptr;
  if (timed) timer_start(kGeometryTimer);
  if (trim_cut_mesh(run_clock.time)) {
    run_flags.surface_rebuild_state = 1;
    run_flags.topology_changed = 1;
    rebuild_external_surface();
    compute_face_geometry();
    compute_node_normals();
  }
  if (timed) timer_stop(kGeometryTimer);
}
