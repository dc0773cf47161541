// The nvcc build of the shared kernels of the record models.
#include "ext/gpu/cuda_src/kernel_mat_record.cpp"
