// Candidate search of the "*CONTACT" family on the CPU: every contact face
// gets a search box, the boxes are binned into a uniform grid sized from the
// face extents and an adaptive number of cells per face, and every contact
// point of an active face lists the faces of its own cell that face it and
// lie within reach (ip_csup_gpu_coll, slot k of point p at (k - 1) NP + p,
// ended by the first 0). The lists are this search's results as much as the
// device search's: the array's stored name keeps its "gpu".
//
// The grid aims at NF m cells (m: int 13 of the first contact record, 1 to
// 20, raised when the fullest cell holds 101 faces or more, lowered when it
// holds fewer than 10); it keeps at most 40 NF list entries and shrinks the
// cell counts by 0.8 when they would be exceeded.
#pragma once

#include <cstdint>

// One search with the margin 2 budget. Returns the largest candidate count
// of any point.
int contact_candidate_search(double budget);

// Search boxes of the contact faces on the surface (ip_csup_bound, six
// singles per face, relative to origin) grown by the margin and 0.15 of the
// largest face extent; extents receives the largest x, y and z extent of
// these faces.
void contact_face_boxes(double margin, const double* origin, double* extents);

// Smallest and largest coordinates of the contact nodes that are not free,
// widened by 0.001 of their span.
void contact_node_box(double* lower, double* upper);

// The face grid over the box lower..upper, the face boxes taken relative to
// lower (contact_face_boxes with lower as origin): heads in ip_csup_ptr, lists in
// ip_csup_list; counts receives nx, ny, nz; extents (largest face extents)
// is replaced by the minimal cell sizes. Adapts int 13 of the first record.
void contact_face_grid(const double* lower, const double* upper, int* counts, double* extents);

// Candidate lists of the points of the active faces at the positions xc.
int find_contact_candidates(const double* xc, const int* counts, const double* lower, const double* upper,
                            double margin);
