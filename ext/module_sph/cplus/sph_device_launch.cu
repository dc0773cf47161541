// The nvcc build of the SPH particle kernel launchers: the same source as
// the host back end, compiled for the device.
#include "ext/module_sph/cplus/sph_device_launch.cpp"
