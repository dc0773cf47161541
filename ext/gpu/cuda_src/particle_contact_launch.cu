// The nvcc build of the particle-surface contact launchers: the same source
// as the host back end, compiled for the device.
#include "ext/gpu/cuda_src/particle_contact_launch.cpp"
