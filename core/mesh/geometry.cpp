/*
 * Reads geometry definitions from the input records and decides whether a point lies inside them.
 * get_geometry finds a record by user ID and turns it into a GeometryParams whose value[15] holds
 * a coordinate-system index, except for parts; the point tests then work from that structure and
 * not from the record. Analytic shapes are tested in their local frame, while a part surface is
 * tested in global coordinates by collecting nearby faces from a bucket grid and asking
 * axis_ray_inside_test for the nearest one along an axis. Most shape tests only ever set the
 * inside flag, so whoever calls them must clear it first.
 */
#include "core/mesh/geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

// Both the integer and the real record of a coordinate system have this length.
constexpr int kCsysRecord = 20;
constexpr int kNodeLineReals = 5;
// Must equal the split record length used in faces.cpp, since both walk ip_split_list.
constexpr int kSplitEntry = 12;
// Candidate faces of one part test; the list grows beyond this when needed.
constexpr std::size_t kCandidateStart = 10000;

// IDs are kept among the real parameters, so they are rounded rather than cut: 16.9999999 still
// gives 17. The sign survives, which combined geometries rely on.
std::int32_t round_id(double x) { return static_cast<std::int32_t>(std::lround(x)); }

// Uses the record length registered for the keyword when there is one, else the default.
// geometry_int relies on it to reach record g.
std::int64_t int_stride() {
  return keyword_record_ints[kCodeGeometry] > 0 ? keyword_record_ints[kCodeGeometry] : kGeometryRecordInts;
}
std::int64_t real_stride() {
  return keyword_record_reals[kCodeGeometry] > 0 ? keyword_record_reals[kCodeGeometry] : kGeometryRecordReals;
}

// Nodes count from 1. The product is formed in 64 bits so that large node numbers do not overflow.
const double* node_xyz(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Largest extent of the bounding box of all nodes: the node table when it
// exists, the stored node lines before that; 0 without nodes.
double node_box_extent() {
  double lo[3] = {1e20, 1e20, 1e20};
  double hi[3] = {-1e20, -1e20, -1e20};
  auto grow = [&](const double* x) {
    for (int j = 0; j < 3; ++j) {
      lo[j] = std::min(lo[j], x[j]);
      hi[j] = std::max(hi[j], x[j]);
    }
  };
  const int n = model_counts.node_count;
  // Node count alone does not prove that the coordinate table is allocated. Its length is taken as
  // the distance to the start of the next slot and must cover three reals per node.
  const bool table = n > 0 && pool_slots[POOL_R][named_slot::ip_node_coord + 1].first -
                                      pool_slots[POOL_R][named_slot::ip_node_coord].first >=
                                  3 * std::int64_t{n};
  int seen = 0;
  if (table) {
    for (int k = 1; k <= n; ++k) grow(node_xyz(k));
    seen = n;
  } else {
    const int records = keyword_record_counts[1];
    const std::int64_t stride = keyword_record_reals[1] > 0 ? keyword_record_reals[1] : kNodeLineReals;
    // The coordinates are the first three reals of each node line.
    for (int k = 1; k <= records; ++k) grow(pool_r + ip_rkey[1] + (k - 1) * stride);
    seen = records;
  }
  // Without this the untouched start values would give an extent of -2e20.
  if (seen == 0) return 0.0;
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

bool node_tables_exist() { return !named_array_empty(POOL_I, named_slot::ip_node_i2u); }
bool node_external_flags_exist() { return !named_array_empty(POOL_I, named_slot::ip_node_ext); }

int plain_external_flag(int node) { return pool_i[ip_node_ext + node - 1]; }

// Seed node checks of the look-up (the node must exist and lie on the
// surface); skipped while the node tables are not built.
void check_seed_nodes(int g, const GeometryParams& p) {
  // Before the node tables exist, user IDs cannot be turned into node numbers.
  if (!node_tables_exist()) return;
  const int command = geometry_message_code(GEOMETRY_SEED_NODE);
  const int first = node_u2i(round_id(p.value[0]), 0);
  if (first == 0) input_error(command, g, 2, 1, kMessageInvalidNodeId, 1);
  // The first seed passes if any split copy in its sub-group is external, because
  // substitute_split_seed may later move it to another copy. The second seed is never moved, so
  // its own flag must be set.
  if (node_external_flags_exist() && node_is_external(first) == 0)
    input_error(command, g, 2, 1, kMessageSeedNodeInternal, 1);
  // The second seed is optional; 0 means that none was given.
  if (round_id(p.value[1]) == 0) return;
  const int second = node_u2i(round_id(p.value[1]), 0);
  if (second == 0) input_error(command, g, 2, 2, kMessageInvalidNodeId, 1);
  if (node_external_flags_exist() && plain_external_flag(second) == 0)
    input_error(command, g, 2, 2, kMessageSeedNodeInternal, 1);
}

// A first seed node of a split group moves to the group's first member on the
// external surface (the last member looked at when none is).
void substitute_split_seed(int g, GeometryParams& p) {
  if (!node_tables_exist()) return;
  const int command = geometry_message_code(GEOMETRY_SEED_NODE);
  // The ID as given is kept, because value[0] may be replaced below while the range check at the
  // end must look at the input.
  const std::int32_t stored = round_id(p.value[0]);
  int n = node_u2i(stored, 0);
  if (n != 0 && model_counts.split_group_count > 0) {
    const int group = pool_i[ip_split_n2g + 2 * std::int64_t{n - 1} + 1];
    if (group != 0) {
      const int from = pool_i[ip_split_ptr + group - 1];
      const int to = pool_i[ip_split_ptr + group];
      for (int entry = from; entry < to; ++entry) {
        // n is overwritten on each pass, so without a flagged member, or without flags at all, the
        // last one remains.
        n = pool_i[ip_split_list + kSplitEntry * std::int64_t{entry - 1}];
        if (node_external_flags_exist() && plain_external_flag(n) == 1) break;
      }
      // Parameters hold user IDs, so the node number is converted back before it is stored.
      p.value[0] = node_i2u(n);
    }
  }
  // While the external flags are missing, every node passes this part of the test.
  const bool external = !node_external_flags_exist() || (n != 0 && node_is_external(n) != 0);
  if (stored < 1 || stored > model_counts.max_node_id || n == 0 || !external)
    input_error(command, g, 2, 1, kMessageInvalidNodeId, 1);
}

// Coordinate-system index of a user ID: the last record with it.
int csys_index_of(int id) {
  int found = 0;
  for (int c = 1; c <= model_counts.csys_count; ++c)
    if (pool_i[ip_csys_idat + kCsysRecord * std::int64_t{c - 1}] == id) found = c;
  return found;
}

// Point in the local frame of coordinate system c (unchanged for c = 0).
void local_point(const double* point, int c, double* q) {
  if (c == 0) {
    q[0] = point[0];
    q[1] = point[1];
    q[2] = point[2];
    return;
  }
  // Reals 1 to 3 of the record are the origin, and the next nine are three axis vectors. Each
  // local coordinate is the offset from the origin projected on one axis, so lengths are kept only
  // if the axes are unit vectors.
  const double* r = pool_r + ip_csys_rdat + kCsysRecord * std::int64_t{c - 1};
  const double d[3] = {point[0] - r[0], point[1] - r[1], point[2] - r[2]};
  q[0] = dot3(r + 3, d);
  q[1] = dot3(r + 6, d);
  q[2] = dot3(r + 9, d);
}

bool inside_box(const double* q, const double* p, double tol) {
  for (int j = 0; j < 3; ++j) {
    const double lower = p[j];
    const double upper = p[3 + j];
    // An edge from 0 to 10 gets a margin of 1e-5 plus tol on both sides. A direction left open as
    // -1e20 to 1e20 passes for any ordinary coordinate.
    const double m = 1e-6 * (upper - lower) + tol;
    // Written as a negated range test so that a NaN coordinate counts as outside.
    if (!(lower - m < q[j] && q[j] < upper + m)) return false;
  }
  return true;
}

bool inside_sphere(const double* q, const double* p, double tol) {
  const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double dist = std::sqrt(dot3(d, d));
  const double r = p[3];
  const double r_in = p[4];
  // p[4] is an inner radius, which makes the shape a hollow shell. When it is 0 the second
  // condition holds for every distance and the sphere is solid.
  return dist < r + 1e-6 * r + tol && dist >= r_in - 1e-6 * r_in - tol;
}

bool inside_pipe(const double* q, const double* p, double tol) {
  const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
  const double w[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double length = std::sqrt(dot3(a, a)) + 2.0 * tol;
  const double s = (dot3(a, w) + tol) / length;
  const double lambda = s / length;
  // Round-off can make the difference slightly negative for points on the axis; the clamp keeps
  // the root from becoming NaN.
  const double r = std::sqrt(std::max(0.0, dot3(w, w) - s * s));
  // The two radii at each end may be given in either order; the larger is the outer one.
  double o1 = std::max(p[6], p[7]);
  double i1 = std::min(p[6], p[7]);
  double o2 = std::max(p[8], p[9]);
  double i2 = std::min(p[8], p[9]);
  // Zero radii at the second end take over those of the first, giving a straight pipe. This must
  // come before tol is applied, or the comparison with zero would fail.
  if (o2 == 0.0) o2 = o1;
  if (i2 == 0.0) i2 = i1;
  o1 += tol;
  o2 += tol;
  i1 -= tol;
  i2 -= tol;
  // Both radii vary linearly along the axis: outer radii 4 and 2 give a limit of 3 halfway. The
  // factors near 1 keep points on the surface inside despite round-off.
  return lambda >= -1e-6 && lambda < 1.000001 && r <= 1.000001 * ((1.0 - lambda) * o1 + lambda * o2) &&
         r >= 0.999999 * ((1.0 - lambda) * i1 + lambda * i2);
}

bool inside_efp(const double* q, const double* p) {
  const double r1 = p[6];
  const double r2 = p[7];
  const double r3 = p[8];
  // Height of the sphere of radius r2 at distance r1 from its axis, which needs r2 to be at least
  // r1. With r1 = 3 and r2 = 5 it is 4.
  const double c = std::sqrt(r2 * r2 - r1 * r1);
  const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2] - (r2 - c)};
  const double length = std::sqrt(dot3(a, a));
  const double w[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double s = dot3(a, w) / length;
  const double rho = std::sqrt(std::max(0.0, dot3(w, w) - s * s));
  // Within r1 the far end is a spherical cap. With r1 = 3 and r2 = 5 the limit is length on the
  // axis and rises to length + 1 at rho = 3, the same value that the ring from r1 to r3 uses, so
  // the two surfaces meet without a step.
  if (rho < r1) return s >= 0.0 && s < r2 + length - std::sqrt(r2 * r2 - rho * rho);
  return rho < r3 && s >= 0.0 && s < r2 + length - c;
}

bool inside_specimen(const double* q, const double* p) {
  // The single-precision value is kept on purpose of the type cast: it differs slightly from the
  // double 0.3 and moves the transition radius in the last digits.
  constexpr double k = static_cast<double>(0.3f);
  const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
  const double length = std::sqrt(dot3(a, a));
  const double w[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double s = dot3(a, w) / length;
  const double lambda = s / length;
  const double rho = std::sqrt(std::max(0.0, dot3(w, w) - s * s));
  const double grip = p[6];
  const double gauge = p[7];
  // The grip radius holds at both ends, including lambda of 0.8 and above, which no branch below
  // changes.
  double r = grip;
  if (lambda < 0.2) {
    r = grip;
  } else if (lambda < 0.3) {
    const double t = (0.3 - lambda) / 0.1;
    // Parabolic transition towards the gauge section. With grip 10 and gauge 5 the radius is about
    // 6.5 at lambda 0.2, 5.375 at 0.25 and 5 at 0.3; the other end mirrors it.
    r = gauge + k * (grip - gauge) * t * t;
  } else if (lambda < 0.7) {
    r = gauge;
  } else if (lambda < 0.8) {
    const double t = (lambda - 0.7) / 0.1;
    r = gauge + k * (grip - gauge) * t * t;
  }
  return s >= 0.0 && s < length && rho <= r;
}

bool inside_plane(const double* q, const double* p) {
  const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  // A one-sided test: everything behind the plane is inside, however far away. The normal in p[3]
  // to p[5] is not normalized here, so the offset p[6] scales with its length.
  return dot3(d, p + 3) < p[6];
}

// Triangles of a sixteen-node quadrilateral face (local face node numbers).
constexpr int kCubicQuadTriangles[18][3] = {
    {1, 5, 12},  {5, 13, 12}, {6, 14, 5},  {13, 5, 14}, {2, 7, 6},   {7, 14, 6},
    {13, 16, 12}, {11, 12, 16}, {14, 15, 13}, {16, 13, 15}, {7, 8, 14}, {15, 14, 8},
    {11, 16, 10}, {4, 11, 10}, {15, 9, 16}, {10, 16, 9}, {15, 8, 9},  {3, 9, 8}};

// Corner local nodes of the local faces (a zero fourth for a triangle).
constexpr int kTetFaceCorners[4][4] = {{1, 3, 2, 0}, {1, 2, 4, 0}, {3, 4, 2, 0}, {1, 4, 3, 0}};
// The rows follow the local face order of element_faces, because face_orientation_in_part uses one
// index for both.
constexpr int kHexFaceCorners[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5},
                                       {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};
// The first three rows are the quadrilateral sides, the last two the triangles.
constexpr int kPrismFaceCorners[5][4] = {{1, 4, 3, 2}, {2, 3, 6, 5}, {5, 6, 4, 1}, {1, 2, 5, 0}, {3, 4, 6, 0}};

// +1 when the stored corner order of face f runs as the local face of the
// part's element on it (its outward normal), -1 when it runs the other way.
// A face between two parts is stored in the order of one of them only.
int face_orientation_in_part(int f, int part) {
  const std::int32_t* stored = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
  for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f]; ++s) {
    const std::int32_t* pair = pool_i + ip_face_3 + 2 * std::int64_t{s - 1};
    const int e = pair[0];
    const int type = pair[1];
    // Elements of other parts on the same face are passed over, since their outward direction is
    // the opposite one. Shells have no outward side and are skipped as well.
    if (!is_solid_type(type) || element_part(e, type) != part) continue;
    int faces[6];
    const int count = element_faces(e, type, faces);
    const int family = solid_family(type);
    int nodes[kMaxElementNodes] = {};
    element_nodes_(&e, &type, nodes);
    for (int k = 0; k < count; ++k) {
      if (faces[k] != f) continue;
      const int* local = family == 0 ? kTetFaceCorners[k] : family == 1 ? kHexFaceCorners[k] : kPrismFaceCorners[k];
      int corners[4];
      for (int j = 0; j < 4; ++j) corners[j] = local[j] != 0 ? nodes[local[j] - 1] : 0;
      int position = 0, orientation = 0;
      compare_face_corners(stored, corners, position, orientation);
      // Corners that match in neither order give 0, which is read as +1, the same answer as for a
      // face without a solid element of the part.
      return orientation < 0 ? -1 : 1;
    }
  }
  return 1;
}

// Part surface test (type 6) on the global point.
void inside_part(const double* point, const GeometryParams& params, int& inside) {
  // value[1] is the number of the part's bucket grid, not an ID; below 1 there is no grid and the
  // point counts as outside.
  const int g = round_id(params.value[1]);
  if (g < 1) {
    inside = 0;
    return;
  }
  const double* box = pool_r + ip_geo_list_bbuk + 6 * std::int64_t{g - 1};
  const std::int32_t* counts = pool_i + ip_geo_list_nbuk + 3 * std::int64_t{g - 1};
  const int b0 = pool_i[ip_geo_buk0 + g - 1];
  for (int j = 0; j < 3; ++j) {
    // Points outside the box, or exactly on it, are settled without looking at any face. This also
    // keeps the bucket indices computed below within the grid.
    if (!(box[j] < point[j] && point[j] < box[3 + j])) {
      inside = 0;
      return;
    }
  }
  inside = 0;
  int k[3];
  for (int j = 0; j < 3; ++j) {
    const double size = (box[3 + j] - box[j]) / static_cast<double>(static_cast<float>(counts[j]));
    // Zero-based bucket of the point. For a box from 0 to 10 with 5 buckets the size is 2, and a
    // point at 5 gives k = 2.
    k[j] = static_cast<int>((point[j] - box[j]) / size);
  }
  // The ray runs along the axis with the fewest buckets, so that the fewest have to be visited; on
  // a tie the lower axis stays.
  int axis = 0;
  if (counts[1] < counts[axis]) axis = 1;
  if (counts[2] < counts[axis]) axis = 2;
  int from[3];
  int to[3];
  for (int j = 0; j < 3; ++j) {
    // Bucket numbers from here on count from 1, so from = k is the bucket before the point's own.
    // In the example k = 2 gives buckets 2 to 4 around bucket 3. Along the ray the range extends
    // to the last bucket instead.
    from[j] = std::max(1, k[j]);
    to[j] = j == axis ? counts[j] : std::min(counts[j], from[j] + 2);
  }
  // The two axes across the ray.
  const int u = (axis + 1) % 3;
  const int v = (axis + 2) % 3;
  // A face stored against the outward direction of the part's element on it
  // enters the list negated, so that the ray test reads every face from the
  // part's side.
  const int part = part_u2i(round_id(params.value[0]), 0);
  // One list per thread, reused between calls: clear keeps the memory, and threads testing points
  // at the same time do not share it.
  thread_local std::vector<int> candidates;
  if (candidates.capacity() < kCandidateStart) candidates.reserve(kCandidateStart);
  candidates.clear();
  const int nx = counts[0];
  const int ny = counts[1];
  for (int iz = from[2]; iz <= to[2]; ++iz) {
    for (int iy = from[1]; iy <= to[1]; ++iy) {
      for (int ix = from[0]; ix <= to[0]; ++ix) {
        // x runs fastest, then y, then z, all from 1. With nx = 5 and ny = 4, bucket (2, 3, 2) is
        // b0 + 2 + 10 + 20 = b0 + 32.
        const std::int64_t bucket = b0 + ix + std::int64_t{nx} * (iy - 1) + std::int64_t{nx} * ny * (iz - 1);
        const int first = pool_i[ip_geo_list_ptr + bucket - 1];
        const int last = pool_i[ip_geo_list_ptr + bucket] - 1;
        for (int at = first; at <= last; ++at) {
          const int f = pool_i[ip_geo_list + at - 1];
          const std::int32_t* c = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
          double lo_u = 1e20, hi_u = -1e20, lo_v = 1e20, hi_v = -1e20;
          for (int corner = 0; corner < 4; ++corner) {
            // For a triangle the third corner is repeated, because node 0 has no coordinates.
            const int node = corner == 3 && c[3] == 0 ? c[2] : c[corner];
            const double* x = node_xyz(node);
            lo_u = std::min(lo_u, x[u]);
            hi_u = std::max(hi_u, x[u]);
            lo_v = std::min(lo_v, x[v]);
            hi_v = std::max(hi_v, x[v]);
          }
          // The rectangle is spanned by the corners alone, so it is widened by a tenth of its size
          // on each side before the point is compared with it.
          const double wu = 0.1 * (hi_u - lo_u);
          const double wv = 0.1 * (hi_v - lo_v);
          if (point[u] >= lo_u - wu && point[u] <= hi_u + wu && point[v] >= lo_v - wv && point[v] <= hi_v + wv) {
            candidates.push_back(face_orientation_in_part(f, part) > 0 ? f : -f);
          }
        }
      }
    }
  }
  // Without a face along the ray the point stays outside, as set above.
  if (candidates.empty()) return;
  axis_ray_inside_test(point, candidates.data(), 1, static_cast<int>(candidates.size()), inside, axis + 1);
}

}  // namespace

int geometry_record_count() { return keyword_record_counts[kCodeGeometry]; }

// Both g and j count from 1. The result refers to the pool itself, so an assignment changes the
// stored record.
std::int32_t& geometry_int(int g, int j) { return pool_i[ip_ikey[kCodeGeometry] + (g - 1) * int_stride() + (j - 1)]; }

double& geometry_real(int g, int j) { return pool_r[ip_rkey[kCodeGeometry] + (g - 1) * real_stride() + (j - 1)]; }

std::string_view geometry_title(int g) {
  return {pool_c + ip_ckey[kCodeGeometry] + std::int64_t{g - 1} * kGeometryTitleLength,
          static_cast<std::size_t>(kGeometryTitleLength)};
}

int get_geometry(int id, int command, GeometryParams& params) {
  params = GeometryParams{};
  int type = 0;
  int found = 0;
  const int records = geometry_record_count();
  for (int g = 1; g <= records; ++g) {
    // The loop goes on after a match so that a second record with the same ID is reported.
    if (geometry_int(g, 1) != id) continue;
    if (found != 0) input_error(kCodeGeometry, g, 1, 1, kMessageMultiplyDefinedGeometryId, 1);
    found = g;
    set_message_context(-1, g, -1, -1);
    type = geometry_int(g, 3);
    int csys = 0;
    if (geometry_int(g, 2) != 0) {
      // The record names the system by user ID, but value[15] receives its index, which
      // local_point needs. A zero ID keeps index 0, the global frame.
      csys = csys_index_of(geometry_int(g, 2));
      if (csys == 0) input_error(kCodeGeometry, g, 1, 2, kMessageInvalidCoordinateSystemIdSpelled, 1);
    }
    double* p = params.value;
    switch (type) {
      case GEOMETRY_BOX:
        for (int j = 0; j < 3; ++j) {
          const double a = geometry_real(g, 6 + j);
          const double b = geometry_real(g, 9 + j);
          // Two zeros leave this direction unbounded; otherwise the corners may come in any order
          // and are sorted.
          if (a == 0.0 && b == 0.0) {
            p[j] = -1e20;
            p[3 + j] = 1e20;
          } else {
            p[j] = std::min(a, b);
            p[3 + j] = std::max(a, b);
          }
        }
        p[15] = csys;
        break;
      case GEOMETRY_PLANE:
        for (int j = 0; j < 7; ++j) p[j] = geometry_real(g, 6 + j);
        // A zero offset would exclude points lying on the plane, so it becomes a millionth of the
        // model's largest extent.
        if (p[6] == 0.0) p[6] = 1e-6 * node_box_extent();
        p[15] = csys;
        break;
      case GEOMETRY_PART:
        // All sixteen values are copied as stored, because a part is tested in global coordinates
        // and needs no system index.
        for (int j = 0; j < 16; ++j) p[j] = geometry_real(g, 6 + j);
        break;
      default:
        for (int j = 0; j < 15; ++j) p[j] = geometry_real(g, 6 + j);
        p[15] = csys;
        break;
    }
    if (type == GEOMETRY_SEED_NODE) check_seed_nodes(g, params);
  }
  if (found == 0) {
    // Command 0 asks for a silent lookup: an unknown ID then only gives GEOMETRY_NONE.
    if (command != 0) input_error(command, -1, -1, -1, kMessageInvalidGeometryId, 1);
    return GEOMETRY_NONE;
  }
  // Done after the loop, once the record is settled; the loop's seed checks have then seen the
  // node as it was given.
  if (type == GEOMETRY_SEED_NODE) substitute_split_seed(found, params);
  return type;
}

bool point_in_geometry(const double* point, const GeometryParams& params, int type, double tol) {
  // No geometry means no restriction, so every point is accepted.
  if (type == GEOMETRY_NONE) return true;
  if (type != GEOMETRY_COMBINE) {
    int inside = 0;
    point_in_geometry_shape(point, params, type, inside, tol);
    return inside == 1;
  }
  int inside = 0;
  // Up to eight signed IDs are applied in order, ending at the first 0. A positive ID adds its
  // shape and a negative one cuts it out, so 5, -6, 7 gives 5 without 6, then joined with 7; a
  // point in both 6 and 7 is inside.
  for (int k = 0; k < 8; ++k) {
    int id = round_id(params.value[k]);
    if (id == 0) break;
    const bool cut = id < 0;
    id = std::abs(id);
    // A component that could only repeat the present state is skipped, which saves looking it up
    // and testing it.
    if (inside == (cut ? 0 : 1)) continue;
    GeometryParams component;
    const int component_type = get_geometry(id, 0, component);
    int in_component = 0;
    // This goes to the single-shape test, so a component that is itself a combination, or is
    // unknown, leaves the flag at 0 and changes nothing.
    point_in_geometry_shape(point, component, component_type, in_component, tol);
    if (in_component == 1) inside = cut ? 0 : 1;
  }
  return inside == 1;
}

// Except for a part, which writes 0 or 1, inside is only ever raised to 1 and is left alone
// otherwise. The caller must set it to 0 beforehand.
void point_in_geometry_shape(const double* point, const GeometryParams& params, int type, int& inside, double tol) {
  if (type == GEOMETRY_PART) {
    inside_part(point, params, inside);
    return;
  }
  if (type < GEOMETRY_BOX || type > GEOMETRY_PLANE || type == GEOMETRY_SEED_NODE ||
      type == GEOMETRY_SEED_COORDINATE)
    return;
  double q[3];
  local_point(point, round_id(params.value[15]), q);
  const double* p = params.value;
  bool in = false;
  switch (type) {
    case GEOMETRY_BOX: in = inside_box(q, p, tol); break;
    case GEOMETRY_SPHERE: in = inside_sphere(q, p, tol); break;
    case GEOMETRY_PIPE: in = inside_pipe(q, p, tol); break;
    case GEOMETRY_EFP: in = inside_efp(q, p); break;
    case GEOMETRY_SPECIMEN: in = inside_specimen(q, p); break;
    case GEOMETRY_PLANE: in = inside_plane(q, p); break;
    default: break;
  }
  if (in) inside = 1;
}

void axis_triangle_distance(const double* a, const double* b, const double* c, const double* p,
                            double& signed_distance, double& smallest, int axis) {
  // The pairs are in cyclic order, which makes cross below the component of the triangle's normal
  // along the axis, with the right sign.
  static constexpr int kAcross[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  const int k = axis - 1;
  const int i = kAcross[k][0];
  const int j = kAcross[k][1];
  const double ui = b[i] - a[i], uj = b[j] - a[j];
  const double wi = c[i] - a[i], wj = c[j] - a[j];
  const double pi = p[i] - a[i], pj = p[j] - a[j];
  const double cross = ui * wj - uj * wi;
  const double sigma = cross < 0.0 ? -1.0 : 1.0;
  // A triangle seen edge-on from the axis has almost no projected area; it is dropped before the
  // divisions by cross.
  if (std::fabs(cross) / 2.0 < 1e-20) return;
  const double lb = (pi * wj - pj * wi) / cross;
  const double lc = (ui * pj - uj * pi) / cross;
  const double la = 1.0 - lb - lc;
  // The small slack lets a ray through a shared edge hit at least one of the neighbours instead of
  // slipping between them.
  if (la < -1e-5 || lb < -1e-5 || lc < -1e-5) return;
  // Offset of the point from the hit along the axis. With the point at 1, the hit at 3 and the
  // normal pointing along the axis, d is -2 and sigma is 1: the signed value is negative, so the
  // point is behind the face. Hits on both sides of the point count.
  const double d = p[k] - (la * a[k] + lb * b[k] + lc * c[k]);
  // Only a nearer hit replaces the results, so the caller must start smallest at a large value.
  if (std::fabs(d) < smallest) {
    smallest = std::fabs(d);
    signed_distance = sigma * d;
  }
}

void axis_ray_inside_test(const double* point, const int* faces, int first, int last, int& inside, int axis) {
  double best = 1e20;
  double chosen = 1e20;
  double signed_value = 0.0;
  int nodes[kMaxFaceNodes];
  for (int at = first; at <= last; ++at) {
    const int f = std::abs(faces[at - 1]);
    face_nodes(f, nodes);
    const int type = face_type(f);
    // Reset for each face, so that smallest tells whether this face was hit; signed_value still
    // carries the last hit.
    double smallest = 1e20;
    auto triangle = [&](int n1, int n2, int n3) {
      axis_triangle_distance(node_xyz(nodes[n1 - 1]), node_xyz(nodes[n2 - 1]), node_xyz(nodes[n3 - 1]), point,
                             signed_value, smallest, axis);
    };
    if (type == 1 || type == 3 || type == 5) {
      triangle(1, 2, 3);
    } else if (type == 2 || type == 4) {
      // A quadrilateral is split along its 1-3 diagonal; edge nodes are used only for type 6.
      triangle(1, 2, 3);
      triangle(1, 3, 4);
    } else if (type == 6) {
      for (const auto& t : kCubicQuadTriangles) triangle(t[0], t[1], t[2]);
    }
    // A negated entry is read with the opposite orientation.
    if (faces[at - 1] < 0 && smallest < 1e20) signed_value = -signed_value;
    double distance = smallest;
    bool accepted;
    // Near ties favour the outside reading: its distance is shortened by a tenth, while an inside
    // reading must be clearly nearer. With an inside hit at 1.00 and an outside hit at 1.05, the
    // latter counts as 0.945 and wins.
    if (signed_value > 0.0) {
      distance *= 0.9;
      accepted = distance < 1.0001 * best;
    } else {
      accepted = distance < 0.9999 * best;
    }
    if (accepted) {
      best = distance;
      chosen = signed_value;
    }
  }
  // chosen starts positive, so without any hit inside keeps the caller's value.
  if (chosen < 0.0) inside = 1;
}

int geometry_transform_id(int id) {
  const int records = geometry_record_count();
  for (int g = 1; g <= records; ++g)
    if (geometry_int(g, 1) == id) return geometry_int(g, 4);
  return 0;
}

int geometry_ordinal(int id) {
  const int records = geometry_record_count();
  for (int g = 1; g <= records; ++g)
    if (geometry_int(g, 1) == id) return g;
  return 0;
}

int get_geometry_transformed(int id, int command, GeometryParams& params) {
  const int type = get_geometry(id, command, params);
  const int block = geometry_transform_id(id);
  // Without a transform block the values are returned exactly as get_geometry delivered them.
  if (block == 0) return type;
  double* v = params.value;
  // Types 1 and 3 hold two points, in values 0 to 2 and 3 to 5, and both are moved.
  if (type == 1 || type == 3) {
    transform_point(v, block);
    transform_point(v + 3, block);
  }
  if (type == 2) {
    transform_point(v, block);
    transform_length(v[3], block);
  }
  if (type == 3) {
    transform_length(v[6], block);
    transform_length(v[7], block);
  }
  return type;
}
