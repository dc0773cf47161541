// The nvcc build of the Johnson-Cook material kernel.
#include "ext/gpu/cuda_src/kernel_mat_jc.cpp"
