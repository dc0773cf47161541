// The nvcc build of the MAT_MMC material kernel.
#include "ext/gpu/cuda_src/kernel_mat_mmc.cpp"
