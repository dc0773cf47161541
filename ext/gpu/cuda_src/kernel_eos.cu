// The nvcc build of the equation-of-state kernel.
#include "ext/gpu/cuda_src/kernel_eos.cpp"
