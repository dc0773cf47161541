// Projection of a point onto a face whose nodes are moved along their own
// offset directions: the point of the offset face that coincides with the
// slave node, found by Newton iteration over the two face coordinates and
// the offset distance d. Used by the merge search for every candidate face.
//
// Coordinates and nodal normals are three doubles per node, addressed by the
// 1-based node index (coords[3 * (i - 1)]). A face node list is in the order
// of its face type: quadrilaterals 2, 4, 6 (4, 9, 16 nodes, xi and eta in
// [-1, 1]), triangles 1, 3, 5 (3, 6, 10 nodes, area coordinates L1, L2, L3).
// A failed projection reports d = 1e10. Nothing is allocated.
#pragma once

#include <cstdint>

inline constexpr double kProjectionFailed = 1e10;

// Quadrilateral solver. local (xi, eta, third) and d hold the start values
// on entry; ref_normal is the master face's unit normal and s2 the square of
// its size. Out: the face normal a and the face lengths h_xi and h_eta.
void project_point_offset_quad(const double* coords, const double* point, const double* normals,
                               const double* ref_normal, double s2, const std::int32_t* nodes, int face_type, int k,
                               double* local, double& d, double* normal, double& h_xi, double& h_eta);

// Triangle solver: computes its own start. Out: (L1, L2, L3), d, the face
// normal and the heights h[3] of the corner triangle.
void project_point_offset_tri(const double* coords, const double* point, const double* normals,
                              const std::int32_t* nodes, int face_type, int k, double* local, double& d,
                              double* normal, double* heights);

// Projects slave node k (position point) onto the face and decides whether
// it can be tied with the tolerance: tied is set to 1 when it can (never
// cleared); outside receives the distance of the projection outside the face.
void merge_project_node(const double* coords, const double* point, const double* normals,
                        const std::int32_t* nodes, int face_type, double* local, double& d, double* normal,
                        int& tied, int k, double& outside, double tolerance, const double* ref_normal, double s2);

// Box (xmin, ymin, zmin, xmax, ymax, zmax) of the listed nodes: every one when
// mask[0] is -10, otherwise those whose mask entry (by node) is 1. An empty
// selection gives 1e20 and -1e20.
void node_list_bounding_box(const double* coords, const std::int32_t* list, const std::int32_t* mask, int count,
                            double* box);
