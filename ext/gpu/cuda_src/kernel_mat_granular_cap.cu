// The nvcc build of the MAT_GRANULAR_CAP material kernel.
#include "ext/gpu/cuda_src/kernel_mat_granular_cap.cpp"
