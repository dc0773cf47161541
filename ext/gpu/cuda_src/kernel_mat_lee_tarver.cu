// The nvcc build of the MAT_LEE_TARVER material kernel.
#include "ext/gpu/cuda_src/kernel_mat_lee_tarver.cpp"
