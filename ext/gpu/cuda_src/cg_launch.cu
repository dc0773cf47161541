// The nvcc build of the conjugate-gradient kernel launchers: the same source
// as the host back end, compiled for the device.
#include "ext/gpu/cuda_src/cg_launch.cpp"
