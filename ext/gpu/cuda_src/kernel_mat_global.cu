// The nvcc build of the shared material kernels.
#include "ext/gpu/cuda_src/kernel_mat_global.cpp"
