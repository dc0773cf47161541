// The nvcc build of the element kernel launchers: the same source as the
// host back end, compiled for the device.
#include "ext/gpu/cuda_src/element_launch.cpp"
