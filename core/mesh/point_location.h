// Point location and interpolation in solid elements and faces: the natural
// coordinates of a global point inside an element, the element around a node
// that contains a point, positions and velocities at natural coordinates,
// positions, normals and node coordinates on faces, face areas, the inside
// test of face coordinates, and the initial position of an integration point.
//
// Natural points: four doubles for solids (tetrahedra L1-L4; hexahedra
// xi, eta, zeta and an unused fourth entry; prisms r1, r2, r3, zeta), three
// for faces (triangles L1-L3; quadrilaterals xi, eta and an unused third).
//
// Nothing here keeps state or writes anything but its outputs (and the
// caller's natural point where stated), so every routine may run on several
// threads at once over unchanging model arrays; only the two node look-ups by
// user ID report an input error for an unknown ID.
#pragma once

// Coordinate markers of a point whose location did not converge: hexahedra
// get (1e6, -1e6, zeta), prisms 1e20 in all four entries. Every inside test
// rejects them.
inline constexpr double kHexUnconverged = 1e6;
inline constexpr double kPrismUnconverged = 1e20;

// Natural coordinates of the target point in the element (current
// coordinates). A tolerance of 0 means 1e-6; a tolerance of 1 or more returns
// the start value (the linear estimate for tetrahedra, the centre otherwise).
// Types other than 1-9 give 1e20 in all four entries.
void element_global_to_local(int e, int type, const double* target, double* natural, double tolerance);
// The same from the corner coordinates of the element ((x, y, z) per node in
// element node order); false for a type other than 1-9 and for an element
// without volume (a zero height or Jacobian determinant), whose natural
// coordinates mean nothing.
bool corner_global_to_local(int type, const double* corners, const double* target, double* natural,
                            double tolerance);

// The first element around the node (across its split copies) whose natural
// coordinates of the point lie inside: hexahedra max(|xi|, |eta|, |zeta|) <
// 1.0001, tetrahedra every volume coordinate > 1e-4, prisms never. element
// and type are 0 when none is accepted (natural then holds the coordinates in
// the last candidate).
void find_node_element_containing_point(const double* point, int node, double* natural, int& element, int& type);
// The same on caller-given tables, each a pointer to its first entry:
// node-element pointers and (element, type) pairs, split-group pointers,
// split-list records of twelve integers, two integers per node of which the
// second is the node's split group. Null split tables mean no split nodes.
void find_node_element_containing_point_conn(const double* point, int node, double* natural, int& element,
                                             int& type, const int* ccon1, const int* ccon2, const int* split_ptr,
                                             const int* split_list, const int* split_n2g);

// Current position at the natural point (shape values of the type). A shell
// takes its four nodes with bilinear weights of (xi, eta).
void element_point_coord(int e, int type, const double* natural, double* xyz);
// Velocity at the natural point from the non-negative weights of the type
// (a shell: bilinear weights).
void element_point_velocity(int e, int type, const double* natural, double* velocity);
// Initial position of integration point k (types 1-9; (0, 0, 0) otherwise).
void ip_initial_coord(int e, int type, int k, double* xyz);

// Current position on the face. For a triangle the third entry of the
// natural point is overwritten with 1 - L1 - L2. Face types outside 1-6 give
// (0, 0, 0).
void face_point_coord(int face, double* natural, double* xyz);
// Unit normal at the natural point, following the face's corner order. On a
// quadrilateral whose tangents are parallel within 0.99 the point is moved
// towards the centre (xi and eta times 0.95, up to 100 times) and stays moved
// in the caller's array.
void face_normal_at(int face, double* natural, double* normal);
// Reference coordinates of the node on the face (four-decimal table values);
// (0, 0, 0) for a node that is not on the face.
void face_node_natural_coords(int face, int node, double* xyz);
// Area of the face in current coordinates by a fixed quadrature (16 points
// on quadrilaterals, 6 on triangles).
double external_face_area(int face);
// 1 when the face natural point lies inside the face within the tolerance,
// else 0; the face type is given as a double.
int natural_coords_inside(const double* natural, double face_type, double tolerance);

// Current coordinates / velocity of the node with this user ID. An unknown
// ID is input error 16 under *FUNCTION and ends the run.
void node_coord_by_id(int id, double* xyz);
void node_velocity_by_id(int id, double* velocity);
