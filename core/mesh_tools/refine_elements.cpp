// Refinement of tetrahedra and prisms, the nodal surface normals and the
// work record the three workers share.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/refine_mesh.h"

namespace {
// Marks a node without an angle limit. It is compared exactly and cannot clash with a computed
// angle, as acos returns at most pi.
constexpr double kNoAngleLimit = 100.0;

// Angle in radians between two unit vectors. Rounding can push their dot product slightly past 1,
// where acos would give NaN, hence the clamp.
double clamped_angle(const double* a, const double* b) {
  return std::acos(std::clamp(dot_product(a, b), -1.0, 1.0));
}
}  // namespace

// ------------------------------------------------------------ work record

std::int32_t RefineWork::add_node(const double p[3], const std::int32_t* parents, const double* weights, int n,
                                  int face1, int face2) {
  // Appends one row to each parallel list: three coordinates, eight parent and weight slots padded
  // with zeros, two faces and a merge entry. The lists stay aligned only if all of them grow
  // together, and n must not exceed 8. No equal node is searched for, so neighbouring elements
  // each add their own copy of a shared midpoint.
  new_coord.insert(new_coord.end(), p, p + 3);
  for (int k = 0; k < 8; ++k) {
    new_parent.push_back(k < n ? parents[k] : 0);
    new_weight.push_back(k < n ? weights[k] : 0.0);
  }
  new_face.push_back(face1);
  new_face.push_back(face2);
  new_merge.push_back(0);
  return base_node_id + generated_nodes();
}

// Stores ten integers per element: number, part and eight nodes. The workers here pass 0 as number
// for a true hexahedron and kNewPrism for a prism written with repeated nodes.
void RefineWork::add_hex(std::int32_t number, std::int32_t part_id, const std::int32_t nodes[8]) {
  new_hex.push_back(number);
  new_hex.push_back(part_id);
  new_hex.insert(new_hex.end(), nodes, nodes + 8);
}

// The box holds a minimum and maximum pair per axis. Passing only the original corners is enough,
// because the new nodes are weighted means of them and cannot fall outside.
void RefineWork::widen_box(const double p[3]) {
  for (int d = 0; d < 3; ++d) {
    new_box[2 * d] = std::min(new_box[2 * d], p[d]);
    new_box[2 * d + 1] = std::max(new_box[2 * d + 1], p[d]);
  }
}

// Called when a face's corners do not occur once or twice within the part. The workers have no
// fallback after this call.
void refine_bad_element(int command, int record, std::int32_t element_id) {
  input_error_value(command, record, 1, 0, kMessageBadNodalConnectivityAtElement, 1, element_id);
  end_run_after_input_error();
}

// ---------------------------------------------------------- node normals

void refine_node_normals(RefineWork& w) {
  // Gathers the boundary face normals at each node into clusters of nearly equal direction, then
  // stores the bisector of the widest pair the node's limit allows, and the angle between them.
  // Two faces at 90 degrees (1.571) with a limit of 2 give the diagonal and a bend of 1.571; with
  // a limit of 1 they give the first cluster's direction and a bend of 0.
  const RefineFaceTable& t = w.faces;
  std::vector<double> clusters;  // unit directions, 3 each
  for (int k = 1; k <= w.node_count; ++k) {
    double* normal = &w.node_surface_normal[3 * static_cast<std::size_t>(k - 1)];
    double& bend = w.node_bend_angle[static_cast<std::size_t>(k - 1)];
    const double limit = w.node_min_angle[static_cast<std::size_t>(k - 1)];
    if (limit == kNoAngleLimit) continue;
    clusters.clear();
    // The pointers count list entries from 1, hence the e - 1 in the lookup.
    for (int e = t.node_face_ptr[k - 1]; e < t.node_face_ptr[k]; ++e) {
      const int f = t.node_face_list[static_cast<std::size_t>(e - 1)];
      if (t.kind[static_cast<std::size_t>(f)] != 1) continue;
      double n[3];
      face_normal_by_diagonals(t.face(f), w.node_reals, n);
      bool joined = false;
      for (std::size_t c = 0; c < clusters.size() && !joined; c += 3) {
        // Directions within 0.01 radians count as one, so a flat patch of many faces forms a
        // single cluster. The first match wins, not the closest.
        if (!(clamped_angle(n, &clusters[c]) < 0.01)) continue;
        // The cluster is back at unit length after each joining, so a new face weighs as much as
        // all earlier ones together.
        for (int d = 0; d < 3; ++d) clusters[c + d] += n[d];
        double length = 0.0;
        normalize_vector(&clusters[c], length);
        joined = true;
      }
      if (!joined) clusters.insert(clusters.end(), n, n + 3);
    }
    if (clusters.empty()) continue;
    // The widest pair of clusters within the node's angle limit.
    std::size_t a = 0, b = 0;
    // If no pair qualifies, a and b both stay at the first cluster; its sum with itself normalises
    // to that same direction.
    double widest = 0.0;
    for (std::size_t j = 0; j < clusters.size(); j += 3)
      for (std::size_t l = j + 3; l < clusters.size(); l += 3) {
        const double angle = clamped_angle(&clusters[j], &clusters[l]);
        if (angle <= limit && angle > widest) {
          widest = angle;
          a = j;
          b = l;
        }
      }
    for (int d = 0; d < 3; ++d) normal[d] = clusters[a + d] + clusters[b + d];
    double length = 0.0;
    normalize_vector(normal, length);
    bend = widest;
  }
}

// ------------------------------------------------------------ tetrahedra

void refine_tetrahedra(RefineWork& w) {
  // Each tetrahedron of level 2 or more is split into four hexahedra, one per corner, whatever its
  // level; the level itself is only recorded on the faces.
  RefineSolids& s = w.solids;
  for (int e = 0; e < s.tet_count; ++e) {
    if (w.tet_choice[static_cast<std::size_t>(e)].level <= 1) continue;
    const std::int32_t* p = &s.tet_nodes[4 * static_cast<std::size_t>(e)];
    const std::int32_t part = s.tet_part[static_cast<std::size_t>(e)];
    const std::int32_t level = w.tet_choice[static_cast<std::size_t>(e)].level;
    int face[4];
    for (int g = 0; g < 4; ++g) {
      const std::int32_t c[4] = {p[kTetFaces[g][0]], p[kTetFaces[g][1]], p[kTetFaces[g][2]], p[kTetFaces[g][3]]};
      if (classify_face(w.faces, c, part) < 0) refine_bad_element(kCodeTet, e + 1, s.tet_id[static_cast<std::size_t>(e)]);
      // The exact corner order picks the element's own face rather than a neighbour's copy stored
      // in a different order. The result counts from 1, and the level entries are indexed by it
      // directly.
      face[g] = find_face_by_corner_order(w.faces, c);
      w.faces.level[2 * static_cast<std::size_t>(face[g])] = level;
      w.faces.level[2 * static_cast<std::size_t>(face[g]) + 1] = level;
    }
    for (int c = 0; c < 4; ++c) w.widen_box(w.x(p[c]));
    // Edge midpoints, face centres and the centroid, as combinations of the
    // corners (local numbers) with equal weights.
    struct NewNode {
      int corners[4];
      int n;
      // Local face numbers from 1, because 0 means that the node lies on no further face.
      int faces[2];
    };
    // The hexahedra below rely on this order: six edge midpoints (0-5), four face centres (6-9),
    // then the centroid (10).
    static constexpr NewNode kNodes[11] = {
        {{0, 1}, 2, {1, 2}},       {{1, 2}, 2, {1, 3}},       {{2, 0}, 2, {1, 4}},       {{1, 3}, 2, {2, 3}},
        {{2, 3}, 2, {3, 4}},       {{0, 3}, 2, {4, 2}},       {{0, 2, 1}, 3, {1, 0}},    {{0, 1, 3}, 3, {2, 0}},
        {{2, 3, 1}, 3, {3, 0}},    {{0, 3, 2}, 3, {4, 0}},    {{0, 1, 2, 3}, 4, {0, 0}}};
    std::int32_t v[11];
    for (int k = 0; k < 11; ++k) {
      const NewNode& nn = kNodes[k];
      double x[3] = {0.0, 0.0, 0.0}, weights[4];
      std::int32_t parents[4];
      for (int j = 0; j < nn.n; ++j) {
        const double* xc = w.x(p[nn.corners[j]]);
        for (int d = 0; d < 3; ++d) x[d] += xc[d];
        parents[j] = w.id(p[nn.corners[j]]);
        weights[j] = 1.0 / nn.n;
      }
      for (double& xd : x) xd /= nn.n;
      v[k] = w.add_node(x, parents, weights, nn.n, nn.faces[0] ? face[nn.faces[0] - 1] : 0,
                        nn.faces[1] ? face[nn.faces[1] - 1] : 0);
    }
    const std::int32_t t1 = w.id(p[0]), t2 = w.id(p[1]), t3 = w.id(p[2]), t4 = w.id(p[3]);
    // Each hexahedron joins one corner, the midpoints of its three edges, the centres of its three
    // faces and the centroid.
    const std::int32_t hexes[4][8] = {{t1, v[0], v[6], v[2], v[5], v[7], v[10], v[9]},
                                      {v[0], t2, v[1], v[6], v[7], v[3], v[8], v[10]},
                                      {v[6], v[1], t3, v[2], v[10], v[8], v[4], v[9]},
                                      {v[5], v[7], v[10], v[9], t4, v[3], v[8], v[4]}};
    for (const auto& h : hexes) w.add_hex(0, part, h);
    // Zero marks the element as replaced. Outside pass 2 the ID is kept, so the error report above
    // can still name it.
    if (w.pass == 2) s.tet_id[static_cast<std::size_t>(e)] = 0;
  }
}

// ---------------------------------------------------------------- prisms

void refine_prisms(RefineWork& w) {
  // Divides each prism h ways across its triangle and u ways along its length, where either count
  // may fall back to 1. Nodes are built station by station along the length, and each pair of
  // neighbouring stations then spans one layer of new elements.
  RefineSolids& s = w.solids;
  // Station nodes of the refined prism at hand: one list for all prisms.
  std::vector<std::int32_t> station;
  for (int e = 0; e < s.prism_count; ++e) {
    RefineChoice& choice = w.prism_choice[static_cast<std::size_t>(e)];
    if (choice.level <= 1) continue;
    const std::int32_t* p = &s.prism_nodes[6 * static_cast<std::size_t>(e)];
    const std::int32_t part = s.prism_part[static_cast<std::size_t>(e)];
    for (const auto& g : kPrismFaces) {
      const std::int32_t c[4] = {p[g[0]], p[g[1]], p[g[2]], p[g[3]]};
      // Checked before the division is decided, so a prism that ends up undivided is tested too.
      if (classify_face(w.faces, c, part) < 0)
        refine_bad_element(kCodePrism, e + 1, s.prism_id[static_cast<std::size_t>(e)]);
    }
    const int level = choice.level;
    int h = level, u = level;
    if (choice.thick == 1) u = 1;
    if (choice.thick == 2) h = 1;
    const auto edge = [&](int a, int b) {
      const double *xa = w.x(p[a]), *xb = w.x(p[b]);
      return std::sqrt((xa[0] - xb[0]) * (xa[0] - xb[0]) + (xa[1] - xb[1]) * (xa[1] - xb[1]) +
                       (xa[2] - xb[2]) * (xa[2] - xb[2]));
    };
    // A direction is given up when one of its undivided edges is shorter than the minimum length.
    // With a minimum of 2, long edges of 10 and a triangle edge of 1.5, h becomes 1 and u keeps
    // its value. Zero turns the test off.
    const double m = choice.min_length;
    if (m > 0.0) {
      if (m > std::min({edge(0, 3), edge(4, 5), edge(1, 2)})) u = 1;
      if (m > std::min({edge(0, 1), edge(1, 4), edge(4, 0)})) h = 1;
    }
    // Leaves before anything is written, so the prism keeps its ID and its faces keep their
    // levels.
    if (h == 1 && u == 1) continue;
    choice.divisions[0] = h;
    choice.divisions[1] = u;
    // Fa, Fb, Fc are the sides, Fd and Fe the triangular ends.
    int face[5];
    for (int g = 0; g < 5; ++g) {
      const std::int32_t c[4] = {p[kPrismFaces[g][0]], p[kPrismFaces[g][1]], p[kPrismFaces[g][2]],
                                 p[kPrismFaces[g][3]]};
      face[g] = find_face_by_corner_order(w.faces, c);
      // A side is cut h ways in one direction and u ways in the other, stored smaller first; an
      // end is cut h ways in both. With h = 1 and u = 4 the sides get 1 and 4, the ends 1 and 1.
      const int low = g < 3 ? std::min(h, u) : h, high = g < 3 ? std::max(h, u) : h;
      w.faces.level[2 * static_cast<std::size_t>(face[g])] = low;
      w.faces.level[2 * static_cast<std::size_t>(face[g]) + 1] = high;
    }
    const int fa = face[0], fb = face[1], fc = face[2], fd = face[3], fe = face[4];
    for (int c = 0; c < 6; ++c) w.widen_box(w.x(p[c]));
    const std::int32_t id[6] = {w.id(p[0]), w.id(p[1]), w.id(p[2]), w.id(p[3]), w.id(p[4]), w.id(p[5])};
    // Station nodes: A (p1-p4), C (p5-p6), B (p2-p3), then mAC, mCB, mBA and
    // the centroid; the ends reuse the corners.
    station.assign(7 * static_cast<std::size_t>(u + 1), 0);
    for (int k = 1; k <= u + 1; ++k) {
      // M is the share of the far end and N that of the near end: for u = 4, station 2 has M =
      // 0.25 and N = 0.75.
      const double M = static_cast<double>(k - 1) / u, N = 1.0 - M;
      const auto mix = [&](int low, int high, double out[3]) {
        for (int d = 0; d < 3; ++d) out[d] = N * w.x(p[low])[d] + M * w.x(p[high])[d];
      };
      double a[3], cc[3], b[3];
      mix(0, 3, a);
      mix(4, 5, cc);
      mix(1, 2, b);
      std::int32_t* st = &station[7 * static_cast<std::size_t>(k - 1)];
      if (k == 1) {
        st[0] = id[0], st[1] = id[4], st[2] = id[1];
      } else if (k == u + 1) {
        st[0] = id[3], st[1] = id[5], st[2] = id[2];
      } else {
        // Far-end corners come first in the parent lists, to pair with M before N.
        const double wt[2] = {M, N};
        const std::int32_t pa[2] = {id[3], id[0]}, pc[2] = {id[5], id[4]}, pb[2] = {id[2], id[1]};
        st[0] = w.add_node(a, pa, wt, 2, fc, fa);
        st[1] = w.add_node(cc, pc, wt, 2, fb, fc);
        st[2] = w.add_node(b, pb, wt, 2, fa, fb);
      }
      // An undivided triangle needs only the three corner nodes; slots 3 to 6 stay 0 and are not
      // read.
      if (h != 2) continue;
      const int end_face = k == 1 ? fd : k == u + 1 ? fe : 0;
      // Two far corners, then two near ones, with weights adding up to 1. On the first station M
      // is 0, so the far corners are still listed, with weight 0.
      const double half[4] = {M / 2, M / 2, N / 2, N / 2};
      double mac[3], mcb[3], mba[3], centre[3];
      for (int d = 0; d < 3; ++d) {
        mac[d] = 0.5 * (a[d] + cc[d]);
        mcb[d] = 0.5 * (cc[d] + b[d]);
        mba[d] = 0.5 * (b[d] + a[d]);
        centre[d] = (a[d] + cc[d] + b[d]) / 3.0;
      }
      const std::int32_t pac[4] = {id[3], id[5], id[0], id[4]}, pcb[4] = {id[5], id[2], id[4], id[1]},
                         pba[4] = {id[2], id[3], id[1], id[0]};
      st[3] = w.add_node(mac, pac, half, 4, fc, end_face);
      st[4] = w.add_node(mcb, pcb, half, 4, fb, end_face);
      st[5] = w.add_node(mba, pba, half, 4, fa, end_face);
      const double third[6] = {M / 3, M / 3, M / 3, N / 3, N / 3, N / 3};
      const std::int32_t pcen[6] = {id[3], id[5], id[2], id[0], id[4], id[1]};
      st[6] = w.add_node(centre, pcen, third, 6, end_face, 0);
    }
    for (int k = 1; k <= u; ++k) {
      const std::int32_t* s0 = &station[7 * static_cast<std::size_t>(k - 1)];
      const std::int32_t* s1 = s0 + 7;
      const std::int32_t A = s0[0], C = s0[1], B = s0[2], A1 = s1[0], C1 = s1[1], B1 = s1[2];
      if (h == 2) {
        // Three hexahedra per layer meet along the line of centroids, so u = 2 gives six in all.
        const std::int32_t q[3][8] = {{A, s0[3], s0[6], s0[5], A1, s1[3], s1[6], s1[5]},
                                      {s0[3], C, s0[4], s0[6], s1[3], C1, s1[4], s1[6]},
                                      {s0[6], s0[4], B, s0[5], s1[6], s1[4], B1, s1[5]}};
        for (const auto& hex : q) w.add_hex(0, part, hex);
      } else {
        // A prism in eight slots: the ridge nodes C and C1 are each repeated, which collapses the
        // face above A, B, B1, A1 to an edge.
        const std::int32_t prism[8] = {A, B, B1, A1, C, C, C1, C1};
        w.add_hex(RefineWork::kNewPrism, part, prism);
      }
    }
    if (w.pass == 2) s.prism_id[static_cast<std::size_t>(e)] = 0;
  }
}
