// The nvcc build of the elastic material kernel.
#include "ext/gpu/cuda_src/kernel_mat_elastic.cpp"
