// The nvcc build of the viscous foam material kernel.
#include "ext/gpu/cuda_src/kernel_mat_viscous_foam.cpp"
