// The nvcc build of the MAT_HJC_CONCRETE material kernel.
#include "ext/gpu/cuda_src/kernel_mat_hjc_concrete.cpp"
