/*
 * Answers mesh queries by walking the pooled model tables, keeping no state of its own. Searches
 * that start from corner nodes follow the node-to-element pointers, list the faces of each element
 * met and let compare_face_corners decide whether one matches. Searches that start from a face
 * read its slices of the owner and further-node lists. The pointer arrays hold 1-based starts, and
 * the start of entry k + 1 bounds entry k, so each needs one entry beyond the last item. The
 * split-node arrays are read only once split_group_count is positive, and all tables a query
 * touches must be built before it is called.
 */
#include "core/mesh/faces.h"

#include <cmath>
#include <cstdio>

#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace {

// Integers per record of ip_split_list. The node is the first and the sub-group the second; the
// other fields are not read here.
constexpr int kSplitRecord = 12;

bool split_nodes_exist() { return model_counts.split_group_count > 0; }

// Entry m (from 1) of a 1-based integer / real array.
inline int iget(std::int64_t offset, std::int64_t m) { return pool_i[offset + m - 1]; }
inline double rget(std::int64_t offset, std::int64_t m) { return pool_r[offset + m - 1]; }

// Split-list record r: its node and its sub-group.
inline int split_entry_node(int r) { return pool_i[element_position(ip_split_list, r, kSplitRecord)]; }
inline int split_entry_subgroup(int r) { return pool_i[element_position(ip_split_list, r, kSplitRecord, 1)]; }

// Entries of split group g in ip_split_list: first .. last.
struct Range {
  int first;
  int last;
};
// The end comes from the start of the next group: pointers 1 and 4 for groups g and g + 1 give
// entries 1 to 3.
inline Range split_group_range(int g) { return {iget(ip_split_ptr, g), iget(ip_split_ptr, g + 1) - 1}; }

// Node count of an element type (solid types and the shell), 0 otherwise.
int type_node_count(int type) {
  if (is_solid_type(type)) return kTypeNodes[type - 1];
  return type == ELEMENT_SHELL ? kShellNodes : 0;
}

// Corners lead each node list, so callers read this many entries from node_list_at and leave out
// edge and interior nodes. A shell counts all its nodes as corners.
int type_corner_count(int type) {
  if (is_solid_type(type)) return kTypeCorners[type - 1];
  return type == ELEMENT_SHELL ? kShellNodes : 0;
}

// Pool position of the element's node list.
std::int64_t node_list_at(int e, int type) {
  // Any type that is not solid is taken as a shell here, so callers first rule out unknown types
  // through a zero node or corner count.
  if (is_solid_type(type)) return element_position(element_arrays::node.base(type), e, kTypeNodes[type - 1]);
  return element_position(ip_shell_node, e, kShellNodes);
}

bool in_list(int value, const int* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == value) return true;
  return false;
}

// The face search of find_face_by_nodes over the given connectivity and face
// table.
int search_face(const int* ccon1, const int* ccon2, const int* face_table, const int* corners) {
  const bool split = split_nodes_exist();
  int query_group[4] = {0, 0, 0, 0};
  // Groups are looked up once per query corner. The zero fourth corner of a triangle keeps group 0
  // and so never takes part in the substitution below.
  if (split)
    for (int q = 0; q < 4; ++q) query_group[q] = corners[q] != 0 ? split_group_of_node(corners[q]) : 0;

  // Candidate nodes: the copies of the first corner's split group, or the
  // first corner alone.
  Range candidates{0, 0};
  const bool by_group = split && query_group[0] != 0;
  if (by_group) candidates = split_group_range(query_group[0]);

  int faces[6];
  // Without a group the range is 0 to 0, which gives exactly one pass with corners[0]; r is then
  // not used as a list entry.
  for (int r = candidates.first; r <= candidates.last; ++r) {
    const int node = by_group ? split_entry_node(r) : corners[0];
    if (node <= 0) continue;
    // ccon1 holds 1-based starts, so the pairs of this node run from ccon1[node - 1] up to, but
    // not including, ccon1[node]. Each pair is an element number and its type.
    for (int s = ccon1[node - 1]; s < ccon1[node]; ++s) {
      const int e = ccon2[2 * (s - 1)];
      const int type = ccon2[2 * (s - 1) + 1];
      const int n = element_faces(e, type, faces);
      for (int j = 0; j < n; ++j) {
        const int f = faces[j];
        if (f <= 0) continue;
        int stored[4];
        // The corners are copied because the split substitution overwrites them; the face table
        // itself must stay unchanged.
        for (int c = 0; c < 4; ++c) stored[c] = face_table[kFaceRecord * (f - 1) + c];
        // Rewrites stored corners in terms of the query, so that two copies of one node compare as
        // equal. If the query has node 7, the face stores node 12 and both are in group 3, the
        // stored 12 becomes 7. Corners outside any split group stay as they are and must match
        // exactly.
        if (split) {
          for (int c = 0; c < 4; ++c) {
            if (stored[c] == 0) continue;
            const int g = split_group_of_node(stored[c]);
            if (g == 0) continue;
            for (int q = 0; q < 4; ++q)
              if (query_group[q] == g) {
                stored[c] = corners[q];
                break;
              }
          }
        }
        int position = 0, orientation = 0;
        compare_face_corners(stored, corners, position, orientation);
        // The first match ends the search, whichever element and orientation it was reached
        // through.
        if (position != 0) return f;
      }
    }
  }
  return 0;
}

void face_corners(int f, int* c) {
  const std::int64_t at = element_position(ip_face_1, f, kFaceRecord);
  for (int i = 0; i < 4; ++i) c[i] = pool_i[at + i];
}

inline int face_ext(int f) { return iget(ip_face_ext, f); }

}  // namespace

void compare_face_corners(const int* a, const int* b, int& position, int& orientation) {
  position = orientation = 0;
  // A zero first corner must stop here, because it would otherwise match the zero fourth entry of
  // a stored triangle.
  if (b[0] == 0) return;
  int p = 0;
  for (int i = 1; i <= 4; ++i)
    if (a[i - 1] == b[0]) {
      p = i;
      break;
    }
  if (p == 0) return;
  if (a[3] != 0 && b[3] != 0) {
    // Reads a cyclically from a 1-based index. For a = 10, 20, 30, 40 and b = 30, 40, 10, 20, p is
    // 3 and at(4), at(5), at(6) give 40, 10, 20: position 3, orientation 1. For b = 30, 20, 10, 40
    // the same values match b backwards, so the orientation is -1.
    auto at = [&](int k) { return a[(k - 1) % 4]; };
    if (at(p + 1) == b[1] && at(p + 2) == b[2] && at(p + 3) == b[3]) {
      position = p;
      orientation = 1;
    } else if (at(p + 1) == b[3] && at(p + 2) == b[2] && at(p + 3) == b[1]) {
      position = p;
      orientation = -1;
    }
    return;
  }
  auto at = [&](int k) { return a[(k - 1) % 3]; };
  if (at(p + 1) == b[1] && at(p + 2) == b[2]) {
    position = p;
    orientation = 1;
  } else if (at(p + 1) == b[2] && at(p + 2) == b[1]) {
    position = p;
    orientation = -1;
  }
}

int find_face_by_nodes(const int* corners) {
  // The pool offsets plus the pool base give pointers to the first entries, the layout that
  // search_face indexes with node - 1 and s - 1.
  return search_face(pool_i + ip_node_ccon1, pool_i + ip_node_ccon2, pool_i + ip_face_1, corners);
}

int find_face_by_nodes_conn(const int* ccon1, const int* ccon2, const int* face_table, const int* corners) {
  return search_face(ccon1, ccon2, face_table, corners);
}

int split_group_nodes(int node, int* list, int capacity) {
  const int g = split_group_of_node(node);
  // An unsplit node forms a list of its own, so callers can loop over the result without a special
  // case. With no room even for that, nothing is written.
  if (g == 0) {
    if (capacity < 1) return 0;
    list[0] = node;
    return 1;
  }
  const Range range = split_group_range(g);
  int count = 0;
  for (int r = range.first; r <= range.last && count < capacity; ++r) list[count++] = split_entry_node(r);
  return count;
}

int split_group_of_node(int node) {
  // The guard comes before the array access, since the split tables mean nothing while no group
  // exists and entry 0 is no node.
  if (!split_nodes_exist() || node <= 0) return 0;
  return pool_i[element_position(ip_split_n2g, node, 2, 1)];
}

int split_master_node(int node) {
  if (!split_nodes_exist() || node <= 0) return node;
  const int master = iget(ip_split_n2m, node);
  // A zero entry marks a node that is not a copy, and the node then stands for itself.
  return master != 0 ? master : node;
}

int external_face_owner(const int* corners, int& element, int& type) {
  element = type = 0;
  const int node = corners[0];
  if (node <= 0) return 0;
  int faces[6];
  // Only elements attached to the first corner itself are searched. Unlike find_face_by_nodes,
  // this does not try other copies of a split node, and stored corners must equal the query nodes.
  for (int s = iget(ip_node_ccon1, node); s < iget(ip_node_ccon1, node + 1); ++s) {
    const std::int64_t pair = element_position(ip_node_ccon2, s, 2);
    const int n = element_faces(pool_i[pair], pool_i[pair + 1], faces);
    for (int j = 0; j < n; ++j) {
      const int f = faces[j];
      if (f <= 0) continue;
      int stored[4];
      face_corners(f, stored);
      int position = 0, orientation = 0;
      compare_face_corners(stored, corners, position, orientation);
      if (position == 0) continue;
      const int first = iget(ip_face_2, f);
      // The number of elements on the face is the distance between two successive starts: 1 means
      // an outer face, more than 1 an inner one. A matching face with no element is passed over
      // and the search goes on.
      const int count = iget(ip_face_2, f + 1) - first;
      if (count > 1) {
        std::fputs(" Error: Not an external face\n", stdout);
        std::fflush(stdout);
        exit_program(1);
      }
      if (count == 1) {
        const std::int64_t owner = element_position(ip_face_3, first, 2);
        element = pool_i[owner];
        type = pool_i[owner + 1];
        return 1;
      }
    }
  }
  return 0;
}

void ip_external_faces(int e, int type, int k, int* faces, double* shares) {
  for (int d = 0; d < 3; ++d) {
    faces[d] = 0;
    shares[d] = 0.0;
  }
  double xi[4];
  integration_point_natural(type, k, xi);
  int local[3] = {0, 0, 0};
  double share = 0.0;
  switch (type) {
    case ELEMENT_HEXL:
    case ELEMENT_HEXQ:
    case ELEMENT_HEXC: {
      const double threshold = type == ELEMENT_HEXC ? 0.8 : 0.1;
      // The share is one over the number of points in a face layer: 4, 9 or 16 points give 1/4,
      // 1/9 or 1/16 of the area.
      share = type == ELEMENT_HEXL ? 0.25 : (type == ELEMENT_HEXQ ? 1.0 / 9.0 : 0.0625);
      // Each direction d owns local faces 2d + 1 on its negative side and 2d + 2 on its positive
      // side. With threshold 0.1, xi = (-0.9, 0, 0.9) gives local faces 1, none and 6. A point
      // within the threshold of the middle gets no face in that direction.
      for (int d = 0; d < 3; ++d) local[d] = xi[d] < -threshold ? 2 * d + 1 : (xi[d] > threshold ? 2 * d + 2 : 0);
      break;
    }
    case ELEMENT_PRIC: {
      // Two side faces meeting at the corner the point lies nearest to, and
      // the end face of its half. The points nearest a corner have the area
      // coordinate 0.79743 and the next largest value is 0.47014, so 0.75
      // separates the corner points from all others.
      constexpr double kCornerThreshold = 0.75;
      share = 0.0625;
      if (xi[0] > kCornerThreshold) {
        local[0] = 1;
        local[1] = 3;
      } else if (xi[1] > kCornerThreshold) {
        local[0] = 1;
        local[1] = 2;
      } else {
        local[0] = 2;
        local[1] = 3;
      }
      // Local faces 4 and 5 are the two triangles; the sign of the fourth coordinate picks the one
      // on the point's side.
      local[2] = xi[3] < 0.0 ? 4 : 5;
      break;
    }
    default:
      // For other types the outputs keep the zeros set at the top.
      return;
  }
  for (int d = 0; d < 3; ++d) {
    if (local[d] == 0) continue;
    const int f = element_face(local[d], e, type);
    // Only the flag value 1 counts here. Faces flagged 0 or -1 leave zeros in their slot, so slot
    // d still belongs to direction d.
    if (f <= 0 || face_ext(f) != 1) continue;
    faces[d] = f;
    shares[d] = share * rget(ip_face_area, f);
  }
}

int node_faces(int node, int* list, int capacity) {
  int count = 0;
  if (node <= 0) return 0;
  int faces[6];
  for (int s = iget(ip_node_ccon1, node); s < iget(ip_node_ccon1, node + 1); ++s) {
    const std::int64_t pair = element_position(ip_node_ccon2, s, 2);
    const int n = element_faces(pool_i[pair], pool_i[pair + 1], faces);
    for (int j = 0; j < n; ++j) {
      const int f = faces[j];
      if (f <= 0) continue;
      int c[4];
      face_corners(f, c);
      // Only the four corner entries are tested, so an edge node of a higher-order face finds
      // nothing. The second test is needed because a face between two elements around the node is
      // met once from each.
      if (!in_list(node, c, 4) || in_list(f, list, count)) continue;
      // Capacity is checked after the duplicate test, so the early return happens only when a new
      // face would not fit.
      if (count >= capacity) return count;
      list[count++] = f;
    }
  }
  return count;
}

int face_type(int face) { return pool_i[element_position(ip_face_1, face, kFaceRecord, 4)]; }

int element_faces_with_node(int node, int element_id, int* list, int capacity) {
  int count = 0;
  int e = 0, type = 0;
  element_u2i(element_id, e, type);
  // An element number of 0 means that the user ID was not found.
  if (e == 0) return 0;
  int faces[6];
  const int n = element_faces(e, type, faces);
  for (int j = 0; j < n; ++j) {
    const int f = faces[j];
    if (f <= 0) continue;
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    bool found = false;
    // face_nodes fills the unused tail with zeros, so the first zero ends the list. Edge and
    // interior nodes count here, unlike in node_faces.
    for (int i = 0; i < kMaxFaceNodes && nodes[i] != 0; ++i)
      if (nodes[i] == node) {
        found = true;
        break;
      }
    if (!found || in_list(f, list, count)) continue;
    if (count >= capacity) return count;
    list[count++] = f;
  }
  return count;
}

void face_nodes(int face, int* nodes) {
  for (int i = 0; i < kMaxFaceNodes; ++i) nodes[i] = 0;
  face_corners(face, nodes);
  // The further nodes follow the corners without a gap, so for a triangle they start at index 3
  // and overwrite the zero fourth corner. A six-node triangle thus fills entries 0 to 5.
  const int start = nodes[3] != 0 ? 4 : 3;
  const int p = iget(ip_face_4, face);
  const int further = iget(ip_face_4, face + 1) - p;
  for (int i = 0; i < further && start + i < kMaxFaceNodes; ++i) nodes[start + i] = iget(ip_face_5, p + i);
}

int face_mnodes(int face, int* nodes) {
  const int n = face_type_node_count(face_type(face));
  const int p = iget(ip_face_mptr, face);
  // There is no capacity argument: the caller's array must hold the full count of the face type,
  // up to 16. A type outside 1 to 6 writes nothing and returns 0.
  for (int i = 0; i < n; ++i) nodes[i] = iget(ip_face_mnode, p + i);
  return n;
}

void face_owner_element(int face, int& element, int& type) {
  element = type = 0;
  const int first = iget(ip_face_2, face);
  const int count = iget(ip_face_2, face + 1) - first;
  if (count <= 0) return;
  // With pairs 5 and 6 on the face, the owner is pair 6, or pair 5 when the face is flagged -1.
  const int s = (count == 1 || face_ext(face) == -1) ? first : first + count - 1;
  const std::int64_t pair = element_position(ip_face_3, s, 2);
  element = pool_i[pair];
  type = pool_i[pair + 1];
}

int face_owner_part(int face) {
  int element = 0, type = 0;
  face_owner_element(face, element, type);
  return element == 0 && type == 0 ? 0 : element_part(element, type);
}

int node_face_part_list(int node, int* parts, int capacity) {
  int count = 0;
  if (node <= 0) return 0;
  for (int i = iget(ip_node_face_ptr, node); i < iget(ip_node_face_ptr, node + 1); ++i) {
    const int f = iget(ip_node_face_list, i);
    if (f <= 0) continue;
    for (int s = iget(ip_face_2, f); s < iget(ip_face_2, f + 1); ++s) {
      const std::int64_t pair = element_position(ip_face_3, s, 2);
      const int part = element_part(pool_i[pair], pool_i[pair + 1]);
      // A face usually lies between elements of one part, so parts already listed are dropped.
      // Part 0 means no part and is not reported.
      if (part == 0 || in_list(part, parts, count)) continue;
      if (count >= capacity) return count;
      parts[count++] = part;
    }
  }
  return count;
}

int node_is_external(int node) {
  const int g = split_group_of_node(node);
  // An unsplit node returns its stored flag directly. The node must be at least 1, as it is used
  // as an index here.
  if (g == 0) return iget(ip_node_ext, node);
  const Range range = split_group_range(g);
  int subgroup = 0;
  for (int r = range.first; r <= range.last; ++r)
    if (split_entry_node(r) == node) {
      subgroup = split_entry_subgroup(r);
      break;
    }
  // The outer surface may be flagged on another copy than the one asked for, so every copy in the
  // node's own sub-group is tried. Copies in other sub-groups do not count.
  for (int r = range.first; r <= range.last; ++r)
    if (split_entry_subgroup(r) == subgroup && iget(ip_node_ext, split_entry_node(r)) == 1) return 1;
  return 0;
}

void element_initial_centroid(int e, int type, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  const int corners = type_corner_count(type);
  if (corners == 0) return;
  const std::int64_t at = node_list_at(e, type);
  int used = 0;
  for (int i = 0; i < corners; ++i) {
    const int n = pool_i[at + i];
    // Empty corner slots are skipped and the sum is divided by the nodes really used: with one of
    // eight slots empty the divisor is 7. With none used the result stays at the origin and no
    // division takes place.
    if (n == 0) continue;
    const std::int64_t p = element_position(ip_node_ini_coord, n, 3);
    for (int j = 0; j < 3; ++j) xyz[j] += pool_r[p + j];
    ++used;
  }
  if (used == 0) return;
  for (int j = 0; j < 3; ++j) xyz[j] /= used;
}

void face_initial_centroid(int face, double* xyz) {
  int c[4];
  face_corners(face, c);
  // Only the fourth corner may be zero; the first three are used as node numbers without a test.
  const int n = c[3] != 0 ? 4 : 3;
  const double factor = n == 4 ? 0.25 : 1.0 / 3.0;
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::int64_t p = element_position(ip_node_ini_coord, c[i], 3);
    for (int j = 0; j < 3; ++j) xyz[j] += pool_r[p + j];
  }
  for (int j = 0; j < 3; ++j) xyz[j] *= factor;
}

void element_bounding_box(int e, int type, double* box) {
  // The inverted start lets the first node set both bounds in each direction. An element whose
  // node slots are all zero also keeps it, so a lower bound above the upper one means an empty
  // box.
  box[0] = box[1] = box[2] = 1e20;
  box[3] = box[4] = box[5] = -1e20;
  const int n = type_node_count(type);
  if (n == 0) return;
  const std::int64_t at = node_list_at(e, type);
  for (int i = 0; i < n; ++i) {
    const int node = pool_i[at + i];
    if (node == 0) continue;
    const std::int64_t p = element_position(ip_node_coord, node, 3);
    for (int j = 0; j < 3; ++j) {
      const double x = pool_r[p + j];
      if (x < box[j]) box[j] = x;
      if (x > box[3 + j]) box[3 + j] = x;
    }
  }
}

double element_external_thickness(int e, int type) {
  // Local numbers of opposite faces, counted from 1. They rely on the local face order that
  // element_faces delivers.
  static constexpr int kHexPairs[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  static constexpr int kPrismPair[1][2] = {{4, 5}};
  int faces[6];
  const int n = element_faces(e, type, faces);
  const int(*pairs)[2] = nullptr;
  int pair_count = 0;
  // The face count alone tells the shapes apart: 6 for a hexahedron, 5 for a prism. Tetrahedra and
  // shells have no opposite faces and give 0.
  if (n == 6) {
    pairs = kHexPairs;
    pair_count = 3;
  } else if (n == 5) {
    pairs = kPrismPair;
    pair_count = 1;
  } else {
    return 0.0;
  }
  double thickness = 1e20;
  bool any = false;
  for (int i = 0; i < pair_count; ++i) {
    const int c = faces[pairs[i][0] - 1], d = faces[pairs[i][1] - 1];
    // Any nonzero flag counts as external here, including -1, and both faces of the pair need one.
    if (c <= 0 || d <= 0 || face_ext(c) == 0 || face_ext(d) == 0) continue;
    const std::int64_t nc = element_position(ip_face_norm, c, 3), nd = element_position(ip_face_norm, d, 3);
    const std::int64_t xc = element_position(ip_face_center, c, 3), xd = element_position(ip_face_center, d, 3);
    double normal[3], gap[3];
    for (int j = 0; j < 3; ++j) {
      // Normals of opposite faces point in roughly opposite directions, so their difference
      // averages them: (-1, 0, 0) minus (1, 0, 0) is (-2, 0, 0), which normalizes to (-1, 0, 0).
      // With a gap of (0.5, 0, 0) between the centers the thickness is 0.5; fabs removes the sign.
      normal[j] = pool_r[nc + j] - pool_r[nd + j];
      gap[j] = pool_r[xd + j] - pool_r[xc + j];
    }
    double length = 0.0;
    normalize_vector(normal, length);
    const double t = std::fabs(dot_product(gap, normal));
    if (t < thickness) thickness = t;
    any = true;
  }
  return any ? thickness : 0.0;
}
