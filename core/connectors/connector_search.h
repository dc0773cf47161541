// The two sides of a point connector (SPR connectors and dampers): the nodes
// of each side's part that carry the connector point, their weights, the side
// point and the unit direction through a side.
//
// A side is either a cloud (the part's nodes inside a cylinder of radius R
// and half-height h about the connector axis, at least four of them; weights
// linear in the in-plane coordinates that put the weighted centre on the
// axis) or one element of the part that the axis crosses (its nodes with the
// shape values at the crossing point).
#pragma once

#include <cstdint>
#include <vector>

// Where a side was found: element index, type and natural axis (all 0 in
// cloud mode) and, in element mode, the natural point (axis coordinate 0).
struct ConnectorSide {
  int element = 0;
  int type = 0;
  int axis = 0;
  double natural[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<std::int32_t> nodes;  // node indices, element order or descending
};

// The side of part index `part` around the axis through p0 along n0. With
// `facing` the cloud skips nodes whose normal points away from p0 (dampers).
// False when neither a cloud nor an element carries the point.
bool find_connector_side(int part, const double* p0, const double* n0, double radius, double half_height,
                         bool facing, ConnectorSide& side);

// Weights of the side's nodes (count entries) and the side point P.
void connector_node_weights(const ConnectorSide& side, const std::int32_t* nodes, int count, const double* x,
                            const double* e1, const double* e2, const double* p0, double* weights, double* point);

// Unit direction through a side (element: along its natural axis; cloud: the
// signed sum of the node normals), turned to agree with the reference r.
void connector_side_normal(int element, int type, int axis, const double* natural, const std::int32_t* nodes,
                           int count, const double* node_normals, const double* r, double* n);

// The set-up sequence of both sides: weights with the frame's axes, the
// master direction, the in-plane axes turned about it, weights again.
void connector_side_weights(const ConnectorSide& slave, const ConnectorSide& master, const double* p0,
                            const double* n0, double* e1, double* e2, double* slave_weights,
                            double* master_weights, double* ps, double* pm);

// Named arrays of one connector kind's side lists.
struct ConnectorListNames {
  const char* ptr_slave;
  const char* ptr_master;
  const char* slave_nodes;
  const char* master_nodes;
  const char* slave_weights;
  const char* master_weights;
  const char* slave_forces;
  const char* master_forces;
  const char* force_pool;  // "r" or "s"
  // Offset variables of the pointer and node arrays.
  const std::int64_t* ptr_slave_at;
  const std::int64_t* ptr_master_at;
  const std::int64_t* slave_nodes_at;
  const std::int64_t* master_nodes_at;
};

// Allocates the side lists of `count` connectors at their exact lengths
// (at least one entry each) and fills the pointers (1-based first entries,
// count + 1 of them) and the node indices.
void store_connector_sides(const std::vector<ConnectorSide>& slaves, const std::vector<ConnectorSide>& masters,
                           const ConnectorListNames& names);

// Velocity of node k through the node constraint lists (the weighted sum of
// the listed nodes' velocities; the node's own without the lists).
void constrained_velocity(int node, double* vel);
// A force meant for node k, applied as w f to every node its list names.
void apply_constrained_force(int node, const double* f, double* nodal_force);

// Sum of f . v over the side entries first .. last - 1 (1-based) with the
// stored entry forces and the constrained node velocities.
template <typename Force>
double side_power(int first, int last, const std::int32_t* nodes, const Force* forces) {
  double sum = 0.0;
  for (int e = first; e < last; ++e) {
    double vel[3];
    constrained_velocity(nodes[e - 1], vel);
    const Force* f = forces + 3 * std::int64_t{e - 1};
    sum += f[0] * vel[0] + f[1] * vel[1] + f[2] * vel[2];
  }
  return sum;
}

// The side lists of one connector kind as the step reads them.
struct ConnectorSideLists {
  const std::int32_t* ptr_slave;
  const std::int32_t* ptr_master;
  const std::int32_t* slave_nodes;
  const std::int32_t* master_nodes;
  const double* slave_weights;
  const double* master_weights;
};

// Current side points of connector k: the weighted sums of its side nodes.
void connector_side_points(const ConnectorSideLists& lists, int k, const double* x, double* ps, double* pm);
