// The face bucket grid of the structure in contact with the particles: the
// domain's boundary faces binned into a uniform grid (cell start pointers in
// ip_pdomain_ptr_fbuk, entries in ip_pdomain_fbuk, per-face cell ranges in
// ip_pdomain_facebuk), at most 40 entries per face, binned by the shared
// face binning of core/mesh/bucket_grid.h.
#pragma once

#include <cstdint>

#include "core/mesh/segment_walls.h"

struct FaceGridResult {
  double box[6];
  double cell_size[3];
  std::int32_t counts[3];
};

// The grid build of the structure contact: the box of the external, non-free
// domain nodes clipped to the domain box with a margin for the speeds vp
// (particles) and vn (nodes) over the previous step dt_prev; cells shrink
// until the entries fit. Writes domain reals 51-56 and integers 13-15.
FaceGridResult build_face_bucket_grid(double vp, double vn, double dt_prev);

// Whether the domain has boundary faces binned in a face bucket grid.
bool domain_faces_binned();

// The domain's boundary faces binned in the grid of this step, for the
// collision searches' test of segment_crosses_walls: the corners of each
// face at their current positions (a face out of the model, internal or
// with a node missing has none). No walls when !domain_faces_binned(). The
// table points into the pools and a scratch of this file: valid until the
// grid is built again.
SegmentWalls domain_segment_walls();
