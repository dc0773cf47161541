// The nvcc build of the hybrix material kernel.
#include "ext/gpu/cuda_src/kernel_mat_hybrix.cpp"
