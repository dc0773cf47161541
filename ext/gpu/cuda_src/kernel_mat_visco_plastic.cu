// The nvcc build of the visco-plastic and creep material kernels.
#include "ext/gpu/cuda_src/kernel_mat_visco_plastic.cpp"
