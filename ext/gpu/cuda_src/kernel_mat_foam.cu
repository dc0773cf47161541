// The nvcc build of the foam material kernel.
#include "ext/gpu/cuda_src/kernel_mat_foam.cpp"
