/*
 * Binds each per-item body of the nodal update to an item count and a block size and hands it to
 * launch_items with the shared parameter record. The force spread depends on order: fill keys and
 * values, sort them by key, invert the sort into slot positions, write the shares, then sum per
 * node. The sort and the node runs are left to the caller.
 */
#include "ext/gpu/cuda_src/nodal_update_launch.h"

#include "ext/gpu/cuda_src/nodal_update_kernels.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kGroupBlock = 128;  // hexahedra and faces per block
constexpr unsigned kSlotBlock = 256;
constexpr unsigned kNodeBlock = 512;
}  // namespace

void launch_kernel_internal_nodes(const NodalUpdateParams& p, qgpu::Stream stream) {
  launch_items<NodalUpdateParams, timeint::internal_nodes>("kernel_internal_nodes", p.hexc_count, kGroupBlock, stream,
                                                           p, __FILE__, __LINE__);
}

void launch_kernel_face_nodes(const NodalUpdateParams& p, qgpu::Stream stream) {
  launch_items<NodalUpdateParams, timeint::face_nodes>("kernel_face_nodes", p.face_count, kGroupBlock, stream, p,
                                                       __FILE__, __LINE__);
}

void launch_kernel_key_index_nodes_faces(const NodalUpdateParams& p) {
  // The two launches fill disjoint ranges: with 2 hexahedra and 3 faces, slots 0 to 127 and 128 to
  // 175.
  launch_items<NodalUpdateParams, acceleration::key_index_nodes>("kernel_key_index_nodes", 64 * p.hexc_count,
                                                                 kSlotBlock, nullptr, p, __FILE__, __LINE__);
  launch_items<NodalUpdateParams, acceleration::key_index_faces>("kernel_key_index_faces", 16 * p.face_count,
                                                                 kSlotBlock, nullptr, p, __FILE__, __LINE__);
}

// Inverts the sorted values, so it must follow the sort: values {2, 0, 1} give positions {1, 2,
// 0}.
void launch_kernel_slot_positions(const NodalUpdateParams& p) {
  launch_items<NodalUpdateParams, acceleration::slot_positions>(
      "kernel_slot_positions", 64 * p.hexc_count + 16 * p.face_count, kSlotBlock, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_internal(const NodalUpdateParams& p, qgpu::Stream stream) {
  launch_items<NodalUpdateParams, acceleration::internal>("kernel_internal", 64 * p.hexc_count, kSlotBlock, stream,
                                                          p, __FILE__, __LINE__);
}

void launch_kernel_cubic_face(const NodalUpdateParams& p, qgpu::Stream stream) {
  // Items count from 0 within the face list; the body adds 64 * hexc_count to reach the slot.
  launch_items<NodalUpdateParams, acceleration::cubic_face>("kernel_cubic_face", 16 * p.face_count, kSlotBlock,
                                                            stream, p, __FILE__, __LINE__);
}

// Needs the shares of both slot groups complete, since a node's run can mix them.
void launch_acceleration_kernel_sum_forces(const NodalUpdateParams& p) {
  launch_items<NodalUpdateParams, acceleration::sum_forces>("kernel_sum_forces", p.node_count, kNodeBlock, nullptr, p,
                                                            __FILE__, __LINE__);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}

// The count comes separately because p describes one chunk; p.node_count is not read here.
void launch_kernel_regular_mass_scaling(const NodalUpdateParams& p, std::int64_t count, qgpu::Stream stream) {
  launch_items<NodalUpdateParams, mass_scaling::regular_mass_scaling>("kernel_regular_mass_scaling", count, 256,
                                                                      stream, p, __FILE__, __LINE__);
}
