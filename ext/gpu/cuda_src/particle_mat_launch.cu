// The nvcc build of the particle kernel launchers: the same source as the
// host back end, compiled for the device.
#include "ext/gpu/cuda_src/particle_mat_launch.cpp"
