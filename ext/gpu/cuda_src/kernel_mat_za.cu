// The nvcc build of the Zerilli-Armstrong material kernel.
#include "ext/gpu/cuda_src/kernel_mat_za.cpp"
