// The nvcc build of the mooney rivlin material kernel.
#include "ext/gpu/cuda_src/kernel_mat_mooney_rivlin.cpp"
