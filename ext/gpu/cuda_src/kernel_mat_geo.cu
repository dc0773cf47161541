// The nvcc build of the shared parts of the brittle and pressure-dependent
// material kernels.
#include "ext/gpu/cuda_src/kernel_mat_geo.cpp"
