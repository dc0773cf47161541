// The nvcc build of the metal material kernel.
#include "ext/gpu/cuda_src/kernel_mat_metal.cpp"
