/*
 * Sizes and fills the mesh tables of the set-up stage: faces and edges, per-node arrays, the
 * external surface with its lists, field values and solid groups. The work runs on a plan of
 * requests. setup_face_edge_tables counts first, then reserves and extends nearly everything in
 * one batch, so the set_length calls of the later steps mostly find their arrays already long
 * enough or with room kept for them. mesh_stage_state carries the node count and array lengths
 * from before the batch to setup_higher_order_nodes, which asks for the per-node arrays again once
 * nodes have been added. Lists whose length is not known beforehand are built in two passes, where
 * pass 1 returns the length and pass 2 runs after the array has it.
 */
#include "core/setup/mesh_stage.h"

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/integration/symmetry_setup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/reservations.h"
#include "core/input/messages.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/face_connectivity.h"
#include "core/mesh/face_tables.h"
#include "core/mesh/id_lookup.h"
#include "core/fracture/node_splitting.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/node_constraints.h"
#include "core/mesh_tools/higher_order_nodes.h"
#include "core/mesh_tools/node_face_lists.h"
#include "core/mesh_tools/smooth_mesh.h"
#include "core/stages/geometry_update.h"
#include "core/stages/surface_rebuild.h"
#include "core/records/entity_selection.h"
#include "core/setup/node_tables.h"
#include "core/setup/setup_phases.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"
#include "core/records/setup_records.h"

// Written by setup_face_edge_tables before its batch changes any array. The later steps here only
// read it, so they depend on that routine having run first.
MeshStageState mesh_stage_state;

namespace {


// An array has no stored length here: it is the distance from its own start to the start of the
// next slot. Slots starting at 400 and 460 give a length of 60. The table therefore needs an entry
// at slot + 1 for the array asked about.
std::int64_t array_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// Turns the pool letter into the text that db_extend_long takes. A letter other than I, R or S
// falls through to "c".
const char* letter_text(PoolLetter letter) {
  switch (letter) {
    case POOL_I:
      return "i";
    case POOL_R:
      return "r";
    case POOL_S:
      return "s";
    default:
      return "c";
  }
}

// Brings the named array to `length` entries (grown zero-filled or shrunk).
void set_length(const std::string& name, PoolLetter letter, int slot, std::int64_t length) {
  // The present length is read through the slot, but the change is applied through the name, so
  // both must mean the same array. An array of 100 entries brought to 130 gives a change of 30,
  // and one brought to 0 gives -100.
  const std::int64_t change = length - array_length(letter, slot);
  // A request for the present length makes no call at all, which lets later steps repeat the
  // lengths of the batch without moving anything.
  if (change != 0) db_extend_long(name, 0, change, letter_text(letter));
}

// The name tables share one order, element type number minus 1, which is also the index into the
// element_arrays slots. An entry moved in one table alone would pair a name with the slot of
// another type.
const char* const kTypeNames[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};
const char* const kFaceNames[9] = {"ip_tetl_face", "ip_hexl_face", "ip_tetq_face", "ip_hexq_face", "ip_tetc_face",
                                   "ip_hexc_face", "ip_pril_face", "ip_priq_face", "ip_pric_face"};
const char* const kEdgeNames[9] = {"ip_tetl_edge", "ip_hexl_edge", "ip_tetq_edge", "ip_hexq_edge", "ip_tetc_edge",
                                   "ip_hexc_edge", "ip_pril_edge", "ip_priq_edge", "ip_pric_edge"};
const char* const kEsizeNames[9] = {"ip_tetl_esize", "ip_hexl_esize", "ip_tetq_esize", "ip_hexq_esize", "ip_tetc_esize",
                                    "ip_hexc_esize", "ip_pril_esize", "ip_priq_esize", "ip_pric_esize"};
const char* const kTstiffNames[9] = {"ip_tetl_tstiff", "ip_hexl_tstiff", "ip_tetq_tstiff",
                                     "ip_hexq_tstiff", "ip_tetc_tstiff", "ip_hexc_tstiff",
                                     "ip_pril_tstiff", "ip_priq_tstiff", "ip_pric_tstiff"};
const char* const kStiffnessNames[9] = {"ip_tetl_stiffness", "ip_hexl_stiffness", "ip_tetq_stiffness",
                                        "ip_hexq_stiffness", "ip_tetc_stiffness", "ip_hexc_stiffness",
                                        "ip_pril_stiffness", "ip_priq_stiffness", "ip_pric_stiffness"};

// ------------------------------------------------------------ selection

// Node selection of the smoothing commands through the entity selectors.
void smooth_entity_nodes(std::int32_t* flags, int entity_type, int& entity_id, int command) {
  int type = entity_type;
  mark_entity_nodes(flags, type, entity_id, command);
}
// Adapter with the argument order that the smoothing selector expects. It fixes the entity type to
// geometry and the command to 0, while the geometry ID is passed on by reference.
void smooth_geometry_nodes(int& geometry_id, std::int32_t* flags) {
  int type = ENTITY_GEOMETRY;
  mark_entity_nodes(flags, type, geometry_id, 0);
}

// ------------------------------------------------------------ allocation

// The set-up-only model stop after the smoothing (bit value 2 on, 4 off).
bool model_stop_after_smoothing() {
  return setup_only_state.setup_only != 0 && setup_only_bit(2) && !setup_only_bit(4);
}

// Lengths the stage gives its arrays. The requests of one batch are applied
// in ascending slot order of each pool after one reservation: extending an
// array moves every array of a higher slot, so the batch never moves its own
// arrays and moves what lies above them once per request.
struct Request {
  // Plain pointer that the request does not own. The plan is applied after it is built, so the
  // text must outlive it, as the literals and the name tables do.
  const char* name;
  PoolLetter letter;
  int slot;
  // Final length of the array, not the growth.
  std::int64_t length;
};

// later_r and later_i are entries to reserve beyond the plan, for arrays that a later step
// extends.
void apply_requests(std::vector<Request>& plan, std::int64_t later_r = 0, std::int64_t later_i = 0) {
  // The initial values count on POOL_I being index 0 and POOL_R index 1, since the sums below are
  // indexed by the pool letter.
  std::int64_t more[4] = {later_i, later_r, 0, 0};
  // Only growth is counted, so a shrinking array does not offset a growing one. Requests of 10 to
  // 16 and of 8 to 3 entries in one pool reserve 6, not 1.
  for (const Request& r : plan) more[r.letter] += std::max<std::int64_t>(0, r.length - array_length(r.letter, r.slot));
  // The reservation takes its amounts in the order real, S, integer, which differs from the order
  // of the array above.
  db_reserve(more[POOL_R], more[POOL_S], more[POOL_I], 0);
  // Sorts the caller's plan in place. Being stable, the sort keeps two requests for one slot in
  // the order they were pushed, so the last one would set the length.
  std::stable_sort(plan.begin(), plan.end(), [](const Request& a, const Request& b) {
    return a.letter != b.letter ? a.letter < b.letter : a.slot < b.slot;
  });
  // Has to stay in scope until the loop has applied every request, so that all the length changes
  // fall within one batch.
  const PoolMoveBatch batch;
  for (const Request& r : plan) set_length(r.name, r.letter, r.slot, r.length);
}

// The global lists, their companions and the per-element tables.
void request_face_arrays(const FaceEdgeCounts& c, std::vector<Request>& plan) {
  // Held in 64 bits, so the multiples below are also computed in 64 bits.
  const std::int64_t f = c.faces, e = c.edges;
  plan.push_back({"ip_face_1", POOL_I, named_slot::ip_face_1, 6 * f});
  // One entry more than there are faces, as for ip_edge_2 with the edges. A model without faces
  // still gets one entry.
  plan.push_back({"ip_face_2", POOL_I, named_slot::ip_face_2, f + 1});
  plan.push_back({"ip_face_3", POOL_I, named_slot::ip_face_3, 2 * c.face_pairs});
  plan.push_back({"ip_edge_1", POOL_I, named_slot::ip_edge_1, 6 * e});
  plan.push_back({"ip_edge_2", POOL_I, named_slot::ip_edge_2, e + 1});
  plan.push_back({"ip_edge_3", POOL_I, named_slot::ip_edge_3, 2 * c.edge_pairs});
  plan.push_back({"ip_edge_sharp", POOL_R, named_slot::ip_edge_sharp, e});
  plan.push_back({"ip_edge_size", POOL_R, named_slot::ip_edge_size, 3 * e});
  plan.push_back({"ip_face_4", POOL_I, named_slot::ip_face_4, f + 1});
  plan.push_back({"ip_face_5", POOL_I, named_slot::ip_face_5, c.extra_nodes});
  plan.push_back({"ip_face_6", POOL_I, named_slot::ip_face_6, 4 * f});
  plan.push_back({"ip_face_neigh", POOL_I, named_slot::ip_face_neigh, 4 * f});
  plan.push_back({"ip_face_refine", POOL_I, named_slot::ip_face_refine, f});
  plan.push_back({"ip_face_ini_area", POOL_R, named_slot::ip_face_ini_area, f});
  plan.push_back({"ip_face_area", POOL_R, named_slot::ip_face_area, f});
  plan.push_back({"ip_face_padding", POOL_R, named_slot::ip_face_padding, f});
  plan.push_back({"ip_face_vmax", POOL_R, named_slot::ip_face_vmax, f});
  plan.push_back({"ip_face_size", POOL_R, named_slot::ip_face_size, f});
  plan.push_back({"ip_face_norm", POOL_R, named_slot::ip_face_norm, 3 * f});
  plan.push_back({"ip_face_center", POOL_R, named_slot::ip_face_center, 3 * f});
  plan.push_back({"ip_face_velo", POOL_S, named_slot::ip_face_velo, 6 * f});
  plan.push_back({"ip_face_ext", POOL_I, named_slot::ip_face_ext, f});
  plan.push_back({"ip_face_pressure", POOL_S, named_slot::ip_face_pressure, f});
  // Types are numbered from 1 while the tables start at 0, hence t - 1 throughout.
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const std::int64_t count = model_counts.element_type_counts[t - 1];
    // A type without elements gets no request, so its arrays keep the length they have.
    if (count == 0) continue;
    // Faces per element times elements: 100 elements of a type with 4 faces need 400 entries. The
    // edge table follows the same rule with the edges per element.
    plan.push_back({kFaceNames[t - 1], POOL_I, element_arrays::face.slot[t - 1], kTypeFaces[t - 1] * count});
    plan.push_back({kEdgeNames[t - 1], POOL_I, element_arrays::edge.slot[t - 1], kTypeEdges[t - 1] * count});
    plan.push_back({kEsizeNames[t - 1], POOL_R, element_arrays::esize.slot[t - 1], count});
    plan.push_back({kTstiffNames[t - 1], POOL_R, element_arrays::tstiff.slot[t - 1], count});
    plan.push_back({kStiffnessNames[t - 1], POOL_R, element_arrays::stiffness.slot[t - 1], 6 * count});
  }
  const std::int64_t shells = model_counts.shell_count;
  if (shells > 0) {
    plan.push_back({"ip_shell_edge", POOL_I, named_slot::ip_shell_edge, 4 * shells});
    plan.push_back({"ip_shell_face", POOL_I, named_slot::ip_shell_face, shells});
  }
}

// The per-node arrays for n nodes (the ID maps and constraint codes grow by
// the nodes added since the input nodes) and the scratch arrays.
void request_node_arrays(std::int64_t n, std::int64_t f, bool surface_lists, std::vector<Request>& plan) {
  // Left out when set-up stops after the smoothing, because setup_surface_data, which fills the
  // node-face lists, then does not follow.
  if (surface_lists) {
    plan.push_back({"ip_node_face_ptr", POOL_I, named_slot::ip_node_face_ptr, n + 1});
    plan.push_back({"ip_node_static", POOL_I, named_slot::ip_node_static, n});
  }
  // Zero in the first call, where first_new has just been set to the node count. If first_new is
  // 1000 and the count has risen to 1250, the second call adds 250.
  const std::int64_t added = n - mesh_stage_state.first_new;
  const std::int64_t solids = model_counts.solid_element_total;
  // One buffer serves uses counted by solids, faces or nodes, so the largest need decides. With
  // 1000 solids, 2500 faces and 1200 nodes the needs are 3000, 7500 and 7200, giving the base plus
  // 7503. The base dates from before the stage, so a second request does not stack on the first.
  plan.push_back({"ip_scratch_1", POOL_I, named_slot::ip_scratch_1,
                  mesh_stage_state.scratch_base + std::max({3 * solids, 3 * f, 6 * n}) + 3});
  plan.push_back({"ip_scratch_2", POOL_R, named_slot::ip_scratch_2, f + 6 * n});
  // Base plus added nodes rather than n, since the array may have had a length other than the node
  // count before the stage. Starting from the stored base also makes a repeated request harmless.
  plan.push_back({"ip_node_i2u", POOL_I, named_slot::ip_node_i2u, mesh_stage_state.i2u_base + added});
  // The direct ID maps grow by the new IDs above the largest; maps left
  // empty for sparse IDs stay empty (the new IDs follow in ip_node_i2u).
  const bool direct = mesh_stage_state.u2i_base > 0;
  plan.push_back({"ip_node_u2i", POOL_I, named_slot::ip_node_u2i, direct ? mesh_stage_state.u2i_base + added : 0});
  plan.push_back({"ip_node_u2k", POOL_I, named_slot::ip_node_u2k, direct ? mesh_stage_state.u2k_base + added : 0});
  // Grows from its own stored base, in the same way as ip_node_i2u.
  plan.push_back({"ip_node_bc", POOL_I, named_slot::ip_node_bc, mesh_stage_state.bc_base + added});
  plan.push_back({"ip_node_ptr_pre", POOL_I, named_slot::ip_node_ptr_pre, 6 * n + 6});
  plan.push_back({"ip_cnorm_ptr", POOL_I, named_slot::ip_cnorm_ptr, n + 1});
  plan.push_back({"ip_node_type", POOL_I, named_slot::ip_node_type, n});
  plan.push_back({"ip_node_type2", POOL_I, named_slot::ip_node_type2, n});
  plan.push_back({"ip_node_ext", POOL_I, named_slot::ip_node_ext, n});
  plan.push_back({"ip_node_free", POOL_I, named_slot::ip_node_free, n});
  plan.push_back({"ip_node_rigid", POOL_I, named_slot::ip_node_rigid, n});
  plan.push_back({"ip_node_predir", POOL_I, named_slot::ip_node_predir, 3 * n});
  plan.push_back({"ip_logical", POOL_I, named_slot::ip_logical, 6 * n});
  plan.push_back({"ip_node_coord", POOL_R, named_slot::ip_node_coord, 3 * n});
  const Request vectors[] = {{"ip_node_ini_coord", POOL_R, named_slot::ip_node_ini_coord, 3 * n},
                             {"ip_node_old_coord", POOL_R, named_slot::ip_node_old_coord, 3 * n},
                             {"ip_node_velo", POOL_R, named_slot::ip_node_velo, 3 * n},
                             {"ip_node_acc", POOL_R, named_slot::ip_node_acc, 3 * n},
                             {"ip_node_disp", POOL_R, named_slot::ip_node_disp, 3 * n},
                             {"ip_node_force", POOL_R, named_slot::ip_node_force, 3 * n},
                             {"ip_node_eforce", POOL_R, named_slot::ip_node_eforce, 3 * n},
                             {"ip_node_mforce", POOL_R, named_slot::ip_node_mforce, 3 * n},
                             {"ip_node_norm", POOL_R, named_slot::ip_node_norm, 3 * n},
                             {"ip_node_rad", POOL_R, named_slot::ip_node_rad, 3 * n},
                             {"ip_node_precoord", POOL_R, named_slot::ip_node_precoord, 3 * n},
                             {"ip_node_vabs", POOL_R, named_slot::ip_node_vabs, n},
                             {"ip_node_mass", POOL_R, named_slot::ip_node_mass, n},
                             {"ip_node_area", POOL_R, named_slot::ip_node_area, n},
                             {"ip_node_addstat", POOL_R, named_slot::ip_node_addstat, n},
                             {"ip_node_addmass", POOL_R, named_slot::ip_node_addmass, n},
                             {"ip_node_pressure", POOL_S, named_slot::ip_node_pressure, n},
                             {"ip_node_c_pressure", POOL_S, named_slot::ip_node_c_pressure, n}};
  // These go into the same plan as the rest, so a single reservation covers them and the sort puts
  // them in slot order.
  plan.insert(plan.end(), std::begin(vectors), std::end(vectors));
  // The node constraint tables and the geometry-free flags, which the merge
  // and final phases lengthen to these sizes: given their room here, those
  // phases find them long enough and move nothing.
  const auto at_least = [&](const char* name, int slot, std::int64_t length) {
    // The larger of the needed and the present length, so that this request cannot shrink a table.
    // With 500 entries present and 400 needed, the length stays 500.
    plan.push_back({name, POOL_I, slot, std::max(length, array_length(POOL_I, slot))});
  };
  at_least("ip_icon1", named_slot::ip_icon1, n + 1);
  at_least("ip_jcon1", named_slot::ip_jcon1, 2 * n + 2);
  at_least("ip_node_merge", named_slot::ip_node_merge, n);
  at_least("ip_node_merge_face", named_slot::ip_node_merge_face, n);
  at_least("ip_node_geofree", named_slot::ip_node_geofree, n);
  at_least("ip_face_geofree", named_slot::ip_face_geofree, f);
}

void setup_symmetry_plane_arrays() {
  const int commands = setup_records::count(kCodeBcSymmetry);
  // Without a symmetry command neither the plane arrays nor the surface built earlier are touched.
  if (commands == 0) return;
  if (commands > 1) input_error(kCodeBcSymmetry, 2, 0, 0, kMessageMultipleCommandsNotAllowed, 1);
  set_length("ip_symm_plane_dir", POOL_R, named_slot::ip_symm_plane_dir, 18);
  set_length("ip_symm_plane_coord", POOL_R, named_slot::ip_symm_plane_coord, 9);
  // One entry per node here and one per face in the next array, so this has to run after the
  // generated nodes are counted.
  set_length("ip_symm_plane_node", POOL_I, named_slot::ip_symm_plane_node, model_counts.node_count);
  set_length("ip_symm_plane_face", POOL_I, named_slot::ip_symm_plane_face, model_counts.face_count);
  setup_symmetry_planes();
  // setup_split_nodes_and_surface has already built the external surface once. The node entries
  // are zeroed so that the second build does not start from values left by the first.
  std::fill(pool_i + ip_node_ext, pool_i + ip_node_ext + model_counts.node_count, 0);
  rebuild_external_surface();
  // Follows the rebuild so that the normals belong to the new external surface.
  update_node_normals();
}

}  // namespace

// ------------------------------------------------------------ the stage

void setup_face_edge_tables() {
  // The faces and edges are grouped first, so that every array of the stage
  // that depends on their counts, and the per-node arrays for the input
  // nodes, can be allocated at their final lengths in one batch before the
  // lists are written.
  const FaceEdgeCounts counts = count_face_edge_tables();
  // Equal to the node count at this point, which makes the number of added nodes zero in the
  // request below. Nodes numbered later lie above this value.
  mesh_stage_state.first_new = model_counts.node_count;
  // These lengths must be read before apply_requests runs. Read afterwards, they would already
  // contain this stage's growth, and the second request would add it again.
  mesh_stage_state.scratch_base = array_length(POOL_I, named_slot::ip_scratch_1);
  mesh_stage_state.i2u_base = array_length(POOL_I, named_slot::ip_node_i2u);
  mesh_stage_state.u2i_base = array_length(POOL_I, named_slot::ip_node_u2i);
  mesh_stage_state.u2k_base = array_length(POOL_I, named_slot::ip_node_u2k);
  mesh_stage_state.bc_base = array_length(POOL_I, named_slot::ip_node_bc);
  std::vector<Request> plan;
  request_face_arrays(counts, plan);
  // The lists of the surface data follow in the same batch unless set-up
  // stops after the smoothing (set-up-only model stop), which leaves them out.
  const bool surface_lists = !model_stop_after_smoothing();
  request_node_arrays(model_counts.node_count, counts.faces, surface_lists, plan);
  // The corner normals are allocated with the batch: allocated later, low
  // in the real pool, they would move every array above them.
  plan.push_back({"ip_cnorm_val", POOL_R, named_slot::ip_cnorm_val, 3 * counts.single_face_corners});
  std::int64_t later_r = 0;
  // ip_split_n2m is not part of this plan. setup_split_nodes_and_surface gives it one entry per
  // node, and this keeps the room for that.
  std::int64_t later_i = model_counts.node_count;  // the split-node map
  if (surface_lists) {
    const std::int64_t f = counts.faces;
    plan.push_back({"ip_edge_fptr", POOL_I, named_slot::ip_edge_fptr, counts.edges + 1});
    plan.push_back({"ip_node_face_list", POOL_I, named_slot::ip_node_face_list, counts.node_face_entries});
    plan.push_back({"ip_face_static", POOL_I, named_slot::ip_face_static, f});
    // At least two entries even for a model without faces. setup_surface_search uses the same
    // expression, so the two must change together or the later call moves arrays again.
    plan.push_back({"ip_face_ext_ptr", POOL_I, named_slot::ip_face_ext_ptr, std::max<std::int64_t>(f + 1, 2)});
    plan.push_back({"ip_face_ext_nbuk", POOL_I, named_slot::ip_face_ext_nbuk, 3});
    plan.push_back({"ip_face_ext_bound", POOL_R, named_slot::ip_face_ext_bound, 6});
    // Room for the edge-face list and the bucket lists.
    later_i += counts.node_face_entries + 8 * f;
  }
  // Must come before the fill, which writes the tables at the lengths counted above.
  apply_requests(plan, later_r, later_i);
  fill_face_edge_tables();
}

void setup_face_connectivity() {
  init_face_2();
  bnfo_write_faces();
}

void setup_higher_order_nodes() {
  // Node count of the input mesh, so the generated nodes are those numbered first_new + 1 and up.
  const int first_new = mesh_stage_state.first_new;
  // The per-node arrays grow by the nodes the face connectivity numbered.
  if (model_counts.node_count > first_new) {
    // The IDs of the new nodes are checked before the ID maps are lengthened for them.
    check_generated_node_ids(model_counts.node_count - first_new);
    std::vector<Request> plan;
    // Repeats the requests with the raised node count. Arrays that do not depend on it keep their
    // length, as set_length skips a zero change.
    request_node_arrays(model_counts.node_count, model_counts.face_count, !model_stop_after_smoothing(), plan);
    apply_requests(plan);
  }
  // Runs only after every per-node array has room for the new nodes, and also when none were
  // added.
  generate_higher_order_nodes(first_new);
  setup_node_types();
}

void setup_split_nodes_and_surface() {
  const std::int64_t n = model_counts.node_count;
  set_length("ip_split_n2m", POOL_I, named_slot::ip_split_n2m, n);
  // Starts as the identity: node k, stored at offset k - 1, maps to itself. This is also the final
  // state here when there are no split groups or in a set-up-only run.
  for (std::int64_t k = 1; k <= n; ++k) pool_i[ip_split_n2m + k - 1] = static_cast<std::int32_t>(k);
  if (model_counts.split_group_count > 0 && setup_only_state.setup_only == 0) setup_split_node_topology();

  // The integer scratch array is lent as work space, so nothing kept in it survives this call for
  // certain.
  flag_external_faces_and_neighbours(pool_i + ip_scratch_1);
  rebuild_external_surface();
  // Second half of the node splitting. It waits for the external surface, whereas the topology
  // half above has to come before it.
  if (model_counts.split_group_count > 0 && setup_only_state.setup_only == 0) setup_split_local_nodes();

  const std::int64_t corners = count_node_corner_faces();
  // Three reals per counted corner. The batch sized the array from single_face_corners, so this
  // call adjusts it only where the two counts differ.
  set_length("ip_cnorm_val", POOL_R, named_slot::ip_cnorm_val, 3 * corners);
  SmoothSelectors selectors;
  selectors.mark_entity_nodes = smooth_entity_nodes;
  selectors.mark_nodes_in_geometry = smooth_geometry_nodes;
  // The pointer handed in is ignored; the hook just runs step 2 of the node splitting.
  selectors.split_node_group_normals = [](double*) { node_split_step(nullptr, 2); };
  // The selectors are hooks through which the smoothing reaches the entity selection and the node
  // splitting. All three are set before the call.
  setup_smooth_mesh(mesh_stage_state.first_new, selectors);
  align_generated_nodes(mesh_stage_state.first_new);
}

void setup_surface_data() {
  const std::int64_t n = model_counts.node_count;
  const std::int64_t f = model_counts.face_count;
  // The count is widened before 1 is added, so the sum is formed in 64 bits.
  set_length("ip_edge_fptr", POOL_I, named_slot::ip_edge_fptr, std::int64_t{model_counts.edge_count} + 1);
  // Pass 1 yields the length of the list, and pass 2 must wait until ip_edge_face has it. Calling
  // pass 2 first would leave the list without its room.
  const std::int64_t edge_faces = build_edge_faces(1);
  set_length("ip_edge_face", POOL_I, named_slot::ip_edge_face, edge_faces);
  build_edge_faces(2);
  set_length("ip_node_face_ptr", POOL_I, named_slot::ip_node_face_ptr, n + 1);
  // The same two passes as for the edge-face list, with the pointer array sized ahead of both.
  const std::int64_t node_faces = setup_node_face_lists(1);
  set_length("ip_node_face_list", POOL_I, named_slot::ip_node_face_list, node_faces);
  setup_node_face_lists(2);
  set_length("ip_node_static", POOL_I, named_slot::ip_node_static, n);
  set_length("ip_face_static", POOL_I, named_slot::ip_face_static, f);
  update_face_geometry();
}

void setup_surface_search() {
  // Comes first because it may rebuild the external surface, and the bucket grid and node normals
  // below have to be made from the final one.
  setup_symmetry_plane_arrays();
  lower_thin_hexahedron_size_factors();

  const std::int64_t f = model_counts.face_count;
  set_length("ip_face_ext_ptr", POOL_I, named_slot::ip_face_ext_ptr, std::max<std::int64_t>(f + 1, 2));
  set_length("ip_face_ext_nbuk", POOL_I, named_slot::ip_face_ext_nbuk, 3);
  set_length("ip_face_ext_bound", POOL_R, named_slot::ip_face_ext_bound, 6);
  // Pass 1 counts the bucket entries. The pointer, bucket-number and bounds arrays are sized
  // before it, and the entry list between the passes.
  const std::int64_t entries = bucket_external_faces(1);
  set_length("ip_face_ext_buk", POOL_I, named_slot::ip_face_ext_buk, entries);
  bucket_external_faces(2);
  compute_node_normals();

  if (model_counts.field_count > 0) {
    for (int t = 1; t <= kSolidTypeCount; ++t) {
      const std::int64_t count = model_counts.element_type_counts[t - 1];
      if (count == 0) continue;
      // One value per field, element and integration point: 2 fields on 100 elements with 8 points
      // need 1600 reals. The name is put together from the type, for example ip_tetl_field.
      set_length(std::string("ip_") + kTypeNames[t - 1] + "_field", POOL_R, element_arrays::field.slot[t - 1],
                 std::int64_t{model_counts.field_count} * count * kTypePoints[t - 1]);
    }
    // Runs after the loop, when the field arrays of all types present have their length.
    evaluate_field_functions();
  }

  // The corner normals serve set-up only. Released together, the arrays
  // below them move up where that moves less than the arrays above.
  const PoolMoveBatch batch;
  // Length 0 releases the array. This has to stay behind compute_node_normals and the symmetry
  // step, and no later step may read the corner normals.
  set_length("ip_cnorm_ptr", POOL_I, named_slot::ip_cnorm_ptr, 0);
  set_length("ip_cnorm_val", POOL_R, named_slot::ip_cnorm_val, 0);
}

void setup_size_factors_and_groups() {
  // Skipped in a set-up-only run, as the other split-node steps are, since the topology they build
  // on is not set up there.
  if (model_counts.split_group_count > 0 && setup_only_state.setup_only == 0) setup_split_node_membership();
  set_initial_size_factors();
  // Again a counting pass first; the groups are written by pass 2 once ip_solid_group has the
  // returned length.
  const std::int64_t length = build_solid_groups(1);
  set_length("ip_solid_group", POOL_I, named_slot::ip_solid_group, length);
  build_solid_groups(2);
}
