// The nvcc build of the nodal-update kernel launchers: the same source as
// the host back end, compiled for the device.
#include "ext/gpu/cuda_src/nodal_update_launch.cpp"
