// Mesh transforms of model set-up: "*TRANSFORM_MESH_CARTESIAN" moves the
// nodes of an entity along the three axes of a local system by curves or
// functions of each node's local position; "*TRANSFORM_MESH_CYLINDRICAL"
// treats the first local axis as the axis of a tube and moves its nodes
// radially (one function for the inner surface, one for the outer), along
// the axis and turns them about it. All commands of both keywords run in
// ascending TRANSFORMATION ID, each on the positions the previous ones left,
// after the node tables and the global face list exist and before the
// redistribution, the higher-order nodes and the smoothing; the report block
// is "[ TRANSFORM MESH ]". An applied record keeps a negated ID.
//
// Point variables the functions read: "x", "y", "z", "R", "theta", "X", "Y",
// "Z" (the cylindrical command gives "z" and "Z" the axial coordinate).
#pragma once

#include <cstdint>

#include "core/mesh_tools/mesh_edit_services.h"

void setup_transform_mesh(const MeshEditServices& services);

// One stored record: its eight integers, its 160-character title and its
// number among the records of its keyword (the sub-id of its messages).
void transform_mesh_cartesian(std::int32_t* record, const char* title, int number, const MeshEditServices& services);
void transform_mesh_cylindrical(std::int32_t* record, const char* title, int number,
                                const MeshEditServices& services);

// Angle of the point (b, c) about the axis in degrees, from the second axis
// towards the third, in [-180, 180); 0 on the axis.
double axis_angle_degrees(double b, double c);
