// Whether the curves a brittle or pressure-dependent material reads can be
// evaluated on the devices: the host's curve tables handed to the check of
// the model kernels (a curve given by a function keeps the material on the
// host).
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"
#include "ext/gpu/public/gpu_material_bridge.h"

bool gpu_material_curves_on_device(int code, const double* parm) {
  if (parm == nullptr) return true;
  const bool tables =
      !named_array_empty(POOL_I, named_slot::ip_lc_idat) && !named_array_empty(POOL_R, named_slot::ip_lc_val);
  if (!tables) return geo_curves_on_device(code, parm, nullptr, nullptr, 0);
  return geo_curves_on_device(code, parm, pool_i + ip_lc_idat, pool_r + ip_lc_val,
                              named_array_length(POOL_I, named_slot::ip_lc_idat) / 10);
}
