// The nvcc build of the fabric material kernel.
#include "ext/gpu/cuda_src/kernel_mat_fabric.cpp"
