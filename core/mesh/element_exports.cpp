/*
 * Answers geometry, volume and connectivity queries on elements by reading the shared pools pool_i
 * and pool_r, which nothing here writes to. A query turns an element index and type into a pool
 * position through node_list and corner_count, then follows the node indices found there into the
 * per-node coordinate, velocity or connectivity arrays. Results go to the caller's arguments or
 * the return value, so the calls need no order among themselves, but the mesh arrays must be
 * filled first. Neighbour and corner-sharing queries take a second path for split nodes, through
 * the records of the node's group.
 */
#include "core/mesh/element_exports.h"

#include <algorithm>
#include <cstring>

#include "core/mesh/element_types.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace ea = element_arrays;

namespace {

// Integers per record of ip_split_list. By offset from the record start, the code below reads the
// node index at 0, the sub-group at 1, the element index at 3 and its type at 4.
constexpr int kSplitRecord = 12;

// Node list of an element (types 1-9 and shell) as a pool position, with its
// node count; count 0 for other types.
struct NodeList {
  std::int64_t at;
  int count;
};

NodeList node_list(int e, int type) {
  if (is_solid_type(type)) {
    const int n = kTypeNodes[type - 1];
    return {element_position(ea::node.base(type), e, n), n};
  }
  if (type == ELEMENT_SHELL) return {element_position(ip_shell_node, e, kShellNodes), kShellNodes};
  return {0, 0};
}

// Corners are the leading entries of the node list, so looping up to this count leaves out the
// remaining nodes of higher-order types. 0 tells callers that the type has no node list here.
int corner_count(int type) {
  if (is_solid_type(type)) return kTypeCorners[type - 1];
  return type == ELEMENT_SHELL ? kShellNodes : 0;
}

// Mean over the non-zero corner entries of a three-per-node array.
void corner_mean(int e, int type, std::int64_t base, double* out) {
  out[0] = out[1] = out[2] = 0.0;
  const int c = corner_count(type);
  if (c == 0) return;
  const std::int64_t at = node_list(e, type).at;
  int used = 0;
  for (int i = 0; i < c; ++i) {
    const int n = pool_i[at + i];
    if (n == 0) continue;
    const std::int64_t p = element_position(base, n, 3);
    out[0] += pool_r[p];
    out[1] += pool_r[p + 1];
    out[2] += pool_r[p + 2];
    ++used;
  }
  // Dividing by the entries used, not by the corner count, keeps zero entries from pulling the
  // mean to the origin: four corners with one zero divide by 3. With no usable corner the zeros
  // set above stand.
  if (used == 0) return;
  out[0] /= used;
  out[1] /= used;
  out[2] /= used;
}

// Appends (index, type) unless it is the element itself or already listed.
inline void add_neighbor(int e, int type, int ne, int ntype, int* list, int& count, int capacity) {
  if (ne == e && ntype == type) return;
  for (int i = 0; i < count; ++i)
    if (list[2 * i] == ne && list[2 * i + 1] == ntype) return;
  if (count >= capacity) return;
  list[2 * count] = ne;
  list[2 * count + 1] = ntype;
  ++count;
}

// Local face corners (local node numbers; 0 = none) by family.
constexpr int kTetFaces[4][4] = {{1, 3, 2, 0}, {1, 2, 4, 0}, {3, 4, 2, 0}, {1, 4, 3, 0}};
// The order of corners within a face sets the sign of the normal in element_face_normal; reversing
// a row would flip it.
constexpr int kHexFaces[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};
constexpr int kPrismFaces[5][4] = {{1, 4, 3, 2}, {2, 3, 6, 5}, {5, 6, 4, 1}, {1, 2, 5, 0}, {3, 4, 6, 0}};

}  // namespace

// ---------------------------------------------------------------------------
// Exported routines.

extern "C" void element_nodes_(const int* e, const int* type, int* nodes) {
  const NodeList list = node_list(*e, *type);
  for (int i = 0; i < list.count; ++i) nodes[i] = pool_i[list.at + i];
}

extern "C" int element_i2u_(const int* e, const int* type) {
  if (is_solid_type(*type)) return pool_i[element_position(ea::i2u.base(*type), *e, 1)];
  if (*type == ELEMENT_SHELL) return pool_i[ip_shell_i2u + *e - 1];
  // A rebar truss keeps this value inside its own record, at offset 11, instead of in a separate
  // array.
  if (*type == ELEMENT_REBAR_TRUSS) return pool_i[element_position(ip_rebar_itruss, *e, kRebarTrussRecord, 11)];
  return 0;
}

int element_neighbor_list(int e, int type, int* list, int capacity) {
  int count = 0;
  const int corners = corner_count(type);
  if (corners == 0 || capacity <= 0) return 0;
  const std::int64_t at = node_list(e, type).at;
  for (int c = 0; c < corners; ++c) {
    const int n = pool_i[at + c];
    if (n == 0) continue;
    const int group =
        model_counts.split_group_count > 0 ? pool_i[element_position(ip_split_n2g, n, 2, 1)] : 0;
    // For a split node the whole group's records are walked whatever their sub-group, so elements
    // holding different copies of the node still count as neighbours.
    if (group != 0) {
      const int first = pool_i[ip_split_ptr + group - 1];
      const int last = pool_i[ip_split_ptr + group] - 1;
      for (int r = first; r <= last; ++r) {
        const std::int64_t rec = element_position(ip_split_list, r, kSplitRecord);
        add_neighbor(e, type, pool_i[rec + 3], pool_i[rec + 4], list, count, capacity);
      }
    } else {
      // ip_node_ccon1 holds 1-based start positions into the pairs of ip_node_ccon2, with one
      // entry past the last node: starts 5 and 8 for a node and its successor give pairs 5, 6 and
      // 7.
      const int first = pool_i[ip_node_ccon1 + n - 1];
      const int last = pool_i[ip_node_ccon1 + n] - 1;
      for (int s = first; s <= last; ++s) {
        const std::int64_t pair = element_position(ip_node_ccon2, s, 2);
        add_neighbor(e, type, pool_i[pair], pool_i[pair + 1], list, count, capacity);
      }
    }
  }
  return count;
}

extern "C" void element_neighbor_list_(const int* e, const int* type, int* list, int* count) {
  *count = element_neighbor_list(*e, *type, list, kElementNeighborMax);
}

extern "C" void element_neighbor_list_n_(const int* e, const int* type, int* list, int* count,
                                         const int* capacity) {
  *count = element_neighbor_list(*e, *type, list, *capacity);
}

extern "C" void ip_coord_(const int* e, const int* type, const int* k, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  if (!is_solid_type(*type)) return;
  const int t = *type;
  // k is not range-checked here, so it must be a valid point number of the type; tetl is forced to
  // its single point.
  const double* n = ip_shape_values(t, t == ELEMENT_TETL ? 1 : *k);
  const NodeList list = node_list(*e, t);
  double x = 0.0, y = 0.0, z = 0.0;
  // Interpolation runs over all nodes of the element, not just the corners, since each shape value
  // belongs to the node at the same place in the list.
  for (int i = 0; i < list.count; ++i) {
    const int node = pool_i[list.at + i];
    if (node == 0) continue;
    const std::int64_t p = element_position(ip_node_coord, node, 3);
    x += n[i] * pool_r[p];
    y += n[i] * pool_r[p + 1];
    z += n[i] * pool_r[p + 2];
  }
  xyz[0] = x;
  xyz[1] = y;
  xyz[2] = z;
}

namespace {
// The type must be 1-9, because it indexes kTypePoints directly; callers check it or loop over the
// solid types.
double sum_point_values(const PerTypeArray& a, int e, int type) {
  const int n = kTypePoints[type - 1];
  const std::int64_t at = element_position(a.base(type), e, n);
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += pool_r[at + k];
  return sum;
}
}  // namespace

extern "C" double element_volume_(const int* e, const int* type) {
  if (is_solid_type(*type)) return sum_point_values(ea::volume, *e, *type);
  if (*type == ELEMENT_SHELL) return pool_r[ip_shell_volume + *e - 1];
  return 0.0;
}

extern "C" double element_inivol_(const int* e, const int* type) {
  if (is_solid_type(*type)) return sum_point_values(ea::inivol, *e, *type);
  if (*type == ELEMENT_SHELL) return pool_r[ip_shell_volume + *e - 1];
  return 0.0;
}

extern "C" double ip_volume_(const int* e, const int* type, const int* k) {
  if (!is_solid_type(*type)) return 0.0;
  const int kk = *type == ELEMENT_TETL ? 1 : *k;
  return pool_r[point_position(ea::volume.base(*type), *e, kTypePoints[*type - 1], kk, 1)];
}

extern "C" double ip_initial_volume_(const int* e, const int* type, const int* k) {
  if (!is_solid_type(*type)) return 0.0;
  const int kk = *type == ELEMENT_TETL ? 1 : *k;
  return pool_r[point_position(ea::inivol.base(*type), *e, kTypePoints[*type - 1], kk, 1)];
}

// ---------------------------------------------------------------------------
// Element helpers.

void element_centroid(int e, int type, double* xyz) { corner_mean(e, type, ip_node_coord, xyz); }

void element_mean_velocity(int e, int type, double* v) { corner_mean(e, type, ip_node_velo, v); }

void element_face_normal(int e, int type, int k, double* n) {
  n[0] = n[1] = n[2] = 0.0;
  const int* corners = nullptr;
  if (is_solid_type(type)) {
    const int family = solid_family(type);
    // The check has to come before the table lookup, as k - 1 selects a row of the family's face
    // table.
    if (k < 1 || k > kTypeFaces[type - 1]) return;
    corners = family == 0 ? kTetFaces[k - 1] : (family == 1 ? kHexFaces[k - 1] : kPrismFaces[k - 1]);
  } else if (type == ELEMENT_SHELL) {
    static constexpr int kShellFace[4] = {1, 2, 3, 4};
    corners = kShellFace;
  } else {
    return;
  }
  const std::int64_t at = node_list(e, type).at;
  int node[4];
  for (int i = 0; i < 4; ++i) node[i] = corners[i] != 0 ? pool_i[at + corners[i] - 1] : 0;
  // With d = c the diagonal formula below also serves triangles: (c - a) x (c - b) equals (b - a)
  // x (c - a).
  if (node[3] == 0) node[3] = node[2];  // triangle: d = c
  double x[4][3];
  for (int i = 0; i < 4; ++i) {
    // A missing corner leaves the result at the zeros set on entry, since n is not written until
    // all four points are loaded.
    if (node[i] == 0) return;
    const std::int64_t p = element_position(ip_node_coord, node[i], 3);
    for (int j = 0; j < 3; ++j) x[i][j] = pool_r[p + j];
  }
  // The cross product of the diagonals uses all four corners, so a warped quadrilateral gets an
  // averaged direction. For the unit square (0,0), (1,0), (1,1), (0,1) the diagonals are (1,1) and
  // (-1,1), giving z = 2 before normalising, so the normal follows the right-hand rule of the
  // corner order.
  const double ca[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
  const double db[3] = {x[3][0] - x[1][0], x[3][1] - x[1][1], x[3][2] - x[1][2]};
  cross_product(ca, db, n);
  double len = 0.0;
  normalize_vector(n, len);
}

// Unlike ip_coord_, which takes shape values by point number, this evaluates them at the given
// natural coordinates, so any location in the element can be asked for.
void element_point_coord_2(int e, int type, const double* xi, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  if (!is_solid_type(type)) return;
  double values[kMaxElementNodes];
  shape_values_solid(xi, type, values);
  const NodeList list = node_list(e, type);
  for (int i = 0; i < list.count; ++i) {
    const int node = pool_i[list.at + i];
    if (node == 0) continue;
    const std::int64_t p = element_position(ip_node_coord, node, 3);
    for (int j = 0; j < 3; ++j) xyz[j] += values[i] * pool_r[p + j];
  }
}

int count_unshared_corners(int e, int type) {
  if (!is_solid_type(type)) return 0;
  const std::int64_t at = node_list(e, type).at;
  const bool split = model_counts.split_group_count > 0 && !named_array_empty(POOL_I, named_slot::ip_split_n2g);
  int count = 0;
  for (int c = 0; c < kTypeCorners[type - 1]; ++c) {
    const int n = pool_i[at + c];
    // The difference of neighbouring starts is the number of elements at the node; exactly 1 means
    // this element alone.
    if (n == 0 || pool_i[ip_node_ccon1 + n] != pool_i[ip_node_ccon1 + n - 1] + 1) continue;
    // A copy of a split node is shared with the other copies of its group.
    if (split && pool_i[ip_split_n2g + 2 * std::int64_t{n - 1} + 1] != 0) continue;
    ++count;
  }
  return count;
}

double mean_inverse_corner_sharing(int e, int type) {
  if (!is_solid_type(type)) return 0.0;
  const std::int64_t at = node_list(e, type).at;
  const bool split = model_counts.split_group_count > 0 && !named_array_empty(POOL_I, named_slot::ip_split_n2g);
  const int slot = named_slot::ip_symm_plane_node;
  // The extent of the symmetry array is the distance to the next slot's start. It is used only if
  // it covers every node, so a model without the array simply gets no mirroring.
  const bool planes = pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first >= model_counts.node_count;
  const std::int32_t* symmetry = planes && model_counts.node_count > 0 ? pool_i + ip_symm_plane_node : nullptr;
  double sum = 0.0;
  int corners = 0;
  for (int c = 0; c < kTypeCorners[type - 1]; ++c) {
    const int n = pool_i[at + c];
    if (n == 0) continue;
    ++corners;
    int sharing = pool_i[ip_node_ccon1 + n] - pool_i[ip_node_ccon1 + n - 1];
    // The copies of a split node tied into one sub-group stand for one node,
    // one copy per element: before any split the whole group, after a split
    // only the copies still tied to this one (word 2 of the list entries), so
    // the corners of a crack count the few elements they still hold.
    const int group = split ? pool_i[ip_split_n2g + 2 * std::int64_t{n - 1} + 1] : 0;
    if (group > 0 && group <= model_counts.split_group_count) {
      const int first = pool_i[ip_split_ptr + group - 1], end = pool_i[ip_split_ptr + group];
      // Word 0 of the node's n2g entry is the position of its own record in ip_split_list, and
      // word 1 is its group.
      const int own = pool_i[ip_split_n2g + 2 * std::int64_t{n - 1}];
      const int subgroup = own > 0 ? pool_i[element_position(ip_split_list, own, kSplitRecord, 1)] : 0;
      // Sub-group 0 means the copies are not yet separated, so the record count of the group is
      // the number of sharing elements. Here end is exclusive.
      if (subgroup == 0) {
        sharing = end - first;
      } else {
        sharing = 0;
        for (int r = first; r < end; ++r)
          if (pool_i[element_position(ip_split_list, r, kSplitRecord, 1)] == subgroup) ++sharing;
      }
    }
    // A node on symmetry planes has the mirror images of its elements as
    // well: twice as many per plane.
    if (symmetry != nullptr) {
      const int code = symmetry[n - 1];
      // Codes 1-3 shift by one, 4-6 by two and higher ones by three. A corner held by 2 elements
      // with code 5 becomes 2 << 2 = 8 and adds 0.125 to the sum.
      sharing <<= code == 0 ? 0 : (code <= 3 ? 1 : (code <= 6 ? 2 : 3));
    }
    // The lower bound of 1 prevents a division by zero when no sharing element was counted.
    sum += 1.0 / std::max(1, sharing);
  }
  // Corners shared by 1, 1, 2 and 2 elements give (1 + 1 + 0.5 + 0.5) / 4 = 0.75.
  return corners > 0 ? sum / corners : 0.0;
}

int find_int_in_list(int value, const int* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == value) return i + 1;
  return 0;
}

void sum_int_list(const int* list, int n, int& sum) {
  // Cleared before the list is read, so sum must not refer to an entry of the list; an n of 0 or
  // less gives 0.
  sum = 0;
  for (int i = 0; i < n; ++i) sum += list[i];
}

// The node itself is not filtered out of its group's list, and a node without a group yields an
// empty list, not itself.
void split_node_group(int node, int& count, int* list, int capacity) {
  count = 0;
  if (model_counts.split_group_count <= 0 || node <= 0) return;
  const int group = pool_i[element_position(ip_split_n2g, node, 2, 1)];
  if (group == 0) return;
  const int first = pool_i[ip_split_ptr + group - 1];
  const int last = pool_i[ip_split_ptr + group] - 1;
  for (int r = first; r <= last && count < capacity; ++r)
    list[count++] = pool_i[element_position(ip_split_list, r, kSplitRecord)];
}

// Scans every solid element of the model on each call, so it is costly inside loops. Shell volumes
// are not included.
double part_volume(int part) {
  double volume = 0.0;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const std::int64_t pid = ea::pid.base(type);
    const int n = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= n; ++e)
      if (pool_i[pid + e - 1] == part) volume += sum_point_values(ea::volume, e, type);
  }
  return volume;
}

int part_solid_element_count(int part) {
  int count = 0;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const std::int64_t pid = ea::pid.base(type);
    const int n = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= n; ++e)
      if (pool_i[pid + e - 1] == part) ++count;
  }
  return count;
}

void entity_type_name(int code, char* name) {
  const char* text = "";
  switch (code) {
    case 0: text = "Node"; break;
    case 1: text = "Node set"; break;
    case 3: text = "Face set"; break;
    case 4: text = "Element"; break;
    case 5: text = "Element set"; break;
    case 6: text = "Part"; break;
    case 7: text = "Part set"; break;
    case 8: text = "Geometry set"; break;
    case 9: text = "Geometry"; break;
    case 100: text = "ALL"; break;
    default: break;
  }
  // The blanks go in first and the text over them, so "Node" is followed by 16 blanks. The longest
  // name has 12 characters, and an unlisted code such as 2 leaves all 20 blank.
  const std::size_t len = std::strlen(text);
  std::memset(name, ' ', 20);
  std::memcpy(name, text, len);
}
