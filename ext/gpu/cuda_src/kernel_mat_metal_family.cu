// The nvcc build of the steps the metal-family drivers share.
#include "ext/gpu/cuda_src/kernel_mat_metal_family.cpp"
