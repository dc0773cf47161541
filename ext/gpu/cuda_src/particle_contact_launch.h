// Launchers of the particle-surface contact kernels (bodies in
// particle_contact_kernels.h). Each launches one thread per item (polygons
// of the group, particles, boundary faces or nodes) in blocks of 256 and
// ends with check_cuda_kernel under the kernel's name. Both back ends
// launch them from one source (particle_contact_launch.cpp).
//
// The grid constants and time values of the step travel with every launch
// that reads them (`cparams`, by value: stream-ordered with the launch).
#pragma once

#include <cstdint>

#include "ext/gpu/cuda_src/particle_contact_kernels.h"
#include "ext/gpu/runtime/qgpu.h"

// Hashes the `count` polygons of one group (its sorted boxes and active
// flags) on the grid of `cparams`.
void launch_particles_contact_kernel_calculate_hash(std::uint32_t* hash, std::uint32_t* index,
                                                    const contact::Float4* boxes, const std::int32_t* active,
                                                    const particles_contact::ParticleContactParams& cparams,
                                                    std::uint32_t count, qgpu::Stream stream);

// Broad phase of one group for every particle.
void launch_particles_contact_kernel_collision(
    const std::uint32_t* start, const std::uint32_t* end, const contact::Int4* corners, const contact::Float2* crv,
    const contact::Float4* normals, const contact::Float4* boxes, const contact::Float4* coordinates,
    std::int32_t* candidates, std::uint32_t* counts, const std::uint32_t* skip, const contact::Float4* positions,
    const contact::Float4* reference_positions, const contact::Float4* velocities, const float* depths,
    const std::uint32_t* sorted_ids, std::uint32_t particles, std::uint32_t limit, float half_tolerance,
    const particles_contact::ParticleContactParams& cparams, qgpu::Stream stream);

// Fine phase and particle response; zeroes the slot forces (2 per particle)
// first on the stream.
void launch_particles_contact_kernel_fine_search(
    const std::int32_t* candidates, std::uint32_t* counts, const std::uint32_t* face_nodes,
    const std::uint32_t* polygon_face_start, const contact::Int4* corners, const std::int32_t* polygon_face,
    const std::uint32_t* polygon_type, const std::int32_t* polygon_element, const contact::Float2* parloc,
    const contact::Float4* normals, const contact::Float4* coordinates, const contact::Float4* previous_coordinates,
    const std::uint32_t* skip, contact::Float4* positions, const contact::Float4* reference_positions,
    contact::Float4* velocities,
    const contact::Float4* reference_velocities, contact::Float4* particle_force, float* depths, std::uint32_t* keys,
    std::uint32_t* values, contact::Float4* slot_forces, float* internal_energy, float* stiffness_rate,
    const particles_contact::GasNeighbourGrid& grid, float tolerance, float friction, float penalty,
    std::uint32_t faces, std::uint32_t particles, std::uint32_t limit,
    const particles_contact::ParticleContactParams& cparams, qgpu::Stream stream);

// Face forces, impulses and depths; zeroes the entry forces (16 per face),
// the four impulse arrays and the face depths first on the stream.
void launch_kernel_face_force(const std::uint32_t* start, const std::uint32_t* end, const std::uint32_t* values,
                              const std::uint32_t* face_type, const std::uint32_t* entry_position,
                              contact::Float4* entry_forces, const contact::Float4* slot_forces, const float* depths,
                              const std::uint32_t* output_index, contact::Float4* impulse1, contact::Float4* impulse2,
                              contact::Float4* impulse3, contact::Float4* impulse4, float* face_depth,
                              std::uint32_t particles, std::uint32_t faces,
                              const particles_contact::ParticleContactParams& cparams, qgpu::Stream stream);

// Node forces minus the sum of their face entries.
void launch_kernel_sum_force(const std::uint32_t* start, const std::uint32_t* end, const contact::Float4* entries,
                             double* node_forces, std::uint32_t nodes, qgpu::Stream stream);

// The 16 face-node keys and slot values of every boundary face (default
// stream; waits for the device).
void launch_kernel_forces_key_index(std::uint32_t* keys, std::uint32_t* values, const std::uint32_t* face_nodes,
                                    const std::uint32_t* face_start, const std::uint32_t* face_type,
                                    std::uint32_t sentinel, std::uint32_t faces);
