// The nvcc build of the bergstrom boyce material kernel.
#include "ext/gpu/cuda_src/kernel_mat_bergstrom_boyce.cpp"
