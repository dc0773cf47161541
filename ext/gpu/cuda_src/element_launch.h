// Launchers of the element pipeline kernels (element_kernels.h), defined
// once for the host back end (element_launch.cpp) and once by nvcc
// (element_launch.cu includes the same file). Each queues its kernels on
// `stream` of the caller's current device and returns.
#pragma once

#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"

struct ElementKernelParams;
struct DampingKernelParams;
struct EnergyKernelParams;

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
// Stiffness damping on the default stream, each waiting for the device:
// the viscous stresses added to the stresses with the work of every point
// and its sums per chunk of elements (damping_chunk_count of them), and the
// viscous stresses taken out again.
void launch_kernel_stiffness_damping_add(const DampingKernelParams& p);
void launch_kernel_stiffness_damping_remove(const DampingKernelParams& p);
std::int64_t damping_chunk_count(std::int64_t elements);
// Point energies accumulated from stresses and increments: the pairwise
// sum while the point count fits the device's grid six times over (blocks
// of 192, else 384), else the serial sum.
void launch_kernel_compute_energy(const EnergyKernelParams& p, qgpu::Stream stream);
// Element energies from the point energies (types 1 .. 9; another type
// launches nothing), on the default stream; waits for the device.
void launch_kernel_sum_energy(const EnergyKernelParams& p);
