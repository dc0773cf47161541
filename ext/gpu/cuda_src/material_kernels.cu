// The nvcc build of the driver table.
#include "ext/gpu/cuda_src/material_kernels.cpp"
