/*
 * Turns the first symmetry command into up to three planes and binds the mesh to them. The planes
 * come from a Cartesian code or from coordinate system or node IDs; external nodes within a
 * tolerance are moved onto them and flagged per plane. Those flags then decide the codes of faces,
 * mid-side and face-interior nodes, after which initial and current coordinates are brought in
 * line. The order of the steps matters, since later ones read the flags, codes and moved
 * coordinates left by earlier ones. Planes, tolerance, node codes and face marks stay in the
 * shared pools and integration_state, and the last part reports them.
 */
#include "core/integration/symmetry_setup.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kLabel = 30;
constexpr int kRigidMaterial = 4;
constexpr int kFlagBothSides = 1, kFlagLargeTolerance = 11, kFlagObsolete = 14;
constexpr int kBnfoSymmetryPlane = 5001;

// n is a 1-based index, so 0 would point before the array.
double* xyz(std::int64_t base, int n) { return pool_r + base + 3 * std::int64_t{n - 1}; }

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
// A zero vector stays zero instead of being divided by its length; step 10 relies on this for
// planes that share no line.
void normalize(double* v) {
  const double l = std::sqrt(dot(v, v));
  if (l > 0.0)
    for (int d = 0; d < 3; ++d) v[d] /= l;
}

// Allocates only while the named array is still empty, so existing storage is kept, and a size of
// 0 allocates nothing.
void ensure(const char* name, std::int64_t n, const char* letter, int slot, PoolLetter pool) {
  if (n > 0 && named_array_empty(pool, slot)) db_extend_long(name, 1, n, letter);
}

}  // namespace

// Reads record 1 only and does nothing without a command. Coordinates, faces and edges must
// already be built, because the steps below walk through them.
void setup_symmetry_planes() {
  using namespace setup_records;
  if (count(kCodeBcSymmetry) < 1) return;
  IntegrationState& st = integration_state;
  const int n_nodes = model_counts.node_count;
  const int n_faces = model_counts.face_count;
  const std::int64_t si = int_stride(kCodeBcSymmetry, 4);
  const int code = int_at(kCodeBcSymmetry, si, 1, 1);
  int ids[3];
  for (int k = 0; k < 3; ++k) ids[k] = int_at(kCodeBcSymmetry, si, 1, 2 + k);
  double tolerance = real_at(kCodeBcSymmetry, real_stride(kCodeBcSymmetry, 1), 1, 1);

  ensure("ip_symm_plane_dir", 18, "r", named_slot::ip_symm_plane_dir, POOL_R);
  ensure("ip_symm_plane_coord", 9, "r", named_slot::ip_symm_plane_coord, POOL_R);
  ensure("ip_symm_plane_node", n_nodes, "i", named_slot::ip_symm_plane_node, POOL_I);
  ensure("ip_symm_plane_face", n_faces, "i", named_slot::ip_symm_plane_face, POOL_I);
  // dir holds the three normals in values 0 to 8 and the three intersection lines in 9 to 17. Both
  // addresses are taken after the allocations above, so they refer to the arrays as finally
  // placed.
  double* dir = pool_r + ip_symm_plane_dir;
  double* point = pool_r + ip_symm_plane_coord;
  std::fill_n(dir, 18, 0.0);
  std::fill_n(point, 9, 0.0);

  // 1. Local mesh size per node: the smallest face size around it.
  std::vector<double> h(static_cast<std::size_t>(std::max(n_nodes, 1)), 1e20);
  for (int f = 1; f <= n_faces; ++f) {
    const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
    // A triangle repeats its third corner as the fourth, so the formula with two diagonals serves
    // both shapes.
    const int c[4] = {rec[0], rec[1], rec[2], rec[3] != 0 ? rec[3] : rec[2]};
    if (c[0] <= 0 || c[1] <= 0 || c[2] <= 0) continue;
    double d1[3], d2[3], cr[3];
    for (int d = 0; d < 3; ++d) {
      d1[d] = xyz(ip_node_coord, c[2])[d] - xyz(ip_node_coord, c[0])[d];
      d2[d] = xyz(ip_node_coord, c[3])[d] - xyz(ip_node_coord, c[1])[d];
    }
    cross(d1, d2, cr);
    // Half the cross product of the diagonals is the face area, and its root a length. A unit
    // square has a cross product of 2 and gives 1; a right triangle with legs of 1 gives about
    // 0.71. Nodes on no face keep 1e20.
    const double s = std::sqrt(std::sqrt(dot(cr, cr)) / 2.0);
    for (int node : c) h[node - 1] = std::min(h[node - 1], s);
  }

  // 2-3. Defined planes and tolerance.
  const int* cartesian = constraint_flags_of_code(code);
  for (int k = 0; k < 3; ++k) st.plane_defined[k] = cartesian[k];
  if (tolerance == 0.0) {
    double extent = 0.0;
    for (int d = 0; d < 3; ++d) {
      double lo = 1e300, hi = -1e300;
      for (int n = 1; n <= n_nodes; ++n) {
        lo = std::min(lo, xyz(ip_node_coord, n)[d]);
        hi = std::max(hi, xyz(ip_node_coord, n)[d]);
      }
      if (n_nodes > 0) extent = std::max(extent, hi - lo);
    }
    // The default follows the longest side of the model's bounding box: an extent of 200 gives
    // 2e-4.
    tolerance = 1e-6 * extent;
  }
  if (tolerance < 0.0) tolerance = 0.0;
  st.symmetry_tolerance = tolerance;

  // 4. The planes.
  if (code != 0 && ids[0] != 0) input_error(kCodeBcSymmetry, 1, 1, 2, kMessageInvalidSymmetryPlaneCombination, 1);
  bool obsolete = false;
  for (int k = 0; k < 3; ++k) {
    double* normal = dir + 3 * k;
    double* p = point + 3 * k;
    if (code != 0) {
      // With a Cartesian code all three axes are written as normals, even for planes the code
      // leaves out, so later steps must consult plane_defined. The points stay at the origin.
      normal[k] = 1.0;
      continue;
    }
    if (ids[k] == 0) continue;
    st.plane_defined[k] = 1;
    // The ID is tried as a coordinate system first; only when none matches is it read as a node,
    // the form that leads to the warning below.
    const int csys = csys_u2i(ids[k], 0);
    if (csys != 0) {
      const double* r = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
      for (int d = 0; d < 3; ++d) {
        p[d] = r[d];
        normal[d] = r[3 + d];
      }
      // When r[13] is 0, the normal of the external face nearest to the point replaces the
      // direction just copied. If no face is found, that direction stays.
      if (r[13] == 0.0 && integration_setup_hooks.nearest_external_face != nullptr) {
        double distance = 0.0;
        const int f = integration_setup_hooks.nearest_external_face(p, nullptr, n_faces, distance, 0, 1, 0, nullptr);
        if (f > 0)
          for (int d = 0; d < 3; ++d) normal[d] = xyz(ip_face_norm, f)[d];
      }
    } else {
      const int node = node_u2i(ids[k], 0);
      if (node == 0) input_error(kCodeBcSymmetry, 1, 1, 2 + k, kMessageInvalidCoordinateSystemId, 1);
      for (int d = 0; d < 3; ++d) {
        p[d] = xyz(ip_node_coord, node)[d];
        normal[d] = named_array_empty(POOL_R, named_slot::ip_node_norm) ? 0.0 : xyz(ip_node_norm, node)[d];
      }
      obsolete = true;
    }
    normalize(normal);
  }
  if (obsolete) {
    att_line("Obsolete symmetry plane definition, see manual description of *BC_SYMMETRY");
    att_blank_line();
    raise_warning_flag(kFlagObsolete);
  }

  // 5. Nodes on the planes.
  std::vector<std::int32_t> on(3 * static_cast<std::size_t>(std::max(n_nodes, 1)), 0);
  std::int32_t* node_code = pool_i + ip_symm_plane_node;
  bool positive[3] = {}, negative[3] = {}, large = false;
  const bool have_ext = !named_array_empty(POOL_I, named_slot::ip_node_ext);
  for (int n = 1; n <= n_nodes; ++n) {
    node_code[n - 1] = 0;
    // Nodes not marked as external get code 0 here; the edge and face loops of steps 6-7 may still
    // give them one.
    if (!have_ext || pool_i[ip_node_ext + n - 1] == 0) continue;
    double* x = xyz(ip_node_coord, n);
    for (int k = 0; k < 3; ++k) {
      if (st.plane_defined[k] == 0) continue;
      const double* nk = dir + 3 * k;
      // Signed distance to plane k. x is moved inside this loop, so the distance to the next plane
      // is measured from the position already shifted.
      const double s = (x[0] - point[3 * k]) * nk[0] + (x[1] - point[3 * k + 1]) * nk[1] + (x[2] - point[3 * k + 2]) * nk[2];
      if (std::fabs(s) < tolerance) {
        for (int d = 0; d < 3; ++d) x[d] -= s * nk[d];
        on[3 * (n - 1) + k] = 1;
        // Compares the tolerance with the local face size: for h = 1, a tolerance of 0.4 exceeds
        // 0.3 and leads to the warning.
        if (0.3 * h[n - 1] < tolerance) large = true;
      } else if (s > tolerance) {
        // Only nodes beyond the tolerance count for a side, so nodes held by the plane cannot
        // cause the warning of step 11.
        positive[k] = true;
      } else if (s < -tolerance) {
        negative[k] = true;
      }
    }
    node_code[n - 1] = constraint_code_of_flags(on[3 * (n - 1)], on[3 * (n - 1) + 1], on[3 * (n - 1) + 2]);
  }
  if (large) {
    att_line("Suspiciously large symmetry plane tolerance");
    att_blank_line();
    raise_warning_flag(kFlagLargeTolerance);
  }

  // 6-7. Faces, and the mid-side and face-interior nodes.
  auto shared_code = [&](const int* nodes, int count) {
    // A plane remains only if every node passed in lies on it: flags (1, 1, 0) and (1, 0, 0) leave
    // (1, 0, 0). A node index of 0 clears all three.
    int f[3] = {1, 1, 1};
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) f[k] = std::min(f[k], nodes[i] > 0 ? on[3 * (nodes[i] - 1) + k] : 0);
    return constraint_code_of_flags(f[0], f[1], f[2]);
  };
  // A face of a solid lying on a plane is an inner face of the whole body; a
  // shell lying in the plane keeps its face.
  for (int f = 1; f <= n_faces; ++f) {
    const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
    const int corners[4] = {rec[0], rec[1], rec[2], rec[3] != 0 ? rec[3] : rec[2]};
    bool solid = false;
    // ip_face_2 gives 1-based start positions into the pairs of ip_face_3, whose second value is
    // the element type. One solid neighbour is enough to end the search.
    for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f] && !solid; ++s)
      solid = is_solid_type(pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1]);
    pool_i[ip_symm_plane_face + f - 1] = solid && shared_code(corners, 4) != 0 ? 1 : 0;
  }
  for (int e = 1; e <= model_counts.edge_count; ++e) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{e - 1};
    const int ends[2] = {rec[0], rec[1]};
    const int c = shared_code(ends, 2);
    // Overwrites what step 5 gave the mid-side node, also with 0: a node close to a plane is
    // released unless both ends of its edge lie on that plane.
    for (int s = 2; s < 4; ++s)
      if (rec[s] > 0) node_code[rec[s] - 1] = c;
  }
  for (int f = 1; f <= n_faces; ++f) {
    const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
    // Range of the interior nodes within the list from face_nodes, chosen by rec[4]. The start
    // values mark an empty range, so other faces are skipped.
    int first = 0, last = -1;
    if (rec[4] == 4) first = last = 8;
    else if (rec[4] == 5) first = last = 9;
    else if (rec[4] == 6) first = 12, last = 15;
    if (last < 0) continue;
    const int corners[4] = {rec[0], rec[1], rec[2], rec[3] != 0 ? rec[3] : rec[2]};
    const int c = shared_code(corners, 4);
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    for (int s = first; s <= last; ++s)
      if (nodes[s] > 0) node_code[nodes[s] - 1] = c;
  }

  // 8. Nodes off every plane keep their initial place; the others start on
  // the plane.
  for (int n = 1; n <= n_nodes; ++n) {
    double* x = xyz(ip_node_coord, n);
    double* x0 = xyz(ip_node_ini_coord, n);
    // This also takes back the shift of step 5 for nodes whose code was reset to 0 since, and
    // clears their flags so that step 9 does not count them.
    if (node_code[n - 1] == 0) {
      for (int d = 0; d < 3; ++d) x[d] = x0[d];
      for (int k = 0; k < 3; ++k) on[3 * (n - 1) + k] = 0;
    } else {
      // Initial and current position become equal, so the move onto the plane does not appear as a
      // displacement.
      for (int d = 0; d < 3; ++d) x0[d] = x[d];
    }
  }

  // 9. No deformable solid may collapse onto a plane.
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int limit = kSymmetryNodeLimit[type - 1];
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      if (element_mat_type(e, type) == kRigidMaterial) continue;
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &type, nodes);
      int most = 0;
      // Each plane is counted on its own: a hexahedron with four nodes on one plane and four on
      // another gives most = 4, not 8.
      for (int k = 0; k < 3; ++k) {
        int c = 0;
        for (int i = 0; i < kTypeNodes[type - 1]; ++i)
          if (nodes[i] > 0 && on[3 * (nodes[i] - 1) + k] != 0) ++c;
        most = std::max(most, c);
      }
      if (most > limit) input_error_value(kCodeBcSymmetry, 1, 1, 0, kMessageCollapsedElementDueToLargeSymmetry, 1, element_i2u_(&e, &type));
    }
  }

  // 10. Lines shared by two planes.
  for (int k = 0; k < 3; ++k) {
    // Line k belongs to planes k and k + 1, and the last one pairs the third plane with the first.
    // Normals (1, 0, 0) and (0, 1, 0) give (0, 0, 1); parallel planes or a zero normal give a zero
    // vector.
    cross(dir + 3 * k, dir + 3 * ((k + 1) % 3), dir + 9 + 3 * k);
    normalize(dir + 9 + 3 * k);
  }

  // 11. Nodes on both sides of a plane.
  static constexpr const char* kOrdinal[3] = {"1st", "2nd", "3rd"};
  bool both = false;
  for (int k = 0; k < 3; ++k) {
    if (!(positive[k] && negative[k])) continue;
    both = true;
    att_line(std::string("Nodes are located on both sides of ") + kOrdinal[k] + " symmetry plane");
    std::string line = "  point on plane: ", normal = "  plane normal:   ";
    for (int d = 0; d < 3; ++d) {
      line += " " + report_real_text(point[3 * k + d]);
      normal += " " + report_real_text(dir[3 * k + d]);
    }
    att_line(line);
    att_line(normal);
    att_blank_line();
  }
  if (both) raise_warning_flag(kFlagBothSides);

  // Report.
  echo_report_heading("[ SYMMETRY PLANES ]");
  echo_blank_line();
  echo_text(padded_label("  Cartesian planes", kLabel), code == 0 ? "0" : kConstraintNames[std::clamp(code, 0, 7)], kLabel);
  echo_int(padded_label("  Coordinate system 1", kLabel), ids[0], kLabel, 1);
  echo_int(padded_label("  Coordinate system 2", kLabel), ids[1], kLabel, 1);
  echo_int(padded_label("  Coordinate system 3", kLabel), ids[2], kLabel, 1);
  echo_real(padded_label("  Tolerance", kLabel), tolerance, kLabel);
  echo_blank_line();
  // Numbers run over the defined planes only: with just the first and third defined, the third is
  // reported as 2, while the warning of step 11 still calls it the 3rd.
  int number = 0;
  for (int k = 0; k < 3; ++k) {
    if (st.plane_defined[k] == 0) continue;
    ++number;
    std::vector<std::int32_t> held;
    // The list comes from node_code, not from the flags, so it includes nodes that got their code
    // from an edge or face. Indices are converted to user IDs.
    for (int n = 1; n <= n_nodes; ++n)
      if (constraint_flags_of_code(node_code[n - 1])[k] != 0) held.push_back(node_i2u(n));
    echo_int(padded_label("  Symmetry plane ID", kLabel), number, kLabel, 1);
    echo_int(padded_label("  Number of nodes on plane", kLabel), static_cast<int>(held.size()), kLabel, 1);
    echo_real(padded_label("  x-coordinate", kLabel), point[3 * k], kLabel);
    echo_real(padded_label("  y-coordinate", kLabel), point[3 * k + 1], kLabel);
    echo_real(padded_label("  z-coordinate", kLabel), point[3 * k + 2], kLabel);
    echo_real(padded_label("  x-normal", kLabel), dir[3 * k], kLabel);
    echo_real(padded_label("  y-normal", kLabel), dir[3 * k + 1], kLabel);
    echo_real(padded_label("  z-normal", kLabel), dir[3 * k + 2], kLabel);
    echo_blank_line();
    if (!held.empty()) bnfo_write_ints(kBnfoSymmetryPlane, number, held.data(), static_cast<int>(held.size()));
  }
}
