// The device material kernels against the host material models and the
// shared material kernels on an emulated device: the Johnson-Cook and
// elastic kernels of every damage code on strain paths give the host's bits;
// stiffness reductions, element failure, strain erosion, elastic
// predictors, history copies, curves and regularisation give their values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/materials/elastic.h"
#include "core/materials/erosion.h"
#include "core/materials/stress_update.h"
#include "core/materials/johnson_cook.h"
#include "ext/gpu/cuda_src/device_curves.h"
#include "ext/gpu/cuda_src/kernel_eos.h"
#include "ext/gpu/cuda_src/kernel_mat_elastic.h"
#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/cuda_src/kernel_mat_jc.h"
#include "ext/gpu/cuda_src/kernel_regularization.h"
#include "ext/gpu/cuda_src/material_frame.h"
#include "ext/gpu/public/gpu_material_bridge.h"
#include "ext/gpu/runtime/qgpu.h"

namespace {

// A device copy of a host vector, freed with the object.
template <class T>
class DeviceVector {
 public:
  explicit DeviceVector(const std::vector<T>& host) : size_(host.size()) {
    void* d = nullptr;
    EXPECT_EQ(qgpu::malloc_device(&d, bytes()), 0);
    data_ = static_cast<T*>(d);
    EXPECT_EQ(qgpu::memcpy(data_, host.data(), bytes(), qgpu::CopyKind::HostToDevice), 0);
  }
  ~DeviceVector() { qgpu::free_device(data_); }
  DeviceVector(const DeviceVector&) = delete;
  DeviceVector& operator=(const DeviceVector&) = delete;
  T* get() const { return data_; }
  std::vector<T> host() const {
    EXPECT_EQ(qgpu::device_synchronize(), 0);
    std::vector<T> out(size_);
    EXPECT_EQ(qgpu::memcpy(out.data(), data_, bytes(), qgpu::CopyKind::DeviceToHost), 0);
    return out;
  }

 private:
  std::size_t bytes() const { return size_ * sizeof(T); }
  std::size_t size_ = 0;
  T* data_ = nullptr;
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// The increment of step k of a path: uniaxial stretch, simple shear, or a
// cyclic stretch reversing every 6 steps.
void path_increment(int path, int k, double* d) {
  for (int i = 0; i < 6; ++i) d[i] = 0.0;
  switch (path) {
    case 0: d[0] = 1.5e-3; d[1] = d[2] = -0.4e-3; break;
    case 1: d[3] = 3.0e-3; break;
    default: d[0] = ((k / 6) % 2 == 0 ? 2.0e-3 : -2.0e-3); break;
  }
}
constexpr const char* kPathNames[3] = {"uniaxial", "shear", "cyclic"};

// Damage parameters 1-9 that make every criterion active on the paths.
void set_damage(std::vector<double>& m, int code) {
  const double p[9] = {0.3, 0.5, 0.4, 0.01, 0.5, 1.0, 293.0, 1356.0, 0.0};
  m[80 - 1] = code;
  m[81 - 1] = 1.0;
  for (int k = 0; k < 9; ++k) m[82 - 1 + k] = p[k];
  if (code == 12) m[82 - 1 + 3] = 2.0;  // the Hosford-Coulomb exponent n
}

std::vector<double> jc_record(int code) {
  std::vector<double> m(100, 0.0);
  m[0] = 8960.0;
  m[1] = 124e9;
  m[2] = 0.34;
  const double values[] = {90e6, 292e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0, 383.0, 0.9, 1.0, 1.0, 1.0};
  for (int k = 0; k < 13; ++k) m[7 - 1 + k] = values[k];
  m[43 - 1] = 46.27e9;
  m[44 - 1] = 129.2e9;
  set_damage(m, code);
  return m;
}

std::vector<double> elastic_record(int code) {
  std::vector<double> m(100, 0.0);
  m[0] = 7850.0;
  m[1] = 2.1e11;
  m[2] = 0.3;
  m[7 - 1] = 0.5;
  m[8 - 1] = 20.0;
  m[9 - 1] = 2.0e3;
  m[10 - 1] = 1.0e-6;
  m[43 - 1] = 80.77e9;
  m[44 - 1] = 175e9;
  set_damage(m, code);
  return m;
}

// Criterion 4 refuses shear strains (the set-up refuses it for solids).
bool path_allowed(int code, int path) { return !(code == 4 && path == 1); }

// The Johnson-Cook kernel of each damage code against the host model, step
// by step on each strain path: stress, history and the failed point, bit
// for bit.
TEST(GpuMaterialKernels, JohnsonCookKernelOfEveryDamageCodeIsTheHostModel) {
  constexpr double kDt = 1e-6;
  for (int code = 0; code < kDamageCodes; ++code) {
    for (int path = 0; path < 3; ++path) {
      if (!path_allowed(code, path)) continue;
      const std::vector<double> m = jc_record(code);
      double strain[6] = {}, inc[6], host_t[6] = {}, dev_t[6] = {};
      double host_h[kJcHistoryLength] = {0.0, 0.0, 293.0, 0.0, 0.0, 90e6, 90e6};
      double dev_h[kJcHistoryLength];
      std::memcpy(dev_h, host_h, sizeof(host_h));
      std::int32_t host_nf = 0, point_fail = 0, elem_fail = 0;
      JcKernelParams p;
      p.block.c = jc_constants(m.data());
      p.block.damage = material_damage_block(m.data());
      p.block.dt = kDt;
      p.point_fail = &point_fail;
      p.elem_fail = &elem_fail;
      p.stress = dev_t;
      p.strain = strain;
      p.strain_inc = inc;
      p.history = dev_h;
      MaterialStepValues step;
      step.dt = kDt;
      for (int k = 0; k < 30; ++k) {
        path_increment(path, k, inc);
        for (int i = 0; i < 6; ++i) strain[i] += inc[i];
        host_nf = 0;
        update_mat_jc(strain, inc, host_t, host_nf, host_h, m.data(), step);
        ASSERT_TRUE(with_damage_code(code, [&](auto d) { material::kernel_mat_jc<decltype(d)::value>(p, 0); }));
        for (int i = 0; i < 6; ++i)
          ASSERT_TRUE(same_bits(host_t[i], dev_t[i])) << "code " << code << " " << kPathNames[path] << " step " << k;
        for (int i = 0; i < kJcHistoryLength; ++i)
          ASSERT_TRUE(same_bits(host_h[i], dev_h[i])) << "code " << code << " " << kPathNames[path] << " slot " << i;
        if (host_nf > 0) EXPECT_EQ(point_fail, 1) << "code " << code;
      }
      // The paths load every point into plasticity.
      EXPECT_GT(dev_h[0], 0.0) << kPathNames[path];
    }
  }
}

// The elastic kernel (every option on) of each damage code against the host
// model: stress, history, moduli and the viscosity factor.
TEST(GpuMaterialKernels, ElasticKernelOfEveryDamageCodeIsTheHostModel) {
  constexpr double kDt = 1e-6;
  for (int code = 0; code < kDamageCodes; ++code) {
    for (int path = 0; path < 3; ++path) {
      if (!path_allowed(code, path)) continue;
      const std::vector<double> m = elastic_record(code);
      double strain[6] = {}, inc[6], host_t[6] = {}, dev_t[6] = {};
      double host_h[kElasticHistoryLength] = {0, 0, 0, 0, 0, 0, 293.0, 0, 0, 0};
      double dev_h[kElasticHistoryLength];
      std::memcpy(dev_h, host_h, sizeof(host_h));
      std::int32_t point_fail = 0, elem_fail = 0;
      double bulk = 0.0, shear = 0.0, aux = 0.0;
      ElasticKernelParams p;
      p.block.c = elastic_constants(m.data());
      p.block.damage = material_damage_block(m.data());
      p.block.dt = kDt;
      p.point_fail = &point_fail;
      p.elem_fail = &elem_fail;
      p.strain = strain;
      p.strain_inc = inc;
      p.stress = dev_t;
      p.history = dev_h;
      p.stiff_bulk = &bulk;
      p.stiff_shear = &shear;
      p.stiff_aux = &aux;
      MaterialStepValues step;
      step.dt = kDt;
      for (int k = 0; k < 30; ++k) {
        path_increment(path, k, inc);
        for (int i = 0; i < 6; ++i) strain[i] += inc[i];
        std::int32_t nf = 0;
        double s1 = 0.0, s2 = 0.0, s4 = 0.0;
        update_mat_elastic(strain, inc, host_t, nf, host_h, m.data(), s1, s2, s4, step);
        ASSERT_TRUE(
            with_damage_code(code, [&](auto d) { material::kernel_mat_elastic<decltype(d)::value>(p, 0); }));
        for (int i = 0; i < 6; ++i)
          ASSERT_TRUE(same_bits(host_t[i], dev_t[i])) << "code " << code << " " << kPathNames[path] << " step " << k;
        for (int i = 0; i < kElasticHistoryLength; ++i) ASSERT_TRUE(same_bits(host_h[i], dev_h[i])) << code;
        EXPECT_TRUE(same_bits(s1, shear) && same_bits(s2, bulk) && same_bits(s4, aux)) << code;
        if (nf > 0) EXPECT_EQ(point_fail, 1) << code;
      }
    }
  }
}

// A failed element's points keep stress and history; an instance outside
// 0 .. 15 is none.
TEST(GpuMaterialKernels, FailedElementsAndUnknownDamageCodesAreLeftAlone) {
  const std::vector<double> m = jc_record(0);
  double strain[6] = {0.01, 0, 0, 0, 0, 0}, inc[6] = {0.01, 0, 0, 0, 0, 0}, t[6] = {1, 2, 3, 4, 5, 6};
  double h[kJcHistoryLength] = {0.5, 0, 293, 0, 0, 90e6, 90e6};
  std::int32_t point_fail = 0, elem_fail = 2;
  JcKernelParams p;
  p.block.c = jc_constants(m.data());
  p.block.dt = 1e-6;
  p.point_fail = &point_fail;
  p.elem_fail = &elem_fail;
  p.stress = t;
  p.strain = strain;
  p.strain_inc = inc;
  p.history = h;
  material::kernel_mat_jc<0>(p, 0);
  EXPECT_EQ(t[0], 1.0);
  EXPECT_EQ(h[0], 0.5);
  for (const int code : {-1, 16, 99}) EXPECT_FALSE(with_damage_code(code, [](auto) {})) << code;
  const struct {
    double x;
    std::int32_t expected;
  } integers[] = {{2.5, 3}, {-0.5, 0}, {-1.5, -1}, {15.4999, 15}, {std::nan(""), -1}, {1e300, -1}};
  for (const auto& c : integers) EXPECT_EQ(block_integer(c.x), c.expected) << c.x;
}

// The driver table lists elastic and Johnson-Cook with their traits; a
// code without a device model has none.
TEST(GpuMaterialKernels, DriverTableAndTraits) {
  ASSERT_NE(material_kernel(1), nullptr);
  ASSERT_NE(material_kernel(2), nullptr);
  EXPECT_EQ(material_kernel(4), nullptr);
  EXPECT_EQ(material_kernel(0), nullptr);
  const MaterialGpuTraits elastic = material_traits(1), jc = material_traits(2), none = material_traits(77);
  EXPECT_TRUE(elastic.writes_stiffness && elastic.has_temperature);
  EXPECT_EQ(elastic.temperature_slot, 6);
  EXPECT_FALSE(jc.writes_stiffness);
  EXPECT_EQ(jc.temperature_slot, 2);
  EXPECT_TRUE(none.has_temperature);
  EXPECT_FALSE(none.writes_stiffness);
  // Every slot lies inside its history.
  for (const MaterialHistorySlots& r : kMaterialHistorySlots)
    for (const int s : {r.damage, r.damage_split, r.plastic_strain, r.temperature}) EXPECT_LT(s, r.length) << r.code;
}

// Which materials the devices update: a device model with the host's
// history length, a damage code of 0 .. 15 and no damage parameter taken
// from a field; the host updates every other one.
TEST(GpuMaterialKernels, MaterialsTheDevicesUpdate) {
  std::vector<double> jc = jc_record(1), odd_code = jc_record(0), field = jc_record(1);
  odd_code[80 - 1] = 16.0;
  field[60 - 1 + 2] = 3.0;  // damage parameter 3 from field 3
  const struct {
    const char* name;
    int code, history;
    const double* parm;
    bool expected;
  } cases[] = {{"elastic", 1, 10, nullptr, true},        {"jc with damage", 2, 7, jc.data(), true},
               {"jc, other history", 2, 8, jc.data(), false}, {"rigid", 4, 1, nullptr, false},
               {"no model", 8, 36, nullptr, false},       {"damage code 16", 2, 7, odd_code.data(), false},
               {"field damage", 2, 7, field.data(), false}};
  for (const auto& c : cases) EXPECT_EQ(gpu_material_on_device(c.code, c.history, c.parm), c.expected) << c.name;
}

// Per-element reductions of hexl/hexq values into the stiffness record.
TEST(GpuMaterialKernels, StiffnessReductionsPerElement) {
  qgpu::set_device(0);
  const double nan = std::nan("");
  const struct {
    const char* name;
    std::vector<double> values;  // one hexl element
    double max, min;
  } cases[] = {{"plain", {1, 5, 3, 2, 4, 9, 7, 6}, 9, 1},
               {"one NaN", {1, 5, nan, 2, 4, 9, 7, 6}, 9, 1},
               {"first NaN", {nan, 5, 3, 2, 4, 9, 7, 0.5}, 9, 0.5}};
  for (const auto& c : cases) {
    const DeviceVector<double> v(c.values);
    const DeviceVector<double> record(std::vector<double>(6, -1.0));
    launch_kernel_mat_stiff_max(v.get(), record.get(), 1, 8, 8, 2, nullptr);
    launch_kernel_mat_stiff_min(v.get(), record.get(), 3, 8, 8, 2, nullptr);
    const std::vector<double> r = record.host();
    EXPECT_EQ(r[1], c.max) << c.name;
    EXPECT_EQ(r[3], c.min) << c.name;
    EXPECT_EQ(r[0], -1.0) << c.name;
  }
  // hexq: the relaxation factor is the first point's, not the largest.
  std::vector<double> shear(27, 1.0), bulk(27, 2.0), relax(27, 0.9);
  shear[13] = 3.0;
  bulk[26] = 5.0;
  relax[0] = 0.25;
  const DeviceVector<double> g(shear), k(bulk), x(relax), record(std::vector<double>(6, 0.0));
  launch_kernel_mat_stiff_max_elastic(g.get(), k.get(), x.get(), record.get(), 27, 27, 4);
  const std::vector<double> r = record.host();
  EXPECT_EQ(r[0], 3.0);
  EXPECT_EQ(r[1], 5.0);
  EXPECT_EQ(r[3], 0.25);
}

// Point failure to element failure: at least max(1, P / 4) failed points.
TEST(GpuMaterialKernels, ElementFailsWithAQuarterOfItsPoints) {
  qgpu::set_device(0);
  const struct {
    int type, points, failed, flag, expected;
  } cases[] = {{2, 8, 1, 0, 0},   {2, 8, 2, 0, 4},   {1, 1, 1, 0, 4},   {6, 64, 15, 0, 0}, {6, 64, 16, 0, 4},
               {4, 27, 6, 0, 4},  {4, 27, 5, 0, 0},  {9, 28, 7, 0, 4},  {2, 8, 8, 2, 2},   {0, 8, 8, 0, 0},
               {10, 8, 8, 0, 0}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> pf(static_cast<std::size_t>(c.points), 0);
    for (int k = 0; k < c.failed; ++k) pf[static_cast<std::size_t>(k)] = 1;
    const DeviceVector<std::int32_t> point_fail(pf), elem_fail(std::vector<std::int32_t>{c.flag});
    launch_kernel_mat_check_failure(point_fail.get(), elem_fail.get(), c.points, c.points, c.type);
    EXPECT_EQ(elem_fail.host()[0], c.expected) << "type " << c.type << ", " << c.failed << " failed";
  }
}

namespace {
int host_erosion_code = 0;
void record_host_erosion(int, int, int code) { host_erosion_code = code; }
}  // namespace

// Geometric and volumetric strain erosion of two-point elements on the
// device and on the host give the same code: the limits by magnitude, an
// infinite strain at the limit, compression past a positive volumetric
// limit, a strain whose square overflows at the limit, and the first
// offending point in point order deciding.
TEST(GpuMaterialKernels, StrainErosionCodesAreTheHostCodes) {
  qgpu::set_device(0);
  const double nan = std::nan("");
  const struct {
    bool volumetric;
    double limit, first_e11, second_e11;
    std::int32_t flag, expected;
  } cases[] = {{false, 0.39, 0.6, 0.0, 0, 2},   {false, 0.41, 0.6, 0.0, 0, 0},   {false, -0.39, 0.0, 0.6, 0, 2},
               {false, 0.41, 0.0, nan, 0, 5},   {false, 0.41, 1e200, 0.0, 0, 2},   {false, 0.39, nan, 0.6, 0, 5},
               {false, 0.39, 0.6, nan, 0, 2},   {false, 0.39, 0.6, 0.0, 3, 3},   {true, 0.2, -0.25, 0.0, 0, 3},
               {true, 0.2, 0.0, 0.25, 0, 3},    {true, 0.2, 0.2, -0.2, 0, 0},    {true, 0.2, nan, 0.0, 0, 0},
               {true, 0.2, 0.3, 0.0, 1, 1}};
  MaterialStageHooks saved = material_hooks;
  material_hooks.erode_element = record_host_erosion;
  for (const auto& c : cases) {
    const std::vector<double> strains{c.first_e11, 0, 0, 0, 0, 0, c.second_e11, 0, 0, 0, 0, 0};
    const DeviceVector<double> strain(strains);
    const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{c.flag});
    const int code = c.volumetric ? 3 : 2;
    std::int32_t host_fail = c.flag;
    host_erosion_code = 0;
    if (c.volumetric) {
      launch_kernel_volumetric_strain_erosion(fail.get(), strain.get(), c.limit, code, 2, 2, nullptr);
      check_volumetric_strain_erosion(strains.data(), &host_fail, c.limit, 2, 1, 1, 2, code);
    } else {
      launch_kernel_strain_erosion(fail.get(), strain.get(), c.limit, code, 2, 2, nullptr);
      check_geometric_strain_erosion(strains.data(), &host_fail, c.limit, 2, 1, 1, 2, code);
    }
    const std::string label = std::string(c.volumetric ? "volumetric " : "geometric ") + std::to_string(c.limit) +
                              " " + std::to_string(c.first_e11) + " " + std::to_string(c.second_e11);
    EXPECT_EQ(fail.host()[0], c.expected) << label;
    // The host erodes an active element at once with the code the device
    // stores and skips an eroded one (flag 1).
    if (c.flag <= 1) EXPECT_EQ(host_erosion_code, c.flag == 0 ? c.expected : 0) << label;
  }
  material_hooks = saved;
}

// The elastic predictors: a pure shear and a pure volumetric increment.
TEST(GpuMaterialKernels, ElasticPredictorInstances) {
  qgpu::set_device(0);
  const double g = 80e9, k = 160e9;
  const struct {
    const char* name;
    std::vector<double> inc;
    int instance;  // 0 full with rate, 1 full, 2 volumetric, 3 deviatoric
    std::vector<double> stress;
    double out;
  } cases[] = {
      {"shear, rate", {0, 0, 0, 0.002, 0, 0}, 0, {0, 0, 0, 160e6, 0, 0}, std::sqrt(2.0 / 3.0 * 2.0 * 1e-6) / 1e-6},
      {"shear, volumetric", {0, 0, 0, 0.002, 0, 0}, 2, {0, 0, 0, 160e6, 0, 0}, 0.0},
      {"volume, full", {0.0625, 0.0625, 0.0625, 0, 0, 0}, 1, {0.1875 * k, 0.1875 * k, 0.1875 * k, 0, 0, 0}, -1.0},
      {"volume, volumetric", {0.0625, 0.0625, 0.0625, 0, 0, 0}, 2, {0, 0, 0, 0, 0, 0}, 0.1875},
      {"volume, deviatoric", {0.0625, 0.0625, 0.0625, 0, 0, 0}, 3, {0, 0, 0, 0, 0, 0}, 0.0},
  };
  for (const auto& c : cases) {
    const DeviceVector<double> inc(c.inc), stress(std::vector<double>(6, 0.0)), out(std::vector<double>{-1.0});
    const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{0});
    switch (c.instance) {
      case 0: launch_kernel_mat_elastic_update(fail.get(), inc.get(), stress.get(), out.get(), g, k, 1e-6, true, 1, 1,
                                               nullptr); break;
      case 1: launch_kernel_mat_elastic_update(fail.get(), inc.get(), stress.get(), out.get(), g, k, 1e-6, false, 1,
                                               1, nullptr); break;
      case 2: launch_kernel_mat_elastic_update_volumetric(fail.get(), inc.get(), stress.get(), out.get(), g, 1, 1,
                                                          nullptr); break;
      default: launch_kernel_mat_elastic_update_deviatoric(fail.get(), inc.get(), stress.get(), out.get(), g, 1e-6, 1,
                                                           1, nullptr); break;
    }
    const std::vector<double> s = stress.host();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s[static_cast<std::size_t>(i)], c.stress[static_cast<std::size_t>(i)], 1.0) << c.name;
    EXPECT_NEAR(out.host()[0], c.out, 1e-9 * std::fabs(c.out) + 1e-12) << c.name;
  }
  // An eroded element's point is not touched.
  const DeviceVector<double> inc(std::vector<double>{0.1, 0, 0, 0, 0, 0}), stress(std::vector<double>(6, 0.0));
  const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{2});
  launch_kernel_mat_elastic_update_foam(fail.get(), inc.get(), stress.get(), g, k, 1, 1, nullptr);
  EXPECT_EQ(stress.host()[0], 0.0);
}

// History slots out of and into the point history by material code.
TEST(GpuMaterialKernels, HistoryCopiesBySlot) {
  qgpu::set_device(0);
  std::vector<double> jc(6 * kJcHistoryLength, 0.0);
  jc[5 * kJcHistoryLength + 3] = 0.25;
  jc[5 * kJcHistoryLength + 0] = 0.1;
  jc[5 * kJcHistoryLength + 2] = 512.0;
  const DeviceVector<double> history(jc), temperature(std::vector<double>(6, 0.0));
  const DeviceVector<float> damage(std::vector<float>(6, -1.0f)), eps(std::vector<float>(6, -1.0f));
  launch_kernel_mat_extract_damage(damage.get(), history.get(), 6, 2, nullptr);
  launch_kernel_mat_extract_eps(eps.get(), history.get(), 6, 2, nullptr);
  launch_kernel_mat_extract_thermal(temperature.get(), history.get(), 6, 2, nullptr);
  EXPECT_EQ(damage.host()[5], 0.25f);
  EXPECT_EQ(eps.host()[5], static_cast<float>(0.1));
  EXPECT_EQ(temperature.host()[5], 512.0);
  // Elastic has no plastic strain: nothing is written.
  launch_kernel_mat_extract_eps(eps.get(), history.get(), 6, 1, nullptr);
  EXPECT_EQ(eps.host()[0], 0.0f);
  // Split damage of code 21 reads slot 3 of 5.
  std::vector<double> hjc(5, 0.0);
  hjc[1] = 0.1;
  hjc[3] = 0.7;
  const DeviceVector<double> h21(hjc);
  const DeviceVector<float> split(std::vector<float>{-1.0f});
  launch_kernel_mat_extract_damage_split(split.get(), h21.get(), 1, 21, nullptr);
  EXPECT_EQ(split.host()[0], 0.7f);
  // Rigid (code 4): the temperatures become the one-slot history.
  const DeviceVector<double> t4(std::vector<double>{300.0, 310.0}), h4(std::vector<double>{0.0, 0.0});
  launch_kernel_mat_modify_thermal(t4.get(), h4.get(), 2, 4, nullptr);
  EXPECT_EQ(h4.host(), (std::vector<double>{300.0, 310.0}));
}

// Curve values and slopes of tabulated curves.
TEST(GpuMaterialKernels, DeviceCurveValuesAndSlopes) {
  // Curve 1: (0, 100), (1, 200); curve 2: (1, 100), (1, 200), (2, 300);
  // curve 3: (0, 100), (0.1, 150), (1, 240).
  const std::vector<std::int32_t> idat = {1, 1, 2, 1, 0, 0, 0, 0, 0, 0, 2, 3, 5, 1, 0, 0, 0, 0, 0, 0,
                                          3, 6, 8, 1, 0, 0, 0, 0, 0, 0};
  const std::vector<double> val = {0, 100, 1, 200, 1, 100, 1, 200, 2, 300, 0, 100, 0.1, 150, 1, 240};
  const std::int32_t* c1 = device_curve_record(idat.data(), 1);
  const std::int32_t* c2 = device_curve_record_at_index(idat.data(), 1);
  const std::int32_t* c3 = device_curve_record(idat.data(), 3);
  const struct {
    const std::int32_t* curve;
    double x, value;
  } values[] = {{c1, 0.5, 150}, {c1, -1, 0}, {c1, 2, 300}, {c1, 1, 200}, {c1, 0, 100}, {c2, 1, 200}, {c3, 0.55, 195}};
  for (const auto& c : values) EXPECT_DOUBLE_EQ(device_curve_value(c.curve, val.data(), c.x), c.value) << c.x;
  EXPECT_DOUBLE_EQ(device_curve_slope_at(c3, val.data(), 160), 100.0);
  EXPECT_DOUBLE_EQ(device_curve_slope_at(c3, val.data(), 500), 100.0);
  EXPECT_NEAR(device_curve_forward_slope(c1, val.data(), 0.3), 100.0, 1e-9);
  EXPECT_EQ(device_curve_record(idat.data(), 0), nullptr);
  EXPECT_EQ(device_curve_record_at_index(idat.data(), -1), nullptr);
  EXPECT_TRUE(device_curve_usable(c1, val.data()));
  EXPECT_TRUE(device_curve_usable(c2, val.data()));
  const std::vector<std::int32_t> bad = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 1, 2, 2, 0, 0, 0, 0, 0, 0};
  const std::vector<double> falling = {1, 0, 0, 1};
  EXPECT_FALSE(device_curve_usable(bad.data(), val.data()));       // one point
  EXPECT_FALSE(device_curve_usable(bad.data() + 10, val.data()));  // a function
  const std::vector<std::int32_t> down = {1, 1, 2, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(device_curve_usable(down.data(), falling.data()));
}

// Regularisation of hexc elements: uniform and zero strain give 0, a bent
// element reaches the cap, other element types launch nothing.
TEST(GpuMaterialKernels, RegularisationOfCubicHexahedra) {
  qgpu::set_device(0);
  std::vector<double> uniform(64 * 6, 0.0), bent(64 * 6, 0.0), zero(64 * 6, 0.0);
  for (int q = 0; q < 64; ++q) {
    uniform[static_cast<std::size_t>(6 * q)] = 0.01;
    bent[static_cast<std::size_t>(6 * q)] = q < 8 ? 0.02 : (q >= 56 ? -0.02 : 0.0);
  }
  const struct {
    const char* name;
    const std::vector<double>* strain;
    std::uint64_t type;
    float expected;
  } cases[] = {{"uniform", &uniform, 6, 0.0f}, {"zero", &zero, 6, 0.0f}, {"bent", &bent, 6, 0.5f},
               {"hexl", &bent, 2, -1.0f}};
  for (const auto& c : cases) {
    const DeviceVector<double> strain(*c.strain);
    const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{0});
    const DeviceVector<double> reg(std::vector<double>{-1.0});
    launch_kernel_regularization(fail.get(), strain.get(), reg.get(), 10.0, 0.5, 64, 1, c.type, nullptr);
    EXPECT_EQ(reg.host()[0], c.expected) << c.name;
  }
}

// The equation of state of a compressed element: the host point routine's
// pressure at every point, and the element's tangent modulus in slot 1.
TEST(GpuMaterialKernels, GruneisenElementPressure) {
  qgpu::set_device(0);
  EosBlock b;
  b.material[0] = 8960.0;
  b.material[42 - 1] = 46e9;
  b.material[44 - 1] = 129e9;
  b.eos[0] = 1.49;
  b.eos[1] = 2.02;
  b.time = 0.0;
  b.dt = 1e-7;
  const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{0, 1});
  const DeviceVector<double> stress(std::vector<double>(12, 0.0)), inc(std::vector<double>(12, 0.0));
  const DeviceVector<double> vol(std::vector<double>{0.9, 0.9}), vol0(std::vector<double>{1.0, 1.0});
  const DeviceVector<double> eos(std::vector<double>(6, 0.0)), record(std::vector<double>(12, -1.0));
  launch_kernel_gruneisen(b, fail.get(), stress.get(), inc.get(), vol.get(), vol0.get(), eos.get(), record.get(), 1, 2,
                          nullptr);
  const double eta = 0.1, a = 0.5 * 2.02 * eta, d = 1.0 - 1.49 * eta;
  const double p = 129e9 * eta / (d * d) * (1.0 - a);
  const std::vector<double> e = eos.host(), s = stress.host(), r = record.host();
  EXPECT_NEAR(e[0], p, 1e-6 * p);
  EXPECT_NEAR(s[0], -p, 1e-6 * p);
  EXPECT_GT(r[1], 129e9);
  EXPECT_EQ(r[2], 0.0);
  EXPECT_EQ(e[3], 0.0);  // the eroded element
  EXPECT_EQ(r[7], -1.0);
}

}  // namespace
