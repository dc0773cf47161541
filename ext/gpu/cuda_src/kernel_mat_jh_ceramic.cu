// The nvcc build of the MAT_JH_CERAMIC material kernel.
#include "ext/gpu/cuda_src/kernel_mat_jh_ceramic.cpp"
