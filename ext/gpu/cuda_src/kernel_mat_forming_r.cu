// The nvcc build of the forming material kernel with R-values.
#include "ext/gpu/cuda_src/kernel_mat_forming_r.cpp"
