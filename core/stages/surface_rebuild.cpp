/*
 * Derives the surface state held in the shared integer pool from the element fail flags, in one
 * pass each over faces, edges and nodes. The face pass finds the faces left with one intact owner
 * and marks their nodes and that owner. The edge pass reads the free-node flags, which the node
 * pass then builds afresh. Numbers start at 1, so item n sits at offset n - 1, and list n runs
 * from pointer n up to but not including pointer n + 1.
 */
#include "core/integration/integration_state.h"
#include "core/stages/surface_rebuild.h"

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/face_tables.h"
#include "core/mesh/model_counts.h"


namespace {

// The length is the distance to the start of the next slot, so slots must lie in the pool in slot
// order.
std::int64_t int_array_length(int slot) { return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first; }
std::int64_t real_array_length(int slot) { return pool_slots[POOL_R][slot + 1].first - pool_slots[POOL_R][slot].first; }

void update_faces() {
  const bool split = node_splitting_active() && !named_array_empty(POOL_I, named_slot::ip_split_face_neigh);
  const bool symmetry = any_symmetry_plane() && !named_array_empty(POOL_I, named_slot::ip_symm_plane_face);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    std::int32_t& ext = pool_i[ip_face_ext + f - 1];
    // This test needs the flag of the previous pass, so it comes before the reset below. A split
    // face that was not external stays so.
    if (split && ext == 0 && pool_i[ip_split_face_neigh + f - 1] != 0) continue;
    ext = 0;
    // Faces on a symmetry plane keep the 0 just set and do not raise their nodes' flags.
    if (symmetry && pool_i[ip_symm_plane_face + f - 1] != 0) continue;
    std::int32_t* rec = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
    const int first = pool_i[ip_face_2 + f - 1], end = pool_i[ip_face_2 + f];
    int k = end - first;
    int survivor_e = 0, survivor_type = 0, kind = rec[4];
    for (int s = first; s < end; ++s) {
      const int e = pool_i[ip_face_3 + 2 * std::int64_t{s - 1}];
      const int type = pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1];
      if (element_fail_flag_checked(e, type) == 1) {
        k -= s == first ? 1 : 3;
      } else {
        survivor_e = e;
        survivor_type = type;
        // The face type takes the survivor's order but keeps its parity: an odd type 3 with a
        // survivor of order 1 becomes 2 * 1 - 1 = 1, an even type 4 becomes 2.
        kind = 2 * topo::type_order(type) - (rec[4] % 2 == 1 ? 1 : 0);
      }
    }
    // Two intact owners leave k at 2: an inner face, whose stored type stays untouched.
    if (k != 1 && k != -1) continue;
    if (is_solid_type(survivor_type)) mark_element_external(survivor_e, survivor_type);
    ext = k;
    rec[4] = kind;
    for (int i = 0; i < 4; ++i)
      if (rec[i] != 0) pool_i[ip_node_ext + rec[i] - 1] = 1;
    const int further = topo::face_extra_nodes(kind);
    const int at = pool_i[ip_face_4 + f - 1];
    // The new type may ask for more nodes than the face's list holds, so the list length also
    // bounds the loop.
    const int available = pool_i[ip_face_4 + f] - at;
    for (int i = 0; i < further && i < available; ++i) {
      const int node = pool_i[ip_face_5 + at + i - 1];
      if (node != 0) pool_i[ip_node_ext + node - 1] = 1;
    }
  }
}

void update_edges() {
  const std::int32_t* free = pool_i + ip_node_free;
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{x - 1};
    if (rec[4] <= 1) continue;
    const int a = rec[2], b = rec[3];
    // The first node takes precedence: if both are free the state becomes 1, and later passes skip
    // the edge.
    if (a != 0 && free[a - 1] == 1) {
      rec[4] = 1;
    } else if (b != 0 && free[b - 1] == 1) {
      rec[4] = 2;
    }
  }
}

void update_free_nodes() {
  const int nodes = model_counts.node_count;
  std::int32_t* free = pool_i + ip_node_free;
  // Every node starts free, and the loops below only clear flags, so their order does not matter.
  for (int n = 0; n < nodes; ++n) free[n] = 1;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int per = kTypeNodes[type - 1];
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      if (element_fail_flag_checked(e, type) != 0) continue;
      const std::int32_t* list = element_node_list(e, type);
      for (int i = 0; i < per; ++i)
        if (list[i] > 0) free[list[i] - 1] = 0;
    }
  }
  for (int s = 1; s <= model_counts.shell_count; ++s) {
    const std::int32_t* list = element_node_list(s, ELEMENT_SHELL);
    for (int i = 0; i < 4; ++i)
      if (list[i] > 0) free[list[i] - 1] = 0;
  }
  // Spring connectors: their slave and master node lists.
  const std::int64_t springs = int_array_length(named_slot::ip_spring_ptr_sn) - 1;
  for (std::int64_t c = 1; c <= springs; ++c) {
    for (int p = pool_i[ip_spring_ptr_sn + c - 1]; p < pool_i[ip_spring_ptr_sn + c]; ++p) {
      const int node = pool_i[ip_spring_sn + p - 1];
      if (node > 0 && node <= nodes) free[node - 1] = 0;
    }
    // Connector c needs pointer c + 1 of the master list, which may be shorter than the slave
    // list.
    if (int_array_length(named_slot::ip_spring_ptr_mn) <= c) continue;
    for (int p = pool_i[ip_spring_ptr_mn + c - 1]; p < pool_i[ip_spring_ptr_mn + c]; ++p) {
      const int node = pool_i[ip_spring_mn + p - 1];
      if (node > 0 && node <= nodes) free[node - 1] = 0;
    }
  }
  // Intact rebar bars carry the global nodes of both their rebar nodes.
  const std::int64_t bars = int_array_length(named_slot::ip_rebar_itruss) / 100;
  const std::int64_t bar_reals = real_array_length(named_slot::ip_rebar_rtruss) / 100;
  for (std::int64_t bar = 1; bar <= bars && bar <= bar_reals; ++bar) {
    if (pool_r[ip_rebar_rtruss + (bar - 1) * 100 + 7] >= 1.0) continue;
    for (int j = 0; j < 2; ++j) {
      const int rebar_node = pool_i[ip_rebar_itruss + (bar - 1) * 100 + j];
      if (rebar_node <= 0) continue;
      const int node = pool_i[ip_rebar_inode + std::int64_t{rebar_node - 1} * 100 + 1];
      if (node > 0 && node <= nodes) free[node - 1] = 0;
    }
  }
  // A copy of a split group held as one node is as free as that node.
  if (const int* held = split_held_nodes())
    for (int n = 0; n < nodes; ++n)
      if (held[n] != n + 1) free[n] = free[held[n] - 1];
}

}  // namespace

void rebuild_external_surface() {
  // Must come first, because update_faces only sets marks and would leave old ones standing.
  clear_element_external();
  update_faces();
  update_edges();
  update_free_nodes();
}
