// The nvcc build of the Johnson-Cook field material kernel.
#include "ext/gpu/cuda_src/kernel_mat_jc_field.cpp"
