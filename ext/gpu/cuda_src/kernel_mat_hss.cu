// The nvcc build of the HSS material kernel.
#include "ext/gpu/cuda_src/kernel_mat_hss.cpp"
