// The nvcc build of the MAT_CONCRETE_2018 material kernel.
#include "ext/gpu/cuda_src/kernel_mat_concrete.cpp"
