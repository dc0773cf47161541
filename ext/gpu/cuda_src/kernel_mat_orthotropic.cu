// The nvcc build of the orthotropic material kernel.
#include "ext/gpu/cuda_src/kernel_mat_orthotropic.cpp"
