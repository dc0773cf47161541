// Launchers of the particle-surface contact kernels, one source for both
// back ends (particle_contact_launch.cu compiles it with nvcc): every body
// of particle_contact_kernels.h runs through launch_bounded_items, one item per
// thread in blocks of 256.
#include "ext/gpu/cuda_src/particle_contact_launch.h"

#include "ext/gpu/runtime/qgpu_launch.h"
#include "ext/gpu/runtime/gpu_checks.h"

using namespace particles_contact;

namespace {

// Each launcher packs its arguments into the parameter struct of one kernel body and starts that
// body over a count of particles, faces or nodes. Where a result array must start from zero, the
// clear is queued on the same stream just ahead of the kernel, so stream order alone keeps the two
// apart. Results pass between launchers through device arrays: the candidates and counts written
// by the collision step feed the fine search, whose slot_forces are then read by the face force
// step. Launchers that take a stream do not wait here, so their buffers must stay allocated until
// that stream has run; the forces key launcher takes none and waits for the device.
constexpr unsigned kBlock = 256;

// Queues a byte-wise clear to zero. The line number comes from the caller, so a failed check
// points at the clear that failed and not at this helper.
void zero_async(void* pointer, std::int64_t bytes, qgpu::Stream stream, int line) {
  // An empty array gives 0 bytes and makes no runtime call. Testing the signed value first also
  // keeps a negative size from turning into a huge size_t.
  if (bytes > 0)
    check_cuda_call(qgpu::memset_async(pointer, 0, static_cast<std::size_t>(bytes), stream), __FILE__, line);
}

}  // namespace

void launch_particles_contact_kernel_calculate_hash(std::uint32_t* hash, std::uint32_t* index,
                                                    const contact::Float4* boxes, const std::int32_t* active,
                                                    const ParticleContactParams& cparams, std::uint32_t count,
                                                    qgpu::Stream stream) {
  // count goes into the struct for the kernel body to use and is also the number of items
  // launched, so the two must agree.
  const HashParams p{hash, index, boxes, active, cparams, count};
  launch_bounded_items<HashParams, kernel_calculate_hash, kBlock>("particles_contact::kernel_calculate_hash", count,
                                                                  stream, p, __FILE__, __LINE__);
}

void launch_particles_contact_kernel_collision(
    const std::uint32_t* start, const std::uint32_t* end, const contact::Int4* corners, const contact::Float2* crv,
    const contact::Float4* normals, const contact::Float4* boxes, const contact::Float4* coordinates,
    std::int32_t* candidates, std::uint32_t* counts, const std::uint32_t* skip, const contact::Float4* positions,
    const contact::Float4* reference_positions, const contact::Float4* velocities, const float* depths,
    const std::uint32_t* sorted_ids, std::uint32_t particles, std::uint32_t limit, float half_tolerance,
    const ParticleContactParams& cparams, qgpu::Stream stream) {
  // The struct is filled by position. Neighbours such as start and end, or positions and
  // reference_positions, share a type, so swapping two of them still compiles and silently feeds
  // the kernel the wrong array. Keep this list in step with the member order of CollisionParams.
  const CollisionParams p{start,       end,        corners,    crv,       normals,   boxes,
                          coordinates, candidates, counts,     skip,      positions, reference_positions,
                          velocities,  depths,     sorted_ids, particles, limit,     half_tolerance,
                          cparams};
  launch_bounded_items<CollisionParams, kernel_collision, kBlock>("particles_contact::kernel_collision", particles,
                                                                  stream, p, __FILE__, __LINE__);
}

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
    std::uint32_t faces, std::uint32_t particles, std::uint32_t limit, const ParticleContactParams& cparams,
    qgpu::Stream stream) {
  // slot_forces holds two Float4 per particle, so 100 particles clear 200 entries. This has to be
  // queued before the launch: placed after it, the clear would erase the new forces. The other
  // writable arrays, such as depths, keys and values, are not cleared here and keep their old
  // contents wherever the kernel does not write.
  zero_async(slot_forces, 2 * std::int64_t{particles} * std::int64_t{sizeof(contact::Float4)}, stream, __LINE__);
  const FineSearchParams p{candidates,
                           counts,
                           face_nodes,
                           polygon_face_start,
                           corners,
                           polygon_face,
                           polygon_type,
                           polygon_element,
                           parloc,
                           normals,
                           coordinates,
                           previous_coordinates,
                           skip,
                           positions,
                           reference_positions,
                           velocities,
                           reference_velocities,
                           particle_force,
                           depths,
                           keys,
                           values,
                           slot_forces,
                           internal_energy,
                           stiffness_rate,
                           grid,
                           tolerance,
                           friction,
                           penalty,
                           faces,
                           particles,
                           limit,
                           cparams};
  launch_bounded_items<FineSearchParams, kernel_fine_search, kBlock>("particles_contact::kernel_fine_search", particles,
                                                                     stream, p, __FILE__, __LINE__);
}

void launch_kernel_face_force(const std::uint32_t* start, const std::uint32_t* end, const std::uint32_t* values,
                              const std::uint32_t* face_type, const std::uint32_t* entry_position,
                              contact::Float4* entry_forces, const contact::Float4* slot_forces, const float* depths,
                              const std::uint32_t* output_index, contact::Float4* impulse1, contact::Float4* impulse2,
                              contact::Float4* impulse3, contact::Float4* impulse4, float* face_depth,
                              std::uint32_t particles, std::uint32_t faces, const ParticleContactParams& cparams,
                              qgpu::Stream stream) {
  // Widened to 64 bits before multiplying, so the byte counts below cannot wrap in 32-bit
  // arithmetic for a large face count.
  const std::int64_t f = faces;
  const std::int64_t f4 = f * std::int64_t{sizeof(contact::Float4)};
  // Room for 16 Float4 per face, against one per face in each impulse array: 1000 faces clear
  // 16000 entries here and 1000 in each of impulse1 to impulse4.
  zero_async(entry_forces, 16 * f4, stream, __LINE__);
  zero_async(impulse1, f4, stream, __LINE__);
  zero_async(impulse2, f4, stream, __LINE__);
  zero_async(impulse3, f4, stream, __LINE__);
  zero_async(impulse4, f4, stream, __LINE__);
  // One float of 4 bytes per face. With zero faces, this clear and the five above are all skipped.
  zero_async(face_depth, f * 4, stream, __LINE__);
  // The inner braces gather the four impulse pointers into a single member, in the order 1 to 4.
  const FaceForceParams p{start,        end,         values, face_type,    entry_position,
                          entry_forces, slot_forces, depths, output_index, {impulse1, impulse2, impulse3, impulse4},
                          face_depth,   particles,   faces,  cparams};
  launch_bounded_items<FaceForceParams, kernel_face_force, kBlock>("particles_contact::kernel_face_force", faces,
                                                                   stream, p, __FILE__, __LINE__);
}

void launch_kernel_sum_force(const std::uint32_t* start, const std::uint32_t* end, const contact::Float4* entries,
                             double* node_forces, std::uint32_t nodes, qgpu::Stream stream) {
  // Runs one item per node. node_forces is not cleared here, unlike the outputs of the face force
  // step, so an element the kernel leaves unwritten keeps its earlier value.
  const SumForceParams p{start, end, entries, node_forces, nodes};
  launch_bounded_items<SumForceParams, kernel_sum_force, kBlock>("particles_contact::kernel_sum_force", nodes, stream,
                                                                 p, __FILE__, __LINE__);
}

void launch_kernel_forces_key_index(std::uint32_t* keys, std::uint32_t* values, const std::uint32_t* face_nodes,
                                    const std::uint32_t* face_start, const std::uint32_t* face_type,
                                    std::uint32_t sentinel, std::uint32_t faces) {
  const ForcesKeyParams p{keys, values, face_nodes, face_start, face_type, sentinel, faces};
  // The null stream selects the default stream, as this launcher has no stream parameter.
  launch_bounded_items<ForcesKeyParams, kernel_forces_key_index, kBlock>("particles_contact::kernel_forces_key_index",
                                                                         faces, nullptr, p, __FILE__, __LINE__);
  // Blocks the host until the device has finished, so keys and values are complete on return. It
  // waits for work on the device's other streams too, and it runs even when faces is zero.
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}
