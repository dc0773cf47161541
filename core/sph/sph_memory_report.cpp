// The SPH row of the memory report: the particle engine keeps its buffers
// outside the memory pools, so the pools' figure does not hold them.
#include <cstdint>

#include "core/sph/sph_stage.h"
#include "ext/module_sph/cplus/sph2d_driver.h"
#include "ext/module_sph/cplus/sph_bridge.h"

int sph_module_memory_mb() {
  std::int32_t mb = 0;
  sph_fluid_memory_mb(&mb);
  sph2d_memory_mb(&mb);
  return mb;
}
