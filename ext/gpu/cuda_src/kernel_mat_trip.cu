// The nvcc build of the TRIP steel material kernel.
#include "ext/gpu/cuda_src/kernel_mat_trip.cpp"
