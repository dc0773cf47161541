// Fracture by node splitting.
//
// At set-up every element of a part whose material fails by splitting
// (failure type, material parameter 81, of 2 or more) gets its own copy of
// each node it shares with other such elements; the copies of one input node
// form a split group (ip_split_ptr / ip_split_list, 12 integers per copy:
// node, sub-group, state, element index, element type, local position,
// three faces, crack-front flag, cubic interior node, spare). During the run
// the copies of a sub-group are tied into one node; when the accumulated
// damage of a corner reaches 1 the group splits: copies move to a new
// sub-group and the faces between the two sets open as crack faces.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records/two_pass.h"

inline constexpr int kSplitEntryInts = 12;

// What the disconnection of the mesh needs from the element store of model
// set-up (records still name node and part user IDs).
struct SplitSetupServices {
  int (*input_count)(int type) = nullptr;  // stored records of a solid type
  void (*get_element)(int k, int type, std::int32_t& id, std::int32_t& part, std::int32_t* nodes) = nullptr;
  void (*set_element)(int k, int type, std::int32_t id, std::int32_t part, const std::int32_t* nodes) = nullptr;
  int (*element_command)(int type) = nullptr;  // keyword code of a solid type's records
  int (*element_line)(int type, int position) = nullptr;  // data line of integer `position`
};

// Signed failure type of a material: parameter 81 rounded (0 below 2),
// negated when material interface cracks are not allowed (parameter 98 = 1).
int material_split_mode(int material);

// Disconnects the meshes of splitting parts (pass 1 counts the new nodes in
// sizes[0] and sets split_group_count; pass 2 writes the new "*NODE"
// records, rewrites the element records and fills ip_split_ptr, the user-ID
// words of ip_split_list and ip_split_idata word 2). A node shared by a
// non-splitting element, or whose splitting elements do not all meet it
// through faces, is never copied.
void build_split_node_groups(const SplitSetupServices& services, int pass, PassCounts<1>& sizes);

// After the node tables: internal node indices of the copies and
// ip_split_n2g (copies of one node count as one node for the element size
// factors). Does nothing when already done.
void setup_split_node_membership();
// After the node tables and the face list exist: internal node indices,
// ip_split_n2g, the face partners, the per-copy element data and the edge
// neighbours (allocates the arrays they need).
void setup_split_topology_arrays();
// After the external faces were flagged: local positions (word 6, word 11).
void setup_split_local_nodes();
// After the node-coupling tables: opposing-faces flags and the cohesion
// records of split faces (ip_split_csoft).
void setup_split_face_links();

// Cohesion of split faces: set when a face received cohesion data; the
// energy dissipated so far.
struct SplitCohesionState {
  std::int32_t active = 0;
  std::int32_t checked = 0;  // the records were looked at since the run started
  std::int64_t faces_opened = 0;  // split faces opened so far in this run
  std::int64_t faces_listed = -1;  // faces_opened when the open pairs were listed
  double energy = 0.0;
};
extern SplitCohesionState split_cohesion_state;
// Fracture energy G and strength T (ip_split_csoft words 1, 2) of every
// paired face of a concrete material; a splitting concrete without a
// positive finite G or T is an input error.
void setup_split_face_cohesion();
// Cohesive tractions of opened split faces into the nodal forces; returns
// the energy they took out of the motion in this step (dissipated, and the
// change of the elastic energy the opened pairs hold, which they give back
// as they close). Visits only the opened pairs.
double split_face_cohesion_forces();

// Run state of the split decision kept in the restart dump: whether the last
// decision committed a split, whether the crack-front flags were recomputed
// since set-up (until the first split they hold the opposing-faces flags),
// and the last stamp written into the per-node work integers of the
// mixed-mode normal (ip_split_element).
struct SplitRunState {
  std::int32_t split_this_step = 0;
  std::int32_t fronts_from_faces = 0;
  std::int32_t work_stamp = 0;
  std::int32_t joined_stamp = 0;  // moves whenever groups are joined or released
};
extern SplitRunState split_run_state;

// Installs the per-step routines and look-ups into the hooks of the nodal
// solve, the geometry update, the surface code and the node coupling.
void install_node_splitting_hooks();

// The per-step entry: phase 1 from the nodal solve (corner damage, split
// decision, tying of sub-groups), phase 2 after the nodal normals were
// recomputed, phase 3 after a normal update that kept them (the shared
// normals are then renewed only where groups changed since).
void node_split_step(double* mass, int phase);
// The geometry update's entry: phase 2 when it recomputed the nodal
// normals, else phase 3.
void split_normals_after_geometry(bool recomputed);

// At the end of set-up: every unbroken group inside the body is held as its
// first copy (its element corners address that copy, which takes the group's
// mass) until the group splits, erodes or reaches the surface. With
// `surface` (nothing outside the elements acts on surface nodes by their own
// index) so are the groups on the surface whose copies carry no face load
// and the constraint code and prescribed motions of the first. A group with
// a copy marked in `seen` (one entry per node, or empty: a contact or sensor
// reads or loads that copy by its own index) stays tied.
void join_unbroken_split_groups(bool surface, const std::vector<char>& seen = {});
// Writes the node values of each joined group into its other copies (before
// results are written, so every copy shows its group's values).
void sync_joined_split_copies();
// The copy of `node` that belongs to the element's corner (the node itself
// unless it stands for a joined group).
int split_element_corner_copy(int element, int type, int node);

// Damage watch of the element stage: begin_split_damage_watch before the
// materials run (one thread), watch_split_damage by every thread of the team
// after the elements of a type were updated (all of them: first 1, last the
// type's count). The stage takes the common corners' damage increases; the
// split step of the same step visits only the corners it listed.
void begin_split_damage_watch();
void watch_split_damage(int type, int first, int last);

// Representative node of an unsplit group (the group's first copy), else the
// node itself.
int split_group_base_node(int node);
