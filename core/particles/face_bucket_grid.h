// The face bucket grid of the structure in contact with the particles: the
// domain's boundary faces binned into a uniform grid (cell start pointers in
// ip_pdomain_ptr_fbuk, entries in ip_pdomain_fbuk, per-face cell ranges in
// ip_pdomain_facebuk), at most 40 entries per face.
#pragma once

#include <cstdint>

struct FaceGridResult {
  double box[6];
  double cell_size[3];
  std::int32_t counts[3];
};

// Bins the domain faces (positions first .. first + count - 1 of the domain
// face list) into the grid of the given counts, box and cell sizes. Each
// face covers its node box swept over sweep_time by the node velocities and
// widened by `widen` times its largest extent; faces no longer external and
// boxes that miss the grid are left out. When the entries would exceed 40
// per face nothing is filled, retry becomes 1 and factor the shrink of the
// target cell count.
void bin_faces_in_grid(std::int32_t first, std::int32_t count, const std::int32_t* counts, const double* box,
                       const double* cell_size, double sweep_time, double widen, std::int32_t& retry,
                       double& factor);

// The grid build of the structure contact: the box of the external, non-free
// domain nodes clipped to the domain box with a margin for the speeds vp
// (particles) and vn (nodes) over the previous step dt_prev; cells shrink
// until the entries fit. Writes domain reals 51-56 and integers 13-15.
FaceGridResult build_face_bucket_grid(double vp, double vn, double dt_prev);
