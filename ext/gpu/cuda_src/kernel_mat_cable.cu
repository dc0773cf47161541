// The nvcc build of the cable material kernel.
#include "ext/gpu/cuda_src/kernel_mat_cable.cpp"
