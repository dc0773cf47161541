// Launchers of the element pipeline kernels (element_kernels.h), defined
// once for the host back end (element_launch.cpp) and once by nvcc
// (element_launch.cu includes the same file). Each queues its kernels on
// `stream` of the caller's current device and returns.
#pragma once

#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"

struct ElementKernelParams;

// Jacobians, inverses, volumes, gradients and F of every point.
void launch_element_kinematics(const ElementKernelParams& p, qgpu::Stream stream);
// Polar decomposition and strain increment of every point, then the strain
// update (hexl: with the volumetric correction).
void launch_element_strains(const ElementKernelParams& p, qgpu::Stream stream);
// Element force vectors into the slots, then each node's slots subtracted
// from its force.
void launch_element_forces(const ElementKernelParams& p, qgpu::Stream stream);
// Keys and values of the element-node slots (before their sort).
void launch_kernel_key_index(const ElementKernelParams& p, qgpu::Stream stream);
// First and end slot of every node among the sorted keys.
void launch_kernel_find_node_start(const ElementKernelParams& p, qgpu::Stream stream);
// a[i] += b[i] for i < n.
void launch_kernel_vector_add(double* a, const double* b, std::int64_t n, qgpu::Stream stream);
