#include "ext/gpu/cuda_src/element_launch.h"

#include "ext/gpu/cuda_src/element_kernels.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kBlock = 256;
}  // namespace

void launch_element_kinematics(const ElementKernelParams& p, qgpu::Stream stream) {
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
  launch_items<ElementKernelParams, element_kernels::sum_forces>("kernel_sum_forces", p.node_count, kBlock, stream,
                                                                 p, __FILE__, __LINE__);
}

void launch_kernel_key_index(const ElementKernelParams& p, qgpu::Stream stream) {
  launch_items<ElementKernelParams, element_kernels::key_index>("kernel_key_index", p.elements * p.nodes, kBlock,
                                                                stream, p, __FILE__, __LINE__);
}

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
