// Surface growth over the external faces of the mesh from a seed, and the
// external face nearest to a point. The seed geometries of the geometry
// objects select a smooth patch of the skin with these: the selection grows
// from face to neighbouring external face while the surface bends by less
// than an angle between a face and the face it was reached from, so a sharp
// edge stops it and a gently curved surface is followed all around.
#pragma once

#include <cstdint>

inline constexpr int kSurfaceResultNodes = 12;
inline constexpr int kSurfaceResultFaces = 13;
inline constexpr int kSeedByNodes = 0;
inline constexpr int kSeedByFace = 1;

// Grows the selection from the seed and writes the result:
//   seed_mode 0: seed[0], seed[1] are node user IDs (seed[1] 0 for one node);
//                the seed faces are the external faces holding the node(s);
//                none is input error " Seed nodes must belong to the same
//                face" in the current message context, which ends the run
//   seed_mode 1: seed[0] is a face index
//   angle: largest bend in degrees between neighbouring faces (0: 45)
//   result_kind 12: result[n - 1] = 1 for every node of a selected face (other
//                   entries untouched); 13: result[f - 1] = 1 or 0 per face
//   face_scratch: one entry per face, the growth's working flags
void grow_surface_from_seed(const std::int32_t* seed, int result_kind, std::int32_t* result, double angle,
                            int seed_mode, std::int32_t* face_scratch);

// The face nearest to the point (point-triangle distance, a quadrilateral as
// the triangles (1, 2, 3) and (1, 3, 4)) among the candidates: the faces
// list[0 .. count - 1] with use_list 1, otherwise faces 1 .. count. Filters:
// external_only 1 skips faces not flagged in ip_face_ext; use_direction 1
// skips faces whose unit normal has a dot product below 0.3 with the unit
// direction (no filter for a zero direction). Returns the 1-based position
// of the face in the candidate order and its distance, or 0 and 1e20 when no
// face qualifies: the caller decides what that means.
int nearest_external_face(const double* point, const std::int32_t* list, int count, double& distance, int use_list,
                          int external_only, int use_direction, const double* direction);
