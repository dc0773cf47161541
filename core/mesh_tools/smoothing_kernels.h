// Bending of boundary edges of quadratic and cubic elements.
//
// For every edge of the global edge list a surface normal is estimated at
// each end node from the boundary faces around it; the angle through which
// the surface turns along the edge then moves the edge's generated inner
// nodes off the chord, along the mean of the two end normals, by an offset
// proportional to that angle and the edge length (phi L / 8 for a mid-side
// node, phi L / 9 for the two nodes of a cubic edge).
//
// Face normals are unit((x3 - x1) x (x4 - x2)), x4 = x3 for a triangle, from
// node positions mapped through the split-node position map.
#pragma once

#include <vector>

#include "core/mesh_tools/smooth_mesh.h"

// The faces around one edge end: their numbers, unit normals, weights and the
// sum b of the normals of the faces that hold both ends.
struct FaceFan {
  std::vector<int> faces;
  std::vector<double> normals;  // 3 per face
  std::vector<double> weights;
  double b[3] = {0.0, 0.0, 0.0};
  int count() const { return static_cast<int>(faces.size()); }
  void clear();
  void add(int face, const double* n, double weight);
};

// Result at one edge end: unit normal, turning angle (radians; 100 = do not
// curve the edge), cap flag, normalised b.
struct EdgeEnd {
  double normal[3] = {0.0, 0.0, 0.0};
  double theta = 0.0;
  double b[3] = {0.0, 0.0, 0.0};
  int cap = 0;
};

// Boundary faces around node a (not split) seen from the edge a-b: faces
// with one element as stored; faces between two elements of one type but
// different parts only where a is flagged interior, oriented away from
// `part`. Weights: the corner angle at a for triangles, 1 for
// quadrilaterals.
void collect_node_faces(const SmoothWork& work, int a, int b, int part, FaceFan& fan);

// The faces of the copies of split group g (faces without a split partner),
// weight 1; fail = 1 when a face that holds b belongs to a linear element
// first.
void collect_split_group_faces(int b, int group, FaceFan& fan, int& fail);

// Normal and turning angle at end a of edge a-b. mode is 0 on the first
// call and becomes 1 when every face group around the end is flat; mode 2
// (a repeated call) chooses the group nearest the other end's normal c.
void edge_end_normal(const SmoothWork& work, int a, int b, int part, double alpha, const double* c, int& mode,
                     FaceFan& fan, EdgeEnd& out);

// The edge stage over all edges: writes the bent inner nodes into both
// coordinate arrays and work.done / work.edge_disp.
void curve_boundary_edges(SmoothWork& work);
