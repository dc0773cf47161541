/*
 * Gives shared edges and faces one common set of higher-order nodes and ties elements to them by
 * number. init_face_2 drives the passes, starting from edge and face records and their lists of
 * element and type pairs in pool_i. Inner nodes are taken from an element that already has them,
 * or numbered by raising model_counts.node_count, and written back into the element node lists. A
 * later pass goes the other way and rebuilds face corners and extra nodes from the elements. A
 * node number of 0 means not set, and a contradiction in the mesh prints a message and ends the
 * program.
 */
#include "core/mesh/face_connectivity.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/face_tables.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

// The order matters in faces_from_elements: a later element overwrites what an earlier one stored
// for the same face, so the last one visited with the face's kind decides its corner order and
// extra nodes.
constexpr int kFaceOrderPasses[9] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL, ELEMENT_TETQ, ELEMENT_HEXQ,
                                     ELEMENT_PRIQ, ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC};

// Six integers per face, numbered from 1: four corners (the 4th is 0 for a triangle), then the
// face kind in [4] and a second kind in [5] that check_face_orders compares with it.
inline std::int32_t* face_rec(int f) { return pool_i + ip_face_1 + 6 * std::int64_t{f - 1}; }
// Six integers per edge: the two end nodes, up to two inner nodes counted from the first end, and
// the order in [4], where 2 means one inner node and 3 means two.
inline std::int32_t* edge_rec(int x) { return pool_i + ip_edge_1 + 6 * std::int64_t{x - 1}; }
// The pairs of face f are numbered from face_pair_first(f) up to, but not including,
// face_pair_end(f), which is also the start for face f + 1. Starts of 1, 3, 4 give face 1 the
// pairs 1 and 2, and face 2 the pair 3. Edges work the same way.
inline int face_pair_first(int f) { return pool_i[ip_face_2 + f - 1]; }
inline int face_pair_end(int f) { return pool_i[ip_face_2 + f]; }
inline int edge_pair_first(int x) { return pool_i[ip_edge_2 + x - 1]; }
inline int edge_pair_end(int x) { return pool_i[ip_edge_2 + x]; }
inline int face_pair_element(int s) { return pool_i[ip_face_3 + 2 * std::int64_t{s - 1}]; }
inline int face_pair_type(int s) { return pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1]; }
inline int edge_pair_element(int s) { return pool_i[ip_edge_3 + 2 * std::int64_t{s - 1}]; }
inline int edge_pair_type(int s) { return pool_i[ip_edge_3 + 2 * std::int64_t{s - 1} + 1]; }

// Only the counter moves; nothing is allocated and no coordinates are set here. The number becomes
// part of the mesh when the caller stores it in a record or node list.
int new_node() { return ++model_counts.node_count; }

std::string id_fields(const int* nodes, int n) {
  std::string text;
  // An empty corner prints as 0 and is not looked up, since 0 is no node number.
  for (int i = 0; i < n; ++i) text += fmt::format("{:8d}", nodes[i] != 0 ? node_i2u(nodes[i]) : 0);
  return text;
}

int element_user_id(int e, int type) { return element_i2u_(&e, &type); }

// A shell counts as four corners even when its 4th is 0, so callers must accept a 0 among the
// corners.
int corner_count_of(int type) { return type == ELEMENT_SHELL ? 4 : kTypeCorners[type - 1]; }

// Corners of local face k of the element, in local order (4th 0 for a
// triangle).
void local_face_corners(int e, int type, int k, int* c) {
  const std::int32_t* nodes = element_node_list(e, type);
  const int* lf = topo::local_face(type, k);
  for (int i = 0; i < 4; ++i) c[i] = lf[i] != 0 ? nodes[lf[i] - 1] : 0;
}

// First local face of the element whose corners match the face's (same or
// reverse cyclic order): the local number, position and orientation; 0 when
// none. first_face/last_face limit the search.
int matching_local_face(int e, int type, const int* face_corners, int first_face, int last_face, int& position,
                        int& orientation) {
  const std::int32_t* nodes = element_node_list(e, type);
  const int (*rows)[4] = topo::face_rows(type);
  for (int k = first_face; k <= last_face; ++k) {
    int c[4];
    const int* lf = rows[k - 1];
    for (int i = 0; i < 4; ++i) c[i] = lf[i] != 0 ? nodes[lf[i] - 1] : 0;
    // The position and orientation found here tell the caller how the element's corner cycle lies
    // against the face's; position 0 means no match.
    compare_face_corners(c, face_corners, position, orientation);
    if (position != 0) return k;
  }
  position = orientation = 0;
  return 0;
}

// Face table entry of local face k.
std::int32_t& element_face_entry(int e, int type, int k) {
  // A shell has a single entry, so k is ignored for it. The result is a reference into pool_i and
  // must not be kept across anything that may move the pool.
  if (type == ELEMENT_SHELL) return pool_i[ip_shell_face + e - 1];
  return pool_i[element_arrays::face.base(type) + std::int64_t{e - 1} * kTypeFaces[type - 1] + (k - 1)];
}
std::int32_t& element_edge_entry(int e, int type, int k) {
  if (type == ELEMENT_SHELL) return pool_i[ip_shell_edge + 4 * std::int64_t{e - 1} + (k - 1)];
  return pool_i[element_arrays::edge.base(type) + std::int64_t{e - 1} * kTypeEdges[type - 1] + (k - 1)];
}

// End nodes of local edge k; for a shell a 4th node of 0 reads as its 3rd,
// and a side whose two nodes are equal reads as the side from node 3 to 1.
void local_edge_ends(int e, int type, int k, int& a, int& b) {
  const std::int32_t* nodes = element_node_list(e, type);
  const int* le = topo::local_edge(type, k);
  a = nodes[le[0] - 1];
  b = nodes[le[1] - 1];
  if (type == ELEMENT_SHELL) {
    // For a triangle with nodes 7, 8, 9, 0, a side between corners 3 and 4 first reads 9, 9 and
    // then becomes 9 to 7; a side from corner 4 to corner 1 reads 9 to 7 directly.
    if (le[0] == 4 && a == 0) a = nodes[2];
    if (le[1] == 4 && b == 0) b = nodes[2];
    if (a == b) {
      a = nodes[2];
      b = nodes[0];
    }
  }
}

// First local edge with end nodes {a, b}: its number and +1 when it runs
// from a to b, -1 the other way; 0 when none.
int matching_local_edge(int e, int type, int a, int b, int& direction) {
  direction = 0;
  // Solid elements read their end nodes straight from the node list.
  const bool solid = is_solid_type(type);
  // Shells go through local_edge_ends instead, because a triangle's empty 4th corner must be
  // replaced before the ends are compared.
  const std::int32_t* nodes = solid ? element_node_list(e, type) : nullptr;
  const int (*rows)[2] = solid ? topo::edge_rows(type) : nullptr;
  const int n = topo::edge_count(type);
  for (int k = 1; k <= n; ++k) {
    int p = 0, q = 0;
    if (solid) {
      p = nodes[rows[k - 1][0] - 1];
      q = nodes[rows[k - 1][1] - 1];
    } else {
      local_edge_ends(e, type, k, p, q);
    }
    if (p == a && q == b) {
      direction = 1;
      return k;
    }
    if (p == b && q == a) {
      direction = -1;
      return k;
    }
  }
  return 0;
}

// ------------------------------------------------------------ step 1

void check_face_orders() {
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const std::int32_t* rec = face_rec(f);
    // Kinds below 3 have corners only, so kinds 2 and 4 may meet here, while 4 and 6 stop the run
    // because the two sides would need different extra nodes.
    if (rec[4] >= 3 && rec[5] >= 3 && rec[4] != rec[5]) {
      begin_mesh_error(false);
      mesh_error_line(list_directed("Error: Quadratic and cubic elements must not share a common face"), false);
      const int corners[4] = {rec[0], rec[1], rec[2], rec[3]};
      mesh_error_line("        Face corner nodes " + id_fields(corners, rec[3] != 0 ? 4 : 3), false);
      stop_after_mesh_error(1);
    }
  }
}

// ------------------------------------------------------------ step 2

bool is_quadratic(int type) { return type == ELEMENT_TETQ || type == ELEMENT_HEXQ || type == ELEMENT_PRIQ; }
bool is_cubic(int type) { return type == ELEMENT_TETC || type == ELEMENT_HEXC || type == ELEMENT_PRIC; }

void number_edge_nodes() {
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    std::int32_t* rec = edge_rec(x);
    const int order = rec[4];
    if (order != 2 && order != 3) continue;
    const int a = rec[0], b = rec[1];
    bool found = false;
    for (int s = edge_pair_first(x); s < edge_pair_end(x); ++s) {
      const int e = edge_pair_element(s), type = edge_pair_type(s);
      // Elements of another order on the same edge have no inner node of this order to offer, so
      // they are passed over here.
      if (order == 2 ? !is_quadratic(type) : !is_cubic(type)) continue;
      int direction = 0;
      const int k = matching_local_edge(e, type, a, b, direction);
      if (k == 0) {
        // A quadratic tetrahedron without a matching local edge is skipped, as are cubic elements;
        // for the other quadratic types the mismatch ends the run.
        if (order == 2 && type != ELEMENT_TETQ) {
          begin_mesh_error(false);
          mesh_error_line(list_directed("Error: init_face_2"), false);
          stop_after_mesh_error(1);
        }
        continue;
      }
      int slots[2] = {0, 0};
      topo::edge_inner_slots(type, k, slots);
      const std::int32_t* nodes = element_node_list(e, type);
      if (order == 2) {
        // The search does not stop at the first hit, so when several elements carry a node here
        // the last one in the pair list wins. fill_edge_tables then gives that node to the others
        // too.
        if (nodes[slots[0] - 1] != 0) {
          rec[2] = nodes[slots[0] - 1];
          found = true;
        }
      } else if (nodes[slots[0] - 1] != 0 && nodes[slots[1] - 1] != 0) {
        // The record keeps the inner nodes in order from its first end. If the element runs the
        // edge backwards with 11 and 12 in its slots, the record gets 12 and 11. A pair with just
        // one node set counts as not found.
        const bool reversed = direction < 0;
        rec[2] = nodes[(reversed ? slots[1] : slots[0]) - 1];
        rec[3] = nodes[(reversed ? slots[0] : slots[1]) - 1];
        found = true;
      }
    }
    if (!found) {
      // Reached when no element supplied inner nodes. Numbering once per edge, not once per
      // element, is what keeps neighbouring elements joined along it.
      rec[2] = new_node();
      if (order == 3) rec[3] = new_node();
    }
  }
}

// ------------------------------------------------------------ step 3

void fill_edge_tables() {
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::int32_t* rec = edge_rec(x);
    for (int s = edge_pair_first(x); s < edge_pair_end(x); ++s) {
      const int e = edge_pair_element(s), type = edge_pair_type(s);
      int direction = 0;
      const int k = matching_local_edge(e, type, rec[0], rec[1], direction);
      if (k == 0) continue;
      // The edge number is stored for linear elements as well; the node slots below are filled
      // only where the element type has inner nodes on this edge.
      element_edge_entry(e, type, k) = x;
      int slots[2] = {0, 0};
      const int inner = topo::edge_inner_slots(type, k, slots);
      std::int32_t* nodes = element_node_list_mut(e, type);
      if (inner == 1) {
        nodes[slots[0] - 1] = rec[2];
      } else if (inner == 2) {
        // This undoes the swap made in number_edge_nodes: an element that runs the edge backwards
        // gets record nodes 12, 11 back as 11, 12 in its own slots.
        const bool reversed = direction < 0;
        nodes[slots[0] - 1] = reversed ? rec[3] : rec[2];
        nodes[slots[1] - 1] = reversed ? rec[2] : rec[3];
      }
    }
  }
}

// ------------------------------------------------------------ step 4

[[noreturn]] void report_shared_face(int f) {
  const std::int32_t* rec = face_rec(f);
  const int first = face_pair_first(f), end = face_pair_end(f);
  for (int s = first; s < end; ++s)
    for (int t = s + 1; t < end; ++t) {
      const int e1 = face_pair_element(s), t1 = face_pair_type(s);
      const int e2 = face_pair_element(t), t2 = face_pair_type(t);
      const int n1 = corner_count_of(t1), n2 = corner_count_of(t2);
      // Elements with different corner counts cannot be copies of each other. With equal counts,
      // the corners must agree in the same order to be reported as overlapping; otherwise the
      // general message further down is used.
      if (n1 != n2) continue;
      const std::int32_t* a = element_node_list(e1, t1);
      const std::int32_t* b = element_node_list(e2, t2);
      if (!std::equal(a, a + n1, b)) continue;
      begin_mesh_error(true);
      mesh_error_line("Error: Two identical overlapping elements", true);
      mesh_error_line(fmt::format("       Elements ID's:{:8d}{:8d}", element_user_id(e1, t1), element_user_id(e2, t2)),
                      true);
      stop_after_mesh_error(1);
    }
  const int corners[4] = {rec[0], rec[1], rec[2], rec[3]};
  begin_mesh_error(true);
  mesh_error_line(fmt::format("{:>53}", "Error: Connectivity error at face with corner nodes:") + id_fields(corners, 4),
                  true);
  std::string line = fmt::format("{:>53}", "       Elements connected to this face:             ");
  // At most four elements are listed, which keeps the line short when many meet at the face.
  for (int s = first; s < std::min(end, first + 4); ++s)
    line += fmt::format("{:8d}", element_user_id(face_pair_element(s), face_pair_type(s)));
  mesh_error_line(line, true);
  stop_after_mesh_error(1);
}

// Centre node of a nine-node quadrilateral or ten-node triangle face.
void number_face_centre(int f, int kind) {
  const std::int32_t* rec = face_rec(f);
  const int corners[4] = {rec[0], rec[1], rec[2], rec[3]};
  const int first = face_pair_first(f), end = face_pair_end(f);
  // Kind 4 is served by quadratic hexahedra and prisms, kind 5 by cubic tetrahedra and prisms;
  // other types in the pair list have no centre slot for it.
  auto takes_part = [kind](int type) {
    return kind == 4 ? (type == ELEMENT_HEXQ || type == ELEMENT_PRIQ) : (type == ELEMENT_TETC || type == ELEMENT_PRIC);
  };
  // Prism faces are of two shapes, so the search covers only the local faces that have a centre of
  // this kind: 1 to 3 for the quadratic prism, 4 onwards for the cubic one.
  auto face_range = [](int type, int& lo, int& hi) {
    lo = 1;
    hi = kTypeFaces[type - 1];
    if (type == ELEMENT_PRIQ) hi = 3;
    if (type == ELEMENT_PRIC) lo = 4;
  };
  int centre = 0;
  for (int s = first; s < end; ++s) {
    const int e = face_pair_element(s), type = face_pair_type(s);
    if (!takes_part(type)) continue;
    int lo = 0, hi = 0, p = 0, o = 0;
    face_range(type, lo, hi);
    const int k = matching_local_face(e, type, corners, lo, hi, p, o);
    // Checked for each element taking part before anything is written, so the second loop can use
    // k without testing it again.
    if (k == 0) report_element_connectivity_error(e, type);
    // A set node beats an empty slot: 0 and 120 give 120. If both elements carry a node, the
    // higher number is kept and both end up with it.
    centre = std::max(centre, element_node_list(e, type)[topo::face_centre_slot(type, k) - 1]);
  }
  if (centre == 0) centre = new_node();
  for (int s = first; s < end; ++s) {
    const int e = face_pair_element(s), type = face_pair_type(s);
    if (!takes_part(type)) continue;
    int lo = 0, hi = 0, p = 0, o = 0;
    face_range(type, lo, hi);
    const int k = matching_local_face(e, type, corners, lo, hi, p, o);
    element_node_list_mut(e, type)[topo::face_centre_slot(type, k) - 1] = centre;
  }
}

// Element slot holding face node j (1-4) of a sixteen-node face seen from an
// element whose local face starts at position p with orientation s.
inline int interior_slot(int first_slot, int p, int s, int j) {
  // Walks the four slots round the face from position p, forwards or backwards. With p = 2 and s =
  // -1, j = 1 to 4 gives offsets 1, 0, 3, 2. The extra + 4 is needed because % keeps the sign in
  // C++: for j = 3, -1 becomes 3.
  const int q = ((p - 1 + s * (j - 1)) % 4 + 4) % 4;
  return first_slot + q;
}

// Works in the face record's corner order: nodes are read from one element through its own
// position and orientation, then written to each element taking part through theirs, so both sides
// number the same point alike.
void number_face_interior(int f) {
  const std::int32_t* rec = face_rec(f);
  const int corners[4] = {rec[0], rec[1], rec[2], rec[3]};
  const int first = face_pair_first(f), end = face_pair_end(f);
  auto takes_part = [](int type) { return type == ELEMENT_HEXC || type == ELEMENT_PRIC; };
  auto last_face = [](int type) { return type == ELEMENT_HEXC ? 6 : 3; };
  int node[4] = {0, 0, 0, 0};
  for (int s = first; s < end; ++s) {
    const int e = face_pair_element(s), type = face_pair_type(s);
    if (!takes_part(type)) continue;
    int p = 0, o = 0;
    const int k = matching_local_face(e, type, corners, 1, last_face(type), p, o);
    if (k == 0) report_element_connectivity_error(e, type);
    // Once a first node is known the values are kept, but the loop goes on so that the remaining
    // elements are still checked for a matching face.
    if (node[0] != 0) continue;
    const int first_slot = topo::face_interior_first_slot(type, k);
    const std::int32_t* nodes = element_node_list(e, type);
    for (int j = 1; j <= 4; ++j) node[j - 1] = nodes[interior_slot(first_slot, p, o, j) - 1];
  }
  for (int j = 0; j < 4; ++j)
    if (node[j] == 0) node[j] = new_node();
  for (int s = first; s < end; ++s) {
    const int e = face_pair_element(s), type = face_pair_type(s);
    if (!takes_part(type)) continue;
    int p = 0, o = 0;
    const int k = matching_local_face(e, type, corners, 1, last_face(type), p, o);
    const int first_slot = topo::face_interior_first_slot(type, k);
    std::int32_t* nodes = element_node_list_mut(e, type);
    for (int j = 1; j <= 4; ++j) nodes[interior_slot(first_slot, p, o, j) - 1] = node[j - 1];
  }
}

void number_face_nodes() {
  for (int f = 1; f <= model_counts.face_count; ++f) {
    // A face can separate at most two elements. This is tested before any node of the face is
    // numbered, and the report does not return.
    if (face_pair_end(f) - face_pair_first(f) > 2) report_shared_face(f);
    const int kind = face_rec(f)[4];
    if (kind == 4 || kind == 5) number_face_centre(f, kind);
    if (kind == 6) number_face_interior(f);
  }
}

// ------------------------------------------------------------ step 5

[[noreturn]] void bad_connectivity(int e, int type) {
  begin_mesh_error(false);
  mesh_error_line(
      list_directed("Error: Bad connectivity, please check element", element_user_id(e, type), " and its neighbors"),
      false);
  stop_after_mesh_error(1);
}

// Records the face number in each element's table, which faces_from_elements later reads. It must
// run while the pair lists and the corners in the face records still describe the same faces.
void fill_face_tables() {
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const std::int32_t* rec = face_rec(f);
    const int corners[4] = {rec[0], rec[1], rec[2], rec[3]};
    for (int s = face_pair_first(f); s < face_pair_end(f); ++s) {
      const int e = face_pair_element(s), type = face_pair_type(s);
      if (type == ELEMENT_SHELL) {
        element_face_entry(e, type, 1) = f;
        continue;
      }
      if (!is_solid_type(type)) continue;
      int p = 0, o = 0;
      const int k = matching_local_face(e, type, corners, 1, kTypeFaces[type - 1], p, o);
      if (k == 0) bad_connectivity(e, type);
      element_face_entry(e, type, k) = f;
    }
  }
}

// ------------------------------------------------------------ steps 6-8

void fill_extra_node_pointers() {
  // Start positions count from 1, with one more entry than there are faces. Faces with 5 and 3
  // extra nodes give 1, 6, 9; a face without any has equal start and end.
  pool_i[ip_face_4] = 1;
  for (int f = 1; f <= model_counts.face_count; ++f)
    pool_i[ip_face_4 + f] = pool_i[ip_face_4 + f - 1] + topo::face_extra_nodes(face_rec(f)[4]);
}

// Extra nodes of local face k in face order: the inner nodes of each side
// from the side's first corner, then the centre or the four interior nodes.
int local_face_extra_nodes(int e, int type, int k, int* out) {
  const std::int32_t* nodes = element_node_list(e, type);
  const int* lf = topo::local_face(type, k);
  const int n = lf[3] != 0 ? 4 : 3;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int a = lf[i], b = lf[(i + 1) % n];
    int direction = 0;
    const int edge = topo::find_local_edge(type, a, b, direction);
    int slots[2] = {0, 0};
    const int inner = topo::edge_inner_slots(type, edge, slots);
    if (inner == 1) out[count++] = nodes[slots[0] - 1];
    if (inner == 2) {
      // The face may walk the side against the element's edge. Slots holding 11 and 12 then come
      // out as 12, 11, so the nodes follow the face's direction.
      out[count++] = nodes[(direction > 0 ? slots[0] : slots[1]) - 1];
      out[count++] = nodes[(direction > 0 ? slots[1] : slots[0]) - 1];
    }
  }
  const int centre = topo::face_centre_slot(type, k);
  if (centre != 0) out[count++] = nodes[centre - 1];
  const int interior = topo::face_interior_first_slot(type, k);
  if (interior != 0)
    for (int j = 0; j < 4; ++j) out[count++] = nodes[interior + j - 1];
  return count;
}

void faces_from_elements() {
  for (const int type : kFaceOrderPasses) {
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      for (int k = 1; k <= kTypeFaces[type - 1]; ++k) {
        const int f = element_face_entry(e, type, k);
        if (f == 0) {
          // Linear and quadratic hexahedra must have a face number on each side; for the other
          // types an empty entry is skipped.
          if (type == ELEMENT_HEXL || type == ELEMENT_HEXQ) bad_connectivity(e, type);
          continue;
        }
        std::int32_t* rec = face_rec(f);
        const int kind = topo::face_kind(type, k);
        // Where elements of different kinds meet, only one whose local face has the recorded kind
        // may define it. A side with corners alone would otherwise leave the extra nodes out of
        // step with the corners.
        if (rec[4] != kind) continue;
        // Writes straight into the record, so its corners may turn or reverse compared with
        // earlier passes. The extra nodes stored below come from the same element and therefore
        // follow the new order.
        local_face_corners(e, type, k, rec);
        if (kind < 3) continue;
        int extra[kMaxFaceNodes];
        const int n = local_face_extra_nodes(e, type, k, extra);
        const std::int64_t at = ip_face_5 + pool_i[ip_face_4 + f - 1] - 1;
        // Both limits apply so that the copy stays inside this face's range and does not run into
        // the next face's nodes.
        for (int i = 0; i < n && i < topo::face_extra_nodes(kind); ++i) pool_i[at + i] = extra[i];
      }
    }
  }
}

// These nodes lie inside one element and are not shared, so no matching is needed. Slots that are
// already set are kept, which lets a mesh bring its own interior nodes.
void number_interior_nodes() {
  auto fill = [](int type, int first_slot, int last_slot) {
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      for (int slot = first_slot; slot <= last_slot; ++slot) {
        // The node list may move only through allocation, which new_node
        // does not do.
        std::int32_t* nodes = element_node_list_mut(e, type);
        if (nodes[slot - 1] == 0) nodes[slot - 1] = new_node();
      }
    }
  };
  fill(ELEMENT_HEXQ, 27, 27);
  fill(ELEMENT_HEXC, 57, 64);
  fill(ELEMENT_PRIC, 39, 40);
}

}  // namespace

void begin_mesh_error(bool to_report) { mesh_error_line("", to_report); }

void mesh_error_line(const std::string_view text, bool to_report) {
  write_line(kStdoutUnit, text);
  // The report gets the line only when echo is on and its unit is open, so an error raised without
  // a report still reaches standard output.
  if (to_report && echo_enabled != 0 && unit_is_open(kReportUnit)) write_line(kReportUnit, text);
}

void stop_after_mesh_error(int code) {
  // Flushed first, so the message is out before units are closed and the cleanup runs.
  std::fflush(stdout);
  close_all_units();
  run_early_exit_cleanup();
  exit_program(code);
}

void report_element_connectivity_error(int e, int type) {
  begin_mesh_error(true);
  mesh_error_line(fmt::format("Error: Connectivity error at element with id: {:8d}", element_user_id(e, type)), true);
  const std::int32_t* nodes = element_node_list(e, type);
  const int n = corner_count_of(type);
  // Eight entries are enough for a hexahedron, the solid with the most corners; the count limits
  // what is printed for smaller elements.
  int corners[8] = {};
  for (int i = 0; i < n; ++i) corners[i] = nodes[i];
  mesh_error_line("       Corner nodes: " + id_fields(corners, n), true);
  stop_after_mesh_error(1);
}

// The order is binding. Edge nodes must be numbered before they are copied to elements, and
// element node lists must hold edge and face nodes before faces_from_elements reads them. That
// pass also needs the face numbers and start positions set just before it. Interior nodes come
// last, so new ones are numbered after the new edge and face nodes.
void init_face_2() {
  check_face_orders();
  number_edge_nodes();
  fill_edge_tables();
  number_face_nodes();
  fill_face_tables();
  fill_extra_node_pointers();
  faces_from_elements();
  number_interior_nodes();
}
