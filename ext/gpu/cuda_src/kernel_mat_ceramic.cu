// The nvcc build of the MAT_CERAMIC material kernel.
#include "ext/gpu/cuda_src/kernel_mat_ceramic.cpp"
