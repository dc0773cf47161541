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
