// The nvcc build of the MAT_CONCRETE material kernel.
#include "ext/gpu/cuda_src/kernel_mat_concrete_legacy.cpp"
