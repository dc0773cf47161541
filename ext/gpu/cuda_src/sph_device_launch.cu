// The nvcc build of the SPH particle kernel launchers: the same source as
// the host back end, compiled for the device.
#include "ext/gpu/cuda_src/sph_device_launch.cpp"
