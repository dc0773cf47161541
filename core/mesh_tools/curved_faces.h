// The stages of the smoothing that follow the edge bending:
//   project_trim_hole_faces          further nodes of faces on a trim hole
//                                    onto the hole's cylinder
//   mark_feature_nodes               nodes where the surface has a crease
//   propagate_interior_displacement  the edge-node displacement carried,
//                                    layer by layer, through quadratic and
//                                    cubic hexahedra (ten relaxation passes;
//                                    it marks the creases first)
//   place_face_interior_nodes        centre nodes of nine- and ten-node faces
//                                    and interior nodes of sixteen-node faces
//                                    fitted to the curved face edges
#pragma once

#include "core/mesh_tools/smooth_mesh.h"

void project_trim_hole_faces(SmoothWork& work);
void mark_feature_nodes(SmoothWork& work);
void propagate_interior_displacement(SmoothWork& work);
void place_face_interior_nodes(SmoothWork& work);
