// The nvcc build of the contact kernel launchers: the same source as the
// host back end, compiled for the device.
#include "ext/gpu/cuda_src/contact_launch.cpp"
