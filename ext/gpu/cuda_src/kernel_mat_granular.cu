// The nvcc build of the MAT_GRANULAR material kernel.
#include "ext/gpu/cuda_src/kernel_mat_granular.cpp"
