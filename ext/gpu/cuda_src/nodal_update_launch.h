// Launchers of the nodal-update kernels (nodal_update_kernels.h), defined
// once for the host back end (nodal_update_launch.cpp) and once by nvcc
// (nodal_update_launch.cu includes the same file). Each queues its kernel
// on `stream` of the caller's current device (null: the default stream);
// a count of 0 launches nothing.
#pragma once

#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"

struct NodalUpdateParams;

// Coordinate increments of the internal nodes of the p.hexc_count
// hexahedra and of the interior nodes of the p.face_count listed faces.
void launch_kernel_internal_nodes(const NodalUpdateParams& p, qgpu::Stream stream);
void launch_kernel_face_nodes(const NodalUpdateParams& p, qgpu::Stream stream);
// Keys and values of the hexahedron-node slots and the face-list slots
// (default stream), and the sorted position of every slot after their sort.
void launch_kernel_key_index_nodes_faces(const NodalUpdateParams& p);
void launch_kernel_slot_positions(const NodalUpdateParams& p);
// Shares of the hexahedron-node slots and of the face-list slots.
void launch_kernel_internal(const NodalUpdateParams& p, qgpu::Stream stream);
void launch_kernel_cubic_face(const NodalUpdateParams& p, qgpu::Stream stream);
// Every node's shares added to its force (default stream), then a checked
// wait for the device.
void launch_acceleration_kernel_sum_forces(const NodalUpdateParams& p);
// Accelerations of `count` nodes (p.forces, p.masses and p.accelerations
// advanced to the chunk's first node).
void launch_kernel_regular_mass_scaling(const NodalUpdateParams& p, std::int64_t count, qgpu::Stream stream);
