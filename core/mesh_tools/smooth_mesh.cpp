/*
 * Turns the "*SMOOTH_MESH" commands into per-node limits, then runs the smoothing steps in a fixed
 * order on the shared pools. setup_smooth_mesh owns one SmoothWork, which read_commands and
 * apply_part_angles fill and the kernels then read and extend. Nodal normals and areas are
 * gathered before any edge is bent, while the angles between faces are measured after the last
 * node has been placed. Node and face numbers count from 1, the arrays from 0. Current and initial
 * coordinates are equal when the run ends.
 */
#include "core/mesh_tools/smooth_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/face_access.h"
#include "core/mesh_tools/curved_faces.h"
#include "core/mesh_tools/node_face_lists.h"
#include "core/mesh_tools/smoothing_kernels.h"

namespace {

// Integers per entry of the split-node list. smoothing_kernels.cpp holds the same constant for the
// same pool, so the two must change together.
constexpr int kSplitRecord = 12;
constexpr int kPartRecordReals = 100;
constexpr int kTitleLength = 160;
constexpr double kDegreesPerRadian = 57.29579143313326;  // 180 / 3.141592

std::string label(std::string_view text) {
  std::string out = "  ";
  out += text;
  if (out.size() < 30) out.resize(30, ' ');
  return out;
}

using namespace mesh_tools_access;

// Unit normal of a face from its stored corners; the length of the cross
// product is returned (0 leaves the normal zero).
double face_unit_normal(int f, double* n) { return corner_unit_normal(face_rec(f), n); }

// Largest external flag over the node's split group, or its own flag.
int node_external(int node) {
  // Copies of a split node count as one here: a single external copy makes the whole group
  // external. Group 0 means that the node belongs to no group and answers with its own flag.
  if (node_splitting_active()) {
    const int g = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
    if (g != 0) {
      int flag = 0;
      for (int r = pool_i[ip_split_ptr + g - 1]; r < pool_i[ip_split_ptr + g]; ++r) {
        const int copy = pool_i[ip_split_list + std::int64_t{r - 1} * kSplitRecord];
        if (copy > 0) flag = std::max(flag, pool_i[ip_node_ext + copy - 1]);
      }
      return flag;
    }
  }
  return pool_i[ip_node_ext + node - 1];
}

// Later commands do not simply replace earlier ones. The edge limit and the cap rule keep the
// smallest value and the interior flag stays once set, but the angle comes from the last command
// that selects the node, and the coordinate system from the last command that names one.
void read_commands(SmoothWork& work, const SmoothSelectors& selectors) {
  const int commands = keyword_record_counts[kCodeSmoothMesh];
  if (commands == 0) return;
  const int nodes = model_counts.node_count;
  // A stored record length of 0 falls back to 8 integers and 2 reals. Commands and fields count
  // from 1: with 8 integers, field 3 of command 2 lies at offset 8 + 2 = 10.
  const std::int64_t si = keyword_record_ints[kCodeSmoothMesh] > 0 ? keyword_record_ints[kCodeSmoothMesh] : 8;
  const std::int64_t sr = keyword_record_reals[kCodeSmoothMesh] > 0 ? keyword_record_reals[kCodeSmoothMesh] : 2;
  std::vector<std::int32_t> selected(static_cast<std::size_t>(nodes));
  std::vector<std::int32_t> inside(static_cast<std::size_t>(nodes));
  for (int p = 1; p <= commands; ++p) {
    auto ival = [&](int j) { return pool_i[ip_ikey[kCodeSmoothMesh] + (p - 1) * si + (j - 1)]; };
    auto rval = [&](int j) { return pool_r[ip_rkey[kCodeSmoothMesh] + (p - 1) * sr + (j - 1)]; };
    if (p == 1) {
      echo_int("[ SMOOTH MESH ]", 0, 15, 0);
      echo_blank_line();
    }
    int entity_type = ival(1);
    // An entity ID of -100 selects all parts, as the command documents.
    int entity_id = ival(2);
    const double alpha_max = rval(1);
    const int interior = ival(3);
    int geometry = ival(4);
    const int cap_rule = ival(5);
    double max_edge = rval(2);
    const int csys = ival(7);

    std::string title(kTitleLength, ' ');
    int titled = 0;
    copy_title(
        std::string_view(pool_c + ip_ckey[kCodeSmoothMesh] + std::int64_t{p - 1} * kTitleLength, kTitleLength),
        title, titled);
    char type_name[20];
    entity_type_name(entity_type, type_name);
    echo_int(label("COMMAND ID"), p, 30, 1);
    echo_text(label("TITLE"), title, 30);
    echo_text(label("Entity type"), std::string_view(type_name, sizeof type_name), 30);
    echo_int(label("Entity ID"), entity_id, 30, 1);
    echo_real(label("alpha_max"), alpha_max, 30);
    echo_int(label("Interior"), interior, 30, 1);
    echo_int(label("Geometry ID"), geometry, 30, 1);
    echo_int(label("Coordinate system ID"), csys, 30, 1);
    echo_blank_line();

    double axis[3] = {0.0, 0.0, 0.0};
    if (csys != 0) {
      int type = 0;
      double origin[3], e2[3], e3[3], v[3];
      get_csys(csys, 1, kCodeSmoothMesh, type, origin, axis, e2, e3, v);
      work.csys_id = csys;
      work.csys_type = type;
      std::copy(origin, origin + 3, work.csys_origin);
      std::copy(axis, axis + 3, work.csys_axis);
    }
    const double alpha = alpha_max * std::numbers::pi / 180.0;
    // Limits are combined by minimum, so a 0, which stands for no limit, has to become a huge
    // number first.
    if (max_edge == 0.0) max_edge = 1e20;
    if (entity_type == 100 || ((entity_type == 6 || entity_type == 7) && entity_id == -100)) {
      entity_type = 7;
      entity_id = -100;
    }
    std::fill(selected.begin(), selected.end(), 0);
    set_message_context(kCodeSmoothMesh, p, 1, 1);
    if (selectors.mark_entity_nodes != nullptr)
      selectors.mark_entity_nodes(selected.data(), entity_type, entity_id, kCodeSmoothMesh);
    if (geometry != 0) {
      std::fill(inside.begin(), inside.end(), 0);
      if (selectors.mark_nodes_in_geometry != nullptr)
        selectors.mark_nodes_in_geometry(geometry, inside.data());
      else
        geometry = -1;
      if (geometry == -1) input_error(kCodeSmoothMesh, p, 1, 5, kMessageInvalidGeometryId, 1);
      for (int n = 0; n < nodes; ++n)
        if (inside[n] == 0) selected[n] = 0;
    }
    for (int k = 1; k <= nodes; ++k) {
      if (selected[k - 1] == 0) continue;
      if (interior == 1) work.interior[k - 1] = 1;
      work.max_edge[k - 1] = std::min(work.max_edge[k - 1], max_edge);
      work.cap_rule[k - 1] = std::min(work.cap_rule[k - 1], cap_rule);
      // An angle of 0 means not set. A selected node that is neither external nor under the
      // interior option therefore gets its angle from apply_part_angles, and so does a node under
      // alpha_max 0.
      work.alpha[k - 1] = (interior == 1 || node_external(k) == 1) ? alpha : 0.0;
      if (csys != 0) std::copy(axis, axis + 3, work.axis.begin() + 3 * (k - 1));
    }
  }
}

// Nodes without a smoothing angle take the smallest angle of their parts.
void apply_part_angles(SmoothWork& work) {
  const int nodes = model_counts.node_count;
  // 100 is far above pi and so gives way in the minimum; it remains for a node that no element
  // with a part reaches. A node shared by parts with 0.3 and 0.5 gets 0.3.
  std::vector<double> part_angle(static_cast<std::size_t>(nodes), 100.0);
  const bool parts = !named_array_empty(POOL_R, named_slot::ip_part_rdata);
  int list[kMaxElementNodes];
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int n = kTypeNodes[type - 1];
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      element_nodes_(&e, &type, list);
      const int part = element_part(e, type);
      const double angle =
          parts && part > 0 ? pool_r[ip_part_rdata + std::int64_t{part - 1} * kPartRecordReals + 2] : 100.0;
      for (int i = 0; i < n; ++i)
        if (list[i] > 0) part_angle[list[i] - 1] = std::min(part_angle[list[i] - 1], angle);
    }
  }
  for (int k = 0; k < nodes; ++k)
    if (work.alpha[k] == 0.0) work.alpha[k] = part_angle[k];
}

// Gives each copy of a split node the coordinates, current and initial, of the node that holds its
// position. curve_boundary_edges moves only that node, so without this step the copies would stay
// behind.
void copy_split_positions() {
  if (!node_splitting_active()) return;
  for (int n = 1; n <= model_counts.node_count; ++n) {
    const int m = split_node_position(n);
    if (m == n) continue;
    for (int d = 0; d < 3; ++d) {
      coord(n)[d] = coord(m)[d];
      ini_coord(n)[d] = ini_coord(m)[d];
    }
  }
}

}  // namespace

// The start values are neutral for read_commands: 1e20 and 1 give way to a command's value in a
// minimum, and an angle of 0 marks a node still without one.
void SmoothWork::resize(int nodes, int faces) {
  const std::size_t n = static_cast<std::size_t>(nodes);
  alpha.assign(n, 0.0);
  max_edge.assign(n, 1e20);
  interior.assign(n, 0);
  cap_rule.assign(n, 1);
  axis.assign(3 * n, 0.0);
  done.assign(n, 0);
  edge_disp.assign(3 * n, 0.0);
  interior_disp.assign(3 * n, 0.0);
  feature.assign(n, 0);
  hole_face.assign(static_cast<std::size_t>(faces), 0);
}

// Each call uses up ip_cnorm_ptr: on entry it holds the last position of each node's corner
// normals, on return the first. The positions must be rebuilt before another call, or the normals
// of other nodes would be overwritten.
void compute_surface_data() {
  const int nodes = model_counts.node_count;
  double* norm = pool_r + ip_node_norm;
  double* area = pool_r + ip_node_area;
  std::fill(norm, norm + 3 * std::int64_t{nodes}, 0.0);
  std::fill(area, area + nodes, 0.0);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (pool_i[ip_face_ext + f - 1] != 1) continue;
    double n[3];
    const double len = face_unit_normal(f, n);
    face_value_to_nodes(f, 0.5 * len, area);
    const std::int32_t* c = face_rec(f);
    const int c4 = c[3] != 0 ? c[3] : c[2];
    const int corners[4] = {c[0], c[1], c[2], c4 != c[2] ? c4 : 0};
    for (const int node : corners) {
      if (node == 0) continue;
      for (int d = 0; d < 3; ++d) norm[3 * (node - 1) + d] += n[d];
      // Filled from the back: a node with positions 5 to 7 enters with 7, stores at 7, 6 and 5 and
      // is left at 4, which the loop after the faces raises to 5.
      std::int32_t& ptr = pool_i[ip_cnorm_ptr + node - 1];
      for (int d = 0; d < 3; ++d) pool_r[ip_cnorm_val + 3 * std::int64_t{ptr - 1} + d] = n[d];
      --ptr;
    }
    for (int p = pool_i[ip_face_4 + f - 1]; p < pool_i[ip_face_4 + f]; ++p) {
      const int node = pool_i[ip_face_5 + p - 1];
      if (node == 0) continue;
      for (int d = 0; d < 3; ++d) norm[3 * (node - 1) + d] += n[d];
    }
  }
  // The extra entry past the last node is raised too, as it closes the last node's range.
  for (int n = 0; n <= nodes; ++n) pool_i[ip_cnorm_ptr + n] += 1;
  for (int n = 0; n < nodes; ++n) {
    double len = 0.0;
    normalize_vector(norm + 3 * n, len);
  }
}

// Searches the elements around each edge for the first two faces that have a single owner and
// contain both ends. Coplanar faces give 0, the edge of a cube gives 90. An edge with fewer than
// two such faces keeps the value already in ip_edge_sharp.
void compute_sharp_edge_angles() {
  int faces[6];
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{x - 1};
    const int e1 = rec[0], e2 = rec[1];
    const double* n1 = pool_r + ip_node_norm + 3 * std::int64_t{e1 - 1};
    const double* n2 = pool_r + ip_node_norm + 3 * std::int64_t{e2 - 1};
    if ((n1[0] == 0.0 && n1[1] == 0.0 && n1[2] == 0.0) || (n2[0] == 0.0 && n2[1] == 0.0 && n2[2] == 0.0)) continue;
    double u[2][3];
    int found = 0;
    for (int s = pool_i[ip_edge_2 + x - 1]; s < pool_i[ip_edge_2 + x] && found < 2; ++s) {
      const int n = element_faces(pool_i[ip_edge_3 + 2 * std::int64_t{s - 1}],
                                  pool_i[ip_edge_3 + 2 * std::int64_t{s - 1} + 1], faces);
      for (int k = 0; k < n && found < 2; ++k) {
        const int f = faces[k];
        if (f <= 0 || pool_i[ip_face_2 + f] - pool_i[ip_face_2 + f - 1] != 1) continue;
        const std::int32_t* c = face_rec(f);
        const int count = (c[3] == 0 || c[3] == c[2]) ? 3 : 4;
        bool has1 = false, has2 = false;
        for (int i = 0; i < count; ++i) {
          has1 = has1 || c[i] == e1;
          has2 = has2 || c[i] == e2;
        }
        if (!has1 || !has2) continue;
        face_unit_normal(f, u[found]);
        ++found;
      }
    }
    if (found < 2) continue;
    pool_r[ip_edge_sharp + x - 1] = std::acos(std::clamp(dot_product(u[0], u[1]), -1.0, 1.0)) * kDegreesPerRadian;
  }
}

void setup_smooth_mesh(int first_new, const SmoothSelectors& selectors) {
  const int nodes = model_counts.node_count;
  SmoothWork work;
  work.first_new = first_new;
  work.resize(nodes, model_counts.face_count);

  read_commands(work, selectors);
  apply_part_angles(work);

  compute_surface_data();
  if (node_splitting_active() && selectors.split_node_group_normals != nullptr)
    selectors.split_node_group_normals(pool_r + ip_node_norm);

  curve_boundary_edges(work);
  if (keyword_record_counts[kCodeTrimHole] > 0) project_trim_hole_faces(work);
  // Positions change both before this line and in the displacement loop after the propagation,
  // hence the second copy below.
  copy_split_positions();
  propagate_interior_displacement(work);
  for (int n = 1; n <= nodes; ++n)
    for (int d = 0; d < 3; ++d) {
      // curve_boundary_edges has already written the bent positions into the initial coordinates,
      // so the propagated part is added to those.
      const double x = ini_coord(n)[d] + work.interior_disp[3 * (n - 1) + d];
      coord(n)[d] = x;
      ini_coord(n)[d] = x;
    }
  copy_split_positions();
  place_face_interior_nodes(work);

  compute_sharp_edge_angles();

  for (int n = 1; n <= nodes; ++n)
    for (int d = 0; d < 3; ++d) ini_coord(n)[d] = coord(n)[d];
}
