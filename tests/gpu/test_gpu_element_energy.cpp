// The element energy and stiffness damping kernels of element processing on
// an emulated device: point energies from stresses and strain increments
// (failed, rigid and NaN points left alone), element energies of every
// solid type from its point energies, and the viscous stresses added
// around the forces and taken out again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ext/gpu/cuda_src/element_kernels.h"
#include "ext/gpu/cuda_src/element_launch.h"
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
    std::vector<T> out(size_);
    EXPECT_EQ(qgpu::memcpy(out.data(), data_, bytes(), qgpu::CopyKind::DeviceToHost), 0);
    return out;
  }

 private:
  std::size_t bytes() const { return size_ * sizeof(T); }
  std::size_t size_ = 0;
  T* data_ = nullptr;
};

// Four one-point elements: sound, failed, rigid, and with a NaN increment.
TEST(GpuElementEnergy, PointEnergiesSkipFailedRigidAndNanPoints) {
  qgpu::set_device(0);
  const std::vector<double> stress = {1.0,  2.0, 3.0, 0.5, -0.5, 0.25,  // sound
                                      1.0,  1.0, 1.0, 1.0, 1.0,  1.0,   // failed
                                      1.0,  1.0, 1.0, 1.0, 1.0,  1.0,   // rigid
                                      1.0,  1.0, 1.0, 1.0, 1.0,  1.0};  // NaN increment
  std::vector<double> deps = {0.1, -0.2, 0.3, 0.4, 0.5, -0.6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1,   1,    1,   std::nan(""),    1, 1};
  const DeviceVector<double> s(stress), d(deps), volume(std::vector<double>{2.0, 2.0, 2.0, 2.0});
  const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{0, 1, 0, 0}),
      rigid(std::vector<std::int32_t>{0, 0, 1, 0});
  const DeviceVector<float> energy(std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f});
  EnergyKernelParams p;
  p.type = 1;
  p.points = 1;
  p.elements = 4;
  p.fail = fail.get();
  p.rigid = rigid.get();
  p.stress = s.get();
  p.deps = d.get();
  p.volume = volume.get();
  p.point_energy = energy.get();
  launch_kernel_compute_energy(p, nullptr);
  ASSERT_EQ(qgpu::device_synchronize(), 0);
  const std::vector<float> e = energy.host();
  // 0.5 + 2 * 0.5 * (0.1 - 0.4 + 0.9 + 0.2 - 0.25 - 0.15)
  EXPECT_FLOAT_EQ(e[0], 0.9f);
  EXPECT_EQ(e[1], 0.5f);
  EXPECT_EQ(e[2], 0.5f);
  EXPECT_EQ(e[3], 0.5f);
}

// Element energies of every type: the tree sum of its points' energies in
// single precision, a one-point element's energy its point's; a type
// outside 1 .. 9 writes nothing.
TEST(GpuElementEnergy, ElementEnergiesSumThePointsOfEveryType) {
  qgpu::set_device(0);
  const struct {
    int type;
    int points;
  } types[] = {{1, 1}, {2, 8}, {3, 4}, {4, 27}, {5, 10}, {6, 64}, {7, 6}, {8, 9}, {9, 28}, {0, 8}, {10, 8}};
  for (const auto& t : types) {
    const int elements = 5;
    std::vector<float> points(static_cast<std::size_t>(elements * t.points));
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = 0.25f + 0.125f * static_cast<float>(i % 7) + static_cast<float>(i);
    const DeviceVector<float> point_energy(points), element_energy(std::vector<float>(elements, -1.0f));
    const DeviceVector<std::int32_t> flags(std::vector<std::int32_t>(elements, 0));
    EnergyKernelParams p;
    p.type = t.type;
    p.points = t.points;
    p.elements = elements;
    p.fail = flags.get();
    p.rigid = flags.get();
    p.point_energy = point_energy.get();
    p.element_energy = element_energy.get();
    launch_kernel_sum_energy(p);
    const std::vector<float> e = element_energy.host();
    for (int k = 0; k < elements; ++k) {
      double sum = 0.0;
      for (int j = 0; j < t.points; ++j) sum += points[static_cast<std::size_t>(k * t.points + j)];
      if (t.type < 1 || t.type > 9)
        EXPECT_EQ(e[static_cast<std::size_t>(k)], -1.0f) << "type " << t.type;
      else if (t.points == 1)
        EXPECT_EQ(e[static_cast<std::size_t>(k)], points[static_cast<std::size_t>(k)]);
      else
        EXPECT_NEAR(e[static_cast<std::size_t>(k)], sum, 4e-7 * sum) << "type " << t.type << ", element " << k;
    }
  }
}

// Two two-point elements with damping (relaxing, and purely viscous with
// tau 0), one without (beta 0) and one failed: the viscous stresses, their
// work per point and per chunk, and the stresses after add and remove.
TEST(GpuStiffnessDamping, ViscousStressesAreAddedAroundTheForcesAndTakenOut) {
  qgpu::set_device(0);
  const int elements = 4, points = 2, n = elements * points;
  const double dt = 1e-3;
  std::vector<double> stress(6 * n), deps(6 * n), volume(n);
  for (int i = 0; i < 6 * n; ++i) {
    stress[static_cast<std::size_t>(i)] = 100.0 + i;
    deps[static_cast<std::size_t>(i)] = 1e-4 * ((i % 5) - 2);
  }
  for (int i = 0; i < n; ++i) volume[static_cast<std::size_t>(i)] = 0.5 + i;
  const std::vector<float> data = {2.0f, 1e-3f, 4.0f, 0.0f, 0.0f, 1e-3f, 2.0f, 1e-3f};
  std::vector<float> old_stress(6 * n, 0.0f);
  for (int i = 0; i < 6 * points; ++i) old_stress[static_cast<std::size_t>(i)] = 0.01f * i;
  const DeviceVector<double> s(stress), d(deps), v(volume), values(std::vector<double>(n, 0.0)),
      chunks(std::vector<double>(1, 0.0));
  const DeviceVector<float> damp_data(data), damp_stress(old_stress);
  const DeviceVector<std::int32_t> fail(std::vector<std::int32_t>{0, 0, 0, 1}),
      rigid(std::vector<std::int32_t>(elements, 0));
  DampingKernelParams p;
  p.points = points;
  p.elements = elements;
  p.fail = fail.get();
  p.rigid = rigid.get();
  p.data = damp_data.get();
  p.deps = d.get();
  p.volume = v.get();
  p.values = values.get();
  p.damp_stress = damp_stress.get();
  p.stress = s.get();
  p.chunk_sums = chunks.get();
  p.dt = dt;
  ASSERT_EQ(damping_chunk_count(elements), 1);
  launch_kernel_stiffness_damping_add(p);
  const std::vector<float> viscous = damp_stress.host();
  const std::vector<double> added = s.host(), work = values.host();
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    const int e = i / points;
    const double beta = data[static_cast<std::size_t>(2 * e)], tau = data[static_cast<std::size_t>(2 * e + 1)];
    const double b = tau != 0.0 ? std::exp(-dt / tau) : 0.0, rate = beta * (1.0 - b) / dt;
    double point_work = 0.0;
    for (int k = 0; k < 6; ++k) {
      const std::size_t at = static_cast<std::size_t>(6 * i + k);
      const bool damped = e < 2;
      // tau 0: the purely viscous beta de / dt, halved for the shear.
      const float expected = damped ? static_cast<float>(b * old_stress[at] + (k < 3 ? rate : 0.5 * rate) * deps[at])
                                    : old_stress[at];
      EXPECT_EQ(viscous[at], expected) << "point " << i << ", component " << k;
      EXPECT_EQ(added[at], damped ? stress[at] + static_cast<double>(expected) : stress[at]);
      point_work += static_cast<double>(expected) * deps[at];
    }
    const double expected_work = e < 2 ? volume[static_cast<std::size_t>(i)] * point_work : 0.0;
    EXPECT_DOUBLE_EQ(work[static_cast<std::size_t>(i)], expected_work) << "point " << i;
    total += expected_work;
  }
  EXPECT_NEAR(chunks.host()[0], total, 1e-15 * std::fabs(total) + 1e-300);
  EXPECT_NE(total, 0.0);
  launch_kernel_stiffness_damping_remove(p);
  const std::vector<double> removed = s.host();
  for (int i = 0; i < 6 * n; ++i)
    EXPECT_NEAR(removed[static_cast<std::size_t>(i)], stress[static_cast<std::size_t>(i)], 1e-13) << i;
}

}  // namespace
