// The nvcc build of the regularisation kernel.
#include "ext/gpu/cuda_src/kernel_regularization.cpp"
