/*
 * Picks and queues the device kernels of the element pipeline: each launcher chooses a kernel
 * where there is a choice, sets how many items it runs over and the threads per block, and hands
 * the parameter block to launch_items. Kernels of one launcher share a stream, so a later one can
 * use what an earlier one wrote. Launchers that take a stream do not wait here; the two damping
 * launchers and the energy sum use the default stream and synchronize the device before returning.
 */
#include "ext/gpu/cuda_src/element_launch.h"

#include "ext/gpu/cuda_src/element_kernels.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kBlock = 256;
constexpr unsigned kDampingBlock = 192;
}  // namespace

void launch_element_kinematics(const ElementKernelParams& p, qgpu::Stream stream) {
  // Types 1 and 6 are tested before tangent_form, so their own kernels win whatever that test says
  // of them. The first three kernels run one item per element; the last runs one per point, so 100
  // elements of 8 points give 800 items. A kernel moved between branches needs its item count
  // changed with it.
  if (p.type == 1)
    launch_items<ElementKernelParams, element_kernels::kinematics_tetl>("kernel_dx_dxi_tet", p.elements, kBlock,
                                                                         stream, p, __FILE__, __LINE__);
  else if (p.type == 6)
    launch_items<ElementKernelParams, element_kernels::kinematics_hexc>("kernel_dx_dxi_hex", p.elements, kBlock,
                                                                         stream, p, __FILE__, __LINE__);
  else if (element_kernels::tangent_form(p.type))
    launch_items<ElementKernelParams, element_kernels::kinematics_tangent_form>("kernel_dx_dxi_tet", p.elements,
                                                                                 kBlock, stream, p, __FILE__, __LINE__);
  else
    launch_items<ElementKernelParams, element_kernels::kinematics_inverse_jacobian>(
        "kernel_dx_dxi_hex", p.elements * p.points, kBlock, stream, p, __FILE__, __LINE__);
}

void launch_element_strains(const ElementKernelParams& p, qgpu::Stream stream) {
  const std::int64_t points = p.elements * p.points;
  launch_items<ElementKernelParams, element_kernels::polar_increment>("kernel_polar", points, kBlock, stream, p,
                                                                      __FILE__, __LINE__);
  // Exactly one update follows the polar kernel. The first two kernels work on whole elements, the
  // plain addition on single points, hence the different item counts.
  if (p.type == 2 || p.type == 7)
    launch_items<ElementKernelParams, element_kernels::average_dilatation>("kernel_avg_dilatation", p.elements,
                                                                           kBlock, stream, p, __FILE__, __LINE__);
  else if (p.type == 3)
    launch_items<ElementKernelParams, element_kernels::tetq_pressure_pull>("kernel_avg_pressure", p.elements, kBlock,
                                                                           stream, p, __FILE__, __LINE__);
  else
    launch_items<ElementKernelParams, element_kernels::add_increment>("kernel_vector_add", points, kBlock, stream, p,
                                                                      __FILE__, __LINE__);
}

void launch_element_forces(const ElementKernelParams& p, qgpu::Stream stream) {
  launch_items<ElementKernelParams, element_kernels::internal_forces>("kernel_internal_forces", p.elements, kBlock,
                                                                      stream, p, __FILE__, __LINE__);
  // Runs over nodes, not elements, and must stay behind the force kernel on the same stream
  // because it gathers the slots that kernel fills.
  launch_items<ElementKernelParams, element_kernels::sum_forces>("kernel_sum_forces", p.node_count, kBlock, stream,
                                                                 p, __FILE__, __LINE__);
}

void launch_kernel_key_index(const ElementKernelParams& p, qgpu::Stream stream) {
  launch_items<ElementKernelParams, element_kernels::key_index>("kernel_key_index", p.elements * p.nodes, kBlock,
                                                                stream, p, __FILE__, __LINE__);
}

// The keys must already be sorted when this kernel runs, so the sort belongs between
// launch_kernel_key_index and this call. Both run over elements * nodes slots.
void launch_kernel_find_node_start(const ElementKernelParams& p, qgpu::Stream stream) {
  launch_items<ElementKernelParams, element_kernels::find_node_start>("kernel_find_node_start", p.elements * p.nodes,
                                                                     kBlock, stream, p, __FILE__, __LINE__);
}

void launch_kernel_vector_add(double* a, const double* b, std::int64_t n, qgpu::Stream stream) {
  VectorAddParams p;
  p.a = a;
  p.b = b;
  launch_items<VectorAddParams, vector_add_item>("kernel_vector_add", n, kBlock, stream, p, __FILE__, __LINE__);
}

void launch_kernel_stiffness_damping_add(const DampingKernelParams& p) {
  launch_items<DampingKernelParams, element_kernels::stiffness_damping_add>(
      "kernel_stiffness_damping_add", p.elements * p.points, kDampingBlock, nullptr, p, __FILE__, __LINE__);
  // Sums the work the previous launch left per point, so it has to follow it; one item handles one
  // chunk.
  launch_items<DampingKernelParams, element_kernels::damping_chunk_sum>(
      "kernel_damping_sum", damping_chunk_count(p.elements), kDampingBlock, nullptr, p, __FILE__, __LINE__);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}

void launch_kernel_stiffness_damping_remove(const DampingKernelParams& p) {
  launch_items<DampingKernelParams, element_kernels::stiffness_damping_remove>(
      "kernel_stiffness_damping_remove", p.elements * p.points, kDampingBlock, nullptr, p, __FILE__, __LINE__);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}

std::int64_t damping_chunk_count(std::int64_t elements) {
  // Division rounded up, so a partly filled last chunk still counts: one element more than a full
  // chunk gives 2. No elements give 0.
  return elements > 0 ? (elements + kDampingChunk - 1) / kDampingChunk : 0;
}

void launch_kernel_compute_energy(const EnergyKernelParams& p, qgpu::Stream stream) {
  const std::int64_t n = p.elements * p.points, grid = gpu_max_grid_size_x();
  // The limits are strict and grow with the block size. With a grid of 65535, fewer than 65535 *
  // 192 / 6 = 2097120 points run pairwise in blocks of 192, fewer than 4194240 in blocks of 384,
  // and the rest go to the serial kernel.
  if (n < grid * 192 / 6)
    launch_items<EnergyKernelParams, element_kernels::compute_energy_pairwise>(
        "kernel_compute_energy_parallel", n, 192, stream, p, __FILE__, __LINE__);
  else if (n < grid * 384 / 6)
    launch_items<EnergyKernelParams, element_kernels::compute_energy_pairwise>(
        "kernel_compute_energy_parallel", n, 384, stream, p, __FILE__, __LINE__);
  else
    launch_items<EnergyKernelParams, element_kernels::compute_energy>("kernel_compute_energy", n, 192, stream, p,
                                                                      __FILE__, __LINE__);
}

void launch_kernel_sum_energy(const EnergyKernelParams& p) {
  // Threads per block of each type (a whole number of elements per block).
  constexpr unsigned kBlock[9] = {192, 192, 160, 189, 320, 192, 348, 288, 224};
  // The test keeps type - 1 inside the nine entries and the divisor above zero. The local table
  // hides the file's kBlock of 256. Type 2 with 8 points gets 192 / 8 = 24 elements per block;
  // even the smallest entry with 64 points gives 160 / 64 = 2, so the block size never reaches
  // zero.
  if (p.type >= 1 && p.type <= 9 && p.points >= 1 && p.points <= 64)
    launch_items<EnergyKernelParams, element_kernels::sum_energy>(
        "kernel_sum_energy", p.elements, kBlock[p.type - 1] / static_cast<unsigned>(p.points), nullptr, p, __FILE__,
        __LINE__);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}
