/*
 * Finds which nodes of a part carry one side of a connector and turns them into weights, a side
 * point and a direction. find_connector_side tries a cylinder of nodes first and falls back to a
 * single element; its result then drives the weight and normal routines, where a nonzero element
 * index selects element mode. connector_side_weights runs the set-up for both sides, and
 * store_connector_sides packs the node lists into the pools, where connector_side_points reads
 * them in the time step. Node indices and list pointers are 1-based throughout, so array accesses
 * subtract one. The last group of routines passes velocities and forces through the node
 * constraint lists.
 */
#include "core/connectors/connector_search.h"

#include <algorithm>
#include <cmath>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

// Node count of element types 1 to 9, read at type - 1. The largest entry equals kMostNodes, which
// sizes the local node and shape value buffers, so a larger type needs both constants changed.
constexpr int kNodesOfType[9] = {4, 8, 10, 27, 20, 64, 6, 18, 40};
constexpr int kMostNodes = 64;

// Flags the nodes of the part's elements that have not failed.
void mark_part_nodes(int part, std::vector<char>& flags) {
  std::fill(flags.begin(), flags.end(), 0);
  int nodes[kMostNodes];
  for (int type = 1; type <= 9; ++type)
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      // Failed elements are passed over, so a node stays unflagged unless at least one intact
      // element of the part uses it.
      if (element_part(e, type) != part || element_fail_flag_checked(e, type) != 0) continue;
      element_nodes_(&e, &type, nodes);
      for (int k = 0; k < kNodesOfType[type - 1]; ++k)
        if (nodes[k] >= 1 && nodes[k] <= model_counts.node_count) flags[nodes[k] - 1] = 1;
    }
}

// Probes the elements with the segment from p0 - h n0 to p0 + h n0, mapped into natural
// coordinates. The first element whose natural mid-plane the segment crosses within bounds is
// taken.
bool element_side(int part, const double* p0, const double* n0, double h, ConnectorSide& side) {
  double a[3], b[3];
  for (int d = 0; d < 3; ++d) {
    a[d] = p0[d] - h * n0[d];
    b[d] = p0[d] + h * n0[d];
  }
  const ElementIdMap map = element_id_map();
  for (std::int64_t j = 1; j <= map.entries; ++j) {
    // Takes one map entry per ID, so that an ID listed more than once is not probed again.
    if (!map.first_of_id(j)) continue;
    int e = 0, type = 0;
    if (element_u2i(map.id(j), e, type) == 0 || type < 1 || type > 9 || e < 1) continue;
    if (element_part(e, type) != part) continue;
    double xa[4], xb[4];
    element_global_to_local(e, type, a, xa, 0.0);
    element_global_to_local(e, type, b, xb, 0.0);
    double span[3], s = 0.0;
    for (int i = 0; i < 3; ++i) {
      span[i] = std::fabs(xb[i] - xa[i]);
      s = std::max(s, span[i]);
    }
    // Written as a negated test so that a NaN span is rejected too; s divides further down.
    if (!(s > 0.0) || !std::isfinite(s)) continue;
    // The axis is the natural direction along which the segment advances most, the lowest index
    // winning a tie. The search stops at index 2 at the latest.
    int axis = 0;
    while (axis < 2 && span[axis] != s) ++axis;
    // Ends with the same sign lie on one side of the mid-plane, so the segment does not cross it.
    if (xa[axis] * xb[axis] > 0.0) continue;
    // These are set before the remaining checks. A rejected candidate may leave them filled, which
    // is harmless only because a later hit overwrites them and the failing exit clears them.
    side.element = e;
    side.type = type;
    side.axis = axis + 1;
    double mid[3];
    for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (xa[i] + xb[i]);
    mid[axis] = 0.0;
    if (!(std::fabs(mid[0]) <= 1.0 && std::fabs(mid[1]) < 1.0 && std::fabs(mid[2]) < 1.0)) continue;
    // Refine between the points where the axis spans the element.
    const double delta = 0.5 * (4.0 * h / s);
    // The segment of length 2h covers s natural units, while an element is 2 units thick, hence
    // the half-length delta = 2h / s. With h = 5 and s = 10, delta is 1 and the new segment of
    // length 2 covers about 2 natural units.
    double a2[3], b2[3], xa2[4], xb2[4];
    for (int d = 0; d < 3; ++d) {
      a2[d] = p0[d] - delta * n0[d];
      b2[d] = p0[d] + delta * n0[d];
    }
    element_global_to_local(e, type, a2, xa2, 0.0);
    element_global_to_local(e, type, b2, xb2, 0.0);
    const double sum = std::fabs(xa2[axis]) + std::fabs(xb2[axis]);
    // Linear interpolation to the mid-plane: natural values of -0.5 and 1.5 give t = 0.25, a
    // quarter of the way from a2 to b2. The value 0.5 avoids a division by zero.
    const double t = sum > 0.0 ? std::fabs(xa2[axis]) / sum : 0.5;
    double xpt[3], xi[4];
    for (int d = 0; d < 3; ++d) xpt[d] = (1.0 - t) * a2[d] + t * b2[d];
    element_global_to_local(e, type, xpt, xi, 0.0);
    // The refined point gets one percent of tolerance at the element's borders, and the negated
    // form also drops NaN results.
    if (!(std::fabs(xi[0]) <= 1.01 && std::fabs(xi[1]) <= 1.01 && std::fabs(xi[2]) <= 1.01)) {
      side.element = side.type = side.axis = 0;
      continue;
    }
    xi[axis] = 0.0;
    std::copy_n(xi, 4, side.natural);
    int nodes[kMostNodes];
    element_nodes_(&e, &type, nodes);
    // The element's own node order must be kept, because connector_node_weights pairs entry k with
    // shape value k.
    side.nodes.assign(nodes, nodes + kNodesOfType[type - 1]);
    return true;
  }
  side.element = side.type = side.axis = 0;
  return false;
}

}  // namespace

bool find_connector_side(int part, const double* p0, const double* n0, double radius, double half_height,
                         bool facing, ConnectorSide& side) {
  side = ConnectorSide{};
  const int n = model_counts.node_count;
  std::vector<char> flags(static_cast<std::size_t>(std::max(n, 0)), 0);
  mark_part_nodes(part, flags);
  const double* x = pool_r + ip_node_coord;
  const double* normals = named_array_empty(POOL_R, named_slot::ip_node_norm) ? nullptr : pool_r + ip_node_norm;
  // Counting down yields node indices in descending order.
  for (int k = n; k >= 1; --k) {
    if (flags[k - 1] != 1) continue;
    double r[3];
    for (int d = 0; d < 3; ++d) r[d] = x[3 * std::int64_t{k - 1} + d] - p0[d];
    // r runs from p0 to the node, so a positive product means that the normal points away from p0.
    // Without stored normals the filter is off, even when facing is set.
    if (facing && normals != nullptr && dot_product(r, normals + 3 * std::int64_t{k - 1}) > 0.0) continue;
    const double y = dot_product(r, n0);
    // Distance from the axis by Pythagoras: r = (3, 4, 0) about n0 = (0, 1, 0) gives y = 4 and rho
    // = 3. The maximum with zero guards the root against rounding; n0 must have unit length.
    const double rho = std::sqrt(std::max(0.0, dot_product(r, r) - y * y));
    if (rho < radius && std::fabs(y) < half_height) side.nodes.push_back(k);
  }
  if (side.nodes.size() >= 4) return true;
  // Drops a cloud of fewer than four nodes, so that a failed element search returns an empty side.
  side.nodes.clear();
  return element_side(part, p0, n0, half_height, side);
}

void connector_node_weights(const ConnectorSide& side, const std::int32_t* nodes, int count, const double* x,
                            const double* e1, const double* e2, const double* p0, double* weights, double* point) {
  point[0] = point[1] = point[2] = 0.0;
  if (count < 1) return;
  if (side.element != 0) {
    double values[kMostNodes] = {};
    shape_values_solid(side.natural, side.type, values);
    for (int k = 0; k < count; ++k) weights[k] = k < kMostNodes ? values[k] : 0.0;
  } else {
    // Cloud mode fits weights 1 + c1 a + c2 b, with a and b the node's coordinates along e1 and e2
    // from p0, such that the weighted sums of a and b vanish.
    double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
    for (int k = 0; k < count; ++k) {
      double r[3];
      for (int d = 0; d < 3; ++d) r[d] = x[3 * std::int64_t{nodes[k] - 1} + d] - p0[d];
      const double a = dot_product(e1, r), b = dot_product(e2, r);
      sa += a;
      sb += b;
      saa += a * a;
      sbb += b * b;
      sab += a * b;
    }
    const double det = saa * sbb - sab * sab;
    double c1 = 0.0, c2 = 0.0;
    if (det > 1e-4 * std::max(saa, sbb)) {
      // Solves the 2 x 2 system for zero weighted sums. Nodes at a = -1 and 3, each with b = -1
      // and 1, give c1 = -0.2 and c2 = 0; the normalised weights are 0.375 and 0.125, and the
      // weighted a is zero. If the determinant test fails, both coefficients stay zero and all
      // weights become equal.
      c1 = -(sbb * sa - sab * sb) / det;
      c2 = -(saa * sb - sab * sa) / det;
    }
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
      double r[3];
      for (int d = 0; d < 3; ++d) r[d] = x[3 * std::int64_t{nodes[k] - 1} + d] - p0[d];
      weights[k] = 1.0 + c1 * dot_product(e1, r) + c2 * dot_product(e2, r);
      sum += weights[k];
    }
    // Scales the weights to sum to one, or uses equal weights if the sum is exactly zero.
    for (int k = 0; k < count; ++k) weights[k] = sum != 0.0 ? weights[k] / sum : 1.0 / count;
  }
  for (int k = 0; k < count; ++k)
    for (int d = 0; d < 3; ++d) point[d] += weights[k] * x[3 * std::int64_t{nodes[k] - 1} + d];
}

void connector_side_normal(int element, int type, int axis, const double* natural, const std::int32_t* nodes,
                           int count, const double* node_normals, const double* r, double* n) {
  n[0] = n[1] = n[2] = 0.0;
  double len = 0.0;
  if (element != 0) {
    double lo[4], hi[4], plo[3], phi[3];
    std::copy_n(natural, 4, lo);
    std::copy_n(natural, 4, hi);
    // Moves the stored point to both ends of the through axis; the vector between these two
    // positions is the element's direction.
    lo[axis - 1] = -1.0;
    hi[axis - 1] = 1.0;
    element_point_coord_2(element, type, lo, plo);
    element_point_coord_2(element, type, hi, phi);
    for (int d = 0; d < 3; ++d) n[d] = phi[d] - plo[d];
    normalize_vector(n, len);
    if (dot_product(n, r) < 0.0)
      for (int d = 0; d < 3; ++d) n[d] = -n[d];
    return;
  }
  if (node_normals == nullptr) return;
  for (int k = 0; k < count; ++k) {
    const double* nk = node_normals + 3 * std::int64_t{nodes[k] - 1};
    // Each normal is turned towards r before it is added. Otherwise nodes on opposite faces, with
    // normals +z and -z, would cancel instead of giving z.
    const double s = dot_product(r, nk) < 0.0 ? -1.0 : 1.0;
    for (int d = 0; d < 3; ++d) n[d] += s * nk[d];
  }
  normalize_vector(n, len);
}

void connector_side_weights(const ConnectorSide& slave, const ConnectorSide& master, const double* p0,
                            const double* n0, double* e1, double* e2, double* slave_weights,
                            double* master_weights, double* ps, double* pm) {
  const double* x = pool_r + ip_node_coord;
  const double* normals = named_array_empty(POOL_R, named_slot::ip_node_norm) ? nullptr : pool_r + ip_node_norm;
  const int ns = static_cast<int>(slave.nodes.size()), nm = static_cast<int>(master.nodes.size());
  connector_node_weights(slave, slave.nodes.data(), ns, x, e1, e2, p0, slave_weights, ps);
  connector_node_weights(master, master.nodes.data(), nm, x, e1, e2, p0, master_weights, pm);
  double nmv[3], len = 0.0;
  connector_side_normal(master.element, master.type, master.axis, master.natural, master.nodes.data(), nm, normals,
                        n0, nmv);
  // Rebuilds a right-handed frame about the master direction that keeps e1 as close as possible to
  // its old direction. It needs an e1 that is not parallel to nmv.
  cross_product(nmv, e1, e2);
  normalize_vector(e2, len);
  cross_product(e2, nmv, e1);
  normalize_vector(e1, len);
  // Cloud weights depend on e1 and e2, so they must be computed again once the axes have turned.
  connector_node_weights(slave, slave.nodes.data(), ns, x, e1, e2, p0, slave_weights, ps);
  connector_node_weights(master, master.nodes.data(), nm, x, e1, e2, p0, master_weights, pm);
}

void store_connector_sides(const std::vector<ConnectorSide>& slaves, const std::vector<ConnectorSide>& masters,
                           const ConnectorListNames& names) {
  const int count = static_cast<int>(slaves.size());
  std::int64_t slave_total = 0, master_total = 0;
  for (int k = 0; k < count; ++k) {
    slave_total += static_cast<std::int64_t>(slaves[k].nodes.size());
    master_total += static_cast<std::int64_t>(masters[k].nodes.size());
  }
  // Keeps the array lengths at one or more even if no side has nodes.
  const std::int64_t ns = std::max<std::int64_t>(1, slave_total), nm = std::max<std::int64_t>(1, master_total);
  db_extend_long(names.ptr_slave, 0, count + 1, "i");
  db_extend_long(names.ptr_master, 0, count + 1, "i");
  db_extend_long(names.slave_nodes, 0, ns, "i");
  db_extend_long(names.master_nodes, 0, nm, "i");
  db_extend_long(names.slave_weights, 0, ns, "r");
  db_extend_long(names.master_weights, 0, nm, "r");
  db_extend_long(names.slave_forces, 0, 3 * ns, names.force_pool);
  db_extend_long(names.master_forces, 0, 3 * nm, names.force_pool);
  // Formed after the allocations, so that they use the offsets as those calls leave them.
  std::int32_t* ptr_s = pool_i + *names.ptr_slave_at;
  std::int32_t* ptr_m = pool_i + *names.ptr_master_at;
  std::int32_t* list_s = pool_i + *names.slave_nodes_at;
  std::int32_t* list_m = pool_i + *names.master_nodes_at;
  ptr_s[0] = ptr_m[0] = 1;
  for (int k = 0; k < count; ++k) {
    std::copy(slaves[k].nodes.begin(), slaves[k].nodes.end(), list_s + ptr_s[k] - 1);
    std::copy(masters[k].nodes.begin(), masters[k].nodes.end(), list_m + ptr_m[k] - 1);
    // Each pointer is the previous one plus the side's size: sides of 4 and 8 nodes give 1, 5, 13.
    // The extra last pointer closes the final list.
    ptr_s[k + 1] = ptr_s[k] + static_cast<std::int32_t>(slaves[k].nodes.size());
    ptr_m[k + 1] = ptr_m[k] + static_cast<std::int32_t>(masters[k].nodes.size());
  }
}

void constrained_velocity(int node, double* vel) {
  const double* v = pool_r + ip_node_velo;
  vel[0] = vel[1] = vel[2] = 0.0;
  if (named_array_empty(POOL_I, named_slot::ip_icon1) || named_array_empty(POOL_R, named_slot::ip_rcon2)) {
    for (int d = 0; d < 3; ++d) vel[d] = v[3 * std::int64_t{node - 1} + d];
    return;
  }
  const std::int32_t* icon1 = pool_i + ip_icon1;
  // The node's row runs from its own pointer up to, but excluding, the next one. Weights of 0.5 on
  // two nodes moving at 2 and 4 give 3, and an empty row gives zero velocity.
  for (int j = icon1[node - 1]; j < icon1[node]; ++j) {
    const double w = pool_r[ip_rcon2 + j - 1];
    const std::int64_t listed = pool_i[ip_icon2 + j - 1] - 1;
    for (int d = 0; d < 3; ++d) vel[d] += w * v[3 * listed + d];
  }
}

// Transpose of constrained_velocity: both use the same rows and weights, so the power of the
// spread forces equals f times the constrained velocity. A change to one needs the same change in
// the other.
void apply_constrained_force(int node, const double* f, double* nodal_force) {
  if (named_array_empty(POOL_I, named_slot::ip_icon1) || named_array_empty(POOL_R, named_slot::ip_rcon2)) {
    for (int d = 0; d < 3; ++d) nodal_force[3 * std::int64_t{node - 1} + d] += f[d];
    return;
  }
  const std::int32_t* icon1 = pool_i + ip_icon1;
  for (int j = icon1[node - 1]; j < icon1[node]; ++j) {
    const double w = pool_r[ip_rcon2 + j - 1];
    const std::int64_t listed = pool_i[ip_icon2 + j - 1] - 1;
    for (int d = 0; d < 3; ++d) nodal_force[3 * listed + d] += w * f[d];
  }
}

void connector_side_points(const ConnectorSideLists& lists, int k, const double* x, double* ps, double* pm) {
  for (int d = 0; d < 3; ++d) ps[d] = pm[d] = 0.0;
  // Connector k owns the entries from its pointer to just before the next, and a side without
  // entries leaves its point at the origin.
  for (int e = lists.ptr_slave[k - 1]; e < lists.ptr_slave[k]; ++e)
    for (int d = 0; d < 3; ++d) ps[d] += lists.slave_weights[e - 1] * x[3 * std::int64_t{lists.slave_nodes[e - 1] - 1} + d];
  for (int e = lists.ptr_master[k - 1]; e < lists.ptr_master[k]; ++e)
    for (int d = 0; d < 3; ++d)
      pm[d] += lists.master_weights[e - 1] * x[3 * std::int64_t{lists.master_nodes[e - 1] - 1} + d];
}
