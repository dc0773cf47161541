/*
 * Finds the contact points of the contact triangles, counting them in a first pass and storing
 * them in pass 2. The points are generated once for a whole boundary face, their local edge codes
 * are turned into global edge numbers, and each triangle cut from that face then takes the points
 * that lie in it. The flags for points already taken are reset when the boundary face number
 * changes, so triangles of one face must follow each other in the contact list. Pass 2 writes into
 * the pools at the running count, so they must already have room for all the points.
 */
#include "core/contact/contact_points.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/contact/face_quadrature.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kEdgeRecord = 6;
constexpr int kMaxNodeFaces = 256;

int face_word(int f, int j) { return pool_i[ip_face_1 + std::int64_t{f - 1} * kFaceRecord + j - 1]; }
const double* node_x(int n) { return contact_node_x(n); }
int edge_node(int g, int j) { return pool_i[ip_edge_1 + std::int64_t{g - 1} * kEdgeRecord + j - 1]; }


// Types that are neither solids nor shells report no edges, so the search in link_edges ends
// without a match for them.
int edge_count(int type) {
  if (is_solid_type(type)) return kTypeEdges[type - 1];
  return type == ELEMENT_SHELL ? kShellEdges : 0;
}

// The points of one boundary face with their weights and links.
struct FacePoints {
  int n = 0;
  double a_ref = 0.0;
  std::vector<double> points, weights;
  std::vector<std::int32_t> links;
  std::vector<char> taken;
  FacePoints()
      : points(3 * kMaxFacePoints), weights(kMaxFacePoints), links(2 * kMaxFacePoints), taken(kMaxFacePoints) {}
};

// Replaces each local edge code of the points by the global edge of the first
// element next to the face that joins the code's two corners.
void link_edges(int face, FacePoints& fp) {
  const int first = pool_i[ip_face_2 + face - 1];
  if (pool_i[ip_face_2 + face] - first <= 0) return;
  const std::int64_t at = element_position(ip_face_3, first, 2);
  const int e = pool_i[at], type = pool_i[at + 1];
  int corner[5];
  for (int j = 0; j < 4; ++j) corner[j] = face_word(face, j + 1);
  const bool triangle = face_word(face, 5) % 2 == 1;
  corner[4] = corner[0];
  // Code i joins corner[i-1] and corner[i], so the list must close on its first corner. A quad
  // closes through code 4; on a triangle the unused fourth place is overwritten, so that code 3
  // joins corners 3 and 1.
  if (triangle) corner[3] = corner[0];
  const int edges = edge_count(type);
  for (int p = 0; p < 2 * fp.n; ++p) {
    const int code = fp.links[p];
    if (code < 1 || code > 4) continue;
    const int a = corner[code - 1], b = corner[code];
    for (int k = 1; k <= edges; ++k) {
      const int g = element_edge(k, e, type);
      if (g < 1 || g > model_counts.edge_count) continue;
      const int n1 = edge_node(g, 1), n2 = edge_node(g, 2);
      // The element may store the edge in either direction, so both orders of the end nodes count
      // as a match.
      if ((n1 == a && n2 == b) || (n1 == b && n2 == a)) {
        fp.links[p] = g;
        break;
      }
    }
  }
}

void make_face_points(int face, const std::int32_t* face_level, FacePoints& fp) {
  const int level = face_level[2 * std::int64_t{face - 1}];
  const int edge_flag = face_level[2 * std::int64_t{face - 1} + 1];
  const int type = face_word(face, 5);
  const int surface = pool_i[ip_face_ext + face - 1];
  int n_xi = 1, n_eta = 1;
  // A triangular face is divided equally both ways: level 4 gives 3, levels 1 and 2 give 1.
  if (type % 2 == 1) {
    n_xi = n_eta = std::max(level - 1, 1);
  } else if (level > 2) {
    const double* c1 = node_x(face_word(face, 1));
    const double* c2 = node_x(face_word(face, 2));
    const double* c3 = node_x(face_word(face, 3));
    const double* c4 = node_x(face_word(face, 4) > 0 ? face_word(face, 4) : face_word(face, 3));
    double p[3], q[3];
    for (int k = 0; k < 3; ++k) {
      // p and q are twice the vectors between the midpoints of opposite sides. For a 2 by 1
      // rectangle their lengths are 4 and 2, so the ratios passed on are 2 and 1 and the longer
      // direction gets its count from 2.
      p[k] = c2[k] + c3[k] - c4[k] - c1[k];
      q[k] = c3[k] + c4[k] - c1[k] - c2[k];
    }
    const double P = vector_length(p), Q = vector_length(q);
    const double m = std::min(P, Q);
    n_xi = side_ratio_count(P / m);
    n_eta = side_ratio_count(Q / m);
  }
  face_contact_points(type, fp.n, fp.points.data(), fp.weights.data(), fp.links.data(), fp.a_ref, n_xi, n_eta, level,
                      edge_flag, surface);
  link_edges(face, fp);
}

// Corner links of a point at a node where the surface folds back: the point
// then carries (-1, 0).
void mark_folded_corner(int face, std::int32_t* link) {
  const int a1 = edge_node(link[0], 1), a2 = edge_node(link[0], 2);
  const int b1 = edge_node(link[1], 1), b2 = edge_node(link[1], 2);
  // The corner is the node both edges share; 0 means they share none, and the links stay as they
  // are.
  const int c = (a1 == b1 || a1 == b2) ? a1 : ((a2 == b1 || a2 == b2) ? a2 : 0);
  if (c < 1 || c > model_counts.node_count) return;
  const double* face_normal = pool_r + ip_face_norm + 3 * std::int64_t{face - 1};
  const double* node_normal = pool_r + ip_node_norm + 3 * std::int64_t{c - 1};
  // With unit normals, a node normal within about 26 degrees of the face normal counts as flat,
  // which spares the loop over the neighbouring faces.
  if (dot_product(node_normal, face_normal) >= 0.9) return;
  int faces[kMaxNodeFaces];
  const int count = node_faces(c, faces, kMaxNodeFaces);
  double smallest = 1.0;
  for (int j = 0; j < count; ++j) {
    const int g = faces[j];
    if (g < 1 || pool_i[ip_face_ext + g - 1] == 0) continue;
    smallest = std::min(smallest, dot_product(pool_r + ip_face_norm + 3 * std::int64_t{g - 1}, face_normal));
  }
  // One exterior face at the node turned more than about 96 degrees from this one is enough to
  // mark the fold.
  if (smallest < -0.1) {
    link[0] = -1;
    link[1] = 0;
  }
}

}  // namespace

std::int64_t setup_contact_faces(const std::int32_t* face_level, int pass) {
  const int nf = contact_run_state.face_count;
  if (pass == 2) pool_i[ip_csup_ptr_pene] = 1;
  if (pass == 1) check_contact_ids();
  std::int64_t np = 0;
  for (std::int64_t f = 0; f < nf; ++f) {
    pool_s[ip_csup_area + f] = static_cast<float>(contact_face_area(pool_i + ip_csup_conn + 3 * f));
  }
  FacePoints fp;
  int previous = 0;
  for (std::int64_t f = 0; f < nf; ++f) {
    const int face = pool_i[ip_csup_face + f];
    if (face != previous) {
      std::fill(fp.taken.begin(), fp.taken.end(), 0);
      make_face_points(face, face_level, fp);
      previous = face;
    }
    const float* loc = pool_s + ip_csup_parloc + 6 * f;
    const double corner[3][2] = {{loc[0], loc[1]}, {loc[2], loc[3]}, {loc[4], loc[5]}};
    const FaceTriangleTest triangle(corner, fp.a_ref);
    const int surface = pool_i[ip_face_ext + face - 1];
    for (int p = 0; p < fp.n; ++p) {
      if (fp.taken[p] != 0) continue;
      const double* x = fp.points.data() + 3 * p;
      if (!triangle.contains(x)) continue;
      // A point on the line between two triangles passes both tests; the flag gives it to the
      // first, so its weight is counted once.
      fp.taken[p] = 1;
      ++np;
      if (pass != 2) continue;
      std::copy_n(x, 3, pool_r + ip_csup_xi + 3 * (np - 1));
      pool_r[ip_csup_qw + np - 1] = fp.weights[p];
      std::int32_t* link = pool_i + ip_csup_p2e + 2 * (np - 1);
      link[0] = fp.links[2 * p];
      link[1] = fp.links[2 * p + 1];
      // mark_folded_corner reads both edge records without checking the numbers, so they must be
      // within range here.
      if (surface != 0 && link[0] > 0 && link[1] > 0 && link[0] <= model_counts.edge_count &&
          link[1] <= model_counts.edge_count)
        mark_folded_corner(face, link);
    }
    // Start positions count from 1, and the points of triangle f end just before the next entry.
    // If the first triangle takes 3 points and the second none, the entries are 1, 4, 4.
    if (pass == 2) pool_i[ip_csup_ptr_pene + f + 1] = static_cast<std::int32_t>(np + 1);
  }
  contact_run_state.point_count = np;
  return np;
}
