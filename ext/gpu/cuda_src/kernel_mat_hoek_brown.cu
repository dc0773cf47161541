// The nvcc build of the MAT_HOEK_BROWN material kernel.
#include "ext/gpu/cuda_src/kernel_mat_hoek_brown.cpp"
