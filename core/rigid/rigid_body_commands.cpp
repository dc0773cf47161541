// The smaller rigid-body commands of set-up: the report of
// "*RIGID_BODY_ADD_NODES", the damping records of "*RIGID_BODY_DAMPING" and
// the symmetry-constraint code of every body.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/rigid/rigid_bodies.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

namespace {

using namespace rigid;
// Passed both to padded_label and to the echo calls, so that label and value agree on the column.
constexpr int kLabel = 30;
// The data line of "*RIGID_BODY_ADD_NODES" that holds the part ID.
constexpr int kAddNodesLine = 3;
// Stored in place of a death time of 0, so that 0 on the command can stand for no end.
constexpr double kNoDeath = 1e10;

}  // namespace

// Checks and reports the commands but adds nothing to a body itself; setup_rigid_bodies does that
// through mark_added_nodes. The mass shown comes from the node masses as they stand at the call.
// Set-up rescales those masses for a body with a given inertia, so the place of this call in the
// sequence can change the reported value.
void setup_rigid_body_add_nodes() {
  using namespace setup_records;
  const int count = setup_records::count(kCodeAddNodes);
  if (count == 0) return;
  const std::int64_t si = int_stride(kCodeAddNodes, 4);
  const int n = model_counts.node_count;
  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(n, 1)), 0);
  echo_report_heading("[ RIGID BODY ADD NODES ]");
  echo_blank_line();
  for (int k = 1; k <= count; ++k) {
    // The nodes join the body of a rigid part; any other part would keep
    // them out of every body without a word.
    const int part = part_u2i(int_at(kCodeAddNodes, si, k, 2), 0);
    if (part == 0) input_error(kCodeAddNodes, k, kAddNodesLine, 1, kMessageInvalidPartId, 1);
    if (part_mat_type(part) != kRigidMaterialType)
      input_error(kCodeAddNodes, k, kAddNodesLine, 1, kMessagePartMustBeRigid, 1);
    int type = int_at(kCodeAddNodes, si, k, 3);
    int id = type == ENTITY_ALL ? 0 : int_at(kCodeAddNodes, si, k, 4);
    char name[21] = {};
    entity_type_name(type, name);
    std::string title;
    int titled = 0;
    copy_title(text_at(kCodeAddNodes, 80, k), title, titled);
    std::fill(flags.begin(), flags.end(), 0);
    // The hook gets copies because it may write to its arguments: mark_command_entity reads a -1
    // back from the ID. The raw ID field is passed even for ENTITY_ALL, where the report shows 0.
    int mark_type = type, mark_id = int_at(kCodeAddNodes, si, k, 4);
    if (integration_setup_hooks.mark_entity_nodes != nullptr)
      integration_setup_hooks.mark_entity_nodes(flags.data(), mark_type, mark_id, kCodeAddNodes);
    // Counts the nodes marked by the entity, including those the part already had, so the number
    // can exceed the growth of the body. Without a hook the flags stay 0 and so do both totals.
    int added = 0;
    double mass = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (flags[i - 1] == 0) continue;
      ++added;
      mass += pool_r[ip_node_mass + i - 1];
    }
    echo_int(padded_label("  COMMAND ID", kLabel), int_at(kCodeAddNodes, si, k, 1), kLabel, 1);
    echo_text(padded_label("  TITLE", kLabel), title, kLabel);
    echo_int(padded_label("  Part ID", kLabel), int_at(kCodeAddNodes, si, k, 2), kLabel, 1);
    echo_text(padded_label("  Entity type", kLabel), std::string_view(name, 20), kLabel);
    echo_int(padded_label("  Entity ID", kLabel), id, kLabel, 1);
    echo_int(padded_label("  Number of added nodes", kLabel), added, kLabel, 1);
    echo_real(padded_label("  Mass of added nodes", kLabel), mass, kLabel);
    echo_blank_line();
  }
}

// Turns the two part IDs of a command into body indices and stores them with the coefficient and
// the two times. The bodies must be numbered beforehand, since the search goes through
// ip_rigid_pid.
void setup_rigid_body_damping() {
  using namespace setup_records;
  const int count = setup_records::count(kCodeDamping);
  if (count == 0 || named_array_empty(POOL_I, named_slot::ip_rigid_idamp)) return;
  const std::int64_t si = int_stride(kCodeDamping, 2), sr = real_stride(kCodeDamping, 3);
  for (int k = 1; k <= count; ++k) {
    set_message_context(kCodeDamping, k, 1, 0);
    // The test below is written as a negated comparison so that NaN fails it too; infinity needs
    // the separate isfinite.
    const double c = real_at(kCodeDamping, sr, k, 1);
    // A negative coefficient would feed energy into the relative motion.
    if (!(c >= 0.0) || !std::isfinite(c)) input_error(kCodeDamping, k, 1, 3, kMessageInvalidValue, 1);
    const double birth = real_at(kCodeDamping, sr, k, 2);
    double death = real_at(kCodeDamping, sr, k, 3);
    if (death == 0.0) death = kNoDeath;
    // A 0 left after the search means no body was found. Bodies made from a connector hold a
    // negated ID in ip_rigid_pid, apart from the positive part indices looked for here.
    int body[2] = {0, 0};
    for (int j = 0; j < 2; ++j) {
      const int part = part_u2i(int_at(kCodeDamping, si, k, j + 1), 0);
      if (part == 0) {
        input_error(kCodeDamping, k, 1, j + 1, kMessageInvalidPartId, 1);
        continue;
      }
      // The last body whose master part it is.
      for (int b = 1; b <= model_counts.rigid_body_count; ++b)
        if (pool_i[ip_rigid_pid + b - 1] == part) body[j] = b;
      if (body[j] == 0) input_error(kCodeDamping, k, 1, j + 1, kMessagePartMustBeRigid, 1);
    }
    // Integer and real records share one stride, so command k starts at the same offset in both
    // arrays.
    std::int32_t* ints = pool_i + ip_rigid_idamp + std::int64_t{kDampingValues} * (k - 1);
    double* reals = pool_r + ip_rigid_rdamp + std::int64_t{kDampingValues} * (k - 1);
    ints[0] = body[0];
    ints[1] = body[1];
    reals[0] = c;
    reals[1] = birth;
    reals[2] = death;
  }
}

// Gathers the symmetry planes touched by the nodes of a body and reduces them to one code. Codes 1
// to 3 stand for a single plane, 4 for planes 1 and 2, 5 for 2 and 3, 6 for 3 and 1, and 7 for all
// three. A plane parallel to another adds no new direction and is dropped. The node lists built by
// setup_rigid_bodies must exist.
void rigid_body_symmetry_constraints() {
  if (!any_symmetry_plane()) return;
  if (named_array_empty(POOL_I, named_slot::ip_symm_plane_node) ||
      named_array_empty(POOL_R, named_slot::ip_symm_plane_dir) || named_array_empty(POOL_I, named_slot::ip_rigid_idata))
    return;
  const double* dir = pool_r + ip_symm_plane_dir;
  // Expects directions of unit length: a product above 0.999 then means an angle below about 2.6
  // degrees. The absolute value lets opposite directions count as parallel.
  auto parallel = [&](int i, int j) {
    const double* a = dir + 3 * (i - 1);
    const double* b = dir + 3 * (j - 1);
    return std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) > 0.999;
  };
  for (int b = 1; b <= model_counts.rigid_body_count; ++b) {
    int on[3] = {0, 0, 0};
    for (int p = pool_i[ip_rigid_nptr + b - 1]; p < pool_i[ip_rigid_nptr + b]; ++p) {
      const int node = pool_i[ip_rigid_node + p - 1];
      const int* f = constraint_flags_of_code(pool_i[ip_symm_plane_node + node - 1]);
      for (int k = 0; k < 3; ++k) on[k] = on[k] != 0 || f[k] != 0 ? 1 : 0;
    }
    // With directions (1, 0, 0), (-1, 0, 0) and (0, 1, 0), a body on all three planes starts with
    // code 7. Planes 1 and 2 are parallel, 2 and 3 are not, so it ends with 5 and keeps planes 2
    // and 3.
    int code = constraint_code_of_flags(on[0], on[1], on[2]);
    if (code == 4 && parallel(1, 2)) code = 1;
    else if (code == 5 && parallel(2, 3)) code = 2;
    else if (code == 6 && parallel(3, 1)) code = 3;
    else if (code == 7) {
      // The case of three parallel planes has to come first, because the single tests after it
      // would also hold and would keep two planes.
      if (parallel(1, 2) && parallel(2, 3)) code = 1;
      else if (parallel(1, 2)) code = 5;
      else if (parallel(2, 3)) code = 6;
      else if (parallel(3, 1)) code = 4;
    }
    body_ints(b)[kSymmetryCode] = code;
  }
}
