// The nvcc build of the tissue dispersed material kernel.
#include "ext/gpu/cuda_src/kernel_mat_tissue_dispersed.cpp"
