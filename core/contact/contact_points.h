// Contact points of the "*CONTACT" family: the quadrature points laid out on
// every boundary face that carries contact faces, each given to the one
// contact face (triangle) that contains it.
//
// Arrays: ip_csup_area (single per contact face), ip_csup_ptr_pene (the
// points of contact face f are ptr(f) .. ptr(f + 1) - 1), ip_csup_xi (xi, eta
// and 1 - xi - eta on triangles or 0 on quadrilaterals, per point),
// ip_csup_qw (weight: the point's share of its boundary face) and ip_csup_p2e
// (the two mesh edges next to the point, 0 for none; (-1, 0) at a corner
// where the surface folds back).
#pragma once

#include <cstdint>

// Pass 1 checks the contact IDs and counts the points; pass 2 stores them.
// face_level: the two integers per boundary face of the definitions' set-up.
// Returns the number of points.
std::int64_t setup_contact_faces(const std::int32_t* face_level, int pass);
