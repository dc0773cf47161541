// The nvcc build of the MAT_GLASS material kernel.
#include "ext/gpu/cuda_src/kernel_mat_glass.cpp"
