/*
 * Provides the steps that surround the brittle and pressure-dependent material kernels. The driver
 * copies the material record and the array pointers into one parameter record, launches the
 * model's kernel, then optionally reduces point results to element values and extracts outputs.
 * All of this goes on one stream, so each pass finds the results of the one before. A separate
 * check tells whether the curves a material reads can be evaluated on the device.
 */
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {

struct GeoElementParams {
  const std::int32_t* point_fail = nullptr;
  std::int32_t* elem_fail = nullptr;
  const double* bulk = nullptr;
  const double* decay = nullptr;
  double* record = nullptr;
  std::int64_t points = 1;
  GeoElementStore store;
};

// An element that has already failed keeps its flag and stiffness record. Points of an element are
// consecutive: with 8 per element, element 2 covers points 16 to 23.
QGPU_HD inline void geo_element(const GeoElementParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  const std::int64_t first = e * p.points;
  bool failed = false;
  double bulk = 0.0;
  for (std::int64_t k = 0; k < p.points; ++k) {
    failed = failed || p.point_fail[first + k] != 0;
    // The maximum starts at 0, so moduli 5, 9 and 7 give 9 and negative ones count as 0. With
    // none, the array is not read.
    if (p.store.bulk != GeoBulkStore::none) bulk = bulk < p.bulk[first + k] ? p.bulk[first + k] : bulk;
  }
  double* record = p.record + 6 * e;
  if (p.store.bulk == GeoBulkStore::largest || (p.store.bulk == GeoBulkStore::largest_set && bulk != 0.0))
    record[1] = bulk;
  // This takes the last point's value, not an extreme: with 8 points per element, element 1 reads
  // point 15.
  if (p.store.decay) record[3] = p.decay[first + p.points - 1];
  if (failed) p.elem_fail[e] = kGeoMaterialFailure;
}

}  // namespace

GeoKernelParams geo_kernel_params(const MaterialKernelArgs& a, const MaterialRunInfo& info, int history_length) {
  GeoKernelParams p;
  // The record is copied by value, so mat_parm must hold at least kGeoRecordReals values.
  for (int k = 0; k < kGeoRecordReals; ++k) p.block.parm[k] = a.mat_parm[k];
  p.block.damage = material_damage_block(a.mat_parm);
  p.block.dt = info.dt;
  p.block.time = info.time;
  p.point_fail = a.point_fail;
  p.elem_fail = a.elem_fail;
  p.curve_idat = a.curve_idat;
  p.curve_val = a.curve_val;
  p.strain = a.strain;
  p.strain_inc = a.strain_inc;
  p.stress = a.stress;
  p.history = a.history;
  p.vol = a.vol;
  p.vol0 = a.vol0;
  p.stiff_bulk = a.stiff_bulk;
  p.stiff_aux = a.stiff_aux;
  p.elem_stiffness = a.elem_stiffness;
  p.points_per_element = static_cast<std::int64_t>(info.points_per_element > 0 ? info.points_per_element : 1);
  p.history_length = history_length;
  return p;
}

void launch_kernel_mat_geo_element(const GeoKernelParams& p, GeoElementStore store, const MaterialRunInfo& info,
                                   qgpu::Stream stream) {
  const ElementBlock b = element_block(info.element_type);
  // A block size of 0 means there is nothing to launch for this element type; flags and stiffness
  // records then stay unchanged.
  if (b.block == 0) {
    check_cuda_kernel("kernel_mat_geo_element", __FILE__, __LINE__);
    return;
  }
  GeoElementParams e;
  e.point_fail = p.point_fail;
  e.elem_fail = p.elem_fail;
  e.bulk = p.stiff_bulk;
  e.decay = p.stiff_aux;
  e.record = p.elem_stiffness;
  e.points = p.points_per_element;
  e.store = store;
  // The division drops an incomplete last element: 20 points at 8 each give 2 elements.
  const auto elements = static_cast<std::int64_t>(info.points / static_cast<std::uint64_t>(p.points_per_element));
  launch_items<GeoElementParams, geo_element>("kernel_mat_geo_element", elements, b.block, stream, e, __FILE__,
                                              __LINE__);
}

void run_geo_model(GeoLauncher launch, const MaterialKernelArgs& a, const MaterialRunInfo& info,
                   qgpu::Stream stream, const GeoModelRun& run) {
  const GeoKernelParams p = geo_kernel_params(a, info, run.history_length);
  launch(p, info.points, stream);
  // The completion reads the point flags, moduli and decay factors, so it has to come after the
  // model's kernel.
  if (run.complete) launch_kernel_mat_geo_element(p, run.store, info, stream);
  if (run.outputs) launch_geo_outputs(a, info, run.code, stream);
}

void launch_geo_outputs(const MaterialKernelArgs& a, const MaterialRunInfo& info, int code, qgpu::Stream stream) {
  const auto c = static_cast<std::uint64_t>(code);
  launch_kernel_mat_extract_eps(a.eps_out, a.history, info.points, c, stream);
  if (info.damage_output != 0) launch_kernel_mat_extract_damage(a.damage_out, a.history, info.points, c, stream);
}

namespace {
// Record positions of the curves a model reads (0: end of the list).
struct GeoCurvePositions {
  int code;
  int positions[6];
};
constexpr GeoCurvePositions kGeoCurves[] = {
    {7, {7, 8, 9, 10, 0, 0}},   // granular: loading, strength, cohesion, lowest pressure
    {27, {7, 8, 31, 32, 0, 0}},  // granular with cap: crush, cohesion, E, nu
    {21, {26, 0, 0, 0, 0, 0}},   // HJC concrete: pressure curve
};
}  // namespace

// A code without a row in the table returns true, as no curve is checked for it. One unusable
// curve is enough to return false.
bool geo_curves_on_device(int code, const double* parm, const std::int32_t* idat, const double* val,
                          std::int64_t curves) {
  for (const GeoCurvePositions& c : kGeoCurves) {
    if (c.code != code) continue;
    for (const int position : c.positions) {
      if (position == 0) break;
      const std::int32_t k = block_integer(record_value(parm, position));
      if (k == 0) continue;
      // Curve number 0 was accepted above as no curve. With 3 curve records, numbers 1 to 3 go on
      // to the next test, while 4 or a negative number is refused before it could index the
      // tables.
      if (k < 0 || k > curves || idat == nullptr || val == nullptr) return false;
      if (!device_curve_usable(device_curve_record(idat, k), val)) return false;
    }
  }
  return true;
}
