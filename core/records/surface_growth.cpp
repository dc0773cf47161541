/*
 * Spreads a surface over neighbouring external faces from a seed, and separately searches for the
 * face nearest to a point. Growth runs in rounds: front faces look at the elements around their
 * corners, and the faces accepted there form the next front. The scratch flags carry the state
 * between rounds: 0 is not reached, -1 was accepted in this round, 1 belongs to the surface. Both
 * searches use the same corner-based normals and need the face tables in the pools to be filled
 * first.
 */
#include "core/records/surface_growth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kSplitEntry = 12;
constexpr double kDefaultAngle = 0.7853981633974483;

const std::int32_t* face_record(int f) { return pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1}; }
const double* node_xyz(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }

bool face_external(int f) { return pool_i[ip_face_ext + f - 1] != 0; }

// Unit normal from the diagonals (c4 = c3 for a triangle); a degenerate face
// keeps a zero normal.
void face_normal(int f, double* n) {
  // With corners (0,0), (1,0), (0,1) in the xy plane the diagonals are (0,1) and (-1,1), giving
  // the normal +z; reversing the corner order flips it.
  const std::int32_t* c = face_record(f);
  const int c4 = c[3] != 0 ? c[3] : c[2];
  const double* x1 = node_xyz(c[0]);
  const double* x2 = node_xyz(c[1]);
  const double* x3 = node_xyz(c[2]);
  const double* x4 = node_xyz(c4);
  const double d1[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
  const double d2[3] = {x4[0] - x2[0], x4[1] - x2[1], x4[2] - x2[2]};
  n[0] = d1[1] * d2[2] - d1[2] * d2[1];
  n[1] = d1[2] * d2[0] - d1[0] * d2[2];
  n[2] = d1[0] * d2[1] - d1[1] * d2[0];
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0.0)
    for (int j = 0; j < 3; ++j) n[j] /= length;
}

bool has_corner(int f, int node) {
  const std::int32_t* c = face_record(f);
  // Node 0 is refused because it would match the empty fourth corner of a triangle.
  return node != 0 && (c[0] == node || c[1] == node || c[2] == node || c[3] == node);
}

int group_of(int node) {
  // The node-to-group table is read only when split groups exist; group 0 means the node is in
  // none.
  if (model_counts.split_group_count == 0) return 0;
  return pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
}

bool has_corner_in_group(int f, int group) {
  const std::int32_t* c = face_record(f);
  for (int k = 0; k < 4; ++k)
    if (c[k] != 0 && group_of(c[k]) == group) return true;
  return false;
}

// Seed faces of one or two seed nodes: external faces (some ip_face_6 entry
// non-zero) whose node list holds the seed(s).
void seed_faces_of_nodes(const std::int32_t* seed, std::int32_t* flags, std::vector<int>& front) {
  const int faces = model_counts.face_count;
  const int a = node_u2i(seed[0], 0);
  const int b = seed[1] != 0 ? node_u2i(seed[1], 0) : 0;
  // A second seed that was given but not found also skips the search, so the front stays empty and
  // the error below is raised.
  if (a != 0 && (seed[1] == 0 || b != 0)) {
    int nodes[kMaxFaceNodes];
    for (int f = 1; f <= faces; ++f) {
      const std::int32_t* neighbours = pool_i + ip_face_6 + 4 * std::int64_t{f - 1};
      if (neighbours[0] == 0 && neighbours[1] == 0 && neighbours[2] == 0 && neighbours[3] == 0) continue;
      face_nodes(f, nodes);
      int* end = nodes + kMaxFaceNodes;
      if (std::find(nodes, end, a) == end) continue;
      if (b != 0 && std::find(nodes, end, b) == end) continue;
      flags[f - 1] = 1;
      front.push_back(f);
    }
  }
  if (front.empty()) input_error(-1, -1, -1, -1, kMessageSeedNodesNotOnOneFace, 1);
}

// Looks at the faces of one element around corner node a of front face f.
void visit_element(int e, int type, int f, const double* nf, int corner_node, int group, double limit,
                   std::int32_t* flags) {
  int faces[6];
  const int count = element_faces(e, type, faces);
  for (int k = 0; k < count; ++k) {
    const int g = faces[k];
    if (g <= 0 || g == f || flags[g - 1] != 0 || !face_external(g)) continue;
    // In a split group the neighbour may hold a different node of the same group, so growth
    // continues across the split.
    if (group == 0 ? !has_corner(g, corner_node) : !has_corner_in_group(g, group)) continue;
    double ng[3];
    face_normal(g, ng);
    // Rounding can push the product of two unit normals just past 1, where acos gives NaN and a
    // coplanar face would be rejected. A zero normal gives 90 degrees.
    const double d = std::clamp(nf[0] * ng[0] + nf[1] * ng[1] + nf[2] * ng[2], -1.0, 1.0);
    if (std::acos(d) < limit) flags[g - 1] = -1;
  }
}

}  // namespace

void grow_surface_from_seed(const std::int32_t* seed, int result_kind, std::int32_t* result, double angle,
                            int seed_mode, std::int32_t* face_scratch) {
  const int faces = model_counts.face_count;
  std::fill(face_scratch, face_scratch + faces, 0);
  std::vector<int> front;
  if (seed_mode == kSeedByNodes) {
    // A seed face outside 1 .. faces leaves the front empty, so nothing grows.
    seed_faces_of_nodes(seed, face_scratch, front);
  } else if (seed[0] >= 1 && seed[0] <= faces) {
    face_scratch[seed[0] - 1] = 1;
    front.push_back(seed[0]);
  }
  // The angle is in degrees, and 0 selects 45. It limits the turn between adjacent faces, not from
  // the seed: steps of 30 degrees pass a limit of 45 even when the third step stands at 90 to the
  // seed.
  const double limit = angle == 0.0 ? kDefaultAngle : angle * 3.141592653589793 / 180.0;
  std::vector<int> next;
  while (!front.empty()) {
    for (const int f : front) {
      double nf[3];
      face_normal(f, nf);
      const std::int32_t* c = face_record(f);
      for (int k = 0; k < 4; ++k) {
        // A triangle visits its third corner twice; the repeat changes nothing, as accepted faces
        // are already flagged.
        const int a = k == 3 && c[3] == 0 ? c[2] : c[k];
        // Consecutive entries bound the node's element pairs: 5 and 9 mean pairs 5 to 8, counted
        // from 1.
        for (int s = pool_i[ip_node_ccon1 + a - 1]; s < pool_i[ip_node_ccon1 + a]; ++s) {
          const std::int32_t* pair = pool_i + ip_node_ccon2 + 2 * std::int64_t{s - 1};
          visit_element(pair[0], pair[1], f, nf, a, 0, limit, face_scratch);
        }
        const int group = group_of(a);
        if (group == 0) continue;
        for (int entry = pool_i[ip_split_ptr + group - 1]; entry < pool_i[ip_split_ptr + group]; ++entry) {
          const std::int32_t* rec = pool_i + ip_split_list + kSplitEntry * std::int64_t{entry - 1};
          visit_element(rec[3], rec[4], f, nf, a, group, limit, face_scratch);
        }
      }
    }
    next.clear();
    // Pending faces become members only after the whole front is done. Each face enters a front at
    // most once, which ends the loop.
    for (int g = 1; g <= faces; ++g) {
      if (face_scratch[g - 1] != -1) continue;
      face_scratch[g - 1] = 1;
      next.push_back(g);
    }
    front.swap(next);
  }
  if (result_kind == kSurfaceResultFaces) {
    std::copy(face_scratch, face_scratch + faces, result);
    return;
  }
  // Node flags are only set, never cleared here, so entries already in the result stay; the face
  // result above is overwritten in full.
  if (result_kind != kSurfaceResultNodes) return;
  for (int f = 1; f <= faces; ++f) {
    if (face_scratch[f - 1] != 1) continue;
    const std::int32_t* c = face_record(f);
    for (int k = 0; k < 4; ++k)
      if (c[k] != 0) result[c[k] - 1] = 1;
    for (int at = pool_i[ip_face_4 + f - 1]; at < pool_i[ip_face_4 + f]; ++at) {
      const int node = pool_i[ip_face_5 + at - 1];
      if (node != 0) result[node - 1] = 1;
    }
  }
}

int nearest_external_face(const double* point, const std::int32_t* list, int count, double& distance, int use_list,
                          int external_only, int use_direction, const double* direction) {
  distance = 1e20;
  int position = 0;
  double unit[3] = {0.0, 0.0, 0.0};
  bool filter = false;
  if (use_direction == 1) {
    const double length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A zero direction leaves the filter off instead of dividing by zero.
    if (length > 0.0) {
      filter = true;
      for (int j = 0; j < 3; ++j) unit[j] = direction[j] / length;
    }
  }
  for (int i = 1; i <= count; ++i) {
    const int e = use_list == 1 ? list[i - 1] : i;
    if (external_only == 1 && !face_external(e)) continue;
    double n[3];
    face_normal(e, n);
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) continue;
    // A cosine of 0.3 keeps faces whose normal lies within about 72.5 degrees of the direction.
    if (filter && n[0] * unit[0] + n[1] * unit[1] + n[2] * unit[2] < 0.3) continue;
    const std::int32_t* c = face_record(e);
    double height = 0.0;
    double d = 1e10;
    point_triangle_distance(node_xyz(c[0]), node_xyz(c[1]), node_xyz(c[2]), point, height, d);
    // The second triangle, corners 1, 3 and 4, covers the other half of a quadrilateral.
    if (c[4] % 2 == 0 && c[3] != 0)
      point_triangle_distance(node_xyz(c[0]), node_xyz(c[2]), node_xyz(c[3]), point, height, d);
    // The strict comparison keeps the first of equally near faces. The position stored is the
    // place in the list when one is used, not the face index, and 0 if no face qualified.
    if (d < distance) {
      distance = d;
      position = i;
    }
  }
  return position;
}
